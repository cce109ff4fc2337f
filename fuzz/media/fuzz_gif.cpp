// GIFs from outside: the block scan (frames, delays, disposal) and the frame composer never
// read or write out of bounds, and every frame they report stays inside what they promised.
#include "render/picture/gif_reader.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lumivo::picture;
    // A small budget keeps each run quick; the limits are the same code at any budget.
    constexpr int64_t kBudget = int64_t{1} << 16;
    GifInfo info;
    if (!scanGif({data, size}, info, kBudget)) return 0;
    if (info.width <= 0 || info.height <= 0 || int64_t{info.width} * info.height > kBudget)
        std::abort();
    for (const GifFrameInfo& f : info.frames) {
        if (f.descriptor >= size || f.disposal > 7) std::abort();
        const uint32_t ms = gifDelayMs(f.storedDelay);
        if (ms < 10 || ms > 2550 || ms % 10 != 0) std::abort();
    }
    GifComposer composer;
    if (!composer.open(std::string(reinterpret_cast<const char*>(data), size), kBudget))
        std::abort(); // the same bytes scanned once already
    int drawn = 0;
    while (drawn < 64 && composer.composeNext())
        ++drawn;
    if (composer.canvas().width() != info.width || composer.canvas().height() != info.height)
        std::abort();
    if (composer.nextFrame() != drawn) std::abort();
    composer.rewind();
    if (composer.frameCount() > 0 && drawn > 0 && !composer.composeNext()) std::abort();
    return 0;
}
