// The safe writer and the whole-file reader over real files, links, FIFOs and devices.
#include "base/file_access.h"
#include "base/ini.h"
#include "support/test_support.h"

#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace lumivo {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::TempDir;
using test::writeFile;

// Uses lstat, so a symbolic link reports its own mode rather than its target's. The mask keeps
// permission, setuid, setgid and sticky bits and drops the file type. EXPECT is used instead of
// ASSERT because the function returns a value.
unsigned modeOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

// directory_iterator skips "." and "..", so this counts only real entries.
size_t entries(const fs::path& dir) {
    return static_cast<size_t>(
        std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(SafeWriter, NewFilesAreSharedAndOldFilesKeepTheirMode) {
    TempDir dir;
    const fs::path file = dir / "a.txt";
    ASSERT_TRUE(writeFileAtomically(file, "one"));
    EXPECT_EQ(readFile(file), "one");
    // A new file gets kSharedFileMode, and after chmod to 0600 a rewrite keeps 0600. An explicit
    // mode is applied to a newly created file even when the content is empty.
    EXPECT_EQ(modeOf(file), kSharedFileMode);
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    ASSERT_TRUE(writeFileAtomically(file, "two"));
    EXPECT_EQ(readFile(file), "two");
    EXPECT_EQ(modeOf(file), 0600u);
    ASSERT_TRUE(writeFileAtomically(dir / "b.txt", "", 0640));
    EXPECT_EQ(modeOf(dir / "b.txt"), 0640u);
    EXPECT_EQ(entries(dir.path()), 2u); // no temporary left behind
}

// A link planted where the old writer put its temporary file made a settings change overwrite
// the link's target and left the settings file a link to it.
TEST(SafeWriter, APlantedLinkIsNeitherFollowedNorKept) {
    TempDir dir;
    const fs::path victim = dir / "victim";
    writeFile(victim, "precious");
    const fs::path settings = dir / "Lumivox.ini";
    writeFile(settings, "[A]\r\nB=1\r\n");
    // The link takes the name that sits beside the settings file. The save must neither write
    // through it nor leave the settings file pointing at the victim.
    fs::create_symlink(victim, dir / "Lumivox.ini.~tmp");

    IniFile ini;
    ASSERT_TRUE(ini.load(settings));
    ini.setInt("A", "B", 2);
    ASSERT_TRUE(ini.save(settings));
    EXPECT_EQ(readFile(victim), "precious");
    EXPECT_FALSE(fs::is_symlink(settings));
    EXPECT_EQ(readFile(settings), "[A]\r\nB=2\r\n");
}

TEST(SafeWriter, AFailedWriteLeavesTheOldFileAndSaysWhy) {
    TempDir dir;
    const fs::path file = dir / "a.txt";
    writeFile(file, "the old bytes");
    // One mebibyte and a single byte, so the injected failure is checked both for a large write
    // and for the smallest one.
    for (const std::string& bytes : {std::string(1 << 20, 'x'), std::string("y")}) {
        SCOPED_TRACE(bytes.size());
        failNthWriteForTests(1); // half of the bytes reach the disk, then it is full
        const Status s = writeFileAtomically(file, bytes);
        failNthWriteForTests(0);
        ASSERT_FALSE(s);
        // The error carries ENOSPC, and its message holds both the system's text for that error
        // and the file path.
        EXPECT_EQ(s.errorNumber, ENOSPC);
        EXPECT_NE(s.error.find("No space left on device"), std::string::npos) << s.error;
        EXPECT_NE(s.error.find(file.string()), std::string::npos) << s.error;
        EXPECT_EQ(readFile(file), "the old bytes");
        // The old file is the only entry, so the temporary was removed on failure.
        EXPECT_EQ(entries(dir.path()), 1u);
    }
}

TEST(SafeWriter, RefusesWhatIsNotARegularFile) {
    TempDir dir;
    fs::create_directory(dir / "sub");
    // A directory, a device, a path with a missing parent and a 300-character name are all
    // refused. The last is longer than the 255 bytes common file systems allow for one name. None
    // of these attempts leaves anything in the folder.
    const Status s = writeFileAtomically(dir / "sub", "x");
    EXPECT_FALSE(s);
    EXPECT_TRUE(fs::is_directory(dir / "sub"));
    EXPECT_TRUE(fs::is_empty(dir / "sub"));
    EXPECT_FALSE(writeFileAtomically("/dev/null", "x"));
    EXPECT_FALSE(writeFileAtomically(dir / "missing" / "a", "x"));
    EXPECT_FALSE(writeFileAtomically(dir / std::string(300, 'n'), "x"));
    // Only "sub" is present afterwards.
    EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(WholeFileReader, ReadsRegularFilesOnlyAndWithinTheLimit) {
    TempDir dir;
    writeFile(dir / "ten", "0123456789");
    fs::create_directory(dir / "sub");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    struct Case {
        fs::path path;
        size_t limit;
        const char* reason; // null: read
    };
    // A limit equal to the size reads the file, while one byte less refuses it, so the limit is
    // inclusive. The FIFO must be refused without a blocking open, which would wait for a writer
    // and hang the test. The empty path fails like a missing file.
    const Case cases[] = {
        {dir / "ten", 10, nullptr},
        {dir / "ten", 9, "larger than 9 bytes"},
        {dir / "sub", 100, "Is a directory"},
        {dir / "fifo", 100, "not a regular file"}, // and no waiting for a writer
        {"/dev/zero", 100, "not a regular file"},
        {dir / "missing", 100, "No such file"},
        {dir / std::string(300, 'n'), 100, "too long"},
        {"", 100, "No such file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        // out starts nonempty, so each case shows that success replaces it and failure empties it.
        std::string out = "stale";
        const Status s = readWholeFile(c.path, c.limit, out);
        if (!c.reason) {
            EXPECT_TRUE(s) << s.error;
            EXPECT_EQ(out, "0123456789");
        } else {
            EXPECT_FALSE(s);
            EXPECT_NE(s.error.find(c.reason), std::string::npos) << s.error;
            EXPECT_TRUE(out.empty());
        }
    }
}

TEST(WholeFileReader, TheStartOfAFileUnderTheSameRules) {
    TempDir dir;
    writeFile(dir / "ten", "0123456789");
    std::string out;
    // readFileStart reads at most the given count and returns the whole file when the count
    // exceeds its size. It refuses directories and devices, leaving out empty.
    ASSERT_TRUE(readFileStart(dir / "ten", 4, out));
    EXPECT_EQ(out, "0123");
    ASSERT_TRUE(readFileStart(dir / "ten", 100, out));
    EXPECT_EQ(out, "0123456789");
    EXPECT_FALSE(readFileStart(dir.path(), 4, out));
    EXPECT_FALSE(readFileStart("/dev/zero", 4, out));
    EXPECT_TRUE(out.empty());
}

TEST(WholeFileReader, SizesInMessages) {
    // Exact powers of two get binary units with no decimals; other sizes get decimal units with
    // one decimal, so 48000020 bytes is 48.0 MB. Small sizes stay in bytes.
    EXPECT_EQ(sizeText(4 * kMiB), "4 MiB");
    EXPECT_EQ(sizeText(std::uint64_t{1} << 30), "1 GiB");
    EXPECT_EQ(sizeText(48000020), "48.0 MB");
    EXPECT_EQ(sizeText(12500000000), "12.5 GB");
    EXPECT_EQ(sizeText(12), "12 bytes");
}

} // namespace
} // namespace lumivo
