/*
 * Wraps the GPRS server library, which is loaded at run time. Start resets the shared state, loads
 * the library, binds every entry point under one naming scheme and starts the service. ReadLoop
 * then polls DoReadProc on its own thread. Login and logout records rebuild the online list under
 * listLock_. Data records from the current DTU go into the receive buffer under lock_, where
 * WaitDataArrived and TakeReceived pick them up. Stop must end the reader before StopNetService
 * and Unload, because the reader calls into the library.
 */
#include "comm/gprs/gprs_server.h"

#include "gprs_srv/gprs_srv.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

namespace lumivo {

namespace {

struct Names {
    const char* camel;
    const char* lower;
};
// In the order of GprsServer::Entry.
constexpr Names kNames[GprsServer::kEntryCount] = {
    {"GetMaxUserAmount", "get_max_user_amount"},
    {"GetOnlineUserAmount", "get_online_user_amount"},
    {"GetUserInfo", "get_user_info"},
    {"GetUserAt", "get_user_at"},
    {"StartGprsServer", "start_gprs_server"},
    {"StopGprsServer", "stop_gprs_server"},
    {"DoReadProc", "do_read_proc"},
    {"DoSendUserData", "do_send_user_data"},
    {"DoCloseOneUser", "do_close_one_user"},
    {"DoCloseAllUser", "do_close_all_user"},
    {"DoCloseOneUser2", "do_close_one_user2"},
    {"DoCloseAllUser2", "do_close_all_user2"},
    {"SetCustomIP", "SetCustomIP"},
    {"SetWorkMode", "SetWorkMode"},
    {"SelectProtocol", "SelectProtocol"},
    {"StartNetService", "start_net_service"},
    {"StopNetService", "stop_net_service"},
    {"GetCurrentIP", "get_current_ip"},
    {"DeleteAllUser", "delete_all_user"},
    {"AddOneUser", "add_one_user"},
    {"DeleteOneUser", "delete_one_user"},
    {"ClearParam", "clear_param"},
    {"SetParam", "set_param"},
    {"GetParam", "get_param"},
    {"DoUpdateParam", "do_update_param"},
    {"DoReadParam", "do_read_param"},
    {"DoDisconnectPppLink", "do_disconnect_ppp_link"},
    {"DoStopSendData", "do_stop_send_data"},
    {"DoStartSendData", "do_start_send_data"},
    {"DoFlushCacheData", "do_flush_cache_data"},
    {"CancelReadBlock", "cancel_read_block"},
};

using AuthorFn = const char* (*)();
using IntFn = int (*)();
using UserAtFn = int (*)(int, USER_INFO*);
using SetU32Fn = int (*)(std::uint32_t);
using SetIntFn = int (*)(int);
using StartFn = int (*)(int, int, int, char*);
using TextFn = int (*)(char*);
using ReadFn = int (*)(GPRS_DATA_RECORD*, char*, int);
using SendFn = int (*)(const char*, const std::uint8_t*, std::uint32_t, char*);

// A call through an entry point that may be missing: -1 when it is.
template <typename F, typename... A> int call(void* fn, A... args) {
    // Unbound entries are null from dlsym, so a missing function gives -1 instead of a call
    // through null.
    if (fn == nullptr) return -1;
    return reinterpret_cast<F>(fn)(args...);
}

// The byte Append treats as the end of a reply frame.
constexpr std::uint8_t kFrameEnd = 0xAE;

std::string idText(const char* p, std::size_t n) {
    // strnlen keeps the read inside the fixed-size field when the ID fills it with no terminating
    // NUL.
    return std::string(p, strnlen(p, n));
}

// lib/name beside the program's bin/ folder; empty when the program's path is unknown.
std::string besideProgram(const std::string& name) {
    char exe[4096];
    // readlink writes no NUL, so the path is built from the returned length. Example:
    // /opt/x/bin/prog gives /opt/x/bin/../lib/libgprs_srv.so.
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return {};
    std::string path(exe, static_cast<std::size_t>(n));
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return path.substr(0, slash) + "/../lib/" + name;
}

} // namespace

GprsServer::GprsServer(std::string library) : library_(std::move(library)) {}

GprsServer::~GprsServer() {
    if (running_) Stop();
    Unload();
}

std::string GprsServer::LastError() const {
    return error_;
}

std::string GprsServer::BoundName(Entry e) const {
    const char* n = names_[static_cast<std::size_t>(e)];
    // names_ is null after Unload, so when nothing is loaded the name is empty.
    return n != nullptr && Fn(e) != nullptr ? n : "";
}

bool GprsServer::CamelCaseNames() const {
    return handle_ != nullptr && camelCase_;
}

bool GprsServer::Load() {
    if (handle_ != nullptr) return true;
    handle_ = ::dlopen(library_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* why = ::dlerror();
        error_ = "cannot load " + library_ + (why ? std::string(": ") + why : std::string());
        // The run path ($ORIGIN/../lib) is searched only when the program itself calls dlopen;
        // a sanitizer's interceptor calls it from its own library. Look there by hand as well.
        if (library_.find('/') == std::string::npos) {
            // Only a bare name is retried beside the program; a path that failed is not looked for
            // elsewhere.
            const std::string beside = besideProgram(library_);
            if (!beside.empty()) handle_ = ::dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL);
        }
        if (handle_ == nullptr) return false;
        // The first attempt's error text is dropped once the fallback loads.
        error_.clear();
    }
    camelCase_ = false;
    if (void* author = ::dlsym(handle_, "get_author_info")) {
        const char* text = reinterpret_cast<AuthorFn>(author)();
        // Without get_author_info, or with any other author text, the lower-case names are used.
        camelCase_ = text != nullptr && std::strncmp(text, "montnets", 8) == 0;
    }
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        names_[i] = camelCase_ ? kNames[i].camel : kNames[i].lower;
        // A missing symbol leaves a null entry, which call turns into -1.
        entries_[i] = ::dlsym(handle_, names_[i]);
    }
    return true;
}

void GprsServer::Unload() {
    entries_.fill(nullptr);
    names_.fill(nullptr);
    if (handle_ != nullptr) ::dlclose(handle_);
    handle_ = nullptr;
    camelCase_ = false;
}

int GprsServer::Start(std::uint16_t port, const std::string& ipText) {
    if (running_) {
        error_ = "the GPRS service already runs";
        return -3;
    }
    error_.clear();
    std::uint32_t address = 0;
    if (!ipText.empty()) {
        in_addr a{};
        if (::inet_pton(AF_INET, ipText.c_str(), &a) != 1) {
            error_ = "not an IPv4 address: " + ipText;
            return -2;
        }
        // inet_pton gives network order; SetCustomIP is handed a host-order number, or 0 when
        // ipText is empty.
        address = ntohl(a.s_addr);
    }
    {
        // The flags and the buffer are reset before the reader exists, under the lock that the
        // reader and the channel calls use.
        std::lock_guard<std::mutex> g(lock_);
        stop_ = false;
        pause_ = false;
        readerEnded_ = false;
        current_.clear();
        receivedCount_ = 0;
        arrived_ = false;
    }
    if (!Load()) return -1;
    // The results of these three calls are not checked; a missing entry is skipped with -1.
    call<SetU32Fn>(Fn(SetCustomIP), address);
    call<SetIntFn>(Fn(SetWorkMode), 1);
    call<SetIntFn>(Fn(SelectProtocol), 1);
    char why[128] = {};
    const int r = call<StartFn>(Fn(StartNetService), 1000, 1024, static_cast<int>(port), why);
    // A missing StartNetService also ends here, with r = -1, the same code as a failed load.
    if (r != 0) {
        error_ = why[0] != '\0'
                     ? std::string(why, strnlen(why, sizeof why))
                     : "the GPRS server library did not start (" + std::to_string(r) + ")";
        Unload();
        return r;
    }
    // The reader starts before running_ is set, and SendToCurrent refuses to send until then.
    reader_ = std::thread([this] { ReadLoop(); });
    running_ = true;
    return 0;
}

int GprsServer::Stop() {
    if (!running_) return -1;
    // Called before the reader is stopped; its result is not used.
    call<TextFn>(Fn(DoCloseAllUser), nullptr);
    {
        std::unique_lock<std::mutex> g(lock_);
        stop_ = true;
        // Waking arrivedCv_ makes a waiting WaitDataArrived return false at once, because stop_ is
        // now set.
        wakeCv_.notify_all();
        arrivedCv_.notify_all();
        // The reader polls every millisecond; 800 ms is plenty. It must be out of the library
        // before the library goes, so it is joined whatever the wait gave.
        wakeCv_.wait_for(g, std::chrono::milliseconds(800), [this] { return readerEnded_; });
    }
    if (reader_.joinable()) reader_.join();
    // Only now, with the reader joined, may the service and the library go.
    const int r = call<TextFn>(Fn(StopNetService), nullptr);
    Unload();
    {
        std::lock_guard<std::mutex> g(listLock_);
        // Emptied so that IsOnline reports no DTU after a stop.
        online_.clear();
    }
    running_ = false;
    return r;
}

void GprsServer::ReadLoop() {
    GPRS_DATA_RECORD rec{};
    // lock_ is held except during the library call. It must be released there, because Append
    // takes lock_ itself and one thread cannot lock a std::mutex twice.
    std::unique_lock<std::mutex> g(lock_);
    while (!stop_) {
        if (!pause_) {
            g.unlock();
            std::memset(&rec, 0, sizeof rec);
            if (call<ReadFn>(Fn(DoReadProc), &rec, nullptr, 0) >= 0) {
                if (rec.type == GPRS_RECORD_LOGIN || rec.type == GPRS_RECORD_LOGOUT)
                    RebuildOnlineList();
                else if (rec.type == GPRS_RECORD_DATA)
                    Append(idText(rec.userId, sizeof rec.userId), rec.data,
                           std::min<int>(rec.length, GPRS_DATA_BYTES));
                // anything else is dropped
            }
            g.lock();
        }
        // wait_for releases lock_ for up to 1 ms, which lets the other threads in, and returns at
        // once when Stop sets stop_.
        wakeCv_.wait_for(g, std::chrono::milliseconds(1), [this] { return stop_; });
    }
    // Set while lock_ is still held; Stop waits for it through wakeCv_.
    readerEnded_ = true;
    wakeCv_.notify_all();
}

void GprsServer::RebuildOnlineList() {
    std::vector<GprsUser> list;
    // A missing GetMaxUserAmount gives -1, so no slot is read and the list becomes empty; a
    // missing GetUserAt leaves u zeroed, so that slot is skipped.
    const int slots = call<IntFn>(Fn(GetMaxUserAmount));
    for (int i = 0; i < slots; ++i) {
        USER_INFO u{};
        call<UserAtFn>(Fn(GetUserAt), i, &u);
        if (u.online == 1) list.push_back({idText(u.userId, sizeof u.userId), u.logonTime});
    }
    // Built without listLock_ and swapped in under it, so readers never see a half-built list.
    std::lock_guard<std::mutex> g(listLock_);
    online_ = std::move(list);
}

void GprsServer::Append(const std::string& dtuId, const std::uint8_t* data, int length) {
    std::lock_guard<std::mutex> g(lock_);
    // Records from other DTUs are ignored, and so is every record when no DTU is current.
    if (dtuId.empty() || dtuId != current_ || length <= 0) return; // not the current DTU
    // What does not fit is dropped; that reply's frame then fails to decode.
    const int room = kReceiveBytes - receivedCount_;
    // Example: with 1200 bytes held, a 100-byte record gives room 80, so 80 bytes are copied, the
    // count reaches 1280 and arrived_ is set even without the end byte.
    const int take = std::min(length, room);
    std::memcpy(received_.data() + receivedCount_, data, static_cast<std::size_t>(take));
    receivedCount_ = static_cast<std::uint16_t>(receivedCount_ + take);
    // A reply may come in several records: signal once its frame has ended (the end byte is
    // never escaped) or nothing more fits, so the channel never decodes half a reply.
    if (std::find(data, data + take, kFrameEnd) != data + take || receivedCount_ == kReceiveBytes) {
        arrived_ = true;
        arrivedCv_.notify_all();
    }
}

std::vector<GprsUser> GprsServer::OnlineUsers() const {
    std::lock_guard<std::mutex> g(listLock_);
    return online_;
}

bool GprsServer::IsOnline(const std::string& dtuId) {
    // IDs shorter than two characters, the empty one included, are never online.
    if (dtuId.size() < 2) return false;
    std::lock_guard<std::mutex> g(listLock_);
    return std::any_of(online_.begin(), online_.end(),
                       [&](const GprsUser& u) { return u.id == dtuId; });
}

void GprsServer::SetCurrentDtu(const std::string& dtuId) {
    std::lock_guard<std::mutex> g(lock_);
    // Cut to 11 characters. The previous DTU's buffer is dropped so its bytes are not read as this
    // DTU's reply.
    current_ = dtuId.substr(0, kIdChars);
    receivedCount_ = 0;
    arrived_ = false;
}

void GprsServer::ClearReceived() {
    std::lock_guard<std::mutex> g(lock_);
    receivedCount_ = 0;
    arrived_ = false;
}

bool GprsServer::SendToCurrent(const std::uint8_t* bytes, int length) {
    if (!running_ || bytes == nullptr || length <= 0) return false;
    std::string id;
    {
        std::lock_guard<std::mutex> g(lock_);
        // Copied under the lock, so the send itself runs without blocking the reader on lock_.
        id = current_;
    }
    if (id.empty()) return false;
    return call<SendFn>(Fn(DoSendUserData), id.c_str(), bytes, static_cast<std::uint32_t>(length),
                        nullptr) >= 0;
}

bool GprsServer::WaitDataArrived(int ms) {
    std::unique_lock<std::mutex> g(lock_);
    // A negative wait counts as 0. stop_ also ends the wait, but the call then returns false
    // unless data came.
    arrivedCv_.wait_for(g, std::chrono::milliseconds(std::max(ms, 0)),
                        [this] { return arrived_ || stop_; });
    if (!arrived_) return false;
    // Consumed here, so the next call waits for new data.
    arrived_ = false;
    return true;
}

int GprsServer::TakeReceived(std::uint8_t* buffer, int size) {
    if (buffer == nullptr || size <= 0) return 0;
    std::lock_guard<std::mutex> g(lock_);
    // Example: with 10 bytes held and size 4, 4 bytes are copied, the other 6 move to the front
    // and the count becomes 6.
    const int n = std::min<int>(receivedCount_, size);
    std::memcpy(buffer, received_.data(), static_cast<std::size_t>(n));
    // Whatever was not taken moves to the front.
    std::memmove(received_.data(), received_.data() + n,
                 static_cast<std::size_t>(receivedCount_ - n));
    receivedCount_ = static_cast<std::uint16_t>(receivedCount_ - n);
    return n;
}

} // namespace lumivo
