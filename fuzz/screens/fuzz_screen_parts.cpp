// Any bytes read as a parts text and as a "default.parts" quick-setting file.
#include "screens/screen_parts.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lumivo;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto parts = ParseParts(bytes);
    if (parts.size() > kMaxScreenParts) std::abort();
    if (ParseParts(FormatParts(parts)) != parts) std::abort();
    for (const tagBLOCK& b : parts)
        (void)PartRowLabel(1, b, 128, 64);

    // The first four bytes pick a screen size, the rest is the quick-setting file.
    if (size >= 4) {
        const int width = (data[0] | data[1] << 8) & 0x1FFF;
        const int height = (data[2] | data[3] << 8) & 0x1FFF;
        if (const auto text = QuickSettingParts(bytes.substr(4), width, height)) {
            const auto corners = ParseParts(*text);
            if (corners.size() != 4) std::abort();
            for (const tagBLOCK& b : corners)
                if (!PartFits(b, width, height)) std::abort();
        }
    }
    return 0;
}
