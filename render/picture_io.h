#pragma once
// Reading and writing pictures for the command line and the program backgrounds: PPM of our
// own (P6 and P3), other formats through Qt's image readers, animated GIF through giflib.
#include "base/file_access.h"
#include "preview/effects/surface.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace lumivo {

// Pictures larger than this on either side are refused rather than allocated.
inline constexpr int kMaxPictureSide = 16384;
inline constexpr int64_t kMaxPicturePixels = int64_t{1} << 26;

// Parses a P6 or P3 picture (any maxval 1 to 65535, scaled to 8 bits; comments allowed).
// Returns false on anything malformed or too large; never reads outside `bytes`.
bool parsePpm(std::span<const uint8_t> bytes, Surface& out);
// A binary P6 picture.
std::string formatPpm(const Surface& s);
// Files are written whole or not at all (the previous file stays on failure).
Status writePpm(const std::string& path, const Surface& s);

// Reads a PPM by its magic, anything else with Qt's image readers (BMP, PNG, JPEG, GIF, TIFF).
// Only regular files of at most kPictureFileLimit bytes are read.
Status readPicture(const std::string& path, Surface& out);

// Writes the frames as one animated GIF, each shown `delayMs` (rounded to hundredths), looping.
// Frames of up to 256 colours keep them exactly; others are reduced to a 3-3-2 palette.
Status writeAnimatedGif(const std::string& path, const std::vector<Surface>& frames,
                        uint32_t delayMs);

struct tagPrgItem;
// The player's background loader: reads the program's BACKGRD and fits it with its SHOWMODE
// (above 3 as 0).
bool loadBackgroundPicture(const tagPrgItem& program, Surface& out);

} // namespace lumivo
