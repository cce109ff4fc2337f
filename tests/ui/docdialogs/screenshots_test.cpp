// Renders every document dialog offscreen, in English and with a Chinese language file, to PNG
// files under the build folder, and checks that no control is squeezed below what its text
// needs and that mnemonics do not clash.
#include "base/language.h"
#include "doc_ui_fixture.h"
#include "ui/docdialogs/font_setting_dialog.h"
#include "ui/docdialogs/playbill_dialogs.h"
#include "ui/docdialogs/schedule_dialogs.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPixmap>
#include <gtest/gtest.h>
#include <map>

namespace lumivo {
namespace {

constexpr const char* kChinese = R"([Texts]
317=LUMIVOX_060200
521=编辑(&E)
522=删除(&D)
580=确定
581=取消
1300=编辑播放计划
1301=级别
1302=星期
1303=日期
1304=时间
1305=节目
1306=未定义时段播放全部节目(&P)
1307=添加(&A)
1310=播放计划项
1311=项目级别
1312=日期与星期的关系
1313=并且
1314=或者
1315=星期
1316=星期日
1317=星期一
1318=星期二
1319=星期三
1320=星期四
1321=星期五
1322=星期六
1323=从
1324=到
1325=选择要播放的节目
1326=全选
1327=全不选
1330=字库设置
1331=字符集
1332=可用的ASCII字体大小
1333=可用的扩展字体大小
1334=自动检测
1340=导出节目单
1341=导入节目单
1343=导入到多个显示屏
1344=导入到多个显示屏
1345=导入
1346=文件信息
1347=当前显示屏
1348=导入到显示屏：
1349=全选
1350=全不选
1351=浏览(&B)...
1352=文件(&F)
1355=新节目
1356=定义新节目的播放窗口
1357=从节目复制窗口
1358=新建窗口
1359=窗口列表
1360=创建
1361=个窗口
1362=从节目复制
1363=复制自
1364=只复制窗口布局
1365=复制布局和数据
1367=从显示屏复制节目
1368=显示屏(&S)
1369=节目(&P)
)";

std::filesystem::path ShotDir() {
    std::filesystem::path dir = LUMIVO_SCREENSHOT_DIR;
    std::filesystem::create_directories(dir);
    return dir;
}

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
        if (!child->isVisibleTo(w)) continue;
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
        if (auto* l = qobject_cast<QLabel*>(child); l && l->buddy()) text = l->text();
        const QString key = QKeySequence::mnemonic(text).toString();
        if (key.isEmpty()) continue;
        if (!mnemonics.emplace(key, text).second)
            problems.push_back(name + ": mnemonic " + key.toStdString() + " of \"" +
                               text.toStdString() + "\" and \"" + mnemonics[key].toStdString() +
                               "\"");
    }
    w->hide();
    return problems;
}

std::vector<std::string> ShootAll(const std::string& suffix) {
    std::vector<std::string> problems;
    auto add = [&](std::vector<std::string> more) {
        problems.insert(problems.end(), more.begin(), more.end());
    };
    test::DocUi ui({test::ScreenSpec{.number = 1, .name = "Hall"},
                    test::ScreenSpec{.number = 2, .name = "Gate"},
                    test::ScreenSpec{.number = 3, .height = 32}});
    ui.doc->AddElement(LEVEL_PROGRAM, 0, Selecting::Select);
    ui.doc->SetWindowCount(3, nullptr);
    ui.doc->AddElement(LEVEL_PROGRAM, ui.doc->Selection(), Selecting::Select);
    test::giveSchedule(*ui.doc, "101");
    ui.doc->Schedule().AppendRawEntry("1500^_1_____2024010120991231083000170000111");

    {
        std::vector<std::string> labels;
        for (const tagPrgItem& e : ui.doc->List())
            if (e.level == LEVEL_PROGRAM) labels.push_back(ElementLabel(e));
        PlaySchedule copy = ui.doc->Schedule();
        ui::ScheduleEditorDialog editor(copy, labels, {[] { return ScheduleDate{2024, 1, 1}; }});
        add(Shoot(&editor, "schedule_editor" + suffix));
        ui::ScheduleItemDialog item(ScheduleItemRules::forAdd(3, {2024, 1, 1}, 0), labels);
        add(Shoot(&item, "schedule_item" + suffix));
        ScheduleItemValues wrong;
        wrong.beginDate = {2024, 5, 1};
        wrong.endDate = {2024, 4, 30};
        wrong.programs = {true, false, true};
        ui::ScheduleItemDialog refused(ScheduleItemRules::forEdit(wrong, {2024, 1, 1}), labels);
        add(Shoot(&refused, "schedule_item_refused" + suffix));
    }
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
    emit newProgram.programs()->activated(1);
    add(Shoot(&newProgram, "new_program" + suffix));
    ui::CopyFromProgramDialog copy(*ui.doc, nullptr);
    add(Shoot(&copy, "copy_from_program" + suffix));
    ui::CopyFromScreenDialog fromScreen(*ui.doc);
    fromScreen.screens()->setCurrentIndex(0);
    emit fromScreen.screens()->activated(0);
    add(Shoot(&fromScreen, "copy_from_screen" + suffix));
    return problems;
}

TEST(Screenshots, EveryDocumentDialogInEnglishAndChinese) {
    test::app();
    for (const std::string& p : ShootAll("_en"))
        ADD_FAILURE() << p;
    test::TempDir dir;
    test::writeFile(dir / "lang2052.txt", kChinese);
    NullMessageSink sink;
    Languages languages(dir.path(), sink, [] { return 2052; });
    languages.MakeProcessLanguage();
    ASSERT_TRUE(languages.SwitchLanguage(2052));
    for (const std::string& p : ShootAll("_zh"))
        ADD_FAILURE() << p;
}

} // namespace
} // namespace lumivo
