// lumivo-cli anx: make an animation file from a GIF or a video, and tell what one holds.
#include "base/file_access.h"
#include "cli/cli.h"
#include "cli/progress_bar.h"
#include "preview/player/play_engine.h"
#include "render/anx/anx.h"
#include "render/video/video.h"

#include <algorithm>
#include <cctype>
#include <gif_lib.h>
#include <sys/stat.h>
#include <vector>

namespace lumivo::cli {

namespace {

// Option values of "anx make". Width and height stay 0 until their required options set them;
// color defaults to 119.
struct MakeArgs {
    std::string source, out;
    int width = 0, height = 0, color = 119, fit = 0;
};

// Case-insensitive test of the last four characters: "clip.GIF" matches, "a.gif.mp4" does not.
// This test alone chooses GIF decoding over the video path.
bool endsWithGif(const std::string& path) {
    if (path.size() < 4) return false;
    std::string ext = path.substr(path.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return ext == ".gif";
}

// Delay of a GIF frame in ms from its stored hundredths: 1-255 as they are, 0 or less as 10,
// 256 and more as 255.
uint32_t gifDelayMs(int stored) {
    // Stored 0 gives 100 ms, 7 gives 70 ms, and 300 is capped to 255, giving 2550 ms.
    const int d = stored <= 0 ? 10 : std::min(stored, 255);
    return uint32_t(10 * d);
}

// Screens and frames of a GIF larger than this are refused before they are decoded.
constexpr int kMaxGifSide = 4096;
// Decoding stops after this many frames and leaves the remaining records unread.
constexpr int kMaxGifFrames = 10000;

// Decodes every frame of a GIF onto its logical screen (transparency and the disposal methods
// "leave", "to background" and "to previous" kept), calling `each` with the composed picture.
// Records are read one by one, so an image is only allocated after its size was checked, and a
// GIF that breaks off ends at its last whole frame. Memory: the screen, a saved copy of it and
// one image, each at most 4096 x 4096.
template <class F> int decodeGif(const std::string& path, F&& each) {
    // stat comes first so a missing path or a directory gets its own message instead of the GIF
    // library's error.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) throw Failure{"cannot open " + path + ": no such file"};
    if (!S_ISREG(st.st_mode)) throw Failure{path + " is not a regular file"};
    int err = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &err);
    if (!gif) throw Failure{"cannot read " + path + " as a GIF: " + GifErrorString(err)};
    // Closes the GIF handle on every exit, including a Failure thrown from `each`.
    struct Closer {
        GifFileType* g;
        ~Closer() {
            int e = 0;
            DGifCloseFile(g, &e);
        }
    } closer{gif};
    if (gif->SWidth < 1 || gif->SHeight < 1 || gif->SWidth > kMaxGifSide ||
        gif->SHeight > kMaxGifSide)
        throw Failure{path + ": the GIF's size is not usable"};
    // saved stays empty until a frame with disposal "to previous" fills it.
    Surface canvas(gif->SWidth, gif->SHeight), saved;
    GraphicsControlBlock gcb{};
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    std::vector<GifPixelType> raster;
    int frames = 0;
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    // A failed record read ends the loop and returns the frames decoded so far instead of an
    // error.
    while (frames < kMaxGifFrames && DGifGetRecordType(gif, &type) == GIF_OK &&
           type != TERMINATE_RECORD_TYPE) {
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif, &code, &ext) != GIF_OK) break;
            // ext[0] is the sub-block length, and a graphics control block needs at least 4 bytes.
            // The gcb it fills applies only to the next image, since it is reset after that image.
            if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4)
                DGifExtensionToGCB(ext[0], ext + 1, &gcb);
            // Reads past the extension's remaining sub-blocks; an error there returns the count
            // straight away.
            while (ext)
                if (DGifGetExtensionNext(gif, &ext) != GIF_OK) return frames;
            continue;
        }
        // Any other record type is skipped.
        if (type != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif) != GIF_OK) break;
        const GifImageDesc d = gif->Image;
        if (d.Width < 1 || d.Height < 1 || d.Width > kMaxGifSide || d.Height > kMaxGifSide) break;
        // Cleared to index 0 for each image, sized to the image, not the screen.
        raster.assign(size_t(d.Width) * size_t(d.Height), 0);
        bool whole = true;
        // Interlaced images come in four passes of rows.
        const int starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
        // Each row is read into its own place in raster, so raster ends up in display order. A
        // 10-row interlaced image is read as rows 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
        for (int pass = 0; pass < (d.Interlace ? 4 : 1) && whole; ++pass)
            for (int y = d.Interlace ? starts[pass] : 0; y < d.Height && whole;
                 y += d.Interlace ? steps[pass] : 1)
                whole = DGifGetLine(gif, &raster[size_t(y) * size_t(d.Width)], d.Width) == GIF_OK;
        if (!whole) break;
        // A local colour table wins over the global one. With neither, nothing is drawn, but the
        // frame is still passed on and counted.
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
        // The copy is taken before drawing, so "to previous" restores the canvas as it was before
        // this frame.
        if (gcb.DisposalMode == DISPOSE_PREVIOUS) saved = canvas;
        for (int y = 0; map && y < d.Height; ++y)
            for (int x = 0; x < d.Width; ++x) {
                const int index = raster[size_t(y) * size_t(d.Width) + size_t(x)];
                // Transparent pixels and indexes beyond the table leave the canvas pixel as it
                // was, which keeps earlier frames showing through.
                if (index == gcb.TransparentColor || index >= map->ColorCount) continue;
                const GifColorType c = map->Colors[index];
                canvas.setPixel(d.Left + x, d.Top + y, Rgb{c.Red, c.Green, c.Blue});
            }
        // `each` gets the composed canvas before this frame's disposal is applied.
        each(canvas, gifDelayMs(gcb.DelayTime));
        ++frames;
        // "To background" clears only this image's rectangle to a default Rgb. "To previous"
        // restores the copy, and any other mode leaves the canvas for the next frame to draw on.
        if (gcb.DisposalMode == DISPOSE_BACKGROUND)
            canvas.fillRect(d.Left, d.Top, d.Width, d.Height, Rgb{});
        else if (gcb.DisposalMode == DISPOSE_PREVIOUS && !saved.empty())
            canvas = saved;
        gcb = GraphicsControlBlock{};
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    }
    return frames;
}

// Checks the sizes and COLOR as usage errors (exit 2). A GIF source is decoded here, and each
// frame is fitted onto a page of the requested size with the --fit mode and written with its
// delay. Any other source goes to the video converter with a progress bar. Both paths print one
// JSON report.
void runMake(const MakeArgs& a) {
    if (a.width < 1 || a.height < 1 || a.width > anx::kMaxSide || a.height > anx::kMaxSide)
        throw Failure{"--width and --height run from 1 to 4096", 2};
    if (a.color < 0 || a.color > 255) throw Failure{"--color is a screen COLOR (1 to 255)", 2};
    nlohmann::json report;
    if (endsWithGif(a.source)) {
        anx::Writer out;
        if (Status s = out.create(a.out, a.width, a.height, uint8_t(a.color)); !s)
            throw Failure{s.error};
        const int decoded = decodeGif(a.source, [&](const Surface& frame, uint32_t delayMs) {
            Surface page(a.width, a.height);
            fitPicture(frame, page, a.fit, false);
            if (Status s = out.addFrame(page, delayMs); !s) throw Failure{s.error};
        });
        // A GIF without any image record is an error with exit code 1.
        if (decoded == 0) throw Failure{a.source + " has no frame"};
        // Read before finish(). It is reported next to decoded_frames, which counts what the GIF
        // decoder produced.
        const uint32_t frames = out.frameCount();
        if (Status s = out.finish(); !s) throw Failure{s.error};
        report = {
            {"source", bytesToJson(a.source)}, {"decoded_frames", decoded}, {"frames", frames}};
    } else {
        video::Decoder decoder;
        if (Status s = decoder.open(a.source); !s) throw Failure{s.error};
        ProgressBar bar("anx");
        NotificationCallback sink([&](const Notification& n) { bar.update(n.value, n.total); });
        video::AnxResult result;
        const Status s = video::convertVideoToAnx(decoder, a.out, a.width, a.height,
                                                  uint16_t(a.color), a.fit, &sink, &result);
        // The bar is finished before the status is checked, so its line is closed on failure too.
        bar.finish();
        if (!s) throw Failure{s.error};
        report = {{"source", bytesToJson(a.source)},
                  {"decoded_frames", result.decodedFrames},
                  {"frames", result.animationFrames}};
    }
    report["file"] = bytesToJson(a.out);
    report["width"] = a.width;
    report["height"] = a.height;
    report["COLOR"] = a.color;
    printJson(report);
}

// Loads the file, then collects each frame's delay and encoding name and adds up the stored bytes
// in 64 bits for the JSON report.
void runInfo(const std::string& path) {
    anx::Reader r;
    if (Status s = r.loadFile(path); !s) throw Failure{s.error};
    nlohmann::json delays = nlohmann::json::array();
    nlohmann::json encodings = nlohmann::json::array();
    uint64_t stored = 0;
    for (uint32_t i = 0; i < r.frameCount(); ++i) {
        delays.push_back(r.frameDelayMs(i));
        const anx::Encoding e = r.frameEncoding(i);
        // Every encoding other than the three named is reported as "repeat".
        encodings.push_back(e == anx::Encoding::Raw         ? "raw"
                            : e == anx::Encoding::Deflate   ? "deflate"
                            : e == anx::Encoding::RunLength ? "run-length"
                                                            : "repeat");
        stored += r.storedBytes(i);
    }
    printJson({{"file", bytesToJson(path)},
               {"version", anx::kVersion},
               {"width", r.width()},
               {"height", r.height()},
               {"COLOR", r.color()},
               {"file_type", r.fileType()},
               {"frames", r.frameCount()},
               {"duration_ms", r.totalDurationMs()},
               {"delays_ms", delays},
               {"encodings", encodings},
               {"stored_bytes", stored}});
}

void setup(CLI::App& root, Context&) {
    // Static because the parser writes into these after setup returns and the callbacks read them
    // later. There is one instance per process.
    static MakeArgs m;
    static std::string infoPath;
    CLI::App* anxCmd = root.add_subcommand("anx", "animation files (.anx)");
    // "anx" without "make" or "info" is a usage error.
    anxCmd->require_subcommand(1);
    CLI::App* make = anxCmd->add_subcommand("make", "make an animation file from a GIF or a video");
    make->add_option("SRC", m.source, "GIF or video file")->required();
    make->add_option("OUT", m.out, "animation file to write")->required();
    make->add_option("--width", m.width, "frame width")->required();
    make->add_option("--height", m.height, "frame height")->required();
    make->add_option("--color", m.color, "screen COLOR: 1, 3, 7, 113, 115, 119 (default 119)");
    make->add_option("--fit", m.fit, "SHOWMODE: 0 centre, 1 zoom, 2 stretch, 3 tile (default 0)");
    make->callback([] { runMake(m); });
    CLI::App* info = anxCmd->add_subcommand("info", "what an animation file holds, as JSON");
    info->add_option("FILE", infoPath, "animation file")->required();
    info->callback([] { runInfo(infoPath); });
}

const Registrar registrar("anx", setup);

} // namespace

} // namespace lumivo::cli
