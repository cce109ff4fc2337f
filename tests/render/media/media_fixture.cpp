/*
 * Builds test media on the spot: a pattern picture whose colours encode pixel positions, pictures
 * saved through QImageWriter, GIF byte strings assembled frame by frame with giflib's encoder, and
 * actor play items that point at a media path. makeGif sends every giflib write through append
 * into a std::string held as user data. No file is written until a test stores the returned bytes
 * itself.
 */
#include "media_fixture.h"

#include "support/test_support.h"

#include <QImageWriter>
#include <QString>
#include <gif_lib.h>
#include <gtest/gtest.h>

namespace lumivo::mediatest {

QImage patternImage(int w, int h) {
    QImage image(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x & 255, y & 255, 200));
    return image;
}

void writeImage(const std::filesystem::path& path, const QImage& image, const char* format) {
    // With no format given, the extension without its dot names the format. Lower-casing makes
    // "X.PNG" and "x.png" pick the same writer, and "tif" is renamed to "tiff" before the writer
    // is made.
    std::string ext = format ? format : path.extension().string().substr(1);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == "tif") ext = "tiff";
    QImageWriter writer(QString::fromStdString(path.string()), QByteArray(ext.c_str()));
    if (ext == "jpg") writer.setQuality(95);
    // GIF output is written from an 8-bit indexed copy of the image. Because this is an ASSERT, a
    // failure returns from writeImage only, not from the calling test; the message gives the path
    // and the writer's error text.
    ASSERT_TRUE(writer.write(ext == "gif" ? image.convertToFormat(QImage::Format_Indexed8) : image))
        << path << ": " << writer.errorString().toStdString();
}

namespace {
// Output callback for EGifOpen: appends each chunk giflib hands over to the std::string given as
// user data, and reports all n bytes as written.
int append(GifFileType* gif, const GifByteType* data, int n) {
    static_cast<std::string*>(gif->UserData)
        ->append(reinterpret_cast<const char*>(data), static_cast<size_t>(n));
    return n;
}

ColorMapObject* mapOf(const std::vector<uint32_t>& palette) {
    // The colour map size is rounded up to a power of two, with a minimum of 2: 3 entries give 4
    // and 5 give 8. The padding entries stay value-initialised, that is black.
    int n = 2;
    while (n < static_cast<int>(palette.size()))
        n *= 2;
    std::vector<GifColorType> colours(static_cast<size_t>(n));
    for (size_t i = 0; i < palette.size(); ++i)
        colours[i] = {GifByteType(palette[i] >> 16), GifByteType(palette[i] >> 8),
                      GifByteType(palette[i])};
    return GifMakeMapObject(n, colours.data());
}
} // namespace

std::string makeGif(int width, int height, const std::vector<uint32_t>& palette,
                    const std::vector<GifFrame>& frames) {
    std::string out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, append, &error);
    // true selects the GIF89 header, which the graphic control extensions written below belong to.
    EGifSetGifVersion(gif, true);
    ColorMapObject* global = mapOf(palette);
    EGifPutScreenDesc(gif, width, height, 8, 0, global);
    GifFreeMapObject(global);
    for (const GifFrame& f : frames) {
        // A negative delay leaves out the graphic control extension, so such a frame carries no
        // delay, disposal or transparent index at all.
        if (f.delay >= 0) {
            GraphicsControlBlock gcb{};
            gcb.DisposalMode = f.disposal;
            gcb.DelayTime = f.delay;
            gcb.TransparentColor = f.transparent;
            GifByteType ext[4];
            const size_t n = EGifGCBToExtension(&gcb, ext);
            EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(n), ext);
        }
        ColorMapObject* local = f.localPalette.empty() ? nullptr : mapOf(f.localPalette);
        EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlaced, local);
        if (local) GifFreeMapObject(local);
        std::vector<int> rows;
        // Interlaced frames are written in GIF pass order: every 8th row from 0, every 8th from 4,
        // every 4th from 2, then the odd rows. For 10 rows that gives 0, 8, 4, 2, 6, 1, 3, 5, 7,
        // 9.
        if (f.interlaced) {
            for (int r = 0; r < f.height; r += 8)
                rows.push_back(r);
            for (int r = 4; r < f.height; r += 8)
                rows.push_back(r);
            for (int r = 2; r < f.height; r += 4)
                rows.push_back(r);
            for (int r = 1; r < f.height; r += 2)
                rows.push_back(r);
        } else {
            for (int r = 0; r < f.height; ++r)
                rows.push_back(r);
        }
        for (int r : rows) {
            // indices is stored row by row, so row r is the width entries starting at r * width.
            // indices must hold width x height entries.
            std::vector<GifPixelType> line(f.indices.begin() + r * f.width,
                                           f.indices.begin() + (r + 1) * f.width);
            EGifPutLine(gif, line.data(), f.width);
        }
    }
    // Closing writes the trailer through append and releases the handle, so out is complete only
    // after this call.
    EGifCloseFile(gif, &error);
    return out;
}

GifFrame solidFrame(int left, int top, int w, int h, uint8_t index, int delay, int disposal) {
    GifFrame f;
    f.left = left;
    f.top = top;
    f.width = w;
    f.height = h;
    // Every pixel gets the same index. The frame keeps the header defaults: no transparent index,
    // not interlaced, and the global palette.
    f.indices.assign(static_cast<size_t>(w * h), index);
    f.delay = delay;
    f.disposal = disposal;
    return f;
}

tagPrgItem mediaItem(uint16_t kind, const std::string& path, uint16_t showMode) {
    tagPrgItem item(LEVEL_ACTOR);
    item.actor.ACTTYPE = kind;
    item.actor.SHOWMODE = showMode;
    SetFieldText(item.actor.MEDIA, path);
    return item;
}

} // namespace lumivo::mediatest
