// lumivo-fontbuild: makes the controller's dot-matrix font files from free fonts.
#include "tools/fontbuild/build_options.h"

#include <cstdio>

int main(int argc, char** argv) {
    using namespace lumivo::fontbuild;
    CLI::App app{"lumivo-fontbuild: rasterise fonts into the controller's dot-matrix font files"};
    FontBuildOptions options;
    bool quiet = false;
    addBuildOptions(app, options);
    app.add_flag("--quiet", quiet, "print nothing on success");
    // CLI11_PARSE returns from main itself on a parse error or --help.
    CLI11_PARSE(app, argc, argv);
    const FontBuildResult result = buildFonts(options);
    if (!result.ok) {
        // Any failure exits with 1 and the first error buildFonts recorded.
        std::fprintf(stderr, "error: %s\n", result.error.c_str());
        return 1;
    }
    if (!quiet)
        for (const auto& f : result.files)
            std::printf("%-14s %6d cells, %6d drawn\n", f.name.c_str(), f.glyphs, f.drawn);
    return 0;
}
