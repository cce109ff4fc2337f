#pragma once
// The FTP side of a family 7 controller: sim/ftp_store.py (pyftpdlib) as a child process that
// serves the store on 127.0.0.1. The child ends with this object, or by itself when the
// simulator is gone (its standard input closes).
#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/types.h>

namespace lumivo::sim {

struct FtpChildOptions {
    std::filesystem::path store;
    std::uint16_t port = 0; // 0 = any free port
    std::string user = "root";
    std::string password = "947260";
};

class FtpChild {
public:
    FtpChild() = default;
    ~FtpChild();
    FtpChild(const FtpChild&) = delete;
    FtpChild& operator=(const FtpChild&) = delete;

    // Starts the server and waits until it listens; false with the reason otherwise.
    bool start(const FtpChildOptions& options, std::string& why);
    std::uint16_t port() const { return port_; }
    void stop();

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    std::uint16_t port_ = 0;
};

} // namespace lumivo::sim
