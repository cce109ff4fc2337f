/*
 * Builds the tests' media files with FFmpeg's encoders. makeVideo lets the path's extension pick
 * the container and adds an MPEG-4 video stream, an MP3 stream or both. It then writes the header,
 * every video frame, silent sound and the trailer, in that order. Frame i is painted in
 * frameColor(i) and converted to YUV 4:2:0, so decoder tests can tell frames apart with near().
 * writePackets drains the encoder after each frame, a final nullptr send flushes it, and any
 * failing FFmpeg call throws through check.
 */
#include "test_media.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <cstdlib>
#include <stdexcept>

namespace lumivo::test {

namespace {

// Any negative FFmpeg result becomes a runtime_error naming the step, which ends makeVideo.
void check(int r, const char* what) {
    if (r < 0) throw std::runtime_error(std::string("test video: ") + what);
}

// Sends one frame, or nullptr to start draining. It then writes every packet the encoder has
// ready, rescaled from the encoder's time base to the stream's.
void writePackets(AVCodecContext* enc, AVStream* st, AVFormatContext* oc, AVFrame* f) {
    check(avcodec_send_frame(enc, f), "send frame");
    AVPacket* pkt = av_packet_alloc();
    while (avcodec_receive_packet(enc, pkt) == 0) {
        // Every video frame lasts one tick; without it the MP4 edit list cuts the last frame.
        if (pkt->duration == 0 && enc->codec_type == AVMEDIA_TYPE_VIDEO) pkt->duration = 1;
        av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
        pkt->stream_index = st->index;
        check(av_interleaved_write_frame(oc, pkt), "write");
    }
    av_packet_free(&pkt);
}

} // namespace

// Each channel cycles with i: frame 0 is (40, 0, 200) and frame 1 is (63, 57, 169). Red stays in
// 40 to 239 and blue in 41 to 200.
Rgb frameColor(int i) {
    return Rgb{static_cast<uint8_t>(40 + (i * 23) % 200), static_cast<uint8_t>((i * 57) % 256),
               static_cast<uint8_t>(200 - (i * 31) % 160)};
}

bool near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

void makeVideo(const std::string& path, const VideoSpec& spec) {
    AVFormatContext* oc = nullptr;
    check(avformat_alloc_output_context2(&oc, nullptr, nullptr, path.c_str()), "container");
    AVCodecContext* venc = nullptr;
    AVStream* vst = nullptr;
    if (spec.videoStream) {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
        venc = avcodec_alloc_context3(codec);
        venc->width = spec.width;
        venc->height = spec.height;
        venc->pix_fmt = AV_PIX_FMT_YUV420P;
        // One tick of the time base is one frame: 25/1 gives ticks of 1/25 s, so pts = i below
        // counts frames.
        venc->time_base = AVRational{spec.rateDenominator, spec.rateNumerator};
        venc->framerate = AVRational{spec.rateNumerator, spec.rateDenominator};
        venc->gop_size = 4;
        // A fixed quantiser of 2 replaces a bit rate, keeping coding losses small enough for
        // near's tolerance.
        venc->flags |= AV_CODEC_FLAG_QSCALE;
        venc->global_quality = FF_QP2LAMBDA * 2;
        // Containers with global headers, such as MP4, need the codec header out of band.
        if (oc->oformat->flags & AVFMT_GLOBALHEADER) venc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        check(avcodec_open2(venc, codec, nullptr), "open mpeg4");
        vst = avformat_new_stream(oc, nullptr);
        check(avcodec_parameters_from_context(vst->codecpar, venc), "video params");
        vst->time_base = venc->time_base;
    }
    AVCodecContext* aenc = nullptr;
    AVStream* ast = nullptr;
    // A spec without a video stream always gets the MP3 stream, even when audio is false.
    if (spec.audio || !spec.videoStream) {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MP3);
        if (!codec) throw std::runtime_error("test video: no MP3 encoder");
        aenc = avcodec_alloc_context3(codec);
        aenc->sample_fmt = codec->sample_fmts[0];
        aenc->sample_rate = 44100;
        av_channel_layout_default(&aenc->ch_layout, 1);
        aenc->bit_rate = 64000;
        aenc->time_base = AVRational{1, 44100};
        if (oc->oformat->flags & AVFMT_GLOBALHEADER) aenc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        check(avcodec_open2(aenc, codec, nullptr), "open mp3");
        ast = avformat_new_stream(oc, nullptr);
        check(avcodec_parameters_from_context(ast->codecpar, aenc), "audio params");
        ast->time_base = aenc->time_base;
    }
    check(avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE), "open file");
    check(avformat_write_header(oc, nullptr), "header");
    if (venc) {
        AVFrame* f = av_frame_alloc();
        f->format = venc->pix_fmt;
        f->width = venc->width;
        f->height = venc->height;
        check(av_frame_get_buffer(f, 0), "frame");
        for (int i = 0; i < spec.frames; ++i) {
            check(av_frame_make_writable(f), "writable");
            for (int y = 0; y < spec.height; ++y)
                for (int x = 0; x < spec.width; ++x) {
                    Rgb c = frameColor(i);
                    if (spec.halves) c = x < spec.width / 2 ? Rgb{c.r, 220, 30} : Rgb{c.r, 30, 220};
                    // Integer BT.601 studio-range RGB to YUV: black (0, 0, 0) gives Y = 128 / 256
                    // + 16 = 16.
                    const int Y = (66 * c.r + 129 * c.g + 25 * c.b + 128) / 256 + 16;
                    f->data[0][y * f->linesize[0] + x] = static_cast<uint8_t>(Y);
                    // U and V are 4:2:0, with one sample per 2 x 2 block taken from its top-left
                    // pixel.
                    if (x % 2 == 0 && y % 2 == 0) {
                        const int U = (-38 * c.r - 74 * c.g + 112 * c.b + 128) / 256 + 128;
                        const int V = (112 * c.r - 94 * c.g - 18 * c.b + 128) / 256 + 128;
                        f->data[1][(y / 2) * f->linesize[1] + x / 2] = static_cast<uint8_t>(U);
                        f->data[2][(y / 2) * f->linesize[2] + x / 2] = static_cast<uint8_t>(V);
                    }
                }
            f->pts = i;
            writePackets(venc, vst, oc, f);
        }
        writePackets(venc, vst, oc, nullptr);
        av_frame_free(&f);
    }
    if (aenc) {
        AVFrame* f = av_frame_alloc();
        f->nb_samples = aenc->frame_size;
        f->format = aenc->sample_fmt;
        f->sample_rate = aenc->sample_rate;
        av_channel_layout_copy(&f->ch_layout, &aenc->ch_layout);
        check(av_frame_get_buffer(f, 0), "audio frame");
        // The audio length is in hundredths of a second. Ten frames at 25/1 give 10 * 100 / 25 =
        // 40, so total = 441 * 40 = 17640 samples, which is 0.4 s at 44100 Hz.
        const int seconds100 = spec.frames * 100 * spec.rateDenominator / spec.rateNumerator;
        const int total = 441 * seconds100;
        // Only whole encoder frames are sent, so the sound can run up to one frame_size past
        // total.
        for (int done = 0; done < total; done += aenc->frame_size) {
            check(av_frame_make_writable(f), "writable");
            av_samples_set_silence(f->data, 0, f->nb_samples, 1, aenc->sample_fmt);
            f->pts = done;
            writePackets(aenc, ast, oc, f);
        }
        writePackets(aenc, ast, oc, nullptr);
        av_frame_free(&f);
    }
    check(av_write_trailer(oc), "trailer");
    avio_closep(&oc->pb);
    // avcodec_free_context does nothing for a null context, so a spec that lacks one of the
    // streams needs no check here.
    avcodec_free_context(&venc);
    avcodec_free_context(&aenc);
    avformat_free_context(oc);
}

} // namespace lumivo::test
