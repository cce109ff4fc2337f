#include "cli/cli.h"

#include <cstdlib>
#include <system_error>

namespace lumivo::cli {

// Interim defaults until the application shell's folder rules are wired in here.
std::filesystem::path appDir(const Context& ctx) {
    if (!ctx.appArg.empty()) return ctx.appArg;
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path() : exe.parent_path();
}

std::filesystem::path dataDir(const Context& ctx) {
    std::filesystem::path dir;
    if (!ctx.dataArg.empty()) {
        dir = ctx.dataArg;
    } else {
        const char* xdg = std::getenv("XDG_DATA_HOME");
        const char* home = std::getenv("HOME");
        std::filesystem::path base = xdg && *xdg ? std::filesystem::path(xdg)
                                                 : std::filesystem::path(home ? home : "/tmp") /
                                                       ".local/share";
        dir = base / "Orivane" / appDir(ctx).filename();
    }
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return dir;
}

} // namespace lumivo::cli
