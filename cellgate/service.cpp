// The data centre: one listening socket, one event thread running every socket operation, and
// one lock over the receive queue, the modem table and the connections, shared with the host's
// threads that call the exported functions.
#include "cellgate/service.h"

#include "cellgate/annotated_mutex.h"
#include "cellgate/cellgate.h"
#include "cellgate/protocol.h"

#include <asio.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <list>
#include <memory>
#include <optional>
#include <thread>
#include <unordered_map>

namespace lumivo::cellgate {
namespace {

using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// A host that never reads would otherwise let the queue take all memory. At the limit the event
// thread stops reading from the modems (TCP holds their bytes back) until the host has taken
// half of the queue; nothing is dropped.
constexpr std::size_t kDefaultQueueLimit = 65536;
constexpr int kDefaultRegistrationSeconds = 60;
constexpr std::size_t kSendChunkBytes = 64 * 1024;
constexpr int kReceivesPerWake = 16;

// The last failure of the calling thread, kept per thread as errno is: a host thread reads the
// reason of its own failed call whatever other threads do meanwhile.
thread_local Error lastError = Error::None;

int failWith(Error error) {
    lastError = error;
    return 0;
}

// The one lock over the receive queue, the modem table, the connections and what hosts queued
// for a modem. The service is a single object for the whole process, and so is its lock.
constinit Mutex serviceLock;

std::size_t envNumber(const char* name, std::size_t fallback) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0') return fallback;
    char* end = nullptr;
    unsigned long long n = std::strtoull(v, &end, 10);
    return (end != nullptr && *end == '\0') ? static_cast<std::size_t>(n) : fallback;
}

std::uint32_t nowSeconds() {
    return static_cast<std::uint32_t>(std::time(nullptr));
}

std::uint32_t readLe32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

struct Connection {
    explicit Connection(asio::io_context& io) : socket(io) {}

    tcp::socket socket;
    Clock::time_point acceptedAt;
    std::uint32_t acceptTime = 0;
    std::array<std::uint8_t, kRegistrationBytes> registration{};
    std::size_t registrationSize = 0;
    bool registered = false;
    std::uint32_t modemId = 0;
    StreamDecoder decoder;

    // What hosts queued, and the control-reply mark.
    std::vector<std::uint8_t> control GUARDED_BY(serviceLock);
    std::vector<std::uint8_t> data GUARDED_BY(serviceLock);
    std::size_t dataSent GUARDED_BY(serviceLock) = 0; // bytes at the front of data on the wire
    bool waiting GUARDED_BY(serviceLock) = false;

    // Written by the event thread under the lock, together with the tables.
    bool open = true;
    std::list<std::shared_ptr<Connection>>::iterator inAll;
    std::list<Connection*>::iterator inUnregistered;
    bool listedUnregistered = false;

    // Event thread only: bytes on their way out, already framed or escaped. A control frame never
    // goes out in the middle of an escaped chunk, so it cannot split an FD ED pair.
    std::vector<std::uint8_t> wire;
    std::size_t wireSent = 0;
    bool reading = false;
    bool writing = false;
    bool paused = false;
};
using ConnectionPtr = std::shared_ptr<Connection>;

// First-in first-out records in one ring that grows by doubling, so queuing a record does not
// allocate. An emptied large ring is given back.
class RecordQueue {
public:
    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }
    const DSDataRecord& front() const { return ring_[head_]; }

    DSDataRecord& push() {
        if (size_ == capacity_) grow();
        DSDataRecord& r = ring_[(head_ + size_) % capacity_];
        ++size_;
        return r;
    }
    void pop() {
        head_ = (head_ + 1) % capacity_;
        if (--size_ == 0) {
            head_ = 0;
            if (capacity_ > kKeptRecords) {
                ring_.reset();
                capacity_ = 0;
            }
        }
    }

private:
    static constexpr std::size_t kKeptRecords = 1024;
    void grow() {
        std::size_t bigger = capacity_ == 0 ? 64 : capacity_ * 2;
        std::unique_ptr<DSDataRecord[]> ring(new DSDataRecord[bigger]);
        for (std::size_t i = 0; i < size_; ++i)
            ring[i] = ring_[(head_ + i) % capacity_];
        ring_ = std::move(ring);
        capacity_ = bigger;
        head_ = 0;
    }

    std::unique_ptr<DSDataRecord[]> ring_;
    std::size_t capacity_ = 0;
    std::size_t head_ = 0;
    std::size_t size_ = 0;
};

// What one DSStartService .. DSStopService run owns. Every socket and timer of a run belongs to
// its io_context, so nothing of a run may outlive it.
struct Runtime {
    asio::io_context io;
    tcp::acceptor acceptor{io};
    asio::steady_timer retryTimer{io};
    std::thread thread;
    std::array<std::uint8_t, kReceiveBytes> receiveBuffer{};
};

class Service final : private DecodeSink {
public:
    int start(std::uint16_t port, std::uint32_t address) EXCLUDES(serviceLock);
    void stop() EXCLUDES(serviceLock);
    int next(DSDataRecord* record, unsigned timeoutSeconds) EXCLUDES(serviceLock);
    int sendData(std::uint32_t modemId, std::span<const std::uint8_t> bytes) EXCLUDES(serviceLock);
    int sendControl(std::uint32_t modemId, std::span<const std::uint8_t> bytes)
        EXCLUDES(serviceLock);
    int modemCount() EXCLUDES(serviceLock);
    int modemAt(std::uint32_t index, DSModemInfo* info) EXCLUDES(serviceLock);

private:
    void runEvents(Runtime* rt);
    void acceptNext();
    void onAccept(const ConnectionPtr& c, const asio::error_code& ec) EXCLUDES(serviceLock);
    void armRead(const ConnectionPtr& c);
    void onReadable(const ConnectionPtr& c) EXCLUDES(serviceLock);
    void armWrite(const ConnectionPtr& c);
    void onWritable(const ConnectionPtr& c) EXCLUDES(serviceLock);
    void resumeReading() EXCLUDES(serviceLock);
    void wakeReaders() EXCLUDES(serviceLock);
    void requestWrite(const ConnectionPtr& c) REQUIRES(serviceLock);

    void receiveLocked(Connection& c, std::span<const std::uint8_t> bytes) REQUIRES(serviceLock);
    void registerLocked(Connection& c, std::uint32_t now) REQUIRES(serviceLock);
    void closeLocked(Connection& c) REQUIRES(serviceLock);
    void enqueueLocked(std::uint32_t modemId, std::uint16_t kind,
                       std::span<const std::uint8_t> bytes) REQUIRES(serviceLock);
    DSModemInfo* modemLocked(std::uint32_t modemId) REQUIRES(serviceLock);
    // The decoder calls these from inside receiveLocked.
    void onData(std::span<const std::uint8_t> bytes) override REQUIRES(serviceLock);
    void onReply(std::span<const std::uint8_t> text) override REQUIRES(serviceLock);

    Mutex lifecycle_; // serialises start and stop
    std::condition_variable arrived_;
    bool started_ GUARDED_BY(serviceLock) = false;
    std::uint64_t stopCount_ GUARDED_BY(serviceLock) = 0;
    std::size_t waiters_ GUARDED_BY(serviceLock) = 0;    // host threads waiting in DSGetNextData
    bool notifyPending_ GUARDED_BY(serviceLock) = false; // records queued since the last wake
    RecordQueue queue_ GUARDED_BY(serviceLock);
    std::size_t queueLimit_ GUARDED_BY(serviceLock) = kDefaultQueueLimit;
    Clock::duration registrationTimeout_ GUARDED_BY(serviceLock) =
        std::chrono::seconds(kDefaultRegistrationSeconds);
    std::vector<DSModemInfo> modems_ GUARDED_BY(serviceLock);
    std::unordered_map<std::uint32_t, std::size_t> modemIndex_ GUARDED_BY(serviceLock);

    // The current run's connections; emptied only once the run's handlers are done.
    std::list<ConnectionPtr> connections_ GUARDED_BY(serviceLock); // order of acceptance
    std::list<Connection*> unregistered_ GUARDED_BY(serviceLock);  // order of acceptance
    std::unordered_map<std::uint32_t, ConnectionPtr> online_ GUARDED_BY(serviceLock);
    std::vector<ConnectionPtr> paused_ GUARDED_BY(serviceLock); // not read while the queue is full
    std::unique_ptr<Runtime> rt_ GUARDED_BY(serviceLock);       // for the host's threads

    // The same run, for the event thread, and for stop once that thread has ended.
    Runtime* events_ = nullptr;
    // Event thread only: the connection whose receive is being decoded.
    Connection* decoding_ = nullptr;
    std::uint32_t decodeTime_ = 0;
};

Service& service() {
    // Never destroyed: a host may exit without stopping the service.
    static Service* s = new Service;
    return *s;
}

int Service::start(std::uint16_t port, std::uint32_t address) {
    MutexLock life(lifecycle_);
    if (port == 0) return failWith(Error::PortZero);
    {
        MutexLock lock(serviceLock);
        if (started_) return failWith(Error::InvalidSocket);
        queueLimit_ = envNumber("CELLGATE_QUEUE_LIMIT", kDefaultQueueLimit);
        if (queueLimit_ < 1) queueLimit_ = 1;
        registrationTimeout_ = std::chrono::seconds(
            envNumber("CELLGATE_REGISTRATION_SECONDS", kDefaultRegistrationSeconds));
    }
    auto rt = std::make_unique<Runtime>();
    asio::error_code ec;
    rt->acceptor.open(tcp::v4(), ec);
    // Without reuse a restart on the same port fails while closed connections linger.
    if (!ec) rt->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) rt->acceptor.bind(tcp::endpoint(asio::ip::address_v4(address), port), ec);
    // A backlog of 5 drops the connection requests of a crowd of modems coming back after an
    // outage, and each dropped one waits seconds before trying again.
    if (!ec) rt->acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (!ec) rt->acceptor.non_blocking(true, ec);
    if (ec)
        return failWith(ec.category() == asio::system_category() ? errorForErrno(ec.value())
                                                                 : Error::Unknown);
    // The event thread runs before the service is marked started; a run whose thread could not
    // start was never visible to anyone.
    events_ = rt.get();
    asio::post(rt->io, [this] { acceptNext(); });
    try {
        rt->thread = std::thread([this, run = rt.get()] { runEvents(run); });
    } catch (...) {
        events_ = nullptr;
        return failWith(Error::Startup);
    }
    MutexLock lock(serviceLock);
    rt_ = std::move(rt);
    started_ = true;
    return 1;
}

void Service::runEvents(Runtime* rt) {
    for (;;) {
        try {
            rt->io.run();
            return;
        } catch (...) {
            // A handler ran out of memory; the others keep going.
        }
    }
}

void Service::stop() {
    MutexLock life(lifecycle_);
    std::unique_ptr<Runtime> rt;
    {
        MutexLock lock(serviceLock);
        ++stopCount_;
        arrived_.notify_all();
        if (!started_) return;
        // From here the host's calls find the service stopped and post nothing to this run.
        started_ = false;
        rt = std::move(rt_);
    }
    rt->io.stop();
    rt->thread.join();
    // This thread alone runs the run's handlers now. Handlers whose operation had completed
    // before the stop still wait in the loop (an accept, a readable registration). Stop
    // accepting and reading first, so that none of them adds a connection or a modem...
    asio::error_code ec;
    rt->acceptor.close(ec);
    rt->retryTimer.cancel();
    {
        MutexLock lock(serviceLock);
        for (auto& c : connections_) {
            c->socket.shutdown(tcp::socket::shutdown_both, ec);
            c->socket.close(ec);
            c->open = false;
        }
    }
    // ...then let them and the aborted operations run, dropping the connections they hold...
    rt->io.restart();
    rt->io.poll();
    // ...and only then empty the tables, so that the run's last sockets go before its loop.
    {
        MutexLock lock(serviceLock);
        paused_.clear();
        online_.clear();
        unregistered_.clear();
        connections_.clear();
        modems_.clear();
        modemIndex_.clear();
    }
    events_ = nullptr;
}

void Service::acceptNext() {
    Runtime& rt = *events_;
    if (!rt.acceptor.is_open()) return; // the run is ending
    auto c = std::make_shared<Connection>(rt.io);
    rt.acceptor.async_accept(c->socket, [this, c](const asio::error_code& ec) { onAccept(c, ec); });
}

void Service::onAccept(const ConnectionPtr& c, const asio::error_code& ec) {
    // A connection accepted just before the run ended is closed with the handler's copy of c.
    if (ec == asio::error::operation_aborted || !events_->acceptor.is_open()) return;
    if (ec) {
        // Out of descriptors or a connection reset before accept: try again shortly.
        events_->retryTimer.expires_after(std::chrono::milliseconds(100));
        events_->retryTimer.async_wait([this](const asio::error_code& e) {
            if (!e) acceptNext();
        });
        return;
    }
    asio::error_code ignored;
    c->socket.set_option(asio::socket_base::linger(false, 0), ignored);
    c->socket.non_blocking(true, ignored);
    {
        MutexLock lock(serviceLock);
        auto now = Clock::now();
        // Unregistered connections older than the limit make way for the new one.
        while (!unregistered_.empty() &&
               now - unregistered_.front()->acceptedAt > registrationTimeout_)
            closeLocked(*unregistered_.front());
        c->acceptedAt = now;
        c->acceptTime = nowSeconds();
        c->inAll = connections_.insert(connections_.end(), c);
        c->inUnregistered = unregistered_.insert(unregistered_.end(), c.get());
        c->listedUnregistered = true;
    }
    armRead(c);
    acceptNext();
}

void Service::armRead(const ConnectionPtr& c) {
    if (c->reading || !c->open) return;
    c->reading = true;
    c->socket.async_wait(tcp::socket::wait_read, [this, c](const asio::error_code& ec) {
        c->reading = false;
        if (!ec) onReadable(c);
    });
}

void Service::wakeReaders() {
    bool wake = false;
    {
        MutexLock lock(serviceLock);
        wake = notifyPending_ && waiters_ > 0;
        notifyPending_ = false;
    }
    if (wake) arrived_.notify_all();
}

void Service::onReadable(const ConnectionPtr& c) {
    Runtime& rt = *events_;
    // Waiting readers are woken once per wake-up, not once per record.
    struct WakeOnExit {
        Service& service;
        ~WakeOnExit() { service.wakeReaders(); }
    } wakeOnExit{*this};
    // A few receives per wake-up while the modem keeps the buffer full; each is one receive.
    for (int round = 0; round < kReceivesPerWake; ++round) {
        {
            MutexLock lock(serviceLock);
            if (!c->open) return;
            if (queue_.size() >= queueLimit_) {
                c->paused = true;
                paused_.push_back(c);
                return;
            }
        }
        asio::error_code ec;
        std::size_t n = c->socket.read_some(asio::buffer(rt.receiveBuffer), ec);
        if (ec == asio::error::eof || ec == asio::error::connection_reset ||
            ec == asio::error::connection_aborted || ec == asio::error::timed_out ||
            ec == asio::error::broken_pipe || ec == asio::error::not_connected) {
            MutexLock lock(serviceLock);
            closeLocked(*c);
            return;
        }
        if (ec || n == 0) break; // would block, or an error that changes nothing
        {
            MutexLock lock(serviceLock);
            if (!c->open) return;
            receiveLocked(*c, std::span<const std::uint8_t>(rt.receiveBuffer.data(), n));
        }
        if (n < rt.receiveBuffer.size()) break;
    }
    armRead(c);
}

void Service::receiveLocked(Connection& c, std::span<const std::uint8_t> bytes) {
    std::uint32_t now = nowSeconds();
    if (!c.registered) {
        std::size_t take = kRegistrationBytes - c.registrationSize;
        if (take > bytes.size()) take = bytes.size();
        std::memcpy(c.registration.data() + c.registrationSize, bytes.data(), take);
        c.registrationSize += take;
        // Bytes of this receive beyond the registration are dropped.
        if (c.registrationSize == kRegistrationBytes) registerLocked(c, now);
        return;
    }
    if (DSModemInfo* m = modemLocked(c.modemId)) m->activityTime = now;
    decoding_ = &c;
    decodeTime_ = now;
    c.decoder.feed(bytes, *this);
    decoding_ = nullptr;
}

void Service::registerLocked(Connection& c, std::uint32_t now) {
    std::uint32_t id = readLe32(c.registration.data());
    DSModemInfo* m = modemLocked(id);
    if (m == nullptr) {
        modemIndex_.emplace(id, modems_.size());
        m = &modems_.emplace_back();
    }
    m->modemId = id;
    std::memcpy(m->identity, c.registration.data() + 4, sizeof m->identity);
    std::memcpy(&m->extra, c.registration.data() + 16, sizeof m->extra);
    m->connectTime = c.acceptTime;
    m->activityTime = now;
    auto old = online_.find(id);
    if (old != online_.end()) closeLocked(*old->second);
    c.registered = true;
    c.modemId = id;
    if (c.listedUnregistered) {
        unregistered_.erase(c.inUnregistered);
        c.listedUnregistered = false;
    }
    online_[id] = *c.inAll;
}

void Service::closeLocked(Connection& c) {
    if (!c.open) return;
    c.open = false;
    asio::error_code ec;
    c.socket.close(ec);
    if (c.listedUnregistered) {
        unregistered_.erase(c.inUnregistered);
        c.listedUnregistered = false;
    }
    if (c.registered) {
        auto it = online_.find(c.modemId);
        if (it != online_.end() && it->second.get() == &c) online_.erase(it);
    }
    ConnectionPtr keep = *c.inAll; // c lives until this function returns
    connections_.erase(c.inAll);
}

DSModemInfo* Service::modemLocked(std::uint32_t modemId) {
    auto it = modemIndex_.find(modemId);
    return it == modemIndex_.end() ? nullptr : &modems_[it->second];
}

void Service::enqueueLocked(std::uint32_t modemId, std::uint16_t kind,
                            std::span<const std::uint8_t> bytes) {
    DSDataRecord& r = queue_.push();
    r.modemId = modemId;
    r.receiveTime = decodeTime_;
    std::memcpy(r.data, bytes.data(), bytes.size());
    std::memset(r.data + bytes.size(), 0, sizeof r.data - bytes.size());
    r.length = static_cast<std::uint16_t>(bytes.size());
    r.kind = kind;
    notifyPending_ = true;
}

void Service::onData(std::span<const std::uint8_t> bytes) {
    enqueueLocked(decoding_->modemId, DS_KIND_DATA, bytes);
}

void Service::onReply(std::span<const std::uint8_t> text) {
    decoding_->waiting = false;
    enqueueLocked(decoding_->modemId, DS_KIND_CONTROL_REPLY, text);
}

void Service::requestWrite(const ConnectionPtr& c) {
    asio::post(rt_->io, [this, c] {
        if (c->open) armWrite(c);
    });
}

void Service::armWrite(const ConnectionPtr& c) {
    if (c->writing) return;
    c->writing = true;
    c->socket.async_wait(tcp::socket::wait_write, [this, c](const asio::error_code& ec) {
        c->writing = false;
        if (!ec) onWritable(c);
    });
}

void Service::onWritable(const ConnectionPtr& c) {
    for (;;) {
        if (c->wireSent == c->wire.size()) {
            c->wire.clear();
            c->wireSent = 0;
            MutexLock lock(serviceLock);
            if (!c->open) return;
            if (!c->control.empty()) {
                c->wire.swap(c->control);
            } else if (c->dataSent < c->data.size()) {
                std::size_t take = c->data.size() - c->dataSent;
                if (take > kSendChunkBytes) take = kSendChunkBytes;
                escapeAppend(std::span<const std::uint8_t>(c->data.data() + c->dataSent, take),
                             c->wire);
                c->dataSent += take;
                if (c->dataSent == c->data.size()) {
                    std::vector<std::uint8_t>().swap(c->data);
                    c->dataSent = 0;
                }
            } else {
                std::vector<std::uint8_t>().swap(c->wire);
                return;
            }
        }
        asio::error_code ec;
        std::size_t n = c->socket.write_some(
            asio::buffer(c->wire.data() + c->wireSent, c->wire.size() - c->wireSent), ec);
        if (ec == asio::error::would_block || ec == asio::error::try_again ||
            ec == asio::error::interrupted) {
            armWrite(c);
            return;
        }
        if (ec) return; // nothing is dropped; the read side sees the connection close
        c->wireSent += n;
    }
}

void Service::resumeReading() {
    std::vector<ConnectionPtr> list;
    {
        MutexLock lock(serviceLock);
        list.swap(paused_);
    }
    for (auto& c : list) {
        c->paused = false;
        armRead(c);
    }
}

int Service::next(DSDataRecord* record, unsigned timeoutSeconds) {
    MutexLock lock(serviceLock);
    if (!started_) return failWith(Error::NotStarted);
    if (record == nullptr) return failWith(Error::NullPointer);
    if (queue_.empty()) {
        const std::uint64_t stops = stopCount_;
        const auto deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
        ++waiters_;
        while (queue_.empty() && stopCount_ == stops)
            if (lock.waitUntil(arrived_, deadline) == std::cv_status::timeout) break;
        --waiters_;
        if (queue_.empty()) return 0;
    }
    std::memcpy(record, &queue_.front(), sizeof *record);
    queue_.pop();
    if (started_ && !paused_.empty() && queue_.size() <= queueLimit_ / 2) {
        // Only this call resumes; the event thread stops posting once the list is taken.
        asio::post(rt_->io, [this] { resumeReading(); });
    }
    return 1;
}

int Service::sendData(std::uint32_t modemId, std::span<const std::uint8_t> bytes) {
    MutexLock lock(serviceLock);
    auto it = started_ ? online_.find(modemId) : online_.end();
    if (it == online_.end()) return failWith(Error::NotOnline);
    if (bytes.empty()) return 1;
    it->second->data.insert(it->second->data.end(), bytes.begin(), bytes.end());
    requestWrite(it->second);
    return 1;
}

int Service::sendControl(std::uint32_t modemId, std::span<const std::uint8_t> bytes) {
    MutexLock lock(serviceLock);
    auto it = started_ ? online_.find(modemId) : online_.end();
    if (it == online_.end()) return failWith(Error::NotOnline);
    Connection& c = *it->second;
    if (c.waiting) return failWith(Error::WaitingReply);
    c.waiting = true;
    // Appended, not replaced: an early reply may have cleared the mark before the previous
    // frame was out, and a half-sent frame must not be cut.
    c.control.push_back(kEscapeByte);
    c.control.push_back(kEscapeByte);
    c.control.insert(c.control.end(), bytes.begin(), bytes.end());
    requestWrite(it->second);
    return 1;
}

int Service::modemCount() {
    MutexLock lock(serviceLock);
    return static_cast<int>(modems_.size());
}

int Service::modemAt(std::uint32_t index, DSModemInfo* info) {
    MutexLock lock(serviceLock);
    if (index >= modems_.size()) return failWith(Error::NoSuchIndex);
    if (info == nullptr) return failWith(Error::NullPointer);
    *info = modems_[index];
    return 1;
}

// The bytes a host passed: the low 16 bits of length count; null with a length is refused.
std::optional<std::span<const std::uint8_t>> hostBytes(const std::uint8_t* bytes,
                                                       std::uint32_t length) {
    std::size_t n = length & 0xFFFFu;
    if (bytes == nullptr) {
        if (n != 0) return std::nullopt;
        return std::span<const std::uint8_t>();
    }
    return std::span<const std::uint8_t>(bytes, n);
}

// Every export runs its body through this: an exception escaping it becomes error 16 and the
// result `failed`, so none crosses into the host.
template <typename Result, typename Body> Result guarded(Result failed, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        lastError = Error::Unknown;
        return failed;
    }
}

} // namespace

int startServiceOn(std::uint16_t port, std::uint32_t address) {
    return guarded(0, [&] { return service().start(port, address); });
}

} // namespace lumivo::cellgate

using namespace lumivo::cellgate;

extern "C" {

CELLGATE_API int DSStartService(uint32_t port) {
    return startServiceOn(static_cast<std::uint16_t>(port & 0xFFFFu), 0);
}

CELLGATE_API int DSStopService(void) {
    return guarded(1, [] {
        service().stop();
        return 1;
    });
}

CELLGATE_API int DSGetNextData(DSDataRecord* record, uint32_t timeoutSeconds) {
    return guarded(0, [&] { return service().next(record, timeoutSeconds & 0xFFFFu); });
}

CELLGATE_API int DSSendData(uint32_t modemId, uint32_t length, const uint8_t* bytes) {
    return guarded(0, [&] {
        auto span = hostBytes(bytes, length);
        return span ? service().sendData(modemId, *span) : failWith(Error::NullPointer);
    });
}

CELLGATE_API int DSSendControl(uint32_t modemId, uint32_t length, const uint8_t* bytes) {
    return guarded(0, [&] {
        auto span = hostBytes(bytes, length);
        return span ? service().sendControl(modemId, *span) : failWith(Error::NullPointer);
    });
}

CELLGATE_API int DSGetModemCount(void) {
    return guarded(0, [] { return service().modemCount(); });
}

CELLGATE_API int DSGetModemByPosition(uint32_t index, DSModemInfo* info) {
    return guarded(0, [&] { return service().modemAt(index, info); });
}

CELLGATE_API char* DSGetLastError(char* buffer, uint32_t length) {
    return guarded(buffer, [&] {
        // A fixed-length copy: zero padding, no terminator when the text fills the buffer.
        if (buffer != nullptr && length != 0) std::strncpy(buffer, messageText(lastError), length);
        return buffer;
    });
}

} // extern "C"
