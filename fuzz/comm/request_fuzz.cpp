// The simulator's controller side on any request (it parses outside bytes as well): it never
// reads outside the request, never writes outside its store folder, and every answer it gives
// is a well-formed reply to that request.
#include "comm/klink/wire.h"
#include "sim/controller.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <unistd.h>
#include <vector>

using namespace lumivo::klink;

namespace {
lumivo::sim::SimController& controller() {
    static lumivo::sim::SimController* c = [] {
        lumivo::sim::ControllerOptions o;
        o.store = std::filesystem::temp_directory_path() /
                  ("lumivo-fuzz-store-" + std::to_string(::getpid()));
        o.capacity = 1 << 20;
        static const std::filesystem::path store = o.store;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(store, ec);
        });
        return new lumivo::sim::SimController(o);
    }();
    return *c;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < static_cast<std::size_t>(kOverhead) || size > static_cast<std::size_t>(kMaxPacket))
        return 0;
    std::vector<std::uint8_t> p(data, data + size);
    if (p[0] & 1) { // a good envelope, so that the command readers are reached
        p[off::kHead] = kHeadRequest;
        p[off::kVersion] = kProtocolVersion;
        putU16(p.data() + off::kLength, static_cast<std::uint16_t>(p.size()));
        putU16(p.data() + p.size() - 2, crc16(p.data(), p.size() - 2));
    }
    std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[p.size()]);
    std::memcpy(exact.get(), p.data(), p.size());
    const lumivo::sim::Answer a = controller().handle(exact.get(), static_cast<int>(p.size()));
    if (a.reply) {
        Decoded d;
        if (decodePacket(a.packet.data(), static_cast<int>(a.packet.size()), d) !=
            DecodeError::None)
            std::abort();
        if (d.header.head != kHeadReply ||
            static_cast<std::uint8_t>(d.header.command) != p[off::kCommand] ||
            d.header.sequence != getU16(p.data() + off::kSequence))
            std::abort();
    }
    return 0;
}
