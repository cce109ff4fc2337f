// Renders every dialog offscreen, in English and with a Chinese language file, to PNG files
// under the build folder, and checks that no control is squeezed below what its text needs.
#include "base/language.h"
#include "base/messages.h"
#include "dialog_driver.h"
#include "support/test_support.h"
#include "ui/dialogs/parts_editor_dialog.h"
#include "ui/dialogs/password_dialogs.h"
#include "ui/dialogs/screen_editor_dialog.h"
#include "ui/dialogs/screen_manager_dialog.h"
#include "ui/dialogs/start_view.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QPixmap>
#include <gtest/gtest.h>
#include <map>

namespace lumivo {
namespace {

// A few texts in Chinese: longer and wider than the English ones where it matters.
constexpr const char* kChinese = R"([Texts]
317=LUMIVOX_060200
402=输入密码
403=密码
404=输入/修改密码
405=旧密码
406=新密码
407=确认新密码
510=LED显示屏
511=型号
512=名称
518=通讯方式
519=通讯参数
520=新建(&N)
521=编辑(&E)
522=删除(&D)
523=上移(&U)
524=下移(&W)
526=导入(&I)...
527=导出(&P)...
530=显示屏编辑
531=新显示屏
532=控制卡型号(&M)
533=显示屏编号(&D)
534=名称(&N)
535=宽度(&W)
536=高度(&H)
537=颜色(&C)
538=字库(&F)
539=特殊显示方式(&S)
540=无
541=向左旋转90度
542=只显示屏幕的部分区域
543=通讯设置
544=RS232（或RS485）串口通讯
545=网络直接连接到LED控制卡
546=网络连接到服务器
547=GPRS（控制卡上的GPRS模块）
548=GPRS（外接DTU设备）
549=通讯方式(&T)
550=端口(&P)
551=波特率(&B)
560=设置屏幕的部分区域
561=不显示下列区域
563=序号
564=快速设置(&Q)
572=显示屏设置向导
573=从文件装载显示屏设置
574=手动定义显示屏
575=定义一个缺省显示屏
580=确定
581=取消
)";

// The folder comes from a build-time macro and is created on each call. create_directories leaves
// an existing folder as it is.
std::filesystem::path ShotDir() {
    std::filesystem::path dir = LUMIVO_SCREENSHOT_DIR;
    std::filesystem::create_directories(dir);
    return dir;
}

// Lays the window out at its preferred size, saves it, and lists squeezed controls.
std::vector<std::string> Shoot(QWidget* w, const std::string& name) {
    // The window is shown, sized to its preferred size and laid out before the grab, so child
    // sizes are final when they are compared.
    w->show();
    w->adjustSize();
    if (w->layout()) w->layout()->activate();
    const QPixmap shot = w->grab();
    EXPECT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(QString::fromStdString((ShotDir() / (name + ".png")).string())));
    std::vector<std::string> squeezed;
    // Only visible buttons, labels and combo boxes are checked. A control 60 wide whose
    // minimumSizeHint is 72 wide is reported.
    for (QWidget* child : w->findChildren<QWidget*>()) {
        if (!child->isVisibleTo(w)) continue;
        if (!qobject_cast<QAbstractButton*>(child) && !qobject_cast<QLabel*>(child) &&
            !qobject_cast<QComboBox*>(child))
            continue;
        const QSize need = child->minimumSizeHint();
        if (child->width() < need.width() || child->height() < need.height())
            squeezed.push_back(name + ": " + child->metaObject()->className() + " \"" +
                               child->property("text").toString().toStdString() + "\"");
    }
    // Mnemonics of the visible controls must not clash.
    std::map<QString, QString> mnemonics;
    // Buttons contribute their text, and labels only when they have a buddy. Any other control
    // keeps an empty text and yields no mnemonic.
    for (QWidget* child : w->findChildren<QWidget*>()) {
        if (!child->isVisibleTo(w)) continue;
        QString text;
        if (auto* b = qobject_cast<QAbstractButton*>(child)) text = b->text();
        if (auto* l = qobject_cast<QLabel*>(child); l && l->buddy()) text = l->text();
        const QString key = QKeySequence::mnemonic(text).toString();
        if (key.isEmpty()) continue;
        // emplace fails on a repeated key, so the clash is reported with both texts. Clashes go
        // into the same list as squeezed controls.
        if (!mnemonics.emplace(key, text).second)
            squeezed.push_back(name + ": mnemonic " + key.toStdString() + " of \"" +
                               text.toStdString() + "\" and \"" + mnemonics[key].toStdString() +
                               "\"");
    }
    // The same at twice the pixel density, as on a HiDPI screen.
    QPixmap hidpi(w->size() * 2);
    // The pixmap has twice the pixels at ratio 2, so render draws at the logical size with doubled
    // detail.
    hidpi.setDevicePixelRatio(2);
    hidpi.fill(Qt::transparent);
    w->render(&hidpi);
    EXPECT_TRUE(hidpi.save(QString::fromStdString((ShotDir() / (name + "@2x.png")).string())));
    w->hide();
    return squeezed;
}

// The suffix keeps the English and Chinese file names apart.
std::vector<std::string> ShootAll(const std::string& suffix) {
    std::vector<std::string> squeezed;
    auto add = [&](std::vector<std::string> more) {
        squeezed.insert(squeezed.end(), more.begin(), more.end());
    };
    ui::EnterPasswordDialog enter;
    add(Shoot(&enter, "enter_password" + suffix));
    ui::ChangePasswordDialog change(ChangePasswordRules(MakePasswordRecord("1", 40), true));
    add(Shoot(&change, "change_password" + suffix));

    // Three screens give the editor a default screen, a 0x6200 screen on relay GPRS, and a network
    // screen with a SPECIAL region text. This covers different communication layouts.
    CScreenData table;
    tagScreenInfo s;
    SetFieldText(s.SCRNAME, "Hall");
    table.Append(s, tagCommInfo{});
    tagScreenInfo f;
    f.TYPE = 7;
    f.MODEL = 0x6200;
    f.NUMBER = 2;
    f.COLOR = 113;
    tagCommInfo relay;
    relay.commType = kCommRelayGprs;
    relay.hostFlag = 1;
    SetFieldText(relay.DOMAIN, "relay.example.org");
    SetFieldText(relay.GPRSID, "DEV-0042");
    table.Append(f, relay);
    tagScreenInfo n;
    n.NUMBER = 3;
    tagCommInfo net;
    net.commType = kCommNetwork;
    net.SPECIAL = "p:0,0,16,8;112,56,16,8;";
    table.Append(n, net);

    // Each of the three rows gets its own editor on the same table.
    for (int i = 0; i < 3; ++i) {
        ui::ScreenEditorContext ctx{table.Screen(i), table.Comm(i), i, &table, {}};
        ui::ScreenEditorDialog editor(ctx);
        add(Shoot(&editor, "screen_editor_" + std::to_string(i) + suffix));
    }
    ui::ScreenManagerContext mctx;
    mctx.table = table;
    ui::ScreenManagerDialog manager(mctx);
    add(Shoot(&manager, "screen_manager" + suffix));
    ui::PartsEditorDialog parts(128, 64, "p:0,0,16,8;112,0,16,8;40,20,100,8;", {});
    add(Shoot(&parts, "parts_editor" + suffix));
    ui::StartView start({});
    start.resize(600, 400);
    add(Shoot(&start, "start_view" + suffix));
    return squeezed;
}

// Every squeezed control or mnemonic clash becomes its own failure, in each language.
TEST(Screenshots, EveryDialogInEnglishAndChinese) {
    test::app();
    const std::vector<std::string> english = ShootAll("_en");
    for (const std::string& p : english)
        ADD_FAILURE() << p;

    test::TempDir dir;
    // The language file is written to a temporary folder, and Languages reads it from there.
    test::writeFile(dir / "lang2052.txt", kChinese);
    NullMessageSink sink;
    Languages languages(dir.path(), sink, [] { return 2052; });
    languages.MakeProcessLanguage();
    // If the switch fails, the test stops, so the "_zh" shots cannot silently repeat the English
    // texts.
    ASSERT_TRUE(languages.SwitchLanguage(2052));
    const std::vector<std::string> chinese = ShootAll("_zh");
    for (const std::string& p : chinese)
        ADD_FAILURE() << p;
}

} // namespace
} // namespace lumivo
