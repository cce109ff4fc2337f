// Any bytes through the KEY=value toolkit: split into lines, each matched against a key table,
// its value trimmed every way and read as numbers. Checks the results stay inside their input
// and agree with each other.
#include "base/keyvalue.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string_view>

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

// True when part lies inside whole.
bool Inside(std::string_view part, std::string_view whole) {
    return part.empty() || (part.data() >= whole.data() &&
                            part.data() + part.size() <= whole.data() + whole.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lumivo;
    constexpr std::string_view kKeys[] = {"TYPE", "WIDTH", "HEIGHT", "SCRNAME", "T", "MEDIA"};
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The first byte picks the longest line kept.
    const std::size_t maxLength = size ? data[0] % 64 + 1 : 1;
    std::string_view rest = bytes;
    std::string_view line;
    std::size_t lines = 0;
    while (NextLine(rest, line, maxLength)) {
        Check(Inside(line, bytes) && line.size() <= maxLength && Inside(rest, bytes));
        Check(line.find('\n') == std::string_view::npos);
        Check(++lines <= size);

        const int key = MatchKey(line, kKeys);
        static const KeyTable table(kKeys);
        Check(table.match(line) == key);
        Check(key >= -1 && key < static_cast<int>(std::size(kKeys)));
        if (key >= 0) Check(line.starts_with(kKeys[key]));
        for (int i = 0; i < key; ++i)
            Check(!line.starts_with(kKeys[i]));

        const std::string_view value = ValueOf(line, key >= 0 ? kKeys[key].size() : 0);
        Check(Inside(value, line));
        // Each trim keeps a middle part of the value whose ends its rule does not take.
        const std::string_view ws = TrimWhitespace(value);
        const std::string_view blanks = TrimBlanks(value);
        const std::string_view spaces = TrimSpaces(value);
        Check(Inside(ws, value) && Inside(blanks, value) && Inside(spaces, value));
        Check(ws.empty() || (!IsWhitespace(ws.front()) && !IsWhitespace(ws.back())));
        Check(blanks.empty() || (!IsBlank(blanks.front()) && !IsBlank(blanks.back())));
        Check(spaces.empty() || (spaces.front() != ' ' && spaces.back() != ' '));
        Check(ws.size() <= blanks.size() && blanks.size() <= spaces.size());

        // Numbers in a row, as a list of them is read.
        std::size_t pos = 0;
        for (int n = 0; n < 16; ++n) {
            const LeadingInt r = ReadLeadingInt(value, pos);
            Check(r.end <= value.size());
            if (!r.found) {
                Check(r.value == 0 && r.end == pos);
                break;
            }
            Check(r.end > pos);
            pos = r.end;
        }
        const std::int64_t wide = LeadingInt64(value);
        const std::int32_t narrow = LeadingInt32(value);
        Check(narrow == std::clamp<std::int64_t>(wide, std::numeric_limits<std::int32_t>::min(),
                                                 std::numeric_limits<std::int32_t>::max()));
    }
    Check(rest.empty());
    return 0;
}
