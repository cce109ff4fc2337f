#include "render/renderers.h"

#include "preview/player/content_source.h"
#include "render/rich/rich_text_source.h"

namespace lumivo {

void registerBuiltInRenderers() {
    // One line per item kind, as its renderer lands: registerContentSource(ACT_..., maker).
    registerContentSource(ACT_RICHTEXT, rich::RichTextSource::make);
    registerContentSource(ACT_OFFICE, rich::RichTextSource::make); // ".rtf" documents
}

} // namespace lumivo
