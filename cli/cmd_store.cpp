// lumivo-cli store sync: bring a family 7 controller's file store (FTP) in step with a screen's
// made files; unchanged files stay, stale ones go.
#include "app/folders.h"
#include "base/notify.h"
#include "cli/cli.h"
#include "cli/progress_bar.h"
#include "comm/channel/link_param.h"
#include "comm/channel/route_services.h"
#include "controller/files/program_list.h"
#include "controller/fonts/font_files.h"
#include "controller/fonts/font_library.h"
#include "controller/make/media_layers.h"
#include "controller/make/screen_data_maker.h"
#include "controller/send/send_job.h"
#include "controller/store/store_sync.h"
#include "render/gui_session.h"
#include "render/renderers.h"
#include "screens/screen_data.h"
#include "screens/screen_info.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace lumivo::cli {

namespace {

namespace fs = std::filesystem;

// A port of 0 means the FTP port from settings is used. A timeoutMs of 0 keeps SyncTarget's own
// default. make forces a remake.
struct StoreOptions {
    int screen = 0;
    int port = 0;
    int timeoutMs = 0;
    bool make = false;
};

// The screen's made files; made first when nothing is made yet (or when asked).
std::vector<fs::path> madeFiles(const Folders& folders, const CScreenData& table, int index,
                                bool remake) {
    const tagScreenInfo& screen = table.Screen(index);
    const fs::path disk =
        make::SetUpMaker(screen, table.Comm(index), folders.dataFolder()).diskFolder;
    auto files = ctl::CollectScreenFiles(disk, screen.NUMBER);
    // Files already made are reused unless --make was given; otherwise the screen is made and its
    // files collected again.
    if (!files.empty() && !remake) return files;

    // The font, GUI and renderer setup runs only on the make path, so syncing files that are
    // already made skips it.
    SetFontFolder(folders.appFolder());
    ensureGuiApplication();
    registerBuiltInRenderers();
    make::registerMediaTools();
    make::MakeOptions options = make::MakeOptionsFromSettings(folders.dataFolder());
    options.screenIndex = index;
    ProgressBar bar("make " + ScreenLabel(screen));
    NotificationCallback sink([&](const Notification& n) {
        if (n.code == make::kMakeProgress) bar.update(n.value, n.total);
    });
    options.sink = &sink;
    SelectFontLibrary(screen);
    make::MakeReport report;
    const int result = make::MakeScreenData(screen, table.Comm(index), options, &report);
    ReleaseFontLibrary();
    // Only -1 counts as failure. Any other result, such as files made with gaps, goes on to
    // collection, where an empty set still fails.
    if (result == -1)
        throw Failure{"screen " + std::to_string(screen.NUMBER) + ": making its files failed" +
                      (report.error.empty() ? std::string() : ": " + report.error)};
    files = ctl::CollectScreenFiles(disk, screen.NUMBER);
    if (files.empty())
        throw Failure{"screen " + std::to_string(screen.NUMBER) + ": no files were made"};
    return files;
}

// Each name goes into the array through bytesToJson rather than directly as a JSON string.
nlohmann::json names(const std::vector<std::string>& v) {
    nlohmann::json a = nlohmann::json::array();
    for (const std::string& s : v)
        a.push_back(bytesToJson(s));
    return a;
}

// Checks that the screen has a file store and an address, gets its made files, syncs them over
// FTP, prints a JSON report and then throws if the sync did not connect or did not finish.
void runSync(const Context& ctx, const StoreOptions& o) {
    const Folders folders = foldersOf(ctx);
    CScreenData table;
    std::error_code ec;
    if (fs::exists(folders.screenTable(), ec)) table.Load(folders.screenTable().string(), false);
    const int index = indexOfScreenId(table, o.screen);
    const tagScreenInfo& screen = table.Screen(index);
    tagLinkParam param = MakeLinkParam(screen, table.Comm(index));
    // An FTP user on a network-route link marks a controller with a file store; anything else is
    // refused.
    if (param.routeKind != kRouteNetwork || param.ftpUser.empty())
        throw Failure{"screen " + std::to_string(screen.NUMBER) +
                      ": only family 7 controllers on the network route have a file store"};
    // With hostFlag set, the address is looked up from idText. A zero address, looked up or not,
    // stops the run.
    if (param.hostFlag) param.ip = LookupDeviceIp(param.idText);
    if (param.ip == 0)
        throw Failure{"screen " + std::to_string(screen.NUMBER) + ": no controller address"};

    const auto files = madeFiles(folders, table, index, o.make);
    std::vector<store::SyncFile> set;
    for (const fs::path& f : files)
        set.push_back({f, send::ControllerName(f)});
    store::SyncTarget target;
    target.ip = param.ip;
    // The --port range check keeps the cast to uint16_t from truncating.
    target.port = o.port > 0 ? static_cast<std::uint16_t>(o.port)
                             : store::FtpPortFromSettings(folders.dataFolder());
    target.user = param.ftpUser;
    target.password = param.ftpPassword;
    if (o.timeoutMs > 0) target.timeoutMs = o.timeoutMs;

    ProgressBar bar("sync " + ScreenLabel(screen));
    NotificationCallback sink([&](const Notification& n) {
        if (n.code == send::kSendProgress) bar.update(n.value, n.total);
    });
    store::SyncOptions options;
    options.sink = &sink;
    // The progress code matches the one the sink filters on, so sync progress moves the bar.
    options.progressCode = send::kSendProgress;
    const store::SyncReport r = store::SyncFileStore(target, set, options);
    bar.finish();

    // The JSON is printed before the checks below, so a partial sync still reports what was
    // uploaded, kept and removed.
    nlohmann::json j = {{"NUMBER", screen.NUMBER},
                        {"files", set.size()},
                        {"handled", r.handled},
                        {"uploaded", names(r.uploaded)},
                        {"unchanged", names(r.unchanged)},
                        {"removed", names(r.removed)}};
    if (!r.failing.empty()) j["failing"] = bytesToJson(r.failing);
    if (!r.error.empty()) j["error"] = r.error;
    if (!r.notes.empty()) j["notes"] = names(r.notes);
    printJson(j);
    const std::string address = DottedQuad(param.ip) + ":" + std::to_string(target.port);
    if (!r.connected) throw Failure{"cannot reach the file store at " + address + ": " + r.error};
    // Complete is checked against the number of files in the set. failing names the file it
    // stopped at, or "a file" when it is empty.
    if (!r.Complete(set.size()))
        throw Failure{"store sync stopped at " + (r.failing.empty() ? "a file" : r.failing) +
                      (r.error.empty() ? std::string() : ": " + r.error)};
}

void setup(CLI::App& root, Context& ctx) {
    // It is static so the option bindings and the callback's reference outlive setup.
    static StoreOptions o;
    CLI::App* group = root.add_subcommand("store", "the file store of family 7 controllers (FTP)");
    // A bare "store" with no subcommand is rejected by CLI11.
    group->require_subcommand(1);
    CLI::App* sync = group->add_subcommand(
        "sync", "upload a screen's changed files, keep the unchanged ones, remove stale ones");
    sync->add_option("--screen", o.screen, "screen ID")->required();
    sync->add_option("--port", o.port,
                     "FTP port of the controller (default: setting CUSTOM \"FTP Port\", else 21)")
        ->check(CLI::Range(1, 65535));
    sync->add_option("--timeout", o.timeoutMs, "milliseconds to wait for the controller")
        ->check(CLI::Range(1, 3600000));
    sync->add_flag("--make", o.make, "make the screen's files again first");
    sync->callback([&ctx] { runSync(ctx, o); });
}

const Registrar registrar("store", setup);

} // namespace

} // namespace lumivo::cli
