/*
 * Routes a relay protocol over connection ids without touching sockets. conns_ holds each
 * connection's state, and devices_ maps a device ID to the connection that registered it. Incoming
 * bytes go through readSpace/commitRead or feed into process, which cuts them into frames and
 * dispatches them through handle to the onX handlers. The handlers append frames to the out buffer
 * of the sender or of its peer. The caller drains those buffers with takeOutput and written, and
 * revisits every connection listed by takeChanged. Back-pressure pauses reading from a sender
 * while a target it filled holds more than the high-water mark.
 */
#include "relay/core.h"

#include <algorithm>
#include <utility>

namespace lumivo::relay {

using wire::ErrorCode;
using wire::Type;

RelayCore::RelayCore(UserTable users, CoreLimits limits)
    : users_(std::move(users)), limits_(limits) {}

// Pointers into the unordered_map survive inserts and rehashes of other entries, but not erasing
// this entry, so closed() copies what it needs before it erases.
RelayCore::Conn* RelayCore::find(ConnId id) {
    const auto it = conns_.find(id);
    return it == conns_.end() ? nullptr : &it->second;
}

const RelayCore::Conn* RelayCore::find(ConnId id) const {
    const auto it = conns_.find(id);
    return it == conns_.end() ? nullptr : &it->second;
}

// The changed flag keeps each id in changed_ at most once between two takeChanged calls.
void RelayCore::markChanged(Conn& c) {
    if (c.changed) return;
    c.changed = true;
    changed_.push_back(c.id);
}

// An id closed after it was marked is still returned, so a returned id may no longer exist.
std::vector<ConnId> RelayCore::takeChanged() {
    std::vector<ConnId> out;
    out.swap(changed_);
    for (ConnId id : out)
        if (Conn* c = find(id)) c->changed = false;
    return out;
}

// Ids start at 1 and only grow, so 0 is never an id, which lets heldBy use 0 as "none". Over the
// limit the connection is still created and counted, then sent ServerFull and closed after
// flushing. With the default 16384, the 16385th open gets the error.
ConnId RelayCore::open(std::uint64_t nowMs) {
    const ConnId id = nextId_++;
    Conn& c = conns_[id];
    c.id = id;
    c.loginDeadline = nowMs + limits_.loginTimeoutMs;
    markChanged(c);
    if (conns_.size() > limits_.maxConnections) {
        fail(c, Type::Login, 0, ErrorCode::ServerFull);
        closeAfterFlush(c);
    }
    return id;
}

// A replaced device has an empty deviceId, so its cleanup is skipped. The devices_ entry is
// removed only while it still points at this id. Waiters are moved out before the erase destroys
// the Conn, and ids of waiters that are already gone are skipped.
void RelayCore::closed(ConnId id) {
    Conn* c = find(id);
    if (c == nullptr) return;
    if (c->role == Role::Device && !c->deviceId.empty()) {
        if (Conn* client = find(c->heldBy)) {
            client->held.erase(c->deviceId);
            const std::size_t at = wire::beginFrame(client->out, Type::DeviceGone, 0);
            wire::putText8(client->out, c->deviceId);
            wire::endFrame(client->out, at);
            markChanged(*client);
        }
        const auto it = devices_.find(c->deviceId);
        if (it != devices_.end() && it->second == id) devices_.erase(it);
    }
    for (const std::string& deviceId : c->held) {
        const auto it = devices_.find(deviceId);
        if (it == devices_.end()) continue;
        if (Conn* device = find(it->second); device != nullptr && device->heldBy == id) {
            device->heldBy = 0;
            notifyDevice(*device, Type::PeerClosed);
        }
    }
    std::vector<ConnId> waiters = std::move(c->waiters);
    conns_.erase(id);
    for (ConnId w : waiters)
        if (Conn* waiter = find(w); waiter != nullptr && waiter->paused) {
            waiter->paused = false;
            markChanged(*waiter);
        }
}

// Skipping connections that are logged in or already closing means each timed-out connection gets
// the LoginTimeout error once.
void RelayCore::tick(std::uint64_t nowMs) {
    for (auto& [id, c] : conns_) {
        if (c.loggedIn || c.closing || nowMs < c.loginDeadline) continue;
        fail(c, Type::Login, 0, ErrorCode::LoginTimeout);
        closeAfterFlush(c);
    }
}

std::span<std::uint8_t> RelayCore::readSpace(ConnId id) {
    Conn* c = find(id);
    return c == nullptr ? std::span<std::uint8_t>{} : c->reader.space();
}

void RelayCore::commitRead(ConnId id, std::size_t n) {
    Conn* c = find(id);
    if (c == nullptr) return;
    c->reader.commit(n);
    process(*c);
}

std::size_t RelayCore::feed(ConnId id, std::span<const std::uint8_t> bytes) {
    Conn* c = find(id);
    if (c == nullptr) return 0;
    const std::size_t n = c->reader.feed(bytes);
    process(*c);
    return n;
}

// The bytes move from out into inFlight, so queued() stays the same until written() reports them.
// The swap hands the caller's old buffer back as the new out.
void RelayCore::takeOutput(ConnId id, std::vector<std::uint8_t>& into) {
    into.clear();
    Conn* c = find(id);
    if (c == nullptr) return;
    into.swap(c->out);
    c->inFlight += into.size();
}

// The min keeps inFlight from wrapping below zero on an over-report. With the defaults, senders
// paused above 262144 queued bytes resume once the queue is at most 65536.
void RelayCore::written(ConnId id, std::size_t n) {
    Conn* c = find(id);
    if (c == nullptr) return;
    c->inFlight -= std::min(n, c->inFlight);
    if (queued(*c) <= limits_.lowWaterBytes) resumeWaiters(*c);
    markChanged(*c);
}

bool RelayCore::hasOutput(ConnId id) const {
    const Conn* c = find(id);
    return c != nullptr && !c->out.empty();
}

bool RelayCore::wantsReading(ConnId id) const {
    const Conn* c = find(id);
    return c != nullptr && !c->closing && !c->paused;
}

bool RelayCore::closing(ConnId id) const {
    const Conn* c = find(id);
    return c != nullptr && c->closing;
}

std::size_t RelayCore::queuedBytes(ConnId id) const {
    const Conn* c = find(id);
    return c == nullptr ? 0 : queued(*c);
}

// The loop ends once closing is set, so frames that follow a Logout or a fatal error are left
// unhandled.
void RelayCore::process(Conn& c) {
    markChanged(c);
    wire::Frame f;
    while (!c.closing) {
        const auto next = c.reader.next(f);
        if (next == wire::FrameReader::Next::NeedMore) break;
        if (next == wire::FrameReader::Next::Bad) {
            // The stream can no longer be cut into frames: say why and end the connection.
            fail(c, Type::Login, 0, c.reader.failure());
            closeAfterFlush(c);
            break;
        }
        handle(c, f);
    }
}

void RelayCore::reply(Conn& c, Type request, std::uint32_t seq) {
    const std::size_t at = wire::beginFrame(c.out, Type::Ok, seq);
    wire::putU8(c.out, static_cast<std::uint8_t>(request));
    wire::endFrame(c.out, at);
    markChanged(c);
    backPressure(c, c);
}

// The Error frame carries the request type byte, the u16 code and the code's text. Like reply, it
// may pause the connection on its own queue.
void RelayCore::fail(Conn& c, Type request, std::uint32_t seq, ErrorCode code) {
    const std::size_t at = wire::beginFrame(c.out, Type::Error, seq);
    wire::putU8(c.out, static_cast<std::uint8_t>(request));
    wire::putU16(c.out, static_cast<std::uint16_t>(code));
    wire::putText8(c.out, wire::errorText(code));
    wire::endFrame(c.out, at);
    markChanged(c);
    backPressure(c, c);
}

// Nothing is discarded here: the pending output stays queued and reading stops through
// wantsReading.
void RelayCore::closeAfterFlush(Conn& c) {
    c.closing = true;
    markChanged(c);
}

// A frame with an empty payload and sequence 0.
void RelayCore::notifyDevice(Conn& device, Type type) {
    const std::size_t at = wire::beginFrame(device.out, type, 0);
    wire::endFrame(device.out, at);
    markChanged(device);
}

void RelayCore::release(Conn& client, Conn& device) {
    client.held.erase(device.deviceId);
    device.heldBy = 0;
    notifyDevice(device, Type::PeerClosed);
}

// Whatever source just queued for target: once target holds more than the high-water mark,
// source stops being read until target drains (a connection may wait on itself when it
// floods requests without reading the replies).
void RelayCore::backPressure(Conn& source, Conn& target) {
    // The check of source.paused adds a source to a target's waiters at most once. The test is
    // strictly greater, so a queue of exactly highWaterBytes does not pause.
    if (queued(target) <= limits_.highWaterBytes || source.paused) return;
    source.paused = true;
    target.waiters.push_back(source.id);
    markChanged(source);
}

void RelayCore::resumeWaiters(Conn& c) {
    if (c.waiters.empty()) return;
    // The clear after the move leaves c.waiters empty, since a moved-from vector only has to be
    // valid.
    std::vector<ConnId> waiters = std::move(c.waiters);
    c.waiters.clear();
    for (ConnId w : waiters)
        if (Conn* waiter = find(w); waiter != nullptr && waiter->paused) {
            waiter->paused = false;
            markChanged(*waiter);
        }
}

void RelayCore::handle(Conn& c, const wire::Frame& f) {
    switch (f.type) {
    // Unknown types and frames that only the server sends, such as Ok or Error, fall to the
    // default branch and get BadMessage.
    case Type::Login:
        onLogin(c, f);
        return;
    case Type::Logout:
        if (!f.payload.empty()) return fail(c, f.type, f.seq, ErrorCode::BadMessage);
        reply(c, f.type, f.seq);
        closeAfterFlush(c);
        return;
    case Type::Register:
        onRegister(c, f);
        return;
    case Type::Connect:
        onConnect(c, f);
        return;
    case Type::Disconnect:
        onDisconnect(c, f);
        return;
    case Type::Data:
        onData(c, f);
        return;
    default:
        fail(c, f.type, f.seq, ErrorCode::BadMessage);
        return;
    }
}

void RelayCore::onLogin(Conn& c, const wire::Frame& f) {
    wire::Cursor in(f.payload);
    const std::string_view user = in.text8();
    const std::string_view password = in.text8();
    // Parsing comes first, so a malformed frame gets BadMessage even on a connection that is
    // already logged in.
    if (!in.ok() || !in.atEnd() || user.empty())
        return fail(c, f.type, f.seq, ErrorCode::BadMessage);
    if (c.loggedIn) return fail(c, f.type, f.seq, ErrorCode::AlreadyLoggedIn);
    if (!users_.check(user, password)) {
        // With maxLoginFailures 3, the first two wrong passwords get BadCredentials and the third
        // gets TooManyFailures and closes.
        if (++c.failures >= limits_.maxLoginFailures) {
            fail(c, f.type, f.seq, ErrorCode::TooManyFailures);
            return closeAfterFlush(c);
        }
        return fail(c, f.type, f.seq, ErrorCode::BadCredentials);
    }
    c.loggedIn = true;
    // Copied into a string because user views the frame payload.
    c.user = user;
    reply(c, f.type, f.seq);
}

// The device ID of REGISTER, CONNECT and DISCONNECT, after the common checks; empty when a
// failure was sent.
namespace {
// The ID must be the payload's only field. The view is returned even when ok is false.
std::string_view deviceIdOf(const wire::Frame& f, bool& ok) {
    wire::Cursor in(f.payload);
    const std::string_view id = in.text8();
    ok = in.ok() && in.atEnd() && wire::validDeviceId(id);
    return id;
}
} // namespace

// The checks run in order: format, login, role, permission. Only a connection with no role may
// register, so a client or an already registered device is refused with WrongRole.
void RelayCore::onRegister(Conn& c, const wire::Frame& f) {
    bool valid = false;
    const std::string_view id = deviceIdOf(f, valid);
    if (!valid) return fail(c, f.type, f.seq, ErrorCode::BadMessage);
    if (!c.loggedIn) return fail(c, f.type, f.seq, ErrorCode::NotLoggedIn);
    if (c.role != Role::None) return fail(c, f.type, f.seq, ErrorCode::WrongRole);
    if (!users_.allows(c.user, id)) return fail(c, f.type, f.seq, ErrorCode::NotAllowed);
    std::string key(id);
    if (const auto it = devices_.find(key); it != devices_.end()) {
        // A device that comes back on a new connection replaces its old one, whose socket may
        // be a dead link the server has not noticed yet.
        if (Conn* old = find(it->second)) {
            if (Conn* client = find(old->heldBy)) {
                client->held.erase(key);
                const std::size_t at = wire::beginFrame(client->out, Type::DeviceGone, 0);
                wire::putText8(client->out, key);
                wire::endFrame(client->out, at);
                markChanged(*client);
            }
            old->heldBy = 0;
            old->deviceId.clear();
            fail(*old, Type::Register, 0, ErrorCode::Replaced);
            closeAfterFlush(*old);
        }
    }
    c.role = Role::Device;
    c.deviceId = key;
    devices_[std::move(key)] = c.id;
    reply(c, f.type, f.seq);
}

// Role None or Client is accepted, so one client may hold several devices. Reconnecting to a
// device the client already holds gets Ok without a second PeerOpened.
void RelayCore::onConnect(Conn& c, const wire::Frame& f) {
    bool valid = false;
    const std::string_view id = deviceIdOf(f, valid);
    if (!valid) return fail(c, f.type, f.seq, ErrorCode::BadMessage);
    if (!c.loggedIn) return fail(c, f.type, f.seq, ErrorCode::NotLoggedIn);
    if (c.role == Role::Device) return fail(c, f.type, f.seq, ErrorCode::WrongRole);
    if (!users_.allows(c.user, id)) return fail(c, f.type, f.seq, ErrorCode::NotAllowed);
    const auto it = devices_.find(std::string(id));
    Conn* device = it == devices_.end() ? nullptr : find(it->second);
    if (device == nullptr) return fail(c, f.type, f.seq, ErrorCode::NoSuchDevice);
    if (device->heldBy != 0 && device->heldBy != c.id)
        return fail(c, f.type, f.seq, ErrorCode::DeviceBusy);
    c.role = Role::Client;
    if (device->heldBy != c.id) {
        device->heldBy = c.id;
        c.held.emplace(id);
        notifyDevice(*device, Type::PeerOpened);
        // Pauses the client when the PeerOpened frame pushed the device past the high-water mark.
        backPressure(c, *device);
    }
    reply(c, f.type, f.seq);
}

// A held entry whose device is gone or replaced is just dropped; Ok comes back either way.
void RelayCore::onDisconnect(Conn& c, const wire::Frame& f) {
    bool valid = false;
    const std::string_view id = deviceIdOf(f, valid);
    if (!valid) return fail(c, f.type, f.seq, ErrorCode::BadMessage);
    if (!c.loggedIn) return fail(c, f.type, f.seq, ErrorCode::NotLoggedIn);
    const auto held = c.held.find(id);
    if (held == c.held.end()) return fail(c, f.type, f.seq, ErrorCode::NotConnected);
    const auto it = devices_.find(*held);
    Conn* device = it == devices_.end() ? nullptr : find(it->second);
    if (device != nullptr && device->heldBy == c.id) {
        release(c, *device);
        backPressure(c, *device);
    } else {
        c.held.erase(held);
    }
    reply(c, f.type, f.seq);
}

// Successful Data gets no Ok reply. From a device, the payload is raw bytes, forwarded with the
// device ID prepended and the sequence kept. From a client, the frame holds an ID, a Net or Gprs
// mode byte and the data, and the device receives the mode and the data without the ID.
void RelayCore::onData(Conn& c, const wire::Frame& f) {
    if (!c.loggedIn) return fail(c, f.type, f.seq, ErrorCode::NotLoggedIn);
    wire::Cursor in(f.payload);
    if (c.role == Role::Device) {
        const auto data = in.rest();
        if (data.empty() || data.size() > wire::kMaxData)
            return fail(c, f.type, f.seq, ErrorCode::BadMessage);
        Conn* client = find(c.heldBy);
        if (client == nullptr) return; // nobody is connected: the bytes have no reader
        const std::size_t at = wire::beginFrame(client->out, Type::Data, f.seq);
        wire::putText8(client->out, c.deviceId);
        wire::putBytes(client->out, data);
        wire::endFrame(client->out, at);
        markChanged(*client);
        return backPressure(c, *client);
    }
    const std::string_view id = in.text8();
    const std::uint8_t mode = in.u8();
    const auto data = in.rest();
    if (!in.ok() || !wire::validDeviceId(id) ||
        (mode != static_cast<std::uint8_t>(wire::Mode::Net) &&
         mode != static_cast<std::uint8_t>(wire::Mode::Gprs)) ||
        data.empty() || data.size() > wire::kMaxData)
        return fail(c, f.type, f.seq, ErrorCode::BadMessage);
    const auto held = c.held.find(id);
    // The held set is checked first, then whether the device still names this client, since a
    // replacement may have left the entry stale.
    if (held == c.held.end()) return fail(c, f.type, f.seq, ErrorCode::NotConnected);
    const auto it = devices_.find(*held);
    Conn* device = it == devices_.end() ? nullptr : find(it->second);
    if (device == nullptr || device->heldBy != c.id)
        return fail(c, f.type, f.seq, ErrorCode::NotConnected);
    const std::size_t at = wire::beginFrame(device->out, Type::Data, f.seq);
    wire::putU8(device->out, mode);
    wire::putBytes(device->out, data);
    wire::endFrame(device->out, at);
    markChanged(*device);
    backPressure(c, *device);
}

} // namespace lumivo::relay
