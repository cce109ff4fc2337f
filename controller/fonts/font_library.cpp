/*
 * Holds the process's current font library as a shared pointer behind a mutex. CreateFontLibrary
 * picks the class from the controller family and character set, SelectFontLibrary replaces the
 * current library with a new one, and CurrentFontLibrary hands out a shared copy that outlives
 * later replacements.
 */
#include "controller/fonts/font_library.h"

#include <mutex>

namespace lumivo {

namespace {
std::mutex currentMutex;
std::shared_ptr<CDotFont>& current() {
    static std::shared_ptr<CDotFont> library;
    return library;
}
} // namespace

std::unique_ptr<CDotFont> CreateFontLibrary(int type, int fontlib,
                                            const std::filesystem::path& folder) {
    auto store = FontStore::forFolder(folder);
    std::unique_ptr<CDotFont> library;
    // Any family other than 6 or 7 gets ASCII whatever fontlib says, e.g. type 3 with fontlib 1
    // gives CFontLib_ASCII whose charset code is still 1.
    if (type != 6 && type != 7) {
        library = std::make_unique<CFontLib_ASCII>(store);
    } else {
        switch (fontlib) {
        case kCharsetAscii:
            library = std::make_unique<CFontLib_ASCII>(store);
            break;
        case kCharsetBig5:
            library = std::make_unique<CFontLib_BIG5>(store);
            break;
        case kCharsetShiftJis:
            library = std::make_unique<CFontLib_SJIS>(store);
            break;
        case kCharsetExtendedAscii:
            library = std::make_unique<CFontLib_AsciiEx>(store);
            break;
        case kCharsetKsc5601:
            library = std::make_unique<CFontLib_KSC5601>(store);
            break;
        // GB2312 is reached both for code 1 and for any code not listed.
        default:
            library = std::make_unique<CFontLib_GB2312>(store);
            break;
        }
    }
    library->SetCharsetCode(fontlib);
    return library;
}

void SelectFontLibrary(int type, int fontlib) {
    std::lock_guard lock(currentMutex);
    // The old library goes first, so the new one reads the font files afresh.
    current().reset();
    current() = CreateFontLibrary(type, fontlib, FontFolder());
}

std::shared_ptr<CDotFont> CurrentFontLibrary() {
    std::lock_guard lock(currentMutex);
    return current();
}

void ReleaseFontLibrary() {
    std::lock_guard lock(currentMutex);
    current().reset();
}

} // namespace lumivo
