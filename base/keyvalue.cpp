/*
 * Plain string_view helpers for line-based KEY=value text. The Trim variants differ only in which
 * characters they drop. NextLine and FindLineEnd split on LF, and MatchKey and KeyTable find which
 * key a line starts with. ReadLeadingInt parses a saturating decimal prefix, which LeadingInt64
 * and LeadingInt32 then narrow. Only KeyTable allocates, for its buckets.
 */
#include "base/keyvalue.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace lumivo {
namespace {

// Drops from the front, then from the back; a text made only of dropped characters ends as an
// empty view.
template <typename Pred> std::string_view Trim(std::string_view text, Pred drop) {
    while (!text.empty() && drop(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && drop(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace

std::string_view TrimWhitespace(std::string_view text) {
    return Trim(text, IsWhitespace);
}

std::string_view TrimBlanks(std::string_view text) {
    return Trim(text, IsBlank);
}

std::string_view TrimSpaces(std::string_view text) {
    return Trim(text, [](char c) { return c == ' '; });
}

const char* FindLineEnd(const char* p, const char* end) {
    // memchr takes a byte count, so p must not lie past end; when p equals end nothing is searched
    // and end is returned.
    const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    return lf ? static_cast<const char*>(lf) : end;
}

bool NextLine(std::string_view& rest, std::string_view& line, std::size_t maxLength) {
    if (rest.empty()) return false;
    const std::size_t lf = rest.find('\n');
    const std::size_t length = lf == std::string_view::npos ? rest.size() : lf;
    // Only the line is cut, not what is consumed: with maxLength 2, rest "abcd\nx" gives line "ab"
    // and leaves rest "x".
    line = rest.substr(0, std::min(length, maxLength));
    rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
    return true;
}

int MatchKey(std::string_view line, std::span<const std::string_view> keys) {
    // Keys are a few letters: comparing them here beats a call to memcmp per key.
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const std::string_view key = keys[i];
        // A key longer than the line cannot be its prefix, and skipping it keeps line[n] in range
        // below.
        if (key.size() > line.size()) continue;
        std::size_t n = 0;
        while (n < key.size() && key[n] == line[n])
            ++n;
        if (n == key.size()) return static_cast<int>(i);
    }
    return -1;
}

// Indexes are pushed in ascending order, so each bucket keeps table order and match() finds the
// same first key MatchKey would.
KeyTable::KeyTable(std::span<const std::string_view> keys) : keys_(keys) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // An empty key matches every line: it joins every bucket, keeping table order.
        if (keys[i].empty()) {
            for (auto& bucket : byFirstByte_)
                bucket.push_back(static_cast<int>(i));
        } else {
            byFirstByte_[static_cast<unsigned char>(keys[i][0])].push_back(static_cast<int>(i));
        }
    }
}

int KeyTable::match(std::string_view line) const {
    // An empty line has no first byte; only an empty key can match it, and MatchKey finds that
    // one.
    if (line.empty()) return MatchKey(line, keys_);
    for (const int i : byFirstByte_[static_cast<unsigned char>(line[0])]) {
        const std::string_view key = keys_[static_cast<std::size_t>(i)];
        // substr clamps to the line's length, so a key longer than the line compares unequal
        // instead of reading past it.
        if (line.substr(0, key.size()) == key) return i;
    }
    return -1;
}

std::string_view ValueOf(std::string_view line, std::size_t from) {
    // Usually the "=" follows the key right away.
    const std::size_t eq = from < line.size() && line[from] == '=' ? from : line.find('=', from);
    // A from past the end makes find return npos, so the answer is empty.
    return eq == std::string_view::npos ? std::string_view{} : line.substr(eq + 1);
}

LeadingInt ReadLeadingInt(std::string_view text, std::size_t from) {
    std::size_t i = from;
    while (i < text.size() && IsWhitespace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const std::size_t digits = i;
    // Accumulated up to one past the largest value, where it stays.
    constexpr std::uint64_t kMax = std::numeric_limits<std::int64_t>::max();
    std::uint64_t v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const auto digit = static_cast<std::uint64_t>(text[i] - '0');
        // Once v is too large to take another digit it becomes kMax + 1, and because that stays
        // above the bound, every later digit keeps it there: "99999999999999999999" ends as kMax +
        // 1.
        v = v > (kMax - digit) / 10 ? kMax + 1 : v * 10 + digit;
    }
    LeadingInt r;
    // A sign with no digits, such as "-x", is no number: end goes back to from, undoing the
    // skipped whitespace and sign.
    if (i == digits) {
        r.end = from;
        return r;
    }
    r.found = true;
    r.end = i;
    // kMax + 1 negated is exactly the int64 minimum, so the minimum reads exactly and anything
    // larger saturates there; positive values cap at kMax.
    if (negative)
        r.value =
            v > kMax ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(v);
    else
        r.value = static_cast<std::int64_t>(std::min(v, kMax));
    return r;
}

std::int64_t LeadingInt64(std::string_view text) {
    return ReadLeadingInt(text).value;
}

std::int32_t LeadingInt32(std::string_view text) {
    // Narrows only after the 64-bit read, so "5000000000" gives the int32 maximum rather than a
    // wrapped value.
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(LeadingInt64(text), std::numeric_limits<std::int32_t>::min(),
                                 std::numeric_limits<std::int32_t>::max()));
}

} // namespace lumivo
