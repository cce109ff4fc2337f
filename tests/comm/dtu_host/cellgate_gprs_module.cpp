#include "cellgate_gprs_module.h"

#include "cellgate/cellgate.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lumivo::test {

namespace {

constexpr std::uint8_t kFrameEnd = 0xAE;

std::string lastCellgateError() {
    char text[200] = {};
    DSGetLastError(text, sizeof text - 1);
    return text;
}

std::string identityText(const DSModemInfo& m) {
    const char* p = reinterpret_cast<const char*>(m.identity);
    return std::string(p, strnlen(p, sizeof m.identity));
}

} // namespace

std::uint16_t FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    std::uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

CellgateGprsModule::CellgateGprsModule(std::uint16_t port) : port_(port) {
    if (DSStartService(port) != 1) {
        error_ = lastCellgateError();
        return;
    }
    started_ = true;
    reader_ = std::thread([this] { ReadLoop(); });
}

CellgateGprsModule::~CellgateGprsModule() {
    {
        std::lock_guard<std::mutex> g(lock_);
        stop_ = true;
    }
    // Stopping the service wakes a DSGetNextData that waits.
    if (started_) DSStopService();
    if (reader_.joinable()) reader_.join();
    // Records queued before the stop would stay for the next service in this process.
    DSDataRecord rec{};
    while (DSGetNextData(&rec, 0) == 1) {
    }
}

bool CellgateGprsModule::FindOnline(const std::string& dtuId, std::uint32_t& modemId) {
    if (dtuId.size() < 2) return false;
    const int count = DSGetModemCount();
    for (int i = 0; i < count; ++i) {
        DSModemInfo m{};
        if (DSGetModemByPosition(static_cast<std::uint32_t>(i), &m) != 1) continue;
        if (identityText(m) != dtuId) continue;
        // Sending nothing reaches no modem; it only fails when the modem has no connection.
        if (DSSendData(m.modemId, 0, nullptr) == 1) {
            modemId = m.modemId;
            return true;
        }
    }
    return false;
}

bool CellgateGprsModule::IsOnline(const std::string& dtuId) {
    std::uint32_t id = 0;
    return started_ && FindOnline(dtuId, id);
}

void CellgateGprsModule::SetCurrentDtu(const std::string& dtuId) {
    const std::string kept = dtuId.substr(0, 11);
    std::uint32_t id = 0;
    const bool found = FindOnline(kept, id);
    std::lock_guard<std::mutex> g(lock_);
    current_ = kept;
    currentModem_ = id;
    haveCurrent_ = found;
    received_.clear();
    arrived_ = false;
}

void CellgateGprsModule::ClearReceived() {
    std::lock_guard<std::mutex> g(lock_);
    received_.clear();
    arrived_ = false;
}

bool CellgateGprsModule::SendToCurrent(const std::uint8_t* bytes, int length) {
    if (bytes == nullptr || length <= 0 || length > 0xFFFF) return false;
    std::uint32_t id = 0;
    {
        std::lock_guard<std::mutex> g(lock_);
        if (!haveCurrent_) return false;
        id = currentModem_;
    }
    // The modem may have come back on a new connection with the same ID; the ID stays valid.
    return DSSendData(id, static_cast<std::uint32_t>(length), bytes) == 1;
}

bool CellgateGprsModule::WaitDataArrived(int ms) {
    std::unique_lock<std::mutex> g(lock_);
    if (!arrivedCv_.wait_for(g, std::chrono::milliseconds(std::max(ms, 0)),
                             [this] { return arrived_ || stop_; }))
        return false;
    if (!arrived_) return false;
    arrived_ = false;
    return true;
}

int CellgateGprsModule::TakeReceived(std::uint8_t* buffer, int size) {
    if (buffer == nullptr || size <= 0) return 0;
    std::lock_guard<std::mutex> g(lock_);
    const std::size_t n = std::min(received_.size(), static_cast<std::size_t>(size));
    std::memcpy(buffer, received_.data(), n);
    received_.erase(received_.begin(), received_.begin() + static_cast<std::ptrdiff_t>(n));
    return static_cast<int>(n);
}

void CellgateGprsModule::ReadLoop() {
    DSDataRecord rec{};
    for (;;) {
        {
            std::lock_guard<std::mutex> g(lock_);
            if (stop_) return;
        }
        if (DSGetNextData(&rec, 1) != 1) continue;
        if (rec.kind != DS_KIND_DATA) continue;
        const std::size_t n = std::min<std::size_t>(rec.length, DS_RECORD_DATA_BYTES);
        std::lock_guard<std::mutex> g(lock_);
        if (!haveCurrent_ || rec.modemId != currentModem_) continue; // not the current DTU
        // What does not fit is dropped; the reply's frame then ends early and fails to parse.
        const std::size_t room = kReceiveBytes - received_.size();
        const std::size_t take = std::min(n, room);
        received_.insert(received_.end(), rec.data, rec.data + take);
        // A reply may come in several records: signal once its frame has ended (or the buffer is
        // full), so the channel never decodes half a reply. The end byte is never escaped.
        if (std::find(rec.data, rec.data + take, kFrameEnd) != rec.data + take ||
            received_.size() == kReceiveBytes) {
            arrived_ = true;
            arrivedCv_.notify_all();
        }
    }
}

} // namespace lumivo::test
