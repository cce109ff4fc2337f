// The packet library against the simulator's controller side: every command's request and reply,
// and replies that are short, long, damaged, late or for another command.
#include "comm/klink/klink.h"
#include "comm/klink/md5.h"
#include "comm/klink/wire.h"
#include "sim/controller.h"
#include "support/test_support.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace lumivo;
using namespace lumivo::klink;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Creates a link with address 7 and id code 0x01020304, the values the framing test reads back
// from a bare request, and frees it when the scope ends.
struct Handle {
    explicit Handle(int kind = kKindNetwork) : h(LinkCreate(kind, 7, 0x01020304)) {}
    ~Handle() { LinkFree(h); }
    KLinkHandle h;
};

using Make = std::function<int(KLinkHandle, std::uint8_t*, int)>;
using Parse = std::function<int(KLinkHandle, const std::uint8_t*, int)>;

// One command under test. make writes the request into a buffer and returns its length, or 0 when
// the buffer is too small; parse checks a reply and returns a count or value, or a negative error.
struct Case {
    const char* name;
    Make make;
    Parse parse;
    int minResult; // a good reply parses to at least this
};

// Shared output for every parse call; 256 bytes covers the largest output size asked for, 200 for
// lost blocks and listings.
std::uint8_t out[256];
// Receives the state word from the WriteFileBlock and EndFileUpload parses; the tests pass it but
// never read it back.
std::uint32_t state = 0;
// Seven clock bytes handed to SetTime.
const std::uint8_t t7[7] = {5, 4, 3, 0, 13, 12, 26};
const std::uint8_t p4[4] = {6, 30, 23, 0};
// Twenty-four brightness bytes for WriteBrightness; ReadBrightness must then parse to at least 24.
const std::uint8_t p24[24] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                              13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 31};
const std::uint8_t cfg[6] = {0, 4, 0, 0, 3, 0};
// A 30-byte file information block, all zero, passed to both upload starts.
const std::uint8_t info[30] = {};
// Sixteen bytes used as the instant message and as the content of both uploaded files; 16 is also
// the size each upload announces, and the round-trip test compares a.bin, b.bin and the stored
// message with them.
const std::uint8_t data[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// Commands in an order the controller accepts them one after the other.
std::vector<Case> cases() {
    // Built anew on every call, and the lambdas reach only the globals above, so nothing is
    // captured. Order matters: BeginFileUpload opens a.bin, WriteFileBlock sends its 16 bytes, and
    // EndFileUpload closes it at 16; BeginFastUpload and WriteFastBlock then do the same for
    // b.bin.
    return {
        {"ReadVersion", [](auto h, auto b, int s) { return KLink_MakeReadVersionData(h, b, s); },
         [](auto h, auto b, int l) { return KLink_ParseReadVersionRet2(h, b, l, out, 100); }, 8},
        {"SetTime", [](auto h, auto b, int s) { return KLink_MakeSetTimeData(h, b, s, t7); },
         [](auto h, auto b, int l) { return KLink_ParseSetTimeRet(h, b, l); }, 0},
        {"GetTime", [](auto h, auto b, int s) { return KLink_MakeGetTimeData(h, b, s); },
         [](auto h, auto b, int l) { return KLink_ParseGetTimeRet(h, b, l, out, 7); }, 7},
        {"GetTempHumi", [](auto h, auto b, int s) { return KLink_MakeGetTempHumiData(h, b, s, 1); },
         [](auto h, auto b, int l) { return KLink_ParseGetTempHumiRet(h, b, l, out, 6); }, 6},
        {"WriteConfig",
         [](auto h, auto b, int s) { return KLink_MakeWriteConfigData(h, b, s, cfg, 6); },
         [](auto h, auto b, int l) { return KLink_ParseWriteConfigRet(h, b, l); }, 0},
        {"WritePowerSchedule",
         [](auto h, auto b, int s) { return KLink_MakeWritePowerScheduleData(h, b, s, p4); },
         [](auto h, auto b, int l) { return KLink_ParseWritePowerScheduleRet(h, b, l); }, 0},
        {"ReadPowerSchedule",
         [](auto h, auto b, int s) { return KLink_MakeReadPowerScheduleData(h, b, s); },
         [](auto h, auto b, int l) { return KLink_ParseReadPowerScheduleRet(h, b, l, out, 4); }, 4},
        {"WriteBrightness",
         [](auto h, auto b, int s) { return KLink_MakeWriteBrightnessData(h, b, s, p24); },
         [](auto h, auto b, int l) { return KLink_ParseWriteBrightnessRet(h, b, l); }, 0},
        {"ReadBrightness",
         [](auto h, auto b, int s) { return KLink_MakeReadBrightnessData(h, b, s); },
         [](auto h, auto b, int l) { return KLink_ParseReadBrightnessRet(h, b, l, out, 24); }, 24},
        {"SendInstantMessage",
         [](auto h, auto b, int s) {
             // The controller keeps these 16 bytes, and the round-trip test reads them back
             // through instantMessage().
             return KLink_MakeSendInstantMessageData(h, b, s, data, 16, 1, 0);
         },
         [](auto h, auto b, int l) { return KLink_ParseSendInstantMessageRet(h, b, l, out, 100); },
         1},
        {"ReadRunningInfo",
         [](auto h, auto b, int s) { return KLink_MakeReadRunningInfoData(h, b, s, 2); },
         [](auto h, auto b, int l) { return KLink_ParseReadRunningInfoRet(h, b, l, out, 100); }, 7},
        {"RestartApp", [](auto h, auto b, int s) { return KLink_MakeRestartAppData(h, b, s); },
         [](auto h, auto b, int l) { return KLink_ParseRestartAppRet(h, b, l); }, 1},
        {"RestartController",
         [](auto h, auto b, int s) { return KLink_MakeRestartControllerData(h, b, s); },
         [](auto h, auto b, int l) { return KLink_ParseRestartControllerRet(h, b, l); }, 1},
        {"FormatDisk", [](auto h, auto b, int s) { return KLink_MakeFormatDiskData(h, b, s); },
         [](auto h, auto b, int l) { return KLink_ParseFormatDiskRet(h, b, l); }, 0},
        {"DeleteFiles",
         [](auto h, auto b, int s) { return KLink_MakeDeleteFilesData(h, b, s, "*.*"); },
         [](auto h, auto b, int l) { return KLink_ParseDeleteFilesRet(h, b, l); }, 0},
        {"GetFreeSpace", [](auto h, auto b, int s) { return KLink_MakeGetFreeSpaceData(h, b, s); },
         [](auto h, auto b, int l) { return KLink_ParseGetFreeSpaceRet2(h, b, l); }, 1000},
        {"GetFreeSpace64",
         [](auto h, auto b, int s) { return KLink_MakeGetFreeSpace64Data(h, b, s); },
         [](auto h, auto b, int l) { return KLink_ParseGetFreeSpace64Ret(h, b, l, out, 8); }, 8},
        {"BeginFileUpload",
         [](auto h, auto b, int s) {
             // Announces a.bin as 16 bytes long, matching what WriteFileBlock sends next; the name
             // must stay inside the controller's store, as the last test shows.
             return KLink_MakeBeginFileUploadData(h, b, s, "a.bin", 16, info);
         },
         [](auto h, auto b, int l) { return KLink_ParseBeginFileUploadRet(h, b, l); }, 1},
        {"WriteFileBlock",
         [](auto h, auto b, int s) { return KLink_MakeWriteFileBlockData(h, b, s, data, 16, 0); },
         [](auto h, auto b, int l) { return KLink_ParseWriteFileBlockRet(h, b, l, &state); }, 1},
        {"EndFileUpload",
         [](auto h, auto b, int s) { return KLink_MakeEndFileUploadData(h, b, s, 16); },
         [](auto h, auto b, int l) { return KLink_ParseEndFileUploadRet(h, b, l, &state); }, 1},
        {"BeginFastUpload",
         [](auto h, auto b, int s) {
             // Announces b.bin at 16 bytes for the fast path, filled by the WriteFastBlock case
             // that follows.
             return KLink_MakeBeginFastUploadData(h, b, s, "b.bin", 16, info);
         },
         [](auto h, auto b, int l) { return KLink_ParseBeginFastUploadRet(h, b, l); }, 1},
        {"WriteFastBlock",
         [](auto h, auto b, int s) {
             return KLink_MakeWriteFastBlockData(h, b, s, data, 16, 0, 512, 1);
         },
         [](auto h, auto b, int l) { return KLink_ParseWriteFastBlockRet(h, b, l); }, 1},
        {"QueryLostBlocks",
         [](auto h, auto b, int s) { return KLink_MakeQueryLostBlocksData(h, b, s, 1); },
         [](auto h, auto b, int l) { return KLink_ParseQueryLostBlocksRet(h, b, l, out, 200); }, 0},
        {"ListFiles", [](auto h, auto b, int s) { return KLink_MakeListFilesData(h, b, s, 1); },
         [](auto h, auto b, int l) { return KLink_ParseListFilesRet(h, b, l, 0, out, 200); }, 1},
    };
}

// Owns one simulator that stores files in a fresh temporary directory. The same controller answers
// every case of a test in turn, so state left by one command, such as an open upload or a stored
// message, is there for the next.
class KLinkTest : public ::testing::Test {
protected:
    test::TempDir dir;
    // Declared after dir, so dir is built first; the lambda, called on the spot, builds the
    // options from dir's path because the controller takes its options at construction.
    sim::SimController controller{[this] {
        sim::ControllerOptions o;
        o.store = dir.path();
        return o;
    }()};

    // The controller's reply to the request `c` makes with handle h.
    Bytes exchange(const Case& c, KLinkHandle h) {
        // 2000 bytes is ample for any request here. EXPECT_GT reports a failed make without
        // leaving the loop.
        std::uint8_t buf[2000];
        const int n = c.make(h, buf, sizeof buf);
        EXPECT_GT(n, 0) << c.name;
        // The controller checks the request as it arrived. If it stays silent, EXPECT_TRUE fails
        // but the packet is still returned, so callers guard on its size.
        const sim::Answer a = controller.handle(buf, n);
        EXPECT_TRUE(a.reply) << c.name;
        return a.packet;
    }
};

} // namespace

TEST_F(KLinkTest, EveryCommandRoundTripsThroughTheController) {
    ASSERT_EQ(cases().size(), 24u);
    for (const Case& c : cases()) {
        // A fresh handle per command: make and parse use the same handle, so the reply matches,
        // while the controller keeps its state from one command to the next.
        Handle h;
        const Bytes reply = exchange(c, h.h);
        ASSERT_FALSE(reply.empty()) << c.name;
        // minResult is the least a good reply may give: 0 for plain acknowledgements, the copied
        // byte count for reads (7 clock bytes, 24 brightness bytes), 1000 for GetFreeSpaceRet2.
        EXPECT_GE(c.parse(h.h, reply.data(), static_cast<int>(reply.size())), c.minResult)
            << c.name;
    }
    // What the commands stored is what later commands read.
    EXPECT_EQ(test::readFile(dir / "a.bin"), std::string(data, data + 16));
    EXPECT_EQ(test::readFile(dir / "b.bin"), std::string(data, data + 16));
    EXPECT_EQ(controller.instantMessage(), Bytes(data, data + 16));
}

TEST_F(KLinkTest, BentRepliesAreRefusedWithoutReadingPastThem) {
    for (const Case& c : cases()) {
        Handle h;
        const Bytes good = exchange(c, h.h);
        ASSERT_GE(good.size(), 16u) << c.name;
        // Every shorter length, exactly sized so a read past it is seen by the sanitizers.
        for (std::size_t len = 0; len < good.size(); ++len) {
            // Copied into its own vector of exactly len bytes, so any read beyond the cut leaves
            // the allocation; at len 0 the vector is empty and data() may be null, which parse
            // must refuse too.
            const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(len));
            EXPECT_LT(c.parse(h.h, cut.data(), static_cast<int>(len)), 0)
                << c.name << " cut " << len;
        }
        // A byte too many.
        Bytes longer = good;
        longer.push_back(0);
        // Parses demand the exact length, so even one trailing zero byte must be refused.
        EXPECT_LT(c.parse(h.h, longer.data(), static_cast<int>(longer.size())), 0) << c.name;
        // Each byte damaged.
        for (std::size_t i = 0; i < good.size(); ++i) {
            Bytes bad = good;
            // Flips the lowest bit of one byte at a time; a change anywhere, whether in header,
            // payload or checksum, must be caught.
            bad[i] ^= 0x01;
            EXPECT_LT(c.parse(h.h, bad.data(), static_cast<int>(bad.size())), 0)
                << c.name << " byte " << i;
        }
        // Another request's reply (a new handle has another sequence number).
        Handle other;
        // The bytes are untouched, so header and checksum hold; only the handle's sequence check
        // can reject them, and it must report kErrStale rather than a generic error.
        EXPECT_EQ(c.parse(other.h, good.data(), static_cast<int>(good.size())), kErrStale)
            << c.name;
        // The controller's refusal.
        Bytes refused = good;
        // A nonzero status (3 here) with the CRC recomputed over everything before the last two
        // bytes: the packet passes the checksum, so parse reaches the status and returns
        // kErrRefused.
        refused[off::kStatus] = 3;
        putU16(refused.data() + refused.size() - 2, crc16(refused.data(), refused.size() - 2));
        EXPECT_EQ(c.parse(h.h, refused.data(), static_cast<int>(refused.size())), kErrRefused)
            << c.name;
    }
}

TEST_F(KLinkTest, AReplyToAnotherCommandIsNamedAsSuch) {
    Handle h;
    const Bytes reply = exchange(cases()[2], h.h); // GetTime
    // Sequence and checksum match this handle and only the command differs; both a payload-bearing
    // parse and an acknowledgement-only parse must name that mismatch.
    EXPECT_EQ(KLink_ParseGetTempHumiRet(h.h, reply.data(), static_cast<int>(reply.size()), out, 6),
              kErrWrongCommand);
    EXPECT_EQ(KLink_ParseRestartAppRet(h.h, reply.data(), static_cast<int>(reply.size())),
              kErrWrongCommand);
    // A request is never taken for a reply.
    std::uint8_t buf[200];
    // A request from the same handle has the right sequence and command but the request head,
    // which parse rejects as kErrMalformed.
    const int n = KLink_MakeGetTimeData(h.h, buf, sizeof buf);
    EXPECT_EQ(KLink_ParseGetTimeRet(h.h, buf, n, out, 7), kErrMalformed);
}

// Needs no controller, so it runs without the fixture. Both serial (framed) and network (bare)
// requests are tried because their sizes differ.
TEST(KLinkMake, RefusesSmallBuffersAndWritesNothingPastThem) {
    for (const Case& c : cases()) {
        for (int kind : {kKindSerial, kKindNetwork}) {
            Handle h(kind);
            std::uint8_t full[2000];
            const int need = c.make(h.h, full, sizeof full);
            ASSERT_GT(need, 0) << c.name;
            // Offers need-1 bytes followed by 8 guard bytes of 0xCC, and make must return 0 and
            // leave every guard intact. For a 16-byte request the vector is 23 bytes, make gets
            // size 15, and the guards sit at indices 15 to 22.
            std::vector<std::uint8_t> small(static_cast<std::size_t>(need - 1) + 8, 0xCC);
            EXPECT_EQ(c.make(h.h, small.data(), need - 1), 0) << c.name;
            for (std::size_t i = static_cast<std::size_t>(need - 1); i < small.size(); ++i)
                EXPECT_EQ(small[i], 0xCC) << c.name;
        }
    }
}

TEST(KLinkMake, SerialRequestsAreFramedAndNetworkOnesBare) {
    Handle serial(kKindSerial), net(kKindNetwork), relayGprs(kKindRelayGprs),
        relayNet(kKindRelayNet);
    std::uint8_t a[200], b[200], c[200], d[200];
    const int na = KLink_MakeReadVersionData(serial.h, a, 200);
    const int nb = KLink_MakeReadVersionData(net.h, b, 200);
    const int nc = KLink_MakeReadVersionData(relayGprs.h, c, 200);
    const int nd = KLink_MakeReadVersionData(relayNet.h, d, 200);
    // Serial and relayed-GPRS links wrap the packet between kFrameStart and kFrameEnd; network and
    // relayed-network links send it bare, starting with the request head.
    EXPECT_EQ(a[0], kFrameStart);
    EXPECT_EQ(a[na - 1], kFrameEnd);
    EXPECT_EQ(c[0], kFrameStart);
    EXPECT_EQ(c[nc - 1], kFrameEnd);
    EXPECT_EQ(b[0], kHeadRequest);
    EXPECT_EQ(d[0], kHeadRequest);
    // A bare ReadVersion request is exactly kOverhead bytes long, so nothing beyond the overhead
    // is sent.
    EXPECT_EQ(nb, kOverhead);
    EXPECT_EQ(nd, kOverhead);
    // The address and id code given to LinkCreate sit at fixed offsets in the bare packet.
    EXPECT_EQ(b[off::kAddress], 7);
    EXPECT_EQ(getU32(b + off::kIdCode), 0x01020304u);
}

TEST(KLinkParse, LostBlockAndListingLayouts) {
    Handle h;
    std::uint8_t req[200];
    const int n = KLink_MakeQueryLostBlocksData(h.h, req, 200, 10);
    const Bytes request(req, req + n);
    // 3 lost blocks; 255 alone means none missing; 40 entries parse but copy only what fits.
    Bytes three = {3, 1, 0, 4, 0, 0x02, 0x01};
    // Matches the request by reusing its decoded header, so command, sequence, address and id code
    // agree; only the head is turned into a reply.
    auto rep = [&](const Bytes& payload) {
        klink::Decoded d;
        klink::decodePacket(request.data(), n, d);
        Header hd = d.header;
        hd.head = kHeadReply;
        return encodePacket(hd, payload.data(), static_cast<int>(payload.size()));
    };
    Bytes r = rep(three);
    std::uint8_t list[200] = {};
    EXPECT_EQ(KLink_ParseQueryLostBlocksRet(h.h, r.data(), static_cast<int>(r.size()), list, 200),
              3);
    // The third block number lands at list offsets 4 and 5, so each entry is copied as two bytes
    // in the order received.
    EXPECT_EQ(list[4] | list[5] << 8, 0x0102);
    r = rep({255});
    EXPECT_EQ(KLink_ParseQueryLostBlocksRet(h.h, r.data(), static_cast<int>(r.size()), list, 200),
              255);
    Bytes forty{40};
    // A count of 40 followed by 80 bytes of 9: a full payload for forty two-byte entries, though
    // only 10 bytes fit in small.
    forty.resize(81, 9);
    r = rep(forty);
    std::uint8_t small[10];
    EXPECT_EQ(KLink_ParseQueryLostBlocksRet(h.h, r.data(), static_cast<int>(r.size()), small, 10),
              40);
    r = rep({3, 1, 0}); // claims 3, carries 1
    EXPECT_EQ(KLink_ParseQueryLostBlocksRet(h.h, r.data(), static_cast<int>(r.size()), list, 200),
              kErrBadPayload);
}

TEST(KLinkParse, ListingEntryBecomesTheTwoHundredByteRecord) {
    Handle h;
    std::uint8_t req[200];
    const int n = KLink_MakeListFilesData(h.h, req, 200, 1);
    klink::Decoded d;
    klink::decodePacket(req, n, d);
    Header hd = d.header;
    hd.head = kHeadReply;
    Bytes payload{2};
    // Name, size, then year, month, day, hour, minute and second, as the assertions below read
    // them back.
    appendListEntry(payload, {"playbill.lpp", 0x01020304, 2026, 12, 13, 2, 30, 59});
    // A 60-character name, of which the record keeps kListNameMax characters.
    appendListEntry(payload, {std::string(60, 'x'), 5, 1999, 1, 2, 3, 4, 5});
    const Bytes r = encodePacket(hd, payload.data(), static_cast<int>(payload.size()));
    std::uint8_t rec[200];
    // Index 0 picks the first entry; a present entry returns 1, and an index past the count (2
    // below) returns 0.
    ASSERT_EQ(KLink_ParseListFilesRet(h.h, r.data(), static_cast<int>(r.size()), 0, rec, 200), 1);
    EXPECT_STREQ(reinterpret_cast<char*>(rec), "playbill.lpp");
    EXPECT_EQ(getU32(rec + 52), 0x01020304u);
    // The year is split into century and year-in-century bytes (2026 gives 20 and 26) at 45 and
    // 46; month, day, hour, minute and second follow at 47 to 51, and the size starts at 52.
    EXPECT_EQ(rec[45], 20);
    EXPECT_EQ(rec[46], 26);
    EXPECT_EQ(Bytes(rec + 47, rec + 52), (Bytes{12, 13, 2, 30, 59}));
    ASSERT_EQ(KLink_ParseListFilesRet(h.h, r.data(), static_cast<int>(r.size()), 1, rec, 200), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(rec)), std::string(kListNameMax, 'x'));
    EXPECT_EQ(KLink_ParseListFilesRet(h.h, r.data(), static_cast<int>(r.size()), 2, rec, 200), 0);
    // A 100-byte output cannot hold the 200-byte record, so parse fails instead of writing part of
    // one.
    EXPECT_LT(KLink_ParseListFilesRet(h.h, r.data(), static_cast<int>(r.size()), 0, rec, 100), 0);
}

TEST(Framing, EscapesAndNoise) {
    // Each row is fed whole to a deframer with a 4-byte output. 0xA5 starts a frame and restarts
    // it when seen again, 0xAE ends it, and bytes outside a frame are dropped. 0xAA escapes the
    // next byte: 0xAA 0x05 gives 0xA5, 0xAA 0x0A gives 0xAA, 0xAA 0x0E gives 0xAE.
    struct {
        const char* name;
        Bytes in;
        Bytes want; // empty = no frame ends
        // Set when the frame is longer than the output; the deframer still finishes the frame and
        // keeps its first 4 bytes.
        bool overflow = false;
    } table[] = {
        {"plain", {0xA5, 1, 2, 0xAE}, {1, 2}},
        {"escapes", {0xA5, 0xAA, 0x05, 0xAA, 0x0A, 0xAA, 0x0E, 0xAE}, {0xA5, 0xAA, 0xAE}},
        {"noise before A5", {7, 8, 0xAE, 9, 0xA5, 3, 0xAE}, {3}},
        {"A5 restarts", {0xA5, 1, 2, 0xA5, 3, 0xAE}, {3}},
        {"no end", {0xA5, 1, 2}, {}},
        {"too long", {0xA5, 1, 2, 3, 4, 5, 0xAE}, {1, 2, 3, 4}, true},
    };
    for (const auto& t : table) {
        std::uint8_t out4[4];
        SerialDeframer d(out4, 4);
        d.feed(t.in.data(), static_cast<int>(t.in.size()));
        // Without an end marker the deframer must still be waiting, so there is nothing to
        // compare.
        if (t.want.empty()) {
            EXPECT_FALSE(d.done()) << t.name;
            continue;
        }
        ASSERT_TRUE(d.done()) << t.name;
        EXPECT_EQ(d.overflowed(), t.overflow) << t.name;
        EXPECT_EQ(Bytes(out4, out4 + d.length()), t.want) << t.name;
    }
    // Every byte value survives framing, fed one byte at a time.
    Bytes all(256);
    for (int i = 0; i < 256; ++i)
        all[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    const Bytes f = frame(all.data(), 256);
    std::uint8_t back[256];
    // 256 bytes of output suffice because the escapes are removed again.
    SerialDeframer d(back, 256);
    for (std::uint8_t b : f)
        d.feed(&b, 1);
    ASSERT_TRUE(d.done());
    EXPECT_EQ(Bytes(back, back + d.length()), all);
}

TEST(Framing, GprsAndRelayBufferRules) {
    std::uint8_t out8[8];
    // GPRS: a leading A5 is skipped, an A5 after collected bytes ends the frame, so does the end.
    const Bytes g1 = {0xA5, 1, 2, 0xA5, 3};
    // Stops at the second 0xA5, so only 1 and 2 are collected.
    EXPECT_EQ(decodeGprsFrame(g1.data(), 5, out8, 8), 2);
    const Bytes g2 = {9, 9, 0xA5, 1};
    // There is no leading 0xA5: the two 9s are collected and the 0xA5 ends the frame, so noise is
    // not skipped as it is on relay.
    EXPECT_EQ(decodeGprsFrame(g2.data(), 4, out8, 8), 2);
    const Bytes g3 = {1, 0xAA, 0x0E};
    // No markers at all: the end of the input closes the frame, and 0xAA 0x0E decodes to 0xAE,
    // giving 1 and 0xAE.
    ASSERT_EQ(decodeGprsFrame(g3.data(), 3, out8, 8), 2);
    EXPECT_EQ(out8[1], 0xAE);
    // A 1-byte output cannot hold the two decoded bytes, which the decoder reports as -1.
    EXPECT_EQ(decodeGprsFrame(g3.data(), 3, out8, 1), -1);
    // Relay: bytes before the first A5 are ignored.
    const Bytes r1 = {9, 9, 0xA5, 1, 2, 0xAE, 7};
    // Starts after the first 0xA5, stops at 0xAE and ignores the trailing 7.
    ASSERT_EQ(decodeRelayFrame(r1.data(), 7, out8, 8), 2);
    EXPECT_EQ(out8[0], 1);
    const Bytes r2 = {1, 2, 3};
    // Without any 0xA5 nothing is decoded.
    EXPECT_EQ(decodeRelayFrame(r2.data(), 3, out8, 8), 0);
}

TEST(Md5, KnownDigests) {
    // Fixed digests for empty input, a short input and one spanning many 64-byte blocks, so
    // padding and multi-block processing are both exercised.
    EXPECT_EQ(md5Hex(md5Of("")), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(md5Hex(md5Of("abc")), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(md5Hex(md5Of(std::string(1000, 'a'))), "cabe45dcc9ae5b66ba86600cca6b8ba8");
}

TEST(Controller, AnswersItsAddressAndIdCodeOnly) {
    test::TempDir dir;
    sim::ControllerOptions o;
    o.store = dir.path();
    // The simulator answers as screen 5 with this id code.
    o.screenId = 5;
    o.idCode = 0x0A0B0C0D;
    sim::SimController c(o);
    struct {
        std::uint8_t address;
        std::uint32_t idCode;
        bool answered;
    } table[] = {{5, 0, true},
                 {255, 0xFFFFFFFF, true},
                 {6, 0, false},
                 {5, 0x0A0B0C0D, true},
                 {5, 0x0A0B0C0E, false}};
    for (const auto& t : table) {
        // Each row gets its own link, so the request carries that row's address and id code.
        KLinkHandle h = LinkCreate(kKindNetwork, t.address, t.idCode);
        std::uint8_t buf[64];
        const int n = KLink_MakeGetTimeData(h, buf, sizeof buf);
        EXPECT_EQ(c.handle(buf, n).reply, t.answered) << int(t.address) << " " << t.idCode;
        LinkFree(h);
    }
}

TEST(Checksum, CcittFalseCheckValue) {
    const char* text = "123456789";
    EXPECT_EQ(crc16(reinterpret_cast<const std::uint8_t*>(text), 9), 0x29B1);
    // Empty input leaves the starting value 0xFFFF unchanged, and a null pointer with length 0 is
    // not read.
    EXPECT_EQ(crc16(nullptr, 0), 0xFFFF);
}

TEST(Controller, RefusesNamesOutsideItsStore) {
    test::TempDir dir;
    sim::ControllerOptions o;
    // The store is a subdirectory, so a name escaping through .. would land in dir itself, where
    // the last line looks for it.
    o.store = dir / "store";
    sim::SimController c(o);
    const std::uint8_t info[30] = {};
    for (const char* name : {"../escape.bin", "a/b.bin", ".hidden", "..", "x\\y"}) {
        Handle h;
        std::uint8_t buf[400];
        // The request is built whatever the name; refusing it is the controller's job, and it
        // answers with a refusal rather than staying silent.
        const int n = KLink_MakeBeginFileUploadData(h.h, buf, sizeof buf, name, 4, info);
        ASSERT_GT(n, 0) << name;
        const sim::Answer a = c.handle(buf, n);
        ASSERT_TRUE(a.reply) << name;
        EXPECT_EQ(
            KLink_ParseBeginFileUploadRet(h.h, a.packet.data(), static_cast<int>(a.packet.size())),
            kErrRefused)
            << name;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "escape.bin"));
}
