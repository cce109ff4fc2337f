#pragma once
// The file-path fuzz targets: the input goes to a real file in a private folder of this process,
// which is removed at exit, and is read back through the program's own file readers.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace lumivo::fuzz {

inline const std::filesystem::path& scratchFolder() {
    static const std::filesystem::path dir = [] {
        std::string name = (std::filesystem::temp_directory_path() / "lumivo-fuzz-XXXXXX").string();
        if (!::mkdtemp(name.data())) std::abort();
        static const std::string keep = name;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(keep, ec);
        });
        return std::filesystem::path(name);
    }();
    return dir;
}

// Writes the bytes as they are to `name` in the scratch folder and gives its path.
inline std::string inputFile(const char* name, const std::uint8_t* data, std::size_t size) {
    const std::string path = (scratchFolder() / name).string();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // libFuzzer hands an empty input as a null pointer, which fwrite must not see.
    if (!f || (size != 0 && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0)
        std::abort();
    return path;
}

} // namespace lumivo::fuzz
