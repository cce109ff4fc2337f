/*
 * Tests CPrgListDoc's tree edits on a flat list of programs (P), windows (W) and items (I), mostly
 * by comparing the shape string after each edit. Each test starts from a DocFixture whose default
 * list is "PWI", often grows it with build, and may attach a one-entry schedule through
 * giveSchedule so that column shifts can be read back with columns(). Edits go through Select
 * followed by RunCommand or a direct method. A refused edit returns false or 0, leaves the list,
 * selection and schedule as they were, and, where checked, leaves a non-empty LastRefusal. Which
 * commands are available depends on the selection, the ten-window limit and the editing lock.
 */
#include "document_fixture.h"

#include <gtest/gtest.h>

namespace lumivo {
namespace {

using test::columns;
using test::DocFixture;
using test::giveSchedule;
using test::shape;

// Builds a list of the given shape in the document by editing from the default list.
void build(CPrgListDoc& doc, int programs, int windowsEach, int itemsEach) {
    doc.Select(0);
    // Each new program is added with the first program selected, so after programs - 1 rounds the
    // list holds programs copies of "PWI".
    for (int p = 1; p < programs; ++p) {
        doc.Select(0);
        ASSERT_TRUE(doc.RunCommand(EditCommand::AddProgram));
    }
    for (int p = 0; p < programs; ++p) {
        // ProgramIndex turns a program ordinal into a list index; it is recomputed on each pass
        // because the windows added to earlier programs move later ones.
        doc.Select(static_cast<int>(ProgramIndex(doc.List(), p)));
        ASSERT_TRUE(doc.SetWindowCount(windowsEach, nullptr));
        const auto program = static_cast<std::size_t>(doc.Selection());
        for (int k = 0; k < windowsEach; ++k) {
            // Fetched again for every window, because the items added to earlier windows shift the
            // indices of later ones.
            const std::size_t w = WindowsOf(doc.List(), program)[static_cast<std::size_t>(k)];
            // Starts at 1 because each window already holds one item; each AddElement of an item
            // creates exactly one element.
            for (int i = 1; i < itemsEach; ++i)
                ASSERT_EQ(doc.AddElement(LEVEL_ACTOR, static_cast<int>(w), Selecting::Keep), 1);
        }
    }
}

// Program rows allow adding programs and windows, window rows allow adding windows and items, and
// item rows allow adding items only. Up is off for the first sibling under a parent and down for
// the last, e.g. index 7, the second program, cannot move down.
TEST(TreeEdit, CommandStateBySelection) {
    DocFixture f;
    CPrgListDoc& doc = *f.doc;
    build(doc, 2, 2, 2); // PWIIWII PWIIWII
    ASSERT_EQ(shape(doc.List()), "PWIIWIIPWIIWII");
    struct Case {
        int select;
        CommandState want; // addProgram, addWindow, addItem, delete, up, down
    } cases[] = {
        {-1, {false, false, false, false, false, false}},
        {0, {true, true, false, true, false, true}},
        {7, {true, true, false, true, true, false}},
        {1, {false, true, true, true, false, true}},
        {4, {false, true, true, true, true, false}},
        {2, {false, false, true, true, false, true}},
        {3, {false, false, true, true, true, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.select);
        ASSERT_TRUE(doc.Select(c.select));
        EXPECT_EQ(doc.Commands(), c.want);
    }
    // Index 14 is one past the 14 elements. Both refused selects keep the last accepted selection,
    // 3.
    EXPECT_FALSE(doc.Select(14));
    EXPECT_FALSE(doc.Select(-2));
    EXPECT_EQ(doc.Selection(), 3);
}

// At ten windows, adding a window is refused both from the program and from one of its windows;
// deleting window 1 brings the count to nine and allows it again.
TEST(TreeEdit, TenWindowsStopAddWindow) {
    DocFixture f;
    CPrgListDoc& doc = *f.doc;
    doc.Select(0);
    ASSERT_TRUE(doc.SetWindowCount(10, nullptr));
    EXPECT_FALSE(doc.Commands().canAddWindow);
    doc.Select(1);
    EXPECT_FALSE(doc.Commands().canAddWindow);
    EXPECT_FALSE(doc.RunCommand(EditCommand::AddWindow));
    EXPECT_FALSE(doc.RunCommand(EditCommand::AddSameLevel));
    EXPECT_EQ(WindowsOf(doc.List(), 0).size(), 10u);
    ASSERT_TRUE(doc.RunCommand(EditCommand::Delete));
    doc.Select(0);
    EXPECT_TRUE(doc.Commands().canAddWindow);
    EXPECT_TRUE(doc.RunCommand(EditCommand::AddWindow));
}

// The list starts as "PWIPWIPWI" with columns "101". The new program goes after program 0's
// subtree at index 3 and creates three elements (P, W, I). Its column goes in at ordinal 1 as '0',
// which gives "1001".
TEST(TreeEdit, AddingAProgramInsertsAScheduleColumn) {
    DocFixture f;
    CPrgListDoc& doc = *f.doc;
    build(doc, 3, 1, 1);
    giveSchedule(doc, "101");
    doc.Select(0);
    ASSERT_EQ(doc.AddElement(LEVEL_PROGRAM, 0, Selecting::Select), 3);
    EXPECT_EQ(columns(doc.Schedule()), "1001");
    EXPECT_EQ(doc.Schedule().programCount(), 4);
    EXPECT_EQ(shape(doc.List()), "PWIPWIPWIPWI");
    EXPECT_EQ(doc.Selection(), 3);
    const tagPrgItem& window = doc.List()[4];
    EXPECT_EQ(window.area.WIDTH, 128);
    EXPECT_EQ(window.area.HEIGHT, 64);
    EXPECT_EQ(FieldText(doc.List()[5].actor.MEDIA), "Welcome");
    EXPECT_EQ(ProgramOrdinalOf(doc.List(), 3), 1);
    EXPECT_EQ(doc.List()[3].posCode, 0x100000u);
    EXPECT_TRUE(doc.IsModified());
}

// Every case starts from "PWIIWI" with element 5 selected; reference is the list index the new
// element is placed relative to.
TEST(TreeEdit, AddElementPairs) {
    struct Case {
        const char* name;
        PrgLevel level;
        int reference;
        int created;
        const char* shape;
        int newIndex;
    } cases[] = {
        // Start: P W I I W I (window 1 has two items).
        {"window before the existing windows", LEVEL_AREA, 0, 2, "PWIWIIWI", 1},
        {"window after the window's items", LEVEL_AREA, 1, 2, "PWIIWIWI", 4},
        {"item as first item of a window", LEVEL_ACTOR, 4, 1, "PWIIWII", 5},
        {"item right after an item", LEVEL_ACTOR, 2, 1, "PWIIIWI", 3},
        {"program after the last element under it", LEVEL_PROGRAM, 0, 3, "PWIIWIPWI", 6},
        {"program below a window", LEVEL_PROGRAM, 1, 0, "PWIIWI", -1},
        {"window below an item", LEVEL_AREA, 2, 0, "PWIIWI", -1},
        {"item below a program", LEVEL_ACTOR, 0, 0, "PWIIWI", -1},
        {"reference outside", LEVEL_ACTOR, 6, 0, "PWIIWI", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DocFixture f;
        CPrgListDoc& doc = *f.doc;
        // From "PWI", a window referenced on window 1 goes after its items, giving "PWIWI". An
        // item referenced on window 1 then becomes its first item, giving "PWIIWI".
        doc.Select(0);
        doc.AddElement(LEVEL_AREA, 1, Selecting::Keep);
        doc.AddElement(LEVEL_ACTOR, 1, Selecting::Keep);
        ASSERT_EQ(shape(doc.List()), "PWIIWI");
        doc.Select(5);
        EXPECT_EQ(doc.AddElement(c.level, c.reference, Selecting::Select), c.created);
        EXPECT_EQ(shape(doc.List()), c.shape);
        // On success the selection moves to the new element. On refusal it stays at 5.
        if (c.created > 0) {
            EXPECT_EQ(doc.Selection(), c.newIndex);
            EXPECT_EQ(doc.List()[static_cast<std::size_t>(c.newIndex)].level, c.level);
        } else {
            EXPECT_EQ(doc.Selection(), 5);
            EXPECT_FALSE(doc.LastRefusal().empty());
        }
    }
}

// The new window and its item go in before the selected item at 2, and Keep makes the selection
// follow that item to index 4.
TEST(TreeEdit, AddWithoutSelectKeepsTheSelectedElement) {
    DocFixture f;
    CPrgListDoc& doc = *f.doc;
    doc.Select(2); // the item
    ASSERT_EQ(doc.AddElement(LEVEL_AREA, 0, Selecting::Keep), 2);
    EXPECT_EQ(doc.Selection(), 4);
    EXPECT_EQ(doc.List()[4].level, LEVEL_ACTOR);
}

// The list is three programs of two windows with two items each; the single fixture below stays at
// the default "PWI".
TEST(TreeEdit, Delete) {
    DocFixture f;
    CPrgListDoc& doc = *f.doc;
    build(doc, 3, 2, 2);
    giveSchedule(doc, "110");
    // The only item of a window cannot go; nor can the last program.
    DocFixture single;
    single.doc->Select(2);
    EXPECT_FALSE(single.doc->RunCommand(EditCommand::Delete));
    // Indices 2 and 0 are the only item and the only program. Index 3 is past the end.
    EXPECT_FALSE(single.doc->DeleteElement(2, ContentRelease::Release, Selecting::Select));
    EXPECT_FALSE(single.doc->DeleteElement(0, ContentRelease::Release, Selecting::Select));
    EXPECT_FALSE(single.doc->DeleteElement(3, ContentRelease::Release, Selecting::Select));
    EXPECT_EQ(shape(single.doc->List()), "PWI");

    // Program 2 of 3 and its column.
    const int second = static_cast<int>(ProgramIndex(doc.List(), 1));
    // Deleting a program is expected to stop the preview once, counted by the fixture.
    const int stops = f.preview.stops;
    doc.Select(second);
    ASSERT_TRUE(doc.RunCommand(EditCommand::Delete));
    EXPECT_EQ(f.preview.stops, stops + 1);
    // Column 1 of "110" goes with its program, leaving "10".
    EXPECT_EQ(columns(doc.Schedule()), "10");
    EXPECT_EQ(CountPrograms(doc.List()), 2);
    EXPECT_EQ(doc.Selection(), second); // the next program is now there
    // The last element: the new last one is selected.
    const int last = static_cast<int>(doc.List().size()) - 1;
    doc.Select(last);
    ASSERT_TRUE(doc.RunCommand(EditCommand::Delete));
    EXPECT_EQ(doc.Selection(), last - 1);
}

// Program 2 gets two windows, so the list is PWI PWIWI PWI. The first program is named so that its
// block can be followed.
TEST(TreeEdit, MoveFirstProgramDown) {
    DocFixture f;
    CPrgListDoc& doc = *f.doc;
    build(doc, 3, 1, 1);
    doc.Select(3);
    doc.SetWindowCount(2, nullptr); // program 2 is PWIWI
    doc.modifyElement(0, [](tagPrgItem& e) { SetFieldText(e.program.PRGNAME, "first"); });
    giveSchedule(doc, "100");
    doc.Select(0);
    // The first program swaps with the whole five-element block of the next one and lands at index
    // 5. Its column moves with it, turning "100" into "010", and its posCode is recomputed for its
    // new ordinal.
    ASSERT_TRUE(doc.RunCommand(EditCommand::MoveDown));
    EXPECT_EQ(shape(doc.List()), "PWIWIPWIPWI");
    EXPECT_EQ(doc.Selection(), 5);
    EXPECT_EQ(FieldText(doc.List()[5].program.PRGNAME), "first");
    EXPECT_EQ(columns(doc.Schedule()), "010");
    EXPECT_EQ(doc.List()[5].posCode, 0x100000u);
    ASSERT_TRUE(doc.RunCommand(EditCommand::MoveUp));
    EXPECT_EQ(doc.Selection(), 0);
    EXPECT_EQ(columns(doc.Schedule()), "100");
    // The first program cannot move up.
    EXPECT_FALSE(doc.RunCommand(EditCommand::MoveUp));
}

TEST(TreeEdit, MoveItemsAndWindowsStayInsideTheirParent) {
    DocFixture f;
    CPrgListDoc& doc = *f.doc;
    // A second item under window 1, giving "PWII", whose items are labelled a and b.
    doc.AddElement(LEVEL_ACTOR, 2, Selecting::Keep); // PWII
    doc.modifyElement(2, [](tagPrgItem& e) { SetFieldText(e.actor.MEDIA, "a"); });
    doc.modifyElement(3, [](tagPrgItem& e) { SetFieldText(e.actor.MEDIA, "b"); });
    doc.Select(3);
    ASSERT_TRUE(doc.MoveElement(MoveDirection::Up));
    EXPECT_EQ(FieldText(doc.List()[2].actor.MEDIA), "b");
    EXPECT_EQ(doc.Selection(), 2);
    // The item at 2 is already the first under its window, so it cannot move above it.
    EXPECT_FALSE(doc.MoveElement(MoveDirection::Up));
    EXPECT_EQ(FieldText(doc.List()[2].actor.MEDIA), "b");
    // A window with two items moves as a block.
    doc.AddElement(LEVEL_AREA, 1, Selecting::Keep); // P W I I W I
    doc.Select(1);
    // Window 1 with both its items moves past the one-item window: b goes from 2 to 4 and the
    // selection from 1 to 3.
    ASSERT_TRUE(doc.MoveElement(MoveDirection::Down));
    EXPECT_EQ(shape(doc.List()), "PWIWII");
    EXPECT_EQ(doc.Selection(), 3);
    EXPECT_EQ(FieldText(doc.List()[4].actor.MEDIA), "b");
}

TEST(TreeEdit, AddMediaItemsInChooserOrder) {
    DocFixture f;
    CPrgListDoc& doc = *f.doc;
    // With window 1 selected, the four files become items after the existing one, in the order
    // given, while the selection stays on the window.
    doc.Select(1);
    const int added =
        doc.AddMediaItems({"/m/one.txt", "/m/two.jpg", "/m/three.noext", "/m/four.rtf"});
    // The count includes the extension-less file, whose item was still created.
    EXPECT_EQ(added, 4);
    EXPECT_EQ(shape(doc.List()), "PWIIIII");
    EXPECT_EQ(doc.Selection(), 1);
    EXPECT_EQ(FieldText(doc.List()[2].actor.MEDIA), "/m/one.txt");
    // A .txt path gives ACT_TEXTFILE and .rtf gives ACT_OFFICE.
    EXPECT_EQ(doc.List()[2].actor.ACTTYPE, ACT_TEXTFILE);
    EXPECT_EQ(FieldText(doc.List()[3].actor.MEDIA), "/m/two.jpg");
    // A refused file leaves its item a default text item.
    EXPECT_EQ(FieldText(doc.List()[4].actor.MEDIA), "Welcome");
    EXPECT_EQ(doc.List()[5].actor.ACTTYPE, ACT_OFFICE);
    doc.Select(0);
    // With a program selected nothing is added.
    EXPECT_EQ(doc.AddMediaItems({"/m/x.txt"}), 0);
}

TEST(TreeEdit, SetWindowCount) {
    // A single 128 by 32 screen, so the automatic layouts below divide a width of 128.
    DocFixture f(test::Screens{{1, 128, 32}});
    CPrgListDoc& doc = *f.doc;
    doc.Select(0);
    ASSERT_TRUE(doc.SetWindowCount(4, nullptr));
    for (std::size_t k = 0; k < 4; ++k)
        doc.AddElement(LEVEL_ACTOR, static_cast<int>(WindowsOf(doc.List(), 0)[k]), Selecting::Keep);
    EXPECT_EQ(shape(doc.List()), "PWIIWIIWIIWII");
    // Shrinking from four windows drops the last two along with their items, and the program stays
    // selected.
    ASSERT_TRUE(doc.SetWindowCount(2, nullptr));
    EXPECT_EQ(shape(doc.List()), "PWIIWII");
    EXPECT_EQ(doc.Selection(), 0);
    // The two automatic windows split the width in halves.
    EXPECT_EQ(WindowLayoutOf(doc.List(), 0),
              (std::vector<WindowRect>{{0, 0, 64, 32}, {64, 0, 128, 32}}));
    const std::vector<WindowRect> layout{{8, 0, 24, 16}, {24, 16, 64, 32}};
    // A layout whose size matches the count is applied as given.
    ASSERT_TRUE(doc.SetWindowCount(2, &layout));
    EXPECT_EQ(WindowLayoutOf(doc.List(), 0), layout);
    // A layout of another count is ignored for the automatic one.
    ASSERT_TRUE(doc.SetWindowCount(3, &layout));
    EXPECT_EQ(WindowLayoutOf(doc.List(), 0)[2], (WindowRect{80, 0, 128, 32}));
    // Counts outside 1 to 10 are refused, and so is a window selection; each refusal leaves the
    // three windows in place.
    EXPECT_FALSE(doc.SetWindowCount(0, nullptr));
    EXPECT_FALSE(doc.SetWindowCount(11, nullptr));
    doc.Select(1);
    EXPECT_FALSE(doc.SetWindowCount(2, nullptr));
    EXPECT_EQ(WindowsOf(doc.List(), 0).size(), 3u);
}

// Program 1 gets three windows while program 0 keeps one.
TEST(TreeEdit, CopyProgramLayoutOnly) {
    DocFixture f;
    CPrgListDoc& doc = *f.doc;
    build(doc, 2, 1, 1);
    doc.Select(3);
    ASSERT_TRUE(doc.SetWindowCount(3, nullptr));
    doc.Select(0);
    doc.modifyElement(2, [](tagPrgItem& e) { SetFieldText(e.actor.MEDIA, "kept"); });
    // Without data, program 0 takes on program 1's three-window layout, but the media of its
    // existing first item ("kept") stays.
    ASSERT_TRUE(doc.CopyProgramFrom(1, false));
    EXPECT_EQ(shape(doc.List()), "PWIWIWIPWIWIWI");
    EXPECT_EQ(FieldText(doc.List()[2].actor.MEDIA), "kept");
    EXPECT_EQ(WindowLayoutOf(doc.List(), 0), WindowLayoutOf(doc.List(), 7));
    // A program cannot copy itself, and ordinal 2 does not exist among two programs.
    EXPECT_FALSE(doc.CopyProgramFrom(0, false));
    EXPECT_FALSE(doc.CopyProgramFrom(2, false));
}

TEST(TreeEdit, CopyProgramWithDataTakesOverTheColumn) {
    DocFixture f;
    CPrgListDoc& doc = *f.doc;
    build(doc, 3, 1, 1);
    giveSchedule(doc, "010");
    // Program ordinal 2, at index 6, becomes the source with its own name, play time and item
    // media.
    doc.modifyElement(6, [](tagPrgItem& e) {
        SetFieldText(e.program.PRGNAME, "source");
        e.program.PLAYTIME = 30;
    });
    doc.modifyElement(8, [](tagPrgItem& e) { SetFieldText(e.actor.MEDIA, "source item"); });
    doc.Select(3);
    // With data, the program at 3 becomes a copy of the source's name, play time and items, yet
    // its column in "010" stays the same.
    ASSERT_TRUE(doc.CopyProgramFrom(2, true));
    EXPECT_EQ(shape(doc.List()), "PWIPWIPWI");
    EXPECT_EQ(doc.Selection(), 3);
    EXPECT_EQ(FieldText(doc.List()[3].program.PRGNAME), "source");
    EXPECT_EQ(doc.List()[3].program.PLAYTIME, 30);
    EXPECT_EQ(FieldText(doc.List()[5].actor.MEDIA), "source item");
    // Its own content block, not the source's.
    ASSERT_TRUE(doc.List()[5].contentBlock && doc.List()[8].contentBlock);
    EXPECT_NE(doc.List()[5].contentBlock.get(), doc.List()[8].contentBlock.get());
    EXPECT_EQ(columns(doc.Schedule()), "010");
}

TEST(TreeEdit, ReplaceProgramWithList) {
    DocFixture f;
    CPrgListDoc& doc = *f.doc;
    build(doc, 3, 1, 1);
    giveSchedule(doc, "111");
    // Two default programs, the second named "second", form the list that is loaded.
    PlayList loaded = NewPlayList(doc.CurrentScreen());
    PlayList second = NewPlayList(doc.CurrentScreen());
    SetFieldText(second[0].program.PRGNAME, "second");
    loaded.insert(loaded.end(), second.begin(), second.end());
    doc.Select(3);
    // The selected program at 3 gives way to both loaded programs. The first takes its place and
    // column, and the second follows at 6 with a new '0' column, so "111" becomes "1101".
    ASSERT_TRUE(doc.ReplaceProgramWithList(loaded));
    EXPECT_EQ(shape(doc.List()), "PWIPWIPWIPWI");
    EXPECT_EQ(doc.Selection(), 3);
    EXPECT_EQ(FieldText(doc.List()[6].program.PRGNAME), "second");
    EXPECT_EQ(columns(doc.Schedule()), "1101");

    struct Bad {
        const char* name;
        PlayList list;
    };
    // A list that begins with a window, and one that ends with a program and a window that has no
    // item.
    PlayList windowFirst(loaded.begin() + 1, loaded.end());
    PlayList noItem(loaded.begin(), loaded.begin() + 2);
    Bad bad[] = {{"empty", {}}, {"window first", windowFirst}, {"window without item", noItem}};
    for (const auto& b : bad) {
        SCOPED_TRACE(b.name);
        const PlayList before = doc.List();
        EXPECT_FALSE(doc.ReplaceProgramWithList(b.list));
        EXPECT_EQ(shape(doc.List()), shape(before));
        EXPECT_EQ(columns(doc.Schedule()), "1101");
    }
    // Index 4 is a window, and replacing needs a program selected.
    doc.Select(4);
    EXPECT_FALSE(doc.ReplaceProgramWithList(loaded));
}

TEST(TreeEdit, ChangeItemKind) {
    struct Case {
        ActType kind;
        std::uint16_t type;
        const char* media;
        std::uint16_t showMode;
        bool block;
    } cases[] = {
        {ACT_CLOCK, ACT_CLOCK, "", 0x1000 | 0x57F, false},
        {ACT_TEXT, ACT_TEXT, "Welcome", 0, true},
        {ACT_RICHTEXT, ACT_RICHTEXT, "Welcome", 0, true},
        {ACT_TEMPERATURE, ACT_TEMPERATURE, "", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // The screen is 12 high, which the font height check at 537 depends on.
        DocFixture f(test::Screens{{1, 128, 12}});
        CPrgListDoc& doc = *f.doc;
        doc.Select(2);
        // These attributes are set beforehand so that each kind can be seen resetting or keeping
        // them.
        doc.modifyElement(2, [](tagPrgItem& e) {
            e.actor.BGCOLOR = 0x123456;
            e.actor.VWASTEXT = 1;
            e.actor.SHOWTYPE = 5;
        });
        // Cleared so that the IsModified check at 539 can only pass if ChangeItemKind itself marks
        // the document.
        doc.SetModified(false);
        ASSERT_TRUE(doc.ChangeItemKind(c.kind));
        const tagPrgItem& item = doc.List()[2];
        EXPECT_EQ(item.actor.ACTTYPE, c.type);
        EXPECT_EQ(FieldText(item.actor.MEDIA), c.media);
        EXPECT_EQ(item.actor.SHOWMODE, c.showMode);
        // Every kind clears the background colour and sets ACTTIME to 3.
        EXPECT_EQ(item.actor.BGCOLOR, 0u);
        EXPECT_EQ(item.actor.ACTTIME, 3);
        EXPECT_EQ(item.contentBlock != nullptr, c.block);
        // SHOWTYPE becomes 0x8000 only for text, and every other kind keeps the earlier 5.
        EXPECT_EQ(item.actor.SHOWTYPE, c.kind == ACT_TEXT ? 0x8000 : 5);
        EXPECT_EQ(item.actor.VWASTEXT, c.kind == ACT_RICHTEXT ? 1 : 0); // colour 119
        if (c.kind == ACT_CLOCK || c.kind == ACT_TEMPERATURE) {
            EXPECT_EQ(item.actor.FNTCOLOR, 0x00FFFFu);
            EXPECT_EQ(item.actor.LOGFONT.height, 11); // 8 points: the screen is 12 high
        }
        EXPECT_TRUE(doc.IsModified());
    }
}

// Attribute edits reach the list only through modifyElement, which marks the document modified;
// an index outside the list changes nothing.
TEST(TreeEdit, ModifyElementMarksTheDocumentModified) {
    DocFixture f;
    CPrgListDoc& doc = *f.doc;
    ASSERT_EQ(shape(doc.List()), "PWI");
    doc.SetModified(false);
    // Both -1 and 3 lie just outside the three-element list. The callback must not run and a
    // refusal must be recorded.
    for (int index : {-1, 3}) {
        bool called = false;
        EXPECT_FALSE(doc.modifyElement(index, [&](tagPrgItem&) { called = true; })) << index;
        EXPECT_FALSE(called);
        EXPECT_FALSE(doc.LastRefusal().empty());
    }
    EXPECT_FALSE(doc.IsModified());
    ASSERT_TRUE(doc.modifyElement(2, [](tagPrgItem& e) { SetFieldText(e.actor.MEDIA, "x"); }));
    EXPECT_EQ(FieldText(doc.List()[2].actor.MEDIA), "x");
    EXPECT_TRUE(doc.IsModified());
}

TEST(TreeEdit, ChangeItemKindToFile) {
    DocFixture f;
    CPrgListDoc& doc = *f.doc;
    doc.Select(2);
    const PlayList before = doc.List();
    doc.modifyElement(2, [](tagPrgItem& e) { e.actor.VWASTEXT = 1; });
    // The path has no extension, so the change is refused and the VWASTEXT set just before stays.
    EXPECT_FALSE(doc.ChangeItemKind(ACT_IMAGE, "/m/no.extension"));
    EXPECT_EQ(doc.List()[2].actor.VWASTEXT, 1); // refused: nothing changed
    // Neither image nor GIF is accepted without a path.
    EXPECT_FALSE(doc.ChangeItemKind(ACT_IMAGE));
    EXPECT_FALSE(doc.ChangeItemKind(ACT_GIF));
    ASSERT_TRUE(doc.ChangeItemKind(ACT_IMAGE, "/m/picture.png"));
    EXPECT_EQ(doc.List()[2].actor.ACTTYPE, ACT_IMAGE);
    // A file-based image item has no content block.
    EXPECT_EQ(doc.List()[2].contentBlock, nullptr);
    doc.Select(1);
    // Index 1 is a window, and only items change kind.
    EXPECT_FALSE(doc.ChangeItemKind(ACT_CLOCK));
}

TEST(TreeEdit, SelectNthWindow) {
    DocFixture f;
    CPrgListDoc& doc = *f.doc;
    doc.Select(0);
    // Three windows with one item each sit at indices 1, 3 and 5.
    doc.SetWindowCount(3, nullptr);
    EXPECT_EQ(doc.SelectNthWindow(0), 1);
    EXPECT_EQ(doc.SelectNthWindow(2), 5);
    // Window ordinal 3 does not exist; the refusal returns -1 and keeps the selection at 5.
    EXPECT_EQ(doc.SelectNthWindow(3), -1);
    EXPECT_EQ(doc.Selection(), 5);
    doc.Select(2);
    // With an item selected the call returns -1.
    EXPECT_EQ(doc.SelectNthWindow(0), -1);
}

TEST(TreeEdit, EditingLock) {
    DocFixture f;
    CPrgListDoc& doc = *f.doc;
    doc.Select(0);
    // Edits are locked while the preview runs or while the editor is hidden.
    f.preview.previewing = true;
    EXPECT_FALSE(doc.RunCommand(EditCommand::AddProgram));
    f.preview.previewing = false;
    doc.SetEditorShown(false);
    EXPECT_FALSE(doc.RunCommand(EditCommand::AddProgram));
    doc.SetEditorShown(true);
    EXPECT_TRUE(doc.RunCommand(EditCommand::AddProgram));
    EXPECT_EQ(shape(doc.List()), "PWIPWI");
}

} // namespace
} // namespace lumivo
