/*
 * Unit tests for the play-list element helpers: building a new program, window and item list, the
 * content blocks that hold text or rich-text data, position-code renumbering, display labels, GIF
 * frame counting and the media kind chosen when a file is assigned to an item. Several tests build
 * a PlayList from bare level numbers and run Renumber before reading codes, ordinals or labels.
 * Table-driven cases use SCOPED_TRACE so that a failing row is named in the output. File-based
 * cases write their inputs into a fresh TempDir.
 */
#include "playbill/prg_item.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <string>
#include <vector>

namespace lumivo {
namespace {

// Builds a 128 x 32 screen description whose type and colour vary per test, because the
// GIF-or-image choice and DefaultTextColor both depend on them.
tagScreenInfo Screen(std::uint16_t type = 6, std::uint16_t color = 119) {
    tagScreenInfo s;
    s.TYPE = type;
    s.COLOR = color;
    s.WIDTH = 128;
    s.HEIGHT = 32;
    return s;
}

// Both text modes must give the same three-element shape: one program, one window the size of the
// whole screen, and one Welcome item.
TEST(NewElement, NewPlayListIsOneProgramOneFullScreenWindowOneWelcomeItem) {
    const tagScreenInfo screen = Screen();
    // Mode 1 runs first and mode 0 second; only the item's ACTTYPE and TXT2IMG follow whether the
    // mode is non-zero.
    for (int mode : {1, 0}) {
        SCOPED_TRACE(mode);
        NewElementSettings settings;
        settings.defaultTextMode = mode;
        settings.defaultEffect = 5;
        const PlayList list = NewPlayList(&screen, settings);
        ASSERT_EQ(list.size(), 3u);
        const auto& p = list[0];
        EXPECT_EQ(p.level, LEVEL_PROGRAM);
        EXPECT_EQ(p.program.LOOPCNT, 1);
        EXPECT_EQ(p.program.PLAYTIME, 0);
        EXPECT_EQ(p.program.TIMESCH[0], 0x007F);
        EXPECT_EQ(p.program.TIMESCH[1], 0);
        EXPECT_EQ(FieldText(p.program.PRGNAME), "");
        const auto& w = list[1];
        EXPECT_EQ(w.level, LEVEL_AREA);
        EXPECT_EQ(w.area.LEFT, 0);
        EXPECT_EQ(w.area.TOP, 0);
        EXPECT_EQ(w.area.WIDTH, 128);
        EXPECT_EQ(w.area.HEIGHT, 32);
        EXPECT_EQ(w.area.WAITTYPE, 1);
        const auto& a = list[2];
        EXPECT_EQ(a.level, LEVEL_ACTOR);
        EXPECT_EQ(a.actor.ACTTYPE, mode ? ACT_RICHTEXT : ACT_TEXT);
        EXPECT_EQ(FieldText(a.actor.MEDIA), "Welcome");
        EXPECT_EQ(a.actor.SHOWTYPE, 5);
        EXPECT_EQ(a.actor.ACTTIME, 3);
        EXPECT_EQ(a.actor.SHOWMODE, 2);
        EXPECT_EQ(a.actor.TXT2IMG, mode ? 16 : 0);
        EXPECT_EQ(a.actor.TCBASE[0], 2008);
        EXPECT_EQ(a.actor.TCBASE[1], 8);
        EXPECT_EQ(a.actor.TCBASE[2], 18);
        ASSERT_TRUE(a.contentBlock);
        // A new item owns a block at the new-block capacity, not at the read capacity.
        EXPECT_EQ(a.contentBlock->capacity(), ContentBlock::kNewCapacity);
        // NewPlayList numbers the list already: the program keeps 0, and the window and its item
        // both carry the first-window code 0x100000.
        EXPECT_EQ(list[0].posCode, 0u);
        EXPECT_EQ(list[1].posCode, 0x100000u);
        EXPECT_EQ(list[2].posCode, 0x100000u);
    }
}

TEST(NewElement, DefaultContentBlocks) {
    const ContentBlock rich = DefaultRichTextBlock();
    // 203 bytes are a 4-byte header, the 198 RTF bytes and a closing zero; dataLength gives the
    // same 203, which is the header plus the 199 held in the first two bytes.
    ASSERT_EQ(rich.bytes().size(), 203u);
    EXPECT_EQ(rich.at(0), 199);
    EXPECT_EQ(rich.at(1), 0);
    EXPECT_EQ(rich.dataLength(ACT_RICHTEXT), 203u);
    const std::string rtf(reinterpret_cast<const char*>(rich.bytes().data()) + 4, 198);
    EXPECT_EQ(rtf.substr(0, 12), "{\\rtf1\\ansi\\");
    EXPECT_NE(rtf.find("\\cf1\\lang2052\\f0\\fs24 Welcome\\fs32\\par\r\n}\r\n"), std::string::npos);
    EXPECT_EQ(rich.at(202), 0);

    // Each font size gives the attribute byte every cell must carry: -1 gives 0x12, 0 gives 0x10,
    // 5 gives 0x15 and 7 gives 0x17.
    struct Case {
        int size;
        std::uint8_t attr;
    } cases[] = {{-1, 0x12}, {0, 0x10}, {5, 0x15}, {7, 0x17}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const ContentBlock t = DefaultTextBlock(c.size);
        // A text block is a 3-byte header (character count 7, 0, cell width 3) followed by one
        // 3-byte cell per letter of Welcome, so 3 + 7 * 3 = 24 bytes, which dataLength also
        // reports.
        ASSERT_EQ(t.bytes().size(), 3u + 7 * 3);
        EXPECT_EQ(t.at(0), 7);
        EXPECT_EQ(t.at(2), 3);
        EXPECT_EQ(t.dataLength(ACT_TEXT), 24u);
        std::string word;
        for (std::size_t i = 0; i < 7; ++i) {
            // Each cell holds the attribute, a zero and then the character, so byte 5 + 3i holds
            // letter i and the loop rebuilds the word from those bytes.
            EXPECT_EQ(t.at(3 + i * 3), c.attr);
            EXPECT_EQ(t.at(4 + i * 3), 0);
            word.push_back(static_cast<char>(t.at(5 + i * 3)));
        }
        EXPECT_EQ(word, "Welcome");
    }
}

// Whatever the header claims, dataLength is clamped to the block's capacity, and construction
// truncates bytes that do not fit.
TEST(ContentBlock, DataLengthNeverLeavesTheBlock) {
    ContentBlock text(ContentBlock::kNewCapacity, std::vector<std::uint8_t>{0xFF, 0xFF, 6});
    // 0xFFFF characters of 6 bytes each would run far past the block, so the length stops at
    // kNewCapacity.
    EXPECT_EQ(text.dataLength(ACT_TEXT), ContentBlock::kNewCapacity);
    ContentBlock small(ContentBlock::kNewCapacity, std::vector<std::uint8_t>{2, 0, 6});
    // Two characters of 6 bytes after the 3-byte header give 3 + 2 * 6 = 15.
    EXPECT_EQ(small.dataLength(ACT_TEXT), 15u);
    ContentBlock negative(ContentBlock::kNewCapacity,
                          std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF});
    // A rich-text length with every bit set gives the 4-byte header alone.
    EXPECT_EQ(negative.dataLength(ACT_RICHTEXT), 4u);
    ContentBlock huge(ContentBlock::kReadCapacity,
                      std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0x7F});
    // The largest positive 32-bit length is cut to this block's read capacity.
    EXPECT_EQ(huge.dataLength(ACT_RICHTEXT), ContentBlock::kReadCapacity);
    ContentBlock cut(4, std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6});
    // Only the first 4 of the 6 bytes are kept, and at() past the end reads as 0 instead of
    // failing.
    EXPECT_EQ(cut.bytes().size(), 4u);
    EXPECT_EQ(cut.at(5), 0);
}

// Copy construction and copy assignment must give each element its own block: the pointers differ,
// the contents are equal, and a copy survives the reset of its source.
TEST(PrgItem, CopyingAnElementCopiesItsContentBlock) {
    tagPrgItem a = NewElement(LEVEL_ACTOR, nullptr);
    tagPrgItem b = a;
    ASSERT_TRUE(b.contentBlock);
    EXPECT_NE(a.contentBlock.get(), b.contentBlock.get());
    EXPECT_EQ(*a.contentBlock, *b.contentBlock);
    EXPECT_EQ(FieldText(b.actor.MEDIA), "Welcome");
    tagPrgItem c(LEVEL_PROGRAM);
    c = a;
    ASSERT_TRUE(c.contentBlock);
    EXPECT_NE(c.contentBlock.get(), a.contentBlock.get());
    // Resetting a proves that b shares no storage with it; the 203 bytes show that an item made
    // without a screen gets the rich-text default block.
    a.contentBlock.reset();
    EXPECT_EQ(b.contentBlock->bytes().size(), 203u);
}

// Builds a list of bare elements, one per level number; the tests use 2 for a program, 3 for a
// window and 4 for an item.
PlayList Build(const std::vector<int>& levels) {
    PlayList list;
    for (int l : levels)
        list.emplace_back(l);
    return list;
}

// A window's code is 0x100000 times (program ordinal + 1), plus 0x10000 for each earlier window in
// the same program. An item copies its window's code and adds one for each earlier item in that
// window, so the second item is 0x100001. A program's code is 0x100000 times its 0-based ordinal,
// so the second program is 0x100000.
TEST(Renumber, PositionCodes) {
    // Two programs of two windows each; the first window holds two items.
    PlayList list = Build({2, 3, 4, 4, 3, 4, 2, 3, 4, 3, 4});
    EXPECT_TRUE(Renumber(list));
    const std::vector<std::uint32_t> expected = {0x000000, 0x100000, 0x100000, 0x100001,
                                                 0x110000, 0x110000, 0x100000, 0x200000,
                                                 0x200000, 0x210000, 0x210000};
    for (std::size_t i = 0; i < list.size(); ++i)
        EXPECT_EQ(list[i].posCode, expected[i]) << i;
    // The list is already numbered, so a second call returns false.
    EXPECT_FALSE(Renumber(list));

    // The 17th window of a program repeats the first window's code.
    std::vector<int> levels = {2};
    for (int i = 0; i < 17; ++i)
        levels.push_back(3);
    PlayList many = Build(levels);
    Renumber(many);
    // The window number holds 16 values: windows 1 to 16 run from 0x100000 to 0x1F0000, and the
    // 17th wraps back to 0x100000.
    EXPECT_EQ(many[17].posCode, many[1].posCode);
    EXPECT_EQ(many[16].posCode, 0x1F0000u);

    // Elements of other levels are skipped.
    PlayList odd = Build({2, 1, 3, 4, 9});
    odd[1].posCode = 77;
    Renumber(odd);
    EXPECT_EQ(odd[1].posCode, 77u);
    EXPECT_EQ(odd[3].posCode, 0x100000u);
}

// Builds a text block in the same layout as DefaultTextBlock: count, 0 and cell size, then for
// each character cellSize - 2 attribute bytes of 0x12, a zero and the character. With cellSize 6
// each cell is four 0x12 bytes, 0 and the character.
std::vector<std::uint8_t> TextCells(const std::string& text, int cellSize = 3) {
    std::vector<std::uint8_t> b = {static_cast<std::uint8_t>(text.size()), 0,
                                   static_cast<std::uint8_t>(cellSize)};
    for (char c : text) {
        for (int i = 0; i < cellSize - 2; ++i)
            b.push_back(0x12);
        b.push_back(0);
        b.push_back(static_cast<std::uint8_t>(c));
    }
    return b;
}

// Programs and windows show their name, or Program or Window when unnamed, followed by a 1-based
// ordinal; Renumber runs first so that the list carries position codes.
TEST(ElementLabel, Table) {
    PlayList list = Build({2, 3, 3, 3, 2});
    SetFieldText(list[4].program.PRGNAME, "News");
    Renumber(list);
    EXPECT_EQ(ElementLabel(list[0]), "Program[1]");
    EXPECT_EQ(ElementLabel(list[3]), "Window[3]");
    EXPECT_EQ(ElementLabel(list[4]), "News[2]");
    SetFieldText(list[1].area.AREANAME, "Top");
    EXPECT_EQ(ElementLabel(list[1]), "Top[1]");
    // A screen-level element gets an empty label.
    EXPECT_EQ(ElementLabel(tagPrgItem(LEVEL_SCREEN)), "");

    struct Case {
        std::uint16_t kind;
        const char* media;
        std::uint16_t showMode;
        const char* label;
    } cases[] = {
        {ACT_UNDEFINED, "x", 0, "[Undefined]"},
        {ACT_CLOCK, "", 0, "[Clock]"},
        {ACT_CLOCK, "Time", 0, "[Clock]Time"},
        {ACT_TEMPERATURE, "In", 0, "[Temperature]In"},
        {ACT_TEMPERATURE, "In", 2, "[Humidity]In"},
        {ACT_TEMPERATURE, "", 3, "[Humidity]"},
        {ACT_RICHTEXT, "Hello", 0, "[Text]Hello"},
        {ACT_TIMECOUNTER, "%d days", 0, "[Time counter]%d days"},
        {ACT_WORKCOUNTER, "n", 0, "[Work counter]n"},
        {ACT_IMAGE, "/home/u/pics/a.bmp", 0, "a.bmp"},
        {ACT_MOVIE, "C:\\films\\b.avi", 0, "b.avi"},
        {ACT_GIF, "c.gif", 0, "c.gif"},
        {99, "/x/y.z", 0, "y.z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        tagPrgItem e(LEVEL_ACTOR);
        e.actor.ACTTYPE = c.kind;
        e.actor.SHOWMODE = c.showMode;
        SetFieldText(e.actor.MEDIA, c.media);
        EXPECT_EQ(ElementLabel(e), c.label);
    }
}

// For a plain text item the label is built from the content block's cells, not from MEDIA, and
// stops at ten display columns.
TEST(ElementLabel, TextCellsShowAtMostTenColumns) {
    struct Case {
        std::vector<std::uint8_t> block;
        std::string label;
    } cases[] = {
        {TextCells("abcdefghijkl"), "[Text]abcdefghij"},
        {TextCells("abcdefghijkl", 6), "[Text]abcdefghij"},
        {TextCells("short"), "[Text]short"},
        // Double-byte characters count two columns; the fifth would pass ten columns.
        {{6,    0,    3, 0x12, 0xB0, 0xA1, 0x12, 0xB0, 0xA2, 0x12, 0xB0,
          0xA3, 0x12, 0, 'x',  0x12, 0xB0, 0xA4, 0x12, 0xB0, 0xA5},
         "[Text]\xB0\xA1\xB0\xA2\xB0\xA3x\xB0\xA4"},
        // A count larger than the block stops at its end.
        {{0xFF, 0xFF, 3, 0x12, 0, 'a'}, "[Text]a"},
        {{}, "[Text]"},
    };
    for (const auto& c : cases) {
        tagPrgItem e(LEVEL_ACTOR);
        e.actor.ACTTYPE = ACT_TEXT;
        e.contentBlock = std::make_unique<ContentBlock>(ContentBlock::kNewCapacity, c.block);
        EXPECT_EQ(ElementLabel(e), c.label);
    }
    // With no content block at all, the label is the kind tag alone.
    tagPrgItem none(LEVEL_ACTOR);
    none.actor.ACTTYPE = ACT_TEXT;
    EXPECT_EQ(ElementLabel(none), "[Text]");
}

// A 1 x 1 GIF with `frames` image frames.
std::string Gif(int frames) {
    // The header and colour table take 19 bytes, each frame adds 8 + 15 bytes and ';' ends the
    // file, so Gif(3) is 19 + 3 * 23 + 1 = 89 bytes.
    std::string g("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00", 19);
    for (int i = 0; i < frames; ++i) {
        g += std::string("\x21\xf9\x04\x00\x0a\x00\x00\x00", 8);
        g += std::string("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00", 15);
    }
    g += ';';
    return g;
}

TEST(CountGifFrames, CountsFramesAndRefusesBrokenFiles) {
    test::TempDir dir;
    test::writeFile(dir / "one.gif", Gif(1));
    test::writeFile(dir / "three.gif", Gif(3));
    // 40 bytes is less than the 19 + 23 = 42 bytes that a single whole frame needs; the test only
    // bounds this count from above.
    test::writeFile(dir / "cut.gif", Gif(3).substr(0, 40));
    test::writeFile(dir / "junk.gif", "not a gif at all");
    EXPECT_EQ(CountGifFrames((dir / "one.gif").string()), 1);
    EXPECT_EQ(CountGifFrames((dir / "three.gif").string(), 10), 3);
    // The second argument caps the count: three frames with a cap of 2 report 2.
    EXPECT_EQ(CountGifFrames((dir / "three.gif").string(), 2), 2);
    EXPECT_LE(CountGifFrames((dir / "cut.gif").string(), 10), 2);
    EXPECT_EQ(CountGifFrames((dir / "junk.gif").string()), 0);
    EXPECT_EQ(CountGifFrames((dir / "missing.gif").string()), 0);
    // Only regular files are read: a FIFO named as media would otherwise wait for a writer.
    ASSERT_EQ(::mkfifo((dir / "fifo.gif").c_str(), 0600), 0);
    EXPECT_EQ(CountGifFrames((dir / "fifo.gif").string()), 0);
    // A directory and a character device also count as zero frames.
    EXPECT_EQ(CountGifFrames(dir.path().string()), 0);
    EXPECT_EQ(CountGifFrames("/dev/zero"), 0);
}

// Extensions are matched whole and without regard to case. A GIF becomes ACT_GIF only when it has
// more than one frame and the screen's type is 6 or 7; otherwise, or when the file is missing, it
// is an image. The .mp4 extension needs a screen, while .anx is accepted without one.
TEST(AssignMediaFile, KindFromExtension) {
    test::TempDir dir;
    test::writeFile(dir / "ONE.GIF", Gif(1));
    test::writeFile(dir / "anim.gif", Gif(2));
    const std::string one = (dir / "ONE.GIF").string();
    const std::string anim = (dir / "anim.gif").string();
    const tagScreenInfo kestrel = Screen(6), kestrelF = Screen(7), other = Screen(5);

    struct Case {
        std::string path;
        const tagScreenInfo* screen;
        AssignResult result;
        std::uint16_t kind;
    } cases[] = {
        {"/m/notes.txt", &kestrel, AssignResult::Assigned, ACT_TEXTFILE},
        {"/m/NOTES.TXT", nullptr, AssignResult::Assigned, ACT_TEXTFILE},
        {"/m/a.JPG", &kestrel, AssignResult::Assigned, ACT_IMAGE},
        {"/m/a.tif", &kestrel, AssignResult::Assigned, ACT_IMAGE},
        {one, &kestrel, AssignResult::Assigned, ACT_IMAGE},
        {anim, &kestrel, AssignResult::Assigned, ACT_GIF},
        {anim, &kestrelF, AssignResult::Assigned, ACT_GIF},
        {anim, &other, AssignResult::Assigned, ACT_IMAGE},
        {anim, nullptr, AssignResult::Assigned, ACT_IMAGE},
        {"/m/missing.gif", &kestrel, AssignResult::Assigned, ACT_IMAGE},
        {"/m/r.Rtf", &kestrel, AssignResult::Assigned, ACT_OFFICE},
        {"/m/s.xls", &kestrel, AssignResult::Assigned, ACT_OFFICE},
        {"/m/v.mp4", &kestrel, AssignResult::Assigned, ACT_MOVIE},
        {"/m/v.MPEG", &kestrel, AssignResult::Assigned, ACT_MOVIE},
        {"/m/v.mp4", nullptr, AssignResult::UnknownExtension, 0},
        {"/m/v.anx", nullptr, AssignResult::Assigned, ACT_MOVIE},
        {"/m/film.swf", &kestrel, AssignResult::NoConverter, 0},
        {"/m/noext", &kestrel, AssignResult::NoExtension, 0},
        {"/m.d/noext", &kestrel, AssignResult::NoExtension, 0},
        {"/m/a.jp", &kestrel, AssignResult::UnknownExtension, 0},
        {"/m/a.jpgx", &kestrel, AssignResult::UnknownExtension, 0},
        {"/m/a.exe", &kestrel, AssignResult::UnknownExtension, 0},
        {"/m/" + std::string(300, 'a') + ".bmp", &kestrel, AssignResult::PathTooLong, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.substr(0, 60));
        tagPrgItem item = NewElement(LEVEL_ACTOR, c.screen);
        // The untouched copy lets the failure branch check that the item kept its kind.
        const tagPrgItem before = item;
        EXPECT_EQ(AssignMediaFile(item, c.path, c.screen), c.result);
        if (c.result == AssignResult::Assigned) {
            EXPECT_EQ(item.actor.ACTTYPE, c.kind);
            EXPECT_EQ(FieldText(item.actor.MEDIA), c.path);
            // A successful assignment drops the content block, while a refused one leaves the
            // Welcome item and its block as they were.
            EXPECT_FALSE(item.contentBlock);
        } else {
            EXPECT_EQ(item.actor.ACTTYPE, before.actor.ACTTYPE);
            EXPECT_EQ(FieldText(item.actor.MEDIA), "Welcome");
            EXPECT_TRUE(item.contentBlock);
        }
    }
    // Only items accept media; a program element is refused before its path is looked at.
    tagPrgItem program(LEVEL_PROGRAM);
    EXPECT_EQ(AssignMediaFile(program, "/m/a.bmp", &kestrel), AssignResult::NotAPlayItem);
}

TEST(AssignMediaFile, KindDefaults) {
    const tagScreenInfo full = Screen(6, 119), rg = Screen(6, 3);

    // A text file takes the default font and the screen's text colour.
    tagPrgItem t = NewElement(LEVEL_ACTOR, &full);
    // NEGATIVE is set first so that the test can see the assignment clear it.
    t.actor.NEGATIVE = 1;
    ASSERT_EQ(AssignMediaFile(t, "/m/a.txt", &full), AssignResult::Assigned);
    EXPECT_EQ(t.actor.VWASTEXT, 1);
    EXPECT_EQ(t.actor.FNTCOLOR, 0xFFFFFFu);
    EXPECT_EQ(t.actor.NEGATIVE, 0);
    EXPECT_EQ(t.actor.SHOWMODE, 2);
    EXPECT_EQ(FieldText(t.actor.LOGFONT.faceName), "Arial");
    EXPECT_EQ(t.actor.LOGFONT.weight, 400);
    EXPECT_EQ(t.actor.LOGFONT.height, -16);
    EXPECT_EQ(t.actor.ACTTIME, 3);
    EXPECT_EQ(t.actor.SHOWTYPE, 0x8000);
    // With screen colour 3 instead of 119, VWASTEXT stays 0 and the text colour is 0x00FFFF rather
    // than white.
    tagPrgItem t2 = NewElement(LEVEL_ACTOR, &rg);
    AssignMediaFile(t2, "/m/a.txt", &rg);
    EXPECT_EQ(t2.actor.VWASTEXT, 0);
    EXPECT_EQ(t2.actor.FNTCOLOR, 0x00FFFFu);

    // Image to office document keeps stay time and effect.
    tagPrgItem i = NewElement(LEVEL_ACTOR, &full);
    AssignMediaFile(i, "/m/a.bmp", &full);
    i.actor.ACTTIME = 9;
    i.actor.SHOWTYPE = 12;
    i.actor.NEGATIVE = 1;
    ASSERT_EQ(AssignMediaFile(i, "/m/a.doc", &full), AssignResult::Assigned);
    EXPECT_EQ(i.actor.ACTTYPE, ACT_OFFICE);
    EXPECT_EQ(i.actor.ACTTIME, 9);
    EXPECT_EQ(i.actor.SHOWTYPE, 12);
    EXPECT_EQ(i.actor.NEGATIVE, 0);
    // The office document ends with SHOWMODE 0 while keeping the stay time and effect set on the
    // image.
    EXPECT_EQ(i.actor.SHOWMODE, 0);
    // Office to office: "View as text" survives only for ".doc".
    i.actor.VWASTEXT = 1;
    AssignMediaFile(i, "/m/b.doc", &full);
    EXPECT_EQ(i.actor.VWASTEXT, 1);
    AssignMediaFile(i, "/m/b.rtf", &full);
    EXPECT_EQ(i.actor.VWASTEXT, 0);

    // A movie always plays once; a movie changed to an image gets stay time 3 and effect 0x8000.
    tagPrgItem m = NewElement(LEVEL_ACTOR, &full);
    // SHOWMODE 5 becomes 2 on the change to a movie, but a SHOWMODE of 1 set on a movie survives
    // the change to another movie.
    m.actor.SHOWMODE = 5;
    AssignMediaFile(m, "/m/v.avi", &full);
    EXPECT_EQ(m.actor.ACTTIME, 1);
    EXPECT_EQ(m.actor.SHOWTYPE, 0);
    EXPECT_EQ(m.actor.SHOWMODE, 2);
    m.actor.SHOWMODE = 1;
    AssignMediaFile(m, "/m/w.avi", &full);
    EXPECT_EQ(m.actor.SHOWMODE, 1);
    // Leaving a movie for an image sets 3 and 0x8000 instead of keeping the movie's 1 and 0.
    AssignMediaFile(m, "/m/a.png", &full);
    EXPECT_EQ(m.actor.ACTTIME, 3);
    EXPECT_EQ(m.actor.SHOWTYPE, 0x8000);

    // Switching an image to an animated GIF and back.
    SwitchToGif(m);
    EXPECT_EQ(m.actor.ACTTYPE, ACT_GIF);
    EXPECT_EQ(m.actor.ACTTIME, 1);
    EXPECT_EQ(m.actor.SHOWTYPE, 0);
    SwitchToImage(m);
    EXPECT_EQ(m.actor.ACTTYPE, ACT_IMAGE);
    EXPECT_EQ(m.actor.ACTTIME, 3);
    EXPECT_EQ(m.actor.SHOWTYPE, 0x8000);
}

// Colours 0 to 3 give black, 0x0000FF, 0x00FF00 and 0x00FFFF, and both 7 and 113 give white.
TEST(DefaultTextColor, ByScreenColor) {
    EXPECT_EQ(DefaultTextColor(0), 0x000000u);
    EXPECT_EQ(DefaultTextColor(1), 0x0000FFu);
    EXPECT_EQ(DefaultTextColor(2), 0x00FF00u);
    EXPECT_EQ(DefaultTextColor(3), 0x00FFFFu);
    EXPECT_EQ(DefaultTextColor(7), 0xFFFFFFu);
    EXPECT_EQ(DefaultTextColor(113), 0xFFFFFFu);
}

// ProgramOrdinalOf gives the 0-based program holding an index, or -1 outside the list, and
// ProgramIndex goes the other way. SelectedPlayItem returns the element only when it is an item
// whose kind matches, with kind 0 matching any kind, so the window at index 4 gives null.
TEST(Lookups, ProgramOrdinalsAndSelectedItems) {
    PlayList list = Build({2, 3, 4, 2, 3, 4, 4});
    list[6].actor.ACTTYPE = ACT_CLOCK;
    EXPECT_EQ(ProgramOrdinalOf(list, 0), 0);
    EXPECT_EQ(ProgramOrdinalOf(list, 2), 0);
    EXPECT_EQ(ProgramOrdinalOf(list, 5), 1);
    EXPECT_EQ(ProgramOrdinalOf(list, 7), -1);
    EXPECT_EQ(ProgramOrdinalOf(list, -1), -1);
    EXPECT_EQ(ProgramIndex(list, 1), 3);
    EXPECT_EQ(ProgramIndex(list, 2), -1);
    EXPECT_EQ(ElementAt(list, 7), nullptr);
    EXPECT_EQ(ElementAt(list, 6), &list[6]);
    EXPECT_EQ(SelectedPlayItem(list, 6, ACT_CLOCK), &list[6]);
    EXPECT_EQ(SelectedPlayItem(list, 6, 0), &list[6]);
    EXPECT_EQ(SelectedPlayItem(list, 6, ACT_TEXT), nullptr);
    EXPECT_EQ(SelectedPlayItem(list, 4, 0), nullptr);
    EXPECT_EQ(SelectedPlayItem(list, -1, 0), nullptr);
    // A block attached by hand is also released by FreeContentBlocks.
    list[2].contentBlock = std::make_unique<ContentBlock>();
    FreeContentBlocks(list);
    EXPECT_FALSE(list[2].contentBlock);
}

} // namespace
} // namespace lumivo
