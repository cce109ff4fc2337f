// Program list, timed-play table, packs, file sets and send names, from their tables and rules.
#include "controller/files/program_list.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace lumivo;
using namespace lumivo::ctl;
using lumivo::test::readFile;
using lumivo::test::TempDir;
using lumivo::test::writeFile;
namespace fs = std::filesystem;

namespace {

// Builds the 16 bytes one list entry should take: the name cut or zero-padded to 12 bytes, one
// value byte, then three zero bytes. For "00070000.lpb" (exactly 12 characters) with value 2, byte
// 12 is 0x02 and bytes 13 to 15 are zero.
std::string entryBytes(const std::string& name, uint8_t value) {
    std::string e = name;
    e.resize(12, '\0');
    e.push_back(static_cast<char>(value));
    e.append(3, '\0');
    return e;
}

// Three entries whose last value, 0x103, does not fit in a byte, so the list's value byte is
// expected to hold only its low byte, 0x03.
std::vector<ListEntry> threePrograms() {
    return {{"00070000.lpb", 0, 2}, {"00070001.lpb", 1, 1}, {"00070002.lpb", 2, 0x103}};
}

} // namespace

// Three entries of 16 bytes after a 16-byte header give 64 bytes. The header puts 3, 256 and 64 as
// two bytes each, low byte first (256 becomes 00 01), then 119 (0x77) and 1 as single bytes, then
// zeros.
TEST(ProgramList, HeaderAndEntries) {
    const ListHeader h{3, 256, 64, 119, 1};
    const std::string b = BuildProgramList(h, threePrograms());
    ASSERT_EQ(b.size(), 64u);
    EXPECT_EQ(b.substr(0, 16), std::string("LL\0\1\3\0\0\1\x40\0\x77\1\0\0\0\0", 16));
    EXPECT_EQ(b.substr(16, 16), entryBytes("00070000.lpb", 2));
    EXPECT_EQ(b.substr(48, 16), entryBytes("00070002.lpb", 3)); // low byte of 0x103

    const auto d = DecodeProgramList(b);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.value.magic, "LL");
    EXPECT_EQ(d.value.header.width, 256);
    ASSERT_EQ(d.value.entries.size(), 3u);
    EXPECT_EQ(d.value.entries[1].name, "00070001.lpb");
    // 63 bytes cut the last entry short by one byte and 15 bytes cut the header, so decoding
    // rejects a buffer unless every counted entry is present.
    EXPECT_FALSE(DecodeProgramList(b.substr(0, 63)).ok);
    EXPECT_FALSE(DecodeProgramList(b.substr(0, 15)).ok);
}

// The readers ignore the first magic byte. They take an entry only when its index is from 0 to the
// count minus one, and they return nothing for an empty or missing path.
TEST(ProgramList, ReadersTakeAnyMagicAndStopAtTheCount) {
    TempDir dir;
    std::string b = BuildProgramList({2, 8, 8, 1, 0}, {{"a.lpb", 0, 1}, {"b.lpb", 1, 4}});
    b[0] = 'X';
    writeFile(dir / "x.lpp", b);
    const auto list = ReadProgramList(dir / "x.lpp");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->header.programs, 2);
    const auto e = ReadProgramEntry(*list, 1);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->name, "b.lpb");
    EXPECT_EQ(e->value, 4);
    EXPECT_FALSE(ReadProgramEntry(*list, 2));
    EXPECT_FALSE(ReadProgramEntry(*list, -1));
    EXPECT_FALSE(ReadProgramList(""));
    EXPECT_FALSE(ReadProgramList(dir / "missing.lpp"));
    // 20 bytes hold the header but only 4 bytes of entry 0. ReadProgramList still returns a list,
    // yet ReadProgramEntry finds no whole entry 0.
    writeFile(dir / "short.lpp", b.substr(0, 20));
    const auto cut = ReadProgramList(dir / "short.lpp");
    ASSERT_TRUE(cut);
    EXPECT_FALSE(ReadProgramEntry(*cut, 0));
}

// A 7-byte header ("LT", 0, 1, the count 1 as two bytes, one zero) and one 7-byte entry: ordinal 5
// as two bytes, the days byte 0x41, then begin 0x081E and end 0x1200, each stored low byte first.
TEST(TimedPlay, EntryBytes) {
    const std::string b = BuildTimedPlayTable({{5, 0x41, 0x081E, 0x1200}});
    EXPECT_EQ(b, std::string("LT\0\1\1\0\0"
                             "\5\0\x41\x1E\x08\x00\x12",
                             14));
    const auto d = DecodeTimedPlayTable(b);
    ASSERT_TRUE(d.ok);
    ASSERT_EQ(d.value.entries.size(), 1u);
    EXPECT_EQ(d.value.entries[0].begin, 0x081E);
    EXPECT_EQ(d.value.entries[0].end, 0x1200);
    // Decoding rejects the table when its one counted entry is a byte short.
    EXPECT_FALSE(DecodeTimedPlayTable(b.substr(0, 13)).ok);
}

// The list is written as 0007.lpp for screen 7. The timed-play table 0007.lpt is written only when
// timed entries are given: 7 header bytes plus one 7-byte entry make 14.
TEST(ProgramList, MakeWritesTheTableOnlyWithTimedEntries) {
    TempDir dir;
    ASSERT_TRUE(MakeProgramList(dir.path(), 7, {3, 64, 32, 1, 0}, threePrograms(), {}));
    EXPECT_EQ(fs::file_size(dir / "0007.lpp"), 64u);
    EXPECT_FALSE(fs::exists(dir / "0007.lpt"));
    ASSERT_TRUE(MakeProgramList(dir.path(), 7, {3, 64, 32, 1, 0}, threePrograms(), {{1, 1, 0, 0}}));
    EXPECT_EQ(fs::file_size(dir / "0007.lpt"), 14u);
}

TEST(FileSet, ListScheduleExternalFilesThenPrograms) {
    TempDir dir;
    const fs::path d = dir.path();
    // With no list in the folder, the set is empty.
    EXPECT_TRUE(CollectScreenFiles(d, 7).empty());
    // The second entry names the first program's file (a duplicate).
    std::vector<ListEntry> e = threePrograms();
    e[1].name = e[0].name;
    ASSERT_TRUE(MakeProgramList(d, 7, {3, 64, 32, 1, 0}, e, {{0, 1, 0, 0}}));
    // 00070001.lpb is written but no entry names it, so it stays out of the expected set.
    for (int p = 0; p < 3; ++p)
        writeFile(d / ProgramDataName(7, p), "x");
    const fs::path video = d / "clip.mp4";
    writeFile(video, "v");
    // The .log lists one existing video and one missing file, and only the existing one is
    // expected in the set.
    writeFile(d / "0007.log", video.string() + "\r\n" + (d / "gone.anx").string() + "\r\n");
    auto files = CollectScreenFiles(d, 7);
    // Expected order: list, timed table, the files named in the log, then the program files in
    // entry order, with the repeated 00070000.lpb given once.
    std::vector<fs::path> want{d / "0007.lpp", d / "0007.lpt", video, d / "00070000.lpb",
                               d / "00070002.lpb"};
    EXPECT_EQ(files, want);
    // With a schedule present, 0007.rsf takes the second place and 0007.lpt, though still on disk,
    // is left out of the set.
    writeFile(d / "0007.rsf", "s");
    files = CollectScreenFiles(d, 7);
    EXPECT_EQ(files[1], d / "0007.rsf");
    EXPECT_EQ(std::count(files.begin(), files.end(), d / "0007.lpt"), 0);
}

// "../secret.lp" is exactly 12 characters, so it fits the entry's name field whole. Files exist
// both under that name and with the .lpb extension outside the folder, yet the set holds only the
// list.
TEST(FileSet, NamesThatLeaveTheFolderAreSkipped) {
    TempDir dir;
    fs::create_directories(dir / "disk");
    writeFile(dir / "secret.lpb", "s");
    ASSERT_TRUE(MakeProgramList(dir / "disk", 1, {1, 8, 8, 1, 0}, {{"../secret.lp", 0, 1}}, {}));
    writeFile(dir / "secret.lp", "s");
    EXPECT_EQ(CollectScreenFiles(dir / "disk", 1).size(), 1u);
}

TEST(SendNames, ScheduleWinsOverTimedPlay) {
    TempDir dir;
    const fs::path d = dir.path();
    ASSERT_TRUE(MakeProgramList(d, 9, {1, 8, 8, 1, 0}, {{"00090000.lpb", 0, 1}}, {{0, 1, 0, 0}}));
    writeFile(d / "0009.rsf", "schedule");
    writeFile(d / "playbill.lpt", "old");
    EXPECT_TRUE(PrepareSendNames(d, 9));
    EXPECT_EQ(readFile(d / "playbill.lpp"), readFile(d / "0009.lpp"));
    EXPECT_EQ(readFile(d / "playbill.rsf"), "schedule");
    EXPECT_FALSE(fs::exists(d / "playbill.lpt"));
    fs::remove(d / "0009.rsf");
    EXPECT_TRUE(PrepareSendNames(d, 9));
    EXPECT_TRUE(fs::exists(d / "playbill.lpt"));
    EXPECT_FALSE(fs::exists(d / "playbill.rsf"));
    // Screen 10 has no list, so there is nothing to prepare.
    EXPECT_FALSE(PrepareSendNames(d, 10));
}

// For screen 3, RemoveMadeFiles removes the list and the program files from 0000 up to the first
// missing number. 00030002.lpb is absent, so 00030003.lpb stays, along with the table, schedule,
// log and pack.
TEST(RemoveMade, ListProgramsUpToAGapAndTheCopies) {
    TempDir dir;
    const fs::path d = dir.path();
    for (const char* n : {"0003.lpp", "00030000.lpb", "00030001.lpb", "00030003.lpb", "0003.lpt",
                          "0003.rsf", "0003.log", "00030000.lpm", "playbill.lpp", "playbill.rsf"})
        writeFile(d / n, "x");
    RemoveMadeFiles(d, {3});
    for (const char* n :
         {"0003.lpp", "00030000.lpb", "00030001.lpb", "playbill.lpp", "playbill.rsf"})
        EXPECT_FALSE(fs::exists(d / n)) << n;
    for (const char* n : {"00030003.lpb", "0003.lpt", "0003.rsf", "0003.log", "00030000.lpm"})
        EXPECT_TRUE(fs::exists(d / n)) << n;
}

namespace {

// A list of programs with the given file sizes; each file is filled with its ordinal.
fs::path packFixture(const fs::path& d, const std::vector<std::size_t>& sizes) {
    // Each entry takes the program's ordinal as its second field and 1 as its value, so the value
    // changes that PackProgramFiles makes show up in entriesOf.
    std::vector<ListEntry> e;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const std::string name = ProgramDataName(1, static_cast<int>(i));
        writeFile(d / name, std::string(sizes[i], static_cast<char>('a' + i)));
        e.push_back({name, static_cast<uint16_t>(i), 1});
    }
    const auto n = static_cast<uint16_t>(sizes.size());
    EXPECT_TRUE(MakeProgramList(d, 1, {n, 64, 32, 1, 0}, e, {}));
    return d / "0001.lpp";
}

// The decode result is not checked: a list that fails to decode yields whatever entries the result
// holds.
std::vector<std::pair<std::string, int>> entriesOf(const fs::path& lpp) {
    std::vector<std::pair<std::string, int>> out;
    const auto d = DecodeProgramList(readFile(lpp));
    for (const auto& e : d.value.entries)
        out.emplace_back(e.name, e.value);
    return out;
}

} // namespace

// Cases: five 300000-byte files go as three into 00010000.lpm and two into 00010003.lpm, each pack
// named after its first program's file, with each entry's value becoming its place in its pack.
// Sizes 300000, 800000, 300000 give 0 with names kept and values set to 0. A 1100000-byte first
// file gives -1 and leaves the list as it was. One small file gives 0 and changes nothing.
TEST(Pack, GroupingRules) {
    struct Case {
        std::vector<std::size_t> sizes;
        int result;
        std::vector<std::pair<std::string, int>> entries;
        std::vector<std::string> packs;
    } cases[] = {
        {{300000, 300000, 300000, 300000, 300000},
         5,
         {{"00010000.lpm", 0},
          {"00010000.lpm", 1},
          {"00010000.lpm", 2},
          {"00010003.lpm", 0},
          {"00010003.lpm", 1}},
         {"00010000.lpm", "00010003.lpm"}},
        {{300000, 800000, 300000},
         0,
         {{"00010000.lpb", 0}, {"00010001.lpb", 0}, {"00010002.lpb", 0}},
         {}},
        {{1100000, 10, 10},
         -1,
         {{"00010000.lpb", 1}, {"00010001.lpb", 1}, {"00010002.lpb", 1}},
         {}},
        {{100}, 0, {{"00010000.lpb", 1}}, {}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const fs::path lpp = packFixture(dir.path(), c.sizes);
        EXPECT_EQ(PackProgramFiles(lpp), c.result) << c.sizes.size();
        EXPECT_EQ(entriesOf(lpp), c.entries);
        for (const std::string& p : c.packs)
            EXPECT_TRUE(fs::exists(dir / p)) << p;
        // In every case the intermediate 0001.lp~ is gone, and every file the rewritten list names
        // exists.
        EXPECT_FALSE(fs::exists(dir / "0001.lp~"));
        for (const auto& [name, index] : c.entries)
            EXPECT_TRUE(fs::exists(dir / name)) << name;
    }
}

// 5, 7 and 3 bytes of data take offsets 0 to 14. "idx4" starts at 15 and is followed by 16 further
// bytes, and a 16-byte trailer beginning "lpm!" ends the pack. The result 3 counts the packed
// entries.
TEST(Pack, LayoutReadsBackToTheOriginalFiles) {
    TempDir dir;
    const fs::path lpp = packFixture(dir.path(), {5, 7, 3});
    EXPECT_EQ(PackProgramFiles(lpp), 3);
    EXPECT_FALSE(fs::exists(dir / "00010001.lpb")); // packed files are removed
    const std::string pack = readFile(dir / "00010000.lpm");
    ASSERT_EQ(pack.size(), 15u + 4 + 4 * 4 + 16);
    EXPECT_EQ(pack.substr(15, 4), "idx4");
    EXPECT_EQ(pack.substr(pack.size() - 16, 4), "lpm!");
    const auto d = DecodePack(pack);
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.value.indexOffset, 15u);
    ASSERT_EQ(d.value.members.size(), 3u);
    EXPECT_EQ(pack.substr(d.value.members[1].offset, d.value.members[1].size), "bbbbbbb");
    // Every proper prefix of the pack, down to the empty one, must fail to decode.
    for (std::size_t n = 0; n < pack.size(); ++n)
        EXPECT_FALSE(DecodePack(std::string_view(pack).substr(0, n)).ok) << n;
}

// Two entries naming the same file share member 0 and the third entry gets member 1. The result is
// still 3, the count of entries rather than of members.
TEST(Pack, DuplicateNamesShareTheirPlace) {
    TempDir dir;
    const fs::path d = dir.path();
    writeFile(d / "00010000.lpb", "aaaa");
    writeFile(d / "00010001.lpb", "bbbb");
    ASSERT_TRUE(MakeProgramList(
        d, 1, {3, 8, 8, 1, 0},
        {{"00010000.lpb", 0, 1}, {"00010000.lpb", 1, 1}, {"00010001.lpb", 2, 1}}, {}));
    EXPECT_EQ(PackProgramFiles(d / "0001.lpp"), 3);
    EXPECT_EQ(entriesOf(d / "0001.lpp"),
              (std::vector<std::pair<std::string, int>>{
                  {"00010000.lpm", 0}, {"00010000.lpm", 0}, {"00010000.lpm", 1}}));
}
