#pragma once
// What the library's service offers inside this source tree beyond the exported C functions:
// another library built from the same service objects (the GPRS server of the external-DTU
// route) serves on one chosen local address.
#include <cstdint>

namespace lumivo::cellgate {

// DSStartService on one IPv4 address (host order; 0 = every local address).
int startServiceOn(std::uint16_t port, std::uint32_t address);

} // namespace lumivo::cellgate
