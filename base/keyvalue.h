#pragma once
// The small toolkit of the KEY=value text formats (the screen table file, the lines of a
// playbill): splitting lines, matching keys, reading numbers, trimming.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace lumivo {

// Space, tab, LF, vertical tab, form feed and CR: what the C library's isspace takes.
constexpr bool IsWhitespace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
// Space and tab only: the blanks inside a line.
constexpr bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Both ends of a line of the screen table file, whose lines end in CR LF and may carry stray
// control blanks: every IsWhitespace character goes.
std::string_view TrimWhitespace(std::string_view text);
// Both ends of a playbill value: spaces and tabs go, other control characters stay.
std::string_view TrimBlanks(std::string_view text);
// Both ends of a playbill MEDIA value: only spaces go (a time counter's line breaks travel as
// TABs and must stay).
std::string_view TrimSpaces(std::string_view text);

// The first LF at or after p, or end.
const char* FindLineEnd(const char* p, const char* end);

// Takes the next line off the front of `rest`: the text up to the next LF (the LF is consumed
// and not part of the line), cut to maxLength bytes. False when rest is empty. A last line
// without LF is a line; a LF at the very end starts no further line.
bool NextLine(std::string_view& rest, std::string_view& line,
              std::size_t maxLength = std::string_view::npos);

// The index of the first of keys that line starts with (case-sensitive), or -1.
int MatchKey(std::string_view line, std::span<const std::string_view> keys);

// The same answer as MatchKey for a fixed table, looking only at the keys that start with the
// line's first byte. The table's keys must outlive it.
class KeyTable {
public:
    explicit KeyTable(std::span<const std::string_view> keys);
    int match(std::string_view line) const;

private:
    std::span<const std::string_view> keys_;
    std::array<std::vector<int>, 256> byFirstByte_; // key indexes, in table order
};
// The text after the first "=" of a key line at or after `from` (a key holds no "=", so its
// length may be given), not trimmed; empty when there is none.
std::string_view ValueOf(std::string_view line, std::size_t from = 0);

// A decimal number at the front of a text as the C library's strtoll reads it: optional
// whitespace, an optional sign, digits. Saturates at the 64-bit limits instead of overflowing.
struct LeadingInt {
    std::int64_t value = 0; // 0 when no number was found
    std::size_t end = 0;    // just past the digits; `from` when no number was found
    bool found = false;
};
LeadingInt ReadLeadingInt(std::string_view text, std::size_t from = 0);
// The leading number, 0 without one, saturated at the 64-bit limits.
std::int64_t LeadingInt64(std::string_view text);
// The leading number, 0 without one, saturated at the 32-bit limits.
std::int32_t LeadingInt32(std::string_view text);

} // namespace lumivo
