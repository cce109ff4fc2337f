#include "cli/gprs_route.h"

#include "app/folders.h"
#include "app/settings.h"
#include "comm/channel/link_param.h"
#include "comm/channel/route_services.h"
#include "comm/gprs/gprs_server.h"
#include "comm/gprs/gprs_settings.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

namespace lumivo::cli {

namespace {

// Runs until the end of the process.
std::unique_ptr<GprsServer>& service() {
    static std::unique_ptr<GprsServer> s;
    return s;
}

} // namespace

std::string prepareGprsRoute(const tagLinkParam& param, int timeoutMs) {
    if (param.routeKind != kRouteDtuGprs) return {};
    if (!service()) {
        GprsSettings settings;
        const auto path = profileStorePath(FolderEnv::fromProcess());
        if (!path.empty()) settings = ReadGprsSettings(ProfileStore(path), setting::kGprs);
        auto s = std::make_unique<GprsServer>();
        if (s->Start(static_cast<std::uint16_t>(settings.port), settings.ip) != 0)
            return "the GPRS service did not start on port " + std::to_string(settings.port) +
                   ": " + s->LastError();
        service() = std::move(s);
        InstallGprsServerModule(service().get());
        // Stopped before the library's own statics go at exit: they were made during the start,
        // so a handler registered now runs ahead of their destructors.
        std::atexit([] {
            InstallGprsServerModule(nullptr);
            service().reset();
        });
    }
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 30000);
    while (!service()->IsOnline(param.idText) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return {};
}

} // namespace lumivo::cli
