// A 640 x 480 MPEG-4 clip: frames decoded and fitted into a window by the movie renderer,
// against FFmpeg decoding alone; and an animation file's frames read and decoded, against
// reading the file's bytes.
#include "base/file_access.h"
#include "playbill/prg_item.h"
#include "render/anx/anx.h"
#include "render/video/movie_source.h"
#include "render/video/video.h"
#include "screens/screen_info.h"
#include "support/median_collector.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
// At a time base of 1/25 this makes a two-second clip. It also keeps the box on screen: at i = 49
// the box covers x 492 to 591, inside the 640-pixel width.
constexpr int kFrames = 50;

// A panning texture and a moving box, so the encoder has real work and real motion.
void makeClip(const std::string& path) {
    AVFormatContext* oc = nullptr;
    // With no format name, FFmpeg picks the container from the file name's extension, here ".avi".
    avformat_alloc_output_context2(&oc, nullptr, nullptr, path.c_str());
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    AVCodecContext* enc = avcodec_alloc_context3(codec);
    enc->width = 640;
    enc->height = 480;
    enc->pix_fmt = AV_PIX_FMT_YUV420P;
    enc->time_base = AVRational{1, 25};
    enc->framerate = AVRational{25, 1};
    enc->gop_size = 12;
    enc->bit_rate = 2'000'000;
    // Containers that want codec headers up front need this flag set before avcodec_open2, so the
    // encoder puts them in extradata.
    if (oc->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    avcodec_open2(enc, codec, nullptr);
    AVStream* st = avformat_new_stream(oc, nullptr);
    // Copied after avcodec_open2 so the stream gets the extradata the open produced.
    avcodec_parameters_from_context(st->codecpar, enc);
    // avformat_write_header may change the stream's time base, which is why drain rescales every
    // packet from the encoder's time base.
    st->time_base = enc->time_base;
    avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (avformat_write_header(oc, nullptr) < 0) std::abort();
    AVFrame* f = av_frame_alloc();
    f->format = enc->pix_fmt;
    f->width = 640;
    f->height = 480;
    av_frame_get_buffer(f, 0);
    AVPacket* pkt = av_packet_alloc();
    // Pulls every packet the encoder has ready; the loop ends when it needs more input or, after
    // the flush, when it reaches end of stream.
    auto drain = [&] {
        while (avcodec_receive_packet(enc, pkt) == 0) {
            // A zero duration is set to one tick (1/25 s) before the rescale, so the muxer never
            // gets a zero duration.
            if (pkt->duration == 0) pkt->duration = 1;
            av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
            pkt->stream_index = 0;
            av_interleaved_write_frame(oc, pkt);
        }
    };
    for (int i = 0; i < kFrames; ++i) {
        // The encoder may still hold a reference to the last frame's buffer; without this, the
        // writes below could change a frame it has not finished with.
        av_frame_make_writable(f);
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                // A 100 x 150 block of luma 235 (the top of video-range luma) that moves 8 pixels
                // right per frame.
                const bool box = x >= 100 + i * 8 && x < 200 + i * 8 && y >= 150 && y < 300;
                // A panning texture with detail at every scale, as filmed scenes have.
                const int u = x + i * 3, v = y + i;
                // texture is 0 to 63, so a background pixel is 40 + up to 126 + up to 63, at most
                // 229: always below the box's 235 and within a byte.
                const int texture = ((u * u / 64 + v * 5) ^ (u * v / 32)) & 0x3F;
                f->data[0][y * f->linesize[0] + x] =
                    static_cast<uint8_t>(box ? 235 : 40 + texture * 2 + ((u + v) & 0x3F));
            }
        // In YUV420P each chroma plane is half the luma size in each direction: 320 x 240.
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) {
                f->data[1][y * f->linesize[1] + x] = static_cast<uint8_t>((x * 2 + i) & 0xFF);
                // The mask wraps negative values: y = 0, i = 5 gives -5 & 0xFF = 251.
                f->data[2][y * f->linesize[2] + x] = static_cast<uint8_t>((y * 2 - i) & 0xFF);
            }
        f->pts = i;
        avcodec_send_frame(enc, f);
        drain();
    }
    // A null frame tells the encoder the stream has ended, so the drain that follows collects the
    // packets it still held.
    avcodec_send_frame(enc, nullptr);
    drain();
    // The trailer is written while the file is still open; only then is the pb closed and the
    // context freed.
    av_write_trailer(oc);
    avio_closep(&oc->pb);
    av_packet_free(&pkt);
    av_frame_free(&f);
    avcodec_free_context(&enc);
    avformat_free_context(oc);
}

const fs::path& folder() {
    // The function-local static builds all three files once, on the first call. The benchmarks
    // call it before their timed loops, so file creation is never timed. Any failure aborts the
    // run.
    static const fs::path dir = [] {
        const fs::path d = fs::temp_directory_path() / "lumivo-bench-video";
        fs::create_directories(d);
        makeClip((d / "clip.avi").string());
        lumivo::video::Decoder decoder;
        if (!decoder.open((d / "clip.avi").string())) std::abort();
        // The animation a 320 x 240 full-colour window gets from it.
        if (!lumivo::video::convertVideoToAnx(decoder, (d / "clip.anx").string(), 320, 240, 119, 1))
            std::abort();
        // Flat graphics as signs show them: a box and a bar moving over one colour.
        lumivo::anx::Writer w;
        if (!w.create((d / "graphics.anx").string(), 320, 240, 119)) std::abort();
        // 100 frames: the box moves 3 pixels right and the bar 1 pixel up per frame, starting at y
        // = 200.
        for (int i = 0; i < 100; ++i) {
            lumivo::Surface s(320, 240, lumivo::Rgb{0, 0, 80});
            s.fillRect(i * 3, 60, 40, 40, lumivo::Rgb{255, 255, 0});
            s.fillRect(0, 200 - i, 320, 8, lumivo::Rgb{255, 0, 0});
            if (!w.addFrame(s, 40)) std::abort();
        }
        if (!w.finish()) std::abort();
        return d;
    }();
    return dir;
}

std::string clip() {
    return (folder() / "clip.avi").string();
}
// 0: the clip's animation (video pictures), 1: flat graphics.
std::string animation(int64_t which) {
    // Any value other than 0 selects the graphics file.
    return (folder() / (which == 0 ? "clip.anx" : "graphics.anx")).string();
}

// FFmpeg alone: open, then decode every frame (no pixel conversion).
void BM_DecodeOnly(benchmark::State& state) {
    // Resolved before the loop so that building the clip stays outside the timing.
    const std::string path = clip();
    int frames = 0;
    for (auto _ : state) {
        // Constructed and opened inside the loop, so opening the file counts in every iteration.
        lumivo::video::Decoder d;
        if (!d.open(path)) state.SkipWithError("cannot open the clip");
        frames = 0;
        // Counts each call that returns 1; any other result ends the clip.
        while (d.decodeOnly() == 1)
            ++frames;
    }
    // frames holds the count from the last iteration. Items per second then reads as frames per
    // second.
    state.counters["frames"] = frames;
    state.SetItemsProcessed(state.iterations() * frames);
}
BENCHMARK(BM_DecodeOnly)->Unit(benchmark::kMillisecond);

// The movie renderer: open, then every frame decoded, converted to RGB and fitted (zoom) into
// the window.
void BM_DecodeAndFit(benchmark::State& state) {
    lumivo::tagPrgItem item{};
    item.level = lumivo::LEVEL_ACTOR;
    item.actor.ACTTYPE = lumivo::ACT_MOVIE;
    item.actor.SHOWMODE = 1;
    lumivo::SetFieldText(item.actor.MEDIA, clip());
    // The window size comes from the Args pairs, e.g. 128 x 64.
    const int w = int(state.range(0)), h = int(state.range(1));
    int frames = 0;
    for (auto _ : state) {
        auto source = lumivo::video::makeMovieSource();
        frames = 0;
        if (source->load(item, w, h, 119) != lumivo::kLoadAnimation)
            state.SkipWithError("cannot load the clip");
        // A do-while, because load already yields the first page; nextPage returning false after
        // the last page ends the count.
        do {
            ++frames;
            // Keeps the converted picture observable, so its conversion cannot be optimised away.
            benchmark::DoNotOptimize(source->page().image.data());
        } while (source->nextPage());
    }
    state.counters["frames"] = frames;
    state.SetItemsProcessed(state.iterations() * frames);
}
BENCHMARK(BM_DecodeAndFit)
    ->Args({640, 480})
    ->Args({320, 240})
    ->Args({128, 64})
    ->Unit(benchmark::kMillisecond);

// The animation file's bytes, read whole.
void BM_ReadAnxBytes(benchmark::State& state) {
    const std::string path = animation(state.range(0));
    for (auto _ : state) {
        // A new string in each iteration, so every read starts from an empty buffer.
        std::string bytes;
        benchmark::DoNotOptimize(lumivo::readWholeFile(path, 1u << 30, bytes).ok);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["bytes"] = double(fs::file_size(path));
}
BENCHMARK(BM_ReadAnxBytes)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Every frame of the animation file loaded and decoded into a picture.
void BM_ReadAnxFrames(benchmark::State& state) {
    const std::string path = animation(state.range(0));
    uint32_t frames = 0;
    for (auto _ : state) {
        lumivo::anx::Reader r;
        // The file is loaded inside the loop, so reading it counts toward the frame timing.
        if (!r.loadFile(path)) state.SkipWithError("cannot load the animation");
        frames = r.frameCount();
        // One surface is reused for every frame, and each call to frame overwrites it.
        lumivo::Surface f;
        uint32_t delay = 0;
        for (uint32_t i = 0; i < frames; ++i) {
            if (!r.frame(i, f, delay)) state.SkipWithError("bad frame");
            benchmark::DoNotOptimize(f.data());
        }
    }
    state.counters["frames"] = frames;
}
BENCHMARK(BM_ReadAnxFrames)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    lumivo::bench::MedianCollector c;
    // The collector receives every result as it is reported, so medians can be looked up by
    // benchmark name once the run is done.
    benchmark::RunSpecifiedBenchmarks(&c);
    benchmark::Shutdown();
    const double decode = c.median("BM_DecodeOnly");
    std::printf("\nsummary (CPU time, medians of this run):\n");
    for (const char* name :
         {"BM_DecodeAndFit/640/480", "BM_DecodeAndFit/320/240", "BM_DecodeAndFit/128/64"}) {
        const double t = c.median(name);
        // These checks skip a line when either median is not positive, which also avoids dividing
        // by zero.
        if (decode > 0 && t > 0)
            std::printf("  %s: %.2f ms per clip, %.2fx decoding alone (%.2f ms; goal 1.5x)\n", name,
                        t / 1e6, t / decode, decode / 1e6);
    }
    for (const char* which : {"0", "1"}) {
        // Names carry the argument as a suffix, as Google Benchmark gives them, e.g.
        // "BM_ReadAnxBytes/0".
        const double bytes = c.median(std::string("BM_ReadAnxBytes/") + which);
        const double frames = c.median(std::string("BM_ReadAnxFrames/") + which);
        if (bytes > 0 && frames > 0)
            std::printf("  .anx frames read (%s): %.3f ms, %.2fx reading the file's bytes (%.3f "
                        "ms; goal 3x)\n",
                        which[0] == '0' ? "video pictures" : "flat graphics", frames / 1e6,
                        frames / bytes, bytes / 1e6);
    }
    return 0;
}
