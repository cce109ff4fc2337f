/*
 * Adapts comm/relay's RelayClient to the RelayApi interface, turning its boolean results into the
 * 1/0 codes the relay routes test, and installs a single process-wide instance.
 */
#include "comm/channel/relay_client_api.h"

#include "comm/relay/client.h"

#include <span>

namespace lumivo {

namespace {

class RelayClientApi final : public RelayApi {
public:
    int Login(const std::string& serverIp, std::uint16_t port, const std::string& user,
              const std::string& password) override {
        return client_.login(serverIp, port, user, password) ? 1 : 0;
    }
    int Logout() override {
        client_.logout();
        return 1;
    }
    int ConnectDevice(const std::string& deviceId) override {
        return client_.connectDevice(deviceId) ? 1 : 0;
    }
    int DisconnectDevice(const std::string& deviceId) override {
        return client_.disconnectDevice(deviceId) ? 1 : 0;
    }
    int SendToDevice(const std::string& deviceId, std::uint8_t mode, const std::uint8_t* bytes,
                     int length) override {
        // Null or empty input never reaches the client and reports 0, like a failed send.
        if (bytes == nullptr || length <= 0) return 0;
        // Mode 2 goes out as GPRS; every other value, including invalid ones, goes out as Net.
        const auto m = mode == 2 ? comm::relay::wire::Mode::Gprs : comm::relay::wire::Mode::Net;
        return client_.send(deviceId, m,
                            std::span<const std::uint8_t>(bytes, static_cast<std::size_t>(length)))
                   ? 1
                   : 0;
    }
    int ReceiveFromDevice(std::uint8_t* buffer, int size, int timeoutMs) override {
        if (buffer == nullptr || size <= 0) return 0;
        const long n = client_.receive(
            std::span<std::uint8_t>(buffer, static_cast<std::size_t>(size)), timeoutMs);
        // Any non-positive count from the client is reported as 0, the same as nothing arriving.
        return n > 0 ? static_cast<int>(n) : 0;
    }

private:
    comm::relay::RelayClient client_;
};

} // namespace

void InstallRelayClient() {
    // The function-local static is built on the first call and lives until exit, so repeated calls
    // reinstall the same object.
    static RelayClientApi api;
    InstallRelayApi(&api);
}

} // namespace lumivo
