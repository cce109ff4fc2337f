#pragma once
// Writing a QTextDocument as RTF that editors and our reader take back: one font table entry
// per family and character set, one colour table entry per colour, \uN for every character
// outside ASCII with its bytes in the run's code page as the fallback.
#include <string>

class QTextDocument;

namespace lumivo::rich {

struct RtfWriteOptions {
    // \ansicpg of the output when the document does not carry one from reading RTF.
    int codePage = 1252;
};

std::string writeRtf(const QTextDocument& doc, const RtfWriteOptions& options = {});

// A normalised description of a document, one line per paragraph and run, for comparing
// documents: alignment, then each run's text with its resolved family, size in half points,
// bold, italic, underline, strike-through, colours and character set.
std::string richDocumentDump(const QTextDocument& doc);

} // namespace lumivo::rich
