/*
 * Tells whether a play list's timed programs leave a gap in the week. Each enabled period is split
 * into minute spans on every week day its flags select. A day counts as covered when a begin equal
 * to end marked it whole, or when its spans, sorted and merged from the earliest one, run without
 * a break from minute 0 to 1440. A program without an enabled period, or a 256th program with one,
 * ends the check with true.
 */
#include "controller/make/coverage.h"

#include <algorithm>

namespace lumivo::make {

namespace {
constexpr int kDay = 24 * 60;
int minutes(uint16_t hm) {
    // High byte hours, low byte minutes. Example: 0x091E gives 9 * 60 + 30 = 570.
    return (hm >> 8) * 60 + (hm & 0xFF);
}
struct Span {
    int begin, end;
};
} // namespace

bool CoverageCheck(const std::vector<ProgramPeriod>& programs) {
    std::vector<Span> days[7];
    bool whole[7] = {};
    int withPeriods = 0;
    for (const ProgramPeriod& p : programs) {
        if (!(p.flags & 0x100) || ++withPeriods > 255) return true;
        const int b = minutes(p.begin), e = minutes(p.end);
        for (int d = 0; d < 7; ++d) {
            if (!(p.flags & (1u << d))) continue;
            if (b == e) {
                whole[d] = true;
            } else if (b > e) {
                days[d].push_back({b, kDay});
                if (e != 0) days[d].push_back({0, e});
            } else {
                days[d].push_back({b, e});
            }
        }
    }
    for (int d = 0; d < 7; ++d) {
        if (whole[d]) continue;
        auto& spans = days[d];
        if (spans.empty()) return false;
        std::sort(spans.begin(), spans.end(),
                  [](const Span& x, const Span& y) { return x.begin < y.begin; });
        Span first = spans.front();
        // Merging stops at the first gap. Spans that only touch, with begin equal to the previous
        // end, still join.
        for (std::size_t i = 1; i < spans.size() && spans[i].begin <= first.end; ++i)
            first.end = std::max(first.end, spans[i].end);
        if (first.begin != 0 || first.end < kDay) return false;
    }
    return true;
}

} // namespace lumivo::make
