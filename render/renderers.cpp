#include "render/renderers.h"

#include "preview/player/content_source.h"

namespace lumivo {

void registerBuiltInRenderers() {
    // One line per item kind, as its renderer lands: registerContentSource(ACT_..., maker).
}

} // namespace lumivo
