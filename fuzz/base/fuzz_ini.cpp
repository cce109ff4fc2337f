// Any bytes read as an INI store; what it writes must read back to the same store.
#include "base/ini.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    lumivo::IniFile ini = lumivo::IniFile::parse(bytes);
    for (const auto& s : ini.sections())
        for (const auto& k : ini.keys(s)) {
            (void)ini.getInt(s, k, 7);
            if (!ini.get(s, k)) std::abort();
        }
    std::string once = ini.serialize();
    if (lumivo::IniFile::parse(once).serialize() != once) std::abort();
    return 0;
}
