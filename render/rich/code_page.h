#pragma once
// Windows code pages of RTF text, converted through iconv. RTF names a font's character set
// (\fcharsetN) rather than its code page, so both mappings live here.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace lumivo::rich {

// The code page of an RTF \fcharset value; `ansiCodePage` for ANSI (0) and DEFAULT (1), and
// for any value we do not know.
int codePageOfCharset(int charset, int ansiCodePage);
// The \fcharset that names a code page (0 for the Western pages and anything unknown).
int charsetOfCodePage(int codePage);
// True when the code page uses lead bytes (932, 936, 949, 950, 1361).
bool isDoubleByteCodePage(int codePage);

// Decodes bytes of one code page to UTF-16; a byte sequence the code page does not hold becomes
// U+FFFD and decoding goes on. Converters are opened once per code page and kept.
class CodePageDecoder {
public:
    CodePageDecoder();
    ~CodePageDecoder();
    CodePageDecoder(const CodePageDecoder&) = delete;
    CodePageDecoder& operator=(const CodePageDecoder&) = delete;

    // Appends the decoded text to `out`. An unknown code page decodes as Windows-1252.
    void decode(int codePage, std::string_view bytes, std::u16string& out);
    // The bytes of one character (a UTF-16 unit, or a surrogate pair as two units) in the code
    // page; false when the code page cannot represent it.
    bool encode(int codePage, std::u16string_view character, std::string& out);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace lumivo::rich
