/*
 * Keeps binary per-user values as hex text, decoding on read and encoding on write.
 */
#include "app/settings.h"

namespace lumivo {

std::optional<std::string> ProfileStore::GetProfileBinary(std::string_view section,
                                                          std::string_view key) const {
    auto v = ini_.get(section, key);
    if (!v) return std::nullopt;
    return hexDecode(*v);
}

// Returns the text write's result, so a failed write reaches the caller.
bool ProfileStore::WriteProfileBinary(std::string_view section, std::string_view key,
                                      std::string_view bytes) {
    return PutText(section, key, hexEncode(bytes));
}

} // namespace lumivo
