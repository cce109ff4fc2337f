#pragma once
// Plugs the process-wide font library into the playbill document: whenever the document sets
// its current screen or applies an edited screen table, the library follows that screen's
// character set. Screens of the table are always of a Kestrel family, so the family is implied.
#include "controller/fonts/font_library.h"
#include "playbill/document/document_hooks.h"

namespace lumivo {

class ProcessFontLibrarySelector final : public FontLibrarySelector {
public:
    void SelectFontLibrary(std::uint16_t fontLib) override {
        lumivo::SelectFontLibrary(kScreenTypeKestrel, fontLib);
    }
};

} // namespace lumivo
