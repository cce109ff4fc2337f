#pragma once
// One FTP connection to a controller (libcurl underneath; the connection is kept between the
// calls). Paths are absolute on the controller ("/home/root/vdisk/dat/name"). Every call gives a
// Status; nothing throws.
#include "base/file_access.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lumivo::store {

struct FtpTarget {
    std::string host; // dotted IPv4 address
    std::uint16_t port = 21;
    std::string user;
    std::string password;
    int timeoutMs = 30000; // connect, each reply, and a stalled transfer
};

class FtpSession {
public:
    explicit FtpSession(FtpTarget target);
    ~FtpSession();
    FtpSession(const FtpSession&) = delete;
    FtpSession& operator=(const FtpSession&) = delete;

    // Connects and logs in.
    Status Connect();
    // The LIST answer of a directory; fails when it is longer than `cap` bytes.
    Status List(const std::string& dir, std::size_t cap, std::string& out);
    // A whole file of at most `cap` bytes.
    Status Download(const std::string& path, std::size_t cap, std::string& out);
    // `progress` gets the bytes sent so far.
    Status Upload(const std::filesystem::path& local, const std::string& path,
                  const std::function<void(std::uint64_t)>& progress);
    Status UploadBytes(std::string_view bytes, const std::string& path);
    // The server's SIZE of a file; fails when the server does not know it.
    Status Size(const std::string& path, std::uint64_t& size);
    Status Remove(const std::string& path);
    Status Rename(const std::string& from, const std::string& to);
    Status MakeDirectory(const std::string& path);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace lumivo::store
