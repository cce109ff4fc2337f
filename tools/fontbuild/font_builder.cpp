/*
 * Builds the controller's font files: for each requested set it queues one job per output file,
 * and each job renders a table of code points into fixed-size cells and returns the file's bytes.
 * Two-byte sets get their code points by converting every two-byte code through iconv; single-byte
 * sets use printable ASCII or CP1252. A pool of threads, each with its own Rasterizer and so its
 * own FreeType library and faces, takes jobs off a shared counter and writes each file atomically.
 * Rasterizer tries bitmap strikes first, then the outline face, whose size and baseline it caches
 * per cell shape.
 */
#include "tools/fontbuild/font_builder.h"

#include "base/file_access.h"
#include "controller/fonts/code_index.h"
#include "controller/fonts/font_files.h"
#include "controller/fonts/font_types.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <ft2build.h>
#include <functional>
#include <iconv.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <png.h>
#include <thread>
#include FT_FREETYPE_H

namespace lumivo::fontbuild {

namespace {

// ---- code points of each set

// Converts one character of a charset to its first Unicode code point; 0 when it has none.
class CodeConverter {
public:
    // iconv_open returns (iconv_t)-1 when the charset pair is unknown; ok() tests for that, and
    // the destructor closes only an opened descriptor.
    explicit CodeConverter(const char* charset) : cd_(iconv_open("UTF-32LE", charset)) {}
    ~CodeConverter() {
        if (ok()) iconv_close(cd_);
    }
    CodeConverter(const CodeConverter&) = delete;
    CodeConverter& operator=(const CodeConverter&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    char32_t convert(const std::string& bytes) {
        if (!ok()) return 0;
        // Resets the shift state so each call converts its bytes on their own, unaffected by the
        // previous call.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char in[4];
        std::memcpy(in, bytes.data(), std::min<size_t>(bytes.size(), sizeof in));
        char out[64];
        char* inp = in;
        char* outp = out;
        size_t inLeft = bytes.size(), outLeft = sizeof out;
        // Fails on an invalid sequence or when bytes are left over, such as a lead byte whose
        // trail byte does not complete a character.
        if (iconv(cd_, &inp, &inLeft, &outp, &outLeft) == static_cast<size_t>(-1) || inLeft != 0)
            return 0;
        iconv(cd_, nullptr, nullptr, &outp, &outLeft); // flush a pending character
        // Fewer than four output bytes means no whole UTF-32 unit was produced.
        if (outp - out < 4) return 0;
        const auto* u = reinterpret_cast<const unsigned char*>(out);
        // Assembles the first code point little-endian: output 0x41 0x00 0x00 0x00 gives U+0041;
        // any further code points the conversion produced are ignored.
        return static_cast<char32_t>(u[0] | u[1] << 8 | u[2] << 16 | u[3] << 24);
    }

private:
    iconv_t cd_;
};

// Glyph index -> code point for a two-byte set, by walking every two-byte code.
std::vector<char32_t> twoByteTable(int glyphs, int skip, int (*index)(uint32_t),
                                   std::initializer_list<const char*> charsets) {
    // Entries stay 0 where no charset maps a code; the first skip entries are never written, so
    // they render as empty cells.
    std::vector<char32_t> table(static_cast<size_t>(glyphs + skip), 0);
    std::vector<std::unique_ptr<CodeConverter>> converters;
    for (const char* c : charsets) {
        auto conv = std::make_unique<CodeConverter>(c);
        // Charsets iconv does not know are dropped; with none left, the table is all zeros.
        if (conv->ok()) converters.push_back(std::move(conv));
    }
    // Only codes whose first byte has its high bit set are tried; index returns a negative number
    // for codes outside the set.
    for (uint32_t code = 0x8000; code <= 0xFFFF; ++code) {
        const int i = index(code);
        if (i < 0) continue;
        const std::string bytes{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
        for (auto& conv : converters) {
            // Charsets are tried in the order given, and the first that yields a code point wins.
            if (char32_t cp = conv->convert(bytes)) {
                table[static_cast<size_t>(i + skip)] = cp;
                break;
            }
        }
    }
    return table;
}

// ---- FreeType

struct FtLibrary {
    FT_Library lib = nullptr;
    // lib starts null; Rasterizer::open treats a null lib as FreeType having failed to start.
    FtLibrary() { FT_Init_FreeType(&lib); }
    ~FtLibrary() {
        if (lib) FT_Done_FreeType(lib);
    }
    FtLibrary(const FtLibrary&) = delete;
    FtLibrary& operator=(const FtLibrary&) = delete;
};

struct FtFace {
    FT_Face face = nullptr;
    FtFace() = default;
    ~FtFace() {
        if (face) FT_Done_Face(face);
    }
    FtFace(const FtFace&) = delete;
    FtFace& operator=(const FtFace&) = delete;
};

std::unique_ptr<FtFace> openFace(FT_Library lib, const std::filesystem::path& path, int index,
                                 std::string& error) {
    auto f = std::make_unique<FtFace>();
    // Returns null with error set when FreeType cannot open the file or the face index in it.
    if (FT_New_Face(lib, path.c_str(), index, &f->face) != 0) {
        error = "cannot open font " + path.string();
        return nullptr;
    }
    // Selects the Unicode charmap so FT_Get_Char_Index and FT_Load_Char take the code points from
    // the tables; its result is not checked.
    FT_Select_Charmap(f->face, FT_ENCODING_UNICODE);
    return f;
}

// A cell to fill: width x height dots; full-width cells hold ideographs; left-aligned cells keep
// the glyph at the left edge and report its advance (the proportional ".vxf" cells).
struct Cell {
    int width;
    int height;
    bool fullWidth;
    bool leftAligned;
};

// Bits of a rendered glyph, one byte a dot, with where its top-left dot lies from the pen.
struct Rendered {
    int left = 0, top = 0, width = 0, rows = 0, advance = 0;
    std::vector<uint8_t> dots;
};

bool renderLoaded(FT_GlyphSlot slot, Rendered& r) {
    // Glyphs loaded from bitmap strikes are already bitmaps; outline glyphs are rendered to 1-bit
    // here.
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0)
        return false;
    const FT_Bitmap& bm = slot->bitmap;
    r.left = slot->bitmap_left;
    r.top = slot->bitmap_top;
    r.width = static_cast<int>(bm.width);
    r.rows = static_cast<int>(bm.rows);
    // The advance is 26.6 fixed point, rounded to whole dots: 608 (9.5 dots) becomes (608 + 32) >>
    // 6 = 10.
    r.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    r.dots.assign(static_cast<size_t>(r.width * r.rows), 0);
    for (int y = 0; y < r.rows; ++y) {
        const unsigned char* row = bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch;
        for (int x = 0; x < r.width; ++x) {
            bool on = false;
            // Mono rows pack eight dots a byte, most significant bit first; grey dots count as on
            // from 128; any other pixel mode leaves every dot off.
            if (bm.pixel_mode == FT_PIXEL_MODE_MONO)
                on = (row[x >> 3] >> (7 - (x & 7))) & 1;
            else if (bm.pixel_mode == FT_PIXEL_MODE_GRAY)
                on = row[x] >= 128;
            r.dots[static_cast<size_t>(y * r.width + x)] = on;
        }
    }
    return true;
}

// Places a rendered glyph in its cell: the pen at x0 and the baseline, shifted back inside the
// cell where it sticks out but fits, clipped where it does not fit.
int placeGlyph(const Rendered& r, const Cell& cell, int penX, int baseline, uint8_t* out) {
    // out holds rows of bpr bytes, with dots stored most significant bit first.
    const int bpr = rowBytes(cell.width);
    int x = penX + r.left;
    int y = baseline - r.top;
    // A glyph hanging below the cell is lifted; if it is taller than the cell, the clamp to 0
    // keeps its top and the bottom rows are clipped.
    if (y + r.rows > cell.height) y = cell.height - r.rows;
    if (y < 0) y = 0;
    // Left-aligned cells confine the glyph to its own advance, held between 1 and the cell width:
    // pen 0, left 2, width 6 and advance 7 give x 2, moved back to 1.
    const int limit = cell.leftAligned ? std::max(1, std::min(cell.width, r.advance)) : cell.width;
    if (x + r.width > limit) x = limit - r.width;
    if (x < 0) x = 0;
    for (int j = 0; j < r.rows; ++j) {
        const int cy = y + j;
        if (cy < 0 || cy >= cell.height) continue;
        for (int i = 0; i < r.width; ++i) {
            const int cx = x + i;
            if (cx < 0 || cx >= cell.width || !r.dots[static_cast<size_t>(j * r.width + i)])
                continue;
            // Dots are ORed in, so out must start zeroed; cx 10 sets byte 1 with mask 0x20.
            out[cy * bpr + (cx >> 3)] |= static_cast<uint8_t>(0x80u >> (cx & 7));
        }
    }
    // The advance is returned whatever was clipped; makeVxf stores it as the character's width.
    return r.advance;
}

// Renders code points into cells with one set of faces; one per thread.
class Rasterizer {
public:
    // Each Rasterizer owns its own FreeType library and faces, so one instance serves one thread.
    // The main font must be scalable, the ascii font is opened only when given, and every bitmap
    // font must have at least one strike; the first failure stops with error set.
    bool open(const FontBuildOptions& o, std::string& error) {
        if (!ft_.lib) {
            error = "FreeType did not start";
            return false;
        }
        main_ = openFace(ft_.lib, o.ttf, o.ttfFace, error);
        if (!main_ || !scalable(*main_, o.ttf, error)) return false;
        if (!o.asciiTtf.empty()) {
            ascii_ = openFace(ft_.lib, o.asciiTtf, o.asciiTtfFace, error);
            if (!ascii_ || !scalable(*ascii_, o.asciiTtf, error)) return false;
        }
        for (const auto& p : o.bitmapFonts) {
            auto f = openFace(ft_.lib, p, 0, error);
            if (!f) return false;
            if (f->face->num_fixed_sizes == 0) {
                error = "no bitmap strike in " + p.string();
                return false;
            }
            bitmaps_.push_back(std::move(f));
        }
        return true;
    }

    // Fills out (rows of ceil(width / 8) bytes, zeroed by the caller) with the code point's
    // glyph; returns the advance in dots, or -1 when no font has the glyph.
    int render(char32_t cp, const Cell& cell, uint8_t* out) {
        // Code point 0 marks a table entry that no charset mapped.
        if (cp == 0) return -1;
        // Bitmap fonts are tried in the order passed, and the first with a fitting strike and the
        // glyph wins.
        for (auto& b : bitmaps_) {
            const int strike = fittingStrike(b->face, cell);
            if (strike < 0 || FT_Get_Char_Index(b->face, cp) == 0) continue;
            FT_Select_Size(b->face, strike);
            if (FT_Load_Char(b->face, cp, FT_LOAD_RENDER | FT_LOAD_MONOCHROME) != 0) continue;
            Rendered r;
            if (!renderLoaded(b->face->glyph, r)) continue;
            const FT_Size_Metrics& m = b->face->size->metrics;
            const int ascent = static_cast<int>(m.ascender >> 6);
            const int lineHeight = static_cast<int>((m.ascender - m.descender) >> 6);
            // Centres the strike's line in the cell: height 16, line height 14 and ascent 12 give
            // baseline 1 + 12 = 13.
            const int baseline = std::max(0, (cell.height - lineHeight) / 2) + ascent;
            return placeGlyph(r, cell, penX(cell, r.advance), baseline, out);
        }
        // The ascii outline font, when given, serves every cell that is not full-width.
        FT_Face face = (!cell.fullWidth && ascii_) ? ascii_->face : main_->face;
        if (FT_Get_Char_Index(face, cp) == 0) return -1;
        const Layout& l = layout(face, cell);
        // The pixel size is set on every call because one face renders all cell sizes.
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(l.ppem));
        if (FT_Load_Char(face, cp, FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0) return -1;
        Rendered r;
        if (!renderLoaded(face->glyph, r)) return -1;
        return placeGlyph(r, cell, penX(cell, r.advance), l.baseline, out);
    }

private:
    static bool scalable(const FtFace& f, const std::filesystem::path& path, std::string& error) {
        if (FT_IS_SCALABLE(f.face)) return true;
        error = path.string() + " is not an outline font (pass bitmap fonts with --bdf)";
        return false;
    }

    struct Layout {
        int ppem;
        int baseline;
    };

    static int penX(const Cell& cell, int advance) {
        // Glyphs in cells that are not left-aligned are centred by their advance: cell width 8 and
        // advance 5 give pen 1.
        return cell.leftAligned ? 0 : std::max(0, (cell.width - advance) / 2);
    }

    // The tallest strike not taller than the cell and not much shorter, whose characters fit
    // the cell's width (and fill a full-width cell).
    static int fittingStrike(FT_Face face, const Cell& cell) {
        int best = -1;
        for (int i = 0; i < face->num_fixed_sizes; ++i) {
            const FT_Bitmap_Size& s = face->available_sizes[i];
            const int charWidth = cell.leftAligned ? cell.height / 2 : cell.width;
            // The height must lie between the cell height minus max(1, height / 8) and the cell
            // height: 14 to 16 for a 16-dot cell.
            if (s.height > cell.height || s.height < cell.height - std::max(1, cell.height / 8))
                continue;
            // charWidth is half the height for left-aligned cells, whose width equals their
            // height; a full-width cell also needs a strike at least three quarters as wide as the
            // cell, 12 of 16 dots.
            if (s.width > charWidth || (cell.fullWidth && s.width * 4 < cell.width * 3)) continue;
            // The tallest passing strike wins, and of equal heights the first is kept; -1 means
            // none fits.
            if (best < 0 || s.height > face->available_sizes[best].height) best = i;
        }
        return best;
    }

    // Size and baseline of an outline face for a kind of cell, worked out once.
    const Layout& layout(FT_Face face, const Cell& cell) {
        const auto key = std::make_tuple(face, cell.width, cell.height, cell.fullWidth);
        auto it = layouts_.find(key);
        if (it != layouts_.end()) return it->second;
        // The defaults are ppem equal to the cell height and a baseline at seven eighths of it (14
        // for 16 dots); a full-width cell keeps them when no probe character renders.
        Layout l{cell.height, cell.height * 7 / 8};
        if (cell.fullWidth) {
            // Centre a full-width ideograph's ink vertically.
            l.ppem = cell.height;
            FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(l.ppem));
            Rendered r;
            const char32_t probes[] = {U'\u56FD', U'\u65E5', U'\u53E3'};
            for (char32_t p : probes) {
                if (FT_Get_Char_Index(face, p) == 0 ||
                    FT_Load_Char(face, p, FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0 ||
                    !renderLoaded(face->glyph, r))
                    continue;
                // The first probe the face has sets the baseline so its ink sits centred: height
                // 16, 14 rows and top 13 give 13 + 1 = 14.
                l.baseline = r.top + (cell.height - r.rows) / 2;
                break;
            }
        } else {
            // Fit the face's line (ascender to descender) to the height and the widest of a few
            // wide letters to the width.
            const double em = face->units_per_EM ? face->units_per_EM : 1000;
            const double ascender = face->ascender, descender = -face->descender;
            // The line is held at half an em or more, so tiny ascender and descender values cannot
            // inflate the size.
            const double line = std::max(ascender + descender, em * 0.5);
            double widest = 0;
            // Advances are read unscaled, in font units, like em and line.
            for (char32_t c : {U'M', U'W', U'@', U'0', U'm'}) {
                if (FT_Load_Char(face, c, FT_LOAD_NO_SCALE) == 0)
                    widest =
                        std::max(widest, static_cast<double>(face->glyph->metrics.horiAdvance));
            }
            const int charWidth = cell.leftAligned ? cell.height / 2 : cell.width;
            // ppem is the smaller of two sizes: the one that fits the line in the height, and the
            // one that fits the widest letter in charWidth plus half a dot. With em 1000, ascender
            // 800, descender 200, widest 600, height 16 and charWidth 8, that is min(16, 14.17),
            // floored to 14.
            double ppem = cell.height * em / line;
            if (widest > 0) ppem = std::min(ppem, (charWidth + 0.5) * em / widest);
            l.ppem = std::max(4, static_cast<int>(std::floor(ppem)));
            const double used = l.ppem * line / em;
            // Centres the used line and puts the baseline one scaled ascender below its top:
            // lround((16 - 14) / 2 + 14 * 0.8) = 11.
            l.baseline =
                static_cast<int>(std::lround((cell.height - used) / 2 + l.ppem * ascender / em));
        }
        // std::map keeps its entries in place, so the returned reference stays valid while later
        // layouts are added.
        return layouts_.emplace(key, l).first->second;
    }

    FtLibrary ft_;
    std::unique_ptr<FtFace> main_, ascii_;
    std::vector<std::unique_ptr<FtFace>> bitmaps_;
    std::map<std::tuple<FT_Face, int, int, bool>, Layout> layouts_;
};

// ---- writing files

bool writeFileAtomically(const std::filesystem::path& path, const std::vector<uint8_t>& bytes,
                         std::string& error) {
    // Qualified so it calls the library function rather than this function of the same name,
    // adapting its Status to a bool and an error string.
    const lumivo::Status written = lumivo::writeFileAtomically(
        path, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    if (!written) error = written.error;
    return written.ok;
}

// One file to make.
struct Job {
    std::string name;
    std::size_t weight; // bytes, to start the big ones first
    // make fills the report and the file's bytes and returns false on failure; it runs on a worker
    // thread with that worker's Rasterizer.
    std::function<bool(Rasterizer&, BuiltFile&, std::vector<uint8_t>&)> make;
};

// Renders a table of code points into consecutive glyphs of a cell.
void renderCells(Rasterizer& r, const std::vector<char32_t>& cps, const Cell& cell,
                 std::size_t glyphBytes, uint8_t* out, BuiltFile& report) {
    for (std::size_t i = 0; i < cps.size(); ++i) {
        ++report.glyphs;
        // Every cell counts toward glyphs; drawn counts only the cells a font supplied.
        if (r.render(cps[i], cell, out + i * glyphBytes) >= 0) ++report.drawn;
    }
}

std::vector<char32_t> asciiCodePoints() {
    std::vector<char32_t> cps;
    // 95 printable ASCII characters.
    for (char32_t c = 32; c <= 126; ++c)
        cps.push_back(c);
    return cps;
}

std::vector<char32_t> extendedCodePoints() {
    std::vector<char32_t> cps;
    CodeConverter cp1252("CP1252");
    // 224 entries, one per byte from 32 to 255; bytes CP1252 leaves undefined, or every byte from
    // 128 when CP1252 is unavailable, map to 0 and stay empty.
    for (uint32_t c = 32; c <= 255; ++c) {
        if (c < 127)
            cps.push_back(c);
        else if (c == 127)
            cps.push_back(U'\u00B0'); // 127 is the degree sign in every single-byte font
        else
            cps.push_back(cp1252.convert(std::string(1, static_cast<char>(c))));
    }
    return cps;
}

// The ".vxf" file: magic, range byte 1 (224 characters), u16 1 at 16, header at 32 (name and
// size mask), then one block per size (widths, then square glyphs).
bool makeVxf(Rasterizer& r, const std::string& fontName, BuiltFile& report,
             std::vector<uint8_t>& out) {
    const auto cps = extendedCodePoints();
    constexpr uint32_t header = 32;
    // The 32-byte front and the 18-byte header start zeroed, so the name is zero-padded to 16
    // bytes.
    out.assign(header + 18, 0);
    std::memcpy(out.data(), "VXWM", 4);
    out[4] = 1;
    out[17] = 1;
    // Stores the header offset 32 in four bytes, most significant first.
    out[18] = 0, out[19] = 0, out[20] = 0, out[21] = header;
    std::memcpy(out.data() + header, fontName.data(), std::min<std::size_t>(fontName.size(), 16));
    out[header + 16] = 0x00;
    out[header + 17] = 0xFF; // every size
    for (int s = 0; s < kFontSizeCount; ++s) {
        const FontSize& size = kFontSizes[static_cast<std::size_t>(s)];
        // Square cells of the size's height, left-aligned, so each glyph reports its own width.
        const Cell cell{size.height, size.height, false, true};
        const std::size_t widthsAt = out.size();
        const auto glyphBytes = static_cast<std::size_t>(size.doubleBytes);
        // Each size appends a block: one width byte per character, then the glyphs, doubleBytes
        // each.
        out.resize(widthsAt + cps.size() * (glyphBytes + 1), 0);
        // Taken after the resize, since resizing may move the buffer.
        uint8_t* glyphs = out.data() + widthsAt + cps.size();
        for (std::size_t i = 0; i < cps.size(); ++i) {
            ++report.glyphs;
            int advance = r.render(cps[i], cell, glyphs + i * glyphBytes);
            if (advance >= 0)
                ++report.drawn;
            else
                advance = size.singleWidth; // an empty cell of the usual width
            // Widths are clamped to 1 through the height, so an advance of 0 is stored as 1.
            out[widthsAt + i] = static_cast<uint8_t>(std::clamp(advance, 1, size.height));
        }
    }
    return true;
}

} // namespace

const std::vector<std::string>& fontSetNames() {
    static const std::vector<std::string> names = {"asc",   "gb",  "gbex", "big",
                                                   "hkscs", "ksc", "sjis", "vxf"};
    return names;
}

FontBuildResult buildFonts(const FontBuildOptions& o) {
    FontBuildResult result;
    if (o.variant < 0 || o.variant > 7) {
        result.error = "the variant must be 0 to 7";
        return result;
    }
    // Every requested set name must be known before any work starts.
    for (const auto& s : o.sets) {
        if (std::find(fontSetNames().begin(), fontSetNames().end(), s) == fontSetNames().end()) {
            result.error = "unknown font set " + s;
            return result;
        }
    }
    // An empty sets list means every set.
    auto wanted = [&](const char* set) {
        return o.sets.empty() || std::find(o.sets.begin(), o.sets.end(), set) != o.sets.end();
    };
    {
        // Fail early on fonts that do not open.
        Rasterizer probe;
        if (!probe.open(o, result.error)) return result;
    }
    std::error_code ec;
    // The error from create_directories is ignored; is_directory decides, so an existing folder
    // passes.
    std::filesystem::create_directories(o.outDir, ec);
    if (!std::filesystem::is_directory(o.outDir, ec)) {
        result.error = "cannot create " + o.outDir.string();
        return result;
    }

    std::vector<Job> jobs;
    const int variant = o.variant;
    if (wanted("asc")) {
        // Sizes 0 to 4 share one asc file of kAscFileBytes, with each size's glyphs written at its
        // ascOffset.
        jobs.push_back({FontFileBaseName("asc", 0, variant), kAscFileBytes,
                        [](Rasterizer& r, BuiltFile& rep, std::vector<uint8_t>& out) {
                            out.assign(kAscFileBytes, 0);
                            const auto cps = asciiCodePoints();
                            for (int s = 0; s <= 4; ++s) {
                                const FontSize& size = kFontSizes[static_cast<std::size_t>(s)];
                                renderCells(r, cps, {size.singleWidth, size.height, false, false},
                                            static_cast<std::size_t>(size.singleBytes),
                                            out.data() + size.ascOffset, rep);
                            }
                            return true;
                        }});
        // Sizes 5 to 7 each get a file of their own; size is copied into the lambda, since the
        // jobs run after this loop.
        for (int s = 5; s <= 7; ++s) {
            const FontSize size = kFontSizes[static_cast<std::size_t>(s)];
            jobs.push_back(
                {FontFileBaseName("asc", s, variant),
                 static_cast<std::size_t>(size.singleBytes) * kAscGlyphCount,
                 [size](Rasterizer& r, BuiltFile& rep, std::vector<uint8_t>& out) {
                     out.assign(static_cast<std::size_t>(size.singleBytes) * kAscGlyphCount, 0);
                     renderCells(r, asciiCodePoints(),
                                 {size.singleWidth, size.height, false, false},
                                 static_cast<std::size_t>(size.singleBytes), out.data(), rep);
                     return true;
                 }});
        }
    }

    struct TwoByteSet {
        const char* prefix;
        int glyphs;
        int skip;
        int (*index)(uint32_t);
        std::initializer_list<const char*> charsets;
    };
    const TwoByteSet sets[] = {
        {"gb", kGb2312Glyphs, 0, gb2312Index, {"GBK"}},
        {"gbex", kGbkExtGlyphs, 0, gbkExtIndex, {"GBK"}},
        {"big", kBig5Glyphs, 0, big5Index, {"BIG5-HKSCS", "BIG5"}},
        {"hkscs", kHkscsGlyphs, 0, hkscsIndex, {"BIG5-HKSCS"}},
        {"ksc", kKsc5601Glyphs, 0, ksc5601Index, {"CP949", "UHC"}},
        {"sjis", kSjisGlyphs, kSjisFileSkip, sjisIndex, {"CP932", "SHIFT_JIS"}},
    };
    std::vector<std::shared_ptr<const std::vector<char32_t>>> tables;
    // Each wanted set's table is built once here, before the threads start, and shared read-only
    // by its seven size jobs through the shared_ptr each lambda copies.
    for (const auto& set : sets) {
        if (!wanted(set.prefix)) continue;
        auto table = std::make_shared<const std::vector<char32_t>>(
            twoByteTable(set.glyphs, set.skip, set.index, set.charsets));
        for (int s = 1; s <= 7; ++s) {
            const FontSize size = kFontSizes[static_cast<std::size_t>(s)];
            jobs.push_back(
                {FontFileBaseName(set.prefix, s, variant),
                 table->size() * static_cast<std::size_t>(size.doubleBytes),
                 [table, size](Rasterizer& r, BuiltFile& rep, std::vector<uint8_t>& out) {
                     const auto bytes = static_cast<std::size_t>(size.doubleBytes);
                     out.assign(table->size() * bytes, 0);
                     // Full-width cells of doubleWidth by height: bitmap strikes must fill three
                     // quarters of the width, and outline glyphs get the ideograph layout.
                     renderCells(r, *table, {size.doubleWidth, size.height, true, false}, bytes,
                                 out.data(), rep);
                     return true;
                 }});
        }
    }
    if (wanted("vxf")) {
        std::string name;
        {
            // The name the style list offers: the single-byte outline font's family.
            FtLibrary ft;
            std::string err;
            auto face = openFace(ft.lib, o.asciiTtf.empty() ? o.ttf : o.asciiTtf,
                                 o.asciiTtf.empty() ? o.ttfFace : o.asciiTtfFace, err);
            // Falls back to "Latin-1" when the face does not open or has no family name.
            name = face && face->face->family_name ? face->face->family_name : "Latin-1";
        }
        jobs.push_back({VxfFileBaseName(variant), 300000,
                        [name](Rasterizer& r, BuiltFile& rep, std::vector<uint8_t>& out) {
                            return makeVxf(r, name, rep, out);
                        }});
    }

    // Heaviest first; jobs of equal weight come in no fixed order, and result.files follows this
    // order.
    std::sort(jobs.begin(), jobs.end(),
              [](const Job& a, const Job& b) { return a.weight > b.weight; });
    // Sized before the threads start, so each worker writes only the result.files entries it
    // claims, without a lock.
    result.files.resize(jobs.size());
    std::atomic<std::size_t> next{0};
    std::mutex errorMutex;
    auto worker = [&] {
        Rasterizer r;
        std::string error;
        if (!r.open(o, error)) {
            std::lock_guard lock(errorMutex);
            // Only the first error is kept; the other workers still take the remaining jobs.
            if (result.error.empty()) result.error = error;
            return;
        }
        // fetch_add hands each index to exactly one worker; a worker stops when the indices run
        // out.
        for (std::size_t i; (i = next.fetch_add(1)) < jobs.size();) {
            BuiltFile& rep = result.files[i];
            rep.name = jobs[i].name;
            std::vector<uint8_t> bytes;
            if (!jobs[i].make(r, rep, bytes) ||
                !writeFileAtomically(o.outDir / rep.name, bytes, error)) {
                std::lock_guard lock(errorMutex);
                if (result.error.empty())
                    result.error = error.empty() ? "cannot make " + rep.name : error;
                return;
            }
        }
    };
    // The calling thread is one of the workers, so jobs 4 starts three more threads; there are at
    // most 16 in all.
    const int threads = std::clamp(o.jobs, 1, 16);
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(worker);
    worker();
    for (auto& t : pool)
        t.join();
    result.ok = result.error.empty();
    return result;
}

bool writePpm(const std::filesystem::path& path, int width, int height,
              const std::vector<uint8_t>& rgb) {
    // Zero width or height is accepted and writes a header with no pixels.
    if (width < 0 || height < 0 ||
        rgb.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3)
        return false;
    // Binary PPM: a text header, then the pixel bytes as they are.
    std::string bytes = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    bytes.append(reinterpret_cast<const char*>(rgb.data()), rgb.size());
    return lumivo::writeFileAtomically(path, bytes).ok;
}

namespace {
// Appends libpng's output to the std::string given to png_set_write_fn; flushing has nothing to do
// for memory.
void appendPng(png_structp png, png_bytep data, png_size_t n) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), n);
}
void flushPng(png_structp) {}
} // namespace

bool writePng(const std::filesystem::path& path, int width, int height,
              const std::vector<uint8_t>& rgb) {
    if (width < 1 || height < 1 ||
        rgb.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3)
        return false;
    // Made in memory, then written whole: no cut-off picture on a failed write.
    std::string bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    volatile bool ok = false;
    // libpng reports errors by jumping back to this setjmp with a nonzero result, which skips the
    // writes and leaves ok false; ok is volatile so its value holds after such a jump.
    if (png && info && setjmp(png_jmpbuf(png)) == 0) {
        png_set_write_fn(png, &bytes, appendPng, flushPng);
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                     8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < height; ++y)
            png_write_row(png, rgb.data() + static_cast<std::size_t>(y) *
                                                static_cast<std::size_t>(width) * 3);
        png_write_end(png, nullptr);
        ok = true;
    }
    // Frees both structures after success and failure alike.
    png_destroy_write_struct(&png, &info);
    // The file is written only when encoding finished.
    return ok && lumivo::writeFileAtomically(path, bytes).ok;
}

} // namespace lumivo::fontbuild
