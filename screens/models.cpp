#include "screens/models.h"

#include "screens/screen_info.h"

#include <array>

namespace lumivo {
namespace {

constexpr std::uint16_t kColorsF[] = {119, 115, 113};
constexpr std::uint16_t kColorsE[] = {119, 115, 113, 7, 3, 1};
constexpr std::uint16_t kColorsD[] = {1, 3, 7};
constexpr std::uint16_t kColorsMonoRG[] = {1, 3};

// Fields run code, family, name, width range, height range, area maximum, colours, default colour.
// Kestrel-E offers 1024 x 1024 but caps the area at 65536: 1024 x 64 fits, 1024 x 128 (131072)
// does not.
constexpr std::array<ScreenModel, 6> kModels = {{
    {kModelKestrelF, kScreenTypeKestrelF, "Kestrel-F", 16, 640, 8, 480, 307200, kColorsF, 119},
    {kModelKestrelE, kScreenTypeKestrel, "Kestrel-E", 16, 1024, 8, 1024, 65536, kColorsE, 119},
    {0x5201, kScreenTypeKestrel, "Kestrel-D", 16, 4096, 8, 2048, 524288, kColorsD, 7},
    {0x5202, kScreenTypeKestrel, "Kestrel-C", 16, 1024, 8, 1024, 32768, kColorsMonoRG, 3},
    {0x5203, kScreenTypeKestrel, "Kestrel-B", 16, 1024, 8, 1024, 16384, kColorsMonoRG, 3},
    {0x5204, kScreenTypeKestrel, "Kestrel-A", 16, 512, 8, 512, 8192, kColorsMonoRG, 3},
}};

constexpr ScreenModel kUnknownModel = {0, 6, "", 64, 64, 8, 8, 0, kColorsMonoRG, 3};

} // namespace

std::span<const ScreenModel> ScreenModels() {
    return kModels;
}

// The returned pointer refers to the static table and stays valid for the whole run.
const ScreenModel* FindScreenModel(std::uint16_t code) {
    for (const ScreenModel& m : kModels)
        if (m.code == code) return &m;
    return nullptr;
}

const ScreenModel& ScreenModelOrFallback(std::uint16_t code) {
    const ScreenModel* m = FindScreenModel(code);
    return m ? *m : kUnknownModel;
}

bool ModelOffersColor(const ScreenModel& model, std::uint16_t color) {
    for (std::uint16_t c : model.colors)
        if (c == color) return true;
    return false;
}

std::string_view ColorTypeName(std::uint16_t color) {
    switch (color) {
    case kColorMono:
        return "Mono";
    case kColorRG:
        return "RG color";
    case kColorRGB:
        return "RGB color";
    case kColorMonoGray:
        return "Mono(256 grayscale)";
    case kColorRGGray:
        return "RG color(256 grayscale)";
    case kColorFull:
        return "Full color";
    default:
        return {};
    }
}

int GrayLevels(std::uint16_t color) {
    // Bits 4 to 6 of COLOR give the exponent: COLOR 119 gives 2 << 7 = 256, COLOR 7 gives 2 << 0 =
    // 2.
    return 2 << ((color >> 4) & 7);
}

} // namespace lumivo
