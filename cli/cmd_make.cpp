// lumivo-cli make: a screen's play list compiled into its controller files in the disk folder.
#include "app/folders.h"
#include "cli/cli.h"
#include "cli/progress_bar.h"
#include "controller/fonts/font_files.h"
#include "controller/fonts/font_library.h"
#include "controller/make/screen_data_maker.h"
#include "render/gui_session.h"
#include "render/renderers.h"
#include "screens/screen_data.h"

#include <filesystem>

namespace lumivo::cli {

namespace {

namespace fs = std::filesystem;

// Finds the screen by its ID in the data folder's screen table. When the table file does not
// exist, the table stays empty before the lookup.
void runMake(const Context& ctx, int screenId) {
    const Folders folders = foldersOf(ctx);
    CScreenData table;
    std::error_code ec;
    if (fs::exists(folders.screenTable(), ec)) table.Load(folders.screenTable().string(), false);
    const int index = indexOfScreenId(table, screenId);
    const tagScreenInfo& screen = table.Screen(index);

    // The font folder and library are chosen before the GUI and renderers start. They stay
    // selected until ReleaseFontLibrary runs after the make.
    SetFontFolder(folders.appFolder());
    SelectFontLibrary(screen);
    ensureGuiApplication();
    registerBuiltInRenderers();

    ProgressBar bar("make");
    // Only progress notifications reach the bar; every other code is dropped.
    NotificationCallback sink([&bar](const Notification& n) {
        if (n.code == make::kMakeProgress) bar.update(n.value, n.total);
    });
    make::MakeOptions options = make::MakeOptionsFromSettings(folders.dataFolder());
    options.screenIndex = index;
    options.sink = &sink;
    make::MakeReport report;
    // The table's index goes in the options as well as the screen and its Comm record.
    const int result = make::MakeScreenData(screen, table.Comm(index), options, &report);
    bar.finish();
    ReleaseFontLibrary();

    // The report is printed before any failure is thrown, so a run with gaps still lists its
    // files. A file whose size cannot be read shows size 0.
    nlohmann::json files = nlohmann::json::array();
    for (const fs::path& f : report.files) {
        const auto size = fs::file_size(f, ec);
        files.push_back({{"name", f.filename().string()}, {"size", ec ? 0 : size}});
    }
    printJson({{"result", result}, {"folder", report.diskFolder.string()}, {"files", files}});
    // Gaps exit with code 3, as the subcommand help says. Any result other than kMadeAll fails
    // with the report's error or a stock message.
    if (result == make::kMadeWithGaps) throw Failure{report.error, 3};
    if (result != make::kMadeAll)
        throw Failure{report.error.empty() ? "no data made" : report.error};
}

void setup(CLI::App& root, Context& ctx) {
    // Static so that the callback, which runs after setup returns, still sees the parsed value.
    static int screenId = 0;
    CLI::App* cmd = root.add_subcommand(
        "make",
        "compile a screen's playbill into its controller files (exit 3: the week has gaps)");
    cmd->add_option("--screen", screenId, "screen ID")->required();
    cmd->callback([&ctx] { runMake(ctx, screenId); });
}

const Registrar registrar("make", setup);

} // namespace

} // namespace lumivo::cli
