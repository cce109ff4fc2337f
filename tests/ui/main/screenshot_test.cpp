// The real lumivo under Xvfb on a demo data folder: it plays the playbill on a stepped clock up
// to an instant, saves both windows as PNG files under the build folder, and its preview must
// show exactly the frame lumivo-cli preview renders for the same playbill, clock and instant.
#include "ui_fixture.h"

#include <QColor>
#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <set>
#include <unistd.h>

namespace lumivo::test {
namespace {

namespace fs = std::filesystem;

int run(const std::string& cmd) {
    return std::system(cmd.c_str());
}

// How many different colours a picture has (up to a small limit): a blank grab has one or two.
int colourCount(const QImage& image) {
    std::set<QRgb> seen;
    for (int y = 0; y < image.height() && seen.size() < 64; y += 2)
        for (int x = 0; x < image.width() && seen.size() < 64; x += 2)
            seen.insert(image.pixel(x, y));
    return static_cast<int>(seen.size());
}

std::string q(const fs::path& p) {
    return "'" + p.string() + "'";
}

// Under LeakSanitizer: the desktop session's libraries (D-Bus under Qt's X11 platform) keep
// allocations to the end of the process; the editor's own are still checked.
std::string sanitizerEnv(const fs::path& folder) {
    const fs::path file = folder / "lsan.supp";
    writeFile(file, "leak:libdbus-1.so\n");
    return " LSAN_OPTIONS=suppressions=" + q(file) + " ";
}

TEST(Screenshot, PreviewWindowShowsTheCliFrameAtTheSameInstant) {
    if (run("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xvfb-run";
    const fs::path root = fs::path(LUMIVO_BINARY_DIR) / "ui-shots";
    // Only this test's folders: the start view's test writes beside them.
    fs::remove_all(root / "data");
    fs::create_directories(root);
    makeDemoData(root / "data");
    const std::string now = "2026-12-13 10:20:30";
    struct Run {
        int ms;
        int scale; // QT_SCALE_FACTOR: a HiDPI screen must stay as sharp
    };
    for (const Run r : {Run{1300, 1}, Run{2500, 1}, Run{2500, 2}}) {
        const int ms = r.ms;
        const fs::path shots = root / ("at-" + std::to_string(ms) + (r.scale > 1 ? "-hidpi" : ""));
        fs::remove_all(shots);
        const std::string editor =
            "env -u QT_QPA_PLATFORM" + sanitizerEnv(root) +
            "QT_SCALE_FACTOR=" + std::to_string(r.scale) +
            " LUMIVO_TEST_PREVIEW_MS=" + std::to_string(ms) + " LUMIVO_TEST_NOW='" + now +
            "' LUMIVO_TEST_SHOT_DIR=" + q(shots) +
            " timeout 120 xvfb-run -a -s '-screen 0 1280x1024x24' " + LUMIVO_EDITOR_PATH +
            " --data " + q(root / "data") + " > " + q(root / "editor.log") + " 2>&1";
        ASSERT_EQ(run(editor), 0) << editor;
        const fs::path cliOut = shots / "cli";
        const CliResult cli = runCli({"--data", (root / "data").string(), "preview", "--playbill",
                                      (root / "data/work/av0001.ldt").string(), "--screen", "1",
                                      "--ms", std::to_string(ms), "--frame-ms", std::to_string(ms),
                                      "--now", now, "--out", cliOut.string()});
        ASSERT_EQ(cli.exitCode, 0) << cli.err;

        QImage frame(QString::fromStdString((cliOut / "frame-0000.ppm").string()));
        QImage display(QString::fromStdString((shots / "preview-display.png").string()));
        QImage window(QString::fromStdString((shots / "preview.png").string()));
        QImage main(QString::fromStdString((shots / "main.png").string()));
        ASSERT_FALSE(frame.isNull());
        ASSERT_FALSE(display.isNull());
        ASSERT_FALSE(window.isNull());
        ASSERT_FALSE(main.isNull());
        ASSERT_EQ(display.size(), frame.size());
        // The grab is in device pixels: zoom times the scale.
        const int z = window.width() / frame.width();
        ASSERT_GE(z, r.scale);
        ASSERT_EQ(window.size(), frame.size() * z);
        // The window shows the display image enlarged without smoothing; at scale 1 that image
        // is lumivo-cli's frame. (Text sizes follow the screen's logical DPI, so with a scale
        // factor the picture itself may differ from the offscreen CLI's.)
        int lit = 0, differ = 0;
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x) {
                const QRgb cliPixel = frame.pixel(x, y) | 0xFF000000u;
                const QRgb shown = display.pixel(x, y) | 0xFF000000u;
                lit += qGray(shown) > 0;
                if (r.scale == 1) differ += shown != cliPixel;
                for (int d : {0, z - 1}) {
                    const QRgb got = window.pixel(x * z + d, y * z + d) | 0xFF000000u;
                    if (got != shown && differ < 6)
                        ADD_FAILURE() << "pixel " << x << "," << y << " +" << d << " shows "
                                      << std::hex << got << " for " << shown << std::dec;
                    differ += got != shown;
                }
            }
        EXPECT_EQ(differ, 0) << "at " << ms << " ms";
        EXPECT_GT(lit, 0) << "the frame at " << ms << " ms is all black";
        // The editor with the text item's property pane: its colour button and rich text in
        // the item's red, right of the tree (the placeholder was grey text on grey).
        QImage editorShot(QString::fromStdString((shots / "main-editor.png").string()));
        ASSERT_FALSE(editorShot.isNull());
        int red = 0;
        for (int y = 0; y < editorShot.height(); ++y)
            for (int x = editorShot.width() / 2; x < editorShot.width(); ++x) {
                const QRgb p = editorShot.pixel(x, y);
                red += qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60;
            }
        EXPECT_GT(red, 50 * r.scale * r.scale);
        // The screen manager as the menu opened it: a dialog with its list, not a blank grab.
        QImage manager(QString::fromStdString((shots / "screen-manager.png").string()));
        ASSERT_FALSE(manager.isNull());
        EXPECT_GT(manager.width(), 300 * r.scale);
        EXPECT_GT(colourCount(manager), 8);
    }
}

// With no screen defined the editor opens on the start view.
TEST(Screenshot, StartViewWhileNoScreenIsDefined) {
    if (run("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xvfb-run";
    const fs::path root = fs::path(LUMIVO_BINARY_DIR) / "ui-shots";
    const fs::path data = root / "empty-data";
    fs::remove_all(data);
    fs::create_directories(data);
    const fs::path shots = root / "start";
    fs::remove_all(shots);
    const std::string editor = "env -u QT_QPA_PLATFORM" + sanitizerEnv(root) +
                               "LUMIVO_TEST_PREVIEW_MS=100 LUMIVO_TEST_SHOT_DIR=" + q(shots) +
                               " LUMIVO_TEST_MESSAGES=" + q(root / "start-messages.txt") +
                               " timeout 120 xvfb-run -a -s '-screen 0 1280x1024x24' " +
                               LUMIVO_EDITOR_PATH + " --data " + q(data) + " > " +
                               q(root / "start.log") + " 2>&1";
    ASSERT_EQ(run(editor), 0) << editor << "\n" << readFile(root / "start.log");
    QImage view(QString::fromStdString((shots / "start-view.png").string()));
    ASSERT_FALSE(view.isNull());
    EXPECT_GT(colourCount(view), 8);
    EXPECT_FALSE(fs::exists(shots / "main.png")); // nothing was played
    EXPECT_FALSE(fs::exists(data / "screen.cfg"));
}

} // namespace
} // namespace lumivo::test

namespace lumivo::test {
namespace {

// Root writes into read-only folders, so as root the editor runs as "nobody" here (the
// in-process test covers other users).
TEST(ReadOnlyDataFolder, EditorSaysSoAndWritesNothing) {
    if (::geteuid() != 0) GTEST_SKIP() << "covered in-process for users other than root";
    if (run("command -v xvfb-run >/dev/null 2>&1 && command -v setpriv >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no xvfb-run or setpriv";
    const fs::path root = fs::path(LUMIVO_BINARY_DIR) / "ui-readonly";
    fs::remove_all(root);
    fs::create_directories(root / "home");
    makeDemoData(root / "data");
    const fs::path files[] = {root / "data/screen.cfg", root / "data/Lumivox.ini",
                              root / "data/work/av0001.ldt"};
    std::vector<std::string> before;
    for (const fs::path& f : files)
        before.push_back(readFile(f));
    ASSERT_EQ(run("chmod -R a+rX " + q(root / "data") + " && chmod 0555 " + q(root / "data") + " " +
                  q(root / "data/work") + " && chmod 0777 " + q(root / "home")),
              0);
    const fs::path messages = root / "home/messages.txt";
    const std::string editor =
        "env -u QT_QPA_PLATFORM -u XDG_RUNTIME_DIR" + sanitizerEnv(root / "home") +
        "HOME=" + q(root / "home") + " XDG_CONFIG_HOME=" + q(root / "home/config") +
        " LUMIVO_TEST_PREVIEW_MS=300" + " LUMIVO_TEST_SHOT_DIR=" + q(root / "home/shots") +
        " LUMIVO_TEST_MESSAGES=" + q(messages) +
        " setpriv --reuid=65534 --regid=65534 --clear-groups -- timeout 120 " + "xvfb-run -a " +
        LUMIVO_EDITOR_PATH + " --data " + q(root / "data") + " > " + q(root / "home/editor.log") +
        " 2>&1";
    const int status = run(editor);
    run("chmod 0755 " + q(root / "data") + " " + q(root / "data/work"));
    ASSERT_EQ(status, 0) << editor << "\n" << readFile(root / "home/editor.log");
    const std::string said = readFile(messages);
    EXPECT_NE(said.find("cannot be written"), std::string::npos) << said;
    for (size_t i = 0; i < std::size(files); ++i)
        EXPECT_EQ(readFile(files[i]), before[i]) << files[i];
    EXPECT_TRUE(fs::exists(root / "home/shots/preview.png")); // it ran and played
}

} // namespace
} // namespace lumivo::test
