// lumivo-cli send: make each screen's files, send them to its controller, restart it, and report
// one line per screen.
#include "app/folders.h"
#include "app/settings.h"
#include "base/messages.h"
#include "base/notify.h"
#include "base/texts.h"
#include "cli/cli.h"
#include "cli/gprs_route.h"
#include "cli/progress_bar.h"
#include "cli/send_usb.h"
#include "comm/channel/comm_rs232.h"
#include "comm/channel/disk_mng.h"
#include "comm/channel/link_param.h"
#include "comm/channel/relay_client_api.h"
#include "controller/fonts/font_files.h"
#include "controller/fonts/font_library.h"
#include "controller/make/media_layers.h"
#include "controller/make/screen_data_maker.h"
#include "controller/make/send_data_command.h"
#include "controller/send/send_job.h"
#include "controller/store/store_sync.h"
#include "playbill/document/prg_list_doc.h"
#include "render/gui_session.h"
#include "render/renderers.h"
#include "screens/screen_data.h"
#include "screens/screen_info.h"

#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace lumivo::cli {

namespace {

namespace fs = std::filesystem;

// Filled by the CLI11 options in setup. A oneToMany of 0 means every screen gets its own files. A
// timeoutMs of 0 means --timeout was not given, because the option only accepts 1 to 3600000.
struct SendOptions {
    std::string screens;
    int oneToMany = 0;
    std::string usb;
    bool noHint = false;
    bool format = false;
    int timeoutMs = 0;
};

// Splits the text on commas and requires each part to be a whole number. For "12a", stoi stops
// after "12", so used is 2 rather than 3 and the part is rejected. An empty part, as in "1,,2", or
// an out-of-range number makes stoi throw; the catch sets used to 0 so it is rejected the same
// way. Both failures exit with code 2.
std::vector<int> parseIds(const std::string& text) {
    std::vector<int> ids;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ',')) {
        std::size_t used = 0;
        int id = 0;
        try {
            id = std::stoi(part, &used);
        } catch (...) {
            used = 0;
        }
        if (used == 0 || used != part.size())
            throw Failure{"--screens: not a screen ID: " + part, 2};
        ids.push_back(id);
    }
    if (ids.empty()) throw Failure{"--screens: no screen ID given", 2};
    return ids;
}

// The user's "[Serial] COMn=device" choice from the per-user store (LUMIVO_COMn still wins).
void prepareRoute(const tagLinkParam& param) {
    // The store key is numbered from 1, so portIndex 0 reads "COM1". With no per-user store path,
    // or an empty entry, the serial profile is left as it was.
    if (param.routeKind == kRouteSerial) {
        const auto path = profileStorePath(FolderEnv::fromProcess());
        if (path.empty()) return;
        const int n = param.portIndex + 1;
        const ProfileStore store(path);
        const std::string device = store.GetProfileText("Serial", "COM" + std::to_string(n));
        if (!device.empty()) SetSerialPortProfile({{n, device}});
    }
    if (param.routeKind == kRouteRelayNet || param.routeKind == kRouteRelayGprs)
        InstallRelayClient();
}

// Turns a multi-line message into one stderr line or one error string by replacing each CR and LF
// with a space.
std::string oneLine(std::string_view text) {
    std::string s(text);
    for (char& c : s)
        if (c == '\n' || c == '\r') c = ' ';
    return s;
}

// The send command's messages: warnings are lines on stderr, the error ends the run.
struct StderrPrompts final : MessageSink {
    // Holds only the latest error message. runSend reads it after command.Run to word the Failure
    // it throws.
    std::string error;
    void showMessage(std::string_view text, std::string_view, MessageIcon icon) override {
        if (icon == MessageIcon::Error)
            error = oneLine(text);
        else
            std::cerr << "warning: " << oneLine(text) << "\n";
    }
};

// Takes one of two paths. With --usb it exports a single screen and returns. Otherwise it resolves
// the IDs to table indexes in the order given, makes and sends through SendDataCommand, prints a
// JSON report and throws if any screen failed.
void runSend(const Context& ctx, const SendOptions& o) {
    if (!o.usb.empty()) {
        const std::vector<int> ids = parseIds(o.screens);
        // The USB export handles exactly one screen, so --one-to-many and --format are refused on
        // that path.
        if (ids.size() != 1 || o.oneToMany > 0 || o.format)
            throw Failure{"send --usb: give exactly one screen in --screens", 2};
        return runUsbExport(ctx, ids.front(), o.usb, !o.noHint);
    }
    const Folders folders = foldersOf(ctx);
    CScreenData table;
    std::error_code ec;
    // The error_code overload of exists returns false instead of throwing, so an unreadable path
    // is treated like a missing table.
    if (fs::exists(folders.screenTable(), ec)) table.Load(folders.screenTable().string(), false);
    std::vector<int> queue;
    for (int id : parseIds(o.screens))
        queue.push_back(indexOfScreenId(table, id, "--screens"));
    // -1 means no one-to-many source. Otherwise it holds the table index of the screen whose files
    // go to every queued screen.
    const int source = o.oneToMany > 0 ? indexOfScreenId(table, o.oneToMany, "--one-to-many") : -1;
    // Every queued screen is checked before anything is made, so one wrong type stops the run
    // before any controller is touched.
    for (int index : queue) {
        const int type = table.Screen(index).TYPE;
        if (type != 6 && type != 7)
            throw Failure{"screen " + std::to_string(table.Screen(index).NUMBER) +
                          ": only controllers of TYPE 6 and 7 take data"};
    }

    // The document's screen is the one whose files go out first, as the editor's current one.
    const int current = source >= 0 ? source : queue.front();

    SetFontFolder(folders.appFolder());
    ensureGuiApplication();
    registerBuiltInRenderers();
    make::registerMediaTools();
    // The make options are read from settings once; the make hook copies them for each screen and
    // adds the index and sink.
    const make::MakeOptions base = make::MakeOptionsFromSettings(folders.dataFolder());

    // Shared by the make hook and the frame callback, which create and reset it in turn, so at
    // most one bar is live at a time.
    std::unique_ptr<ProgressBar> bar;
    NotificationCallback sink([&](const Notification& n) {
        if (n.code == make::kMakeProgress && bar) bar->update(n.value, n.total);
        if (n.code == send::kSendProgress && bar) bar->update(n.value, n.total);
    });
    send::SendQueueJob job;
    // The disk folder for the whole queue comes from setting up the maker for the first queued
    // screen.
    job.diskFolder = make::SetUpMaker(table.Screen(queue.front()), table.Comm(queue.front()),
                                      folders.dataFolder())
                         .diskFolder;
    job.options.sink = &sink;
    job.options.replyTimeoutMs = o.timeoutMs;
    job.options.formatFirst = o.format;
    job.options.ftpPort = store::FtpPortFromSettings(folders.dataFolder());
    // A GPRS service that cannot start leaves the route closed; the screen's result says so.
    job.options.prepareRoute = [&o](const tagLinkParam& p) {
        prepareRoute(p);
        // The user's serial and relay choices are applied first, then the GPRS route is prepared
        // with the same reply timeout.
        prepareGprsRoute(p, o.timeoutMs);
    };
    // Makes one screen's files: a bar for the make, its font library for the make only, then the
    // make's result returned with its error text.
    job.make = [&](int index, std::string& error) {
        const tagScreenInfo& screen = table.Screen(index);
        bar = std::make_unique<ProgressBar>("make " + ScreenLabel(screen));
        SelectFontLibrary(screen);
        make::MakeOptions options = base;
        options.screenIndex = index;
        options.sink = &sink;
        make::MakeReport report;
        const int result = make::MakeScreenData(screen, table.Comm(index), options, &report);
        ReleaseFontLibrary();
        bar.reset();
        // The command has warned of the first screen's gaps already.
        if (result == make::kMadeWithGaps && index != current)
            std::cerr << "warning: " << ScreenLabel(screen) << ": "
                      << oneLine(LocalText(text::kNoProgramToPlay)) << "\n";
        error = report.error;
        return result;
    };
    // disk is declared outside the runDialog hook, so it outlives that call.
    CA32DiskMng disk;
    // The bar of one screen's send lives from its start notice to its end notice.
    NotificationCallback frame([&](const Notification& n) {
        // On a start notice (value 1), n.total carries the screen's position in queue; for
        // example, 2 labels the bar with queue[2], the third ID given. An end notice (value 3)
        // drops the bar. Every other notification goes on to sink for progress.
        if (n.code == send::kSendNotice && n.value == 1)
            bar = std::make_unique<ProgressBar>(
                "send " + ScreenLabel(table.Screen(queue[static_cast<std::size_t>(n.total)])));
        else if (n.code == send::kSendNotice && n.value == 3)
            bar.reset();
        else
            sink.notify(n);
    });
    // This replaces the sink set earlier, so send notices reach frame first.
    job.options.sink = &frame;
    SettingsFile settings(folders.settingsFile());
    StderrPrompts prompts;
    DocumentServices services;
    services.dataFolder = folders.dataFolder();
    services.settings = &settings;
    services.messages = &prompts;
    CPrgListDoc doc(services);
    // The document starts on the one-to-many source screen, or else on the first queued screen.
    doc.SwitchScreen(current);
    send::SendReport report;
    make::SendCommandHooks hooks;
    hooks.messages = &prompts;
    // The command calls this hook in place of a dialog. It runs the whole queue, and report keeps
    // its default state if the hook is never run.
    hooks.runDialog = [&] { report = send::RunSendQueue(disk, table, queue, source, job); };
    make::SendDataCommand command(doc, folders.dataFolder(), hooks);
    const make::SendCommandOutcome outcome = command.Run();
    // Drops any bar left open by a send that ended without its end notice.
    bar.reset();
    if (outcome == make::SendCommandOutcome::MissingMedia)
        throw Failure{prompts.error + " (" + command.MissingMedia().front() + ")"};
    if (outcome == make::SendCommandOutcome::SaveFailed) throw Failure{prompts.error};

    // report.screens holds table indexes, mapped back to NUMBER here. results, lines and details
    // are read at the same index i. detail is added only when non-empty.
    nlohmann::json screens = nlohmann::json::array();
    for (std::size_t i = 0; i < report.screens.size(); ++i) {
        nlohmann::json s = {{"NUMBER", table.Screen(report.screens[i]).NUMBER},
                            {"result", report.results[i]},
                            {"line", report.lines[i]}};
        if (!report.details[i].empty()) s["detail"] = report.details[i];
        screens.push_back(s);
    }
    // The JSON is printed before the failure check, so partial results still reach stdout when
    // some screens fail.
    printJson({{"sent", report.results.size()},
               {"successful", report.Successful()},
               {"failed", report.Failed()},
               {"report", report.Text()},
               {"screens", screens}});
    if (report.Failed() > 0)
        throw Failure{LocalText(text::kSendReport, {std::to_string(report.results.size()),
                                                    std::to_string(report.Successful()),
                                                    std::to_string(report.Failed())})};
}

void setup(CLI::App& root, Context& ctx) {
    // It is static, so the reference that CLI11 binds and the callback uses stays valid after
    // setup returns.
    static SendOptions o;
    CLI::App* cmd = root.add_subcommand(
        "send", "make screens' files, send them to their controllers and restart them");
    cmd->add_option("--screens", o.screens, "screen IDs, comma separated, in sending order")
        ->required();
    cmd->add_option("--one-to-many", o.oneToMany,
                    "send this screen's files to every screen of --screens (same type, size "
                    "and color)");
    cmd->add_option("--usb", o.usb,
                    "copy the screen's files and their script to this USB disk folder instead");
    cmd->add_flag("--no-hint", o.noHint, "with --usb: no hint on the sign while it copies");
    cmd->add_flag("--format", o.format, "format each controller's storage before sending");
    cmd->add_option("--timeout", o.timeoutMs, "milliseconds to wait for each reply")
        ->check(CLI::Range(1, 3600000));
    cmd->callback([&ctx] { runSend(ctx, o); });
}

const Registrar registrar("send", setup);

} // namespace

} // namespace lumivo::cli
