#pragma once
// Pictures and animated GIFs as play items: ACT_IMAGE (and a program's background) decoded with
// Qt's image readers and fitted into one page; ACT_GIF composed frame by frame by our own reader
// with the delays the file stores.
#include "base/file_access.h"
#include "preview/effects/surface.h"
#include "preview/player/content_source.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace lumivo::picture {

// Extension lists as the editors' file filters give them.
inline constexpr std::string_view kPictureExtensions = "*.bmp;*.jpg;*.gif;*.png;*.tif";
inline constexpr std::string_view kOfficeExtensions = "*.doc;*.rtf;*.xls";
inline constexpr std::string_view kGifExtensions = "*.gif";

// The extension of the path's last component without the dot ("" when it has none).
std::string_view extensionOf(std::string_view path);
// True when the path's extension equals an entry of `list` ("*.a;*.b") up to ASCII letter
// case: "photo.JPG" matches "*.jpg", "photo.jpeg" does not.
bool extensionMatches(std::string_view path, std::string_view list);

// Pictures above this many pixels are refused before they are decoded.
inline constexpr int64_t kPicturePixelBudget = int64_t{1} << 25; // 32 Mpx

struct DecodedPicture {
    Surface image;
    int depth = 0; // bits per pixel of the file's own image (8 or less: a palette picture)
};

// Decodes BMP, JPEG, GIF (first frame), PNG or TIFF (first page) from memory, whatever the
// extension says. Fails on damaged data and on pictures above the pixel budget.
Status decodePicture(std::span<const uint8_t> bytes, DecodedPicture& out,
                     int64_t pixelBudget = kPicturePixelBudget);
// Reads a regular file of at most kPictureFileLimit bytes and decodes it.
Status readPictureFile(const std::string& path, DecodedPicture& out);

// "Compress image data": the picture goes through a 256-colour GIF (our own median-cut palette,
// encoded and decoded with giflib, in memory) so at most 256 colours remain. False (and the
// picture unchanged) when the GIF cannot be made.
bool reduceTo256Colours(Surface& picture);
// The palette the reduction uses (at most 256 entries); exposed for tests.
std::vector<Rgb> medianCutPalette(const Surface& picture, int maxColours = 256);

// The sources. makePictureSource serves ACT_IMAGE items and PROGRAM elements (the background,
// centred, never inverted or reduced); makeGifSource serves ACT_GIF.
std::unique_ptr<ContentSource> makePictureSource();
std::unique_ptr<ContentSource> makeGifSource();

// The path an element shows: MEDIA of a play item, BACKGRD of a program.
std::string mediaPathOf(const tagPrgItem& element);

} // namespace lumivo::picture
