// RTF from outside: whatever the reader makes of it, the writer writes and the reader reads
// back as the same document.
#include "render/gui_session.h"
#include "render/rich/rtf_reader.h"
#include "render/rich/rtf_writer.h"

#include <QTextDocument>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lumivo;
    ensureGuiApplication();
    QTextDocument doc;
    if (!rich::readRtf({data, size}, doc).ok) return 0;
    const std::string rtf = rich::writeRtf(doc);
    QTextDocument again;
    if (!rich::readRtf({reinterpret_cast<const uint8_t*>(rtf.data()), rtf.size()}, again).ok)
        std::abort();
    const std::string first = rich::richDocumentDump(doc);
    const std::string second = rich::richDocumentDump(again);
    if (first != second) {
        std::fprintf(stderr, "first:\n%s\nwritten:\n%s\nsecond:\n%s\n", first.c_str(), rtf.c_str(),
                     second.c_str());
        std::abort();
    }
    return 0;
}
