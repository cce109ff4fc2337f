// A 1920 x 1080 JPEG decoded and fitted into a 128 x 64 page, against decoding it alone.
#include "playbill/prg_item.h"
#include "preview/player/content_source.h"
#include "render/gui_session.h"
#include "render/picture/picture_source.h"
#include "support/median_collector.h"

#include <QImage>
#include <QImageWriter>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

std::string sampleJpeg() {
    // The lambda runs once per process; every benchmark reuses the same file.
    static const std::string path = [] {
        // The GUI application is set up before any QImage work.
        lumivo::ensureGuiApplication();
        const auto p = std::filesystem::temp_directory_path() / "lumivo-bench-1080p.jpg";
        QImage image(1920, 1080, QImage::Format_RGB888);
        // A fixed-seed linear congruential generator makes the same image on every run; bits 16 to
        // 20 give noise from 0 to 31, so the JPEG has real detail to decode.
        uint32_t state = 1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                state = state * 1103515245u + 12345u;
                const int noise = static_cast<int>((state >> 16) & 31);
                // Red follows x with added noise, green follows the row and blue the diagonal,
                // each wrapped into 0 to 255.
                image.setPixel(x, y,
                               qRgb((x / 8 + noise) & 255, (y / 4) & 255, (x + y) / 12 & 255));
            }
        QImageWriter writer(QString::fromStdString(p.string()), "jpeg");
        writer.setQuality(90);
        writer.write(image);
        return p.string();
    }();
    return path;
}

void BM_Decode(benchmark::State& state) {
    const std::string path = sampleJpeg();
    for (auto _ : state) {
        // A fresh DecodedPicture each iteration, so every read decodes into an empty picture.
        lumivo::picture::DecodedPicture picture;
        benchmark::DoNotOptimize(lumivo::picture::readPictureFile(path, picture).ok);
        benchmark::DoNotOptimize(picture.image.data());
    }
}
BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond);

void BM_DecodeAndFit(benchmark::State& state) {
    const std::string path = sampleJpeg();
    lumivo::tagPrgItem item(lumivo::LEVEL_ACTOR);
    item.actor.ACTTYPE = lumivo::ACT_IMAGE;
    // range(0) values 0 to 3 are the show modes that main labels centre, zoom, stretch and tile.
    item.actor.SHOWMODE = static_cast<uint16_t>(state.range(0));
    lumivo::SetFieldText(item.actor.MEDIA, path);
    auto source = lumivo::picture::makePictureSource();
    for (auto _ : state) {
        // Loads and fits the picture into a 128 x 64 page; the fitted page image is touched next
        // so the work is kept.
        benchmark::DoNotOptimize(source->load(item, 128, 64, 7));
        benchmark::DoNotOptimize(source->page().image.data());
    }
}
BENCHMARK(BM_DecodeAndFit)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    lumivo::bench::MedianCollector c;
    benchmark::RunSpecifiedBenchmarks(&c);
    benchmark::Shutdown();
    const double base = c.median("BM_Decode");
    // The order matches Args 0 to 3 of BM_DecodeAndFit.
    const char* modes[] = {"centre", "zoom", "stretch", "tile"};
    if (base > 0) {
        std::printf("\nsummary (CPU time, medians): decode %.2f ms\n", base / 1e6);
        for (int m = 0; m < 4; ++m) {
            const double fit = c.median("BM_DecodeAndFit/" + std::to_string(m));
            if (fit > 0)
                std::printf("  decode + fit (%s) %.2f ms = %.3f x decode (goal: under 1.10)\n",
                            modes[m], fit / 1e6, fit / base);
        }
    }
    return 0;
}
