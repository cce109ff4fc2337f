#include "render/renderers.h"

#include "preview/player/content_source.h"
#include "render/text/text_mode.h"

namespace lumivo {

void registerBuiltInRenderers() {
    // One line per item kind, as its renderer lands: registerContentSource(ACT_..., maker).
    registerContentSource(ACT_TEXT, [] { return std::make_unique<textmode::TextModeSource>(); });
}

} // namespace lumivo
