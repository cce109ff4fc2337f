// A GPRS server library of the other kind for the binding tests: get_author_info answers a text
// beginning with "montnets" (LUMIVO_TEST_AUTHOR replaces it), the entry points have CamelCase
// names, and DoCloseAllUser is missing on purpose. The test feeds its records and user slots
// through the Fake* functions.
#include "gprs_srv/gprs_srv.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {
std::mutex lock;
std::deque<GPRS_DATA_RECORD> records;
std::vector<USER_INFO> users;
std::vector<std::uint8_t> sent;
std::string sentTo;
bool started = false;
} // namespace

EXPORT const char* get_author_info() {
    const char* text = std::getenv("LUMIVO_TEST_AUTHOR");
    return text != nullptr ? text : "montnets GPRS DTU server 5.1";
}

EXPORT int GetMaxUserAmount() {
    std::lock_guard<std::mutex> g(lock);
    return static_cast<int>(users.size());
}

EXPORT int GetUserAt(int i, USER_INFO* info) {
    std::lock_guard<std::mutex> g(lock);
    if (i < 0 || static_cast<std::size_t>(i) >= users.size()) return -1;
    *info = users[static_cast<std::size_t>(i)];
    return 0;
}

EXPORT int DoReadProc(GPRS_DATA_RECORD* r, char*, int) {
    std::lock_guard<std::mutex> g(lock);
    if (records.empty()) return -1;
    *r = records.front();
    records.pop_front();
    return 0;
}

EXPORT int DoSendUserData(const char* id, const std::uint8_t* data, std::uint32_t n, char*) {
    std::lock_guard<std::mutex> g(lock);
    sentTo = id;
    sent.assign(data, data + n);
    return 0;
}

EXPORT int SetCustomIP(std::uint32_t) {
    return 0;
}
EXPORT int SetWorkMode(int) {
    return 0;
}
EXPORT int SelectProtocol(int) {
    return 0;
}

EXPORT int StartNetService(int, int, int, char*) {
    std::lock_guard<std::mutex> g(lock);
    started = true;
    return 0;
}

EXPORT int StopNetService(char*) {
    std::lock_guard<std::mutex> g(lock);
    started = false;
    records.clear();
    return 7; // shows that stop returns what the library answers
}

EXPORT void FakePush(const GPRS_DATA_RECORD* r) {
    std::lock_guard<std::mutex> g(lock);
    records.push_back(*r);
}

EXPORT void FakeSetUsers(const USER_INFO* u, int n) {
    std::lock_guard<std::mutex> g(lock);
    users.assign(u, u + n);
}

EXPORT int FakeRecordsLeft() {
    std::lock_guard<std::mutex> g(lock);
    return static_cast<int>(records.size());
}

EXPORT int FakeSent(char* id, std::uint8_t* out, int size) {
    std::lock_guard<std::mutex> g(lock);
    std::strncpy(id, sentTo.c_str(), GPRS_ID_BYTES);
    const int n = std::min(size, static_cast<int>(sent.size()));
    std::memcpy(out, sent.data(), static_cast<std::size_t>(n));
    return n;
}
