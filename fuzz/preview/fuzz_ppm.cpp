// PPM pictures from outside, and every effect run over whatever they hold: the first three
// bytes choose the effect and the window size, the rest is the picture.
#include "preview/effects/effects.h"
#include "render/picture_io.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lumivo;
    if (size < 3) return 0;
    const int code = data[0];
    const int w = data[1] % 48, h = data[2] % 48;
    Surface page;
    if (!parsePpm({data + 3, size - 3}, page)) return 0;
    Surface again;
    if (!parsePpm(
            {reinterpret_cast<const uint8_t*>(formatPpm(page).data()), formatPpm(page).size()},
            again) ||
        !(again == page))
        std::abort();
    Surface surface(w, h, Rgb{1, 2, 3});
    effects::EffectWindow win;
    win.surface = &surface;
    win.page = &page;
    win.pageWidth = page.width();
    win.pageHeight = page.height() % 64; // scroll and snow extents need not match the picture
    win.pageBlank = code & 0x80;
    win.code = static_cast<uint16_t>(code & 0x7F);
    const effects::EffectStep step = effects::startPage(win, 6, 0);
    for (int n = 0; n < 2000 && !win.done; ++n) {
        win.step = n;
        step(&win);
    }
    return 0;
}
