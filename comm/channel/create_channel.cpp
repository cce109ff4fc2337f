/*
 * Holds the process-wide installed services under one mutex and builds the channel for a link's
 * route kind, first resolving the target IP where the link asks for it. The install functions
 * replace a pointer or the search function, and the getters return the raw pointer.
 */
#include "comm/channel/comm_lan.h"
#include "comm/channel/comm_routes.h"
#include "comm/channel/comm_rs232.h"
#include "comm/channel/route_services.h"

#include <arpa/inet.h>
#include <cstring>
#include <mutex>
#include <netdb.h>
#include <sys/socket.h>

namespace lumivo {

namespace {
std::mutex servicesMutex;
RelayApi* relayApi = nullptr;
GprsServerModule* gprsModule = nullptr;
DeviceSearch deviceSearch;
} // namespace

void InstallRelayApi(RelayApi* api) {
    std::lock_guard lock(servicesMutex);
    relayApi = api;
}
RelayApi* InstalledRelayApi() {
    std::lock_guard lock(servicesMutex);
    return relayApi;
}
void InstallGprsServerModule(GprsServerModule* module) {
    std::lock_guard lock(servicesMutex);
    gprsModule = module;
}
GprsServerModule* InstalledGprsServerModule() {
    std::lock_guard lock(servicesMutex);
    return gprsModule;
}
void InstallDeviceSearch(DeviceSearch search) {
    std::lock_guard lock(servicesMutex);
    deviceSearch = std::move(search);
}

// Returns the first IPv4 address in host byte order, or 0 for an empty name or a failed lookup.
std::uint32_t ResolveHostName(const std::string& name) {
    if (name.empty()) return 0;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &res) != 0 || res == nullptr) return 0;
    std::uint32_t ip = 0;
    for (addrinfo* a = res; a; a = a->ai_next)
        if (a->ai_family == AF_INET) {
            sockaddr_in sin{};
            std::memcpy(&sin, a->ai_addr, sizeof sin);
            ip = ntohl(sin.sin_addr.s_addr);
            break;
        }
    ::freeaddrinfo(res);
    return ip;
}

std::uint32_t LookupDeviceIp(const std::string& idText) {
    // The search function is copied under the lock and run outside it, so the callback runs
    // without the services mutex.
    DeviceSearch search;
    {
        std::lock_guard lock(servicesMutex);
        search = deviceSearch;
    }
    if (!search || idText.empty()) return 0;
    std::string ipText;
    // A device ID match takes its IP and stops the search. A MAC match keeps only the first such
    // IP and lets the search go on, so a later ID match still wins.
    const bool ok = search([&](const FoundDevice& d) {
        if (d.deviceId == idText) {
            ipText = d.ip;
            return false;
        }
        if (d.mac == idText && ipText.empty()) ipText = d.ip;
        return true;
    });
    if (!ok || ipText.empty()) return 0;
    in_addr a{};
    if (::inet_pton(AF_INET, ipText.c_str(), &a) != 1) return 0;
    return ntohl(a.s_addr);
}

std::unique_ptr<CUniComm> CreateChannel(tagLinkParam& p) {
    switch (p.routeKind) {
    case kRouteSerial:
        return std::make_unique<CCommRs232>(p.screenId, p.portIndex, p.baud);
    case kRouteDtuGprs:
        return std::make_unique<CCommHdGprs>(p.idText);
    case kRouteNetwork:
        // The resolved IP is written back into p. A failed lookup leaves it 0, and the channel is
        // made either way.
        if (p.hostFlag) p.ip = LookupDeviceIp(p.idText);
        return std::make_unique<CCommLan>(p.ip, p.port, p.idCode, p.ftpUser, p.ftpPassword);
    case kRouteRelayNet:
    case kRouteRelayGprs:
        if (p.hostFlag) p.ip = ResolveHostName(p.domain);
        return std::make_unique<CCommVxSrv>(p.routeKind == kRouteRelayNet ? 1 : 2, p.ip, p.port,
                                            p.idText, p.user, p.password);
    // Any other route kind gives no channel, and Attach then returns false.
    default:
        return nullptr;
    }
}

} // namespace lumivo
