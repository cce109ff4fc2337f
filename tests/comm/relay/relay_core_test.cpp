// The relay protocol without sockets: the frame reader, the reply layouts of the relay routes,
// the users file, and the server's routing (RelayCore) driven frame by frame.
#include "comm/relay/relay_frame.h"
#include "comm/relay/wire.h"
#include "relay/core.h"
#include "relay/users.h"
#include "relay_test_support.h"

#include <gtest/gtest.h>

using namespace lumivo::test::relay;
using lumivo::comm::relay::layRelayFrame;
using lumivo::comm::relay::readRelayFrame;
using lumivo::relay::ConnId;
using lumivo::relay::CoreLimits;
using lumivo::relay::RelayCore;
using lumivo::relay::UserTable;
using Code = wire::ErrorCode;
using Type = wire::Type;

namespace {

// Turns an error code into the int that Got::errorCode reports, so EXPECT_EQ compares like with
// like.
int code(Code c) {
    return static_cast<int>(c);
}

// ---- frame reader ----

TEST(RelayFrameReader, FramesSplitAtEveryByteComeOutWhole) {
    // A login frame followed by a data frame whose last payload byte is 0xE8. Every split point is
    // tried, so a header, a length or a payload may be cut anywhere.
    Bytes stream = loginFrame("alice", "secret", 7);
    const Bytes second = clientData("DEV001", Bytes{0x68, 0x00, 0xE8}, 8);
    stream.insert(stream.end(), second.begin(), second.end());
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        wire::FrameReader r;
        std::vector<Got> got;
        for (const auto& piece : {Bytes(stream.begin(), stream.begin() + static_cast<long>(cut)),
                                  Bytes(stream.begin() + static_cast<long>(cut), stream.end())}) {
            // One byte at a time within each piece as well, on odd cuts.
            const std::size_t step = cut % 2 ? 1 : piece.size() + 1;
            for (std::size_t at = 0; at < piece.size(); at += step) {
                const std::size_t n = std::min(step, piece.size() - at);
                ASSERT_EQ(r.feed({piece.data() + at, n}), n);
                wire::Frame f;
                // Drains every frame the reader has complete after each feed; a frame is taken out
                // only once all its bytes are in.
                while (r.next(f) == wire::FrameReader::Next::Frame)
                    got.push_back({f.type, f.seq, Bytes(f.payload.begin(), f.payload.end())});
            }
        }
        ASSERT_EQ(got.size(), 2u) << "cut at " << cut;
        EXPECT_EQ(got[0].type, Type::Login);
        EXPECT_EQ(got[0].seq, 7u);
        EXPECT_EQ(got[1].type, Type::Data);
        EXPECT_EQ(got[1].seq, 8u);
        EXPECT_EQ(got[1].payload.back(), 0xE8);
        // Nothing is left buffered once both frames came out.
        EXPECT_EQ(r.buffered(), 0u);
    }
}

TEST(RelayFrameReader, RefusesForeignHeadersAsSoonAsTheyShow) {
    struct Case {
        const char* name;
        Bytes bytes;
        Code failure;
    };
    // The payload length sits in the header least significant byte first. Bytes 8 and 9 set one
    // above kMaxPayload, and a 0xFF in byte 11 makes the length far above any limit.
    Bytes tooLong = frame(Type::Data, 1, {});
    tooLong[8] = static_cast<std::uint8_t>((wire::kMaxPayload + 1) & 0xFF);
    tooLong[9] = static_cast<std::uint8_t>((wire::kMaxPayload + 1) >> 8);
    Bytes hugeLength = frame(Type::Data, 1, {});
    hugeLength[11] = 0xFF;
    const Case cases[] = {
        {"text", bytes("GET / HTTP/1.1\r\n"), Code::BadMessage},
        {"second magic byte", {0x4C, 0x00}, Code::BadMessage},
        {"version 2", {0x4C, 0x52, 0x02}, Code::BadVersion},
        {"length above the limit", tooLong, Code::TooLarge},
        {"length of 4 GB", hugeLength, Code::TooLarge},
    };
    // Each case needs only its first few bytes: text fails at once, 4C 00 fails on the second
    // magic byte, and 4C 52 02 fails on the version.
    for (const Case& c : cases) {
        wire::FrameReader r;
        r.feed(c.bytes);
        wire::Frame f;
        EXPECT_EQ(r.next(f), wire::FrameReader::Next::Bad) << c.name;
        EXPECT_EQ(r.failure(), c.failure) << c.name;
        // After a refusal the reader offers no space, so nothing more can be fed on that
        // connection.
        EXPECT_TRUE(r.space().empty()) << c.name;
    }
}

TEST(RelayFrameReader, TakesTheLargestPayload) {
    // A payload of exactly kMaxPayload bytes is accepted and taken in a single feed.
    const Bytes big = frame(Type::Data, 3, Bytes(wire::kMaxPayload, 0x41));
    wire::FrameReader r;
    ASSERT_EQ(r.feed(big), big.size());
    wire::Frame f;
    ASSERT_EQ(r.next(f), wire::FrameReader::Next::Frame);
    EXPECT_EQ(f.payload.size(), wire::kMaxPayload);
}

TEST(RelayCursor, NeverReadsPastTheEnd) {
    const Bytes p{5, 'a', 'b'}; // says 5 bytes, has 2
    // text8 reads a length byte and then that many bytes. Here it claims 5 with 2 present, so it
    // yields nothing, marks the cursor failed and leaves no rest.
    wire::Cursor in(p);
    EXPECT_TRUE(in.text8().empty());
    EXPECT_FALSE(in.ok());
    EXPECT_TRUE(in.rest().empty());
    wire::Cursor in2(Bytes{1});
    // A u16 read with only one byte present also marks the cursor failed.
    in2.u16();
    EXPECT_FALSE(in2.ok());
}

// ---- reply layouts of the relay routes ----

TEST(RelayReplyFrame, NetLayoutIsLengthIdThenReply) {
    const Bytes reply{0x68, 0x01, 0x02};
    std::uint8_t out[64];
    // The Net layout is a two-byte length, least significant first, that counts ID plus reply (9 =
    // 6 + 3), then the ID, then the reply: 11 bytes in all.
    const long n = layRelayFrame(wire::Mode::Net, "DEV001", reply, out);
    ASSERT_EQ(n, 11);
    const Bytes want{9, 0, 'D', 'E', 'V', '0', '0', '1', 0x68, 0x01, 0x02};
    EXPECT_EQ(Bytes(out, out + n), want);
    std::uint8_t back[64];
    // Reading it back with the matching ID returns the reply length, 3, and copies the reply out.
    ASSERT_EQ(readRelayFrame(wire::Mode::Net, {out, static_cast<std::size_t>(n)}, "DEV001", back),
              3);
    EXPECT_EQ(Bytes(back, back + 3), reply);
}

TEST(RelayReplyFrame, GprsLayoutEscapesFrameBytes) {
    const Bytes reply{0x01, 0xA5, 0xAA, 0xAE, 0x02};
    std::uint8_t out[64];
    // The GPRS layout is A5, the ID, the escaped reply and AE. Inside the reply A5 becomes AA 05,
    // AA becomes AA 0A and AE becomes AA 0E, so 1 + 5 + 7 + 1 + 1 = 15 bytes.
    const long n = layRelayFrame(wire::Mode::Gprs, "13800", reply, out);
    const Bytes want{0xA5, '1',  '3',  '8',  '0',  '0',  0x01, 0xAA,
                     0x05, 0xAA, 0x0A, 0xAA, 0x0E, 0x02, 0xAE};
    ASSERT_EQ(n, static_cast<long>(want.size()));
    EXPECT_EQ(Bytes(out, out + n), want);
    std::uint8_t back[64];
    ASSERT_EQ(readRelayFrame(wire::Mode::Gprs, {out, static_cast<std::size_t>(n)}, "13800", back),
              5);
    EXPECT_EQ(Bytes(back, back + 5), reply);
}

TEST(RelayReplyFrame, FramesForOtherDevicesOrNotRepliesGiveNothing) {
    std::uint8_t out[64], back[64];
    struct Case {
        const char* name;
        wire::Mode mode;
        const char* sentAs;
        Bytes reply;
        const char* readAs;
    };
    const Case cases[] = {
        {"Net, another device", wire::Mode::Net, "DEV002", {0x68, 1, 2}, "DEV001"},
        {"Net, byte 8 neither 68 nor E8", wire::Mode::Net, "DEV001", {0x69, 1, 2}, "DEV001"},
        {"Net, too short", wire::Mode::Net, "DEV001", {0x68, 1}, "DEV001"},
        {"GPRS, another device", wire::Mode::Gprs, "13801", {1, 2, 3}, "13800"},
        {"GPRS, a longer ID", wire::Mode::Gprs, "138001", {1, 2, 3}, "13800"},
    };
    // Laying always succeeds; only reading refuses. Refusals come from a different ID, a first
    // reply byte other than 68 or E8 in Net, a Net reply shorter than 3 bytes, or a GPRS ID that
    // is not exactly the one read for.
    for (const Case& c : cases) {
        const long n = layRelayFrame(c.mode, c.sentAs, c.reply, out);
        ASSERT_GT(n, 0) << c.name;
        EXPECT_EQ(readRelayFrame(c.mode, {out, static_cast<std::size_t>(n)}, c.readAs, back), 0)
            << c.name;
    }
}

TEST(RelayReplyFrame, NeverWritesPastEitherBuffer) {
    const Bytes reply(100, 0xA5); // every byte doubles in the GPRS layout
    std::uint8_t out[300];
    // Net needs 2 + 6 + 100 = 108 bytes, so a 107-byte buffer gives -1 rather than a partial
    // frame.
    EXPECT_EQ(layRelayFrame(wire::Mode::Net, "DEV001", reply, {out, 107}), -1);
    EXPECT_EQ(layRelayFrame(wire::Mode::Net, "DEV001", reply, {out, 108}), 108);
    // A5, "42", 100 escaped bytes, AE.
    EXPECT_EQ(layRelayFrame(wire::Mode::Gprs, "42", reply, {out, 203}), -1);
    // GPRS needs 1 + 2 + 200 + 1 = 204 bytes because every A5 doubles.
    const long n = layRelayFrame(wire::Mode::Gprs, "42", reply, {out, 204});
    ASSERT_EQ(n, 204);
    std::uint8_t back[100];
    // A 99-byte output buffer gets 0, not a cut reply.
    EXPECT_EQ(readRelayFrame(wire::Mode::Gprs, {out, 204}, "42", {back, 99}), 0);
    EXPECT_EQ(readRelayFrame(wire::Mode::Gprs, {out, 204}, "42", {back, 100}), 100);
    // A Net length that claims more than arrived.
    Bytes lying{0xFF, 0x00, 'D', 'E', 'V', '0', '0', '1', 0x68, 1, 2};
    EXPECT_EQ(readRelayFrame(wire::Mode::Net, lying, "DEV001", back), 0);
}

// ---- users file ----

TEST(RelayUsers, ParsesAccountsAndDeviceLists) {
    UserTable t;
    // Lines starting with # and blank lines are skipped, CRLF and LF both end a line, and spaces
    // or tabs separate fields. Alice lists no devices, so she may reach any ID; bob may reach only
    // DEV001 and DEV002.
    ASSERT_TRUE(UserTable::parse("# accounts\r\nalice secret\r\n\n  bob\tpw2  DEV001 DEV002\n", t));
    EXPECT_EQ(t.size(), 2u);
    EXPECT_TRUE(t.check("alice", "secret"));
    // Passwords must match exactly: both a prefix and a longer string fail.
    EXPECT_FALSE(t.check("alice", "secre"));
    EXPECT_FALSE(t.check("alice", "secret2"));
    EXPECT_FALSE(t.check("carol", ""));
    EXPECT_TRUE(t.allows("alice", "ANY"));
    EXPECT_TRUE(t.allows("bob", "DEV002"));
    EXPECT_FALSE(t.allows("bob", "DEV003"));
    EXPECT_FALSE(t.allows("carol", "DEV001"));
}

TEST(RelayUsers, RefusesBrokenLinesNamingThem) {
    const struct {
        const char* text;
        const char* says;
    } cases[] = {
        {"alice\n", "line 1"},
        {"alice pw\nalice pw2\n", "line 2"},
        {"alice pw bad\x01id\n", "line 1"},
        {"# x\nalice pw\nbob\n", "line 3"},
        {"alice 01234567890123456789012345678901234567890123456789012345678901234\n", "line 1"},
    };
    for (const auto& c : cases) {
        UserTable t;
        const lumivo::Status s = UserTable::parse(c.text, t);
        EXPECT_FALSE(s) << c.text;
        // The error text must name the failing line as "line N".
        EXPECT_NE(s.error.find(c.says), std::string::npos) << s.error;
    }
}

// ---- routing ----

// One connection of the core, with what it received parsed into frames.
class Peer {
public:
    // Opens a connection on the core at time now; the ID returned is used for every later call.
    Peer(RelayCore& core, std::uint64_t now = 0) : core_(core), id_(core.open(now)) {}
    ConnId id() const { return id_; }
    void send(const Bytes& bytes) {
        std::size_t at = 0;
        while (at < bytes.size()) {
            // feed may take fewer bytes than offered, so it is called again on the rest. A zero
            // return ends the loop through the ASSERT instead of spinning.
            const std::size_t n = core_.feed(id_, {bytes.data() + at, bytes.size() - at});
            ASSERT_GT(n, 0u) << "the core took no bytes";
            at += n;
        }
    }
    // Everything the core queued for this connection since the last call.
    std::vector<Got> take() {
        Bytes out;
        // Reports everything taken as written, so the core's queued byte count drops back and
        // paused senders may be read again.
        core_.takeOutput(id_, out);
        core_.written(id_, out.size());
        return framesOf(out);
    }
    Got one() {
        auto got = take();
        // Expects exactly one frame; if none came, it returns an empty Got so the caller's checks
        // fail instead of crashing.
        EXPECT_EQ(got.size(), 1u);
        return got.empty() ? Got{} : got.front();
    }
    bool closing() const { return core_.closing(id_); }

private:
    RelayCore& core_;
    ConnId id_;
};

// Alice may reach any device and bob only DEV002. The "dev" account is used by every device
// connection in these tests.
UserTable accounts() {
    UserTable t;
    t.add("alice", "secret");
    t.add("bob", "pw", {"DEV002"});
    t.add("dev", "devpw");
    return t;
}

Peer loggedIn(RelayCore& core, const char* user = "alice", const char* password = "secret") {
    Peer p(core);
    p.send(loginFrame(user, password));
    EXPECT_TRUE(p.one().isOk());
    return p;
}

Peer device(RelayCore& core, const char* id) {
    Peer p = loggedIn(core, "dev", "devpw");
    // Registers under seq 2, after the login that helpers send with their default seq.
    p.send(idFrame(Type::Register, id, 2));
    EXPECT_TRUE(p.one().isOk());
    return p;
}

TEST(RelayCore, LoginRefusals) {
    RelayCore core(accounts());
    struct Case {
        const char* name;
        Bytes payload;
        Code code;
    };
    Bytes noPassword;
    // A login payload holding only the user field, with no password text after it.
    wire::putText8(noPassword, "alice");
    const Case cases[] = {
        {"unknown user", loginFrame("mallory", "secret"), Code::BadCredentials},
        {"wrong password", loginFrame("alice", "Secret"), Code::BadCredentials},
        {"empty password", loginFrame("alice", ""), Code::BadCredentials},
        {"empty user", loginFrame("", "secret"), Code::BadMessage},
        {"password field missing", frame(Type::Login, 1, noPassword), Code::BadMessage},
    };
    // Each refusal answers with the request's seq 1 and keeps the connection open. Only an empty
    // user is a malformed message; an empty password counts as bad credentials.
    for (const Case& c : cases) {
        Peer p(core);
        p.send(c.payload);
        const Got g = p.one();
        EXPECT_EQ(g.errorCode(), code(c.code)) << c.name;
        EXPECT_EQ(g.seq, 1u) << c.name;
        EXPECT_FALSE(p.closing()) << c.name;
        // Nothing but LOGIN works before it.
        p.send(idFrame(Type::Connect, "DEV001", 9));
        EXPECT_EQ(p.one().errorCode(), code(Code::NotLoggedIn)) << c.name;
    }
}

TEST(RelayCore, ThirdFailedLoginEndsTheConnection) {
    RelayCore core(accounts());
    Peer p(core);
    p.send(loginFrame("alice", "1"));
    p.send(loginFrame("alice", "2"));
    EXPECT_FALSE(p.closing());
    // Two failed tries leave the connection open, and a correct third try succeeds.
    p.send(loginFrame("alice", "secret")); // only failed tries count: the third may succeed
    auto got = p.take();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_TRUE(got[2].isOk());
    Peer q(core);
    for (int i = 0; i < 3; ++i)
        q.send(loginFrame("alice", "wrong"));
    got = q.take();
    ASSERT_EQ(got.size(), 3u);
    // Three failures in a row end the connection with TooManyFailures, and the core stops reading
    // it.
    EXPECT_EQ(got[2].errorCode(), code(Code::TooManyFailures));
    EXPECT_TRUE(q.closing());
    EXPECT_FALSE(core.wantsReading(q.id()));
    Peer r = loggedIn(core);
    r.send(loginFrame("alice", "secret", 5));
    // A second LOGIN on a logged-in connection is refused, whatever the credentials.
    EXPECT_EQ(r.one().errorCode(), code(Code::AlreadyLoggedIn));
}

TEST(RelayCore, RepliesReachOnlyTheClientOfTheirDevice) {
    RelayCore core(accounts());
    Peer devA = device(core, "DEV001");
    Peer devB = device(core, "DEV002");
    Peer client1 = loggedIn(core);
    Peer client2 = loggedIn(core, "bob", "pw");
    client1.send(idFrame(Type::Connect, "DEV001", 3));
    EXPECT_TRUE(client1.one().isOk());
    // A successful CONNECT answers the client with OK and tells the device with PeerOpened.
    EXPECT_EQ(devA.one().type, Type::PeerOpened);
    client2.send(idFrame(Type::Connect, "DEV002", 3));
    EXPECT_TRUE(client2.one().isOk());
    EXPECT_EQ(devB.one().type, Type::PeerOpened);

    client1.send(clientData("DEV001", {0x01, 0x02}, 4, wire::Mode::Gprs));
    Got toA = devA.one();
    EXPECT_EQ(toA.type, Type::Data);
    // The device gets the mode byte (Gprs is 2 here) followed by the client's bytes, without the
    // device ID.
    EXPECT_EQ(toA.payload, (Bytes{2, 0x01, 0x02})); // mode, bytes
    EXPECT_TRUE(devB.take().empty());

    devB.send(deviceData({0xE8, 0xBB})); // B answers nobody's question: goes to its client only
    devA.send(deviceData({0x68, 0xAA}));
    // Each client gets only its own device's reply, as the device ID in text8 followed by the
    // reply bytes. B sent first, yet nothing of B's reply reaches client1.
    Got to1 = client1.one();
    EXPECT_EQ(to1.type, Type::Data);
    Bytes want1;
    wire::putText8(want1, "DEV001");
    wire::putBytes(want1, Bytes{0x68, 0xAA});
    EXPECT_EQ(to1.payload, want1);
    Got to2 = client2.one();
    Bytes want2;
    wire::putText8(want2, "DEV002");
    wire::putBytes(want2, Bytes{0xE8, 0xBB});
    EXPECT_EQ(to2.payload, want2);

    // A client cannot send to, or take, a device it does not hold.
    client1.send(clientData("DEV002", {1}, 5));
    // Refusals here: sending to an unheld device gives NotConnected, taking a device held by
    // another client gives DeviceBusy, a device outside the user's list gives NotAllowed, and an
    // unregistered ID gives NoSuchDevice.
    EXPECT_EQ(client1.one().errorCode(), code(Code::NotConnected));
    client1.send(idFrame(Type::Connect, "DEV002", 6));
    EXPECT_EQ(client1.one().errorCode(), code(Code::DeviceBusy));
    client2.send(idFrame(Type::Connect, "DEV001", 6));
    EXPECT_EQ(client2.one().errorCode(), code(Code::NotAllowed)); // bob: DEV002 only
    client1.send(idFrame(Type::Connect, "NOPE", 7));
    EXPECT_EQ(client1.one().errorCode(), code(Code::NoSuchDevice));
    EXPECT_TRUE(devB.take().empty());
}

TEST(RelayCore, DeviceWithoutClientTalksToNobody) {
    RelayCore core(accounts());
    Peer dev = device(core, "DEV001");
    Peer client = loggedIn(core);
    // With no client holding DEV001, the device's data is dropped silently: no error goes back to
    // the device and nothing reaches other clients.
    dev.send(deviceData({0x68, 1}));
    EXPECT_TRUE(client.take().empty());
    EXPECT_TRUE(dev.take().empty());
    // A device may not act as a client.
    dev.send(idFrame(Type::Connect, "DEV001", 4));
    // A registered connection may not CONNECT, and a connection that has connected to a device may
    // not REGISTER.
    EXPECT_EQ(dev.one().errorCode(), code(Code::WrongRole));
    // A client that connected may not register.
    client.send(idFrame(Type::Connect, "DEV001", 5));
    EXPECT_TRUE(client.one().isOk());
    client.send(idFrame(Type::Register, "DEV009", 6));
    EXPECT_EQ(client.one().errorCode(), code(Code::WrongRole));
}

TEST(RelayCore, DeviceThatDiesMidMessageIsReportedAndFreed) {
    RelayCore core(accounts());
    auto dev = std::make_unique<Peer>(device(core, "DEV001"));
    Peer client = loggedIn(core);
    client.send(idFrame(Type::Connect, "DEV001", 3));
    EXPECT_TRUE(client.one().isOk());
    const Bytes reply = deviceData({0x68, 1, 2, 3});
    // 14 bytes are only part of the device's frame; the close must still be reported even though
    // the frame never completed.
    dev->send(Bytes(reply.begin(), reply.begin() + 14)); // half a frame, then the link dies
    core.closed(dev->id());
    Got gone = client.one();
    // The client holding the device gets DeviceGone and loses the hold, so its next data is
    // refused with NotConnected.
    EXPECT_EQ(gone.type, Type::DeviceGone);
    client.send(clientData("DEV001", {1}, 4));
    EXPECT_EQ(client.one().errorCode(), code(Code::NotConnected));
    // The ID is free again; the same client may connect to the new device.
    Peer back = device(core, "DEV001");
    client.send(idFrame(Type::Connect, "DEV001", 5));
    EXPECT_TRUE(client.one().isOk());
    back.send(deviceData({0x68, 9}));
    EXPECT_EQ(client.one().type, Type::Data);
}

TEST(RelayCore, ClientThatLeavesFreesItsDevices) {
    RelayCore core(accounts());
    Peer dev = device(core, "DEV001");
    {
        Peer client = loggedIn(core);
        client.send(idFrame(Type::Connect, "DEV001", 3));
        EXPECT_TRUE(client.one().isOk());
        core.closed(client.id());
    }
    auto got = dev.take();
    // The device saw PeerOpened and then PeerClosed when its client's connection closed.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].type, Type::PeerClosed);
    Peer other = loggedIn(core);
    // The closed client released DEV001, so another client can take it. DISCONNECT releases it
    // too, and a second DISCONNECT finds nothing held.
    other.send(idFrame(Type::Connect, "DEV001", 3));
    EXPECT_TRUE(other.one().isOk());
    other.send(idFrame(Type::Disconnect, "DEV001", 4));
    EXPECT_TRUE(other.one().isOk());
    other.send(idFrame(Type::Disconnect, "DEV001", 5));
    EXPECT_EQ(other.one().errorCode(), code(Code::NotConnected));
}

TEST(RelayCore, DeviceRegisteringAgainReplacesItsOldConnection) {
    RelayCore core(accounts());
    Peer old = device(core, "DEV001");
    Peer client = loggedIn(core);
    client.send(idFrame(Type::Connect, "DEV001", 3));
    EXPECT_TRUE(client.one().isOk());
    // Drops the PeerOpened queued for the old connection so its next frame is the Replaced error.
    old.take();
    Peer fresh = device(core, "DEV001");
    EXPECT_NE(fresh.id(), old.id());
    // Registering the same ID again sends Replaced to the old connection and closes it, and the
    // client holding the device gets DeviceGone.
    EXPECT_EQ(old.one().errorCode(), code(Code::Replaced));
    EXPECT_TRUE(old.closing());
    EXPECT_EQ(client.one().type, Type::DeviceGone);
    // The old connection's late end does not unregister the new one.
    core.closed(old.id());
    EXPECT_EQ(core.deviceCount(), 1u);
    client.send(idFrame(Type::Connect, "DEV001", 4));
    EXPECT_TRUE(client.one().isOk());
}

TEST(RelayCore, MalformedMessagesAreRefusedAndTheConnectionGoesOn) {
    RelayCore core(accounts());
    Peer dev = device(core, "DEV001");
    Peer client = loggedIn(core);
    client.send(idFrame(Type::Connect, "DEV001", 3));
    EXPECT_TRUE(client.one().isOk());
    EXPECT_EQ(dev.one().type, Type::PeerOpened);
    struct Case {
        const char* name;
        Bytes frame;
    };
    Bytes trailing;
    wire::putText8(trailing, "DEV001");
    // A valid ID followed by one extra byte, which DISCONNECT must refuse.
    trailing.push_back(0);
    const Case cases[] = {
        {"unknown type", frame(static_cast<Type>(0x40), 9, {})},
        {"a server message", frame(Type::Ok, 9, {1})},
        {"mode 3", clientData("DEV001", {1}, 9, static_cast<wire::Mode>(3))},
        {"no data", clientData("DEV001", {}, 9)},
        {"data above the limit", clientData("DEV001", Bytes(wire::kMaxData + 1, 1), 9)},
        {"ID with a space", idFrame(Type::Connect, "DEV 01", 9)},
        {"bytes after the ID", frame(Type::Disconnect, 9, trailing)},
        {"logout with payload", frame(Type::Logout, 9, {1})},
    };
    // Each malformed frame gets BadMessage with its own seq 9, the connection stays open, and the
    // device receives none of them.
    for (const Case& c : cases) {
        client.send(c.frame);
        const Got g = client.one();
        EXPECT_EQ(g.errorCode(), code(Code::BadMessage)) << c.name;
        EXPECT_EQ(g.seq, 9u) << c.name;
        EXPECT_FALSE(client.closing()) << c.name;
    }
    EXPECT_TRUE(dev.take().empty());
    // A payload of exactly kMaxData is accepted; the device gets it with the mode byte in front,
    // so kMaxData + 1.
    client.send(clientData("DEV001", Bytes(wire::kMaxData, 7), 10));
    EXPECT_EQ(dev.one().payload.size(), wire::kMaxData + 1);
}

TEST(RelayCore, GarbageEndsOnlyItsOwnConnection) {
    RelayCore core(accounts());
    Peer dev = device(core, "DEV001");
    Peer junk(core);
    // Bytes that form no relay header: the sender gets BadMessage and its connection closes, while
    // the registered device and later clients go on.
    junk.send(bytes("\x16\x03\x01 hello there"));
    EXPECT_EQ(junk.one().errorCode(), code(Code::BadMessage));
    EXPECT_TRUE(junk.closing());
    Peer client = loggedIn(core);
    client.send(idFrame(Type::Connect, "DEV001", 3));
    EXPECT_TRUE(client.one().isOk());
    EXPECT_FALSE(dev.closing());
}

TEST(RelayCore, LogoutAnswersThenCloses) {
    RelayCore core(accounts());
    Peer client = loggedIn(core);
    // LOGOUT is answered with OK before the connection closes, so the reply is not lost.
    client.send(frame(Type::Logout, 4, {}));
    EXPECT_TRUE(client.one().isOk());
    EXPECT_TRUE(client.closing());
}

TEST(RelayCore, SilentConnectionsAreClosedAfterTheLoginTimeLimit) {
    CoreLimits limits;
    limits.loginTimeoutMs = 1000;
    RelayCore core(accounts(), limits);
    Peer silent(core, 0);
    Peer good(core, 0);
    good.send(loginFrame("alice", "secret"));
    // Takes the login OK so that later checks see only new output.
    good.take();
    // At 999 the silent connection is still open; it closes at exactly 1000, the login time limit.
    // The logged-in connection is not affected.
    core.tick(999);
    EXPECT_FALSE(silent.closing());
    core.tick(1000);
    EXPECT_EQ(silent.one().errorCode(), code(Code::LoginTimeout));
    EXPECT_TRUE(silent.closing());
    EXPECT_FALSE(good.closing());
}

TEST(RelayCore, ConnectionsAboveTheLimitAreTurnedAway) {
    CoreLimits limits;
    limits.maxConnections = 2;
    RelayCore core(accounts(), limits);
    // Above maxConnections 2, the third connection is opened only to be answered with ServerFull
    // and closed.
    Peer a(core), b(core), c(core);
    EXPECT_FALSE(b.closing());
    EXPECT_TRUE(c.closing());
    EXPECT_EQ(c.one().errorCode(), code(Code::ServerFull));
    core.closed(c.id());
    core.closed(b.id());
    // Closing connections frees their slots, so a later connection is accepted again.
    Peer d(core);
    EXPECT_FALSE(d.closing());
}

TEST(RelayCore, FullReceiverPausesItsSenderWithoutDroppingAnything) {
    CoreLimits limits;
    limits.highWaterBytes = 32 * 1024;
    limits.lowWaterBytes = 8 * 1024;
    RelayCore core(accounts(), limits);
    Peer dev = device(core, "DEV001");
    Peer client = loggedIn(core);
    client.send(idFrame(Type::Connect, "DEV001", 3));
    EXPECT_TRUE(client.one().isOk());
    dev.take();
    // The device reads nothing; the client sends until the core stops reading it.
    const Bytes msg = clientData("DEV001", Bytes(1000, 0x55), 4);
    int sent = 0;
    // The device never reads, so its queue grows until the core stops reading the client; the
    // 1000-message bound ends the loop if no pause happens.
    while (core.wantsReading(client.id()) && sent < 1000) {
        client.send(msg);
        ++sent;
    }
    ASSERT_LT(sent, 1000) << "the sender was never paused";
    // The queue may pass the high-water mark by at most one frame, since a frame already read is
    // still forwarded.
    EXPECT_LE(core.queuedBytes(dev.id()), limits.highWaterBytes + wire::kHeaderBytes + 1000 + 8);
    // Draining the device lets the client go on; every message arrived.
    const auto got = dev.take();
    // Draining the device shows that no message was dropped while paused, and reading the client
    // resumes once the queue falls.
    EXPECT_EQ(got.size(), static_cast<std::size_t>(sent));
    EXPECT_TRUE(core.wantsReading(client.id()));
}

TEST(RelayCore, ClientFloodingRequestsWithoutReadingIsPaused) {
    CoreLimits limits;
    limits.highWaterBytes = 4096;
    limits.lowWaterBytes = 1024;
    RelayCore core(accounts(), limits);
    Peer client = loggedIn(core);
    int sent = 0;
    // Each CONNECT to an unknown ID queues an error reply to the same client. Since the client
    // never takes them, its own output queue pauses its reading.
    while (core.wantsReading(client.id()) && sent < 10000) {
        client.send(idFrame(Type::Connect, "NOPE", 5));
        ++sent;
    }
    ASSERT_LT(sent, 10000);
    // The queue stays within the 4096 high-water mark plus slack for one reply frame.
    EXPECT_LE(core.queuedBytes(client.id()), 4096u + 64u);
    client.take();
    EXPECT_TRUE(core.wantsReading(client.id()));
}

} // namespace
