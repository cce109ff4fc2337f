#pragma once
// The parameters of one channel, built from a screen's records just before the channel is made.
#include <cstdint>
#include <string>

namespace lumivo {

struct tagScreenInfo;
struct tagCommInfo;

// Route kinds (comm type of the screen's route).
inline constexpr std::uint8_t kRouteSerial = 0;
inline constexpr std::uint8_t kRouteDtuGprs = 1;
inline constexpr std::uint8_t kRouteNetwork = 2;
inline constexpr std::uint8_t kRouteRelayNet = 3;
inline constexpr std::uint8_t kRouteRelayGprs = 4;

struct tagLinkParam {
    std::uint8_t screenId = 1;
    std::uint8_t routeKind = kRouteSerial;
    std::uint8_t hostFlag = 0;
    std::uint8_t portIndex = 0; // 0 = COM1
    std::uint32_t baud = 115200;
    std::int32_t waitMs = 1000; // carried into the serial channel; nothing reads it
    std::string domain;         // relay server host name
    std::uint32_t ip = 0;       // host order, first octet most significant
    std::uint32_t idCode = 0;
    std::uint16_t port = 5200;
    std::string idText; // DTU ID, device ID
    std::string user, password;
    std::string ftpUser, ftpPassword; // "root"/"947260" for TYPE 7 screens, else empty
};

tagLinkParam MakeLinkParam(const tagScreenInfo& screen, const tagCommInfo& comm);

} // namespace lumivo
