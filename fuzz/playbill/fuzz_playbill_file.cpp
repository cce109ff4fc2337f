// Playbill files from any bytes, through the file readers and the safe writer: a file reads as
// its bytes do in memory, and what is saved loads back and saves to the same bytes.
#include "../file_path.h"
#include "playbill/playbill_file.h"

#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lumivo;
    const std::string path = fuzz::inputFile("in.lpl", data, size);
    const std::span<const std::uint8_t> bytes(data, size);

    tagScreenInfo fromFile, fromBytes;
    if (PeekScreen(path, fromFile) != PeekScreen(bytes, fromBytes)) std::abort();

    PlayList list, inMemory;
    PlaybillReadInfo info;
    std::string error;
    const int r = LoadListFromFile(path, list, nullptr, &info, &error);
    PlaybillReadOptions options;
    options.filePath = path;
    if (r != ReadPlaybill(bytes, inMemory, options)) std::abort();
    if (r != 1) {
        if (error.empty()) std::abort();
        return 0;
    }
    tagScreenInfo screen = info.screen;
    NormaliseScreenInfo(screen);
    if (!IsKestrelType(screen.TYPE)) screen.TYPE = 6;
    const std::string out = (fuzz::scratchFolder() / "out.lpl").string();
    const SaveResult saved = SaveListToFile(out, list, screen);
    if (saved != SaveResult::Written && saved != SaveResult::EmptyList) std::abort();
    PlayList again;
    if (LoadListFromFile(out, again) != 1 || again.size() != list.size()) std::abort();
    std::string first, second;
    WritePlaybill(first, list, screen, -1, out);
    WritePlaybill(second, again, screen, -1, out);
    if (first != second) std::abort();
    return 0;
}
