// What the PC and device sides read from outside: the relay server's messages as the client
// parses them, the relay frames as the relay channel checks them, and the data centre's DTU
// stream as the modem decodes it. The first byte picks the part; buffers are exactly sized so
// that a write past them is caught.
#include "comm/relay/client.h"
#include "comm/relay/dtu_client.h"
#include "comm/relay/relay_frame.h"
#include "comm/relay/wire.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace lumivo::comm::relay;

namespace {

void serverMessages(const std::uint8_t* data, std::size_t size) {
    wire::FrameReader reader;
    std::size_t at = 0;
    std::size_t step = size % 13 + 1;
    while (at < size) {
        const std::size_t n = reader.feed({data + at, std::min(step, size - at)});
        at += n;
        wire::Frame f;
        wire::FrameReader::Next next;
        while ((next = reader.next(f)) == wire::FrameReader::Next::Frame) {
            ServerEvent e;
            if (!parseServerFrame(f, e) || e.kind != ServerEvent::Kind::Data) continue;
            // Lay the reply out as receive() does, into a buffer of the smallest size it needs
            // and one byte less.
            for (const auto mode : {wire::Mode::Net, wire::Mode::Gprs}) {
                const long need = layRelayFrame(mode, e.deviceId, e.data, {});
                if (need >= 0 && !e.data.empty()) std::abort();
                std::vector<std::uint8_t> probe(2 * (e.deviceId.size() + e.data.size()) + 8);
                const long n2 = layRelayFrame(mode, e.deviceId, e.data, probe);
                if (n2 <= 0) std::abort();
                auto exact = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(n2));
                if (layRelayFrame(mode, e.deviceId, e.data,
                                  {exact.get(), static_cast<std::size_t>(n2)}) != n2)
                    std::abort();
                if (layRelayFrame(mode, e.deviceId, e.data,
                                  {exact.get(), static_cast<std::size_t>(n2 - 1)}) != -1)
                    std::abort();
                auto reply = std::make_unique<std::uint8_t[]>(e.data.size());
                const long back = readRelayFrame(mode, {exact.get(), static_cast<std::size_t>(n2)},
                                                 e.deviceId, {reply.get(), e.data.size()});
                if (back > static_cast<long>(e.data.size())) std::abort();
            }
        }
        if (next == wire::FrameReader::Next::Bad || n == 0) break;
    }
}

void relayFrames(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return;
    const std::size_t replySize = data[0];
    const std::string_view id = size > 8 && data[1] % 2 ? "DEV001" : "13800";
    auto reply = std::make_unique<std::uint8_t[]>(replySize + 1);
    for (const auto mode : {wire::Mode::Net, wire::Mode::Gprs}) {
        const long n = readRelayFrame(mode, {data + 2, size - 2}, id, {reply.get(), replySize});
        if (n < 0 || static_cast<std::size_t>(n) > replySize) std::abort();
    }
}

void dtuStream(const std::uint8_t* data, std::size_t size) {
    struct Sink final : dtu::ModemDecoder::Sink {
        std::size_t bytes = 0;
        void onData(std::uint8_t) override { ++bytes; }
        void onCommand(std::span<const std::uint8_t> c) override {
            if (dtu::controlReply(
                    std::string_view(reinterpret_cast<const char*>(c.data()), c.size()))
                    .size() > 1452 + 7)
                std::abort();
        }
    } sink;
    dtu::ModemDecoder d;
    std::size_t at = 0;
    const std::size_t step = size % 7 + 1;
    while (at < size) {
        const std::size_t n = std::min(step, size - at);
        d.feed({data + at, n}, sink);
        at += n;
    }
    if (sink.bytes > size) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    switch (data[0] % 3) {
    case 0:
        serverMessages(data + 1, size - 1);
        break;
    case 1:
        relayFrames(data + 1, size - 1);
        break;
    default:
        dtuStream(data + 1, size - 1);
        break;
    }
    return 0;
}
