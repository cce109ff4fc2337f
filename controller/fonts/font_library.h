#pragma once
// The current font library of the process: the one for the current screen's character set.
// It is replaced only on the user-interface thread while no making run is active.
#include "controller/fonts/dot_font.h"
#include "screens/screen_info.h"

#include <filesystem>
#include <memory>

namespace lumivo {

// A library for a screen's controller family (TYPE) and character set (FONTLIB): ASCII unless
// the family is 6 or 7; an unknown character set gets GB2312. The library's charset code is
// set to fontlib. Its font files are read from folder.
std::unique_ptr<CDotFont> CreateFontLibrary(int type, int fontlib,
                                            const std::filesystem::path& folder);

// Destroys the current library, then makes the one for the screen current (files from
// FontFolder()). Called whenever the current screen or the screen table changes.
void SelectFontLibrary(int type, int fontlib);
inline void SelectFontLibrary(const tagScreenInfo& screen) {
    SelectFontLibrary(screen.TYPE, screen.FONTLIB);
}
// The current library, null before the first choice and after ReleaseFontLibrary. Holding the
// returned pointer keeps that library alive even if another is selected meanwhile.
std::shared_ptr<CDotFont> CurrentFontLibrary();
// Destroys the current library (at program exit).
void ReleaseFontLibrary();

} // namespace lumivo
