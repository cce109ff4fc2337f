// The relay server's handling of arbitrary bytes from three connections at once: a registered
// device, a client connected to it, and a fresh connection. The first byte of each step picks
// the connection and what happens (bytes, a drain of its output, its end); whatever comes in,
// every byte the server writes must cut into whole frames, and no queue may grow past its
// bound.
#include "comm/relay/wire.h"
#include "relay/core.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace lumivo;
namespace wire = comm::relay::wire;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes frame(wire::Type type, std::uint32_t seq, std::initializer_list<std::string_view> texts) {
    Bytes out;
    const std::size_t at = wire::beginFrame(out, type, seq);
    for (std::string_view t : texts)
        wire::putText8(out, t);
    wire::endFrame(out, at);
    return out;
}

// Output of one connection as the peer would read it.
struct Reader {
    wire::FrameReader frames;
    void take(const Bytes& out) {
        std::size_t at = 0;
        while (at < out.size()) {
            const std::size_t n = frames.feed({out.data() + at, out.size() - at});
            at += n;
            wire::Frame f;
            wire::FrameReader::Next next;
            while ((next = frames.next(f)) == wire::FrameReader::Next::Frame) {
            }
            if (next == wire::FrameReader::Next::Bad) std::abort(); // the server wrote junk
            if (n == 0) std::abort();
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    relay::UserTable users;
    users.add("u", "p");
    relay::CoreLimits limits;
    limits.highWaterBytes = 16 * 1024;
    limits.lowWaterBytes = 4 * 1024;
    limits.maxConnections = 8;
    relay::RelayCore core(users, limits);

    std::vector<relay::ConnId> ids;
    std::vector<Reader> readers(3);
    for (int i = 0; i < 3; ++i)
        ids.push_back(core.open(0));
    core.feed(ids[0], frame(wire::Type::Login, 1, {"u", "p"}));
    core.feed(ids[0], frame(wire::Type::Register, 2, {"D1"}));
    core.feed(ids[1], frame(wire::Type::Login, 1, {"u", "p"}));
    core.feed(ids[1], frame(wire::Type::Connect, 2, {"D1"}));

    Bytes out;
    std::size_t at = 0;
    while (at < size) {
        const std::uint8_t op = data[at++];
        const std::size_t who = op % 3;
        const relay::ConnId id = ids[who];
        switch ((op >> 2) % 4) {
        case 0:
        case 1: { // the next bytes, as many as the op's top bits say
            const std::size_t n = std::min<std::size_t>(size - at, 1u + (op >> 4) * 37u);
            if (core.wantsReading(id)) core.feed(id, {data + at, n});
            at += n;
            break;
        }
        case 2: // the peer reads what is queued for it
            core.takeOutput(id, out);
            readers[who].take(out);
            core.written(id, out.size());
            break;
        case 3: // the connection ends; a new one takes its place
            if ((op >> 4) == 0) {
                core.closed(id);
                ids[who] = core.open(0);
                readers[who] = Reader{};
            } else {
                core.tick(op * 1000u);
            }
            break;
        }
        for (relay::ConnId c : ids) {
            // One read's worth of frames can land beyond the high-water mark, no more.
            if (core.queuedBytes(c) > limits.highWaterBytes + 64 * 1024) std::abort();
        }
        core.takeChanged();
    }
    for (std::size_t i = 0; i < ids.size(); ++i) {
        core.takeOutput(ids[i], out);
        readers[i].take(out);
    }
    return 0;
}
