// The device search's readers on any datagram: the answer header, the answer line, the request
// and the address list. Never a read outside the input; the parsed fields never hold the
// separators; a parsed line written back reads the same.
#include "comm/finder/device_search.h"
#include "comm/finder/finder_info.h"
#include "comm/finder/finder_wire.h"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

using namespace lumivo;

namespace {
void check(const CFinderInfo& i) {
    for (const std::string* f : {&i.ip, &i.mac, &i.deviceId})
        if (f->find_first_of(std::string_view("\t\r\n\0", 4)) != std::string::npos) std::abort();
    if (ParseFinderLine(FormatFinderLine(i)) != i) std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A heap copy of exactly the input, so a read past it is caught.
    const std::vector<std::uint8_t> bytes(data, data + size);
    const std::span<const std::uint8_t> d(bytes.data(), bytes.size());
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());

    check(ParseFinderLine(text));
    std::uint32_t nonce = 0;
    if (size >= finder::kHeaderSize)
        for (int i = 0; i < 4; ++i)
            nonce |= static_cast<std::uint32_t>(bytes[8 + static_cast<std::size_t>(i)]) << (8 * i);
    if (const auto line = finder::ParseAnswer(d, nonce)) {
        if (line->size() > finder::kMaxLineSize) std::abort();
        check(ParseFinderLine(*line));
    }
    const auto answer = finder::AnswerDatagram(d, text.substr(0, 64));
    if (!answer.empty() && !finder::ParseAnswer(answer, *finder::ParseRequest(d))) std::abort();

    std::vector<std::uint32_t> addresses;
    if (ParseSearchAddresses(text.substr(0, 256), addresses) &&
        (addresses.empty() || addresses.size() > kMaxSearchAddresses))
        std::abort();
    return 0;
}
