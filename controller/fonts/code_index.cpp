/*
 * Turns two-byte codes into glyph indices. GB2312, the GBK extension and Shift JIS are computed
 * directly from lead and trail. Big5 and HKSCS search a RangeTable built once, on first use, from
 * inclusive code ranges. KS C 5601 walks a constant row table. A code outside a set's ranges gives
 * -1.
 */
#include "controller/fonts/code_index.h"

#include <algorithm>
#include <array>
#include <vector>

namespace lumivo {

namespace {

struct Split {
    unsigned lead, trail;
};
Split split(uint32_t code) {
    return {(code >> 8) & 0xFFu, code & 0xFFu};
}

struct Range {
    uint32_t first, last;
};

// Ranges in index order; the index of a code is the count of every earlier range plus its
// offset inside its own range.
class RangeTable {
public:
    // starts_[k] is the number of codes in every range before k, so the index of a code is starts_
    // plus its offset. The ranges must be ascending and must not overlap for the binary search in
    // index().
    explicit RangeTable(std::vector<Range> ranges) : ranges_(std::move(ranges)) {
        int total = 0;
        for (auto& r : ranges_) {
            starts_.push_back(total);
            total += static_cast<int>(r.last - r.first + 1);
        }
        total_ = total;
    }
    // The range searched is the last one whose first code is not above the code.
    int index(uint32_t code) const {
        auto it = std::upper_bound(ranges_.begin(), ranges_.end(), code,
                                   [](uint32_t c, const Range& r) { return c < r.first; });
        // The code lies below the first range.
        if (it == ranges_.begin()) return -1;
        --it;
        // The code falls in a gap after the range whose first code is below it.
        if (code > it->last) return -1;
        return starts_[static_cast<size_t>(it - ranges_.begin())] +
               static_cast<int>(code - it->first);
    }
    int total() const { return total_; }

private:
    std::vector<Range> ranges_;
    std::vector<int> starts_;
    int total_ = 0;
};

const RangeTable& big5Table() {
    static const RangeTable table = [] {
        std::vector<Range> r;
        // Each regular lead has trails 40-7E (63) and A1-FE (94), which gives 157. Leads A3 and C8
        // are shorter (95 and 114). 87 × 157 + 95 + 114 = 13868, the kBig5Glyphs count.
        for (uint32_t lead = 0xA1; lead <= 0xF9; ++lead) {
            const uint32_t base = lead << 8;
            if (lead == 0xA3) {
                r.push_back({0xA340, 0xA37E});
                r.push_back({0xA3A1, 0xA3BF});
                r.push_back({0xA3E1, 0xA3E1});
            } else if (lead == 0xC8) {
                r.push_back({0xC840, 0xC87E});
                r.push_back({0xC8A1, 0xC8D3});
            } else {
                r.push_back({base | 0x40, base | 0x7E});
                r.push_back({base | 0xA1, base | 0xFE});
            }
        }
        return RangeTable(std::move(r));
    }();
    return table;
}

const RangeTable& hkscsTable() {
    static const RangeTable table = [] {
        // The ranges are appended in ascending code order, as the binary search needs. F9D6-F9FE
        // is placed before the FA leads for that reason.
        std::vector<Range> r = {
            {0x8740, 0x8779}, {0x8840, 0x887E}, {0x88A1, 0x88AA}, {0x8940, 0x897E},
            {0x89A1, 0x89A6}, {0x89AB, 0x89FE}, {0x8A40, 0x8A7E}, {0x8AA1, 0x8AAA},
            {0x8AAC, 0x8AB0}, {0x8AB2, 0x8AB9}, {0x8ABB, 0x8ADC}, {0x8ADF, 0x8AF4},
            {0x8AF6, 0x8AFE}, {0x8B40, 0x8B7E}, {0x8BA1, 0x8BFD}, {0x8C40, 0x8C7E},
            {0x8CA1, 0x8CFE}, {0x8D40, 0x8D7E}, {0x8DA1, 0x8DFE}, {0x8E40, 0x8E7D},
            {0x8EA1, 0x8EFE}, {0x8F40, 0x8F7E}, {0x8FA1, 0x8FFD},
        };
        for (uint32_t lead = 0x90; lead <= 0xA0; ++lead) {
            r.push_back({lead << 8 | 0x40, lead << 8 | 0x7E});
            r.push_back({lead << 8 | 0xA1, lead << 8 | 0xFE});
        }
        for (Range x : {Range{0xC6A1, 0xC6CE}, Range{0xC6D0, 0xC6D2}, Range{0xC6D4, 0xC6D6},
                        Range{0xC6D8, 0xC6DD}, Range{0xC6E0, 0xC6FE}, Range{0xC740, 0xC77E},
                        Range{0xC7A1, 0xC7FE}, Range{0xC840, 0xC87E}, Range{0xC8A1, 0xC8A4},
                        Range{0xC8CD, 0xC8F1}, Range{0xC8F5, 0xC8FE}, Range{0xF9D6, 0xF9FE}})
            r.push_back(x);
        for (uint32_t lead = 0xFA; lead <= 0xFE; ++lead) {
            r.push_back({lead << 8 | 0x40, lead << 8 | 0x7E});
            r.push_back({lead << 8 | 0xA1, lead << 8 | 0xFE});
        }
        return RangeTable(std::move(r));
    }();
    return table;
}

// One row of the KS C 5601 / Unified Hangul table: leads first..last share a first index and
// a step; each trail range has its offset inside the lead.
struct KscTrail {
    unsigned first, last, offset;
};
struct KscRow {
    unsigned firstLead, lastLead;
    int firstIndex, step;
    std::array<KscTrail, 6> trails;
    int trailCount;
};

// 26 + 26 + 126 trails make 178 per lead, the step of the full rows.
constexpr KscTrail kStd1{0x41, 0x5A, 0}, kStd2{0x61, 0x7A, 26}, kStd3{0x81, 0xFE, 52};
constexpr std::array<KscTrail, 6> std3{{kStd1, kStd2, kStd3}};
// The standard trails with the last range cut at last. A lead using upper(0xE7) has 52 + 103 = 155
// codes.
constexpr std::array<KscTrail, 6> upper(unsigned last) {
    return {{kStd1, kStd2, {0x81, last, 52}}};
}
constexpr std::array<KscTrail, 6> kHanja{{{0xA1, 0xFE, 0}}};

// Rows run in ascending lead order. firstIndex is the running total: 15 leads × 178 = 2670 for row
// two, and 5874 + 155 = 6029 for the A3 row. A step of 0 is only used where the row has one lead.
// No row covers lead C9 or FE.
constexpr KscRow kKscRows[] = {
    {0x81, 0x8F, 0, 178, std3, 3},
    {0x90, 0x9F, 2670, 178, std3, 3},
    {0xA0, 0xA1, 5518, 178, std3, 3},
    {0xA2, 0xA2, 5874, 0, upper(0xE7), 3},
    {0xA3, 0xA4, 6029, 178, std3, 3},
    {0xA5,
     0xA5,
     6385,
     0,
     {{kStd1, kStd2, {0x81, 0xAA, 52}, {0xB0, 0xB9, 94}, {0xC1, 0xD8, 104}, {0xE1, 0xF8, 128}}},
     6},
    {0xA6, 0xA6, 6537, 0, upper(0xE4), 3},
    {0xA7, 0xA7, 6689, 0, upper(0xEF), 3},
    {0xA8, 0xA9, 6852, 178, std3, 3},
    {0xAA, 0xAA, 7208, 0, upper(0xF3), 3},
    {0xAB, 0xAB, 7375, 0, upper(0xF6), 3},
    {0xAC, 0xAC, 7545, 0, upper(0xC1), 3},
    {0xAD, 0xAF, 7662, 84, upper(0xA0), 3},
    {0xB0, 0xBF, 7914, 178, std3, 3},
    {0xC0, 0xC5, 10762, 178, std3, 3},
    {0xC6, 0xC6, 11830, 0, {{{0x41, 0x52, 0}, {0xA1, 0xFE, 18}}}, 2},
    {0xC7, 0xC8, 11942, 94, kHanja, 1},
    {0xCA, 0xCF, 12130, 94, kHanja, 1},
    {0xD0, 0xFD, 12694, 94, kHanja, 1},
};

} // namespace

int gb2312Index(uint32_t code) {
    if (code > 0xFFFF) return -1;
    auto [lead, trail] = split(code);
    if (trail < 0xA1 || trail > 0xFE) return -1;
    // Leads A1-A9 give 9 × 94 = 846 glyphs. Leads B0-F7 follow from 846, for a total of 846 + 72 ×
    // 94 = 7614.
    if (lead >= 0xA1 && lead <= 0xA9) return static_cast<int>((lead - 0xA1) * 94 + (trail - 0xA1));
    if (lead >= 0xB0 && lead <= 0xF7)
        return static_cast<int>(846 + (lead - 0xB0) * 94 + (trail - 0xA1));
    return -1;
}

int gbkExtIndex(uint32_t code) {
    if (code > 0xFFFF) return -1;
    auto [lead, trail] = split(code);
    // Trail 0x7F is never a code, and trails below 0x40 are never codes.
    if (trail == 0x7F || trail < 0x40) return -1;
    int base, perLead;
    unsigned firstLead;
    // 32 leads × 190 trails (40-FE without 7F) = 6080, the base of the second block. 85 leads × 96
    // then brings the total to 14240.
    if (lead >= 0x81 && lead <= 0xA0 && trail <= 0xFE) {
        base = 0, perLead = 190, firstLead = 0x81;
    } else if (lead >= 0xAA && lead <= 0xFE && trail <= 0xA0) {
        base = 6080, perLead = 96, firstLead = 0xAA;
    } else {
        return -1;
    }
    int index =
        base + static_cast<int>(lead - firstLead) * perLead + static_cast<int>(trail - 0x40);
    // Trails past 0x7F move down one to close the gap: 0x8180 gives 0x80 - 0x40 - 1 = 63.
    return trail >= 0x80 ? index - 1 : index;
}

int big5Index(uint32_t code) {
    if (code < 0xA140 || code > 0xFFFF) return -1;
    return big5Table().index(code);
}

int hkscsIndex(uint32_t code) {
    if (code > 0xFFFF) return -1;
    return hkscsTable().index(code);
}

int ksc5601Index(uint32_t code) {
    // Only codes with the high bit set, that is leads 0x80 and up, can match a row.
    if (code > 0xFFFF || !(code & 0x8000u)) return -1;
    auto [lead, trail] = split(code);
    for (const KscRow& row : kKscRows) {
        if (lead < row.firstLead || lead > row.lastLead) continue;
        for (int i = 0; i < row.trailCount; ++i) {
            const KscTrail& t = row.trails[static_cast<size_t>(i)];
            if (trail >= t.first && trail <= t.last)
                return row.firstIndex + static_cast<int>(lead - row.firstLead) * row.step +
                       static_cast<int>(t.offset + (trail - t.first));
        }
        // Rows do not share leads, so a trail outside this row's ranges ends the search.
        return -1;
    }
    return -1;
}

int sjisIndex(uint32_t code) {
    if (code > 0xFFFF) return -1;
    auto [lead, trail] = split(code);
    int ordinal;
    // Leads 81-9F are ordinals 0-30 and E0-FC continue at 31. Each lead has 188 slots: 40-7E (63)
    // then 80-FC (125), which skips 7F. 60 × 188 = 11280.
    if (lead >= 0x81 && lead <= 0x9F)
        ordinal = static_cast<int>(lead - 0x81);
    else if (lead >= 0xE0 && lead <= 0xFC)
        ordinal = static_cast<int>(lead - 0xE0) + 31;
    else
        return -1;
    if (trail >= 0x40 && trail <= 0x7E) return ordinal * 188 + static_cast<int>(trail - 0x40);
    if (trail >= 0x80 && trail <= 0xFC) return ordinal * 188 + 63 + static_cast<int>(trail - 0x80);
    return -1;
}

} // namespace lumivo
