#pragma once
// What the GPRS and relay routes need from outside this library, as interfaces that other
// libraries install: the relay client (the relay API's functions 1-6), the GPRS DTU server
// module, and the device search. Until one is installed its routes fail to open with a clear
// "not available" text.
#include <cstdint>
#include <functional>
#include <string>

namespace lumivo {

// The relay client. One per process (the login is process-wide); calls come from one thread at
// a time. Results as the relay API gives them: 1 = done.
class RelayApi {
public:
    virtual ~RelayApi() = default;
    // 1: log in to the relay server (dotted IP, port, user, password).
    virtual int Login(const std::string& serverIp, std::uint16_t port, const std::string& user,
                      const std::string& password) = 0;
    // 2: log out.
    virtual int Logout() = 0;
    // 3: connect to the controller registered under deviceId.
    virtual int ConnectDevice(const std::string& deviceId) = 0;
    // 4: disconnect from it.
    virtual int DisconnectDevice(const std::string& deviceId) = 0;
    // 5: send bytes to the device; mode 1 Net, 2 GPRS. Non-zero = sent.
    virtual int SendToDevice(const std::string& deviceId, std::uint8_t mode,
                             const std::uint8_t* bytes, int length) = 0;
    // 6: the next bytes from the device into buffer (at most size), waiting up to timeoutMs;
    // the count, 0 when nothing came. Mode 1 data arrives as
    // [u16 LE length L][6-byte device ID][L - 6 reply bytes]; mode 2 data as A5-framed bytes
    // whose first decoded bytes are the device ID digits.
    virtual int ReceiveFromDevice(std::uint8_t* buffer, int size, int timeoutMs) = 0;
};
// Installs the process's relay client (not owned; nullptr removes it).
void InstallRelayApi(RelayApi* api);
RelayApi* InstalledRelayApi();

// The GPRS DTU server module of the external-DTU route. Its receive buffer is filled by its
// own reader thread; TakeReceived copies it out under the module's lock.
class GprsServerModule {
public:
    virtual ~GprsServerModule() = default;
    virtual bool IsOnline(const std::string& dtuId) = 0;
    virtual void SetCurrentDtu(const std::string& dtuId) = 0; // first 11 characters kept
    virtual void ClearReceived() = 0;
    virtual bool SendToCurrent(const std::uint8_t* bytes, int length) = 0;
    // Waits up to ms for the data-arrived signal; true when it came (the signal is cleared).
    virtual bool WaitDataArrived(int ms) = 0;
    // Copies the receive buffer (at most size bytes) and returns the count.
    virtual int TakeReceived(std::uint8_t* buffer, int size) = 0;
};
void InstallGprsServerModule(GprsServerModule* module);
GprsServerModule* InstalledGprsServerModule();

// Device search: calls `found` for each answering controller (IP text, MAC text, device ID
// text) until it returns false; false when the search itself failed.
struct FoundDevice {
    std::string ip, mac, deviceId;
};
using DeviceSearch = std::function<bool(const std::function<bool(const FoundDevice&)>& found)>;
void InstallDeviceSearch(DeviceSearch search);

// The controller's host-order address for a device ID (or MAC text): the first device whose ID
// matches wins at once; a MAC match counts only when no address was found yet. 0 when none.
std::uint32_t LookupDeviceIp(const std::string& idText);
// A host name or dotted quad to a host-order IPv4 address (getaddrinfo); 0 when unresolved.
std::uint32_t ResolveHostName(const std::string& name);

} // namespace lumivo
