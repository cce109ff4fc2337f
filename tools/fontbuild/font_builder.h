#pragma once
// Rasterises outline and bitmap fonts with FreeType into the controller's dot-matrix font files:
// "asc.fmd" and asc40/48/56.fmd, the two-byte sets' per-size ".fmd" files and "ascii.vxf".
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace lumivo::fontbuild {

struct FontBuildOptions {
    // Outline font for every set (a TrueType/OpenType file or collection and the face in it).
    std::filesystem::path ttf;
    int ttfFace = 0;
    // Optional outline font for the single-byte sets ("asc" and "ascii.vxf") instead of ttf.
    std::filesystem::path asciiTtf;
    int asciiTtfFace = 0;
    // Bitmap fonts (BDF, PCF, bitmap-only OpenType): a strike that fits a cell is used before
    // the outline font, for the glyphs it has.
    std::vector<std::filesystem::path> bitmapFonts;
    std::filesystem::path outDir;
    int variant = 0;               // 0 to 7: writes the variant's file names ("gb16_2.fmd")
    std::vector<std::string> sets; // any of asc gb gbex big hkscs ksc sjis vxf; empty = all
    int jobs = 1;                  // files rendered at once
};

struct BuiltFile {
    std::string name;
    int glyphs = 0; // cells in the file
    int drawn = 0;  // cells with a glyph from a font
};

struct FontBuildResult {
    bool ok = false;
    std::string error;
    std::vector<BuiltFile> files;
};

FontBuildResult buildFonts(const FontBuildOptions& options);

// Every set name buildFonts knows.
const std::vector<std::string>& fontSetNames();

// Writes an 8-bit RGB image (3 bytes a pixel, rows top first). False on any failure.
bool writePpm(const std::filesystem::path& path, int width, int height,
              const std::vector<uint8_t>& rgb);
bool writePng(const std::filesystem::path& path, int width, int height,
              const std::vector<uint8_t>& rgb);

} // namespace lumivo::fontbuild
