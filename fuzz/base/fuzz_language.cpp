// Any bytes read as a language file; every text written back in the file form reads the same,
// and filling a text's placeholders never reads past the values given.
#include "base/ini.h"
#include "base/language.h"
#include "base/texts.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    lumivo::LanguageFile f = lumivo::LanguageFile::parse(bytes);
    lumivo::IniFile out;
    for (const auto& [id, t] : f.texts) {
        if (id < 0 || id > 65535) std::abort();
        if (!out.set("Texts", std::to_string(id), lumivo::LanguageFile::escape(t))) std::abort();
        const std::string filled = lumivo::FillPlaceholders(t, {"520", "x"});
        // "520" is one character longer than its placeholder, "x" one shorter.
        if (filled.size() > t.size() + 1) std::abort();
    }
    lumivo::LanguageFile back = lumivo::LanguageFile::parse(out.serialize());
    if (back.texts != f.texts) std::abort();
    return 0;
}
