#pragma once
// Helpers shared by the test programs: scratch folders and running lumivo-cli.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace lumivo::test {

// A fresh folder under the system's temporary folder, removed with its contents on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

struct CliResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs lumivo-cli with the arguments (no shell involved); stdinText is fed to its standard input.
CliResult runCli(const std::vector<std::string>& args, const std::string& stdinText = {});

std::string readFile(const std::filesystem::path& p);
void writeFile(const std::filesystem::path& p, const std::string& bytes);

// A TCP port on 127.0.0.1 that was free a moment ago (0 when none could be had).
std::uint16_t freeLoopbackPort();

// Polls cond every `step` until it holds or `limit` has passed; the bound only keeps a broken
// build from hanging.
template <typename F>
bool eventually(F cond, std::chrono::milliseconds limit = std::chrono::seconds(10),
                std::chrono::milliseconds step = std::chrono::milliseconds(10)) {
    for (auto waited = std::chrono::milliseconds(0); waited < limit; waited += step) {
        if (cond()) return true;
        std::this_thread::sleep_for(step);
    }
    return cond();
}

} // namespace lumivo::test
