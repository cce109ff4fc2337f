#pragma once
// Qt's images and the effects' RGB surfaces: renderers draw with QPainter and hand surfaces on.
#include "preview/effects/surface.h"

class QImage;

namespace lumivo {

// The image's pixels as RGB (any image format; alpha is dropped).
Surface surfaceFromImage(const QImage& image);

} // namespace lumivo
