/*
 * Tests IniFile end to end. parse reads bytes into sections and keys, get and getInt read them
 * back, and set, setInt and remove edit them. serialize writes CR LF text, and load and save move
 * that text through files. Some tests parse what serialize produced, so the writer and the reader
 * must agree on quoting and trimming. Each table-driven test names its failing row through
 * SCOPED_TRACE or a streamed value.
 */
#include "base/ini.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>

using lumivo::IniFile;

namespace {

// One parse row: the raw input bytes, the section and key looked up, and the value get must
// return, or nullopt when the key must be absent.
struct ReadCase {
    const char* name;
    std::string bytes;
    const char* section;
    const char* key;
    std::optional<std::string> expected;
};

TEST(Ini, ReadsTheSyntaxAndItsEdges) {
    // At 100000 bytes, the value shows that a very long line is read whole.
    const std::string longValue(100000, 'x');
    const ReadCase cases[] = {
        {"plain CR LF", "[ENV]\r\nPreview Show=1\r\n", "ENV", "Preview Show", "1"},
        {"LF only", "[ENV]\nPreview Show=0\n", "ENV", "Preview Show", "0"},
        {"no final line end", "[ENV]\r\nPreview Zoom=3", "ENV", "Preview Zoom", "3"},
        {"truncated after =", "[ENV]\r\nPreview Zoom=", "ENV", "Preview Zoom", ""},
        {"truncated inside key", "[ENV]\r\nPreview Zo", "ENV", "Preview Zo", std::nullopt},
        {"file ends inside section line", "[EN", "EN", "x", std::nullopt},
        {"section without ]", "[OPTION\nApp title=T", "OPTION", "App title", "T"},
        {"section and key ignore case", "[option]\napp TITLE=T", "OPTION", "App title", "T"},
        {"blanks trimmed", "  [ ENV ]  \n\t Preview Show \t=\t 1 \t\n", "ENV", "Preview Show", "1"},
        {"quotes removed", "[O]\nApp title=\" a b \"", "O", "App title", " a b "},
        {"one quote kept", "[O]\nApp title=\"ab", "O", "App title", "\"ab"},
        {"split at first =", "[O]\nk=a=b", "O", "k", "a=b"},
        {"first duplicate wins", "[O]\nk=1\nK=2", "O", "k", "1"},
        {"repeated section merges", "[O]\na=1\n[P]\n[o]\nb=2", "O", "b", "2"},
        {"keys before a section ignored", "k=1\n[O]\n", "O", "k", std::nullopt},
        {"comment lines skipped", "[O]\n;k=1\n#k=2\nk=3", "O", "k", "3"},
        {"line without = skipped", "[O]\nk\nk=4", "O", "k", "4"},
        {"empty key skipped", "[O]\n=5", "O", "", std::nullopt},
        {"long line", "[O]\nk=" + longValue + "\n", "O", "k", longValue},
        {"NUL bytes kept", std::string("[O]\nk=a\0b\n", 10), "O", "k", std::string("a\0b", 3)},
        {"lone CR inside a line stays", "[O]\nk=a\rb\n", "O", "k", "a\rb"},
        {"missing section", "[O]\nk=1", "P", "k", std::nullopt},
        {"empty input", "", "O", "k", std::nullopt},
    };
    for (const auto& c : cases) {
        // The loop reports every failure at the same line, so the row name tells which case broke.
        SCOPED_TRACE(c.name);
        IniFile ini = IniFile::parse(c.bytes);
        EXPECT_EQ(ini.get(c.section, c.key), c.expected);
    }
}

TEST(Ini, IntegersTakeTheLeadingNumber) {
    // The result follows the leading number and ignores trailing text. Input without digits gives
    // the default 99. Values beyond int range clamp to 2147483647 or -2147483648.
    const struct {
        const char* value;
        int expected;
    } cases[] = {
        {"5888", 5888},
        {"-1", -1},
        {"+7", 7},
        {" 12 ", 12},
        {"32768x", 32768},
        {"abc", 99},
        {"", 99},
        {"-", 99},
        {"99999999999999999999", 2147483647},
        {"-99999999999", -2147483647 - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        IniFile ini;
        ASSERT_TRUE(ini.set("S", "k", c.value));
        EXPECT_EQ(ini.getInt("S", "k", 99), c.expected);
    }
    // A key that was never set also yields the caller's default.
    EXPECT_EQ(IniFile().getInt("S", "missing", 42), 42);
}

TEST(Ini, WritesSectionsAndKeysInOrderWithCrLf) {
    IniFile ini;
    ASSERT_TRUE(ini.setInt("ENV", "Preview Show", 1));
    ASSERT_TRUE(ini.set("OPTION", "App title", "Signs"));
    ASSERT_TRUE(ini.setInt("ENV", "Main Window Left", 220));
    ASSERT_TRUE(ini.setInt("env", "preview show", 0)); // replaces, keeps the first spelling
    // Sections come out in the order they were first set, and so do keys within a section. Every
    // line ends in CR LF, and an empty CR LF line separates sections.
    EXPECT_EQ(ini.serialize(), "[ENV]\r\nPreview Show=0\r\nMain Window Left=220\r\n\r\n"
                               "[OPTION]\r\nApp title=Signs\r\n");
}

TEST(Ini, ValuesRoundTripByteForByte) {
    // Written bare, each of these would be changed by trimming, quote removal, splitting at = or
    // comment handling, and one holds NUL and high bytes. The round trip only holds if serialize
    // writes them in a form that parse reads back unchanged.
    const std::string values[] = {"",     " lead", "trail ",          "\"quoted\"",
                                  "\"",   "a=b",   "; not a comment", std::string("\0\xff\x80", 3),
                                  "\tx\t"};
    IniFile ini;
    int n = 0;
    for (const auto& v : values)
        ASSERT_TRUE(ini.set("S", "k" + std::to_string(n++), v));
    IniFile back = IniFile::parse(ini.serialize());
    n = 0;
    for (const auto& v : values)
        EXPECT_EQ(back.get("S", "k" + std::to_string(n++)), v);
}

// Refused inputs: keys that are empty, contain = or a line break, or start with [, ; or a blank;
// section names containing ]; values with a line break. Each set returns false and stores nothing,
// so the object stays empty.
TEST(Ini, RefusesNamesAndValuesTheSyntaxCannotCarry) {
    IniFile ini;
    EXPECT_FALSE(ini.set("S", "", "v"));
    EXPECT_FALSE(ini.set("S", "a=b", "v"));
    EXPECT_FALSE(ini.set("S", "[k", "v"));
    EXPECT_FALSE(ini.set("S", ";k", "v"));
    EXPECT_FALSE(ini.set("S", " k", "v"));
    EXPECT_FALSE(ini.set("S", "k\n", "v"));
    EXPECT_FALSE(ini.set("S]", "k", "v"));
    EXPECT_FALSE(ini.set("S", "k", "line\r\nbreak"));
    EXPECT_TRUE(ini.empty());
}

TEST(Ini, RemovesKeysAndSections) {
    IniFile ini = IniFile::parse("[A]\na=1\nb=2\nc=3\n[B]\nx=1\n");
    // remove takes the section, then the key, and matches both without regard to case, so this
    // call drops b from [A]. The second call finds nothing and returns false.
    EXPECT_TRUE(ini.remove("a", "B"));
    EXPECT_FALSE(ini.remove("A", "B"));
    // keys keeps the remaining keys in their file order.
    EXPECT_EQ(ini.keys("A"), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(ini.get("A", "c"), "3");
    EXPECT_TRUE(ini.removeSection("a"));
    EXPECT_EQ(ini.sections(), std::vector<std::string>{"B"});
    EXPECT_EQ(ini.get("B", "x"), "1");
}

TEST(Ini, LoadAndSaveFiles) {
    lumivo::test::TempDir dir;
    IniFile ini;
    // Loading a missing file fails and leaves the object empty.
    EXPECT_FALSE(ini.load(dir / "missing.ini"));
    EXPECT_TRUE(ini.empty());
    EXPECT_FALSE(ini.load(dir.path())); // a folder is not readable as a file

    ASSERT_TRUE(ini.set("OPTION", "Shutdown Time", "5888"));
    ASSERT_TRUE(ini.save(dir / "s.ini"));
    struct stat st {};
    ASSERT_EQ(::stat((dir / "s.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0060, 0060u); // opened to the group
    IniFile back;
    ASSERT_TRUE(back.load(dir / "s.ini"));
    EXPECT_EQ(back.getInt("OPTION", "Shutdown Time", 0), 5888);

    // save fails when the parent folder does not exist.
    EXPECT_FALSE(ini.save(dir / "no-such-folder" / "s.ini"));
}

} // namespace
