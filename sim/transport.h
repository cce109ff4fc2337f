#pragma once
// How lumivo-sim meets hosts: any byte stream (a TCP connection, a pty, a relay or DTU link)
// served by serveStream with the stream's framing. A new transport only has to offer a
// ByteStream; the relay and DTU modes plug in that way.
#include "sim/controller.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace lumivo::sim {

class ByteStream {
public:
    virtual ~ByteStream() = default;
    // Up to size bytes, waiting at most timeoutMs: the count, 0 on time-out, -1 when the stream
    // has ended for good.
    virtual int read(std::uint8_t* buffer, int size, int timeoutMs) = 0;
    // All bytes; false when the stream has ended.
    virtual bool write(const std::uint8_t* bytes, int length) = 0;
};

enum class Framing {
    None,   // packets back to back, each found by its length field (TCP)
    Serial, // A5 ... AE frames with AA escapes both ways (serial line, DTU)
    // A relay link: each message is one request, framed (GPRS mode) or not (Net mode); replies
    // go back bare, since the relay lays them out for the host itself.
    Relay,
};

// Answers requests on the stream until it ends or `stop` is set. Applies the controller's reply
// faults (drop, corrupt, delay). `prefix` goes in front of the packet inside every reply frame
// (a relay GPRS device puts its ID digits there).
void serveStream(SimController& controller, ByteStream& stream, Framing framing,
                 const std::atomic<bool>& stop, const std::vector<std::uint8_t>& prefix = {});

// A TCP listener on a loopback address (127.0.0.1 unless told), one thread per connection.
class TcpServer {
public:
    explicit TcpServer(SimController& controller);
    ~TcpServer();
    // port 0 = any free port; address in host order. False (with why) when it cannot listen.
    bool start(std::uint16_t port, std::string& why, std::uint32_t address = 0x7F000001);
    std::uint16_t port() const { return port_; }
    void stop();

private:
    void acceptLoop();
    SimController& controller_;
    int listenFd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread acceptThread_;
    std::vector<std::thread> workers_;
    std::vector<int> connections_;
    std::mutex mutex_;
};

// A pseudo-terminal whose slave side a host opens as its serial port. baud > 0 paces the bytes
// both ways at the line rate (10 bits a byte), as a real line would.
class PtyServer {
public:
    explicit PtyServer(SimController& controller);
    ~PtyServer();
    bool start(std::uint32_t baud, std::string& why);
    const std::string& slavePath() const { return slavePath_; }
    void stop();

private:
    SimController& controller_;
    int master_ = -1;
    int slave_ = -1; // kept open so the line stays up between host sessions
    std::string slavePath_;
    std::uint32_t baud_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace lumivo::sim
