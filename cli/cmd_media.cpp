// lumivo-cli media info: what a media file holds, as the play items see it.
#include "base/file_access.h"
#include "cli/cli.h"
#include "render/gui_session.h"
#include "render/picture/gif_reader.h"
#include "render/picture/picture_source.h"

#include <array>
#include <string_view>

namespace lumivo::cli {

namespace {

// Movies and animation files: answered by the video side when it lands.
constexpr std::string_view kMovieExtensions = "*.avi;*.mpg;*.mpeg;*.wmv;*.mp4;*.anx;*.swf";

nlohmann::json movieInfo(const std::string&) {
    throw Failure{"not a picture"};
}

nlohmann::json gifInfo(const std::string& path) {
    std::string bytes;
    if (const Status read = readWholeFile(path, kPictureFileLimit, bytes); !read)
        throw Failure{read.error};
    picture::GifInfo info;
    if (!picture::scanGif({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, info))
        throw Failure{"cannot read the GIF " + path + " (damaged, empty, or a screen above " +
                      std::to_string(picture::kGifCanvasPixelBudget) + " pixels)"};
    nlohmann::json delays = nlohmann::json::array();
    uint64_t duration = 0;
    for (const picture::GifFrameInfo& f : info.frames) {
        const uint32_t ms = picture::gifDelayMs(f.storedDelay);
        delays.push_back(ms);
        duration += ms;
    }
    return {{"kind", "gif"},         {"width", info.width},
            {"height", info.height}, {"frames", info.frames.size()},
            {"delays_ms", delays},   {"duration_ms", duration}};
}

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
    static std::string file;
    CLI::App* info = media->add_subcommand(
        "info", "size, frames and frame delays of a picture or GIF, as the play items see it");
    info->add_option("FILE", file, "the media file")->required();
    info->callback([] { runInfo(file); });
}

const Registrar registrar("media", setup);

} // namespace

} // namespace lumivo::cli
