// font: the controller's dot-matrix fonts (glyph lookup, drawing, the missing-file check) and
// the font build.
#include "cli/cli.h"
#include "controller/fonts/code_index.h"
#include "controller/fonts/font_library.h"
#include "controller/fonts/font_setting.h"
#include "tools/fontbuild/build_options.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace lumivo::cli {

namespace {

// One instance is shared by every font subcommand through a shared_ptr that each callback
// captures. Codes and masks are kept as text so number() can parse hexadecimal forms, and attr
// defaults to "0".
struct FontArgs {
    int charset = 1;
    std::string code, attr = "0", textHex, out, asc, ext;
    fontbuild::FontBuildOptions build;
};

// Numbers in decimal or with 0x; anything else is a usage mistake.
uint32_t number(const std::string& text, const char* what) {
    // Base 0 lets strtoull read decimal, 0x hexadecimal and leading-zero octal, so "0xC4EA" gives
    // 50410. The checks reject empty text, trailing characters, range errors, anything above 32
    // bits and a leading minus, which strtoull would otherwise wrap into a large positive value.
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    if (text.empty() || *end != '\0' || errno != 0 || v > 0xFFFFFFFFull || text[0] == '-')
        throw Failure{std::string("bad ") + what + ": " + text, 2};
    return static_cast<uint32_t>(v);
}

std::unique_ptr<CDotFont> library(const Context& ctx, int charset) {
    return CreateFontLibrary(6, charset, appDir(ctx));
}

// Works out the glyph index of a code from tables alone, without opening a font file. In the
// extended ASCII set, codes 32 to 255 map to code minus 32, so 0xE9 gives 201. In every other set,
// codes below 128 use the shared "asc" table, 127 is marked builtin and control codes get -1.
nlohmann::json indexOf(int charset, uint32_t code) {
    // An index below zero means there is no glyph, and then prefix and glyph are left out of the
    // JSON.
    auto entry = [](int index, const char* prefix, int glyph) {
        nlohmann::json j{{"index", index}};
        if (index >= 0) j["prefix"] = prefix, j["glyph"] = glyph;
        return j;
    };
    if (charset == kCharsetExtendedAscii)
        return code >= 32 && code <= 255
                   ? entry(static_cast<int>(code - 32), "ascii", static_cast<int>(code - 32))
                   : entry(-1, "", 0);
    if (code < 128) {
        if (code == 127) return nlohmann::json{{"index", -1}, {"builtin", true}};
        return code >= 32 ? entry(static_cast<int>(code - 32), "asc", static_cast<int>(code - 32))
                          : entry(-1, "", 0);
    }
    int i;
    switch (charset) {
    case kCharsetAscii:
        return entry(-1, "", 0);
    // When a code is not in Big5, the HKSCS table is tried next. Its index may itself be -1.
    case kCharsetBig5:
        if ((i = big5Index(code)) >= 0) return entry(i, "big", i);
        i = hkscsIndex(code);
        return entry(i, "hkscs", i);
    case kCharsetShiftJis:
        i = sjisIndex(code);
        // The Shift-JIS glyph number is the index shifted by kSjisFileSkip, so here glyph and
        // index differ.
        return entry(i, "sjis", i + kSjisFileSkip);
    case kCharsetKsc5601:
        i = ksc5601Index(code);
        return entry(i, "ksc", i);
    default:
        // Any other set goes through GB2312 first and then through the GBK extension.
        if ((i = gb2312Index(code)) >= 0) return entry(i, "gb", i);
        i = gbkExtIndex(code);
        return entry(i, "gbex", i);
    }
}

void draw(const Context& ctx, const FontArgs& a) {
    const auto decoded = hexDecode(a.textHex);
    if (!decoded) throw Failure{"bad --text-hex: " + a.textHex, 2};
    const std::string& text = *decoded;
    const uint32_t attr = number(a.attr, "--attr");
    auto font = library(ctx, a.charset);
    // Width comes from the whole string and height from the glyph of a space at the same
    // attribute. A zero width is refused before any buffer is allocated.
    const int width = font->StringWidth(text, attr);
    const int height = font->GlyphHeight(32, attr);
    if (width < 1) throw Failure{"the text has no width to draw"};
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    // The buffer starts black (0) and the text is drawn in 0x00FFFFFF. Each 32-bit pixel is then
    // split, low byte first, into the three bytes the image writers take.
    PixelTarget target{pixels.data(), width, height, width};
    font->DrawString(target, width, 0, 0, text, attr, 0x00FFFFFF);
    std::vector<uint8_t> rgb;
    rgb.reserve(pixels.size() * 3);
    for (uint32_t p : pixels) {
        rgb.push_back(static_cast<uint8_t>(p));
        rgb.push_back(static_cast<uint8_t>(p >> 8));
        rgb.push_back(static_cast<uint8_t>(p >> 16));
    }
    const std::filesystem::path out(a.out);
    // The extension test is exact, so only lower-case .ppm and .png are accepted.
    const auto ext = out.extension().string();
    bool ok;
    if (ext == ".ppm")
        ok = fontbuild::writePpm(out, width, height, rgb);
    else if (ext == ".png")
        ok = fontbuild::writePng(out, width, height, rgb);
    else
        throw Failure{"--out must end in .ppm or .png", 2};
    if (!ok) throw Failure{"cannot write " + a.out};
    printJson({{"width", width}, {"height", height}});
}

void setup(CLI::App& root, Context& ctx) {
    auto* font = root.add_subcommand("font", "the controller's dot-matrix fonts");
    font->require_subcommand(1);
    auto args = std::make_shared<FontArgs>();

    auto* index = font->add_subcommand("index", "glyph index of a character code");
    index->add_option("--charset", args->charset, "character set (FONTLIB) 0 to 5")
        ->required()
        ->check(CLI::Range(0, 5));
    index->add_option("--code", args->code, "character code, e.g. 0xC4EA")->required();
    index->callback([args] { printJson(indexOf(args->charset, number(args->code, "--code"))); });

    auto* glyph = font->add_subcommand("glyph", "the glyph bytes of a character");
    glyph->add_option("--charset", args->charset, "character set (FONTLIB) 0 to 5")
        ->required()
        ->check(CLI::Range(0, 5));
    glyph->add_option("--code", args->code, "character code")->required();
    glyph->add_option("--attr", args->attr, "glyph attribute (size, inverse, variant)");
    glyph->callback([args, &ctx] {
        // ReadGlyph returns how many bytes it filled, and only those n bytes are hex-encoded.
        // Width and height come from a separate measurement.
        const uint32_t code = number(args->code, "--code"), attr = number(args->attr, "--attr");
        auto lib = library(ctx, args->charset);
        GlyphBuffer buffer{};
        const int n = lib->ReadGlyph(buffer, code, attr);
        const auto extent = lib->MeasureGlyph(code, attr);
        printJson({{"width", extent.width},
                   {"height", extent.height},
                   {"bytes", hexEncode({reinterpret_cast<const char*>(buffer.data()),
                                        static_cast<size_t>(n)})}});
    });

    auto* drawCmd = font->add_subcommand("draw", "draw a text white on black into an image");
    drawCmd->add_option("--charset", args->charset, "character set (FONTLIB) 0 to 5")
        ->required()
        ->check(CLI::Range(0, 5));
    drawCmd->add_option("--attr", args->attr, "glyph attribute (size, inverse, variant)");
    drawCmd->add_option("--text-hex", args->textHex, "the text's bytes in hexadecimal")->required();
    drawCmd->add_option("--out", args->out, "image file, .ppm or .png")->required();
    drawCmd->callback([args, &ctx] { draw(ctx, *args); });

    auto* check = font->add_subcommand("check", "the font setting's missing-file check");
    check->add_option("--charset", args->charset, "character set (FONTLIB)")->required();
    check->add_option("--asc", args->asc, "single-byte size mask (ASCSIZEM)")->required();
    check->add_option("--ext", args->ext, "double-byte size mask (EXTSIZEM)")->required();
    check->callback([args, &ctx] {
        // Both masks go through number(), so they may also be given in hexadecimal.
        const auto r = CheckFontFiles(appDir(ctx), args->charset, number(args->asc, "--asc"),
                                      number(args->ext, "--ext"));
        printJson({{"A", r.a}, {"B", r.b}, {"text", r.text}});
    });

    auto* build = font->add_subcommand("build", "make the font files from your own fonts");
    // addBuildOptions binds its options straight into args->build, which the callback then reads.
    fontbuild::addBuildOptions(*build, args->build);
    build->callback([args] {
        const auto r = fontbuild::buildFonts(args->build);
        if (!r.ok) throw Failure{r.error};
        nlohmann::json files = nlohmann::json::array();
        for (const auto& f : r.files)
            files.push_back({{"name", f.name}, {"glyphs", f.glyphs}, {"drawn", f.drawn}});
        printJson({{"files", files}});
    });
}

const Registrar reg("font", setup);

} // namespace

} // namespace lumivo::cli
