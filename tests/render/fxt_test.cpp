// ".fxt" files: the cells after a 7-byte magic, with no count.
#include "base/texts.h"
#include "playbill/prg_item.h"
#include "render/text/text_cells.h"
#include "support/test_support.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace lumivo::textmode {
namespace {

// Returns a view over the string's own storage, not a copy, so the span is only valid while s
// lives; every caller passes it straight into one call.
std::span<const uint8_t> bytesOf(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// One row of the parse table: the input bytes, the room passed to parseFxt, whether it is
// accepted, and the expected cell size and count, which are checked only for accepted rows.
struct FxtCase {
    const char* name;
    std::string file;
    std::size_t room;
    bool accepted;
    int cellSize;
    int cells;
};

TEST(Fxt, ReadsCellsAfterTheMagic) {
    // Seven bytes of magic, then 12 bytes, give four 3-byte cells. The second magic has 16 bytes
    // after it, which make two 6-byte cells, and the 4 bytes left over are not counted.
    const std::string three = "FXT0100" + std::string(3 * 4, 'a');
    const std::string six = "FXT0200" + std::string(6 * 2 + 4, 'b');
    // With a room of 7 and 3-byte cells, only 2 cells fit (6 bytes), since 3 cells would need 9;
    // that is the case whose expected count is 2 rather than 4.
    const FxtCase cases[] = {
        {"7 + 3k bytes give k cells", three, 16381, true, 3, 4},
        {"6-byte cells, 4 bytes left over", six, 16381, true, 6, 2},
        {"magic alone", "FXT0100", 16381, true, 3, 0},
        {"no more than the block's room", three, 7, true, 3, 2},
        {"other magic", "FXT0300" + std::string(6, 'c'), 16381, false, 0, 0},
        {"lower case", "fxt0100abc", 16381, false, 0, 0},
        {"shorter than the magic", "FXT010", 16381, false, 0, 0},
        {"empty", "", 16381, false, 0, 0},
    };
    for (const FxtCase& c : cases) {
        SCOPED_TRACE(c.name);
        TextCells cells;
        // An unexpected accept or refusal ends the whole test here, since the size and count
        // checks below would mean nothing after it.
        ASSERT_EQ(parseFxt(bytesOf(c.file), c.room, cells), c.accepted);
        if (!c.accepted) continue;
        EXPECT_EQ(cells.cellSize(), c.cellSize);
        EXPECT_EQ(cells.count(), c.cells);
    }
}

TEST(Fxt, ImportAndExportThroughItems) {
    test::TempDir dir;
    tagPrgItem item = NewElement(LEVEL_ACTOR, nullptr, {0, 2, 0}); // "Welcome", 3-byte cells
    ASSERT_EQ(item.actor.ACTTYPE, ACT_TEXT);
    const std::string path = (dir / "welcome.fxt").string();
    ASSERT_TRUE(exportFxt(path, item));
    // The expected bytes are the magic, then each letter as a 3-byte cell of 0x12, 0 and the
    // letter: 7 + 7 * 3 = 28 bytes.
    std::string expected = "FXT0100";
    for (char c : std::string("Welcome"))
        expected += std::string{'\x12', '\0', c};
    EXPECT_EQ(test::readFile(path), expected);

    // 6-byte cells come back as they went, into the item's own block.
    test::writeFile(dir / "six.fxt",
                    std::string("FXT0200\x01\x02\x03\x12\x00Z\x04\x05\x06\x12\xb0\xa1", 19));
    ASSERT_TRUE(importFxt((dir / "six.fxt").string(), item));
    const auto block = item.contentBlock->bytes();
    ASSERT_GE(block.size(), 3u);
    // The block's header is checked: the first two bytes hold the cell count (2 here) and the
    // third byte holds the cell size (6).
    EXPECT_EQ(block[0], 2);
    EXPECT_EQ(block[1], 0);
    EXPECT_EQ(block[2], 6);
    // The capacity is unchanged, so the import filled the item's block without resizing it.
    EXPECT_EQ(item.contentBlock->capacity(), ContentBlock::kNewCapacity);
    ASSERT_TRUE(exportFxt((dir / "again.fxt").string(), item));
    // Exporting what was imported must reproduce the 19-byte file exactly, including the bytes
    // above 0x7f.
    EXPECT_EQ(test::readFile(dir / "again.fxt"), test::readFile(dir / "six.fxt"));

    // Refused files leave the item as it was and say so in the user's words.
    const tagPrgItem before = item;
    test::writeFile(dir / "bad.fxt", "FXT9999abc");
    // Three kinds of refusal are tried: a wrong magic, a path with no file, and a folder. All
    // three give the same format-incorrect text and leave the block's bytes unchanged.
    for (const auto& bad : {dir / "bad.fxt", dir / "missing.fxt", dir.path()}) {
        const Status s = importFxt(bad.string(), item);
        EXPECT_FALSE(s);
        EXPECT_EQ(s.error, builtinText(text::kFxtFormatIncorrect));
        EXPECT_EQ(*item.contentBlock, *before.contentBlock);
    }
    // An item without a block gets one.
    tagPrgItem empty = NewElement(LEVEL_ACTOR, nullptr);
    // With the block dropped, the import has to create one before it can fill it.
    empty.contentBlock.reset();
    ASSERT_TRUE(importFxt(path, empty));
    ASSERT_TRUE(empty.contentBlock);
    // The first byte is the cell count of welcome.fxt, which was exported above: 7 letters, so 7.
    EXPECT_EQ(empty.contentBlock->at(0), 7);
}

TEST(Fxt, ExportRefusals) {
    test::TempDir dir;
    tagPrgItem item = NewElement(LEVEL_ACTOR, nullptr, {0, 2, 0});
    // A cell size neither 3 nor 6 writes nothing, and says so.
    item.contentBlock->assign(std::vector<uint8_t>{1, 0, 5, 1, 2, 3, 4, 5});
    EXPECT_FALSE(exportFxt((dir / "x.fxt").string(), item));
    EXPECT_FALSE(std::filesystem::exists(dir / "x.fxt"));
    // A folder where the file should go cannot be created.
    item.contentBlock->assign(std::vector<uint8_t>{1, 0, 3, 0x12, 0, 'A'});
    // A folder already at the target path makes creating the file fail. The error is searched with
    // find because the built-in text need only appear inside it.
    std::filesystem::create_directory(dir / "folder.fxt");
    const Status s = exportFxt((dir / "folder.fxt").string(), item);
    EXPECT_FALSE(s);
    EXPECT_NE(s.error.find(builtinText(text::kFxtCreateFailed)), std::string::npos);
}

} // namespace
} // namespace lumivo::textmode
