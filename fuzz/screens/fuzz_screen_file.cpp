// Any bytes read as a screen file: every accepted record is in range, and what is written back
// reads as the same table without further change.
#include "screens/models.h"
#include "screens/screen_data.h"
#include "screens/screen_file.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

void checkTable(const lumivo::CScreenData& t) {
    using namespace lumivo;
    check(t.Count() >= 0 && t.Count() <= kMaxScreens);
    for (int i = 0; i < t.Count(); ++i) {
        const tagScreenInfo& s = t.Screen(i);
        const tagCommInfo& c = t.Comm(i);
        check(IsKestrelType(s.TYPE));
        check(s.WIDTH >= 8 && s.WIDTH % 8 == 0);
        check(s.HEIGHT >= 1);
        check(s.NUMBER >= 1 && s.NUMBER <= 254);
        check(FindScreenModel(s.MODEL) != nullptr);
        check(::strnlen(s.SCRNAME, sizeof s.SCRNAME) < sizeof s.SCRNAME);
        check(::strnlen(c.GPRSID, sizeof c.GPRSID) < sizeof c.GPRSID);
        check(::strnlen(c.DOMAIN, sizeof c.DOMAIN) < sizeof c.DOMAIN);
        check(::strnlen(c.USERNAME, sizeof c.USERNAME) < sizeof c.USERNAME);
        check(::strnlen(c.PASSWORD, sizeof c.PASSWORD) < sizeof c.PASSWORD);
        check(c.waitMs < 0 || c.waitMs >= 500);
        check(s.TYPE != kScreenTypeKestrelF || !c.SPECIAL);
        (void)ScreenLabel(s);
        (void)RouteText(c);
        (void)TooLarge(s);
    }
    for (int i = t.Count(); i < kMaxScreens; i += 97)
        check(t.Screen(i) == MakeResetScreenInfo() && t.Comm(i) == MakeResetCommInfo());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lumivo;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    CScreenData first;
    ReadScreenFileBytes(bytes, first);
    checkTable(first);
    (void)first.HasIdProblem(6);
    (void)first.NextFreeNumber(1, 6);

    // Once written, a table reads back unchanged: same count, nothing left to normalise, and the
    // same file when written again (whitespace a cut leaves at a text's end is dropped on reading).
    const std::string once = WriteScreenFileBytes(first);
    CScreenData second;
    check(!ReadScreenFileBytes(once, second));
    check(second.Count() == first.Count());
    checkTable(second);
    check(WriteScreenFileBytes(second) == once);
    return 0;
}
