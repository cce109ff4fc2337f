#pragma once
// The relay server's routing without sockets: logins, device registrations, which client holds
// which device, and the bytes each connection has to send. The event loop (server.cpp) moves
// bytes between the sockets and this object; tests and the fuzz target drive it directly.
#include "comm/relay/wire.h"
#include "relay/users.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace lumivo::relay {

namespace wire = comm::relay::wire;
using ConnId = std::uint64_t;

struct CoreLimits {
    std::size_t maxConnections = 16384;
    // A connection whose outgoing bytes exceed this stops the senders that fill it (reading
    // from them pauses) until it has drained to lowWaterBytes. Nothing is dropped.
    std::size_t highWaterBytes = 256 * 1024;
    std::size_t lowWaterBytes = 64 * 1024;
    int maxLoginFailures = 3;
    std::uint64_t loginTimeoutMs = 30000;
};

class RelayCore {
public:
    explicit RelayCore(UserTable users, CoreLimits limits = {});

    // A new connection accepted at nowMs (a millisecond clock of the caller's).
    ConnId open(std::uint64_t nowMs);
    // The connection's transport is gone: its device registration and its device connections
    // end, and the peers learn of it. The id is unknown afterwards.
    void closed(ConnId id);
    // Ends connections that did not log in within the time limit.
    void tick(std::uint64_t nowMs);

    // Receiving: read into readSpace, then commitRead processes every complete frame. The span
    // stays valid until the next readSpace or closed call for this id.
    std::span<std::uint8_t> readSpace(ConnId id);
    void commitRead(ConnId id, std::size_t n);
    // The same for bytes that were received elsewhere; returns how many were taken.
    std::size_t feed(ConnId id, std::span<const std::uint8_t> bytes);

    // Sending: moves the connection's pending bytes into `into` (replacing its contents); they
    // count against the connection's queue until written() reports them.
    void takeOutput(ConnId id, std::vector<std::uint8_t>& into);
    void written(ConnId id, std::size_t n);
    bool hasOutput(ConnId id) const;

    // False while the connection is paused (a peer it sends to is full) or closing.
    bool wantsReading(ConnId id) const;
    // The connection is to be closed once its pending bytes are written.
    bool closing(ConnId id) const;
    bool exists(ConnId id) const { return conns_.count(id) != 0; }

    // The connections whose output, reading or closing state changed since the last call.
    std::vector<ConnId> takeChanged();

    std::size_t connectionCount() const { return conns_.size(); }
    std::size_t deviceCount() const { return devices_.size(); }
    std::size_t queuedBytes(ConnId id) const;
    const CoreLimits& limits() const { return limits_; }

private:
    enum class Role { None, Client, Device };
    struct Conn {
        ConnId id = 0;
        wire::FrameReader reader;
        std::vector<std::uint8_t> out;
        std::size_t inFlight = 0;
        std::uint64_t loginDeadline = 0;
        bool loggedIn = false;
        bool closing = false;
        bool paused = false;
        bool changed = false;
        int failures = 0;
        Role role = Role::None;
        std::string user;
        std::string deviceId;                    // a registered device's ID ("" once replaced)
        ConnId heldBy = 0;                       // a device: the client connected to it
        std::set<std::string, std::less<>> held; // a client: the devices it is connected to
        std::vector<ConnId> waiters;             // connections paused until this one drains
    };

    Conn* find(ConnId id);
    const Conn* find(ConnId id) const;
    void markChanged(Conn& c);
    void process(Conn& c);
    void handle(Conn& c, const wire::Frame& f);
    void reply(Conn& c, wire::Type request, std::uint32_t seq);
    void fail(Conn& c, wire::Type request, std::uint32_t seq, wire::ErrorCode code);
    void closeAfterFlush(Conn& c);
    void notifyDevice(Conn& device, wire::Type type);
    void release(Conn& client, Conn& device);
    void backPressure(Conn& source, Conn& target);
    void resumeWaiters(Conn& c);
    std::size_t queued(const Conn& c) const { return c.out.size() + c.inFlight; }

    void onLogin(Conn& c, const wire::Frame& f);
    void onRegister(Conn& c, const wire::Frame& f);
    void onConnect(Conn& c, const wire::Frame& f);
    void onDisconnect(Conn& c, const wire::Frame& f);
    void onData(Conn& c, const wire::Frame& f);

    UserTable users_;
    CoreLimits limits_;
    ConnId nextId_ = 1;
    std::unordered_map<ConnId, Conn> conns_;
    std::unordered_map<std::string, ConnId> devices_;
    std::vector<ConnId> changed_;
};

} // namespace lumivo::relay
