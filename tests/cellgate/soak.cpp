// cellgate-soak: modems connect, register, send, answer control commands, re-register and drop
// at random for a while; at the end every byte and every reply each modem sent must have
// reached the host once, in order. Usage: cellgate_soak [--seconds N] (default 5).
#include "cellgate/cellgate.h"
#include "cellgate/tools/modem.h"
#include "host_support.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace lumivo::cellgate;
using sim::Bytes;
using sim::Modem;

namespace {

constexpr int kWorkers = 6;
constexpr std::uint32_t kModemsPerWorker = 20;
constexpr std::uint32_t kFirstId = 5000;

// Order-sensitive digest of a byte stream.
struct Digest {
    // The constants are those of 64-bit FNV-1a. Two digests compare equal only if the counts match
    // and, almost surely, the same bytes arrived in the same order, so a lost, duplicated or
    // reordered chunk shows up as a mismatch.
    std::uint64_t count = 0;
    std::uint64_t hash = 1469598103934665603ull;
    void add(const std::uint8_t* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            hash = (hash ^ p[i]) * 1099511628211ull;
        count += n;
    }
    bool operator==(const Digest&) const = default;
};

struct Account {
    Digest data;
    // The 0 after each text keeps reply boundaries in the hash, so the replies "OK 1" then "2" do
    // not match the single reply "OK 12".
    Digest replies; // reply texts, each followed by a 0
    std::uint64_t replyCount = 0;
};

std::mutex accountsMutex;
// Workers write only sent and the reader writes only received. Indexing with operator[] creates an
// empty Account, so an ID can appear in one map before it has any traffic.
std::map<std::uint32_t, Account> sent, received; // under accountsMutex
std::atomic<bool> running{true};                 // the workers act
std::atomic<bool> reading{true};                 // the host reads
std::atomic<int> failures{0};
std::atomic<std::uint64_t> connections{0}, drops{0}, reRegistrations{0}, strays{0},
    commandsAnswered{0};

void fail(const std::string& what) {
    std::fprintf(stderr, "FAIL: %s\n", what.c_str());
    ++failures;
}

// Both digests and the reply count must agree. Each worker calls this only for its own modem,
// after recording what it sent, so a true result means every earlier send on that ID has reached
// the host.
bool caughtUp(std::uint32_t id) {
    std::lock_guard lock(accountsMutex);
    const Account& s = sent[id];
    const Account& r = received[id];
    return s.data == r.data && s.replies == r.replies && s.replyCount == r.replyCount;
}

void waitCaughtUp(std::uint32_t id) {
    if (!test::eventually([&] { return caughtUp(id); }))
        fail("modem " + std::to_string(id) + " is missing bytes");
}

// The loop returns only when a read yields no record after reading has been cleared. Records still
// queued when main clears the flag are therefore still counted.
void reader() {
    DSDataRecord r;
    for (;;) {
        if (DSGetNextData(&r, 1) != 1) {
            if (!reading.load()) return;
            continue;
        }
        std::lock_guard lock(accountsMutex);
        Account& a = received[r.modemId];
        if (r.kind == DS_KIND_CONTROL_REPLY) {
            a.replies.add(r.data, r.length);
            const std::uint8_t zero = 0;
            a.replies.add(&zero, 1);
            ++a.replyCount;
        } else {
            a.data.add(r.data, r.length);
        }
    }
}

struct ModemSlot {
    std::uint32_t id = 0;
    Modem link;
    bool online = false;
    std::size_t commandsSeen = 0;
};

class Worker {
public:
    Worker(int index, std::uint16_t port)
        : port_(port), rng_(static_cast<unsigned>(index) * 7919u + 1) {
        for (std::uint32_t k = 0; k < kModemsPerWorker; ++k)
            slots_.push_back(ModemSlot{
                kFirstId + static_cast<std::uint32_t>(index) * kModemsPerWorker + k, {}, false, 0});
    }

    void run() {
        while (running.load()) {
            ModemSlot& s = slots_[pick(slots_.size())];
            answerCommands(s);
            // Out of 100: 0–54 send, 55–64 drop, 65–71 re-register, 72–75 stray, and 76–99 answer
            // every slot. An offline slot is brought up whatever the draw.
            int action = static_cast<int>(pick(100));
            if (!s.online)
                bringUp(s);
            else if (action < 55)
                sendData(s);
            else if (action < 65)
                drop(s);
            else if (action < 72)
                reRegister(s);
            else if (action < 76)
                stray();
            else
                for (auto& other : slots_)
                    answerCommands(other);
        }
        // After the stop, pending commands are answered and each online modem must catch up before
        // its link closes, so the final comparison sees complete streams.
        for (auto& s : slots_) {
            answerCommands(s);
            if (s.online) waitCaughtUp(s.id);
            s.link.close();
        }
    }

private:
    std::size_t pick(std::size_t n) {
        // n must be at least 1, since the range is 0 to n-1.
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_);
    }

    void bringUp(ModemSlot& s) {
        Modem m;
        // On failure the slot stays offline, and a later pick of it tries again.
        if (!m.connect(port_) || !m.registerAs(s.id)) {
            fail("connect");
            return;
        }
        s.link = std::move(m);
        // The new link has its own command list, so the count of answered commands restarts at
        // zero.
        s.commandsSeen = 0;
        ++connections;
        // Bytes behind the registration in the same receive would be dropped: wait until the
        // modem is online before sending.
        if (!test::eventually([&] { return DSSendData(s.id, 0, nullptr) == 1; }))
            fail("registration of " + std::to_string(s.id));
        // The slot is marked online even if the probe timed out; the failure is already counted.
        s.online = true;
    }

    void sendData(ModemSlot& s) {
        // The payload is 1 to 4000 random bytes.
        Bytes data(1 + pick(4000));
        for (auto& b : data)
            b = static_cast<std::uint8_t>(pick(256));
        {
            std::lock_guard lock(accountsMutex);
            // It is recorded before it is written, so received never runs ahead of sent for this
            // ID.
            sent[s.id].data.add(data.data(), data.size());
        }
        if (!s.link.sendData(data, 1 + pick(1500))) fail("send on " + std::to_string(s.id));
    }

    void answerCommands(ModemSlot& s) {
        if (!s.online) return;
        s.link.poll(0);
        auto& commands = s.link.incoming().commands;
        // Only commands past commandsSeen get a reply. Polling again never answers the same
        // command twice on one link.
        for (; s.commandsSeen < commands.size(); ++s.commandsSeen) {
            // The reply text carries the command's index, e.g. "ERROR 3" for the fourth command,
            // so replies out of order change the digest.
            std::string text = (pick(2) == 0 ? "OK " : "ERROR ") + std::to_string(s.commandsSeen);
            {
                std::lock_guard lock(accountsMutex);
                // The reply is recorded with the same trailing 0 that the reader adds, so both
                // digests cover identical byte sequences.
                Account& a = sent[s.id];
                a.replies.add(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
                const std::uint8_t zero = 0;
                a.replies.add(&zero, 1);
                ++a.replyCount;
            }
            Bytes reply = sim::controlReply(text);
            if (!s.link.write(reply, 1 + pick(reply.size())))
                fail("reply on " + std::to_string(s.id));
            ++commandsAnswered;
        }
    }

    // Once all it sent has arrived, the modem vanishes, sometimes mid-frame and sometimes
    // with a reset.
    void drop(ModemSlot& s) {
        // Waiting first means nothing this link sent can be lost with it. Any later mismatch then
        // points at the data centre, not at the drop.
        waitCaughtUp(s.id);
        static const Bytes halves[] = {{}, {0xFD}, {0xFD, 0xFD, 0x02, 0x05, 0x00, 'E', 'R'}};
        // One of three tails is written: none, one byte, or a few bytes.
        s.link.write(halves[pick(3)]);
        if (pick(2) == 0)
            s.link.abort();
        else
            s.link.close();
        // After this the slot is offline, so its next pick reconnects through bringUp.
        s.online = false;
        ++drops;
        // Until the data centre has seen the close, an empty send would still succeed and could
        // not tell when the modem's next connection is registered.
        if (!test::eventually([&] { return DSSendData(s.id, 0, nullptr) == 0; }))
            fail("drop of " + std::to_string(s.id) + " not seen");
    }

    // A new connection registers the same ID; the data centre closes the old one.
    void reRegister(ModemSlot& s) {
        // The slot stays online: the fresh link replaces the old one under the same ID without the
        // empty-send probe that bringUp uses.
        waitCaughtUp(s.id);
        Modem fresh;
        if (!fresh.connect(port_) || !fresh.registerAs(s.id)) {
            fail("reconnect");
            return;
        }
        // The old link must be closed by the other side within kWaitSeconds; only then is it
        // replaced.
        if (!s.link.waitClosed(test::kWaitSeconds * 1000))
            fail("old connection of " + std::to_string(s.id) + " stayed open");
        s.link = std::move(fresh);
        s.commandsSeen = 0;
        ++connections;
        ++reRegistrations;
    }

    // A connection that never completes its registration.
    void stray() {
        Modem m;
        // Zero to 20 bytes of 0x33 are written, then m goes out of scope without a registration.
        if (m.connect(port_)) m.write(Bytes(pick(21), 0x33));
        ++strays;
    }

    std::uint16_t port_;
    std::mt19937 rng_;
    std::vector<ModemSlot> slots_;
};

} // namespace

int main(int argc, char** argv) {
    int seconds = 5;
    // Only a "--seconds N" pair is read. A non-numeric N gives 0 from atoi, so the main loop ends
    // at once.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atoi(argv[i + 1]);

    std::uint16_t port = test::startOnFreePort();
    // A port of 0 means the service could not start.
    if (port == 0) {
        std::fprintf(stderr, "cannot start: %s\n", test::lastError().c_str());
        return 1;
    }
    std::thread records(reader);
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
        workers.emplace_back([w, port] { Worker(w, port).run(); });

    std::mt19937 rng(12345);
    std::uint64_t commands = 0;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        // The target is any of the 6*20 = 120 IDs, online or not. Only sends that return 1 count
        // as commands.
        auto id = kFirstId + std::uniform_int_distribution<std::uint32_t>(
                                 0, kWorkers * kModemsPerWorker - 1)(rng);
        if (DSSendControl(id, 4, reinterpret_cast<const std::uint8_t*>("STAT")) == 1) ++commands;
        // Re-registrations and strays must never leave more entries than the 120 IDs.
        if (DSGetModemCount() > static_cast<int>(kWorkers * kModemsPerWorker))
            fail("the modem table holds more modems than there are");
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Workers stop and join before the reader is told to stop, so every byte they waited for is
    // already queued or counted.
    running = false;
    for (auto& w : workers)
        w.join();
    reading = false;
    records.join();

    // Every thread has been joined by now, so the maps are read without the lock.
    for (auto& [id, s] : sent) {
        const Account& r = received[id];
        if (!(s.data == r.data) || !(s.replies == r.replies))
            fail("modem " + std::to_string(id) + ": sent " + std::to_string(s.data.count) +
                 " bytes and " + std::to_string(s.replyCount) + " replies, host got " +
                 std::to_string(r.data.count) + " and " + std::to_string(r.replyCount));
    }
    // Any ID the host reported that no worker ever touched is a failure.
    for (auto& [id, r] : received)
        if (sent.find(id) == sent.end()) fail("records from unknown modem " + std::to_string(id));
    DSStopService();

    std::uint64_t bytes = 0;
    for (auto& [id, s] : sent)
        bytes += s.data.count;
    std::printf("%d s: %llu connections, %llu drops, %llu re-registrations, %llu strays, "
                "%llu bytes, %llu commands sent, %llu answered, %d failures\n",
                seconds, static_cast<unsigned long long>(connections.load()),
                static_cast<unsigned long long>(drops.load()),
                static_cast<unsigned long long>(reRegistrations.load()),
                static_cast<unsigned long long>(strays.load()),
                static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(commands),
                static_cast<unsigned long long>(commandsAnswered.load()), failures.load());
    // The exit status is 0 only when no check failed anywhere.
    return failures.load() == 0 ? 0 : 1;
}
