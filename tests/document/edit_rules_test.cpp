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
    EXPECT_EQ(WindowListLine(10, {8, 16, 1024, 48}), "[10] (   8,   16, 1024,   48) w=1016, h=32");
}

TEST(EditRules, NewProgramCopiesTheChosenLayout) {
    DocFixture f;
    CPrgListDoc& doc = *f.doc;
    doc.Select(0);
    doc.SetWindowCount(3, nullptr);
    NewProgramRules dlg(doc);
    EXPECT_EQ(dlg.choice(), NewProgramRules::Choice::CopyWindows);
    EXPECT_EQ(dlg.chosenProgram(), 0);
    EXPECT_EQ(dlg.windowCount(), 3);
    EXPECT_EQ(dlg.windowLines().size(), 3u);
    dlg.setChoice(NewProgramRules::Choice::NewWindows);
    EXPECT_EQ(dlg.windowCount(), 2);
    dlg.setChoice(NewProgramRules::Choice::CopyWindows);
    ASSERT_TRUE(dlg.accept(doc));
    EXPECT_EQ(shape(doc.List()), "PWIWIWIPWIWIWI");
    EXPECT_EQ(WindowLayoutOf(doc.List(), 0), WindowLayoutOf(doc.List(), 7));
    EXPECT_EQ(doc.Selection(), 7);
}

TEST(EditRules, NewProgramWithNewWindows) {
    DocFixture f;
    CPrgListDoc& doc = *f.doc;
    doc.Select(0);
    NewProgramRules dlg(doc);
    dlg.setChoice(NewProgramRules::Choice::NewWindows);
    EXPECT_FALSE(dlg.setWindowCount(11));
    ASSERT_TRUE(dlg.setWindowCount(4));
    ASSERT_TRUE(dlg.accept(doc));
    EXPECT_EQ(shape(doc.List()), "PWIPWIWIWIWI");
    EXPECT_EQ(WindowLayoutOf(doc.List(), 3).back(), (WindowRect{96, 0, 128, 64}));
}

TEST(EditRules, CopyFromProgramRememberedChoice) {
    DocFixture f;
    CPrgListDoc& doc = *f.doc;
    doc.Select(0);
    doc.RunCommand(EditCommand::AddProgram);
    doc.Select(0);
    IniStore settings(DataPaths{f.dir.path()}.settingsFile());
    CopyFromProgramRules dlg(doc, &settings);
    EXPECT_EQ(dlg.selectedProgram(), 0);
    EXPECT_EQ(dlg.chosenProgram(), 1); // the second when the first is selected
    EXPECT_FALSE(dlg.withData());
    EXPECT_TRUE(dlg.okEnabled());
    dlg.chooseProgram(0);
    EXPECT_FALSE(dlg.okEnabled());
    EXPECT_FALSE(dlg.accept(doc, &settings));
    dlg.chooseProgram(1);
    dlg.setWithData(true);
    ASSERT_TRUE(dlg.accept(doc, &settings));
    EXPECT_EQ(IniStore(DataPaths{f.dir.path()}.settingsFile()).Get(setting::kProgramCloneType), 1);

    doc.Select(3);
    CopyFromProgramRules again(doc, &settings);
    EXPECT_EQ(again.chosenProgram(), 0);
    EXPECT_TRUE(again.withData());
}

TEST(EditRules, ImportInformationAndScreenChoice) {
    DocFixture f(test::Screens{{1, 128, 64, 6, 3}, {2, 64, 32, 6, 200}});
    CPrgListDoc& doc = *f.doc;
    EXPECT_EQ(ScreenInfoText(*doc.CurrentScreen()), "128 x 64 (w x h)\nKestrel-E\nRG color");
    tagScreenInfo odd = *doc.CurrentScreen();
    odd.COLOR = 200;
    EXPECT_EQ(ScreenInfoText(odd), "128 x 64 (w x h)\nKestrel-E\nFull color");
    const std::string lpl = (f.dir / "x.lpl").string();
    ASSERT_TRUE(doc.ExportPlaybill(lpl));
    EXPECT_EQ(PlaybillFileInfoText(lpl), ScreenInfoText(*doc.CurrentScreen()));
    EXPECT_FALSE(PlaybillFileInfoText((f.dir / "none.lpl").string()));

    ImportToScreensRules dlg(doc, lpl);
    ASSERT_EQ(dlg.rows().size(), 2u);
    EXPECT_EQ(dlg.chosen(), (std::vector<bool>{true, false}));
    dlg.unselectAll();
    EXPECT_FALSE(dlg.okEnabled());
    dlg.selectAll();
    EXPECT_TRUE(dlg.okEnabled());
    EXPECT_FALSE(dlg.accept(doc).accepted); // screen 2 is smaller
    dlg.setChosen(1, false);
    EXPECT_TRUE(dlg.accept(doc).currentChosen);
}

TEST(EditRules, KindButtons) {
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
    const char* name;
    int screen;   // screen table index chosen
    int program;  // program ordinal chosen
    int selected; // program ordinal selected in the document
    bool ok;
    const char* result; // the document's shape after OK
};

TEST(EditRules, CopyFromScreen) {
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
        test::DocFixture f(screens);
        // Screen 2's playbill.
        f.doc->SwitchScreen(1);
        f.doc->AddElement(LEVEL_PROGRAM, 0, Selecting::Select);
        f.doc->SetWindowCount(2, nullptr);
        ASSERT_TRUE(f.doc->SaveWorking());
        f.doc->SwitchScreen(0);
        f.doc->AddElement(LEVEL_PROGRAM, 0, Selecting::Keep);
        test::giveSchedule(*f.doc, "10");
        ASSERT_TRUE(f.doc->Select(static_cast<int>(ProgramIndex(f.doc->List(), c.selected))));

        CopyFromScreenRules rules(*f.doc);
        EXPECT_EQ(rules.screens(), (std::vector<int>{0, 1, 2})) << c.name;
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

} // namespace
} // namespace lumivo
