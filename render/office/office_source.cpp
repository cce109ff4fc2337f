/*
 * Turns office documents into something the players can draw: LibreOffice converts a document to
 * RTF or PDF in the temporary folder, under a name built from a hash of the document's folder.
 * PageStack opens such a PDF and lays its pages one below the other at 96 dpi;
 * DocumentPictureSource cuts that stack into window-high pages; OfficeSource picks the rich-text
 * source or the picture source by extension and forwards nextPage and page to whichever one
 * loaded. The temporary-folder setting is shared state guarded by a mutex. A PageStack must be
 * opened before it is sliced, and a source must be loaded before nextPage is called.
 */
#include "render/office/office_source.h"

#include "base/file_access.h"
#include "playbill/prg_item.h"
#include "preview/effects/effect_catalog.h"
#include "render/picture/picture_source.h"
#include "render/rich/rich_text_source.h"

#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <deque>
#include <mutex>
#include <poppler-qt6.h>

namespace lumivo::office {

namespace fs = std::filesystem;

namespace {

// Two minutes, after which soffice is killed and the conversion counts as failed.
constexpr int kConvertTimeoutMs = 120000;
constexpr double kDotsPerInch = 96.0;
// 16,777,216 rows; PageStack::open stops adding pages before the stack would pass this.
constexpr int kMaxStackSide = 1 << 24;        // rows of all pages together
constexpr int kMaxStackWidth = 16384;         // a wider page is cut at this width
// The loop in loadFirst stops once the sum reaches this limit, so the last slice may pass it. At
// three bytes a pixel, a 1920 x 1080 slice takes 6,220,800 bytes, so 44 slices are made.
constexpr size_t kMaxReadyBytes = 256 * kMiB; // slices of a rightward scroll made at load

// Guards folderSetting, which setTemporaryFolder writes and temporaryFolder reads from any thread.
std::mutex folderMutex;
fs::path& folderSetting() {
    static fs::path folder;
    return folder;
}

QString qPath(const fs::path& p) {
    return QString::fromStdString(p.string());
}

// Converts `document` with LibreOffice to `format` ("rtf", "pdf") and moves the result to
// `target`. A private profile folder keeps a running LibreOffice of the user out of it.
bool convertWithOffice(const std::string& document, const char* format, const fs::path& target) {
    const fs::path office = findOfficeConverter();
    if (office.empty()) return false;
    const fs::path base = temporaryFolder();
    if (!makeSharedFolder(base)) return false;
    // The work folder and everything in it are removed when `work` goes out of scope, so the
    // result must be moved or copied to `target` before this function returns.
    QTemporaryDir work(qPath(base / "~office-XXXXXX"));
    if (!work.isValid()) return false;
    const fs::path out = fs::path(work.path().toStdString());
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(qPath(office),
                  {"-env:UserInstallation=file://" + qPath(out / "profile"), "--headless",
                   "--convert-to", QString::fromLatin1(format), "--outdir", qPath(out / "result"),
                   QString::fromStdString(document)});
    // Gives the process 10 s to start; a missing or broken binary fails here.
    if (!process.waitForStarted(10000)) return false;
    if (!process.waitForFinished(kConvertTimeoutMs)) {
        // After the timeout the process is killed, then waited on for up to 5 s so it is reaped.
        process.kill();
        process.waitForFinished(5000);
        return false;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) return false;
    // LibreOffice names its output after the document's stem, e.g. "/d/Report.doc" with "pdf"
    // gives out/result/Report.pdf.
    const fs::path made =
        out / "result" / (fs::path(document).stem().string() + "." + std::string(format));
    std::error_code ec;
    if (!fs::is_regular_file(made, ec)) return false;
    fs::rename(made, target, ec);
    // When the rename fails, a copy is tried instead; the leftover file goes away with the work
    // folder.
    if (ec) {
        ec.clear();
        fs::copy_file(made, target, fs::copy_options::overwrite_existing, ec);
    }
    return !ec;
}

// True when `made` exists and is not older than `document`.
bool upToDate(const fs::path& made, const std::string& document) {
    // If either time cannot be read (for example, `made` does not exist yet), the result is false,
    // which causes a conversion.
    std::error_code e1, e2;
    const auto madeTime = fs::last_write_time(made, e1);
    const auto docTime = fs::last_write_time(document, e2);
    return !e1 && !e2 && madeTime >= docTime;
}

} // namespace

void setTemporaryFolder(const fs::path& folder) {
    std::lock_guard lock(folderMutex);
    folderSetting() = folder;
}

fs::path temporaryFolder() {
    {
        std::lock_guard lock(folderMutex);
        // The lock is released before the system query; an empty setting means the system folder
        // is used, or "/tmp" when that query fails.
        if (!folderSetting().empty()) return folderSetting();
    }
    std::error_code ec;
    const fs::path system = fs::temp_directory_path(ec);
    return ec ? fs::path("/tmp") : system;
}

// For "a/b.doc": 'A' (65) at k 0 weighs 1 and '/' (47) at k 1 weighs 7, so 65 + 329 = 394 = 0x18a.
// A path with no separator hashes to 0. The sum wraps modulo 2^32.
uint32_t folderHash(std::string_view path) {
    const size_t sep = path.find_last_of("/\\");
    if (sep == std::string_view::npos) return 0;
    uint32_t h = 0;
    for (size_t k = 0; k <= sep; ++k) {
        const auto c = static_cast<uint32_t>(std::toupper(static_cast<unsigned char>(path[k])));
        h += (1u + 6u * static_cast<uint32_t>(k)) * c;
    }
    return h;
}

fs::path convertedPath(std::string_view documentPath, std::string_view extension) {
    char hash[16];
    // Sixteen bytes hold the eight hex digits of a 32-bit value and the terminator.
    std::snprintf(hash, sizeof hash, "%lx", static_cast<unsigned long>(folderHash(documentPath)));
    const size_t sep = documentPath.find_last_of("/\\");
    std::string name(sep == std::string_view::npos ? documentPath : documentPath.substr(sep + 1));
    // Only the last extension is dropped, so "a/b.doc" with ".rtf" gives temporary folder /
    // "~18a_b.rtf", and "x.tar.doc" keeps "x.tar".
    if (const size_t dot = name.rfind('.'); dot != std::string::npos) name.resize(dot);
    return temporaryFolder() / ("~" + std::string(hash) + "_" + name + std::string(extension));
}

fs::path findOfficeConverter() {
    const QString found = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    return found.isEmpty() ? fs::path() : fs::path(found.toStdString());
}

bool ConvertDocToRtf(const std::string& documentPath) {
    const fs::path target = convertedPath(documentPath);
    if (upToDate(target, documentPath)) return true;
    return convertWithOffice(documentPath, "rtf", target);
}

void prepareOfficeItem(const tagPrgItem& e) {
    if (e.level != LEVEL_ACTOR || e.actor.ACTTYPE != ACT_OFFICE || e.actor.VWASTEXT == 0) return;
    const std::string path = picture::mediaPathOf(e);
    // The result is ignored: if the conversion fails, OfficeSource::load finds no RTF file and
    // shows the document as a picture.
    if (picture::extensionMatches(path, "*.doc")) ConvertDocToRtf(path);
}

fs::path documentAsPdf(const std::string& documentPath) {
    // Uses the same naming scheme as the RTF file, with ".pdf", so both conversions of a document
    // sit side by side.
    const fs::path pdf = convertedPath(documentPath, ".pdf");
    if (upToDate(pdf, documentPath)) return pdf;
    return convertWithOffice(documentPath, "pdf", pdf) ? pdf : fs::path();
}

// --- the page stack --------------------------------------------------------------------------

struct PageStack::Doc {
    // The document stays open so slice can render pages later; pages lists only the pages that
    // were kept, each with its own top.
    std::unique_ptr<Poppler::Document> document;
    struct Placed {
        int index, top, width, height; // in pixels
    };
    std::vector<Placed> pages;
};

PageStack::PageStack() = default;
PageStack::~PageStack() = default;
PageStack::PageStack(PageStack&&) noexcept = default;
PageStack& PageStack::operator=(PageStack&&) noexcept = default;

bool PageStack::open(const fs::path& pdf) {
    // The stack is cleared first, so a failed open leaves an empty stack that slice draws as
    // white.
    doc_.reset();
    width_ = height_ = 0;
    auto d = std::make_unique<Doc>();
    d->document = Poppler::Document::load(qPath(pdf));
    if (!d->document || d->document->isLocked()) return false;
    d->document->setRenderHint(Poppler::Document::Antialiasing, true);
    d->document->setRenderHint(Poppler::Document::TextAntialiasing, true);
    const int pages = d->document->numPages();
    for (int i = 0; i < pages; ++i) {
        const std::unique_ptr<Poppler::Page> page = d->document->page(i);
        if (!page) break;
        const QSizeF points = page->pageSizeF();
        // Points are turned into pixels by truncation: a 612 x 792 pt page becomes 816 x 1056
        // pixels.
        const int w =
            std::clamp(static_cast<int>(points.width() * kDotsPerInch / 72.0), 0, kMaxStackWidth);
        const int h =
            std::clamp(static_cast<int>(points.height() * kDotsPerInch / 72.0), 0, kMaxStackSide);
        if (w <= 0 || h <= 0) continue;
        // Written as a subtraction so the sum cannot overflow int.
        if (height_ > kMaxStackSide - h) break; // the stack ends where it would grow too tall
        d->pages.push_back({i, height_, w, h});
        height_ += h;
        width_ = std::max(width_, w);
    }
    if (width_ == 0 || height_ == 0) return false;
    doc_ = std::move(d);
    return true;
}

Surface PageStack::slice(int y0, int w, int h) const {
    Surface out(w, h, Rgb{255, 255, 255});
    if (!doc_ || w <= 0 || h <= 0) return out;
    QImage image(w, h, QImage::Format_RGB888);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        for (const Doc::Placed& placed : doc_->pages) {
            const int top = placed.top, ph = placed.height, pw = placed.width;
            // Only pages that overlap rows y0 to y0 + h are rendered, and only their overlapping
            // rows. For example, a page at top 1056 and 1056 rows high, with y0 1500 and h 1080,
            // renders rows 444 to 1056 at image row 0.
            if (top + ph <= y0 || top >= y0 + h) continue;
            const int from = std::max(0, y0 - top);
            const int to = std::min(ph, y0 + h - top);
            const std::unique_ptr<Poppler::Page> page = doc_->document->page(placed.index);
            if (!page) continue;
            const QImage part = page->renderToImage(kDotsPerInch, kDotsPerInch, 0, from,
                                                    std::min(pw, w), to - from);
            if (!part.isNull()) painter.drawImage(0, top + from - y0, part);
        }
    }
    // The RGB888 rows are copied into the surface, out.stride() bytes per row.
    for (int y = 0; y < h; ++y)
        std::copy_n(image.constScanLine(y), out.stride(), out.row(y));
    return out;
}

// --- the sources -----------------------------------------------------------------------------

namespace {

// A ".doc" or ".xls" drawn as its pages one below the other, a window height at a time.
class DocumentPictureSource final : public PagedContentSource {
protected:
    int loadFirst(const tagPrgItem& item, int width, int height, uint16_t,
                  ContentPage& first) override {
        // Each load starts from slice 0 with no slices made in advance.
        ready_.clear();
        next_ = 0;
        if (width <= 0 || height <= 0) return kLoadNothing;
        const fs::path pdf = documentAsPdf(picture::mediaPathOf(item));
        if (pdf.empty() || !stack_.open(pdf)) return kLoadNothing;
        width_ = width;
        height_ = height;
        invert_ = item.actor.NEGATIVE != 0;
        if (effects::isRightwardScroll(item.actor.SHOWTYPE)) {
            ContentPage page;
            size_t bytes = 0;
            while (bytes < kMaxReadyBytes && render(page)) {
                bytes += page.image.sizeBytes();
                // Each slice is pushed to the front, so the queue holds the slices last to first,
                // and the first page shown is the lowest slice made.
                ready_.push_front(std::move(page));
                page = ContentPage{};
            }
            if (ready_.empty()) return kLoadNothing;
            first = std::move(ready_.front());
            ready_.pop_front();
            return kLoadPages;
        }
        return render(first) ? kLoadPages : kLoadNothing;
    }

    // Slices made at load come first. After that, rendering continues from next_, which is past
    // those slices when the byte limit cut the preloading short.
    bool produceNext(ContentPage& next) override {
        if (!ready_.empty()) {
            next = std::move(ready_.front());
            ready_.pop_front();
            return true;
        }
        return render(next);
    }

private:
    bool render(ContentPage& page) {
        // The product is computed in 64 bits because next_ x height_ can pass the int range. With
        // a stack 2500 rows high and windows 1080 rows high, the slices start at 0, 1080 and 2160
        // (the last has 340 rows), and then 3240 ends the document.
        const int64_t y0 = int64_t{next_} * height_;
        if (y0 >= stack_.height()) return false;
        const int y = static_cast<int>(y0);
        // The last slice holds only what is left of the document; the page is black below.
        const Surface piece = stack_.slice(y, std::min(width_, stack_.width()),
                                           std::min(height_, stack_.height() - y));
        page.image = Surface(width_, height_);
        page.image.blit(0, 0, piece, 0, 0, piece.width(), piece.height());
        // The whole page is inverted, including the area below the document.
        if (invert_) {
            uint8_t* p = page.image.data();
            for (size_t i = 0; i < page.image.sizeBytes(); ++i)
                p[i] = static_cast<uint8_t>(~p[i]);
        }
        page.extentWidth = width_;
        page.extentHeight = height_;
        // The slice's index within the document.
        page.startPosition = next_;
        ++next_;
        return true;
    }

    PageStack stack_;
    std::deque<ContentPage> ready_;
    int next_ = 0, width_ = 0, height_ = 0;
    bool invert_ = false;
};

class OfficeSource final : public ContentSource {
public:
    int load(const tagPrgItem& item, int width, int height, uint16_t screenColor) override {
        // Cleared first, so after a failed load nextPage returns false and page returns the empty
        // page.
        inner_ = nullptr;
        if (item.level != LEVEL_ACTOR || item.actor.ACTTYPE != ACT_OFFICE) return kLoadNothing;
        const std::string path = picture::mediaPathOf(item);
        std::error_code ec;
        if (!picture::extensionMatches(path, picture::kOfficeExtensions) ||
            !fs::is_regular_file(path, ec))
            return kLoadNothing;
        // A ".rtf" goes only to the rich-text source; if that fails, there is no picture fallback.
        if (picture::extensionMatches(path, "*.rtf"))
            return loadRich(item, width, height, screenColor);
        if (item.actor.VWASTEXT != 0 && picture::extensionMatches(path, "*.doc")) {
            // Shown as text through its conversion when that exists; else as a picture.
            const fs::path rtf = convertedPath(path);
            const std::string rtfText = rtf.string();
            // The RTF path must be shorter than the MEDIA field to be written into the copied
            // item.
            if (fs::is_regular_file(rtf, ec) && rtfText.size() < sizeof item.actor.MEDIA) {
                tagPrgItem converted = item;
                SetFieldText(converted.actor.MEDIA, rtfText);
                if (const int r = loadRich(converted, width, height, screenColor);
                    r != kLoadNothing)
                    return r;
            }
        }
        // The picture source is made once and reused on later loads.
        if (!picture_) picture_ = std::make_unique<DocumentPictureSource>();
        const int result = picture_->load(item, width, height, screenColor);
        if (result != kLoadNothing) inner_ = picture_.get();
        return result;
    }
    bool nextPage() override { return inner_ && inner_->nextPage(); }
    const ContentPage& page() const override { return inner_ ? inner_->page() : empty_; }

private:
    int loadRich(const tagPrgItem& item, int width, int height, uint16_t screenColor) {
        // The rich-text renderer is kept between loads, as the document's renderer is.
        if (!rich_) rich_ = rich::RichTextSource::make();
        const int result = rich_->load(item, width, height, screenColor);
        if (result != kLoadNothing) inner_ = rich_.get();
        return result;
    }

    ContentSource* inner_ = nullptr; // rich_ or picture_, whichever the document loaded into
    std::unique_ptr<ContentSource> rich_;
    std::unique_ptr<ContentSource> picture_;
    ContentPage empty_;
};

} // namespace

// Each call returns a new source with its own inner sources and state.
std::unique_ptr<ContentSource> makeOfficeSource() {
    return std::make_unique<OfficeSource>();
}

} // namespace lumivo::office
