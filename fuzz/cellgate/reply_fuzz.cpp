// The control-reply parser: a valid frame lies within the bytes, and every shorter prefix of it
// is incomplete (the decoder holds such bytes back and must never refuse a reply too early).
#include "cellgate/protocol.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace lumivo::cellgate;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> bytes(data, size);
    ReplyCheck r = checkReply(bytes);
    if (r.status != ReplyStatus::Valid) return 0;
    std::size_t length = data[1] | (std::size_t{data[2]} << 8);
    if (r.consumed != length + 5 || r.consumed > size || r.text.size() != length ||
        r.text.data() != data + 3 || data[0] != 0x02 || data[r.consumed - 2] != 0x03)
        std::abort();
    if (length < 2 || length > kRecordDataBytes) std::abort();
    bool ok = std::memcmp(r.text.data(), "OK", 2) == 0;
    bool error = length >= 5 && std::memcmp(r.text.data(), "ERROR", 5) == 0;
    if (!ok && !error) std::abort();
    for (std::size_t i = 0; i < r.consumed; ++i)
        if (checkReply(bytes.first(i)).status != ReplyStatus::Incomplete) std::abort();
    return 0;
}
