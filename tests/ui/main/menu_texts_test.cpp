// The main window in Chinese through a language file: menu titles, captions, status texts and
// tool bar tips come from it, shortcuts and mnemonics still work, and the menu bar fits the
// window. Saves the window and an open menu under the build folder's ui-shots.
#include "base/texts.h"
#include "ui_fixture.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <map>

namespace lumivo::test {
namespace {

namespace fs = std::filesystem;

// Caption pairs a command with the text id its caption is read under and the Chinese caption; the
// same string goes into the language file and is then compared with the action's text.
struct Caption {
    MainCommand command;
    int text;
    const char* chinese;
};

// One row per command; the Chinese test asserts this has as many rows as MainCommandTable, so a
// new command without a row here fails it. Most captions carry an "(&X)" mnemonic; the DateTime,
// password and Add program rows have none.
const Caption kCaptions[] = {
    {MainCommand::New, text::kCmdNew, "新建(&N)"},
    {MainCommand::Import, text::kCmdImport, "导入(&I)..."},
    {MainCommand::Export, text::kCmdExport, "导出(&E)..."},
    {MainCommand::Exit, text::kCmdExit, "退出(&X)"},
    {MainCommand::AddItem, text::kCmdAddItem, "添加(&A)"},
    {MainCommand::AddItems, text::kCmdAddItems, "添加多项(&I)..."},
    {MainCommand::DeleteItem, text::kCmdDeleteItem, "删除(&D)"},
    {MainCommand::MoveUp, text::kCmdMoveUp, "上移(&U)"},
    {MainCommand::MoveDown, text::kCmdMoveDown, "下移(&N)"},
    {MainCommand::PlayingSchedule, text::kCmdPlayingSchedule, "播放计划(&S)"},
    {MainCommand::Preview, text::kCmdPreview, "预览(&P)"},
    {MainCommand::Stop, text::kCmdStop, "停止(&S)"},
    {MainCommand::SendMessage, text::kCmdSendMessage, "发送即时消息(&M)..."},
    {MainCommand::SendData, text::kCmdSendData, "发送节目数据(&O)..."},
    {MainCommand::AutoTask, text::kCmdAutoTask, "自动任务(&T)..."},
    {MainCommand::DateTime, text::kCmdDateTime, "日期时间和温度"},
    {MainCommand::ShowPreview, text::kCmdShowPreview, "显示预览窗口(&S)"},
    {MainCommand::ShowEditor, text::kCmdShowEditor, "显示编辑器(&E)"},
    {MainCommand::DefineScreen, text::kCmdDefineScreen, "定义显示屏(&S)..."},
    {MainCommand::ScreenWizard, text::kCmdScreenWizard, "显示屏设置向导(&Z)..."},
    {MainCommand::FontSetting, text::kCmdFontSetting, "字库设置(&F)..."},
    {MainCommand::ComPort, text::kCmdComPort, "串口设置(&C)..."},
    {MainCommand::GprsSetting, text::kCmdGprsSetting, "GPRS设置(&G)..."},
    {MainCommand::Language, text::kCmdLanguage, "语言(&L)..."},
    {MainCommand::Option, text::kCmdOption, "选项(&O)..."},
    {MainCommand::Paint, text::kCmdPaint, "画图(&P)"},
    {MainCommand::Notepad, text::kCmdNotepad, "记事本(&N)"},
    {MainCommand::Calculator, text::kCmdCalculator, "计算器(&C)"},
    {MainCommand::FindDevice, text::kCmdFindDevice, "查找设备(&D)..."},
    {MainCommand::About, text::kCmdAbout, "关于(&A)..."},
    {MainCommand::ChangePassword, text::kCmdChangePassword, "修改密码"},
    {MainCommand::StartupPassword, text::kCmdStartupPassword, "启动密码"},
    {MainCommand::SetAdvancePassword, text::kCmdSetAdvancePassword, "设置高级密码"},
    {MainCommand::AddProgram, text::kCmdAddProgram, "添加节目"},
    {MainCommand::AddWindow, text::kCmdAddWindow, "添加窗口"},
    {MainCommand::AddPlayItem, text::kCmdAddPlayItem, "添加播放项"},
};

// Texts other than action captions: the six menu titles in menu-bar order, three status tips and
// the prompt New shows before clearing the playbill.
const std::pair<int, const char*> kOtherTexts[] = {
    {text::kMenuFile, "文件(&F)"},
    {text::kMenuEdit, "编辑(&E)"},
    {text::kMenuPlay, "播放(&P)"},
    {text::kMenuSetting, "设置(&S)"},
    {text::kMenuTools, "工具(&T)"},
    {text::kMenuHelp, "帮助(&H)"},
    {text::kStatusNew, "新建节目单"},
    {text::kStatusPreview, "从头预览节目单"},
    {text::kStatusLanguage, "选择界面语言"},
    {text::kClearPlaybill, "当前节目单将被清除, 是否继续?"},
};

// Builds the language file as a [Texts] section of "id=text" lines, the id in decimal, captions
// first and then the other texts.
std::string chineseFile() {
    std::string file = "[Texts]\n317=LUMIVOX_060200\n";
    for (const Caption& c : kCaptions)
        file += std::to_string(c.text) + "=" + c.chinese + "\n";
    for (const auto& [id, t] : kOtherTexts)
        file += std::to_string(id) + "=" + t + "\n";
    return file;
}

// Joins the titles with commas and keeps the ampersands, so one string comparison checks the
// order, the captions and the mnemonics together.
QString menuTitles(QMenuBar* bar) {
    QStringList titles;
    for (QAction* m : bar->actions())
        titles << m->text();
    return titles.join(",");
}

// What the menu bar needs against the window's width: every title shown, none behind the
// overflow button.
void expectMenuBarFits(MainWindow& w) {
    // The bar's preferred width must not exceed the window's, and each title needs a non-empty
    // rectangle whose right edge lies inside the bar.
    QMenuBar* bar = w.menuBar();
    EXPECT_LE(bar->sizeHint().width(), w.width()) << menuTitles(bar).toStdString();
    for (QAction* m : bar->actions()) {
        const QRect r = bar->actionGeometry(m);
        EXPECT_FALSE(r.isEmpty()) << m->text().toStdString();
        EXPECT_LE(r.right(), bar->width()) << m->text().toStdString();
    }
}

// English baseline: the width is asserted first so the fit check measures against the expected
// window size.
TEST(MainWindowLanguage, EnglishMenuBarFitsTheWindow) {
    Editor e;
    makeDemoData(e.data());
    e.open();
    ASSERT_EQ(e.window->width(), EditorToggle::kWidth);
    expectMenuBarFits(*e.window);
    EXPECT_EQ(e.window->action(MainCommand::AddItems)->toolTip(), "Add items");
    EXPECT_EQ(e.window->action(MainCommand::DateTime)->toolTip(), "Date time & temperature");
}

TEST(MainWindowLanguage, ChineseLanguageFileGivesTheMenusTheirCaptions) {
    Editor e;
    makeDemoData(e.data());
    // The language folder sits under a separate app folder, and the profile's Language value
    // matches the number in the file's name, so the file is picked up when the editor opens.
    e.appDir = e.dir / "app";
    fs::create_directories(e.appDir / "language");
    writeFile(e.appDir / "language/lang2052.txt", chineseFile());
    writeFile(e.dir / "profile.ini", "[Settings]\nLanguage=2052\n");
    e.open();
    // Asserted so the caption checks below fail on the texts, not on the wrong language being
    // active.
    ASSERT_EQ(e.shell->languages().current(), 2052);

    EXPECT_EQ(menuTitles(e.window->menuBar()).toStdString(),
              "文件(&F),编辑(&E),播放(&P),设置(&S),工具(&T),帮助(&H)");
    ASSERT_EQ(std::size(kCaptions), MainCommandTable().size());
    for (const Caption& c : kCaptions) {
        QAction* a = e.window->action(c.command);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->text().toStdString(), c.chinese);
        // Translation must not change shortcuts; the Chinese caption in the message names the
        // failing row.
        EXPECT_EQ(a->shortcut().toString().toStdString(), CommandInfo(c.command).shortcut)
            << c.chinese;
    }
    EXPECT_EQ(e.window->action(MainCommand::New)->statusTip().toStdString(), "新建节目单");
    // Stop has no status text in the file, so it keeps its English one.
    EXPECT_EQ(e.window->action(MainCommand::Stop)->statusTip().toStdString(), "Stop Preview");
    // The mnemonics came through the language file with their captions.
    for (QAction* m : e.window->menuBar()->actions())
        EXPECT_FALSE(QKeySequence::mnemonic(m->text()).isEmpty()) << m->text().toStdString();
    // The "(&Z)" in "显示屏设置向导(&Z)..." gives Alt+Z.
    EXPECT_EQ(QKeySequence::mnemonic(e.window->action(MainCommand::ScreenWizard)->text()),
              QKeySequence(Qt::ALT | Qt::Key_Z));
    // The tool bar's tips are the captions without the mnemonic.
    auto* bar = e.window->findChild<QToolBar*>("mainToolBar");
    ASSERT_NE(bar, nullptr);
    // The first tool bar action is New: "新建(&N)" becomes "新建". For SendMessage, "发送即时消息(&M)..."
    // loses both the mnemonic and the trailing dots.
    EXPECT_EQ(bar->actions().first()->toolTip().toStdString(), "新建");
    EXPECT_EQ(e.window->action(MainCommand::SendMessage)->toolTip().toStdString(), "发送即时消息");

    // Checked again because the Chinese titles have different widths than the English ones.
    expectMenuBarFits(*e.window);

    // Ctrl+N still runs New, which asks in Chinese.
    QApplication::setActiveWindow(e.window.get());
    // The shortcut is only delivered to an active window, so the test waits for it before the key
    // click.
    ASSERT_TRUE(QTest::qWaitForWindowActive(e.window.get()));
    // The prompt is declined, so New leaves the playbill as it is; only the prompt's text is
    // checked.
    e.prompts.answer = false;
    QTest::keyClick(e.window.get(), Qt::Key_N, Qt::ControlModifier);
    EXPECT_TRUE(e.prompts.saw("当前节目单将被清除"));
    // The status bar shows a command's Chinese help while it is hovered.
    e.window->action(MainCommand::Preview)->showStatusText(e.window.get());
    EXPECT_EQ(e.window->statusBar()->currentMessage().toStdString(), "从头预览节目单");

    const fs::path shots = fs::path(LUMIVO_BINARY_DIR) / "ui-shots";
    fs::create_directories(shots);
    const QPixmap window = e.window->grab();
    EXPECT_TRUE(window.save(QString::fromStdString((shots / "main-zh.png").string())));
    // Index 3 is the fourth title, Setting, as the title order asserted above shows.
    QMenu* setting = e.window->menuBar()->actions().at(3)->menu();
    setting->popup(e.window->mapToGlobal(QPoint(0, 0)));
    // Processes pending events so the popup is shown and laid out before it is grabbed.
    QTest::qWait(0);
    EXPECT_TRUE(
        setting->grab().save(QString::fromStdString((shots / "main-zh-menu.png").string())));
    // Hidden so the popup does not outlive the window.
    setting->hide();
}

} // namespace
} // namespace lumivo::test
