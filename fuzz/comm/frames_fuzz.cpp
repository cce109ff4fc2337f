// The deframers and the relay reply readers on any bytes: never outside their input or output;
// and whatever is framed comes back unchanged through the serial deframer in any chunking.
#include "comm/channel/comm_routes.h"
#include "comm/klink/wire.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using namespace lumivo::klink;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || size > 16384) return 0;
    const int cap = data[0] % 64 + 1;
    const int chunk = data[1] % 17 + 1;
    const std::uint8_t* in = data + 2;
    const int n = static_cast<int>(size - 2);
    std::unique_ptr<std::uint8_t[]> out =
        std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(cap));

    SerialDeframer d(out.get(), cap);
    for (int pos = 0; pos < n;) {
        const int take = std::min(chunk, n - pos);
        const int used = d.feed(in + pos, take);
        if (used < 1 || used > take) std::abort();
        pos += used;
        if (d.done()) {
            if (d.length() > cap) std::abort();
            d.reset();
        }
    }
    if (decodeGprsFrame(in, n, out.get(), cap) > cap) std::abort();
    if (decodeRelayFrame(in, n, out.get(), cap) > cap) std::abort();
    (void)streamPacketLength(in, n);
    Decoded dec;
    (void)decodePacket(in, n, dec);
    if (lumivo::ExtractRelayNetReply(in, n, "123456", out.get(), cap) > cap) std::abort();
    if (lumivo::ExtractRelayGprsReply(in, n, "1380000", out.get(), cap) > cap) std::abort();

    // Round trip: frame the input, deframe it in chunks.
    const std::vector<std::uint8_t> f = frame(in, n);
    std::vector<std::uint8_t> back(static_cast<std::size_t>(n) + 1);
    SerialDeframer r(back.data(), n);
    for (std::size_t pos = 0; pos < f.size() && !r.done();)
        pos += static_cast<std::size_t>(
            r.feed(f.data() + pos, static_cast<int>(std::min<std::size_t>(
                                       static_cast<std::size_t>(chunk), f.size() - pos))));
    if (!r.done() || r.overflowed() || r.length() != n ||
        std::memcmp(back.data(), in, static_cast<std::size_t>(n)) != 0)
        std::abort();
    return 0;
}
