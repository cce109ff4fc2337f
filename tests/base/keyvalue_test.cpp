#include "base/keyvalue.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace lumivo {
namespace {

// Each trim takes its own set of characters from both ends and nothing from the middle.
TEST(KeyValue, TrimRules) {
    const std::string text = " \t\v\f\r\n a \t b \r\n\t ";
    EXPECT_EQ(TrimWhitespace(text), "a \t b");
    EXPECT_EQ(TrimBlanks(text), "\v\f\r\n a \t b \r\n");
    EXPECT_EQ(TrimSpaces(text), "\t\v\f\r\n a \t b \r\n\t");
    EXPECT_EQ(TrimBlanks("\t\t12\t\t"), "12");
    EXPECT_EQ(TrimSpaces(" x\t\t "), "x\t\t"); // a counter's line break survives
    for (std::string_view all : {"", " ", " \t\r\n\v\f"})
        EXPECT_EQ(TrimWhitespace(all), "");
}

std::vector<std::string> Lines(std::string_view text, std::size_t maxLength) {
    std::vector<std::string> out;
    std::string_view line;
    while (NextLine(text, line, maxLength))
        out.emplace_back(line);
    return out;
}

TEST(KeyValue, LineSplit) {
    using V = std::vector<std::string>;
    const auto npos = std::string_view::npos;
    EXPECT_EQ(Lines("", npos), V{});
    EXPECT_EQ(Lines("\n", npos), V{""});
    EXPECT_EQ(Lines("a\r\nb\n\nc", npos), (V{"a\r", "b", "", "c"}));
    EXPECT_EQ(Lines("a\n", npos), V{"a"}); // no empty line after the last LF
    // A long line is cut; the rest of it is skipped, not taken for a new line.
    EXPECT_EQ(Lines("abcdef\nxy\nz", 3), (V{"abc", "xy", "z"}));
    EXPECT_EQ(Lines(std::string_view("a\0b\nc", 5), npos), (V{std::string("a\0b", 3), "c"}));
}

TEST(KeyValue, KeysMatchByStartInTableOrder) {
    constexpr std::string_view keys[] = {"TYPE", "TYPEX", "WIDTH", "W"};
    struct Case {
        std::string_view line;
        int key;
    } cases[] = {
        {"TYPE=6", 0},  {"TYPEX=6", 0}, // the first key the line starts with wins
        {"WIDTH=8", 2}, {"WIDE=8", 3},  {"type=6", -1}, {" TYPE=6", -1}, {"TYP", -1}, {"", -1},
    };
    const KeyTable table(keys);
    for (const Case& c : cases) {
        EXPECT_EQ(MatchKey(c.line, keys), c.key) << c.line;
        EXPECT_EQ(table.match(c.line), c.key) << c.line;
    }
    // An empty key matches every line, in its place in the table.
    constexpr std::string_view withEmpty[] = {"AB", "", "A"};
    const KeyTable emptyTable(withEmpty);
    for (std::string_view line : {"ABC", "A", "X", ""})
        EXPECT_EQ(emptyTable.match(line), MatchKey(line, withEmpty)) << line;

    EXPECT_EQ(ValueOf("KEY= a=b "), " a=b ");
    EXPECT_EQ(ValueOf("KEY"), "");
    EXPECT_EQ(ValueOf("KEY="), "");
    EXPECT_EQ(ValueOf("KEYX=1", 3), "1"); // the "=" need not follow the key at once
    EXPECT_EQ(ValueOf("KEY=1", 9), "");
}

TEST(KeyValue, LeadingNumbers) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    struct Case {
        std::string_view text;
        bool found;
        std::int64_t value;
        std::size_t end;
        std::int32_t value32;
    } cases[] = {
        {"", false, 0, 0, 0},
        {"abc", false, 0, 0, 0},
        {"-", false, 0, 0, 0},
        {" + 5", false, 0, 0, 0},
        {"42", true, 42, 2, 42},
        {" \t\r\n\v\f-12x", true, -12, 9, -12},
        {"+7 8", true, 7, 2, 7},
        {"007", true, 7, 3, 7},
        {"-0", true, 0, 2, 0},
        {"2147483647", true, 2147483647, 10, 2147483647},
        {"2147483648", true, 2147483648, 10, 2147483647},
        {"-2147483649", true, -2147483649, 11, -2147483647 - 1},
        {"4294967295", true, 4294967295, 10, 2147483647}, // colours need the 64-bit value
        {"9223372036854775807", true, kMax, 19, 2147483647},
        {"9223372036854775808", true, kMax, 19, 2147483647},
        {"-9223372036854775808", true, kMin, 20, -2147483647 - 1},
        {"99999999999999999999999", true, kMax, 23, 2147483647},
        {"-99999999999999999999999", true, kMin, 24, -2147483647 - 1},
    };
    for (const Case& c : cases) {
        const LeadingInt r = ReadLeadingInt(c.text);
        EXPECT_EQ(r.found, c.found) << c.text;
        EXPECT_EQ(r.value, c.value) << c.text;
        EXPECT_EQ(r.end, c.end) << c.text;
        EXPECT_EQ(LeadingInt64(c.text), c.value) << c.text;
        EXPECT_EQ(LeadingInt32(c.text), c.value32) << c.text;
    }
    // Numbers in a row, from a position; a failed read leaves the position.
    const std::string_view row = "1 -2\t+3 x";
    const LeadingInt a = ReadLeadingInt(row, 0);
    const LeadingInt b = ReadLeadingInt(row, a.end);
    const LeadingInt c = ReadLeadingInt(row, b.end);
    const LeadingInt d = ReadLeadingInt(row, c.end);
    EXPECT_EQ(a.value, 1);
    EXPECT_EQ(b.value, -2);
    EXPECT_EQ(c.value, 3);
    EXPECT_FALSE(d.found);
    EXPECT_EQ(d.end, c.end);
}

} // namespace
} // namespace lumivo
