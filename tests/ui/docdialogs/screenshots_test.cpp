// Renders every document dialog offscreen, in English and with a Chinese language file, to PNG
// files under the build folder, and checks that no control is squeezed below what its text
// needs and that mnemonics do not clash.
#include "base/language.h"
#include "doc_ui_fixture.h"
#include "ui/dialogs/font_setting_dialog.h"
#include "ui/docdialogs/playbill_dialogs.h"
#include "ui/docdialogs/schedule_dialogs.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPixmap>
#include <QRadioButton>
#include <gtest/gtest.h>
#include <map>

namespace lumivo {
namespace {

// This is the language file's Texts section, which maps text IDs to translations. The test writes
// it as lang2052.txt, and Languages loads it below.
constexpr const char* kChinese = R"([Texts]
317=LUMIVOX_060200
521=编辑(&E)
522=删除(&D)
580=确定
581=取消
1400=编辑播放计划
1401=级别
1402=星期
1403=日期
1404=时间
1405=节目
1406=未定义时段播放全部节目(&P)
1407=添加(&A)
1410=播放计划项
1411=项目级别
1412=日期与星期的关系
1413=并且
1414=或者
1415=星期
1416=星期日
1417=星期一
1418=星期二
1419=星期三
1420=星期四
1421=星期五
1422=星期六
1423=从
1424=到
1425=选择要播放的节目
1426=全选
1427=全不选
1430=字库设置
1431=字符集
1432=可用的ASCII字体大小
1433=可用的扩展字体大小
1434=自动检测
1440=导出节目单
1441=导入节目单
1443=导入到多个显示屏
1444=导入到多个显示屏
1445=导入
1446=文件信息
1447=当前显示屏
1448=导入到显示屏：
1449=全选
1450=全不选
1451=浏览(&B)...
1452=文件(&F)
1455=新节目
1456=定义新节目的播放窗口
1457=从节目复制窗口
1458=新建窗口
1459=窗口列表
1460=创建
1461=个窗口
1462=从节目复制
1463=复制自
1464=只复制窗口布局
1465=复制布局和数据
1467=从显示屏复制节目
1468=显示屏(&S)
1469=节目(&P)
1802=窗口布局
1803=保持窗口位置(&K)
1804=左右排列(&C)
1805=上下排列(&R)
1806=从显示屏复制窗口
1807=从显示屏复制播放项
1808=播放项列表(&L)
1809=窗口数(&W)
)";

// The folder is created on every call, so saving works even in a fresh build folder.
std::filesystem::path ShotDir() {
    std::filesystem::path dir = LUMIVO_SCREENSHOT_DIR;
    std::filesystem::create_directories(dir);
    return dir;
}

// The dialog is shown and laid out so that child geometry is real before the grab and the size
// checks. Problems come back as text instead of failing here, so every dialog gets checked in one
// run.
std::vector<std::string> Shoot(QWidget* w, const std::string& name) {
    w->show();
    w->adjustSize();
    if (w->layout()) w->layout()->activate();
    const QPixmap shot = w->grab();
    EXPECT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(QString::fromStdString((ShotDir() / (name + ".png")).string())));
    std::vector<std::string> problems;
    std::map<QString, QString> mnemonics;
    for (QWidget* child : w->findChildren<QWidget*>()) {
        // Children hidden within the dialog are skipped, since their size and mnemonics do not
        // matter on screen.
        if (!child->isVisibleTo(w)) continue;
        // Only buttons, labels and combo boxes are measured. A child narrower or lower than its
        // minimumSizeHint counts as squeezed.
        if (qobject_cast<QAbstractButton*>(child) || qobject_cast<QLabel*>(child) ||
            qobject_cast<QComboBox*>(child)) {
            const QSize need = child->minimumSizeHint();
            if (child->width() < need.width() || child->height() < need.height())
                problems.push_back(name + ": " + child->metaObject()->className() + " \"" +
                                   child->property("text").toString().toStdString() +
                                   "\" squeezed");
        }
        QString text;
        if (auto* b = qobject_cast<QAbstractButton*>(child)) text = b->text();
        // A label's mnemonic counts only when the label has a buddy, because only then does the
        // key move focus.
        if (auto* l = qobject_cast<QLabel*>(child); l && l->buddy()) text = l->text();
        // The mnemonic is the key after "&", so "&Add" gives Alt+A. Text without "&" gives an
        // empty key and is skipped.
        const QString key = QKeySequence::mnemonic(text).toString();
        if (key.isEmpty()) continue;
        // emplace keeps the first owner of a key. A later text with the same key is reported
        // together with that owner's text.
        if (!mnemonics.emplace(key, text).second)
            problems.push_back(name + ": mnemonic " + key.toStdString() + " of \"" +
                               text.toStdString() + "\" and \"" + mnemonics[key].toStdString() +
                               "\"");
    }
    // Hiding the dialog keeps it from showing behind the next one.
    w->hide();
    return problems;
}

std::vector<std::string> ShootAll(const std::string& suffix) {
    std::vector<std::string> problems;
    auto add = [&](std::vector<std::string> more) {
        problems.insert(problems.end(), more.begin(), more.end());
    };
    // There are three screens; the third keeps its default name and has height 32.
    test::DocUi ui({test::ScreenSpec{.number = 1, .name = "Hall"},
                    test::ScreenSpec{.number = 2, .name = "Gate"},
                    test::ScreenSpec{.number = 3, .height = 32}});
    ui.doc->AddElement(LEVEL_PROGRAM, 0, Selecting::Select);
    // The first program gets three windows, so the window and layout dialogs have content to show.
    ui.doc->SetWindowCount(3, nullptr);
    ui.doc->AddElement(LEVEL_PROGRAM, ui.doc->Selection(), Selecting::Select);
    test::giveSchedule(*ui.doc, "101");
    ui.doc->Schedule().AppendRawEntry("1500^_1_____2024010120991231083000170000111");

    {
        std::vector<std::string> labels;
        for (const tagPrgItem& e : ui.doc->List())
            if (e.level == LEVEL_PROGRAM) labels.push_back(ElementLabel(e));
        // The editor works on a copy, which leaves the document's schedule untouched. Today is
        // fixed at 2024-01-01.
        PlaySchedule copy = ui.doc->Schedule();
        ui::ScheduleEditorDialog editor(copy, labels, {[] { return ScheduleDate{2024, 1, 1}; }});
        add(Shoot(&editor, "schedule_editor" + suffix));
        ui::ScheduleItemDialog item(ScheduleItemRules::forAdd(3, {2024, 1, 1}, 0), labels);
        add(Shoot(&item, "schedule_item" + suffix));
        // End before begin makes this dialog open in its refused state, with the message showing.
        ScheduleItemValues wrong;
        wrong.beginDate = {2024, 5, 1};
        wrong.endDate = {2024, 4, 30};
        wrong.programs = {true, false, true};
        ui::ScheduleItemDialog refused(ScheduleItemRules::forEdit(wrong, {2024, 1, 1}), labels);
        add(Shoot(&refused, "schedule_item_refused" + suffix));
    }
    // The reader always returns nullopt, so the font dialog is built without any font information.
    struct NoReader : FontInfoReader {
        std::optional<std::vector<uint8_t>> readFontInfo() override { return std::nullopt; }
    } reader;
    ui::FontSettingDialog font({1, 29, 28}, ui.dir.path(), {}, &reader);
    add(Shoot(&font, "font_setting" + suffix));

    const std::string file = (ui.dir / "in.lpl").string();
    test::writePlaybillFor(test::ScreenSpec{}, file, false);
    ui::ImportPlaybillDialog import(*ui.doc, {});
    import.pathField()->setText(QString::fromStdString(file));
    add(Shoot(&import, "import_playbill" + suffix));
    ui::ImportToScreensDialog many(*ui.doc, file);
    add(Shoot(&many, "import_to_screens" + suffix));
    ui.doc->Select(0);
    ui::NewProgramDialog newProgram(*ui.doc);
    newProgram.programs()->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, so the signal is emitted by hand to run the
    // dialog's user-choice handling.
    emit newProgram.programs()->activated(1);
    add(Shoot(&newProgram, "new_program" + suffix));
    ui::CopyFromProgramDialog copy(*ui.doc, nullptr);
    add(Shoot(&copy, "copy_from_program" + suffix));
    ui::CopyFromScreenDialog fromScreen(*ui.doc);
    fromScreen.screens()->setCurrentIndex(0);
    emit fromScreen.screens()->activated(0);
    add(Shoot(&fromScreen, "copy_from_screen" + suffix));
    ui::WindowLayoutDialog windows(*ui.doc);
    windows.count()->setCurrentIndex(3);
    emit windows.count()->activated(3);
    windows.rows()->setChecked(true);
    add(Shoot(&windows, "window_layout" + suffix));
    // Changing the document selection before each CopyFromScreenDialog gives the variants saved
    // under the window and item shot names.
    ui.doc->Select(1);
    ui::CopyFromScreenDialog window(*ui.doc);
    window.screens()->setCurrentIndex(0);
    emit window.screens()->activated(0);
    add(Shoot(&window, "copy_window_from_screen" + suffix));
    ui.doc->Select(2);
    ui::CopyFromScreenDialog item(*ui.doc);
    item.screens()->setCurrentIndex(0);
    emit item.screens()->activated(0);
    add(Shoot(&item, "copy_item_from_screen" + suffix));
    return problems;
}

TEST(Screenshots, EveryDocumentDialogInEnglishAndChinese) {
    test::app();
    for (const std::string& p : ShootAll("_en"))
        ADD_FAILURE() << p;
    test::TempDir dir;
    test::writeFile(dir / "lang2052.txt", kChinese);
    NullMessageSink sink;
    // Languages looks for language files in dir, and the lambda reports 2052 as the system
    // language.
    Languages languages(dir.path(), sink, [] { return 2052; });
    languages.MakeProcessLanguage();
    // After the switch, the dialogs built by the second ShootAll take their texts from the Chinese
    // file.
    ASSERT_TRUE(languages.SwitchLanguage(2052));
    for (const std::string& p : ShootAll("_zh"))
        ADD_FAILURE() << p;
}

} // namespace
} // namespace lumivo
