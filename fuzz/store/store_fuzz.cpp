// What a controller's FTP server sends back: directory listings and log entries.
#include "controller/store/file_info.h"
#include "controller/store/listing.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lumivo::store;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const RemoteEntry& e : ParseListing(bytes, true)) {
        if (e.name.empty() || e.name == "." || e.name == "..") std::abort();
        if (e.name.find('/') != std::string::npos) std::abort();
    }
    (void)ParseListing(bytes, false);
    FileInfo info;
    if (ParseLogEntry(bytes, info)) {
        // What reads well writes back to the same entry.
        const std::string again = FormatLogEntry(info);
        FileInfo back;
        if (!ParseLogEntry(again, back) || !(back == info)) std::abort();
    }
    return 0;
}
