/*
 * Registers the font build's options on a CLI11 app, with each option bound to a field of
 * FontBuildOptions, so parsing fills the caller's options in place.
 */
#pragma once
// The command-line options of the font build, shared by lumivo-fontbuild and
// "lumivo-cli font build".
#include "tools/fontbuild/font_builder.h"

#include <CLI/CLI.hpp>
#include <string>
#include <thread>

namespace lumivo::fontbuild {

inline void addBuildOptions(CLI::App& app, FontBuildOptions& o) {
    app.add_option("--ttf", o.ttf, "outline font (TTF/OTF/TTC) for every set")->required();
    app.add_option("--ttf-face", o.ttfFace, "face of --ttf in a font collection");
    app.add_option("--ascii-ttf", o.asciiTtf,
                   "outline font for the single-byte sets instead of --ttf");
    app.add_option("--ascii-ttf-face", o.asciiTtfFace, "face of --ascii-ttf");
    app.add_option(
        "--bdf", o.bitmapFonts,
        "bitmap font (BDF/PCF); its strikes are used where they fit a size (repeatable)");
    app.add_option("--out", o.outDir, "folder to write the font files into")->required();
    app.add_option("--variant", o.variant, "style variant 0 to 7 (file names gb16_N.fmd)")
        ->check(CLI::Range(0, 7));
    // Values are comma separated, so --sets gb,big gives two entries; when the option is left out,
    // sets stays empty and every set is built.
    app.add_option("--sets", o.sets,
                   "sets to build: asc gb gbex big hkscs ksc sjis vxf (default all)")
        ->delimiter(',');
    // Set before the option is added so it stays as the default when --jobs is not given;
    // hardware_concurrency may report 0, hence the floor of 1.
    o.jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    app.add_option("--jobs", o.jobs, "files rendered at once");
}

} // namespace lumivo::fontbuild
