#pragma once
// lumivo-relay's event loop: one thread, one asio io_context, every client and device socket.
#include "base/file_access.h"
#include "relay/core.h"
#include "relay/users.h"

#include <cstdint>
#include <memory>
#include <string>

namespace lumivo::relay {

struct ServerOptions {
    std::string host = "127.0.0.1"; // a numeric IPv4 or IPv6 address
    std::uint16_t port = 0;         // 0: the kernel picks one
    CoreLimits limits;
};

class RelayServer {
public:
    RelayServer(UserTable users, ServerOptions options);
    ~RelayServer();
    RelayServer(const RelayServer&) = delete;
    RelayServer& operator=(const RelayServer&) = delete;

    // Binds and listens; the loop does not run yet.
    Status listen();
    // "127.0.0.1:5200" (IPv6 in brackets) once listening.
    std::string address() const;
    std::uint16_t port() const;

    // Runs the loop on the calling thread until stop().
    void run();
    // Starts run() on a thread of the server's own (for tests and benchmarks).
    void start();
    // Ends the loop and closes every connection; any thread. Joins the thread of start().
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace lumivo::relay
