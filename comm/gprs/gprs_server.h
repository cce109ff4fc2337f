#pragma once
// The GPRS service of the external-DTU route: loads the GPRS server library by name, binds its
// entry points (CamelCase or lower-case names), runs a reader thread that keeps the online DTU
// list and the current DTU's receive buffer, and serves CCommHdGprs through GprsServerModule.
#include "comm/channel/route_services.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lumivo {

// One online DTU as the library reported it.
struct GprsUser {
    std::string id;             // DTU ID text
    std::int64_t logonTime = 0; // seconds since 1970
};

class GprsServer final : public GprsServerModule {
public:
    static constexpr const char* kLibraryName = "libgprs_srv.so";
    static constexpr int kReceiveBytes = 1280;
    static constexpr int kIdChars = 11;

    // The entry points the program binds; calls through a missing one give -1.
    enum Entry : int {
        GetMaxUserAmount,
        GetOnlineUserAmount,
        GetUserInfo,
        GetUserAt,
        StartGprsServer,
        StopGprsServer,
        DoReadProc,
        DoSendUserData,
        DoCloseOneUser,
        DoCloseAllUser,
        DoCloseOneUser2,
        DoCloseAllUser2,
        SetCustomIP,
        SetWorkMode,
        SelectProtocol,
        StartNetService,
        StopNetService,
        GetCurrentIP,
        DeleteAllUser,
        AddOneUser,
        DeleteOneUser,
        ClearParam,
        SetParam,
        GetParam,
        DoUpdateParam,
        DoReadParam,
        DoDisconnectPppLink,
        DoStopSendData,
        DoStartSendData,
        DoFlushCacheData,
        CancelReadBlock,
        kEntryCount
    };

    // library: a name for dlopen (searched as the dynamic loader does) or a path.
    explicit GprsServer(std::string library = kLibraryName);
    ~GprsServer() override; // stops the service when it runs
    GprsServer(const GprsServer&) = delete;
    GprsServer& operator=(const GprsServer&) = delete;

    // 0 on success; -1 when the library cannot be loaded, -2 for an IP text that is not an IPv4
    // address, -3 when the service already runs, else StartNetService's non-zero result.
    // ipText empty = every local address.
    int Start(std::uint16_t port, const std::string& ipText);
    // The library's StopNetService result (-1 when the service did not run).
    int Stop();
    bool Running() const { return running_.load(); }
    std::string LastError() const;

    // The name an entry point was bound under; empty when it is missing or nothing is loaded.
    std::string BoundName(Entry e) const;
    bool CamelCaseNames() const;

    std::vector<GprsUser> OnlineUsers() const;

    bool IsOnline(const std::string& dtuId) override;
    void SetCurrentDtu(const std::string& dtuId) override;
    void ClearReceived() override;
    bool SendToCurrent(const std::uint8_t* bytes, int length) override;
    bool WaitDataArrived(int ms) override;
    int TakeReceived(std::uint8_t* buffer, int size) override;

private:
    bool Load();
    void Unload();
    void ReadLoop();
    void RebuildOnlineList();
    void Append(const std::string& dtuId, const std::uint8_t* data, int length);
    void* Fn(Entry e) const { return entries_[static_cast<std::size_t>(e)]; }

    std::string library_;
    void* handle_ = nullptr;
    std::array<void*, kEntryCount> entries_{};
    std::array<const char*, kEntryCount> names_{};
    bool camelCase_ = false;
    std::atomic<bool> running_{false};
    std::string error_;

    mutable std::mutex listLock_;
    std::vector<GprsUser> online_; // guarded by listLock_

    std::mutex lock_; // the receive buffer, the current DTU and the reader's flags
    std::condition_variable arrivedCv_;
    std::condition_variable wakeCv_;
    std::string current_;                                // guarded by lock_
    std::array<std::uint8_t, kReceiveBytes> received_{}; // guarded by lock_
    std::uint16_t receivedCount_ = 0;                    // guarded by lock_
    bool arrived_ = false;                               // guarded by lock_
    bool stop_ = false;                                  // guarded by lock_
    bool pause_ = false;                                 // guarded by lock_
    bool readerEnded_ = false;                           // guarded by lock_
    std::thread reader_;
};

} // namespace lumivo
