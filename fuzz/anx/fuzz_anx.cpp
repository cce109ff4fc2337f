// Animation files from outside: loading never reads out of bounds, a loaded file's frames
// decode or fail cleanly, and a decoded frame has the file's size. Each input is tried as it
// is and once more with its size, table CRC and total duration made true, so that mutations
// reach the frame table and the frame decoders instead of stopping at the checksums.
#include "../file_path.h"
#include "render/anx/anx.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>
#include <zlib.h>

namespace {

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}
uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

void check(const std::vector<uint8_t>& bytes) {
    using namespace lumivo;
    anx::Reader fromBytes;
    const bool ok = bool(fromBytes.loadBytes(bytes));
    anx::Reader fromFile;
    if (bool(fromFile.loadFile(fuzz::inputFile("in.anx", bytes.data(), bytes.size()))) != ok)
        std::abort();
    if (!ok) return;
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
        if (!okA && !a.empty()) std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    check(bytes);
    if (size < 40 || size > 0xFFFFFFFFu) return 0;
    put32(bytes, 24, uint32_t(size));
    const uint32_t table = get32(bytes, 20);
    if (table <= size) {
        put32(bytes, 28, uint32_t(crc32(0, bytes.data() + table, uInt(size - table))));
        uint64_t total = 0;
        for (size_t at = table; at + 16 <= size; at += 16)
            total += get32(bytes, at + 8);
        put32(bytes, 32, uint32_t(std::min<uint64_t>(total, 0xFFFFFFFFu)));
    }
    check(bytes);
    return 0;
}
