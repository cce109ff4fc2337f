// GprsServer: binding either name set, the reader thread's online list and receive buffer, and
// the external-DTU route end to end through libgprs_srv with lumivo-sim as the DTU.
#include "comm/channel/disk_mng.h"
#include "comm/channel/records.h"
#include "comm/channel/uni_comm.h"
#include "comm/gprs/gprs_server.h"
#include "comm/peer/peer.h"
#include "gprs_srv/gprs_srv.h"
#include "support/test_support.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace lumivo;

namespace {
using test::eventually;
using test::freeLoopbackPort;

// The DTU id that the fixture logs in and selects, and that the route test's simulator uses.
constexpr const char* kDtuId = "13800000000";

// The test library's own hooks.
struct Fake {
    // dlopen of a path that is already loaded returns the same instance. So the hooks called
    // through this handle act on the library state that a GprsServer using the same path sees.
    void* handle = ::dlopen(MONTNETS_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ~Fake() {
        if (handle) ::dlclose(handle);
    }
    // The lookup is cast to the given function type, so each caller must name the hook's exact
    // signature.
    template <typename F> F fn(const char* name) {
        return reinterpret_cast<F>(::dlsym(handle, name));
    }
    void push(const GPRS_DATA_RECORD& r) { fn<void (*)(const GPRS_DATA_RECORD*)>("FakePush")(&r); }
    void users(const std::vector<USER_INFO>& u) {
        fn<void (*)(const USER_INFO*, int)>("FakeSetUsers")(u.data(), static_cast<int>(u.size()));
    }
    int left() { return fn<int (*)()>("FakeRecordsLeft")(); }
    // Returns the bytes of a send that the library recorded and puts its target id in to. The id
    // buffer is zeroed and one byte longer than GPRS_ID_BYTES, so it ends in a NUL.
    std::string sent(std::string& to) {
        char id[GPRS_ID_BYTES + 1] = {};
        std::uint8_t bytes[2048];
        const int n = fn<int (*)(char*, std::uint8_t*, int)>("FakeSent")(id, bytes, sizeof bytes);
        to = id;
        return std::string(reinterpret_cast<char*>(bytes), static_cast<std::size_t>(n));
    }
};

// At most GPRS_ID_BYTES - 1 characters are copied into the zeroed struct, so the id stays
// NUL-terminated.
USER_INFO user(const std::string& id, bool online) {
    USER_INFO u{};
    std::strncpy(u.userId, id.c_str(), GPRS_ID_BYTES - 1);
    u.online = online ? 1 : 0;
    u.logonTime = 1700000000;
    return u;
}

// The payload is copied into data and its size goes into length. Callers keep it within the
// record's buffer.
GPRS_DATA_RECORD record(std::uint8_t type, const std::string& id, const std::string& bytes = {}) {
    GPRS_DATA_RECORD r{};
    std::strncpy(r.userId, id.c_str(), GPRS_ID_BYTES - 1);
    std::memcpy(r.data, bytes.data(), bytes.size());
    r.length = static_cast<std::uint16_t>(bytes.size());
    r.type = type;
    return r;
}

// Copies out the n bytes that TakeReceived reports, up to 4096.
std::string take(GprsServer& s) {
    std::uint8_t buf[4096];
    const int n = s.TakeReceived(buf, sizeof buf);
    return std::string(reinterpret_cast<char*>(buf), static_cast<std::size_t>(n));
}

} // namespace

// Each case sets LUMIVO_TEST_AUTHOR before Start. Only texts that begin with lower-case "montnets"
// lead to the camel-case name set; "Montnets", "montnet" and text with a prefix do not.
TEST(GprsBinding, TheAuthorTextChoosesTheNameSet) {
    struct Case {
        const char* author;
        bool camel;
    };
    for (const Case c :
         {Case{"montnets GPRS DTU server 5.1", true}, Case{"montnets", true},
          Case{"Montnets", false}, Case{"montnet", false}, Case{"the montnets server", false}}) {
        ::setenv("LUMIVO_TEST_AUTHOR", c.author, 1);
        GprsServer s(MONTNETS_LIBRARY);
        const int r = s.Start(5002, "");
        if (c.camel) {
            ASSERT_EQ(r, 0) << c.author << ": " << s.LastError();
            EXPECT_TRUE(s.CamelCaseNames());
            EXPECT_EQ(s.BoundName(GprsServer::GetUserAt), "GetUserAt");
            EXPECT_EQ(s.BoundName(GprsServer::StartNetService), "StartNetService");
            EXPECT_EQ(s.BoundName(GprsServer::SetCustomIP), "SetCustomIP");
            // Missing in that library: the call gives -1 and the stop goes on.
            EXPECT_EQ(s.BoundName(GprsServer::DoCloseAllUser), "");
            EXPECT_EQ(s.Stop(), 7); // the library's own stop result
        } else {
            // Bound with the lower-case names, which that library lacks: its StartNetService is
            // missing, the call gives -1, and the service stays stopped.
            EXPECT_EQ(r, -1) << c.author;
            EXPECT_FALSE(s.Running());
        }
        EXPECT_FALSE(s.Running());
    }
    ::unsetenv("LUMIVO_TEST_AUTHOR");
}

// Every entry gets a name from this library. Most names are lower case, and SelectProtocol is
// spelled the same in both sets.
TEST(GprsBinding, OurLibraryBindsEveryLowerCaseName) {
    GprsServer s(GPRS_SRV_LIBRARY);
    ASSERT_EQ(s.Start(freeLoopbackPort(), "127.0.0.1"), 0) << s.LastError();
    EXPECT_FALSE(s.CamelCaseNames());
    for (int e = 0; e < GprsServer::kEntryCount; ++e)
        EXPECT_FALSE(s.BoundName(static_cast<GprsServer::Entry>(e)).empty()) << e;
    EXPECT_EQ(s.BoundName(GprsServer::GetUserAt), "get_user_at");
    EXPECT_EQ(s.BoundName(GprsServer::SelectProtocol), "SelectProtocol");
    EXPECT_EQ(s.Stop(), 0);
    EXPECT_EQ(s.BoundName(GprsServer::GetUserAt), ""); // released with the library
}

TEST(GprsServerStart, FailuresLeaveTheServiceStopped) {
    // The result codes are -1 for a library that cannot be loaded (LastError names the file), -2
    // for an IP text that is not four parts, and -3 for starting a module that is already running.
    // Stop and IsOnline on a module that never started give -1 and false.
    GprsServer missing("libno_such_gprs_srv.so");
    EXPECT_EQ(missing.Start(5002, ""), -1);
    EXPECT_FALSE(missing.Running());
    EXPECT_NE(missing.LastError().find("libno_such_gprs_srv.so"), std::string::npos);
    EXPECT_EQ(missing.Stop(), -1);
    EXPECT_FALSE(missing.IsOnline(kDtuId));

    GprsServer badIp(GPRS_SRV_LIBRARY);
    EXPECT_EQ(badIp.Start(5002, "192.168.1"), -2);
    EXPECT_FALSE(badIp.Running());

    // The library serves once per process: a second module's start fails in the library and
    // leaves that module stopped; the first goes on.
    GprsServer first(GPRS_SRV_LIBRARY);
    ASSERT_EQ(first.Start(freeLoopbackPort(), "127.0.0.1"), 0) << first.LastError();
    EXPECT_EQ(first.Start(freeLoopbackPort(), "127.0.0.1"), -3);
    GprsServer second(GPRS_SRV_LIBRARY);
    EXPECT_NE(second.Start(freeLoopbackPort(), "127.0.0.1"), 0);
    EXPECT_FALSE(second.Running());
    EXPECT_FALSE(second.LastError().empty());
    EXPECT_TRUE(first.Running());
    EXPECT_EQ(first.Stop(), 0);
}

// fake is declared first, so it is built before server and opens the library first. The users are
// set before Start, and a login record makes the reader take them in. SetCurrentDtu picks whose
// data reaches the receive buffer.
struct FakeLibrary : ::testing::Test {
    Fake fake;
    GprsServer server{MONTNETS_LIBRARY};
    void SetUp() override {
        ASSERT_NE(fake.handle, nullptr) << ::dlerror();
        fake.users({user("13900000000", true), user(kDtuId, true), user("7", true),
                    user("13700000000", false)});
        ASSERT_EQ(server.Start(5002, ""), 0) << server.LastError();
        fake.push(record(GPRS_RECORD_LOGIN, kDtuId));
        ASSERT_TRUE(eventually([&] { return server.IsOnline(kDtuId); }));
        server.SetCurrentDtu(kDtuId);
    }
    void TearDown() override { server.Stop(); }
};

// Per these expectations, a slot counts only when its online flag is set and its id has at least
// two characters, and ids must match exactly. That leaves three of the four users.
TEST_F(FakeLibrary, TheOnlineListHoldsOnlyOnlineSlotsWithIdsOfTwoCharactersOrMore) {
    EXPECT_TRUE(server.IsOnline("13900000000"));
    EXPECT_FALSE(server.IsOnline("7")); // online in its slot, but one character is never enough
    EXPECT_FALSE(server.IsOnline("13700000000"));
    EXPECT_FALSE(server.IsOnline("1380000000")); // a prefix is no match
    EXPECT_FALSE(server.IsOnline(""));
    EXPECT_EQ(server.OnlineUsers().size(), 3u);

    // A log-out record rebuilds the list.
    fake.users({user(kDtuId, true)});
    fake.push(record(GPRS_RECORD_LOGOUT, "13900000000"));
    EXPECT_TRUE(eventually([&] { return !server.IsOnline("13900000000"); }));
    EXPECT_TRUE(server.IsOnline(kDtuId));
}

// Only GPRS_RECORD_DATA records from the selected DTU are kept. Another DTU's data, a kind-5
// record and a record with an empty id are dropped before the wait ends.
TEST_F(FakeLibrary, DataOfAnotherDtuAndOtherRecordsAreDropped) {
    fake.push(record(GPRS_RECORD_DATA, "13900000000", "\xA5other\xAE"));
    fake.push(record(5, kDtuId, "\xA5kind5\xAE"));
    fake.push(record(GPRS_RECORD_DATA, "", "\xA5noid\xAE"));
    fake.push(record(GPRS_RECORD_DATA, kDtuId, "\xA5mine\xAE"));
    ASSERT_TRUE(server.WaitDataArrived(10000));
    EXPECT_EQ(take(server), "\xA5mine\xAE");
}

// The reply arrives in two records, and the wait returns only once the buffer holds both.
TEST_F(FakeLibrary, AReplyInSeveralRecordsArrivesWhole) {
    fake.push(record(GPRS_RECORD_DATA, kDtuId, "\xA5part one, "));
    fake.push(record(GPRS_RECORD_DATA, kDtuId, "part two\xAE"));
    ASSERT_TRUE(server.WaitDataArrived(10000));
    EXPECT_EQ(take(server), "\xA5part one, part two\xAE");

    // Through the channel: the frame decodes from both pieces.
    InstallGprsServerModule(&server);
    tagLinkParam p;
    p.routeKind = kRouteDtuGprs;
    p.idText = kDtuId;
    auto c = CreateChannel(p);
    ASSERT_TRUE(c->Open());
    const std::uint8_t request[] = {1, 2, 3};
    ASSERT_TRUE(c->Send(request, 3));
    std::string to;
    // The request bytes reach the library unchanged, addressed to the DTU id given in the link
    // parameters.
    EXPECT_EQ(fake.sent(to), std::string("\x01\x02\x03", 3));
    EXPECT_EQ(to, kDtuId);
    // The frame is split across two records. The expected reply shows the start and end bytes
    // removed and \xAA\x05 inside the frame read back as one \xA5.
    fake.push(record(GPRS_RECORD_DATA, kDtuId,
                     "\xA5"
                     "ab"));
    fake.push(record(GPRS_RECORD_DATA, kDtuId,
                     "\xAA\x05"
                     "cd\xAE"));
    std::uint8_t reply[64];
    const int n = c->Receive(reply, sizeof reply);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(reply), static_cast<std::size_t>(n)), "ab\xA5"
                                                                                        "cd");
    c->Close();
    InstallGprsServerModule(nullptr);
}

// The second record fits only in part: the buffer ends up with all 1000 'a' bytes and the first
// 280 'b' bytes, 1280 in all, and the rest is dropped.
TEST_F(FakeLibrary, DataBeyondTheReceiveBufferIsDropped) {
    const std::string a(1000, 'a'), b(1000, 'b');
    fake.push(record(GPRS_RECORD_DATA, kDtuId, a));
    fake.push(record(GPRS_RECORD_DATA, kDtuId, b));
    ASSERT_TRUE(server.WaitDataArrived(10000)); // full: signalled without a frame end
    // The wait ends only after both records have been consumed, so take sees the buffer's final
    // contents.
    ASSERT_TRUE(eventually([&] { return fake.left() == 0; }));
    EXPECT_EQ(take(server), a + std::string(280, 'b'));
}

// Two rounds use the same server object and port, so Start must work again after Stop and rebuild
// the online list from scratch.
TEST(GprsRoute, ASimulatedDtuServesTheRouteAcrossARestart) {
    test::TempDir dir;
    test::writeFile(dir / "up.lpb", std::string(5000, 'u'));
    GprsServer server(GPRS_SRV_LIBRARY);
    const std::uint16_t port = freeLoopbackPort();
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(server.Start(port, "127.0.0.1"), 0) << round << ": " << server.LastError();
        test::SimProcess sim({"--dtu", "127.0.0.1:" + std::to_string(port), "--modem-id", "4242",
                              "--dtu-id", kDtuId, "--store", (dir / "store").string()});
        ASSERT_EQ(sim.firstLine().rfind("dtu ", 0), 0u) << sim.firstLine();
        ASSERT_TRUE(eventually([&] { return server.IsOnline(kDtuId); }));
        // The simulator's modem id is not an online id; only its DTU id is.
        EXPECT_FALSE(server.IsOnline("4242"));
        InstallGprsServerModule(&server);
        {
            CA32DiskMng d;
            tagLinkParam p;
            p.routeKind = kRouteDtuGprs;
            p.idText = kDtuId;
            ASSERT_TRUE(d.Attach(p, 6));
            d.Channel()->SetReplyTimeoutMs(5000);
            // ReadVersion returns 0, SendFile puts the file into the simulator's store, and
            // ListFiles then reports one file.
            EXPECT_EQ(d.ReadVersion(), 0);
            ASSERT_TRUE(d.SendFile(dir / "up.lpb", "up.lpb", nullptr)) << d.LastError();
            EXPECT_EQ(test::readFile(dir / "store" / "up.lpb"), std::string(5000, 'u'));
            std::vector<CFileInfo> listing;
            EXPECT_EQ(d.Channel()->ListFiles(listing), 1) << d.Channel()->LastError();
        }
        InstallGprsServerModule(nullptr);
        // Stop returns 0 and empties the online list, so the next round starts with no DTUs.
        EXPECT_EQ(server.Stop(), 0);
        EXPECT_FALSE(server.Running());
        EXPECT_FALSE(server.IsOnline(kDtuId));
        EXPECT_TRUE(server.OnlineUsers().empty());
    }
}
