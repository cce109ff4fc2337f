#pragma once
// The external-DTU route of lumivo-cli: a screen on that route needs the GPRS service in this
// process, started from the GPRS settings, with the screen's DTU online.
#include <string>

namespace lumivo {
struct tagLinkParam;
}

namespace lumivo::cli {

// For route kind 1: starts the GPRS service (once per run) and waits up to timeoutMs (30 s when
// 0) for the DTU to come online. Nothing for the other routes. The error text when the service
// cannot start, else empty; a DTU that stays away shows as "DTU offline" when the channel opens.
std::string prepareGprsRoute(const tagLinkParam& param, int timeoutMs);

} // namespace lumivo::cli
