/*
 * Tests the edit dialog rules over a live document. Each case builds a DocFixture, shapes its
 * playbill with document calls and creates a rules object over it. It then drives the object's
 * choose and set methods and checks okEnabled, accept and the list's letter shape. The
 * copy-from-screen cases first save another screen's working file and switch back, so the rules
 * read a second playbill. Settings-backed choices are read back through a fresh IniStore to show
 * they reach the file.
 */
#include "base/data_paths.h"
#include "document_fixture.h"
#include "playbill/document/edit_rules.h"

#include <gtest/gtest.h>

namespace lumivo {
namespace {

using test::DocFixture;
using test::shape;

TEST(EditRules, WindowListLine) {
    EXPECT_EQ(WindowListLine(1, {0, 0, 64, 32}), "[1] (   0,    0,   64,   32) w=64, h=32");
    // Right and bottom are absolute, so w = 1024 - 8 = 1016 and h = 48 - 16 = 32. Each coordinate
    // is padded to four places, whatever the width of the bracketed number.
    EXPECT_EQ(WindowListLine(10, {8, 16, 1024, 48}), "[10] (   8,   16, 1024,   48) w=1016, h=32");
}

TEST(EditRules, NewProgramCopiesTheChosenLayout) {
    DocFixture f;
    CPrgListDoc& doc = *f.doc;
    doc.Select(0);
    // The single program now holds three windows, P W I W I W I, and the dialog offers to copy
    // them.
    doc.SetWindowCount(3, nullptr);
    NewProgramRules dlg(doc);
    EXPECT_EQ(dlg.choice(), NewProgramRules::Choice::CopyWindows);
    EXPECT_EQ(dlg.chosenProgram(), 0);
    EXPECT_EQ(dlg.windowCount(), 3);
    EXPECT_EQ(dlg.windowLines().size(), 3u);
    dlg.setChoice(NewProgramRules::Choice::NewWindows);
    // New windows show their own count of 2, and the copied count of 3 is used again once copying
    // is chosen back.
    EXPECT_EQ(dlg.windowCount(), 2);
    dlg.setChoice(NewProgramRules::Choice::CopyWindows);
    ASSERT_TRUE(dlg.accept(doc));
    EXPECT_EQ(shape(doc.List()), "PWIWIWIPWIWIWI");
    // The new program follows the first one's seven elements, so it starts at index 7 and becomes
    // the selection.
    EXPECT_EQ(WindowLayoutOf(doc.List(), 0), WindowLayoutOf(doc.List(), 7));
    EXPECT_EQ(doc.Selection(), 7);
}

TEST(EditRules, NewProgramWithNewWindows) {
    DocFixture f;
    CPrgListDoc& doc = *f.doc;
    doc.Select(0);
    NewProgramRules dlg(doc);
    dlg.setChoice(NewProgramRules::Choice::NewWindows);
    // Window counts above 10 are refused.
    EXPECT_FALSE(dlg.setWindowCount(11));
    ASSERT_TRUE(dlg.setWindowCount(4));
    ASSERT_TRUE(dlg.accept(doc));
    EXPECT_EQ(shape(doc.List()), "PWIPWIWIWIWI");
    // With four columns across 128 pixels, the last window runs from 96 to the right edge.
    EXPECT_EQ(WindowLayoutOf(doc.List(), 3).back(), (WindowRect{96, 0, 128, 64}));
}

TEST(EditRules, CopyFromProgramRememberedChoice) {
    DocFixture f;
    CPrgListDoc& doc = *f.doc;
    doc.Select(0);
    // Adds a second program, giving P W I P W I. The program ordinals are 0 and 1, while their
    // element indices are 0 and 3.
    doc.RunCommand(EditCommand::AddProgram);
    doc.Select(0);
    IniStore settings(DataPaths{f.dir.path()}.settingsFile());
    CopyFromProgramRules dlg(doc, &settings);
    EXPECT_EQ(dlg.selectedProgram(), 0);
    EXPECT_EQ(dlg.chosenProgram(), 1); // the second when the first is selected
    EXPECT_FALSE(dlg.withData());
    EXPECT_TRUE(dlg.okEnabled());
    dlg.chooseProgram(0);
    // Copying a program onto itself is refused, both by okEnabled and by accept.
    EXPECT_FALSE(dlg.okEnabled());
    EXPECT_FALSE(dlg.accept(doc, &settings));
    dlg.chooseProgram(1);
    dlg.setWithData(true);
    ASSERT_TRUE(dlg.accept(doc, &settings));
    // The value is read through a new IniStore, which shows the with-data choice was written to
    // the settings file and not only held in memory.
    EXPECT_EQ(IniStore(DataPaths{f.dir.path()}.settingsFile()).Get(setting::kProgramCloneType), 1);

    doc.Select(3);
    CopyFromProgramRules again(doc, &settings);
    // With the second program selected, the dialog falls back to program 0, and with-data comes
    // back from the stored setting.
    EXPECT_EQ(again.chosenProgram(), 0);
    EXPECT_TRUE(again.withData());
}

TEST(EditRules, ImportInformationAndScreenChoice) {
    // Screen 2 is 64 x 32, smaller than the 128 x 64 current screen, and the two specs also differ
    // in color.
    DocFixture f(test::Screens{{1, 128, 64, 6, 3}, {2, 64, 32, 6, 200}});
    CPrgListDoc& doc = *f.doc;
    EXPECT_EQ(ScreenInfoText(*doc.CurrentScreen()), "128 x 64 (w x h)\nKestrel-E\nRG color");
    tagScreenInfo odd = *doc.CurrentScreen();
    odd.COLOR = 200;
    // Only COLOR changed, and only the colour line of the text follows it.
    EXPECT_EQ(ScreenInfoText(odd), "128 x 64 (w x h)\nKestrel-E\nFull color");
    const std::string lpl = (f.dir / "x.lpl").string();
    ASSERT_TRUE(doc.ExportPlaybill(lpl));
    EXPECT_EQ(PlaybillFileInfoText(lpl), ScreenInfoText(*doc.CurrentScreen()));
    // A missing file yields no information at all.
    EXPECT_FALSE(PlaybillFileInfoText((f.dir / "none.lpl").string()));

    ImportToScreensRules dlg(doc, lpl);
    ASSERT_EQ(dlg.rows().size(), 2u);
    // Only the current screen starts out chosen.
    EXPECT_EQ(dlg.chosen(), (std::vector<bool>{true, false}));
    dlg.unselectAll();
    EXPECT_FALSE(dlg.okEnabled());
    dlg.selectAll();
    EXPECT_TRUE(dlg.okEnabled());
    // Choosing both fails as a whole, because the 128 x 64 playbill would not fit the 64 x 32
    // screen.
    EXPECT_FALSE(dlg.accept(doc).accepted); // screen 2 is smaller
    dlg.setChosen(1, false);
    // With only the current screen left, accept succeeds and reports that the current screen was
    // among those chosen.
    EXPECT_TRUE(dlg.accept(doc).currentChosen);
}

TEST(EditRules, KindButtons) {
    // Expected button for each kind code from 0 to 12, indexed by the code; kinds 0 and 12 press
    // no button.
    const std::optional<KindButton> want[] = {
        std::nullopt,     KindButton::File,        KindButton::File,  KindButton::File,
        KindButton::File, KindButton::Clock,       KindButton::Text,  KindButton::File,
        KindButton::Text, KindButton::Temperature, KindButton::Clock, KindButton::Clock,
        std::nullopt};
    for (std::uint16_t kind = 0; kind <= 12; ++kind)
        EXPECT_EQ(PressedKindButton(kind), want[kind]);
    test::TempDir dir;
    IniStore settings(DataPaths{dir.path()}.settingsFile());
    EXPECT_EQ(KindForButton(KindButton::Text, &settings), ACT_RICHTEXT);
    // The text button gives rich text both without settings and with settings that lack the key.
    // Only a stored text mode of 0 selects plain text.
    EXPECT_EQ(KindForButton(KindButton::Text, nullptr), ACT_RICHTEXT);
    settings.Put(setting::kDefaultTextMode, 0);
    EXPECT_EQ(KindForButton(KindButton::Text, &settings), ACT_TEXT);
    EXPECT_EQ(KindForButton(KindButton::File, &settings), ACT_IMAGE);
}

} // namespace
} // namespace lumivo

namespace lumivo {
namespace {

// Screen 1 (current, 128 x 64), screen 2 of the same family 256 x 64 whose working file holds
// two programs (the second with two windows), screen 3 without a working file, and screen 4 of
// the other family.
struct CopyFromScreenCase {
    // Label streamed into each failure message so the failing case can be told apart.
    const char* name;
    int screen;   // screen table index chosen
    int program;  // program ordinal chosen
    int selected; // program ordinal selected in the document
    // Expected from okEnabled and from accept alike.
    bool ok;
    const char* result; // the document's shape after OK
};

TEST(EditRules, CopyFromScreen) {
    // Screen 2 is twice as wide as the current screen, and screen 4's type puts it in the other
    // family.
    const test::Screens screens = {
        {.number = 1}, {.number = 2, .width = 256}, {.number = 3}, {.number = 4, .type = 7}};
    const CopyFromScreenCase cases[] = {
        {"program of another screen", 1, 1, 0, true, "PWIWIPWI"},
        {"first program of another screen", 1, 0, 1, true, "PWIPWI"},
        {"screen without a playbill", 2, -1, 0, false, "PWIPWI"},
        {"the selected program itself", 0, 0, 0, false, "PWIPWI"},
        {"another program of this screen", 0, 1, 0, true, "PWIPWI"},
    };
    for (const CopyFromScreenCase& c : cases) {
        // Each case gets a fresh fixture, so it starts from its own files.
        test::DocFixture f(screens);
        // Screen 2's playbill.
        f.doc->SwitchScreen(1);
        f.doc->AddElement(LEVEL_PROGRAM, 0, Selecting::Select);
        // Gives screen 2's second program two windows before the working file is saved.
        f.doc->SetWindowCount(2, nullptr);
        ASSERT_TRUE(f.doc->SaveWorking());
        f.doc->SwitchScreen(0);
        // Adds a second program on the current screen, giving P W I P W I.
        f.doc->AddElement(LEVEL_PROGRAM, 0, Selecting::Keep);
        // Two schedule columns match the two programs; the checks below show that a copy keeps
        // exactly two.
        test::giveSchedule(*f.doc, "10");
        // Converts the case's program ordinal into its element index before selecting it.
        ASSERT_TRUE(f.doc->Select(static_cast<int>(ProgramIndex(f.doc->List(), c.selected))));

        CopyFromScreenRules rules(*f.doc);
        // Screen index 3 is never offered, while screen index 2 is offered even though it has no
        // playbill.
        EXPECT_EQ(rules.screens(), (std::vector<int>{0, 1, 2})) << c.name;
        // The first screen other than the current one is preselected.
        EXPECT_EQ(rules.chosenScreen(), 1) << c.name;
        ASSERT_TRUE(rules.chooseScreen(c.screen)) << c.name;
        if (c.program >= 0) {
            ASSERT_TRUE(rules.chooseProgram(c.program)) << c.name;
        } else {
            EXPECT_EQ(rules.chosenProgram(), -1) << c.name;
        }
        EXPECT_EQ(rules.okEnabled(), c.ok) << c.name;
        EXPECT_EQ(rules.accept(*f.doc), c.ok) << c.name;
        EXPECT_EQ(shape(f.doc->List()), c.result) << c.name;
        // Windows fit the current screen; the schedule keeps one column per program.
        for (const tagPrgItem& e : f.doc->List()) {
            if (e.level == LEVEL_AREA) {
                // Windows copied from the 256-wide screen must end inside the current 128 pixels.
                EXPECT_LE(e.area.LEFT + e.area.WIDTH, 128) << c.name;
            }
        }
        EXPECT_EQ(f.doc->Schedule().programCount(), CountPrograms(f.doc->List())) << c.name;
        EXPECT_EQ(test::columns(f.doc->Schedule()).size(), 2u) << c.name;
    }
    // The other family is never offered; a screen not offered cannot be chosen.
    test::DocFixture f(screens);
    CopyFromScreenRules rules(*f.doc);
    EXPECT_FALSE(rules.chooseScreen(3));
}

// Screen 2 (256 wide) holds P W I P W I W clock; the current screen 1 (128 wide) P W I.
void makeSecondScreensPlaybill(test::DocFixture& f) {
    f.doc->SwitchScreen(1);
    f.doc->AddElement(LEVEL_PROGRAM, 0, Selecting::Select);
    ASSERT_TRUE(f.doc->SetWindowCount(2, nullptr));
    ASSERT_EQ(shape(f.doc->List()), "PWIPWIWI");
    // Index 7 is the item of that program's second window, which covers the right half of the
    // wider screen.
    ASSERT_TRUE(f.doc->Select(7));
    // Turning the item into a clock marks it, so a later copy of it can be recognised.
    ASSERT_TRUE(f.doc->ChangeItemKind(ACT_CLOCK));
    // Saved before switching back, so the playbill stays with screen 2.
    ASSERT_TRUE(f.doc->SaveWorking());
    f.doc->SwitchScreen(0);
}

TEST(EditRules, CopyWindowOrPlayItemFromScreen) {
    const test::Screens screens = {{.number = 1}, {.number = 2, .width = 256}};
    for (const int selected : {1, 2}) { // the window, then its play item
        SCOPED_TRACE(selected);
        test::DocFixture f(screens);
        makeSecondScreensPlaybill(f);
        ASSERT_TRUE(f.doc->Select(selected));
        // Cleared here, so that IsModified after accept shows that accept itself marked the
        // document.
        f.doc->SetModified(false);
        CopyFromScreenRules rules(*f.doc);
        EXPECT_EQ(rules.level(), selected == 1 ? LEVEL_AREA : LEVEL_ACTOR);
        EXPECT_EQ(rules.chosenScreen(), 1);
        EXPECT_EQ(rules.chosenWindow(), 0); // the first window of the first program
        ASSERT_TRUE(rules.chooseProgram(1));
        // Screen 2's second program has only windows 0 and 1.
        EXPECT_FALSE(rules.chooseWindow(2));
        ASSERT_TRUE(rules.chooseWindow(1));
        if (selected == 2) {
            ASSERT_EQ(rules.itemLabels().size(), 1u);
            EXPECT_EQ(rules.chosenItem(), 0);
            EXPECT_FALSE(rules.chooseItem(1));
        } else {
            EXPECT_TRUE(rules.itemLabels().empty());
            // With a window selected, whole windows are copied and no item is chosen.
            EXPECT_EQ(rules.chosenItem(), -1);
        }
        ASSERT_TRUE(rules.okEnabled());
        // Accept leaves the shape and the selection index as they were. In both modes the clock
        // item ends up at index 2.
        ASSERT_TRUE(rules.accept(*f.doc));
        EXPECT_EQ(shape(f.doc->List()), "PWI");
        EXPECT_EQ(f.doc->Selection(), selected);
        EXPECT_TRUE(f.doc->IsModified());
        EXPECT_EQ(f.doc->ElementAt(2)->actor.ACTTYPE, ACT_CLOCK);
        // The copied window was the right half of the wider screen: brought inside this one.
        const tagAreaBody& w = f.doc->ElementAt(1)->area;
        EXPECT_LE(w.LEFT + w.WIDTH, 128);
        // The window is pulled inside the 128 width and stays no narrower than 8.
        EXPECT_GE(w.WIDTH, 8);
    }
}

TEST(EditRules, CopyFromScreenNeverCopiesTheSelectedElementOntoItself) {
    test::DocFixture f({{.number = 1}, {.number = 2}});
    // Selects the window, so on the current screen the preselected window 0 is the selected window
    // itself.
    ASSERT_TRUE(f.doc->Select(1));
    CopyFromScreenRules rules(*f.doc);
    ASSERT_TRUE(rules.chooseScreen(0));
    EXPECT_EQ(rules.chosenWindow(), 0);
    EXPECT_FALSE(rules.okEnabled());
    EXPECT_FALSE(rules.accept(*f.doc));
    EXPECT_EQ(shape(f.doc->List()), "PWI");
    // Screen 2 has no playbill yet: nothing to choose.
    ASSERT_TRUE(rules.chooseScreen(1));
    EXPECT_EQ(rules.chosenProgram(), -1);
    EXPECT_EQ(rules.chosenWindow(), -1);
    EXPECT_FALSE(rules.chooseWindow(0));
    EXPECT_FALSE(rules.okEnabled());
}

TEST(EditRules, ReplaceElementWithBlockTakesOnlyOneWholeElementOfTheSelectedKind) {
    test::DocFixture f;
    f.doc->AddElement(LEVEL_ACTOR, 2, Selecting::Keep); // P W I I
    ASSERT_EQ(shape(f.doc->List()), "PWII");
    // The candidate blocks are cut from a copy taken before any replacement, so earlier cases
    // cannot affect later ones.
    const PlayList whole = f.doc->List();
    const PlayList program(whole.begin(), whole.end());
    const PlayList window(whole.begin() + 1, whole.end());
    const PlayList twoItems(whole.begin() + 2, whole.end());
    const PlayList oneItem(whole.begin() + 3, whole.end());
    struct Case {
        int selected;
        const PlayList* block;
        bool taken;
    };
    for (const Case& c :
         {Case{1, &program, false}, Case{1, &oneItem, false}, Case{2, &twoItems, false},
          Case{2, &window, false}, Case{0, &program, false}, Case{2, &oneItem, true},
          Case{1, &window, true}}) {
        SCOPED_TRACE(testing::Message() << c.selected << " " << shape(*c.block));
        ASSERT_TRUE(f.doc->Select(c.selected));
        EXPECT_EQ(f.doc->ReplaceElementWithBlock(*c.block), c.taken);
        // Each taken block has the same shape as what it replaces, so the list shape and the
        // selection never change.
        EXPECT_EQ(shape(f.doc->List()), "PWII");
        EXPECT_EQ(f.doc->Selection(), c.selected);
    }
}

TEST(EditRules, WindowLayoutCountAndArrangement) {
    test::DocFixture f; // 128 x 64: P W I
    ASSERT_TRUE(f.doc->Select(0));
    WindowLayoutRules rules(*f.doc);
    EXPECT_EQ(rules.currentCount(), 1);
    EXPECT_EQ(rules.arrangement(), WindowLayoutRules::Arrangement::Keep);
    EXPECT_FALSE(rules.okEnabled()); // nothing would change
    // Counts must lie between 1 and 10.
    EXPECT_FALSE(rules.setCount(0));
    EXPECT_FALSE(rules.setCount(11));
    ASSERT_TRUE(rules.setCount(3));
    // Another count cannot keep the windows as they are.
    EXPECT_EQ(rules.arrangement(), WindowLayoutRules::Arrangement::Columns);
    EXPECT_FALSE(rules.setArrangement(WindowLayoutRules::Arrangement::Keep));
    // Columns on 128 pixels have widths 40, 40 and 48, with the last window taking what remains.
    EXPECT_EQ(rules.windowLines(),
              (std::vector<std::string>{"[1] (   0,    0,   40,   64) w=40, h=64",
                                        "[2] (  40,    0,   80,   64) w=40, h=64",
                                        "[3] (  80,    0,  128,   64) w=48, h=64"}));
    ASSERT_TRUE(rules.setArrangement(WindowLayoutRules::Arrangement::Rows));
    // Rows on 64 pixels have heights 21, 21 and 22, with the last row taking the remainder.
    EXPECT_EQ(rules.layout(),
              (std::vector<WindowRect>{{0, 0, 128, 21}, {0, 21, 128, 42}, {0, 42, 128, 64}}));
    ASSERT_TRUE(rules.okEnabled());
    f.doc->SetModified(false);
    ASSERT_TRUE(rules.accept(*f.doc));
    EXPECT_EQ(shape(f.doc->List()), "PWIWIWI");
    EXPECT_EQ(WindowLayoutOf(f.doc->List(), 0), rules.layout());
    EXPECT_TRUE(f.doc->IsModified());
    // Laying out the windows leaves the program selected.
    EXPECT_EQ(f.doc->Selection(), 0);

    // Same count, new arrangement: the windows and their items stay, only placed anew.
    WindowLayoutRules again(*f.doc);
    EXPECT_EQ(again.count(), 3);
    // With the count unchanged, Keep is offered again.
    EXPECT_TRUE(again.keepOffered());
    ASSERT_TRUE(again.setArrangement(WindowLayoutRules::Arrangement::Columns));
    ASSERT_TRUE(again.accept(*f.doc));
    EXPECT_EQ(shape(f.doc->List()), "PWIWIWI");
    EXPECT_EQ(WindowLayoutOf(f.doc->List(), 0), AutoLayout(128, 64, 3));

    // Without a program selected there is nothing to lay out.
    ASSERT_TRUE(f.doc->Select(1));
    WindowLayoutRules none(*f.doc);
    EXPECT_FALSE(none.setCount(2));
    EXPECT_FALSE(none.okEnabled());
    EXPECT_FALSE(none.accept(*f.doc));
}

TEST(EditRules, RowLayoutKeepsEveryRowInsideTheScreen) {
    // A height of 16 splits evenly into two rows of 8.
    EXPECT_EQ(RowLayout(64, 16, 2), (std::vector<WindowRect>{{0, 0, 64, 8}, {0, 8, 64, 16}}));
    // More rows than pixels: one pixel each, the surplus empty at the bottom edge.
    const auto thin = RowLayout(32, 2, 3);
    EXPECT_EQ(thin, (std::vector<WindowRect>{{0, 0, 32, 1}, {0, 1, 32, 2}, {0, 2, 32, 2}}));
    EXPECT_TRUE(RowLayout(32, 16, 0).empty());
}

} // namespace
} // namespace lumivo
