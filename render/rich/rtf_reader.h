#pragma once
// Reading RTF into a QTextDocument: the subset editors write (fonts, colours, bold, italic,
// underline, strike-through, sizes, highlight, alignment, paragraphs, line breaks, tabs,
// Unicode with fallbacks, text in the document's and the fonts' code pages). Anything else is
// skipped. The reader never recurses and never reads outside its input: truncated RTF gives
// what was read so far, groups nested deeper than kMaxRtfDepth lose their content, and a \binN
// longer than the rest of the input ends it.
#include <cstdint>
#include <span>
#include <string>

class QTextDocument;

namespace lumivo::rich {

inline constexpr int kMaxRtfDepth = 256;

// Char-format property that carries a run's RTF character set (\fcharsetN), so the writer
// gives its fallback bytes in the code page the text came in.
inline constexpr int kRtfCharsetProperty = 0x100000 + 1; // QTextFormat::UserProperty + 1
// Document property (QObject) that carries the document's \ansicpgN.
inline constexpr const char* kRtfCodePageProperty = "rtfCodePage";

struct RtfReadResult {
    bool ok = false;
    std::string error;
};

// Replaces the contents of `doc`. Fails (doc left empty) when the bytes do not start with
// "{\rtf" (leading white space allowed).
RtfReadResult readRtf(std::span<const uint8_t> rtf, QTextDocument& doc);

} // namespace lumivo::rich
