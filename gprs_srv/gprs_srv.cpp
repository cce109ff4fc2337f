// libgprs_srv over the Cellgate service: the same objects as libcellgate.so (linked in, hidden)
// do the sockets, the registration and the escape decoding; this file turns Cellgate's modem
// table and records into user slots and read records, and finds log-ins and log-outs by
// comparing who is online between two reads.
#include "gprs_srv/gprs_srv.h"

#include "cellgate/cellgate.h"
#include "cellgate/service.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace {

// One byte of each ID field is kept for the terminating zero, so idOf and copyId never take more
// than this many characters.
constexpr int kMaxIdChars = GPRS_ID_BYTES - 1;
// Callers' error buffers are taken to hold at least this many bytes; setError writes at most one
// less, then a zero.
constexpr std::size_t kErrorTextBytes = 128;

// Every exported function that reads or changes these fields first takes lock. The online map is
// the memory scanLocked compares against to find log-ins and log-outs. The closed set and
// closedAll hide modems from connected() and queueData.
struct State {
    std::mutex lock;
    bool started = false;
    bool closedAll = false;
    int maxUsers = 0;
    std::size_t dataBytes = GPRS_DATA_BYTES;
    std::uint32_t address = 0;
    int workMode = 1;
    int protocol = 1;
    std::unordered_map<std::uint32_t, bool> online; // by modem ID, as last reported
    std::unordered_set<std::uint32_t> closed;       // closed by do_close_one_user
    std::deque<GPRS_DATA_RECORD> pending;           // records not yet read
};

// A function-local static, so the first caller constructs it once even when several threads arrive
// together.
State& state() {
    static State* s = new State; // never destroyed: a host may exit while a reader still runs
    return *s;
}

// A null buffer is ignored. Longer text is cut: a 200-character message becomes its first 127
// characters and a zero.
void setError(char* out, const std::string& text) {
    if (out == nullptr) return;
    const std::size_t n = std::min(text.size(), kErrorTextBytes - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

// One byte less than the buffer is offered, so the zeroed last byte stays a terminator even when
// Cellgate fills the rest.
std::string cellgateError() {
    char text[128] = {};
    DSGetLastError(text, sizeof text - 1);
    return text;
}

// The DTU ID a modem registered with: its identity bytes up to the first zero, 11 at most.
std::string idOf(const DSModemInfo& m) {
    // The identity bytes need not end in a zero; strnlen stops at 11 characters either way.
    const char* p = reinterpret_cast<const char*>(m.identity);
    return std::string(p, strnlen(p, kMaxIdChars));
}

// The field is zeroed first, so a shorter ID is padded and terminated and a longer one is cut to
// 11 characters.
void copyId(char (&out)[GPRS_ID_BYTES], const std::string& id) {
    std::memset(out, 0, sizeof out);
    std::memcpy(out, id.data(), std::min<std::size_t>(id.size(), kMaxIdChars));
}

// Whether the modem has a connection now (Cellgate accepts nothing to send only then).
bool connected(const State& s, std::uint32_t modemId) {
    // A modem closed here counts as offline whatever Cellgate says; otherwise a zero-length send
    // is the probe.
    if (s.closedAll || s.closed.count(modemId) != 0) return false;
    return DSSendData(modemId, 0, nullptr) == 1;
}

// Queues a log-in or log-out record for every modem whose state changed since the last look.
void scanLocked(State& s) {
    // A modem seen for the first time starts as offline in the map, so a connected one yields a
    // log-in and an offline one yields nothing. A modem put into the closed set reads as offline
    // and so yields one log-out on the next scan.
    const int count = DSGetModemCount();
    for (int i = 0; i < count; ++i) {
        DSModemInfo m{};
        if (DSGetModemByPosition(static_cast<std::uint32_t>(i), &m) != 1) continue;
        const bool now = connected(s, m.modemId);
        bool& was = s.online[m.modemId];
        if (now == was) continue;
        was = now;
        GPRS_DATA_RECORD r{};
        copyId(r.userId, idOf(m));
        r.modemId = m.modemId;
        r.receiveTime = m.activityTime;
        r.type = now ? GPRS_RECORD_LOGIN : GPRS_RECORD_LOGOUT;
        s.pending.push_back(r);
    }
}

// A linear search of Cellgate's table by modem ID; out holds whatever was fetched last even when
// no entry matches.
bool modemInfo(std::uint32_t modemId, DSModemInfo& out) {
    const int count = DSGetModemCount();
    for (int i = 0; i < count; ++i)
        if (DSGetModemByPosition(static_cast<std::uint32_t>(i), &out) == 1 &&
            out.modemId == modemId)
            return true;
    return false;
}

// Splits a Cellgate data record into read records of at most dataBytes each.
void queueData(State& s, const DSDataRecord& d) {
    // Data from a closed modem, or from one that has left Cellgate's table, is dropped.
    if (s.closedAll || s.closed.count(d.modemId) != 0) return;
    DSModemInfo m{};
    if (!modemInfo(d.modemId, m)) return;
    // Data never comes ahead of its DTU's log-in record.
    if (!s.online[d.modemId]) scanLocked(s);
    const std::string id = idOf(m);
    // The length is capped at the record's data size. For example, with dataBytes 512 and a
    // 1300-byte record, the loop queues pieces of 512, 512 and 276 bytes, all with the same
    // receive time.
    const std::size_t length = std::min<std::size_t>(d.length, DS_RECORD_DATA_BYTES);
    for (std::size_t at = 0; at < length; at += s.dataBytes) {
        GPRS_DATA_RECORD r{};
        copyId(r.userId, id);
        r.modemId = d.modemId;
        r.receiveTime = d.receiveTime;
        const std::size_t n = std::min(s.dataBytes, length - at);
        std::memcpy(r.data, d.data + at, n);
        r.length = static_cast<std::uint16_t>(n);
        r.type = GPRS_RECORD_DATA;
        s.pending.push_back(r);
    }
}

// The ID is read up to GPRS_ID_BYTES characters and must equal the registered ID exactly. The
// first connected modem in table order wins, so a duplicate ID resolves to that one. An empty ID
// never matches.
bool findModem(const State& s, const char* userId, DSModemInfo& out) {
    if (userId == nullptr) return false;
    const std::string want(userId, strnlen(userId, GPRS_ID_BYTES));
    if (want.empty()) return false;
    const int count = DSGetModemCount();
    for (int i = 0; i < count; ++i) {
        if (DSGetModemByPosition(static_cast<std::uint32_t>(i), &out) != 1) continue;
        if (idOf(out) == want && connected(s, out.modemId)) return true;
    }
    return false;
}

// The whole struct is cleared first, so fields not set below read as zero.
void fillUser(const State& s, const DSModemInfo& m, USER_INFO* info) {
    std::memset(info, 0, sizeof *info);
    copyId(info->userId, idOf(m));
    info->modemId = m.modemId;
    info->extra = m.extra;
    info->logonTime = m.connectTime;
    info->activityTime = m.activityTime;
    info->online = connected(s, m.modemId) ? 1 : 0;
}

// The checks run in order, and any failure returns before the state changes. Work mode and
// protocol must already be 1, set through SetWorkMode and SelectProtocol. The address given to
// SetCustomIP is used here, so it must be set before the start.
int startService(int maxUsers, int dataBytes, int port, char* errorText) {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    if (s.started) {
        setError(errorText, "the GPRS service already runs");
        return -1;
    }
    if (maxUsers < 1 || maxUsers > 65535 || dataBytes < 1 || dataBytes > GPRS_DATA_BYTES ||
        port < 1 || port > 65535) {
        setError(errorText,
                 "bad service arguments (users 1-65535, data bytes 1-1024, port 1-65535)");
        return -1;
    }
    if (s.workMode != 1 || s.protocol != 1) {
        setError(errorText, "only work mode 1 and protocol 1 (TCP) are served");
        return -1;
    }
    if (lumivo::cellgate::startServiceOn(static_cast<std::uint16_t>(port), s.address) != 1) {
        setError(errorText,
                 "cannot serve on port " + std::to_string(port) + ": " + cellgateError());
        return -1;
    }
    // Records left from an earlier run of this process belong to nobody now.
    DSDataRecord stale{};
    // Each pending Cellgate record is read with no wait and thrown away until none is left.
    while (DSGetNextData(&stale, 0) == 1) {
    }
    s.started = true;
    s.closedAll = false;
    s.maxUsers = maxUsers;
    s.dataBytes = static_cast<std::size_t>(dataBytes);
    s.online.clear();
    s.closed.clear();
    s.pending.clear();
    return 0;
}

// The tracking is cleared so a later start begins with no online history. closedAll is left as it
// is, but startService resets it.
int stopService(char* errorText) {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    if (!s.started) {
        setError(errorText, "the GPRS service does not run");
        return -1;
    }
    DSStopService();
    s.started = false;
    s.online.clear();
    s.closed.clear();
    s.pending.clear();
    return 0;
}

// Any exception becomes -1, so none crosses the C interface.
template <typename Body> int guarded(Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return -1;
    }
}

} // namespace

extern "C" {

GPRS_SRV_API const char* get_author_info(void) {
    return "lumivo gprs_srv over Cellgate";
}

// While stopped this reports 0, not the last configured count.
GPRS_SRV_API int get_max_user_amount(void) {
    return guarded([] {
        State& s = state();
        std::lock_guard<std::mutex> g(s.lock);
        return s.started ? s.maxUsers : 0;
    });
}

// Modems closed through this library are not counted, even while Cellgate still holds their
// connection.
GPRS_SRV_API int get_online_user_amount(void) {
    return guarded([] {
        State& s = state();
        std::lock_guard<std::mutex> g(s.lock);
        if (!s.started) return 0;
        int n = 0;
        const int count = DSGetModemCount();
        for (int i = 0; i < count; ++i) {
            DSModemInfo m{};
            if (DSGetModemByPosition(static_cast<std::uint32_t>(i), &m) == 1 &&
                connected(s, m.modemId))
                ++n;
        }
        return n;
    });
}

GPRS_SRV_API int get_user_info(const char* userId, USER_INFO* info) {
    return guarded([&] {
        if (info == nullptr) return -1;
        State& s = state();
        std::lock_guard<std::mutex> g(s.lock);
        DSModemInfo m{};
        if (!s.started || !findModem(s, userId, m)) return -1;
        fillUser(s, m, info);
        return 0;
    });
}

// The index must fall within maxUsers and also name a table position Cellgate can fill. info is
// zeroed before these checks, so a failed call leaves it blank.
GPRS_SRV_API int get_user_at(int index, USER_INFO* info) {
    return guarded([&] {
        if (info == nullptr) return -1;
        std::memset(info, 0, sizeof *info);
        State& s = state();
        std::lock_guard<std::mutex> g(s.lock);
        DSModemInfo m{};
        if (!s.started || index < 0 || index >= s.maxUsers ||
            DSGetModemByPosition(static_cast<std::uint32_t>(index), &m) != 1)
            return -1;
        fillUser(s, m, info);
        return 0;
    });
}

// Only stored. It has no effect on a running service and is read by the next start.
GPRS_SRV_API int SetCustomIP(uint32_t address) {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    s.address = address;
    return 0;
}

// The mode is stored even when rejected, so after a rejected mode every start fails until
// SetWorkMode(1) is called.
GPRS_SRV_API int SetWorkMode(int mode) {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    s.workMode = mode;
    return mode == 1 ? 0 : -1;
}

// As with the work mode, a rejected protocol stays stored and blocks startService until 1 is set
// again.
GPRS_SRV_API int SelectProtocol(int protocol) {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    s.protocol = protocol;
    return protocol == 1 ? 0 : -1;
}

GPRS_SRV_API int start_net_service(int maxUsers, int dataBytes, int port, char* errorText) {
    return guarded([&] { return startService(maxUsers, dataBytes, port, errorText); });
}

GPRS_SRV_API int stop_net_service(char* errorText) {
    return guarded([&] { return stopService(errorText); });
}

// The short form: 1000 users and the full record size.
GPRS_SRV_API int start_gprs_server(int port, char* errorText) {
    return guarded([&] { return startService(1000, GPRS_DATA_BYTES, port, errorText); });
}

GPRS_SRV_API int stop_gprs_server(char* errorText) {
    return guarded([&] { return stopService(errorText); });
}

// Queued records come first. With none queued, a scan adds any log-ins or log-outs, and then
// Cellgate records are pulled until one adds something. Records of other kinds are read and
// discarded. When nothing is left, -1 is returned and errorText is not touched.
GPRS_SRV_API int do_read_proc(GPRS_DATA_RECORD* record, char* errorText, int block) {
    (void)block; // never waits: the caller polls
    return guarded([&] {
        if (record == nullptr) return -1;
        State& s = state();
        std::lock_guard<std::mutex> g(s.lock);
        if (!s.started) {
            setError(errorText, "the GPRS service does not run");
            return -1;
        }
        if (s.pending.empty()) scanLocked(s);
        DSDataRecord d{};
        while (s.pending.empty() && DSGetNextData(&d, 0) == 1)
            if (d.kind == DS_KIND_DATA) queueData(s, d);
        if (s.pending.empty()) return -1;
        *record = s.pending.front();
        s.pending.pop_front();
        return 0;
    });
}

GPRS_SRV_API int do_send_user_data(const char* userId, const uint8_t* data, uint32_t length,
                                   char* errorText) {
    return guarded([&] {
        // Lengths above 65535 are refused before the lock is taken, and so is an empty or null
        // buffer.
        if (data == nullptr || length == 0 || length > 0xFFFF) {
            setError(errorText, "nothing to send, or more than 65535 bytes");
            return -1;
        }
        State& s = state();
        std::lock_guard<std::mutex> g(s.lock);
        DSModemInfo m{};
        if (!s.started || !findModem(s, userId, m)) {
            setError(errorText, "DTU offline");
            return -1;
        }
        if (DSSendData(m.modemId, length, data) != 1) {
            setError(errorText, cellgateError());
            return -1;
        }
        return 0;
    });
}

// This only marks the modem: connected() then reports it offline, the next scan queues its
// log-out, and its data is dropped. The mark lasts until the service stops or starts again.
GPRS_SRV_API int do_close_one_user(const char* userId, char* errorText) {
    return guarded([&] {
        State& s = state();
        std::lock_guard<std::mutex> g(s.lock);
        DSModemInfo m{};
        if (!s.started || !findModem(s, userId, m)) {
            setError(errorText, "DTU offline");
            return -1;
        }
        s.closed.insert(m.modemId);
        return 0;
    });
}

GPRS_SRV_API int do_close_all_user(char* errorText) {
    return guarded([&] {
        State& s = state();
        std::lock_guard<std::mutex> g(s.lock);
        if (!s.started) {
            setError(errorText, "the GPRS service does not run");
            return -1;
        }
        // Every modem now reads as offline and queued records are dropped. Unlike a single close,
        // the scan queues no log-outs, because connected() matches each modem's stored state only
        // when it was already offline.
        s.closedAll = true;
        s.pending.clear();
        return 0;
    });
}

GPRS_SRV_API int do_close_one_user2(const char* userId, char* errorText) {
    return do_close_one_user(userId, errorText);
}

GPRS_SRV_API int do_close_all_user2(char* errorText) {
    return do_close_all_user(errorText);
}

// The address stored by SetCustomIP, or 0 if none was set.
GPRS_SRV_API uint32_t get_current_ip(void) {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    return s.address;
}

// The user-table and parameter calls are not served; each returns -1 without touching the state.
GPRS_SRV_API int delete_all_user(void) {
    return -1;
}
GPRS_SRV_API int add_one_user(const USER_INFO*) {
    return -1;
}
GPRS_SRV_API int delete_one_user(const char*) {
    return -1;
}
GPRS_SRV_API int clear_param(void) {
    return -1;
}
GPRS_SRV_API int set_param(int, const char*) {
    return -1;
}
GPRS_SRV_API int get_param(int, char*, int) {
    return -1;
}
GPRS_SRV_API int do_update_param(const char*, char*) {
    return -1;
}
GPRS_SRV_API int do_read_param(const char*, char*) {
    return -1;
}
GPRS_SRV_API int do_disconnect_ppp_link(const char*, char*) {
    return -1;
}
GPRS_SRV_API int do_stop_send_data(const char*, char*) {
    return -1;
}
GPRS_SRV_API int do_start_send_data(const char*, char*) {
    return -1;
}
GPRS_SRV_API int do_flush_cache_data(const char*, char*) {
    return -1;
}
GPRS_SRV_API int cancel_read_block(void) {
    return 0; // reads never block
}

} // extern "C"
