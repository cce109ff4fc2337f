#pragma once
// Bytes as lower-case hex text and back: binary values in text files and in JSON.
#include <optional>
#include <string>
#include <string_view>

namespace lumivo {

std::string hexEncode(std::string_view bytes);
// nullopt on an odd length or a character that is not a hex digit.
std::optional<std::string> hexDecode(std::string_view hex);

} // namespace lumivo
