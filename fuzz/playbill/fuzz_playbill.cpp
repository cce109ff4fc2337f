// Playbill files from any bytes: reading, reading for a one-window screen, peeking at the screen,
// and writing what was read, which must read back to the same file and screen record.
#include "playbill/playbill_file.h"

#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lumivo;
    const std::span<const std::uint8_t> bytes(data, size);

    tagScreenInfo peeked;
    PeekScreen(bytes, peeked);

    tagScreenInfo oneWindow;
    oneWindow.TYPE = 5;
    PlayList list;
    PlaybillReadOptions options;
    options.targetScreen = &oneWindow;
    options.filePath = "/srv/signs/show.lpl";
    ReadPlaybill(bytes, list, options);
    for (const auto& e : list)
        (void)ElementLabel(e);

    PlaybillReadInfo info;
    if (ReadPlaybill(bytes, list, PlaybillReadOptions{}, &info) != 1) return 0;
    tagScreenInfo screen = info.screen;
    NormaliseScreenInfo(screen);
    std::string first;
    const bool body = WritePlaybill(first, list, screen, -1, "");
    PlayList again;
    PlaybillReadInfo againInfo;
    if (ReadPlaybill(std::span(reinterpret_cast<const std::uint8_t*>(first.data()), first.size()),
                     again, PlaybillReadOptions{}, &againInfo) != 1)
        std::abort();
    // The screen section written (with any element) reads back as the same record.
    if (body && (!againInfo.hasScreen || !(againInfo.screen == screen))) std::abort();
    std::string second;
    WritePlaybill(second, again, screen, -1, "");
    if (first != second) std::abort();
    return 0;
}
