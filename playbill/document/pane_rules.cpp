/*
 * Converts between the raw fields of program, window and actor records and the values shown in
 * editor panes, clamping each entry to its allowed range. Speed, effect, transparency, border,
 * schedule, rich text, text-mode, clock, sensor and counter rules each pack or unpack a bit field
 * of a stored word or byte while leaving the other bits as they were. Rich-text and text-mode
 * payloads live in a ContentBlock behind little-endian length headers checked against the block's
 * capacity. WindowGeometryRules holds the screen width and height that its setters clamp against;
 * the other helpers work only on their arguments.
 */
#include "playbill/document/pane_rules.h"

#include "preview/effects/effect_catalog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace lumivo {

int SpeedEntry(std::uint16_t speed) {
    // The entry runs opposite to the stored speed: stored 0 shows as 100, stored 40 as 60, and 100
    // or more as 0.
    return speed >= 100 ? 0 : 100 - speed;
}

int ClampSpeedEntry(int entry) {
    return std::clamp(entry, 1, 100);
}

// Clamping first keeps the stored speed within 0 to 99; e.g. entry 0 becomes 1 and is stored as
// 99.
std::uint16_t SpeedFromEntry(int entry) {
    return static_cast<std::uint16_t>(100 - ClampSpeedEntry(entry));
}

int StayMaximum(std::uint16_t actType) {
    // Temperature items are limited to 255, every other type to 999.
    return actType == ACT_TEMPERATURE ? 255 : 999;
}

int ClampStay(int entry, std::uint16_t actType) {
    return std::clamp(entry, 0, StayMaximum(actType));
}

bool EffectChoiceRules::StayCountsRepeats(std::uint16_t effectCode) {
    return effects::isAnyScroll(effectCode);
}

// Moving from a non-scroll effect onto a scroll resets ACTTIME to 1 for a continuous scroll or 0
// otherwise; leaving a scroll sets it to 3; any other change keeps it.
std::uint16_t EffectChoiceRules::ActTimeAfter(std::uint16_t oldCode, std::uint16_t newCode,
                                              std::uint16_t actTime) {
    const bool wasScroll = StayCountsRepeats(oldCode);
    const bool isScroll = StayCountsRepeats(newCode);
    if (isScroll && !wasScroll) return effects::isContinuousScroll(newCode) ? 1 : 0;
    if (!isScroll && wasScroll && actTime != 3) return 3;
    return actTime;
}

int EffectChoiceRules::ListIndexOf(std::uint16_t showType) {
    // A negative index from the catalog maps to the first list entry.
    return std::max(0, effects::indexOf(showType));
}

std::uint16_t EffectChoiceRules::CodeAt(int listIndex) {
    return effects::effectEntry(listIndex).code;
}

void EffectChoiceRules::Choose(tagActorBody& item, int listIndex) {
    const std::uint16_t code = CodeAt(listIndex);
    // ACTTIME is adjusted before SHOWTYPE is overwritten, since ActTimeAfter needs the old code.
    item.ACTTIME = ActTimeAfter(item.SHOWTYPE, code, item.ACTTIME);
    item.SHOWTYPE = code;
}

namespace transp {
bool KeyOn(std::uint8_t t) {
    // Bit 0x80 of the transparency byte switches the key on; bits 0x10, 0x20 and 0x40 each add one
    // full channel to the key colour.
    return (t & 0x80) != 0;
}
std::uint8_t WithKey(std::uint8_t t, bool on) {
    return static_cast<std::uint8_t>(on ? (t | 0x80) : (t & 0x7F));
}
std::uint32_t KeyColor(std::uint8_t t) {
    // e.g. byte 0x30 gives 0x00FFFF.
    std::uint32_t c = 0;
    if (t & 0x10) c |= 0x0000FF;
    if (t & 0x20) c |= 0x00FF00;
    if (t & 0x40) c |= 0xFF0000;
    return c;
}
std::uint8_t WithKeyColor(std::uint8_t t, std::uint32_t colorRef) {
    // Keeps the key bit and the low nibble, then sets one bit per non-zero channel, so any partial
    // channel value counts as full.
    unsigned v = t & 0x8Fu;
    if (colorRef & 0x0000FF) v |= 0x10;
    if (colorRef & 0x00FF00) v |= 0x20;
    if (colorRef & 0xFF0000) v |= 0x40;
    return static_cast<std::uint8_t>(v);
}
} // namespace transp

std::vector<std::uint32_t> ScreenColors(const tagScreenInfo* screen) {
    // Bits 1, 2 and 4 of COLOR select the channels the screen shows; a missing screen or a zero
    // value counts as all three.
    unsigned primaries = screen ? (screen->COLOR & 7u) : 0u;
    if (primaries == 0) primaries = 7;
    std::vector<std::uint32_t> out;
    for (unsigned bits = 0; bits < 8; ++bits) {
        // Keeps only combinations of allowed channels, so 7 yields all eight colours including
        // black, and a single channel yields black and that channel.
        if ((bits & ~primaries) != 0) continue;
        std::uint32_t c = 0;
        if (bits & 1) c |= 0x0000FF;
        if (bits & 2) c |= 0x00FF00;
        if (bits & 4) c |= 0xFF0000;
        out.push_back(c);
    }
    return out;
}

WindowGeometry WindowGeometryRules::SetLeft(WindowGeometry g, int left) const {
    if (left < 0)
        left = 0;
    else {
        // Snaps down to a multiple of 8, and a left at or past the screen width moves to the last
        // 8-pixel column; e.g. screen 64, left 70 gives 56 and cuts the width to 8.
        left -= left % 8;
        if (left >= sw_) left = std::max(0, sw_ - 8);
    }
    g.left = left;
    if (g.left + g.width > sw_) g.width = sw_ - g.left;
    return g;
}

WindowGeometry WindowGeometryRules::SetWidth(WindowGeometry g, int width) const {
    // The minimum of 8 applies before the cut at the right edge, so the cut has the last word.
    if (width < 8)
        width = 8;
    else
        width -= width % 8;
    if (g.left + width > sw_) width = sw_ - g.left;
    g.width = width;
    return g;
}

WindowGeometry WindowGeometryRules::SetTop(WindowGeometry g, int top) const {
    // Top is not snapped to 8; only a top at or beyond the screen height moves to sh_-8, or to 0
    // on screens shorter than 8.
    if (top < 0)
        top = 0;
    else if (top >= sh_)
        top = std::max(0, sh_ - 8);
    g.top = top;
    if (g.top + g.height > sh_) g.height = sh_ - g.top;
    return g;
}

WindowGeometry WindowGeometryRules::SetHeight(WindowGeometry g, int height) const {
    // Height has the minimum of 8 but no rounding to a multiple of 8.
    if (height < 8) height = 8;
    if (g.top + height > sh_) height = sh_ - g.top;
    g.height = height;
    return g;
}

WindowGeometry GeometryOf(const tagAreaBody& a) {
    return {a.LEFT, a.TOP, a.WIDTH, a.HEIGHT};
}

void StoreGeometry(tagAreaBody& a, const WindowGeometry& g) {
    a.LEFT = static_cast<std::int16_t>(g.left);
    a.TOP = static_cast<std::int16_t>(g.top);
    // Negative sizes are stored as 0.
    a.WIDTH = static_cast<std::uint16_t>(std::max(0, g.width));
    a.HEIGHT = static_cast<std::uint16_t>(std::max(0, g.height));
}

BorderChoice BorderFromByte(std::uint8_t b) {
    BorderChoice c;
    // Bits 4 to 6 hold the type, with values above 4 read as 0; bit 7 is the direction, bits 0-1
    // the speed capped at 2, bit 3 red and bit 2 two colours.
    c.type = (b >> 4) & 7;
    if (c.type > 4) c.type = 0;
    c.anticlockwise = (b & 0x80) != 0;
    c.speed = std::min(b & 3, 2);
    c.red = (b & 0x08) != 0;
    c.twoColors = (b & 0x04) != 0;
    return c;
}

std::uint8_t BorderToByte(const BorderChoice& c) {
    // Type 0 or an unknown type stores the whole byte as 0, dropping the other options.
    if (c.type <= 0 || c.type > 4) return 0;
    unsigned v = static_cast<unsigned>(c.type) << 4;
    if (c.anticlockwise) v |= 0x80;
    v |= static_cast<unsigned>(std::clamp(c.speed, 0, 2));
    if (c.red) v |= 0x08;
    if (c.twoColors) v |= 0x04;
    return static_cast<std::uint8_t>(v);
}

int BorderSampleSide(int areaSide) {
    // Half the side, rounded up, then rounded up to a multiple of 8; e.g. side 37 gives 19, then
    // 24.
    const int half = (std::max(0, areaSide) + 1) / 2;
    return (half + 7) / 8 * 8;
}

void ProgramPaneRules::SetClearsPreviousDisplay(tagProgramBody& p, bool clears) {
    // The bit is inverted: clear means the previous display is cleared, set means it is not.
    p.DISPATTR = static_cast<std::uint8_t>(clears ? (p.DISPATTR & 0x7F) : (p.DISPATTR | 0x80));
}

bool ProgramPaneRules::NormaliseMode(tagProgramBody& p) {
    // Modes 0 to 3 are kept; anything higher is reset to 0 and reported as a change.
    if (p.SHOWMODE <= 3) return false;
    p.SHOWMODE = 0;
    return true;
}

int ProgramPaneRules::PlayTimeShown(const tagProgramBody& p) {
    // A stored play time of 0 means none is set, so the pane shows the default instead.
    return p.PLAYTIME != 0 ? p.PLAYTIME : kDefaultPlayTimeShown;
}

int ProgramPaneRules::ClampLoopCount(int entry) {
    return std::clamp(entry, 1, 254);
}

int ProgramPaneRules::ClampPlayTime(int entry) {
    return std::clamp(entry, 1, 65526);
}

void ProgramPaneRules::ChooseRepeat(tagProgramBody& p, int loopEntry) {
    // Repeat mode is recorded as a zero PLAYTIME next to a loop count of 1 to 254.
    p.PLAYTIME = 0;
    p.LOOPCNT = static_cast<std::uint8_t>(ClampLoopCount(loopEntry));
}

void ProgramPaneRules::ChoosePlayTime(tagProgramBody& p, int playTimeEntry) {
    p.PLAYTIME = static_cast<std::uint16_t>(ClampPlayTime(playTimeEntry));
}

void ProgramPaneRules::SetPeriodOn(tagProgramBody& p, bool on) {
    // TIMESCH[0] holds the period switch in bit 8 and weekdays in bits 0 to 6, day 0 at bit 0.
    p.TIMESCH[0] =
        static_cast<std::uint16_t>(on ? (p.TIMESCH[0] | 0x100) : (p.TIMESCH[0] & ~0x100u));
}

void ProgramPaneRules::SetWeekDay(tagProgramBody& p, int day, bool on) {
    if (day < 0 || day > 6) return;
    const unsigned bit = 1u << day;
    p.TIMESCH[0] = static_cast<std::uint16_t>(on ? (p.TIMESCH[0] | bit) : (p.TIMESCH[0] & ~bit));
}

namespace {
std::uint16_t HourMinute(int hour, int minute) {
    // Hour goes to the high byte and minute to the low byte after clamping; e.g. 13:45 gives
    // 0x0D2D.
    return static_cast<std::uint16_t>((std::clamp(hour, 0, 23) << 8) | std::clamp(minute, 0, 59));
}
} // namespace

void ProgramPaneRules::SetBegin(tagProgramBody& p, int hour, int minute) {
    p.TIMESCH[1] = HourMinute(hour, minute);
}

void ProgramPaneRules::SetEnd(tagProgramBody& p, int hour, int minute) {
    p.TIMESCH[2] = HourMinute(hour, minute);
}

std::string ProgramPaneRules::TimeText(std::uint16_t hm) {
    char buf[16];
    // Out-of-range stored bytes display as 23 or 59.
    std::snprintf(buf, sizeof buf, "%02d:%02d", std::min(hm >> 8, 23), std::min(hm & 0xFF, 59));
    return buf;
}

int RepeatEntry(std::uint16_t actTime) {
    // The pane shows ACTTIME plus one, capped at 1000; ActTimeFromRepeat reverses this.
    return std::min(static_cast<int>(actTime) + 1, 1000);
}

std::uint16_t ActTimeFromRepeat(int entry) {
    return static_cast<std::uint16_t>(std::clamp(entry, 1, 1000) - 1);
}

int GifDurationHundredths(const std::vector<int>& delays) {
    int sum = 0;
    for (int d : delays)
        sum += d <= 0 ? 10 : (d >= 256 ? 255 : d);
    return sum;
}

std::string HundredthsText(long long h) {
    char buf[32];
    // e.g. 1234 gives "12.34".
    std::snprintf(buf, sizeof buf, "%lld.%02lld", h / 100, h % 100);
    return buf;
}

std::int32_t RichTextPaneRules::WithRowSpacingOn(std::int32_t t, bool on) {
    const auto u = static_cast<std::uint32_t>(t);
    // Bit 24 switches row spacing on.
    return static_cast<std::int32_t>(on ? (u | (1u << 24)) : (u & ~(1u << 24)));
}

std::int32_t RichTextPaneRules::WithRowHeight(std::int32_t t, int rows) {
    const auto u = static_cast<std::uint32_t>(t);
    // Row height sits in the low 16 bits, clamped to kMinRow..kMaxRow; the upper half is kept.
    const auto r = static_cast<std::uint32_t>(std::clamp(rows, kMinRow, kMaxRow));
    return static_cast<std::int32_t>((u & 0xFFFF0000u) | r);
}

std::int32_t RichTextPaneRules::WithYOffset(std::int32_t t, int offset) {
    const auto u = static_cast<std::uint32_t>(t);
    const auto o = static_cast<std::uint32_t>(std::clamp(offset, 0, kMaxYOffset));
    // Y offset sits in bits 16 to 23 and is replaced without touching row height or bit 24.
    return static_cast<std::int32_t>((u & ~0x00FF0000u) | (o << 16));
}

bool RichTextPaneRules::Normalise(std::int32_t& t) {
    const std::int32_t before = t;
    // An out-of-range row height falls back to kDefaultRow and an oversized offset to 0; the
    // comparison with before reports whether either changed.
    if (RowHeight(t) < kMinRow || RowHeight(t) > kMaxRow) t = WithRowHeight(t, kDefaultRow);
    if (YOffset(t) > kMaxYOffset) t = WithYOffset(t, 0);
    return t != before;
}

std::string RichTextPaneRules::RtfOf(const ContentBlock& block) {
    // The payload starts with a 4-byte little-endian length that counts the text and its
    // terminator.
    const auto b = block.bytes();
    if (b.size() < 4) return {};
    std::uint32_t n = 0;
    for (int i = 3; i >= 0; --i)
        n = (n << 8) | b[static_cast<std::size_t>(i)];
    const std::size_t avail = b.size() - 4;
    // The length is capped at the bytes present, and the text stops at the first NUL.
    const std::size_t len = std::min<std::size_t>(n, avail);
    std::string s(reinterpret_cast<const char*>(b.data() + 4), len);
    if (const auto nul = s.find('\0'); nul != std::string::npos) s.resize(nul);
    return s;
}

bool RichTextPaneRules::StoreRtf(ContentBlock& block, std::string_view rtf) {
    const std::size_t n = rtf.size() + 1; // with its NUL
    // Fails without touching the block when header, text and terminator exceed its capacity.
    if (4 + n > block.capacity()) return false;
    std::vector<std::uint8_t> b(4 + n, 0);
    for (int i = 0; i < 4; ++i)
        b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(n >> (8 * i));
    std::memcpy(b.data() + 4, rtf.data(), rtf.size());
    block.assign(b);
    return true;
}

std::uint8_t TextModeRules::CellSize(const ContentBlock& block) {
    // Byte 2 gives the cell size: 6 selects six-byte cells, any other value three-byte cells.
    return block.at(2) == 6 ? 6 : 3;
}

std::vector<TextCell> TextModeRules::Cells(const ContentBlock& block) {
    const std::size_t size = CellSize(block);
    // Bytes 0 and 1 hold the cell count, little-endian; reading stops at what fits in the capacity
    // after the 3-byte header.
    const std::size_t count = static_cast<std::size_t>(block.at(0) | (block.at(1) << 8));
    const std::size_t room = block.capacity() > 3 ? (block.capacity() - 3) / size : 0;
    std::vector<TextCell> cells;
    for (std::size_t i = 0; i < std::min(count, room); ++i) {
        const std::size_t at = 3 + i * size;
        TextCell c;
        // A cell is its attribute bytes (one for size 3, four for size 6), then the lead byte,
        // then the character byte.
        for (std::size_t k = 0; k + 2 < size; ++k)
            c.attr[k] = block.at(at + k);
        c.lead = block.at(at + size - 2);
        c.ch = block.at(at + size - 1);
        cells.push_back(c);
    }
    return cells;
}

bool TextModeRules::StoreCells(ContentBlock& block, const std::vector<TextCell>& cells,
                               std::uint8_t cellSize) {
    const std::size_t size = cellSize == 6 ? 6 : 3;
    // Fails when the count does not fit 16 bits or the cells overflow the capacity; otherwise the
    // header is rebuilt from the count and size written.
    if (cells.size() > 0xFFFF || 3 + cells.size() * size > block.capacity()) return false;
    std::vector<std::uint8_t> b = {static_cast<std::uint8_t>(cells.size()),
                                   static_cast<std::uint8_t>(cells.size() >> 8),
                                   static_cast<std::uint8_t>(size)};
    for (const TextCell& c : cells) {
        for (std::size_t k = 0; k + 2 < size; ++k)
            b.push_back(c.attr[k]);
        b.push_back(c.lead);
        b.push_back(c.ch);
    }
    block.assign(b);
    return true;
}

std::int32_t TextModeRules::WithLineSpacing(std::int32_t t, int pixels) {
    const auto u = static_cast<std::uint32_t>(t);
    // Line spacing occupies bits 20 to 23, so pixels are clamped to 0..15.
    const auto p = static_cast<std::uint32_t>(std::clamp(pixels, 0, 15));
    return static_cast<std::int32_t>((u & ~0x00F00000u) | (p << 20));
}

void TextModeRules::SetSizeBits(std::vector<TextCell>& cells, int sizeIndex) {
    // The size index replaces the low three bits of every cell's first attribute byte.
    const auto bits = static_cast<unsigned>(std::clamp(sizeIndex, 0, 7));
    for (TextCell& c : cells)
        c.attr[0] = static_cast<std::uint8_t>((c.attr[0] & ~7u) | bits);
}

std::vector<TextCell> TextModeRules::CellsForText(const std::vector<TextCell>& old,
                                                  std::string_view bytes, bool doubleByte) {
    std::vector<TextCell> cells;
    TextCell model;
    model.attr[0] = 0x12;
    // New cells past the old ones copy the last old cell, or a default attribute when there were
    // none.
    if (!old.empty()) model = old.back();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Cell k reuses old cell k when it exists, so retyped text keeps its per-character
        // attributes.
        TextCell c = cells.size() < old.size() ? old[cells.size()] : model;
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        // In double-byte mode a byte of 0x81 or more with a byte after it forms one cell with a
        // lead byte; e.g. bytes 0x41 0xB0 0xA1 give two cells, and a lone trailing high byte
        // becomes a single-byte cell.
        if (doubleByte && b >= 0x81 && i + 1 < bytes.size()) {
            c.lead = b;
            c.ch = static_cast<std::uint8_t>(bytes[++i]);
        } else {
            c.lead = 0;
            c.ch = b;
        }
        cells.push_back(c);
    }
    return cells;
}

namespace {
// Style values in list order; StyleIndex compares only the bits under kStyleMask.
constexpr std::array<std::uint16_t, 8> kStyles = {0x1000, 0x2000, 0x3000, 0x0800,
                                                  0x1800, 0x2800, 0x3800, 0x0000};
constexpr const char* kShortDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kLongDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                     "Thursday", "Friday", "Saturday"};
constexpr const char* kShortMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kLongMonths[] = {"January",   "February", "March",    "April",
                                       "May",       "June",     "July",     "August",
                                       "September", "October",  "November", "December"};

int WeekdayOf(int year, int month, int day) {
    int m = month, y = year;
    if (m < 3) {
        m += 12;
        y -= 1;
    }
    // January and February count as months 13 and 14 of the previous year; the result 0 is Sunday,
    // e.g. 2024-01-01 gives 1, Monday.
    return ((13 * m + 8) / 5 + y / 4 + y / 400 + y + day - y / 100) % 7;
}
} // namespace

std::uint16_t ClockPaneRules::StyleValue(int listIndex) {
    // Out-of-range indexes clamp to the first or last style.
    return kStyles[static_cast<std::size_t>(std::clamp(listIndex, 0, kStyleCount - 1))];
}

int ClockPaneRules::StyleIndex(std::uint16_t showMode) {
    const auto v = static_cast<std::uint16_t>(showMode & kStyleMask);
    for (std::size_t i = 0; i < kStyles.size(); ++i)
        if (kStyles[i] == v) return static_cast<int>(i);
    // Unmatched style bits read as the first style.
    return 0;
}

std::uint16_t ClockPaneRules::WithStyle(std::uint16_t showMode, int listIndex) {
    return static_cast<std::uint16_t>((showMode & ~kStyleMask) | StyleValue(listIndex));
}

std::uint16_t ClockPaneRules::WithBit(std::uint16_t showMode, int bit, bool on) {
    // Bits outside 0..15 leave the value unchanged.
    if (bit < 0 || bit > 15) return showMode;
    const unsigned b = 1u << bit;
    return static_cast<std::uint16_t>(on ? (showMode | b) : (showMode & ~b));
}

std::string ClockPaneRules::StyleSample(int listIndex, int year, int month, int day, int hour,
                                        int minute, std::uint16_t fontLib) {
    // Only month is clamped, for the name tables; day, hour and minute are printed as given.
    month = std::clamp(month, 1, 12);
    const int wd = WeekdayOf(year, month, day);
    const char* sd = kShortDays[wd];
    const char* ld = kLongDays[wd];
    const char* sm = kShortMonths[month - 1];
    const char* lm = kLongMonths[month - 1];
    char buf[96];
    switch (std::clamp(listIndex, 0, kStyleCount - 1)) {
    case 0:
        std::snprintf(buf, sizeof buf, "%d-%02d-%2d %s. %2d:%02d", year, month, day, sd, hour,
                      minute);
        break;
    case 1:
        std::snprintf(buf, sizeof buf, "%s,%s %02d,%d %2d:%02d", sd, sm, day, year, hour, minute);
        break;
    case 2:
        std::snprintf(buf, sizeof buf, "%s,%d/%02d/%d %2d:%02d", sd, month, day, year, hour,
                      minute);
        break;
    case 3:
        std::snprintf(buf, sizeof buf, "%s,%02d/%02d/%d %2d:%02d", sd, day, month, year, hour,
                      minute);
        break;
    case 4:
        std::snprintf(buf, sizeof buf, "%s,%02d %s %d %2d:%02d", ld, day, lm, year, hour, minute);
        break;
    case 5:
        std::snprintf(buf, sizeof buf, "%s,%s %02d,%d %2d:%02d", ld, lm, day, year, hour, minute);
        break;
    case 6:
        std::snprintf(buf, sizeof buf, "%d/%02d/%02d,%s. %2d:%02d", year, month, day, sd, hour,
                      minute);
        break;
    default:
        // The last style shows a language name instead of a date for the listed double-byte font
        // libraries.
        if (fontLib == kFontGb2312 || fontLib == kFontBig5) return "Chinese";
        if (fontLib == kFontKsc5601) return "Korean";
        if (fontLib == kFontShiftJis) return "Japanese";
        std::snprintf(buf, sizeof buf, "%d.%02d.%02d %s %2d:%02d", year, month, day, sd, hour,
                      minute);
        break;
    }
    return buf;
}

std::string ClockPaneRules::AdjustText(std::int32_t minutes) {
    const long long m = minutes;
    // The sign and the absolute value are formatted separately; e.g. -95 gives " -01:35".
    const long long a = m < 0 ? -m : m;
    char buf[32];
    std::snprintf(buf, sizeof buf, " %c%02lld:%02lld", m < 0 ? '-' : '+', a / 60, a % 60);
    return buf;
}

bool SensorPaneRules::HumidityAllowed(const tagScreenInfo* s) {
    if (!s) return false;
    // Type 7 screens always allow humidity; type 6 only for two model values.
    return s->TYPE == 7 || (s->TYPE == 6 && (s->MODEL == 0x5200 || s->MODEL == 0x5201));
}

bool SensorPaneRules::Normalise(tagActorBody& item, const tagScreenInfo* screen) {
    // Modes above 1 need humidity support, so they fall back to 0 on other or missing screens.
    if (item.SHOWMODE > 1 && !HumidityAllowed(screen)) {
        item.SHOWMODE = 0;
        return true;
    }
    return false;
}

bool TimeCounterPaneRules::InsertTag(std::string& text, std::size_t position, int tag) {
    // Unknown tags and inserts that would pass kMaxContent are refused; a position past the end
    // appends.
    if (tag < 0 || tag >= static_cast<int>(kTags.size())) return false;
    const std::string_view t = kTags[static_cast<std::size_t>(tag)];
    if (text.size() + t.size() > kMaxContent) return false;
    text.insert(std::min(position, text.size()), t);
    return true;
}

void TimeCounterPaneRules::SetBaseDate(tagActorBody& item, int year, int month, int day) {
    // TCBASE[0..5] hold year, month, day, hour, minute and second; day is not checked against the
    // month.
    item.TCBASE[0] = static_cast<std::uint16_t>(std::clamp(year, 1, 9999));
    item.TCBASE[1] = static_cast<std::uint16_t>(std::clamp(month, 1, 12));
    item.TCBASE[2] = static_cast<std::uint16_t>(std::clamp(day, 1, 31));
}

void TimeCounterPaneRules::SetBaseTime(tagActorBody& item, int hour, int minute, int second) {
    item.TCBASE[3] = static_cast<std::uint16_t>(std::clamp(hour, 0, 23));
    item.TCBASE[4] = static_cast<std::uint16_t>(std::clamp(minute, 0, 59));
    item.TCBASE[5] = static_cast<std::uint16_t>(std::clamp(second, 0, 59));
}

void WorkCounterPaneRules::SetWeekDay(tagActorBody& item, int day, bool on) {
    if (day < 0 || day > 6) return;
    // Weekday bits 0 to 6 of SHOWMODE reuse the clock bit helper.
    item.SHOWMODE = ClockPaneRules::WithBit(item.SHOWMODE, day, on);
}

namespace {
void StoreStart(tagActorBody& item, int start) {
    const auto u = static_cast<std::uint32_t>(item.TXT2IMG);
    // The start hour is kept in bits 3 to 7 of TXT2IMG.
    item.TXT2IMG =
        static_cast<std::int32_t>((u & ~0xF8u) | (static_cast<std::uint32_t>(start) << 3));
}
} // namespace

void WorkCounterPaneRules::SetHoursOfDay(tagActorBody& item, int hours) {
    // Unlisted hour counts become 8; hours go to the high byte of SHOWMODE, the weekday bits stay
    // in the low byte, and a start that would run past 24 is moved back.
    if (std::find(kHoursChoices.begin(), kHoursChoices.end(), hours) == kHoursChoices.end())
        hours = 8;
    item.SHOWMODE =
        static_cast<std::uint16_t>((item.SHOWMODE & 0x00FFu) | (static_cast<unsigned>(hours) << 8));
    if (StartHour(item.TXT2IMG) + hours > 24) StoreStart(item, 24 - hours);
}

void WorkCounterPaneRules::SetStartHour(tagActorBody& item, int start) {
    start = std::clamp(start, 0, kMaxStart);
    const int hours = HoursOfDay(item.SHOWMODE);
    // e.g. with 10 hours the latest start is 14.
    if (start + hours > 24) start = 24 - hours;
    StoreStart(item, std::max(0, start));
}

int WorkCounterPaneRules::PointSize(const tagLogFont& font) {
    const int h = font.height < 0 ? -font.height : font.height;
    // Converts a font height, taken as pixels at 96 per inch, to points rounded to nearest; e.g.
    // height -16 gives 12.
    return (h * 72 + 48) / 96;
}

void WorkCounterPaneRules::SetPointSize(tagLogFont& font, int points) {
    points = std::clamp(points, 1, 1000);
    // The reverse stores a negative height; e.g. 12 points gives -16.
    font.height = -((points * 96 + 36) / 72);
}

void ConvertTimeItem(tagActorBody& item, std::uint16_t kind) {
    // Other kinds and conversions to the same kind return early, so existing settings survive.
    if (kind != ACT_CLOCK && kind != ACT_TIMECOUNTER && kind != ACT_WORKCOUNTER) return;
    if (item.ACTTYPE == kind) return;
    item.ACTTYPE = kind;
    item.TIMEADJ = 0;
    item.TCMODE = 0;
    switch (kind) {
    case ACT_CLOCK:
        SetFieldText(item.MEDIA, "");
        item.SHOWMODE = 0x57F | ClockPaneRules::StyleValue(0);
        break;
    case ACT_TIMECOUNTER:
        SetFieldText(item.MEDIA, "{!d}days");
        item.SHOWMODE = 0;
        break;
    default: // work counter: Monday to Friday, 8 hours from 8 o'clock
        SetFieldText(item.MEDIA, "");
        // 0x083E puts 8 hours in the high byte and weekday bits 1 to 5 in the low byte; the start
        // hour 8 goes to bits 3 and up of TXT2IMG.
        item.SHOWMODE = 0x083E;
        item.TXT2IMG = 8 << 3;
        break;
    }
}

} // namespace lumivo
