#pragma once
// Pictures kept beside the tests as binary PPM files (any image viewer opens them). A picture
// that differs from its fixture leaves a diff image (expected | actual | difference) and says
// where; LUMIVO_UPDATE_FIXTURES=1 rewrites the fixtures from what the code draws today.
#include "effect_fixture.h"
#include "support/test_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace lumivo::test {

inline bool updatingFixtures() {
    const char* v = std::getenv("LUMIVO_UPDATE_FIXTURES");
    return v && std::string(v) == "1";
}

inline std::string ppmBytes(const Surface& s) {
    const std::string header =
        "P6\n" + std::to_string(s.width()) + " " + std::to_string(s.height()) + "\n255\n";
    return header + std::string(reinterpret_cast<const char*>(s.data()), s.sizeBytes());
}

// Reads the P6 files ppmBytes writes (no comments, maxval 255); false for anything else.
inline bool parseFixturePpm(const std::string& bytes, Surface& out) {
    int w = 0, h = 0, maxval = 0, used = 0;
    if (std::sscanf(bytes.c_str(), "P6 %d %d %d%n", &w, &h, &maxval, &used) != 3 || maxval != 255 ||
        w < 0 || h < 0 || w > 4096 || h > 4096)
        return false;
    const size_t start = static_cast<size_t>(used) + 1; // one white-space byte after maxval
    out = Surface(w, h);
    if (bytes.size() != start + out.sizeBytes()) return false;
    std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.end(), out.data());
    return true;
}

// Where diff images go: LUMIVO_TEST_OUTPUT if set, else a folder under gtest's temporary one.
inline std::filesystem::path diffFolder() {
    const char* v = std::getenv("LUMIVO_TEST_OUTPUT");
    std::filesystem::path dir = v && *v
                                    ? std::filesystem::path(v)
                                    : std::filesystem::path(testing::TempDir()) / "lumivo-diffs";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return dir;
}

// Expected, actual and difference side by side, one grey column between them; the difference
// is white where the pixels differ and black where they agree.
inline Surface diffImage(const Surface& expected, const Surface& actual) {
    const int w = std::max(expected.width(), actual.width());
    const int h = std::max(expected.height(), actual.height());
    Surface out(3 * w + 2, h, Rgb{128, 128, 128});
    out.fillRect(0, 0, w, h, Rgb{});
    out.fillRect(w + 1, 0, w, h, Rgb{});
    out.blit(0, 0, expected, 0, 0, w, h);
    out.blit(w + 1, 0, actual, 0, 0, w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool same = expected.contains(x, y) == actual.contains(x, y) &&
                              expected.pixel(x, y) == actual.pixel(x, y);
            out.setPixel(2 * w + 2 + x, y, same ? Rgb{} : Rgb{255, 255, 255});
        }
    return out;
}

// Checks `actual` against the fixture at `path` (a gtest failure if it differs or is missing);
// while updating, writes it instead.
inline void expectPicture(const Surface& actual, const std::filesystem::path& path) {
    if (updatingFixtures()) {
        std::filesystem::create_directories(path.parent_path());
        writeFile(path, ppmBytes(actual));
        return;
    }
    Surface expected;
    if (!parseFixturePpm(readFile(path), expected)) {
        ADD_FAILURE() << "no readable fixture " << path
                      << " (LUMIVO_UPDATE_FIXTURES=1 writes it from today's code)";
        return;
    }
    if (expected == actual) return;
    int differing = 0;
    for (int y = 0; y < std::max(expected.height(), actual.height()); ++y)
        for (int x = 0; x < std::max(expected.width(), actual.width()); ++x)
            differing += expected.pixel(x, y) != actual.pixel(x, y) ||
                         expected.contains(x, y) != actual.contains(x, y);
    const std::filesystem::path diff = diffFolder() / (path.stem().string() + "-diff.ppm");
    writeFile(diff, ppmBytes(diffImage(expected, actual)));
    ADD_FAILURE() << differing << " pixels differ from " << path << "\n  diff image "
                  << diff.string() << " (expected | actual | difference)\n"
                  << "masks ('#' page pixel in place, 'o' before, '.' black, '<>^v' moved page "
                     "pixel, '?' other)\nexpected:\n"
                  << mask(expected) << "actual:\n"
                  << mask(actual);
}

} // namespace lumivo::test
