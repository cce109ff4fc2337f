// Screen tables from any bytes, through the table's own file loader and the safe writer: a file
// loads as its bytes read in memory, and a saved table loads back the same.
#include "../file_path.h"
#include "screens/screen_data.h"
#include "screens/screen_file.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lumivo;
    const std::string path = fuzz::inputFile("in.screens", data, size);
    CScreenData fromFile, fromBytes;
    const bool changed = fromFile.Load(path, false);
    const bool changedInMemory =
        ReadScreenFileBytes(std::string_view(reinterpret_cast<const char*>(data), size), fromBytes);
    if (changed != changedInMemory || fromFile.Count() != fromBytes.Count()) std::abort();
    const std::string written = WriteScreenFileBytes(fromFile);
    if (written != WriteScreenFileBytes(fromBytes)) std::abort();
    if (fromFile.Count() == 0) return 0;

    const std::string out = (fuzz::scratchFolder() / "out.screens").string();
    if (!fromFile.Save(out)) std::abort();
    CScreenData again;
    again.Load(out, false);
    if (again.Count() != fromFile.Count()) std::abort();
    return 0;
}
