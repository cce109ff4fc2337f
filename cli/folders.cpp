#include "app/folders.h"

#include "cli/cli.h"

namespace lumivo::cli {

// --app and --data override the application and data folders; otherwise the folder rules of
// the application shell apply, as in the editor.
std::filesystem::path appDir(const Context& ctx) {
    return applicationFolder(ctx.appArg);
}

Folders foldersOf(const Context& ctx) {
    FolderOptions options;
    options.appDir = ctx.appArg;
    options.dataDir = ctx.dataArg;
    return Folders::compute(options);
}

std::filesystem::path dataDir(const Context& ctx) {
    return foldersOf(ctx).dataFolder();
}

} // namespace lumivo::cli
