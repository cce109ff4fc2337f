/*
 * Carries channel traffic over two installed services: the GPRS server module, which reaches an
 * external DTU by its ID, and the relay API, which reaches a device through a relay server over
 * the network (mode 1) or as a GPRS device (mode 2). Each Open, Send and Receive fetches the
 * installed service anew and fails when none is installed. Open and Close nest through openCount_.
 * The relay route also keeps its login and connection in state_, which only the last Close tears
 * down. The two Extract functions unwrap relay replies and check the device ID before copying.
 */
#include "comm/channel/comm_routes.h"

#include "base/texts.h"
#include "comm/channel/route_services.h"
#include "comm/klink/klink.h"
#include "comm/klink/wire.h"
#include "screens/screen_info.h"

#include <cstring>
#include <vector>

namespace lumivo {

namespace {
// GetErrorText returns this, and Open sets it as the last error, when no relay API is installed;
// kNoGprs plays the same part for the GPRS server module.
constexpr const char* kNoRelay = "the relay route is not available in this build (no relay client)";
constexpr const char* kNoGprs =
    "the GPRS DTU route is not available (the GPRS service is not running)";
} // namespace

// --- external DTU -------------------------------------------------------------------------

CCommHdGprs::CCommHdGprs(std::string dtuId)
    : CUniComm(255, kRouteDtuGprs, 0), dtuId_(std::move(dtuId)) {}

CCommHdGprs::~CCommHdGprs() = default;

std::string CCommHdGprs::GetErrorText() const {
    return InstalledGprsServerModule() ? LocalText(text::kDtuOffline) : std::string(kNoGprs);
}

bool CCommHdGprs::Open() {
    GprsServerModule* m = InstalledGprsServerModule();
    if (m == nullptr) {
        SetLastError(kNoGprs);
        return false;
    }
    // A too-short ID or an offline DTU fails without setting a last error. The server is pointed
    // at only the first 11 characters of the ID.
    if (dtuId_.size() < 2 || !m->IsOnline(dtuId_)) return false;
    m->SetCurrentDtu(dtuId_.substr(0, 11));
    ++openCount_;
    return true;
}

// Never drops below zero, so an unmatched Close does nothing; this route holds nothing to release.
void CCommHdGprs::Close() {
    if (openCount_ > 0) --openCount_;
}

bool CCommHdGprs::Send(const std::uint8_t* bytes, int length) {
    GprsServerModule* m = InstalledGprsServerModule();
    if (m == nullptr || !m->IsOnline(dtuId_)) return false;
    // The packet is copied into a fixed 1200-byte buffer, so longer packets are refused before the
    // copy.
    if (length <= 0 || length > kMaxPacket) {
        SetLastError("a GPRS packet holds at most 1200 bytes");
        return false;
    }
    std::uint8_t sendBuffer[kMaxPacket];
    std::memcpy(sendBuffer, bytes, static_cast<std::size_t>(length));
    // Anything still buffered from earlier traffic is dropped first, so the next Receive sees only
    // the reply to this packet.
    m->ClearReceived();
    return m->SendToCurrent(sendBuffer, length);
}

int CCommHdGprs::Receive(std::uint8_t* buffer, int size) {
    GprsServerModule* m = InstalledGprsServerModule();
    if (m == nullptr || !m->IsOnline(dtuId_) || buffer == nullptr || size <= 0) return 0;
    // The wait is cut into one-second slices: a reply time-out of 2500 ms gives (2500 + 999) /
    // 1000 = 3 slices, and no positive time-out gives 30.
    const int slices = ReplyTimeoutMs(0) > 0 ? (ReplyTimeoutMs(0) + 999) / 1000 : 30;
    for (int i = 0; i < slices; ++i) {
        if (!m->WaitDataArrived(1000)) continue;
        std::vector<std::uint8_t> raw(8192);
        const int n = m->TakeReceived(raw.data(), static_cast<int>(raw.size()));
        // Only the first arrival is decoded; a frame that does not decode ends the receive with 0
        // rather than waiting through the remaining slices.
        const int d = klink::decodeGprsFrame(raw.data(), n, buffer, size);
        return d > 0 ? d : 0;
    }
    return 0;
}

// --- relay ---------------------------------------------------------------------------------

CCommVxSrv::CCommVxSrv(int mode, std::uint32_t serverIp, std::uint16_t port, std::string deviceId,
                       std::string user, std::string password)
    : CUniComm(255, mode == 1 ? kRouteRelayNet : kRouteRelayGprs, 0), mode_(mode),
      serverIp_(serverIp), port_(port), deviceId_(std::move(deviceId)), user_(std::move(user)),
      password_(std::move(password)) {}

// Forcing the count to 1 makes Close take its full path, disconnecting and logging out however
// deep the nesting was.
CCommVxSrv::~CCommVxSrv() {
    if (state_ != 0) {
        openCount_ = 1;
        Close();
    }
}

void CCommVxSrv::SetLinkParam(klink::Link* handle) {
    klink::KLink_CommData_SetParam(handle, 1, deviceId_.c_str());
}

std::string CCommVxSrv::GetErrorText() const {
    return InstalledRelayApi() ? LocalText(text::kFailed) : std::string(kNoRelay);
}

bool CCommVxSrv::Open() {
    RelayApi* api = InstalledRelayApi();
    if (api == nullptr) {
        SetLastError(kNoRelay);
        return false;
    }
    // When already connected, only the count grows. From state 1 the login is kept and only the
    // device is connected; a failed connect leaves the route logged in at state 1.
    if (state_ == 3) {
        ++openCount_;
        return true;
    }
    if (state_ == 0) {
        openCount_ = 0;
        if (api->Login(DottedQuad(serverIp_), port_, user_, password_) != 1) return false;
        state_ = 1;
    }
    if (api->ConnectDevice(deviceId_) != 1) return false;
    state_ = 3;
    ++openCount_;
    return true;
}

void CCommVxSrv::Close() {
    RelayApi* api = InstalledRelayApi();
    // A nested close only counts down while connected; the last close releases the device and the
    // login.
    if (openCount_ >= 2) {
        if (state_ == 3)
            --openCount_;
        else
            openCount_ = 0;
        return;
    }
    if (api) {
        if (state_ == 1) {
            api->Logout();
        } else if (state_ == 3) {
            api->DisconnectDevice(deviceId_);
            api->Logout();
        }
    }
    state_ = 0;
    openCount_ = 0;
}

bool CCommVxSrv::Send(const std::uint8_t* bytes, int length) {
    RelayApi* api = InstalledRelayApi();
    if (api == nullptr) return false;
    bool connectedHere = false;
    // When logged in but not connected, the device is connected for this one packet and
    // disconnected afterwards, returning to state 1.
    if (state_ == 1) {
        if (api->ConnectDevice(deviceId_) != 1) return false;
        state_ = 3;
        connectedHere = true;
    }
    if (state_ != 3) return false;
    const int r = api->SendToDevice(deviceId_, static_cast<std::uint8_t>(mode_), bytes, length);
    if (connectedHere) {
        api->DisconnectDevice(deviceId_);
        state_ = 1;
    }
    return r != 0;
}

int CCommVxSrv::Receive(std::uint8_t* buffer, int size) {
    RelayApi* api = InstalledRelayApi();
    if (api == nullptr || state_ != 3 || buffer == nullptr || size <= 0) return 0;
    std::vector<std::uint8_t> raw(8192);
    // The relay's own time-out: 10 s on the network, 30 s for a GPRS device on the controller.
    const int n =
        api->ReceiveFromDevice(raw.data(), 8192, ReplyTimeoutMs(mode_ == 1 ? 10000 : 30000));
    if (n <= 0) return 0;
    return mode_ == 2 ? ExtractRelayGprsReply(raw.data(), n, deviceId_, buffer, size)
                      : ExtractRelayNetReply(raw.data(), n, deviceId_, buffer, size);
}

int ExtractRelayNetReply(const std::uint8_t* in, int n, const std::string& deviceId,
                         std::uint8_t* out, int cap) {
    if (in == nullptr || n <= 10) return 0;
    // Example: L = 20 needs n >= 22 and copies the 14 bytes at offsets 8 to 21, the last byte the
    // length word covers.
    const int L = klink::getU16(in);
    if (deviceId.size() != 6 || std::memcmp(in + 2, deviceId.data(), 6) != 0) return 0;
    if (n < L + 2 || L < 7) return 0;
    if (in[8] != 0xE8 && in[8] != 0x68) return 0;
    const int len = L - 6;
    if (len > cap) return 0; // never beyond the caller's buffer
    std::memcpy(out, in + 8, static_cast<std::size_t>(len));
    return len;
}

int ExtractRelayGprsReply(const std::uint8_t* in, int n, const std::string& deviceId,
                          std::uint8_t* out, int cap) {
    if (in == nullptr || n <= 0) return 0;
    std::vector<std::uint8_t> decoded(static_cast<std::size_t>(n));
    // n serves as the capacity of the decoded frame. A result of 6 bytes or fewer is dropped.
    const int d = klink::decodeRelayFrame(in, n, decoded.data(), n);
    if (d <= 6) return 0;
    // The scan stops at the first non-digit; if every decoded byte is a digit, no reply remains
    // and the result is 0.
    int digits = 0;
    while (digits < d && digits < 20 && decoded[static_cast<std::size_t>(digits)] >= '0' &&
           decoded[static_cast<std::size_t>(digits)] <= '9')
        ++digits;
    if (std::string(decoded.begin(), decoded.begin() + digits) != deviceId) return 0;
    const int len = d - digits;
    if (len <= 0 || len > cap) return 0;
    std::memcpy(out, decoded.data() + digits, static_cast<std::size_t>(len));
    return len;
}

} // namespace lumivo
