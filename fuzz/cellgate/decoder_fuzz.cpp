// The receive decoder over arbitrary bytes cut into arbitrary receives. The first byte picks
// the receive sizes; with its top bit set the rest is user data that must come back unchanged
// after escaping.
#include "cellgate/protocol.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace lumivo::cellgate;

namespace {

struct Collect final : DecodeSink {
    std::vector<std::uint8_t> data;
    std::size_t replies = 0;
    void onData(std::span<const std::uint8_t> bytes) override {
        if (bytes.empty() || bytes.size() > kRecordDataBytes) std::abort();
        data.insert(data.end(), bytes.begin(), bytes.end());
    }
    void onReply(std::span<const std::uint8_t> text) override {
        if (text.size() < 2 || text.size() > kRecordDataBytes) std::abort();
        bool ok = text[0] == 'O' && text[1] == 'K';
        bool error = text.size() >= 5 && std::memcmp(text.data(), "ERROR", 5) == 0;
        if (!ok && !error) std::abort();
        ++replies;
    }
};

void feedInPieces(StreamDecoder& d, std::span<const std::uint8_t> bytes, std::uint8_t pattern,
                  Collect& sink) {
    std::size_t step = 1 + std::size_t{pattern & 0x3Fu} * 23;
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t n = bytes.size() - at < step ? bytes.size() - at : step;
        d.feed(bytes.subspan(at, n), sink);
        at += n;
        step = step * 5 % 1451 + 1; // vary the receive sizes, at most one full receive
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::uint8_t pattern = data[0];
    std::span<const std::uint8_t> rest(data + 1, size - 1);
    Collect sink;
    StreamDecoder d;
    if (pattern & 0x80) {
        std::vector<std::uint8_t> wire;
        escapeAppend(rest, wire);
        feedInPieces(d, wire, pattern, sink);
        if (sink.replies != 0 || sink.data.size() != rest.size() ||
            !std::equal(rest.begin(), rest.end(), sink.data.begin()))
            std::abort();
    } else {
        feedInPieces(d, rest, pattern, sink);
        // FE and escapes only shrink the data; a refused reply gives back at most its bytes.
        if (sink.data.size() > rest.size()) std::abort();
    }
    return 0;
}
