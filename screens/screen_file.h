#pragma once
// The screen table text file ("screen.cfg", "*.screens", "screen.cf_"): one [SCREEN] ...
// [/SCREEN] section of KEY=value lines per screen, CR LF line ends.
#include "screens/screen_info.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace lumivo {

class CScreenData;

// Longest line kept by the file reader; the rest of a longer line is skipped.
inline constexpr std::size_t kScreenFileMaxLine = 64 * 1024;

// Space, tab, LF, vertical tab, form feed and CR.
inline bool IsBlank(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u <= ' ' && ((1ull << u) & ((1ull << ' ') | 0x3E00ull)) != 0;
}

// The first LF at or after p, or end. Lines are short: a word at a time beats a call to memchr.
inline const char* FindLineEnd(const char* p, const char* end) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    constexpr std::uint64_t kLf = kOnes * '\n';
    while (end - p >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        w ^= kLf;
        const std::uint64_t zero = (w - kOnes) & ~w & kHigh; // high bit set where a LF was
        if (zero != 0) {
            // The lowest flag is exact (only bytes after a LF can be flagged wrongly).
            if constexpr (std::endian::native == std::endian::little)
                return p + std::countr_zero(zero) / 8;
            break;
        }
        p += 8;
    }
    while (p != end && *p != '\n')
        ++p;
    return p;
}

// Trims blanks from both ends.
inline std::string_view TrimBlanks(std::string_view text) {
    std::size_t b = 0;
    std::size_t e = text.size();
    while (b < e && IsBlank(text[b]))
        ++b;
    while (e > b && IsBlank(text[e - 1]))
        --e;
    return text.substr(b, e - b);
}

// The decimal conversion of the file readers: optional blanks and sign, then digits; 0 when there
// is no number; saturates at the 32-bit limits instead of overflowing.
inline std::int32_t LeadingNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    constexpr std::int64_t kLimit = std::int64_t{1} << 31;
    std::int64_t value = 0;
    // Up to nine digits cannot reach the limit: no check needed for them.
    for (std::size_t n = 0; n < 9 && i < text.size() && text[i] >= '0' && text[i] <= '9'; ++n, ++i)
        value = value * 10 + (text[i] - '0');
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > kLimit) value = kLimit;
    }
    if (negative) return static_cast<std::int32_t>(-value);
    return static_cast<std::int32_t>(value >= kLimit ? kLimit - 1 : value);
}

// Applies one trimmed key line of a screen section to the records. Keys are matched by the start
// of the line, case-sensitive, in the readers' order (SCRNAME, TYPE, COLOR, WIDTH, HEIGHT, NUMBER,
// MODEL, BARSET, COMM, GPRSID, IPADDR, IDCODE, IPPORT, FONTLIB, ASCSIZEM, EXTSIZEM, USERNAME,
// PASSWORD, SPECIAL, DOMAIN). Texts are cut to their field. Returns false when no key matched.
// The playbill reader shares this for its SCREEN section (it uses only the screen record's keys).
bool ApplyScreenKeyLine(std::string_view line, tagScreenInfo& info, tagCommInfo& comm);

// Line-at-a-time reader of the screen file into a table. The table must be freshly reset.
class ScreenFileReader {
public:
    explicit ScreenFileReader(CScreenData& table) : table_(table) {}

    // One line without its line end (blanks are trimmed here). Returns false once the table
    // is full and further lines are not wanted.
    bool Feed(std::string_view line);
    // Ends the file: a section still open is dropped (its slot returns to the reset state).
    void Finish();
    // True when normalising any accepted record changed it.
    bool Changed() const { return changed_; }
    bool Full() const;

private:
    CScreenData& table_;
    bool open_ = false;
    bool changed_ = false;
};

// Reads a whole file image into a freshly reset table; returns whether normalisation changed a
// record. Used by CScreenData::Load and by the fuzz target.
bool ReadScreenFileBytes(std::string_view bytes, CScreenData& table);

// The file image of a table (every screen up to the count).
std::string WriteScreenFileBytes(const CScreenData& table);

} // namespace lumivo
