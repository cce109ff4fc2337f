/*
 * Tests the screen editor dialog against a CScreenData table. It checks how a record is shown, and
 * how the model choice sets the colour, size and special-mode lists. It checks which route fields
 * each communication type and the host flag show, how typed values and untouched bytes reach the
 * record, the order of refusal messages on OK, and tab order. It also drives the nested parts,
 * search and font dialogs. Context packs the table, a row index and copies of that row's screen
 * and comm records, and runScreenEditor writes its result into those copies.
 */
#include "dialog_driver.h"
#include "screens/models.h"
#include "support/test_support.h"
#include "ui/dialogs/dialogs.h"
#include "ui/dialogs/font_setting_dialog.h"
#include "ui/dialogs/parts_editor_dialog.h"
#include "ui/dialogs/screen_editor_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace lumivo {
namespace {

using test::ModalDriver;

// An index of -1 leaves info and comm default-constructed; the dialog then titles itself for a new
// screen.
ui::ScreenEditorContext Context(const CScreenData& table, int index) {
    ui::ScreenEditorContext ctx;
    ctx.table = &table;
    ctx.index = index;
    if (index >= 0) {
        ctx.info = table.Screen(index);
        ctx.comm = table.Comm(index);
    }
    return ctx;
}

// Item texts in list order, so whole lists can be compared at once.
QStringList Items(QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

TEST(ScreenEditorDialog, ShowsTheRecordAndTheNewScreenTitle) {
    test::app();
    CScreenData table;
    tagScreenInfo s;
    s.NUMBER = 9;
    SetFieldText(s.SCRNAME, "Hall");
    tagCommInfo c;
    c.commType = kCommNetwork;
    c.IPADDR = 0x0A000005;
    c.IPPORT = 5300;
    table.Append(s, c);
    // Fields not set above keep their default-constructed values, which show as Kestrel-E, 128 x
    // 64 and full colour.
    ui::ScreenEditorDialog edit(Context(table, 0));
    EXPECT_EQ(edit.windowTitle(), QStringLiteral("Screen editor"));
    EXPECT_EQ(edit.modelBox()->currentText(), QStringLiteral("Kestrel-E"));
    EXPECT_EQ(Items(edit.modelBox()), (QStringList{"Kestrel-F", "Kestrel-E", "Kestrel-D",
                                                   "Kestrel-C", "Kestrel-B", "Kestrel-A"}));
    EXPECT_EQ(edit.idBox()->value(), 9);
    EXPECT_EQ(edit.nameEdit()->text(), QStringLiteral("Hall"));
    EXPECT_EQ(edit.widthBox()->currentText(), QStringLiteral("128"));
    EXPECT_EQ(edit.heightBox()->currentText(), QStringLiteral("64"));
    EXPECT_EQ(edit.colorBox()->currentText(), QStringLiteral("Full color"));
    EXPECT_EQ(edit.commTypeBox()->currentText(),
              QStringLiteral("Network connect to the LED controller directly"));
    // The address is given as one 32-bit number and shown as a dotted quad.
    EXPECT_EQ(edit.ipEdit()->text(), QStringLiteral("10.0.0.5"));
    EXPECT_EQ(edit.ipPortBox()->value(), 5300);
    EXPECT_EQ(Items(edit.commTypeBox()),
              (QStringList{"RS232 (or RS485)", "Network connect to the LED controller directly",
                           "Network connectting to a server", "GPRS (device on board)",
                           "GPRS (external DTU device)"}));

    // -1 marks a new screen, and the title gains that suffix.
    ui::ScreenEditorDialog create(Context(table, -1));
    EXPECT_EQ(create.windowTitle(), QStringLiteral("Screen editor => New screen"));
}

TEST(ScreenEditorDialog, ChoosingAModelCouplesListsAndSizes) {
    test::app();
    CScreenData table;
    tagScreenInfo s; // Kestrel-E, full colour, 128 x 64
    // A size of 1000 is in none of the lists, so the width and height shown below come from the
    // model chosen.
    s.WIDTH = 1000;
    s.HEIGHT = 1000;
    tagCommInfo c;
    c.SPECIAL = "r:1";
    table.Append(s, c);
    ui::ScreenEditorDialog dialog(Context(table, 0));
    test::choose(dialog.modelBox(), QStringLiteral("Kestrel-A"));
    // Kestrel-A sets TYPE 6 in the rules' record, narrows the colours to two with RG color chosen,
    // and its height list ends at 512.
    EXPECT_EQ(dialog.rules().Info().TYPE, 6);
    EXPECT_EQ(Items(dialog.colorBox()), (QStringList{"Mono", "RG color"}));
    EXPECT_EQ(dialog.colorBox()->currentText(), QStringLiteral("RG color"));
    EXPECT_EQ(dialog.widthBox()->currentText(), QStringLiteral("512"));
    EXPECT_EQ(dialog.heightBox()->itemText(dialog.heightBox()->count() - 1), QStringLiteral("512"));
    // The r:1 special mode from the record stays available under this model.
    EXPECT_TRUE(dialog.specialBox()->isEnabled());

    test::choose(dialog.modelBox(), QStringLiteral("Kestrel-F"));
    EXPECT_EQ(dialog.rules().Info().TYPE, 7);
    EXPECT_EQ(dialog.colorBox()->currentText(), QStringLiteral("Full color"));
    EXPECT_EQ(dialog.widthBox()->currentText(), QStringLiteral("512"));
    EXPECT_EQ(dialog.heightBox()->currentText(), QStringLiteral("480"));
    // Family 7 has no special mode.
    EXPECT_FALSE(dialog.specialBox()->isEnabled());
    EXPECT_EQ(dialog.specialBox()->currentText(), QStringLiteral("None"));
    // A model without special modes also clears SPECIAL in the record, so the saved comm carries
    // none.
    EXPECT_FALSE(dialog.rules().Comm().SPECIAL.has_value());
}

TEST(ScreenEditorDialog, RouteFieldsFollowTheTypeAndTheHostFlag) {
    test::app();
    CScreenData table;
    table.CreateDefault();
    ui::ScreenEditorDialog d(Context(table, 0));
    // shown lists exactly the widgets expected visible for the case; every other member of all
    // must be hidden.
    struct Case {
        std::uint8_t type;
        bool byName;
        std::vector<QWidget*> shown;
    };
    const std::vector<QWidget*> all = {
        d.portBox(),    d.baudBox(),    d.deviceIdEdit(), d.ipEdit(),       d.ipPortBox(),
        d.idCodeEdit(), d.domainEdit(), d.userEdit(),     d.passwordEdit(), d.byNameBox()};
    const Case cases[] = {
        {0, false, {d.portBox(), d.baudBox()}},
        {1, false, {d.deviceIdEdit()}},
        {2, false, {d.byNameBox(), d.ipEdit(), d.ipPortBox(), d.idCodeEdit()}},
        {2, true, {d.byNameBox(), d.ipPortBox(), d.deviceIdEdit()}},
        {3,
         false,
         {d.byNameBox(), d.ipEdit(), d.ipPortBox(), d.deviceIdEdit(), d.userEdit(),
          d.passwordEdit()}},
        {4,
         true,
         {d.byNameBox(), d.domainEdit(), d.ipPortBox(), d.deviceIdEdit(), d.userEdit(),
          d.passwordEdit()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + (c.byName ? " by name" : ""));
        // Communication types are chosen by item data, 0 to 4, not by text.
        test::choose(d.commTypeBox(), c.type);
        // The box is clicked only when its state differs, so each case sets its own flag whatever
        // the previous case left.
        if (d.byNameBox()->isChecked() != c.byName) test::click(d.byNameBox());
        // A checked box writes 1 into hostFlag, and an unchecked one writes 0.
        EXPECT_EQ(d.rules().Comm().hostFlag, c.byName ? 1 : 0);
        for (QWidget* w : all) {
            const bool want = std::find(c.shown.begin(), c.shown.end(), w) != c.shown.end();
            EXPECT_EQ(d.routeFieldShown(w), want) << w->metaObject()->className();
        }
    }
    // Switching between the two relay kinds keeps the flag; any other choice resets it.
    test::choose(d.commTypeBox(), 3);
    EXPECT_EQ(d.rules().Comm().hostFlag, 1);
    test::choose(d.commTypeBox(), 2);
    EXPECT_EQ(d.rules().Comm().hostFlag, 0);
}

TEST(ScreenEditorDialog, TypedFieldsReachTheRecord) {
    test::app();
    CScreenData table;
    table.CreateDefault();
    ModalDriver driver;
    auto ctx = Context(table, 0);
    // The step runs inside runScreenEditor, once its dialog is the active modal.
    driver.then([](QWidget* w) {
        auto* d = qobject_cast<ui::ScreenEditorDialog*>(w);
        ASSERT_NE(d, nullptr);
        d->nameEdit()->selectAll();
        // The name is cut to 20 characters, so the stored text is "A name longer than t".
        QTest::keyClicks(d->nameEdit(), QStringLiteral("A name longer than twenty characters"));
        d->idBox()->selectAll();
        QTest::keyClicks(d->idBox(), QStringLiteral("42"));
        test::choose(d->commTypeBox(), 3);
        test::click(d->byNameBox());
        QTest::keyClicks(d->domainEdit(), QStringLiteral("relay.example"));
        QTest::keyClicks(d->deviceIdEdit(), QStringLiteral("DEV-7"));
        QTest::keyClicks(d->userEdit(), QStringLiteral("user"));
        QTest::keyClicks(d->passwordEdit(), QStringLiteral("secret"));
        d->ipPortBox()->selectAll();
        QTest::keyClicks(d->ipPortBox(), QStringLiteral("6000"));
        test::click(test::okButton(d));
    });
    ASSERT_TRUE(ui::runScreenEditor(nullptr, ctx));
    EXPECT_EQ(FieldText(ctx.info.SCRNAME), "A name longer than t");
    EXPECT_EQ(ctx.info.NUMBER, 42);
    // Item data 3 is stored as kCommRelayNet.
    EXPECT_EQ(ctx.comm.commType, kCommRelayNet);
    EXPECT_EQ(ctx.comm.hostFlag, 1);
    EXPECT_EQ(FieldText(ctx.comm.DOMAIN), "relay.example");
    EXPECT_EQ(FieldText(ctx.comm.GPRSID), "DEV-7");
    EXPECT_EQ(FieldText(ctx.comm.USERNAME), "user");
    EXPECT_EQ(FieldText(ctx.comm.PASSWORD), "secret");
    EXPECT_EQ(ctx.comm.IPPORT, 6000);
    EXPECT_TRUE(driver.unexpected().empty());
}

TEST(ScreenEditorDialog, ChineseNameKeepsWholeCharacters) {
    test::app();
    CScreenData table;
    table.CreateDefault();
    ui::ScreenEditorDialog d(Context(table, 0));
    d.nameEdit()->selectAll();
    // QTest key clicks cannot type these characters, so one input-method commit delivers all four.
    // The stored text must equal them exactly, none cut in half.
    test::typeText(d.nameEdit(), QString::fromUtf8("\u5927\u5385\u5c4f\u5e55"));
    EXPECT_EQ(FieldText(d.rules().Info().SCRNAME), "\u5927\u5385\u5c4f\u5e55");
}

TEST(ScreenEditorDialog, UntouchedFieldsKeepTheirBytes) {
    test::app();
    CScreenData table;
    tagScreenInfo s;
    SetFieldText(s.SCRNAME, "\xB4\xF3\xCC\xFC"); // a GBK name, not UTF-8
    s.COLOR = kColorGreen;                       // read from files, never offered
    tagCommInfo c;
    c.baud = 1200;
    SetFieldText(c.GPRSID, "\xC6\xC1");
    table.Append(s, c);
    ModalDriver driver;
    auto ctx = Context(table, 0);
    // OK with nothing edited: both records must equal the table's row byte for byte, including the
    // values the dialog's lists do not offer.
    driver.then([](QWidget* w) { test::click(test::okButton(w)); });
    ASSERT_TRUE(ui::runScreenEditor(nullptr, ctx));
    EXPECT_EQ(ctx.info, table.Screen(0));
    EXPECT_EQ(ctx.comm, table.Comm(0));
}

// Each refusal shows its message with its title and keeps the editor open; the user mends the
// field and OK goes through.
TEST(ScreenEditorDialog, AcceptIsRefusedWithTheMessagesInOrder) {
    test::app();
    CScreenData table;
    tagScreenInfo five;
    five.NUMBER = 5;
    // Rows 0 and 1 hold IDs 5 and 6. The editor works on row 1, so 5 belongs to another row and
    // counts as a duplicate.
    table.Append(five, tagCommInfo{});
    tagScreenInfo six;
    six.NUMBER = 6;
    table.Append(six, tagCommInfo{});

    ModalDriver driver;
    auto ctx = Context(table, 1);
    std::vector<bool> openAfterRefusal;
    // Captured by reference, which holds because the step runs before runScreenEditor returns.
    driver.then([&](QWidget* w) {
        auto* d = qobject_cast<ui::ScreenEditorDialog*>(w);
        ASSERT_NE(d, nullptr);
        // Kestrel-A holds at most 8192 pixels: 256 x 64 is too large.
        test::choose(d->modelBox(), QStringLiteral("Kestrel-A"));
        // 256 x 64 = 16384 pixels, over the 8192 allowed.
        test::choose(d->widthBox(), QStringLiteral("256"));
        test::choose(d->commTypeBox(), 1); // GPRS without DTU ID
        d->idBox()->selectAll();
        QTest::keyClicks(d->idBox(), QStringLiteral("5")); // duplicate of row 0
        // At this first OK the size, the ID and the DTU ID are all at fault, and the size is
        // reported first. Height 32 then gives 256 x 32 = 8192, which fits, so the duplicate ID is
        // reported next. ID 7 then leaves only the missing DTU ID, and the fourth OK goes through.
        test::click(test::okButton(d));
        openAfterRefusal.push_back(d->isVisible());
        test::choose(d->heightBox(), QStringLiteral("32"));
        test::click(test::okButton(d));
        openAfterRefusal.push_back(d->isVisible());
        d->idBox()->selectAll();
        QTest::keyClicks(d->idBox(), QStringLiteral("7"));
        test::click(test::okButton(d));
        openAfterRefusal.push_back(d->isVisible());
        QTest::keyClicks(d->deviceIdEdit(), QStringLiteral("13800000000"));
        test::click(test::okButton(d));
    });
    // Three answers follow the editor step, one for each refused OK; the fourth OK closes the
    // editor.
    driver.answerMessage();
    driver.answerMessage();
    driver.answerMessage();
    ASSERT_TRUE(ui::runScreenEditor(nullptr, ctx));
    EXPECT_EQ(openAfterRefusal, (std::vector<bool>{true, true, true}));
    ASSERT_EQ(driver.messages().size(), 3u);
    EXPECT_EQ(driver.messages()[0].text,
              QStringLiteral("The screen size (Width x Height) is too large"));
    EXPECT_EQ(driver.messages()[0].title, QStringLiteral("Prompt"));
    EXPECT_EQ(driver.messages()[1].text,
              QStringLiteral("Kestrel screen ID duplicate, can't save."));
    EXPECT_EQ(driver.messages()[1].title, QStringLiteral("Duplicate ID"));
    EXPECT_EQ(driver.messages()[2].text,
              QStringLiteral("There is GPRS setting without DTU ID, can't save."));
    EXPECT_EQ(driver.messages()[2].title, QStringLiteral("Prompt"));
    EXPECT_EQ(ctx.info.MODEL, 0x5204);
    EXPECT_EQ(ctx.info.WIDTH, 256);
    EXPECT_EQ(ctx.info.HEIGHT, 32);
    EXPECT_EQ(ctx.info.NUMBER, 7);
    EXPECT_EQ(FieldText(ctx.comm.GPRSID), "13800000000");
}

TEST(ScreenEditorDialog, CancelChangesNothing) {
    test::app();
    CScreenData table;
    table.CreateDefault();
    ModalDriver driver;
    auto ctx = Context(table, 0);
    driver.then([](QWidget* w) {
        auto* d = qobject_cast<ui::ScreenEditorDialog*>(w);
        // Cancel after a model change must leave the record equal to the table's row.
        test::choose(d->modelBox(), QStringLiteral("Kestrel-F"));
        test::click(test::cancelButton(d));
    });
    EXPECT_FALSE(ui::runScreenEditor(nullptr, ctx));
    EXPECT_EQ(ctx.info, table.Screen(0));
}

TEST(ScreenEditorDialog, EveryControlIsReachedWithTab) {
    test::app();
    CScreenData table;
    table.CreateDefault();
    ui::ScreenEditorDialog d(Context(table, 0));
    d.show();
    QApplication::setActiveWindow(&d);
    d.modelBox()->setFocus();
    std::vector<QWidget*> seen;
    // Focus is recorded before each of 40 Tab presses, so the order of arrival does not matter.
    for (int i = 0; i < 40; ++i) {
        seen.push_back(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{
             d.modelBox(), d.idBox(), d.nameEdit(), d.widthBox(), d.heightBox(), d.colorBox(),
             d.fontButton(), d.specialBox(), d.commTypeBox(), d.portBox(), d.baudBox()}) {
        // A control whose focus is delegated counts as reached when either it or its focus proxy
        // was seen.
        QWidget* focusTarget = w->focusProxy() ? w->focusProxy() : w;
        const bool reached = std::find(seen.begin(), seen.end(), focusTarget) != seen.end() ||
                             std::find(seen.begin(), seen.end(), w) != seen.end();
        EXPECT_TRUE(reached) << w->metaObject()->className();
    }
}

TEST(ScreenEditorDialog, TabFollowsTheShownRouteRows) {
    test::app();
    CScreenData table;
    tagCommInfo relay;
    relay.commType = kCommRelayNet;
    relay.hostFlag = 1;
    table.Append(tagScreenInfo{}, relay);
    // A relay route with the host flag shows the name-based rows, and Tab must visit only those,
    // in order, before OK and Cancel.
    ui::ScreenEditorDialog d(Context(table, 0));
    d.show();
    QApplication::setActiveWindow(&d);
    d.commTypeBox()->setFocus();
    std::vector<QWidget*> seen;
    for (int i = 0; i < 8; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* f = QApplication::focusWidget();
        // A spin box's focus sits on its line edit.
        seen.push_back(f->parentWidget() == d.ipPortBox() ? d.ipPortBox() : f);
    }
    const std::vector<QWidget*> want = {d.byNameBox(),      d.domainEdit(),        d.ipPortBox(),
                                        d.deviceIdEdit(),   d.userEdit(),          d.passwordEdit(),
                                        test::okButton(&d), test::cancelButton(&d)};
    EXPECT_EQ(seen, want);
}

} // namespace
} // namespace lumivo

namespace lumivo {
namespace {

TEST(ScreenEditorDialogSpecial, PartsModeOpensThePartsEditor) {
    test::ModalDriver driver;
    CScreenData table;
    table.CreateDefault();
    auto ctx = Context(table, 0);
    // The outer step has already left the queue, so the parts step it queues here is the next one
    // served, when the parts editor opens inside this step.
    driver.then([&driver](QWidget* w) {
        auto* d = qobject_cast<ui::ScreenEditorDialog*>(w);
        ASSERT_NE(d, nullptr);
        // The parts button stays disabled until the parts mode is chosen.
        EXPECT_FALSE(d->partsButton()->isEnabled());
        driver.then([](QWidget* p) {
            auto* parts = qobject_cast<ui::PartsEditorDialog*>(p);
            ASSERT_NE(parts, nullptr);
            test::click(parts->newButton());
            parts->wBox()->selectAll();
            QTest::keyClicks(parts->wBox(), QStringLiteral("8"));
            parts->hBox()->selectAll();
            QTest::keyClicks(parts->hBox(), QStringLiteral("4"));
            test::click(test::okButton(parts));
        });
        test::choose(d->specialBox(), QStringLiteral("Show only part(s) of the screen"));
        EXPECT_TRUE(d->partsButton()->isEnabled());
        test::click(test::okButton(d));
    });
    ASSERT_TRUE(ui::runScreenEditor(nullptr, ctx));
    // The new part starts at 0,0, and its typed w 8 and h 4 form the saved text.
    EXPECT_EQ(ctx.comm.SPECIAL, std::optional<std::string>("p:0,0,8,4;"));

    // Rotation replaces the parts; None clears the mode.
    struct Case {
        const char* choice;
        std::optional<std::string> want;
    };
    const Case cases[] = {{"Rotate left 90 degrees", "r:1"}, {"None", std::nullopt}};
    for (const Case& c : cases) {
        // Each case copies ctx, so it starts from the parts mode saved above.
        auto again = ctx;
        // c is captured by reference, which holds because the step runs inside this iteration's
        // runScreenEditor call.
        driver.then([&c](QWidget* w) {
            auto* d = qobject_cast<ui::ScreenEditorDialog*>(w);
            test::choose(d->specialBox(), QString::fromLatin1(c.choice));
            test::click(test::okButton(d));
        });
        ASSERT_TRUE(ui::runScreenEditor(nullptr, again));
        EXPECT_EQ(again.comm.SPECIAL, c.want) << c.choice;
    }
    EXPECT_TRUE(driver.unexpected().empty());
}

TEST(ScreenEditorDialogSearch, FoundControllerFillsTheRoute) {
    test::ModalDriver driver;
    CScreenData table;
    table.CreateDefault();
    auto ctx = Context(table, 0);
    // The stub returns a device ID longer than the field and a fixed address, without any network
    // search.
    ctx.services.searchController = [](QWidget*) {
        return std::optional<ui::FoundController>(
            ui::FoundController{"a-device-id-longer-than-the-30-chars-it-may-have", 0x0A000007});
    };
    driver.then([](QWidget* w) {
        auto* d = qobject_cast<ui::ScreenEditorDialog*>(w);
        test::choose(d->commTypeBox(), 2);
        EXPECT_TRUE(d->routeFieldShown(d->searchButton()));
        EXPECT_FALSE(d->routeFieldShown(d->searchByIdButton()));
        test::click(d->searchButton());
        // The plain search fills only the IP field from the found address.
        EXPECT_EQ(d->ipEdit()->text(), QStringLiteral("10.0.0.7"));
        // Relay servers are not found by the controller search.
        test::choose(d->commTypeBox(), 3);
        EXPECT_FALSE(d->routeFieldShown(d->searchButton()));
        EXPECT_FALSE(d->routeFieldShown(d->searchByIdButton()));
        test::choose(d->commTypeBox(), 2);
        // With the host flag the search sits beside the device ID and fills it.
        test::click(d->byNameBox());
        EXPECT_FALSE(d->routeFieldShown(d->searchButton()));
        EXPECT_TRUE(d->routeFieldShown(d->searchByIdButton()));
        test::click(d->searchByIdButton());
        // The device ID field keeps only its first 30 characters.
        EXPECT_EQ(d->deviceIdEdit()->text(), QStringLiteral("a-device-id-longer-than-the-30"));
        test::click(test::okButton(d));
    });
    ASSERT_TRUE(ui::runScreenEditor(nullptr, ctx));
    EXPECT_EQ(FieldText(ctx.comm.GPRSID), "a-device-id-longer-than-the-30");
    EXPECT_EQ(ctx.comm.IPADDR, 0x0A000007u);
    EXPECT_EQ(ctx.comm.hostFlag, 1);
}

TEST(ScreenEditorDialogFont, MissingFontFilesKeepTheFontDialogOpen) {
    test::ModalDriver driver;
    test::TempDir fonts;
    CScreenData table;
    table.CreateDefault();
    auto ctx = Context(table, 0);
    // The empty TempDir gives the font dialog no font files to use.
    ctx.services.fontFolder = fonts.path();
    driver.then([&driver](QWidget* w) {
        auto* d = qobject_cast<ui::ScreenEditorDialog*>(w);
        driver.then([&driver](QWidget* f) {
            auto* charset = f->findChild<QComboBox*>();
            ASSERT_NE(charset, nullptr);
            test::choose(charset, QStringLiteral("Big 5"));
            // Queued inside the nested step, before the OK that raises the error box.
            driver.answerMessage();
            test::click(test::okButton(f)); // no font files: refused
            EXPECT_TRUE(f->isVisible());
            test::click(test::cancelButton(f));
        });
        test::click(d->fontButton());
        test::click(test::okButton(d));
    });
    ASSERT_TRUE(ui::runScreenEditor(nullptr, ctx));
    ASSERT_EQ(driver.messages().size(), 1u);
    EXPECT_EQ(driver.messages()[0].title, QStringLiteral("Error"));
    EXPECT_FALSE(driver.messages()[0].text.isEmpty());
    // Cancel in the font dialog leaves FONTLIB at 1, even though Big 5 was chosen.
    EXPECT_EQ(ctx.info.FONTLIB, 1);
}

// The screen editor opens the same font dialog as the main window: with a reader its
// "Auto detect" asks the controller over the route being edited, and the values come back.
TEST(ScreenEditorDialogFont, AutoDetectReadsOverTheEditedRoute) {
    class Reader final : public FontInfoReader {
    public:
        std::optional<std::vector<uint8_t>> readFontInfo() override {
            return std::vector<uint8_t>{0, 0, 0, 0, 0x0C, 0, 0};
        }
    };
    test::ModalDriver driver;
    test::TempDir fonts;
    // asc.fmd gives the font folder a file, unlike the test above, so the font dialog's OK can be
    // accepted.
    test::writeFile(fonts / "asc.fmd", std::string(8000, '\0'));
    CScreenData table;
    table.CreateDefault();
    auto ctx = Context(table, 0);
    // Port 5301 is set only on ctx; seeing it inside the reader factory shows that the route being
    // edited is the one passed on.
    ctx.comm.IPPORT = 5301;
    ctx.services.fontFolder = fonts.path();
    std::uint16_t routePort = 0;
    ctx.services.fontInfoReader = [&routePort](const tagScreenInfo&, const tagCommInfo& comm) {
        routePort = static_cast<std::uint16_t>(comm.IPPORT);
        return std::make_unique<Reader>();
    };
    driver.then([&driver](QWidget* w) {
        auto* d = qobject_cast<ui::ScreenEditorDialog*>(w);
        driver.then([&driver](QWidget* f) {
            auto* font = qobject_cast<ui::FontSettingDialog*>(f);
            ASSERT_NE(font, nullptr);
            ASSERT_NE(font->autoDetectButton(), nullptr);
            // Auto detect reports through a message box, so the answer must be queued before the
            // click.
            driver.answerMessage(); // "Successful"
            test::click(font->autoDetectButton());
            EXPECT_EQ(font->charset()->currentIndex(), 0);
            EXPECT_TRUE(font->ascSize(2)->isChecked());
            EXPECT_TRUE(font->ascSize(3)->isChecked());
            test::click(font->ok());
        });
        test::click(d->fontButton());
        test::click(test::okButton(d));
    });
    ASSERT_TRUE(ui::runScreenEditor(nullptr, ctx));
    EXPECT_TRUE(driver.allStepsRun());
    // The factory received the edited comm record, not the table's.
    EXPECT_EQ(routePort, 5301);
    ASSERT_EQ(driver.messages().size(), 1u);
    EXPECT_EQ(driver.messages()[0].text, QStringLiteral("Successful"));
    EXPECT_EQ(ctx.info.FONTLIB, 0);
    EXPECT_EQ(ctx.info.ASCSIZEM, 0x0C);
    EXPECT_EQ(ctx.info.EXTSIZEM, 0);
}

} // namespace
} // namespace lumivo
