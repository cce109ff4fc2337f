// lumivo-cli media info: what a media file holds, as the play items see it.
#include "base/file_access.h"
#include "cli/cli.h"
#include "render/gui_session.h"
#include "render/picture/gif_reader.h"
#include "render/picture/picture_source.h"
#include "render/video/video.h"

#include <array>
#include <string_view>

namespace lumivo::cli {

namespace {

// Semicolon-separated patterns. *.swf is among them so that Flash files reach movieInfo and get
// its refusal instead of "not a picture".
constexpr std::string_view kMovieExtensions = "*.avi;*.mpg;*.mpeg;*.wmv;*.mp4;*.anx;*.swf";

// Videos without decoding a frame (their frames show for 1000 x den / num ms each); animation
// files with every frame's delay.
nlohmann::json movieInfo(const std::string& path) {
    if (picture::extensionMatches(path, "*.swf"))
        throw Failure{"Flash films do not play on this system: " + path};
    video::VideoInfo info;
    if (const Status probed = video::probeVideoFile(path, info); !probed)
        throw Failure{probed.error};
    nlohmann::json j = {{"kind", info.kind},
                        {"width", info.width},
                        {"height", info.height},
                        {"frames", info.frames},
                        {"duration_ms", info.durationMs}};
    // Animation files report their colour and per-frame delays. Every other kind reports its frame
    // rate as the pair [numerator, denominator].
    if (info.kind == "anx") {
        j["COLOR"] = info.color;
        j["delays_ms"] = info.delaysMs;
    } else {
        j["frame_rate"] = {info.rateNumerator, info.rateDenominator};
    }
    return j;
}

nlohmann::json gifInfo(const std::string& path) {
    std::string bytes;
    // The whole file is read, up to kPictureFileLimit, before it is scanned.
    if (const Status read = readWholeFile(path, kPictureFileLimit, bytes); !read)
        throw Failure{read.error};
    picture::GifInfo info;
    if (!picture::scanGif({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, info))
        throw Failure{"cannot read the GIF " + path + " (damaged, empty, or a screen above " +
                      std::to_string(picture::kGifCanvasPixelBudget) + " pixels)"};
    nlohmann::json delays = nlohmann::json::array();
    uint64_t duration = 0;
    // Each frame's stored delay goes through gifDelayMs, and duration_ms is the sum in 64 bits.
    // For example, delays of 100, 100 and 50 ms give 250.
    for (const picture::GifFrameInfo& f : info.frames) {
        const uint32_t ms = picture::gifDelayMs(f.storedDelay);
        delays.push_back(ms);
        duration += ms;
    }
    return {{"kind", "gif"},         {"width", info.width},
            {"height", info.height}, {"frames", info.frames.size()},
            {"delays_ms", delays},   {"duration_ms", duration}};
}

// Decoding needs the GUI application, so that is set up first. A still picture is reported in the
// same shape as a GIF: one frame with delay 0 and duration 0.
nlohmann::json pictureInfo(const std::string& path) {
    ensureGuiApplication();
    picture::DecodedPicture decoded;
    if (const Status read = picture::readPictureFile(path, decoded); !read)
        throw Failure{read.error};
    return {{"kind", "picture"},
            {"width", decoded.image.width()},
            {"height", decoded.image.height()},
            {"frames", 1},
            {"delays_ms", nlohmann::json::array({0})},
            {"duration_ms", 0}};
}

void runInfo(const std::string& path) {
    // The lists are tried in this order and the first match wins; a name that matches none is
    // refused.
    if (picture::extensionMatches(path, kMovieExtensions)) {
        printJson(movieInfo(path));
    } else if (picture::extensionMatches(path, picture::kGifExtensions)) {
        printJson(gifInfo(path));
    } else if (picture::extensionMatches(path, picture::kPictureExtensions)) {
        printJson(pictureInfo(path));
    } else {
        throw Failure{"not a picture: " + path};
    }
}

void setup(CLI::App& root, Context&) {
    CLI::App* media = root.add_subcommand("media", "media files");
    media->require_subcommand(1);
    // Static so the info callback, which runs after setup returns, reads the parsed path; the
    // media group demands exactly one subcommand.
    static std::string file;
    CLI::App* info = media->add_subcommand(
        "info", "size, frames and frame delays of a picture, GIF, video or animation file");
    info->add_option("FILE", file, "the media file")->required();
    info->callback([] { runInfo(file); });
}

const Registrar registrar("media", setup);

} // namespace

} // namespace lumivo::cli
