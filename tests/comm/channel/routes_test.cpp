// Channel making, the GPRS DTU and relay routes over their installable services, and the relay
// reply layouts.
#include "comm/channel/comm_lan.h"
#include "comm/channel/comm_routes.h"
#include "comm/channel/comm_rs232.h"
#include "comm/channel/link_param.h"
#include "comm/channel/route_services.h"
#include "comm/klink/klink.h"
#include "comm/klink/wire.h"
#include "screens/screen_info.h"

#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

using namespace lumivo;
using Bytes = std::vector<std::uint8_t>;

// Route kinds map to serial, DTU GPRS, network and two relay channels, with link kinds 0 to 3;
// kind 5 gives no channel.
TEST(CreateChannel, OneKindPerRoute) {
    tagLinkParam p;
    p.routeKind = kRouteSerial;
    p.portIndex = 3;
    p.baud = 4800;
    auto serial = CreateChannel(p);
    ASSERT_NE(dynamic_cast<CCommRs232*>(serial.get()), nullptr);
    EXPECT_EQ(serial->GetLinkKind(), 0);
    p.routeKind = kRouteDtuGprs;
    EXPECT_NE(dynamic_cast<CCommHdGprs*>(CreateChannel(p).get()), nullptr);
    p.routeKind = kRouteNetwork;
    p.ip = 0x7F000001;
    p.idCode = 0x11223344;
    auto lan = CreateChannel(p);
    ASSERT_NE(dynamic_cast<CCommLan*>(lan.get()), nullptr);
    EXPECT_EQ(lan->GetLinkKind(), 1);
    EXPECT_EQ(lan->GetIdCode(), 0x11223344u);
    EXPECT_EQ(lan->ScreenId(), 255);
    p.routeKind = kRouteRelayNet;
    auto net = CreateChannel(p);
    EXPECT_EQ(net->GetLinkKind(), 2);
    EXPECT_EQ(net->GetBlockSize(), 1000);
    EXPECT_EQ(net->GetFastBlockSize(), 1000);
    EXPECT_EQ(net->GetBlockDelay(), 26);
    p.routeKind = kRouteRelayGprs;
    auto gprs = CreateChannel(p);
    EXPECT_EQ(gprs->GetLinkKind(), 3);
    EXPECT_EQ(gprs->GetBlockDelay(), 500);
    // The same parameters are reused with an unknown route kind 5.
    p.routeKind = 5;
    EXPECT_EQ(CreateChannel(p), nullptr);
}

TEST(CreateChannel, NamesAreResolvedAndWrittenBack) {
    tagLinkParam p;
    p.routeKind = kRouteRelayNet;
    // With hostFlag 1 the domain is resolved and the result overwrites p.ip in the caller's
    // record.
    p.hostFlag = 1;
    p.domain = "localhost";
    p.ip = 0x01020304;
    CreateChannel(p);
    EXPECT_EQ(p.ip, 0x7F000001u);
    EXPECT_EQ(ResolveHostName("127.0.0.1"), 0x7F000001u);
    // An empty name resolves to 0.
    EXPECT_EQ(ResolveHostName(""), 0u);
    // The network route looks the device up by ID; with no search installed there is no address.
    p.routeKind = kRouteNetwork;
    p.idText = "ABC123";
    CreateChannel(p);
    EXPECT_EQ(p.ip, 0u);
    InstallDeviceSearch([](const std::function<bool(const FoundDevice&)>& found) {
        // A MAC match counts only while nothing better came; the device ID wins and ends it.
        for (const FoundDevice& d : {FoundDevice{"127.0.0.9", "ABC123", "other"},
                                     FoundDevice{"127.0.0.2", "00:11", "ABC123"},
                                     FoundDevice{"127.0.0.3", "00:12", "ABC123"}})
            if (!found(d)) break;
        return true;
    });
    auto lan = CreateChannel(p);
    EXPECT_EQ(p.ip, 0x7F000002u);
    // The search is process-wide, so it is removed for later tests.
    InstallDeviceSearch({});
}

TEST(LinkParam, FromTheScreenRecords) {
    tagScreenInfo s = MakeResetScreenInfo();
    tagCommInfo c = MakeResetCommInfo();
    s.TYPE = 7;
    s.NUMBER = 12;
    c.commType = kRouteNetwork;
    SetFieldText(c.GPRSID, "dev42");
    // With reset records the address and port come from the defaults; only TYPE and NUMBER are
    // changed.
    const tagLinkParam p = MakeLinkParam(s, c);
    EXPECT_EQ(p.screenId, 12);
    EXPECT_EQ(p.ip, 0xC0A801DEu);
    EXPECT_EQ(p.port, 5200);
    EXPECT_EQ(p.idText, "dev42");
    EXPECT_EQ(p.ftpUser, "root");
    EXPECT_EQ(p.ftpPassword, "947260");
    s.TYPE = 6;
    // The ftp user is set for screen type 7 and left empty for type 6.
    EXPECT_EQ(MakeLinkParam(s, c).ftpUser, "");
}

TEST(Routes, WithoutTheirServicesTheySayNotAvailable) {
    // No relay or GPRS service is installed here, so Open fails with "not available".
    CCommVxSrv relay(1, 0x7F000001, 9000, "123456", "u", "p");
    EXPECT_FALSE(relay.Open());
    EXPECT_NE(relay.GetErrorText().find("not available"), std::string::npos);
    CCommHdGprs dtu("13800000000");
    EXPECT_FALSE(dtu.Open());
    EXPECT_NE(dtu.GetErrorText().find("not available"), std::string::npos);
}

namespace {

// A GPRS server module that holds one DTU online and replays a canned buffer; it stands in for
// the GPRS service, which this library only reaches through the interface.
class OneDtu final : public GprsServerModule {
public:
    // Only this one ID is online; any other ID gets "DTU offline".
    bool IsOnline(const std::string& id) override { return id == "13800000000"; }
    void SetCurrentDtu(const std::string& id) override { current = id; }
    void ClearReceived() override { cleared = true; }
    bool SendToCurrent(const std::uint8_t* b, int n) override {
        sent.assign(b, b + n);
        return true;
    }
    // Reports data whenever incoming is non-empty, and TakeReceived copies without consuming, so
    // the same bytes are offered on every Receive.
    bool WaitDataArrived(int) override { return !incoming.empty(); }
    int TakeReceived(std::uint8_t* b, int size) override {
        const int n = std::min(size, static_cast<int>(incoming.size()));
        std::copy(incoming.begin(), incoming.begin() + n, b);
        return n;
    }
    std::string current;
    bool cleared = false;
    Bytes sent, incoming;
};

} // namespace

TEST(Routes, DtuRouteRefusesLongPacketsAndDecodesItsFraming) {
    OneDtu module;
    // The module is process-wide and is removed at the end of the test.
    InstallGprsServerModule(&module);
    CCommHdGprs off("1");
    EXPECT_FALSE(off.Open());
    EXPECT_EQ(off.GetErrorText(), "DTU offline");
    CCommHdGprs c("13800000000");
    ASSERT_TRUE(c.Open());
    EXPECT_EQ(c.GetOpenCount(), 1);
    const Bytes big(1201, 1);
    // 1201 bytes are refused before reaching the module, which sees nothing; 1200 is accepted.
    EXPECT_FALSE(c.Send(big.data(), 1201));
    EXPECT_TRUE(module.sent.empty());
    const Bytes ok(1200, 1);
    EXPECT_TRUE(c.Send(ok.data(), 1200));
    // Send clears earlier received data before sending.
    EXPECT_TRUE(module.cleared);
    // Collected bytes end at the next A5.
    module.incoming = {0xA5, 1, 2, 0xAA, 0x05, 0xA5, 9};
    std::uint8_t out[8];
    // The four bytes between the two A5 markers come out as three, the last of them A5.
    EXPECT_EQ(c.Receive(out, 8), 3);
    EXPECT_EQ(out[2], 0xA5);
    // The same bytes are offered again, but their three no longer fit in 2, so nothing is
    // returned.
    EXPECT_EQ(c.Receive(out, 2), 0); // longer than the buffer
    c.Close();
    EXPECT_EQ(c.GetOpenCount(), 0);
    InstallGprsServerModule(nullptr);
}

TEST(RelayReplies, NetLayout) {
    // [L][6-byte ID][reply]: L counts the ID and the reply.
    Bytes reply = {0xE8, 1, 2, 3, 4};
    auto wrap = [](const std::string& id, const Bytes& r) {
        Bytes b(2);
        // L counts the ID and the reply: 6 + 5 = 11.
        klink::putU16(b.data(), static_cast<std::uint16_t>(6 + r.size()));
        b.insert(b.end(), id.begin(), id.end());
        b.insert(b.end(), r.begin(), r.end());
        return b;
    };
    std::uint8_t out[16];
    Bytes in = wrap("123456", reply);
    ASSERT_EQ(ExtractRelayNetReply(in.data(), static_cast<int>(in.size()), "123456", out, 16), 5);
    EXPECT_EQ(Bytes(out, out + 5), reply);
    // The wrong ID, too small an output buffer and input one byte short each give 0.
    EXPECT_EQ(ExtractRelayNetReply(in.data(), static_cast<int>(in.size()), "654321", out, 16), 0);
    EXPECT_EQ(ExtractRelayNetReply(in.data(), static_cast<int>(in.size()), "123456", out, 4), 0);
    EXPECT_EQ(ExtractRelayNetReply(in.data(), static_cast<int>(in.size()) - 1, "123456", out, 16),
              0);
    // A reply starting with 0x68 is taken as well; 0x69 is not.
    Bytes other = wrap("123456", {0x68, 1, 2});
    EXPECT_EQ(ExtractRelayNetReply(other.data(), static_cast<int>(other.size()), "123456", out, 16),
              3);
    other = wrap("123456", {0x69, 1, 2});
    EXPECT_EQ(ExtractRelayNetReply(other.data(), static_cast<int>(other.size()), "123456", out, 16),
              0);
    // Ten bytes hold the length, the ID and only two reply bytes, short of what L promises, so 0.
    EXPECT_EQ(ExtractRelayNetReply(other.data(), 10, "123456", out, 16), 0);
}

TEST(RelayReplies, GprsLayout) {
    const std::string id = "13800000000";
    Bytes body(id.begin(), id.end());
    const Bytes reply = {0xE8, 0xA5, 7};
    body.insert(body.end(), reply.begin(), reply.end());
    // Bytes before the frame are skipped.
    Bytes in = {'x', 'y'};
    // The frame carries the 11-character ID followed by the reply.
    const Bytes f = klink::frame(body.data(), static_cast<int>(body.size()));
    in.insert(in.end(), f.begin(), f.end());
    std::uint8_t out[16];
    ASSERT_EQ(ExtractRelayGprsReply(in.data(), static_cast<int>(in.size()), id, out, 16), 3);
    EXPECT_EQ(Bytes(out, out + 3), reply);
    EXPECT_EQ(ExtractRelayGprsReply(in.data(), static_cast<int>(in.size()), "13800000001", out, 16),
              0);
    // A 3-byte reply does not fit in 2, so nothing is returned.
    EXPECT_EQ(ExtractRelayGprsReply(in.data(), static_cast<int>(in.size()), id, out, 2), 0);
    const Bytes shortOne = {0xA5, '1', '2', 0xE8, 0xAE};
    EXPECT_EQ(ExtractRelayGprsReply(shortOne.data(), 5, "12", out, 16), 0); // 6 bytes or fewer
}
