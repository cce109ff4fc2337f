/*
 * Drives each property pane through its widgets as a user would. After each change it checks three
 * things: the field written, the document's modified flag, and the number of `elementChanged`
 * signals. Modal dialogs are answered by `test::ModalDriver` steps that are queued before the
 * click that opens them. The file chooser, the copy dialogs and the layout dialog are replaced by
 * the fixture's fields. `WriteGif` builds a small animated GIF for the GIF pane's frame and
 * duration labels.
 */
#include "dialog_driver.h"
#include "pane_fixture.h"
#include "ui/panes/effect_sample.h"
#include "ui/panes/time_zone_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>
#include <fstream>
#include <gtest/gtest.h>

namespace lumivo {
namespace {

using test::enter;
using test::PaneFixture;
using test::ScreenSpec;

// In the fixture document, index 0 is the program and index 1 its window. Every added play item is
// checked right after it is shown.
TEST(Panes, EachElementGetsThePaneOfItsKind) {
    PaneFixture f;
    struct Case {
        std::uint16_t kind;
        const char* pane;
    };
    for (const Case& c :
         {Case{ACT_IMAGE, "picture"}, Case{ACT_TEXTFILE, "textfile"}, Case{ACT_OFFICE, "office"},
          Case{ACT_MOVIE, "movie"}, Case{ACT_CLOCK, "clock"}, Case{ACT_TEXT, "textmode"},
          Case{ACT_GIF, "gif"}, Case{ACT_RICHTEXT, "richtext"},
          Case{ACT_TEMPERATURE, "temperature"}, Case{ACT_TIMECOUNTER, "timecounter"},
          Case{ACT_WORKCOUNTER, "workcounter"}, Case{ACT_UNDEFINED, "empty"}}) {
        SCOPED_TRACE(c.pane);
        const int i = f.addItem(c.kind);
        EXPECT_EQ(f.show(i)->kindName(), c.pane);
        EXPECT_FALSE(f.doc().IsModified()); // showing writes nothing
    }
    EXPECT_EQ(f.show(0)->kindName(), "program");
    EXPECT_EQ(f.show(1)->kindName(), "window");
    // An index outside the list, whether negative or too large, still gets a pane: the empty one.
    EXPECT_EQ(f.show(-1)->kindName(), "empty");
    EXPECT_EQ(f.show(9999)->kindName(), "empty");
}

TEST(Panes, SpeedShowsHundredMinusSpeedAndClampsEntries) {
    PaneFixture f;
    // The entry shows 100 minus SPEED. A stored 20 reads 80. Typing 100 stores 0. Typing 0 is
    // raised to the entry's minimum of 1, which stores 99.
    const int i = f.addItem(ACT_RICHTEXT, [](tagActorBody& a) { a.SPEED = 20; });
    auto* pane = static_cast<ui::ItemPane*>(f.show(i));
    EXPECT_EQ(pane->speedEntry()->value(), 80);
    enter(pane->speedEntry(), "100");
    EXPECT_EQ(f.actor(i).SPEED, 0);
    f.expectAnnounced(i);
    enter(pane->speedEntry(), "0");
    EXPECT_EQ(pane->speedEntry()->value(), 1);
    EXPECT_EQ(f.actor(i).SPEED, 99);
    f.expectAnnounced(i);
    // Emptying the stay entry and pressing Enter writes 0, and that still counts as one change.
    enter(pane->stayEntry(), "");
    EXPECT_EQ(pane->stayEntry()->value(), 0); // an emptied entry is 0
    EXPECT_EQ(f.actor(i).ACTTIME, 0);
    f.expectAnnounced(i);
    // A stay above the entry's range is clamped to 999 in both the entry and ACTTIME.
    enter(pane->stayEntry(), "5000");
    EXPECT_EQ(pane->stayEntry()->value(), 999);
    EXPECT_EQ(f.actor(i).ACTTIME, 999);
    f.expectAnnounced(i);
}

TEST(Panes, SensorStayStopsAt255) {
    PaneFixture f;
    const int i = f.addItem(ACT_TEMPERATURE);
    auto* pane = static_cast<ui::ItemPane*>(f.show(i));
    // For a temperature item the stay stops at 255 rather than 999.
    enter(pane->stayEntry(), "300");
    EXPECT_EQ(pane->stayEntry()->value(), 255);
    EXPECT_EQ(f.actor(i).ACTTIME, 255);
    f.expectAnnounced(i);
}

TEST(Panes, EffectChoiceRelabelsTheStayField) {
    PaneFixture f;
    // A scrolling effect with stay 0 relabels the field "Redo" and hides its unit.
    const int i = f.addItem(ACT_RICHTEXT, [](tagActorBody& a) {
        a.SHOWTYPE = 11; // scroll left
        a.ACTTIME = 0;
    });
    auto* pane = static_cast<ui::ItemPane*>(f.show(i));
    EXPECT_EQ(pane->stayLabel()->text(), "Redo");
    EXPECT_TRUE(pane->stayUnit()->isHidden());
    test::choose(pane->effectList(), QStringLiteral("Open left"));
    // Choosing a non-scrolling effect writes SHOWTYPE 1 and sets the stay to 3, but these two
    // writes produce only one announcement.
    EXPECT_EQ(f.actor(i).SHOWTYPE, 1);
    EXPECT_EQ(f.actor(i).ACTTIME, 3);
    EXPECT_EQ(pane->stayEntry()->value(), 3);
    EXPECT_EQ(pane->stayLabel()->text(), "Stay");
    EXPECT_FALSE(pane->stayUnit()->isHidden());
    f.expectAnnounced(i);

    test::choose(pane->effectList(), QStringLiteral("Instant"));
    // The effect choice and the typed stay are two separate changes, so two announcements arrive.
    enter(pane->stayEntry(), "5");
    f.expectAnnounced(i, 2);
    test::choose(pane->effectList(), QStringLiteral("Scroll left continuously"));
    // Switching back to a continuous scroll sets the stay to 1 and puts the "Redo" label back.
    EXPECT_EQ(f.actor(i).ACTTIME, 1);
    EXPECT_EQ(pane->stayLabel()->text(), "Redo");
    f.expectAnnounced(i);
    // The sample follows the list on screens of TYPE 6 and 7.
    ASSERT_NE(pane->effectSample(), nullptr);
    EXPECT_EQ(pane->effectSample()->effect(), 14);
}

TEST(Panes, ShowingAScrollNeverChangesItsStay) {
    PaneFixture f;
    const int i = f.addItem(ACT_OFFICE, [](tagActorBody& a) {
        // This item is stored with a scrolling effect and stay 7; merely showing the pane must not
        // reset the stay to the Redo default.
        a.SHOWTYPE = 14;
        a.ACTTIME = 7;
    });
    f.show(i);
    EXPECT_EQ(f.actor(i).ACTTIME, 7);
    EXPECT_FALSE(f.doc().IsModified());
}

TEST(Panes, TransparentColourKeepsTheOtherBits) {
    PaneFixture f;
    const int i = f.addItem(ACT_IMAGE, [](tagActorBody& a) { a.TRANSP = 0x0F; });
    auto* pane = static_cast<ui::ItemPane*>(f.show(i));
    // Ticking the box sets bit 0x80 and leaves the low bits alone: 0x0F becomes 0x8F.
    test::click(pane->transparentBox());
    EXPECT_EQ(f.actor(i).TRANSP, 0x8F);
    f.expectAnnounced(i);
    pane->transparentColor()->choose(0x00FFFF); // yellow
    // Choosing a colour adds 0x30 and keeps the transparency bit and the old low bits.
    EXPECT_EQ(f.actor(i).TRANSP, 0x8F | 0x30);
    f.expectAnnounced(i);
}

TEST(Panes, ClockTransparentIsShowModeBit15) {
    PaneFixture f;
    const int i = f.addItem(ACT_CLOCK);
    auto* pane = static_cast<ui::ItemPane*>(f.show(i));
    // The value is saved first, to prove that a clock keeps transparency in SHOWMODE and leaves
    // TRANSP untouched.
    const std::uint8_t transpBefore = f.actor(i).TRANSP;
    test::click(pane->transparentBox());
    EXPECT_EQ(f.actor(i).SHOWMODE & 0x8000, 0x8000);
    EXPECT_EQ(f.actor(i).TRANSP, transpBefore);
    f.expectAnnounced(i);
    test::click(f.find<QCheckBox>("bit9")); // 2-Year
    EXPECT_EQ(f.actor(i).SHOWMODE & 0x200, 0x200);
    f.expectAnnounced(i);
    // `setCurrentIndex` does not emit `activated`, so the signal is emitted by hand to stand in
    // for a user's choice.
    f.find<QComboBox>("format")->setCurrentIndex(3);
    emit f.find<QComboBox>("format")->activated(3);
    EXPECT_EQ(f.actor(i).SHOWMODE & 0x3800, 0x0800);
}

TEST(Panes, WindowGeometryIsCorrectedOnA128x32Screen) {
    PaneFixture f({ScreenSpec{1, 128, 32}});
    f.doc().modifyElement(1, [](tagPrgItem& e) {
        e.area.LEFT = 0;
        e.area.WIDTH = 16;
    });
    f.show(1);
    auto* left = f.find<QSpinBox>("left");
    auto* width = f.find<QSpinBox>("width");
    // On a 128-wide screen, typing a left of 125 moves the window to 120 and narrows it from 16 to
    // 8, so 120 + 8 ends at 128.
    enter(left, "125");
    EXPECT_EQ(left->value(), 120);
    EXPECT_EQ(width->value(), 8);
    EXPECT_EQ(f.doc().ElementAt(1)->area.LEFT, 120);
    EXPECT_EQ(f.doc().ElementAt(1)->area.WIDTH, 8);
    f.expectAnnounced(1);
    // A negative top is raised to 0, and a height of 3 is raised to 8.
    enter(f.find<QSpinBox>("top"), "-4");
    EXPECT_EQ(f.find<QSpinBox>("top")->value(), 0);
    enter(f.find<QSpinBox>("height"), "3");
    EXPECT_EQ(f.find<QSpinBox>("height")->value(), 8);
    EXPECT_EQ(f.doc().ElementAt(1)->area.HEIGHT, 8);
}

TEST(Panes, BorderSelectorWritesTheBorderByte) {
    PaneFixture f;
    f.show(1);
    // The driver is set up before the click, because the modal dialog blocks inside `click` until
    // one of the queued steps closes it.
    test::ModalDriver driver;
    driver.then([](QWidget* w) {
        auto* dialog = qobject_cast<ui::BorderSelectorDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        test::choose(dialog->typeList(), QStringLiteral("Border B"));
        test::click(test::okButton(dialog));
    });
    test::click(f.find<QPushButton>("border"));
    // Checks that the dialog really opened and that the queued step ran.
    EXPECT_TRUE(driver.allStepsRun());
    EXPECT_EQ(f.doc().ElementAt(1)->area.BORDER, 0x20);
    EXPECT_EQ(f.find<QPushButton>("border")->text(), "Border B");
    f.expectAnnounced(1);
}

TEST(Panes, ProgramPeriodPlayTimeAndWindowCount) {
    PaneFixture f;
    f.show(0);
    auto* period = f.find<QCheckBox>("period");
    EXPECT_FALSE(f.find<QCheckBox>("day1")->isEnabled());
    // Day boxes stay disabled until the period box is ticked, which sets bit 0x100 of the first
    // TIMESCH word.
    test::click(period);
    EXPECT_TRUE(f.doc().ElementAt(0)->program.TIMESCH[0] & 0x100);
    EXPECT_TRUE(f.find<QCheckBox>("day1")->isEnabled());
    f.expectAnnounced(0);
    // The Monday bit is read first because its starting value is not fixed, and the click must
    // flip it.
    const bool monday = f.doc().ElementAt(0)->program.TIMESCH[0] & 2;
    test::click(f.find<QCheckBox>("day1"));
    EXPECT_EQ((f.doc().ElementAt(0)->program.TIMESCH[0] & 2) != 0, !monday);
    f.expectAnnounced(0);

    EXPECT_EQ(f.find<QSpinBox>("seconds")->value(), 300);
    // Choosing "play time" writes the seconds already shown, 300; choosing "repeat" writes 0.
    test::click(f.find<QRadioButton>("playTime"));
    EXPECT_EQ(f.doc().ElementAt(0)->program.PLAYTIME, 300);
    f.expectAnnounced(0);
    // 99999 is more than PLAYTIME can hold, and it is stored as 65526.
    enter(f.find<QSpinBox>("seconds"), "99999");
    EXPECT_EQ(f.doc().ElementAt(0)->program.PLAYTIME, 65526);
    f.expectAnnounced(0);
    test::click(f.find<QRadioButton>("repeat"));
    EXPECT_EQ(f.doc().ElementAt(0)->program.PLAYTIME, 0);
    f.expectAnnounced(0);

    // Choosing three windows rebuilds the list as the program followed by three window-and-item
    // pairs. The pane stays the program's, and " 3" is entry 2.
    test::choose(f.find<QComboBox>("windowCount"), QStringLiteral(" 3"));
    EXPECT_EQ(test::shape(f.doc().List()).substr(0, 7), "PWIWIWI");
    EXPECT_EQ(f.host->pane()->kindName(), "program");
    EXPECT_EQ(f.find<QComboBox>("windowCount")->currentIndex(), 2);
    f.expectAnnounced(0);
}

TEST(Panes, ProgramModeOutsideTheListIsPutBack) {
    PaneFixture f;
    f.doc().modifyElement(0, [](tagPrgItem& e) { e.program.SHOWMODE = 7; });
    f.doc().SetModified(false);
    f.doc().Select(0);
    // `showElement` is called directly, because the `show` helper would clear the modified flag
    // afterwards. This exposes that showing alone corrects an out-of-list SHOWMODE of 7 to 0 and
    // marks the document modified.
    f.host->showElement(0);
    EXPECT_EQ(f.doc().ElementAt(0)->program.SHOWMODE, 0);
    EXPECT_TRUE(f.doc().IsModified());
}

// A GIF of three 1 x 1 frames with the given delays (hundredths of a second).
std::string WriteGif(const std::filesystem::path& path, const std::vector<int>& delays) {
    std::string b = "GIF89a";
    b += std::string("\x01\x00\x01\x00\x80\x00\x00", 7);
    b += std::string("\x00\x00\x00\xff\xff\xff", 6);
    // One frame is written for each delay, so the number of frames equals `delays.size()`.
    for (int d : delays) {
        b += std::string("\x21\xf9\x04\x00", 4);
        // The delay is stored low byte first, then high byte.
        b += static_cast<char>(d & 0xFF);
        b += static_cast<char>(d >> 8);
        b += std::string("\x00\x00", 2);
        b += std::string("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);
        b += std::string("\x02\x02\x44\x01\x00", 5);
    }
    b += ';';
    // The file is opened in binary mode so the bytes are written unchanged; the function returns
    // the path as a string for use as the item's media text.
    std::ofstream(path, std::ios::binary) << b;
    return path.string();
}

TEST(Panes, GifInformationFollowsRepeat) {
    PaneFixture f;
    // The delays of 10, 10 and 20 hundredths add up to 0.40 seconds for one run of the animation.
    const std::string gif = WriteGif(f.docs.dir.path() / "three.gif", {10, 10, 20});
    const int i = f.addItem(ACT_GIF, [&](tagActorBody& a) {
        SetFieldText(a.MEDIA, gif);
        a.ACTTIME = 0;
    });
    EXPECT_EQ(CountGifFrames(gif, 5), 3);
    f.show(i);
    EXPECT_EQ(f.find<QLabel>("frames")->text(), "3");
    EXPECT_EQ(f.find<QLabel>("duration")->text(), "0.40");
    EXPECT_EQ(f.find<QLabel>("play")->text(), "0.40");
    // A repeat count of 3 is stored as ACTTIME 2, one less than the count, and the play time
    // becomes 3 × 0.40 = 1.20.
    enter(f.find<QSpinBox>("repeat"), "3");
    EXPECT_EQ(f.actor(i).ACTTIME, 2);
    EXPECT_EQ(f.find<QLabel>("play")->text(), "1.20");
    f.expectAnnounced(i);
    // A repeat of 0 is raised to the minimum of 1, which is stored as ACTTIME 0.
    enter(f.find<QSpinBox>("repeat"), "0");
    EXPECT_EQ(f.find<QSpinBox>("repeat")->value(), 1);
    EXPECT_EQ(f.actor(i).ACTTIME, 0);
    f.expectAnnounced(i);

    // "View as still image" turns it into a picture and the host shows the picture pane.
    test::click(f.find<QCheckBox>("still"));
    // The conversion changes only ACTTYPE, so the same item can be switched back to a GIF with the
    // "animator" box.
    EXPECT_EQ(f.actor(i).ACTTYPE, ACT_IMAGE);
    EXPECT_EQ(f.host->pane()->kindName(), "picture");
    EXPECT_TRUE(f.find<QCheckBox>("animator")->isVisibleTo(f.host.get()));
    f.expectAnnounced(i);
    test::click(f.find<QCheckBox>("animator"));
    EXPECT_EQ(f.actor(i).ACTTYPE, ACT_GIF);
    EXPECT_EQ(f.host->pane()->kindName(), "gif");
}

TEST(Panes, BrowsingForAFileAssignsItOrChangesNothing) {
    PaneFixture f;
    const std::string txt = (f.docs.dir.path() / "notes.txt").string();
    std::ofstream(txt) << "hello";
    // The item starts as a picture; browsing to a `.txt` file also changes its kind to a text
    // file.
    const int i = f.addItem(ACT_IMAGE, [](tagActorBody& a) { SetFieldText(a.MEDIA, "/x/a.png"); });
    f.show(i);
    f.nextFile = QString::fromStdString(txt);
    test::click(f.find<QPushButton>("browse"));
    EXPECT_EQ(f.actor(i).ACTTYPE, ACT_TEXTFILE);
    EXPECT_EQ(FieldText(f.actor(i).MEDIA), txt);
    EXPECT_EQ(f.host->pane()->kindName(), "textfile");
    f.expectAnnounced(i);
    // A file without an extension is refused: the item and the document stay as they were.
    f.nextFile = QString::fromStdString((f.docs.dir.path() / "noext").string());
    // The refused file makes no change at all: the media text, the modified flag and the spy count
    // all stay as they were.
    test::click(f.find<QPushButton>("browse"));
    EXPECT_EQ(FieldText(f.actor(i).MEDIA), txt);
    EXPECT_FALSE(f.doc().IsModified());
    EXPECT_EQ(f.spy->count(), 0);
    f.nextFile.clear(); // cancelled
    test::click(f.find<QPushButton>("browse"));
    EXPECT_FALSE(f.doc().IsModified());
}

TEST(Panes, CompressSwitchesDependOnTheScreen) {
    // One fixture uses the default screen and the other a 128×64 screen with different colour
    // settings; the compress box is shown only on the first.
    PaneFixture full; // COLOR 119
    const int t = full.addItem(ACT_TEXTFILE);
    full.show(t);
    EXPECT_TRUE(full.find<QCheckBox>("compress")->isVisibleTo(full.host.get()));
    PaneFixture rgb({ScreenSpec{1, 128, 64, 6, 7}});
    const int u = rgb.addItem(ACT_TEXTFILE);
    rgb.show(u);
    EXPECT_FALSE(rgb.find<QCheckBox>("compress")->isVisibleTo(rgb.host.get()));
}

TEST(Panes, TimeItemKindsConvertThroughTheKindList) {
    PaneFixture f;
    const int i = f.addItem(ACT_CLOCK);
    f.show(i);
    // Changing the kind converts the item and replaces the pane with the new kind's pane.
    test::choose(f.find<QComboBox>("kind"), QStringLiteral("Time counter"));
    EXPECT_EQ(f.actor(i).ACTTYPE, ACT_TIMECOUNTER);
    EXPECT_EQ(f.host->pane()->kindName(), "timecounter");
    f.expectAnnounced(i);

    auto* content = f.find<QLineEdit>("content");
    EXPECT_EQ(content->text(), "{!d}days");
    // With the cursor at position 0 the tag button inserts its text at the front, so `{!h+}` comes
    // before the existing `{!d}days`.
    content->setCursorPosition(0);
    test::click(f.find<QToolButton>("tag4"));
    EXPECT_EQ(FieldText(f.actor(i).MEDIA), "{!h+}{!d}days");
    f.expectAnnounced(i);
    test::choose(f.find<QComboBox>("type"), QStringLiteral("Count down"));
    EXPECT_EQ(f.actor(i).TCMODE, 1);
    f.expectAnnounced(i);

    test::choose(f.find<QComboBox>("kind"), QStringLiteral("Work counter"));
    EXPECT_EQ(f.host->pane()->kindName(), "workcounter");
    f.expectAnnounced(i);
    test::choose(f.find<QComboBox>("start"), QStringLiteral("16"));
    EXPECT_EQ(WorkCounterPaneRules::StartHour(f.actor(i).TXT2IMG), 16);
    f.expectAnnounced(i);
    // A 24-hour work day forces the start hour to 0 and updates the start list to match.
    test::choose(f.find<QComboBox>("hours"), QStringLiteral("24 hour work day"));
    EXPECT_EQ(WorkCounterPaneRules::HoursOfDay(f.actor(i).SHOWMODE), 24);
    EXPECT_EQ(WorkCounterPaneRules::StartHour(f.actor(i).TXT2IMG), 0);
    EXPECT_EQ(f.find<QComboBox>("start")->currentText(), "0");
    f.expectAnnounced(i);
    // A negative adjustment is written as typed.
    enter(f.find<QSpinBox>("valueAdjust"), "-12");
    EXPECT_EQ(f.actor(i).TIMEADJ, -12);
    f.expectAnnounced(i);
}

TEST(Panes, SensorUnitsAndHumidity) {
    PaneFixture f; // TYPE 6, MODEL 0x5200: humidity allowed
    const int i = f.addItem(ACT_TEMPERATURE, [](tagActorBody& a) { a.SHOWMODE = 0; });
    f.show(i);
    EXPECT_TRUE(f.find<QRadioButton>("humidity")->isEnabled());
    test::click(f.find<QRadioButton>("fahrenheit"));
    // From SHOWMODE 0, Fahrenheit writes 1 and humidity writes 2. Choosing humidity disables the
    // Celsius button.
    EXPECT_EQ(f.actor(i).SHOWMODE, 1);
    f.expectAnnounced(i);
    test::click(f.find<QRadioButton>("humidity"));
    EXPECT_EQ(f.actor(i).SHOWMODE, 2);
    EXPECT_FALSE(f.find<QRadioButton>("celsius")->isEnabled());
    f.expectAnnounced(i);
}

TEST(Panes, ClockAdjustmentGoesThroughTheTimeZoneDialog) {
    PaneFixture f; // a computer at GMT+08:00
    const int i = f.addItem(ACT_CLOCK, [](tagActorBody& a) { a.TIMEADJ = 30; });
    f.show(i);
    // The stored 30 minutes is shown signed, as hours and minutes.
    EXPECT_EQ(f.find<QPushButton>("adjust")->text(), " +00:30");
    test::ModalDriver driver;
    driver.then([](QWidget* w) {
        auto* dialog = qobject_cast<ui::TimeAdjustDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "Adjust Clock Time");
        EXPECT_EQ(dialog->localZone()->text(), "GMT+08:00");
        EXPECT_EQ(dialog->zoneList()->currentText(), "GMT+08:00");
        EXPECT_EQ(dialog->zoneList()->count(), 34);
        EXPECT_EQ(dialog->adjustValue()->text(), " +00:30"); // the item's value at first
        // Choosing a zone replaces the adjustment with that zone minus the local zone. For
        // example, −03:30 − (+08:00) = −11:30; the old +00:30 is dropped.
        test::choose(dialog->zoneList(), QStringLiteral("GMT-03:30"));
        EXPECT_EQ(dialog->adjustValue()->text(), " -11:30");
        test::click(dialog->setLocalButton());
        EXPECT_EQ(dialog->adjustValue()->text(), " +00:00");
        test::choose(dialog->zoneList(), QStringLiteral("GMT+05:45"));
        // +05:45 − 08:00 = −02:15, which is saved as −135 minutes when OK is pressed.
        EXPECT_EQ(dialog->adjustValue()->text(), " -02:15");
        test::click(test::okButton(dialog));
    });
    test::click(f.find<QPushButton>("adjust"));
    EXPECT_TRUE(driver.allStepsRun());
    EXPECT_EQ(f.actor(i).TIMEADJ, -135);
    EXPECT_EQ(f.find<QPushButton>("adjust")->text(), " -02:15");
    f.expectAnnounced(i);

    // Cancel writes nothing; an unknown local zone says so.
    f.utcOffsetMinutes = -30;
    // An offset of −30 minutes is not in the list, so the local zone reads "Unknown". Even so, the
    // adjustment is still worked out against it: choosing GMT gives 0 − (−30) = +00:30.
    driver.then([](QWidget* w) {
        auto* dialog = qobject_cast<ui::TimeAdjustDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->localZone()->text(), "Unknown");
        EXPECT_EQ(dialog->adjustValue()->text(), " -02:15");
        test::choose(dialog->zoneList(), QStringLiteral("GMT"));
        EXPECT_EQ(dialog->adjustValue()->text(), " +00:30");
        test::click(test::cancelButton(dialog));
    });
    test::click(f.find<QPushButton>("adjust"));
    EXPECT_TRUE(driver.allStepsRun());
    // Cancel leaves −135 in place, with no modification and no signal.
    EXPECT_EQ(f.actor(i).TIMEADJ, -135);
    EXPECT_FALSE(f.doc().IsModified());
    EXPECT_EQ(f.spy->count(), 0);
}

TEST(Panes, ProgramLayoutAndCopyButtonsReshowThePane) {
    PaneFixture f;
    f.show(0);
    auto* layout = f.find<QPushButton>("layout");
    auto* copy = f.find<QPushButton>("copyFrom");
    ASSERT_TRUE(layout->isEnabled());
    ASSERT_TRUE(copy->isEnabled());
    // Cancelled: nothing announced.
    test::click(layout);
    test::click(copy);
    EXPECT_EQ(f.spy->count(), 0);
    // Three windows laid out: the pane is built anew and shows the count.
    f.layout = [&] { return f.doc().SetWindowCount(3, nullptr); };
    test::click(layout);
    EXPECT_EQ(f.find<QComboBox>("windowCount")->currentText(), " 3");
    f.expectAnnounced(0);
    f.copyProgram = [&] { return f.doc().SetWindowCount(2, nullptr); };
    test::click(f.find<QPushButton>("copyFrom"));
    EXPECT_EQ(f.find<QComboBox>("windowCount")->currentText(), " 2");
    f.expectAnnounced(0);
}

TEST(Panes, CopyFromIsOfferedForWindowsAndPlayItemsAndShowsTheCopysPane) {
    PaneFixture f;
    const int clock = f.addItem(ACT_CLOCK);
    const int text = f.addItem(ACT_TEXT);
    f.show(0);
    // The copy button is hidden for the program, but offered for windows and play items.
    EXPECT_FALSE(f.host->copyFromButton()->isVisibleTo(f.host.get())); // a program
    f.show(1);
    EXPECT_TRUE(f.host->copyFromButton()->isVisibleTo(f.host.get())); // a window
    f.show(text);
    ASSERT_TRUE(f.host->copyFromButton()->isVisibleTo(f.host.get()));
    ASSERT_EQ(f.host->pane()->kindName(), "textmode");

    // Cancelled: nothing announced.
    test::click(f.host->copyFromButton());
    EXPECT_EQ(f.copyAsked, 1);
    EXPECT_EQ(f.spy->count(), 0);

    // The clock copied over the text item: the clock's pane, announced once.
    f.copyFrom = [&] {
        PlayList block;
        block.push_back(*f.doc().ElementAt(clock));
        return f.doc().ReplaceElementWithBlock(block);
    };
    test::click(f.host->copyFromButton());
    EXPECT_EQ(f.actor(text).ACTTYPE, ACT_CLOCK);
    EXPECT_EQ(f.host->pane()->kindName(), "clock");
    EXPECT_EQ(f.host->shownIndex(), text);
    f.expectAnnounced(text);
}

// Names and captions are stored in the screen's character set in fields of a fixed size: a
// text too long keeps whole characters, never the lead byte of a cut double-byte one, and
// the entry shows what was stored.
TEST(Panes, LongNamesKeepWholeDoubleByteCharacters) {
    // Each name is typed to the entry's full length: "A" plus two-byte characters. The stored
    // length is 1 + (maxBytes − 1) / 2 × 2, which for 64, 32 and 20 bytes gives 63, 31 and 19. The
    // last stored byte is the second byte of a whole character.
    PaneFixture f; // FONTLIB GB2312
    const int clock = f.addItem(ACT_CLOCK);
    const QString chinese = QString(40, QChar(0x4e2d)); // GB2312 D6 D0 each
    struct Case {
        int index;
        const char* entry;
        std::size_t maxBytes;
    };
    for (const Case& c : {Case{0, "name", 64}, Case{1, "name", 32}, Case{clock, "caption", 20}}) {
        SCOPED_TRACE(c.index);
        f.show(c.index);
        auto* edit = f.find<QLineEdit>(c.entry);
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        edit->setText(QStringLiteral("A") + chinese.left(edit->maxLength() - 1));
        QTest::keyClick(edit, Qt::Key_Return);
        const tagPrgItem& e = *f.doc().ElementAt(c.index);
        const std::string_view stored = e.level == LEVEL_PROGRAM ? FieldText(e.program.PRGNAME)
                                        : e.level == LEVEL_AREA  ? FieldText(e.area.AREANAME)
                                                                 : FieldText(e.actor.MEDIA);
        // "A" and as many two-byte characters as fit.
        EXPECT_EQ(stored.size(), 1 + (c.maxBytes - 1) / 2 * 2);
        EXPECT_EQ(static_cast<unsigned char>(stored.back()), 0xD0);
        // The entry is refreshed with what was stored: "A" plus (maxBytes − 1) / 2 characters,
        // that is 31, 15 and 9.
        EXPECT_EQ(edit->text(),
                  QStringLiteral("A") + chinese.left(static_cast<qsizetype>(c.maxBytes - 1) / 2));
        f.expectAnnounced(c.index);
    }
}

TEST(Panes, TextModeTextLongerThanTheBlockKeepsWhatFits) {
    PaneFixture f;
    const int i = f.addItem(ACT_TEXT);
    f.show(i);
    auto* cells = f.find<QLineEdit>("cells");
    cells->setFocus();
    cells->selectAll();
    // 6000 characters is far more than the block can hold. Each cell takes 3 bytes and 3 bytes of
    // the block are not used for cells, so (capacity − 3) / 3 cells are kept.
    test::typeText(cells, QString(6000, QLatin1Char('x')));
    const ContentBlock& block = *f.doc().ElementAt(i)->contentBlock;
    const std::size_t fit = (block.capacity() - 3) / 3; // 3-byte cells
    const auto stored = TextModeRules::Cells(block);
    ASSERT_EQ(stored.size(), fit);
    EXPECT_EQ(stored.back().ch, 'x');
    EXPECT_EQ(cells->text().size(), static_cast<qsizetype>(fit)); // shown as stored
    EXPECT_TRUE(f.doc().IsModified());
}

TEST(Panes, TextModeCellsInTheScreensCharacterSet) {
    PaneFixture f; // FONTLIB GB2312
    const int i = f.addItem(ACT_TEXT);
    f.show(i);
    auto* cells = f.find<QLineEdit>("cells");
    EXPECT_EQ(cells->text(), "Welcome");
    cells->selectAll();
    QTest::keyClick(cells, Qt::Key_Delete);
    QTest::keyClicks(cells, QStringLiteral("A"));
    // The Chinese character becomes a GB2312 lead byte and second byte in one cell. The Thai
    // character has no GB2312 form, so it is left out of the cells and shown in the "missing"
    // label.
    test::typeText(cells, QStringLiteral("\u4e2d\u0e01")); // a Chinese and a Thai character
    ASSERT_TRUE(f.doc().ElementAt(i)->contentBlock);
    const auto stored = TextModeRules::Cells(*f.doc().ElementAt(i)->contentBlock);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].ch, 'A');
    EXPECT_EQ(stored[1].lead, 0xD6); // GB2312 D6D0
    EXPECT_EQ(stored[1].ch, 0xD0);
    EXPECT_TRUE(f.find<QLabel>("missing")->text().contains(QStringLiteral("\u0e01")));
    EXPECT_TRUE(f.doc().IsModified());
    test::choose(f.find<QComboBox>("cellSize"), QStringLiteral("24 dots"));
    // Changing the cell size rewrites the attribute of cells that are already stored, not just of
    // new ones.
    EXPECT_EQ(TextModeRules::Cells(*f.doc().ElementAt(i)->contentBlock)[1].attr[0] & 7, 3);
}

TEST(Panes, TextModeAndImageModeConvert) {
    PaneFixture f;
    const int i = f.addItem(ACT_TEXT);
    f.show(i);
    // Choosing image mode converts the text item into a rich-text item and switches to that pane.
    test::choose(f.find<QComboBox>("textMode"), QStringLiteral("Image mode"));
    EXPECT_EQ(f.actor(i).ACTTYPE, ACT_RICHTEXT);
    EXPECT_EQ(f.host->pane()->kindName(), "richtext");
    f.expectAnnounced(i);
}

TEST(Panes, EffectSampleAnimatesAndGalleryChooses) {
    test::app();
    // Ten `advance` calls after choosing an effect must change the drawn frame, which shows the
    // sample animates.
    ui::EffectSample sample(6);
    sample.setEffect(1); // open left
    const QImage first = sample.frame();
    for (int n = 0; n < 10; ++n)
        sample.advance();
    EXPECT_NE(sample.frame(), first);
    std::size_t total = 0;
    for (const auto& g : ui::EffectGroups())
        total += g.listIndexes.size();
    // The gallery's groups together list 68 effect entries.
    EXPECT_EQ(total, 68u);

    PaneFixture f;
    const int i = f.addItem(ACT_OFFICE);
    f.show(i);
    test::ModalDriver driver;
    driver.then([](QWidget* w) {
        auto* gallery = qobject_cast<ui::EffectGalleryDialog*>(w);
        ASSERT_NE(gallery, nullptr);
        // Clicking a gallery button both chooses the effect and closes the dialog; `effect2` gives
        // SHOWTYPE 1.
        test::click(gallery->findChild<QToolButton*>(QStringLiteral("effect2")));
    });
    auto* pane = static_cast<ui::ItemPane*>(f.host->pane());
    auto* galleryButton = pane->findChild<QToolButton*>(QStringLiteral("gallery"));
    ASSERT_NE(galleryButton, nullptr);
    test::click(galleryButton);
    EXPECT_TRUE(driver.allStepsRun());
    EXPECT_EQ(f.actor(i).SHOWTYPE, 1); // entry 2 is "Open left"
    f.expectAnnounced(i);
}

} // namespace
} // namespace lumivo
