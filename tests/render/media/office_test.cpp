// Office documents: dispatch by extension, the converted file's name and time rule, and the
// picture of a document's pages cut into window-high slices. LibreOffice is optional: what
// needs it skips without it; what must work without it runs with an empty PATH.
#include "media_fixture.h"
#include "playbill/playbill_file.h"
#include "preview/player/content_source.h"
#include "render/gui_session.h"
#include "render/office/office_source.h"
#include "render/picture_io.h"
#include "render/renderers.h"
#include "support/test_support.h"

#include <QColor>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <cstdlib>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace lumivo {
namespace {

namespace fs = std::filesystem;
using mediatest::mediaItem;
using test::TempDir;

class Office : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ensureGuiApplication();
        registerBuiltInRenderers();
    }
    void SetUp() override { office::setTemporaryFolder(temp.path()); }
    void TearDown() override { office::setTemporaryFolder({}); }
    TempDir dir, temp;
};

// PATH without LibreOffice for the life of the object.
class NoOfficeOnPath {
public:
    NoOfficeOnPath() : old_(std::getenv("PATH") ? std::getenv("PATH") : "") {
        setenv("PATH", "/nonexistent", 1);
    }
    ~NoOfficeOnPath() { setenv("PATH", old_.c_str(), 1); }

private:
    std::string old_;
};

// A PDF of pages of 200 pixels (at 96 dots per inch) wide and the given heights, each filled
// with its colour.
void writePdf(const fs::path& path, const std::vector<std::pair<int, QColor>>& pages) {
    QPdfWriter pdf(QString::fromStdString(path.string()));
    pdf.setResolution(96);
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    auto sizeOf = [](int h) { return QPageSize(QSizeF(150.0, h * 0.75), QPageSize::Point); };
    pdf.setPageSize(sizeOf(pages[0].first));
    QPainter painter(&pdf);
    for (size_t i = 0; i < pages.size(); ++i) {
        if (i > 0) {
            pdf.setPageSize(sizeOf(pages[i].first));
            pdf.newPage();
        }
        painter.fillRect(0, 0, 200, pages[i].first, pages[i].second);
    }
}

void makeNewer(const fs::path& made, const fs::path& than) {
    fs::last_write_time(made, fs::last_write_time(than) + std::chrono::seconds(5));
}

TEST(OfficeNames, ConvertedFilesAreNamedByTheFolderSum) {
    // "C:\A\": 1 x 'C' + 7 x ':' + 13 x '\' + 19 x 'A' + 25 x '\' = 5204 = 0x1454.
    EXPECT_EQ(office::folderHash("C:\\A\\x.doc"), 5204u);
    EXPECT_EQ(office::folderHash("c:\\a\\y.doc"), 5204u) << "letters count in upper case";
    EXPECT_EQ(office::folderHash("plain.doc"), 0u);
    office::setTemporaryFolder("/t");
    EXPECT_EQ(office::convertedPath("C:\\A\\Report 1.doc"), fs::path("/t/~1454_Report 1.rtf"));
    EXPECT_EQ(
        office::convertedPath("/d/r.x.doc", ".pdf").filename().string(), "~" + [] {
            char h[16];
            std::snprintf(h, sizeof h, "%x", office::folderHash("/d/"));
            return std::string(h);
        }() + "_r.x.pdf");
    office::setTemporaryFolder({});
}

TEST_F(Office, RtfDocumentsGoThroughRichText) {
    const fs::path rtf = dir / "note.RTF";
    test::writeFile(rtf, "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Hello office}");
    const tagPrgItem item = mediaItem(ACT_OFFICE, rtf.string());
    auto source = makeContentSource(item);
    EXPECT_EQ(source->load(item, 64, 32, 7), kLoadPages);
    EXPECT_EQ(source->colorKey(), -1);
}

TEST_F(Office, WithoutLibreOfficeDocAndXlsLoadNothing) {
    const NoOfficeOnPath noOffice;
    for (const char* name : {"a.doc", "b.XLS", "c.docx", "missing.doc"}) {
        if (std::string(name) != "missing.doc") test::writeFile(dir / name, "not really");
        const tagPrgItem item = mediaItem(ACT_OFFICE, (dir / name).string());
        EXPECT_EQ(makeContentSource(item)->load(item, 64, 32, 7), kLoadNothing) << name;
    }
    std::filesystem::create_directory(dir / "folder.doc");
    const tagPrgItem folder = mediaItem(ACT_OFFICE, (dir / "folder.doc").string());
    EXPECT_EQ(makeContentSource(folder)->load(folder, 64, 32, 7), kLoadNothing);
}

TEST_F(Office, DocConversionFollowsTheFileTimes) {
    const NoOfficeOnPath noOffice;
    const fs::path doc = dir / "letter.doc";
    test::writeFile(doc, "document");
    const fs::path target = office::convertedPath(doc.string());
    EXPECT_FALSE(office::ConvertDocToRtf(doc.string())) << "no target, no converter";
    // A conversion not older than the document is used as it is.
    test::writeFile(target, "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Converted}");
    makeNewer(target, doc);
    EXPECT_TRUE(office::ConvertDocToRtf(doc.string()));
    // ... and a ".doc" with "View as text" is shown through it.
    tagPrgItem item = mediaItem(ACT_OFFICE, doc.string());
    item.actor.VWASTEXT = 1;
    EXPECT_EQ(makeContentSource(item)->load(item, 64, 32, 7), kLoadPages);
    item.actor.VWASTEXT = 0;
    EXPECT_EQ(makeContentSource(item)->load(item, 64, 32, 7), kLoadNothing)
        << "as a picture it needs LibreOffice";
    // An older conversion is made again, which fails without the converter.
    fs::last_write_time(target, fs::last_write_time(doc) - std::chrono::seconds(5));
    EXPECT_FALSE(office::ConvertDocToRtf(doc.string()));
}

TEST_F(Office, DocumentPagesAreCutIntoWindowHighSlices) {
    const NoOfficeOnPath noOffice;
    // A 1000-pixel document (pages of 500, red then blue) in a 100 x 400 window: three slices,
    // the third 200 pixels high on a black page. The document's PDF is already made.
    const fs::path doc = dir / "sheet.xls";
    test::writeFile(doc, "sheet");
    const fs::path pdf = office::convertedPath(doc.string(), ".pdf");
    writePdf(pdf, {{500, QColor(255, 0, 0)}, {500, QColor(0, 0, 255)}});
    makeNewer(pdf, doc);
    office::PageStack stack;
    ASSERT_TRUE(stack.open(pdf));
    EXPECT_EQ(stack.width(), 200);
    EXPECT_EQ(stack.height(), 1000);
    tagPrgItem item = mediaItem(ACT_OFFICE, doc.string());
    auto source = makeContentSource(item);
    ASSERT_EQ(source->load(item, 100, 400, 7), kLoadPages);
    std::vector<Surface> slices{source->page().image};
    while (source->nextPage())
        slices.push_back(source->page().image);
    ASSERT_EQ(slices.size(), 3u);
    const Rgb red{255, 0, 0}, blue{0, 0, 255}, black{};
    EXPECT_EQ(slices[0].pixel(50, 200), red);
    EXPECT_EQ(slices[1].pixel(50, 50), red);
    EXPECT_EQ(slices[1].pixel(50, 300), blue);
    EXPECT_EQ(slices[2].pixel(99, 150), blue);
    EXPECT_EQ(slices[2].pixel(50, 300), black);
    // Inverted when NEGATIVE is set; the black below the document stays black.
    item.actor.NEGATIVE = 1;
    ASSERT_EQ(source->load(item, 100, 400, 7), kLoadPages);
    EXPECT_EQ(source->page().image.pixel(50, 200), (Rgb{0, 255, 255}));
}

TEST_F(Office, RenderShowsTheSlicesOfADocument) {
    // lumivo-cli render over an ".xls" whose PDF the temporary folder of --data already holds.
    const fs::path data = dir / "data";
    const fs::path tmp = data / "work" / "tmpfile";
    fs::create_directories(tmp);
    const fs::path xls = dir / "Tabelle 1.xls";
    test::writeFile(xls, "sheet");
    office::setTemporaryFolder(tmp);
    const fs::path pdf = office::convertedPath(xls.string(), ".pdf");
    writePdf(pdf, {{150, QColor(0, 255, 0)}});
    makeNewer(pdf, xls);
    tagScreenInfo screen;
    screen.TYPE = 6;
    screen.WIDTH = 64;
    screen.HEIGHT = 64;
    screen.COLOR = 7;
    PlayList list{NewElement(LEVEL_PROGRAM, &screen), NewElement(LEVEL_AREA, &screen),
                  mediaItem(ACT_OFFICE, xls.string())};
    Renumber(list);
    const std::string playbill = (dir / "office.lpl").string();
    ASSERT_EQ(SaveListToFile(playbill, list, screen), SaveResult::Written);
    const auto r = test::runCli({"--data", data.string(), "render", "--playbill", playbill,
                                 "--element", "2", "--out", (dir / "pages").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["result"], 1);
    EXPECT_EQ(j["pages"].size(), 3u) << "150 rows in slices of 64";
    Surface last;
    ASSERT_TRUE(readPicture((dir / "pages" / "page-0002.ppm").string(), last));
    EXPECT_EQ(last.pixel(10, 10), (Rgb{0, 255, 0}));
    EXPECT_EQ(last.pixel(10, 40), Rgb{}) << "black below the document's end";
}

TEST_F(Office, LibreOfficeConvertsWhenInstalled) {
    if (office::findOfficeConverter().empty())
        GTEST_SKIP() << "soffice is not on the PATH: install LibreOffice (libreoffice-writer, "
                        "libreoffice-calc) to show .doc and .xls files";
    // LibreOffice reads the content, so an RTF named ".doc" serves as a document.
    const fs::path doc = dir / "memo.doc";
    test::writeFile(doc, "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs40 Memo}");
    EXPECT_TRUE(office::ConvertDocToRtf(doc.string()));
    EXPECT_TRUE(fs::exists(office::convertedPath(doc.string())));
    const tagPrgItem item = mediaItem(ACT_OFFICE, doc.string());
    EXPECT_EQ(makeContentSource(item)->load(item, 128, 64, 7), kLoadPages);
}

} // namespace
} // namespace lumivo
