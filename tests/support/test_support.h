#pragma once
// Helpers shared by the test programs: scratch folders and running lumivo-cli.
#include <filesystem>
#include <string>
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

} // namespace lumivo::test
