/*
 * Runs the relay on one asio io_context. The acceptor hands each new socket to RelayCore, which
 * holds all protocol state; a Session per connection only carries the socket, the bytes being
 * written, and whether a read or a write is in flight. Every event (an accept, the one-second
 * tick, a read or write completion) calls into the core and then settle(), which asks the core
 * which connections changed and pumps each one: flush its output, start a read into the core's
 * buffer, or close it. listen() must come before run() or start(), and stop() is posted onto the
 * loop from whatever thread calls it.
 */
#include "relay/server.h"

#include <asio.hpp>
#include <chrono>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unordered_map>

namespace lumivo::relay {

using asio::ip::tcp;

namespace {

// Uses the steady clock, so timeouts in the core do not jump when the wall clock is set; only
// differences between values mean anything.
std::uint64_t nowMs() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

// A controller behind a mobile network can vanish without closing its connection; probes find
// such a peer within about two minutes (60 s idle, then 6 probes 10 s apart).
void keepAlive(asio::ip::tcp::socket& socket) {
    asio::error_code ignored;
    socket.set_option(asio::socket_base::keep_alive(true), ignored);
    const int fd = socket.native_handle();
    const int idle = 60, interval = 10, count = 6;
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
}

} // namespace

// Lives behind RelayServer's pointer so the header needs no asio; every member is touched only
// from the loop thread.
struct RelayServer::Impl {
    // The socket plus per-connection write and read state; completion handlers hold a shared
    // pointer to it, so it outlives its erasure from sessions while an operation is still pending.
    struct Session {
        explicit Session(tcp::socket s) : socket(std::move(s)) {}
        tcp::socket socket;
        // Bytes handed over by core.takeOutput(); they must stay unchanged until any async_write
        // on them completes, which writeBusy guards.
        std::vector<std::uint8_t> writing;
        // At most one async_read_some per session, so a second read never lands in the core's
        // buffer at the same time.
        bool reading = false;
        bool writeBusy = false;
    };
    using SessionPtr = std::shared_ptr<Session>;

    Impl(UserTable users, ServerOptions o)
        : options(std::move(o)), core(std::move(users), options.limits) {}

    ServerOptions options;
    // One thread runs every socket: the reactor needs no locks. stop() posts from other
    // threads, so the scheduler keeps its own.
    asio::io_context io{ASIO_CONCURRENCY_HINT_UNSAFE_IO};
    tcp::acceptor acceptor{io};
    asio::steady_timer tickTimer{io};
    asio::steady_timer retryTimer{io};
    RelayCore core;
    // Sessions and core connections share the same ConnId; an id missing here means the connection
    // is already dropped, and late completions check this before touching the core.
    std::unordered_map<ConnId, SessionPtr> sessions;
    std::thread thread;
    // Set by stop(): a timer that had already fired when it was cancelled must not re-arm.
    bool stopping = false;

    void accept() {
        // Each completion re-arms accept(), so exactly one accept is pending while the acceptor is
        // open.
        acceptor.async_accept([this](const asio::error_code& ec, tcp::socket socket) {
            // stop() closes the acceptor, which completes the pending accept with an error; this
            // return keeps that case out of the retry path.
            if (!acceptor.is_open()) return;
            if (ec) {
                // Out of descriptors and the like: try again shortly instead of spinning.
                retryTimer.expires_after(std::chrono::milliseconds(100));
                // Retry uses its own timer so stop() can cancel it; stopping covers a wait that
                // had already finished.
                retryTimer.async_wait([this](const asio::error_code& e) {
                    if (!e && !stopping) accept();
                });
                return;
            }
            asio::error_code ignored;
            socket.set_option(tcp::no_delay(true), ignored);
            socket.non_blocking(true, ignored);
            keepAlive(socket);
            // Registers the connection with the core before its session exists; settle() then
            // starts its first read if the core wants one.
            const ConnId id = core.open(nowMs());
            sessions.emplace(id, std::make_shared<Session>(std::move(socket)));
            settle();
            accept();
        });
    }

    // Re-arms itself after each run, giving the core one tick per second for timeouts; an error
    // (cancel by stop()) ends the chain.
    void tick() {
        tickTimer.expires_after(std::chrono::seconds(1));
        tickTimer.async_wait([this](const asio::error_code& ec) {
            if (ec || stopping) return;
            core.tick(nowMs());
            settle();
            tick();
        });
    }

    // Brings every connection the core changed in line with it: start writes and reads, close
    // what it closed. Closing one may change others, so repeat until nothing changed.
    void settle() {
        for (;;) {
            // Each round takes the core's current change list; pump() and drop() may add new ids,
            // which the next round picks up, and the loop ends on the first empty list.
            const std::vector<ConnId> changed = core.takeChanged();
            if (changed.empty()) return;
            for (ConnId id : changed)
                pump(id);
        }
    }

    // Unknown ids return at once, so dropping twice is harmless; core.closed() comes last and may
    // mark peers (the other end of a relayed pair) changed for settle().
    void drop(ConnId id) {
        const auto it = sessions.find(id);
        if (it == sessions.end()) return;
        asio::error_code ignored;
        it->second->socket.shutdown(tcp::socket::shutdown_both, ignored);
        it->second->socket.close(ignored);
        sessions.erase(it);
        core.closed(id);
    }

    // Order matters: output is flushed first, a closing connection is dropped only when nothing is
    // left to write, and only an open one gets a new read.
    void pump(ConnId id) {
        const auto it = sessions.find(id);
        if (it == sessions.end()) return;
        const SessionPtr s = it->second;
        // The core forgot this connection (closed or timed out): the socket follows.
        if (!core.exists(id)) return drop(id);
        if (!s->writeBusy && core.hasOutput(id)) {
            core.takeOutput(id, s->writing);
            // Most writes go out at once: only what the socket cannot take now waits for an
            // asynchronous write (and a completion through the loop).
            asio::error_code ec;
            // The socket is non-blocking, so write_some sends what fits now; would_block counts as
            // zero bytes sent rather than an error.
            std::size_t n = s->socket.write_some(asio::buffer(s->writing), ec);
            if (ec == asio::error::would_block || ec == asio::error::try_again) {
                ec = {};
                n = 0;
            }
            if (ec) return drop(id);
            // The core is told only what actually left; the rest is reported by the completion
            // below.
            core.written(id, n);
            // Example: 10 000 bytes taken, 6 000 sent now, async_write gets the last 4 000 and the
            // completion reports those 4 000 with core.written().
            if (n < s->writing.size()) {
                s->writeBusy = true;
                asio::async_write(s->socket,
                                  asio::buffer(s->writing.data() + n, s->writing.size() - n),
                                  [this, id, s](const asio::error_code& e, std::size_t done) {
                                      // Cleared before the session check, so even a dropped
                                      // session never stays marked busy.
                                      s->writeBusy = false;
                                      if (!sessions.count(id)) return;
                                      if (e) {
                                          drop(id);
                                      } else {
                                          core.written(id, done);
                                      }
                                      settle();
                                  });
            }
        }
        // A closing connection gets no further reads; if a write is still pending, its completion
        // calls settle() and this check runs again.
        if (core.closing(id)) {
            if (!s->writeBusy && !core.hasOutput(id)) drop(id);
            return;
        }
        if (!s->reading && core.wantsReading(id)) {
            // The read goes straight into the core's buffer; commitRead() then tells the core how
            // many bytes arrived.
            const std::span<std::uint8_t> space = core.readSpace(id);
            s->reading = true;
            s->socket.async_read_some(asio::buffer(space.data(), space.size()),
                                      [this, id, s](const asio::error_code& ec, std::size_t n) {
                                          s->reading = false;
                                          if (!sessions.count(id)) return;
                                          // Any error, end of stream included, drops the
                                          // connection.
                                          if (ec) {
                                              drop(id);
                                          } else {
                                              core.commitRead(id, n);
                                          }
                                          settle();
                                      });
        }
    }
};

RelayServer::RelayServer(UserTable users, ServerOptions options)
    : impl_(std::make_unique<Impl>(std::move(users), std::move(options))) {}

// Posts the shutdown and joins a start() thread if there is one.
RelayServer::~RelayServer() {
    stop();
}

Status RelayServer::listen() {
    asio::error_code ec;
    // Only numeric addresses: make_address does no name lookup.
    const asio::ip::address addr = asio::ip::make_address(impl_->options.host, ec);
    if (ec) return Status::failure("not a numeric IP address: " + impl_->options.host);
    const tcp::endpoint ep(addr, impl_->options.port);
    auto& a = impl_->acceptor;
    a.open(ep.protocol(), ec);
    // Lets a restarted relay bind the port while old connections still linger in TIME_WAIT.
    if (!ec) a.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) a.bind(ep, ec);
    if (!ec) a.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        asio::error_code ignored;
        // Leaves the acceptor closed after any failed step, so listen() can be called again.
        a.close(ignored);
        return Status::failure("cannot listen on " + impl_->options.host + ":" +
                                   std::to_string(impl_->options.port) + ": " + ec.message(),
                               ec.value());
    }
    // Both only queue work; nothing happens until run() drives the loop.
    impl_->accept();
    impl_->tick();
    return Status::success();
}

// Empty when the acceptor is not open; with port 0 in the options this reports the port the kernel
// chose.
std::string RelayServer::address() const {
    asio::error_code ec;
    const tcp::endpoint ep = impl_->acceptor.local_endpoint(ec);
    if (ec) return {};
    const std::string host = ep.address().to_string();
    return (ep.address().is_v6() ? "[" + host + "]" : host) + ":" + std::to_string(ep.port());
}

std::uint16_t RelayServer::port() const {
    asio::error_code ec;
    const tcp::endpoint ep = impl_->acceptor.local_endpoint(ec);
    return ec ? 0 : ep.port();
}

void RelayServer::run() {
    impl_->io.run();
}

void RelayServer::start() {
    // The thread is joined by stop(), which the destructor also calls.
    impl_->thread = std::thread([this] { run(); });
}

void RelayServer::stop() {
    // Runs on the loop thread, so it never races the handlers that touch sessions and the core.
    asio::post(impl_->io, [impl = impl_.get()] {
        impl->stopping = true;
        asio::error_code ignored;
        impl->acceptor.close(ignored);
        impl->tickTimer.cancel();
        impl->retryTimer.cancel();
        // Ids are copied first because drop() erases from sessions while this loop would still be
        // walking it.
        std::vector<ConnId> ids;
        for (const auto& [id, s] : impl->sessions)
            ids.push_back(id);
        for (ConnId id : ids)
            impl->drop(id);
        // Discards the change list the drops produced; every session is gone, so there is nothing
        // to pump.
        impl->core.takeChanged();
    });
    // run() on another thread ends once the posted close leaves the loop without work.
    if (impl_->thread.joinable()) impl_->thread.join();
}

} // namespace lumivo::relay
