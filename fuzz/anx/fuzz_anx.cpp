// Animation files from outside: loading never reads out of bounds, a loaded file's frames
// decode or fail cleanly, and a decoded frame has the file's size.
#include "../file_path.h"
#include "render/anx/anx.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lumivo;
    anx::Reader fromBytes;
    const bool ok = bool(fromBytes.loadBytes({data, size}));
    anx::Reader fromFile;
    if (bool(fromFile.loadFile(fuzz::inputFile("in.anx", data, size))) != ok) std::abort();
    if (!ok) return 0;
    // Frames up to 4096 x 4096 are allowed; decoding a few keeps each run short.
    const uint32_t frames = std::min<uint32_t>(fromBytes.frameCount(), 8);
    for (uint32_t i = 0; i < frames; ++i) {
        Surface a, b;
        uint32_t da = 0, db = 0;
        const bool okA = bool(fromBytes.frame(i, a, da));
        const bool okB = bool(fromFile.frame(i, b, db));
        if (okA != okB || !(a == b) || da != db) std::abort();
        if (okA && (a.width() != fromBytes.width() || a.height() != fromBytes.height()))
            std::abort();
    }
    return 0;
}
