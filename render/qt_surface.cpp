/*
 * Copies a QImage into an RGB Surface, converting other formats to 32-bit RGB first.
 */
#include "render/qt_surface.h"

#include <QImage>

namespace lumivo {

Surface surfaceFromImage(const QImage& source) {
    const QImage image =
        source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32
            ? source
            : source.convertToFormat(QImage::Format_RGB32);
    Surface s(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y) {
        // Each pixel is read as a QRgb, and its alpha is dropped.
        const QRgb* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        uint8_t* out = s.row(y);
        for (int x = 0; x < image.width(); ++x) {
            out[3 * x] = static_cast<uint8_t>(qRed(in[x]));
            out[3 * x + 1] = static_cast<uint8_t>(qGreen(in[x]));
            out[3 * x + 2] = static_cast<uint8_t>(qBlue(in[x]));
        }
    }
    return s;
}

} // namespace lumivo
