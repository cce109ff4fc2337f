// lumivo-cli video convert: re-encode a video for a window, as the data making job does for
// family-7 controllers (MPEG-4 part 2 video, MP3 sound).
#include "cli/cli.h"
#include "cli/progress_bar.h"
#include "render/video/video_convert.h"

#include <charconv>

namespace lumivo::cli {

namespace {

// fit stays 0 (centre, per the --fit help) when the option is not given.
struct ConvertArgs {
    std::string source, destination, window;
    int fit = 0;
};

// Reads W, then 'x' or 'X', then H, and the whole text must be consumed. "128x64" gives 128 and
// 64. "128x" fails in the second from_chars. "128" alone leaves h at the caller's 0, which fails
// the range check. Errors exit with code 2.
void parseWindow(const std::string& text, int& w, int& h) {
    const char* first = text.data();
    const char* last = first + text.size();
    auto r = std::from_chars(first, last, w);
    if (r.ec == std::errc() && r.ptr < last && (*r.ptr == 'x' || *r.ptr == 'X'))
        r = std::from_chars(r.ptr + 1, last, h);
    if (r.ec != std::errc() || r.ptr != last || w < 2 || h < 2 || w > 4096 || h > 4096)
        throw Failure{"--window is WxH, each from 2 to 4096, for example 128x64", 2};
}

void runConvert(const ConvertArgs& a) {
    int w = 0, h = 0;
    parseWindow(a.window, w, h);
    video::MediaInfo info;
    // A negative result means the source could not be probed as a video.
    if (VideoTrans_GetFileMediaInfo(a.source, info) < 0)
        throw Failure{"cannot read " + a.source + " as a video"};
    // Crop, placement and size come from the source size, the window, the fit mode and the source
    // frame rate.
    const video::ConvertParams p = video::makeConvertParams(
        info.width, info.height, w, h, a.fit, info.rateNumerator, info.rateDenominator);
    // The parameters go out as a block and are parsed back. convertVideo therefore gets what
    // survives the block form, while the printed JSON reports p itself.
    const auto block = video::formatConvertBlock(p);
    ProgressBar bar("convert");
    // A notification moves the bar only when it parses as a ProgressBlock. The bar takes value and
    // total from the notification itself.
    NotificationCallback sink([&](const Notification& n) {
        ProgressBlock b;
        if (VideoTrans_ParamsFromRaw(n, b) >= 0) bar.update(n.value, n.total);
    });
    video::ConvertParams parsed;
    if (Status s = VideoTrans_ParamsFromRaw(block, parsed); !s) throw Failure{s.error};
    const Status s = video::convertVideo(a.source, a.destination, parsed, &sink);
    // The progress line is ended before a failure is thrown, so the error message starts on its
    // own line.
    bar.finish();
    if (!s) throw Failure{s.error};
    // Paths go through bytesToJson, so a name that is not valid UTF-8 prints as a hex object.
    printJson({{"source", bytesToJson(a.source)},
               {"destination", bytesToJson(a.destination)},
               {"source_width", info.width},
               {"source_height", info.height},
               {"crop", p.crop},
               {"x", p.x},
               {"y", p.y},
               {"width", p.width},
               {"height", p.height},
               {"frame_rate", p.useFrameRate ? p.frameRate : 0},
               // MPEG-4 pictures have even sides: an odd size loses its last column or row.
               {"output_width", p.width & ~1},
               {"output_height", p.height & ~1},
               {"audio", info.hasAudio}});
}

void setup(CLI::App& root, Context&) {
    // Static so CLI11 can fill it during parse and the callback can read it afterwards.
    static ConvertArgs c;
    CLI::App* videoCmd = root.add_subcommand("video", "videos");
    videoCmd->require_subcommand(1);
    CLI::App* convert = videoCmd->add_subcommand(
        "convert", "re-encode a video for a window (MPEG-4 part 2 and MP3)");
    convert->add_option("SRC", c.source, "video file")->required();
    convert->add_option("DST", c.destination, "video file to write (.mp4)")->required();
    convert->add_option("--window", c.window, "window size WxH")->required();
    convert->add_option("--fit", c.fit, "SHOWMODE: 0 centre, 1 zoom, 2 stretch, 3 tile");
    convert->callback([] { runConvert(c); });
}

// Adds "video" to the registry at static initialization.
const Registrar registrar("video", setup);

} // namespace

} // namespace lumivo::cli
