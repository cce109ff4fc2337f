// lumivo-cli device / upload: operate screens' controllers over their routes (serial, network,
// GPRS DTU, relay) with the device operations (one result row per screen), and upload files to
// one screen's controller with the disk manager.
#include "app/folders.h"
#include "app/settings.h"
#include "base/file_access.h"
#include "base/notify.h"
#include "base/texts.h"
#include "cli/cli.h"
#include "cli/gprs_route.h"
#include "cli/progress_bar.h"
#include "comm/channel/comm_rs232.h"
#include "comm/channel/disk_mng.h"
#include "comm/channel/records.h"
#include "comm/channel/relay_client_api.h"
#include "comm/channel/uni_comm.h"
#include "controller/devops/auto_task.h"
#include "controller/devops/device_run.h"
#include "controller/devops/instant_message.h"
#include "controller/devops/time_temp.h"
#include "screens/screen_data.h"
#include "screens/screen_info.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumivo::cli {

namespace {

// Options of the upload command: the screen's ID (its NUMBER, not a table index) and the reply
// timeout, where 0 keeps the route's own timeout because the Session only applies a positive
// value.
struct DeviceOptions {
    int screen = 0;
    int timeoutMs = 0;
};

// Options shared by every device subcommand: the --screens IDs as given, duplicates included, and
// a reply timeout copied into each route's options.
struct MultiOptions {
    std::vector<int> screens;
    int timeoutMs = 0;
};

// The route's outside setup: the serial device of the port (the per-user store's
// "[Serial] COMn=device"; LUMIVO_COMn still wins), the relay client.
void prepareRoute(const tagLinkParam& param) {
    // Serial routes only: the per-user store maps the port to a device. The key is one-based, so
    // portIndex 0 looks up "COM1". An empty store path or an empty entry installs no profile.
    if (param.routeKind == kRouteSerial) {
        const auto path = profileStorePath(FolderEnv::fromProcess());
        if (!path.empty()) {
            const ProfileStore store(path);
            const int n = param.portIndex + 1;
            const std::string device = store.GetProfileText("Serial", "COM" + std::to_string(n));
            if (!device.empty()) SetSerialPortProfile({{n, device}});
        }
    }
    // Both relay route kinds need the relay client installed before the channel is attached.
    if (param.routeKind == kRouteRelayNet || param.routeKind == kRouteRelayGprs)
        InstallRelayClient();
}

// The disk manager attached to the screen's route, with its channel open for the whole command.
class Session {
public:
    // The steps run in a fixed order: load the table, resolve the ID, build the link parameters,
    // prepare the route and the GPRS service, attach, set the timeout, then open the batch. A
    // throw from any step leaves ~Session unrun, so EndBatch is only reached once BeginBatch has
    // succeeded.
    Session(const Context& ctx, const DeviceOptions& o) {
        const std::string path = foldersOf(ctx).screenTable().string();
        table_.Load(path, false);
        if (table_.Count() == 0) throw Failure{"no screen is defined in " + path};
        const int i = indexOfScreenId(table_, o.screen);
        param_ = MakeLinkParam(table_.Screen(i), table_.Comm(i));
        prepareRoute(param_);
        // Here a GPRS service that cannot start ends the command with its reason. The multi-screen
        // path in targetsOf ignores the reason instead.
        if (const std::string why = prepareGprsRoute(param_, o.timeoutMs); !why.empty())
            throw Failure{why};
        // Attach gets the screen's TYPE narrowed to one byte. A false result is reported as a
        // route kind it does not handle.
        if (!disk_.Attach(param_, static_cast<std::uint8_t>(table_.Screen(i).TYPE)))
            throw Failure{"screen " + std::to_string(o.screen) + ": unknown route kind " +
                          std::to_string(param_.routeKind)};
        if (o.timeoutMs > 0) disk_.Channel()->SetReplyTimeoutMs(o.timeoutMs);
        // The channel stays open from here until the destructor. On failure the manager's text is
        // joined with the channel's last error, in parentheses, when the channel has one.
        if (!disk_.BeginBatch(0)) {
            std::string why = disk_.GetErrorText();
            if (!disk_.Channel()->LastError().empty())
                why += " (" + disk_.Channel()->LastError() + ")";
            throw Failure{why};
        }
    }
    // Closes the batch opened in the constructor. It runs on normal exit and when a later upload
    // step throws.
    ~Session() { disk_.EndBatch(); }

    CA32DiskMng& disk() { return disk_; }

private:
    // Kept for the Session's lifetime; param_ is built from its entries.
    CScreenData table_;
    tagLinkParam param_;
    // Declared last, so it is constructed after table_ and param_ and destroyed before them.
    CA32DiskMng disk_;
};

// Hex text of the first n bytes at p. p must hold at least n bytes and n must not be negative.
std::string hexOf(const std::uint8_t* p, int n) {
    return hexEncode(
        std::string_view(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n)));
}

// The screens of --screens, as table indexes in the order given (each once).
struct Targets {
    // The loaded screen table. The indexes below point into it.
    CScreenData table;
    // Table indexes, not screen IDs, kept in the order first given.
    std::vector<int> indexes;
    // Reply timeout and route preparation, passed unchanged to every devops runner.
    devops::RouteOptions route;
};

// Resolves each ID to a table index and drops repeats. For example, --screens 3,5,3 yields the
// indexes of screens 3 and 5 only, in that order.
Targets targetsOf(const Context& ctx, const MultiOptions& o) {
    Targets t;
    const std::string path = foldersOf(ctx).screenTable().string();
    t.table.Load(path, false);
    if (t.table.Count() == 0) throw Failure{"no screen is defined in " + path};
    for (int id : o.screens) {
        const int i = indexOfScreenId(t.table, id, "--screens");
        if (std::find(t.indexes.begin(), t.indexes.end(), i) == t.indexes.end())
            t.indexes.push_back(i);
    }
    t.route.replyTimeoutMs = o.timeoutMs;
    // The timeout is captured by value, so the callback does not depend on o when the runner calls
    // it once per screen route.
    t.route.prepareRoute = [timeoutMs = o.timeoutMs](const tagLinkParam& p) {
        prepareRoute(p);
        // A GPRS service that cannot start leaves the route closed; the screen's row says so.
        prepareGprsRoute(p, timeoutMs);
    };
    return t;
}

// Per screen, the readings of an operation beside its row (by table index).
using Extras = std::map<int, nlohmann::json>;

// Prints the summary and one row per screen; exit 1 unless every screen succeeded.
void report(const devops::RunReport& r, const std::string& summary, const Extras& extras = {}) {
    // Builds one JSON object per result row in the order the runner returned them.
    nlohmann::json rows = nlohmann::json::array();
    for (const devops::ScreenRow& row : r.rows) {
        nlohmann::json j = {{"screen", row.id},
                            {"name", bytesToJson(row.label)},
                            {"ok", row.ok},
                            {"text", bytesToJson(row.text)}};
        // "detail" is present only when the row carries one.
        if (!row.detail.empty()) j["detail"] = bytesToJson(row.detail);
        // update merges the extras' keys into the row. An extras key named like a row key, such as
        // "text", replaces that row field.
        if (auto it = extras.find(row.index); it != extras.end()) j.update(it->second);
        rows.push_back(std::move(j));
    }
    // The JSON is printed before the failure is thrown, so a partly failed run still reports every
    // screen.
    printJson({{"summary", bytesToJson(summary)},
               {"successful", r.Successful()},
               {"failed", r.Failed()},
               {"screens", rows}});
    // Any failed screen turns the whole command into a Failure carrying the summary text.
    if (!r.AllOk()) throw Failure{summary};
}

// Same report with the runner's standard summary text.
void report(const devops::RunReport& r, const Extras& extras = {}) {
    report(r, devops::SummaryText(r), extras);
}

// "YYYY-MM-DD HH:MM:SS" with any year (the operation judges the year); nullopt when malformed.
std::optional<std::tm> parseWhen(const std::string& text) {
    // sscanf returns 6 only when all six numbers are read and nothing follows. A trailing
    // character fills tail and makes the count 7, so the input is rejected.
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d%c", &y, &mo, &d, &h, &mi, &sec, &tail) != 6)
        return std::nullopt;
    // Field ranges only. A day up to 31 passes here whatever the month, and the calendar check
    // follows.
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 || sec < 0 ||
        sec > 59 || y < 1900 || y > 9999)
        return std::nullopt;
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = sec;
    // timegm normalises the copy. A day past the month's end, such as 31 in a 30-day month, rolls
    // into the next month, so the copy's tm_mday no longer matches and the input is rejected.
    std::tm copy = t;
    if (timegm(&copy) == -1 || copy.tm_mday != d) return std::nullopt;
    // Only the weekday is taken from the normalised copy. The other fields keep the values as
    // parsed.
    t.tm_wday = copy.tm_wday;
    return t;
}

// "HH:MM" to hours and minutes.
bool parseHourMinute(const std::string& text, int& h, int& m) {
    // The tail trick from parseWhen rejects anything after the minutes, such as "08:30x". h and m
    // may still be written when the text is rejected.
    char tail = 0;
    return std::sscanf(text.c_str(), "%d:%d%c", &h, &m, &tail) == 2 && h >= 0 && h <= 23 &&
           m >= 0 && m <= 59;
}

// Decodes the four power bytes with the current local time. It returns on/off as "HH:MM" text
// beside the raw bytes in hex.
nlohmann::json powerJson(const devops::PowerBytes& p) {
    const devops::PowerView v = devops::ShowPower(p, devops::LocalTimeNow());
    char on[8], off[8];
    std::snprintf(on, sizeof on, "%02d:%02d", v.onHour, v.onMinute);
    std::snprintf(off, sizeof off, "%02d:%02d", v.offHour, v.offMinute);
    return {{"enabled", v.enabled}, {"on", on}, {"off", off}, {"bytes", hexOf(p.data(), 4)}};
}

// One entry per byte, converted by LevelFromByte; the get help documents -1 as automatic.
nlohmann::json levelsJson(const devops::BrightnessBytes& b) {
    nlohmann::json levels = nlohmann::json::array();
    for (auto v : b)
        levels.push_back(devops::LevelFromByte(v));
    return levels;
}

// Every callback captures ctx and o by reference; o is the static in setup, so it outlives
// parsing. Option targets are statics for the same reason: CLI11 writes into them during parsing,
// and the callbacks read them later.
void addDeviceCommands(CLI::App* group, Context& ctx, MultiOptions& o) {
    using namespace devops;
    auto* version = group->add_subcommand("version", "read the controllers' versions");
    version->callback([&ctx, &o] {
        Targets t = targetsOf(ctx, o);
        Extras extras;
        // An empty filter ({}) runs the version read on every listed screen, whatever its TYPE.
        const auto r = RunOnScreens(
            t.table, t.indexes, t.route, {},
            [&](CUniComm& channel, const tagScreenInfo&, const tagCommInfo&, ScreenRow& row) {
                // The controller's reply fills this 100-byte buffer. The JSON shows only its first
                // 8 bytes in hex.
                std::uint8_t v[100] = {};
                if (!channel.ReadVersion(v, sizeof v)) return CommandFailed(channel, row);
                row.ok = true;
                row.text = VersionShortText(v, sizeof v);
                const VersionInfo info = DecodeVersion(v, sizeof v);
                nlohmann::json j = {{"bytes", hexOf(v, 8)},
                                    {"layout", info.current ? "current" : "old"},
                                    {"title", VersionTitleText(v, sizeof v)},
                                    {"app_word", info.appWord}};
                // BIOS, LOGIC and APP are only added for the current version layout.
                if (info.current) {
                    j["BIOS"] = info.bios;
                    j["LOGIC"] = info.logic;
                    j["APP"] = info.app;
                }
                // Keyed by table index, which is how report matches extras to rows.
                extras[row.index] = j;
            });
        report(r, extras);
    });

    auto* time = group->add_subcommand("time", "the controllers' clocks");
    time->require_subcommand(1);
    // Static because the flag is bound here and read when the callback runs after parsing.
    static bool timeWithVersion = false;
    auto* timeGet = time->add_subcommand("get", "read the clocks (TYPE 6 and 7)");
    timeGet->add_flag("--version", timeWithVersion, "also read the version, shown behind the time");
    timeGet->callback([&ctx, &o] {
        Targets t = targetsOf(ctx, o);
        // The time is kept as the first 19 characters of the row text, the length of "YYYY-MM-DD
        // HH:MM:SS". This drops what --version adds behind it; the full text stays in "text".
        const auto r = ReadTimeOnScreens(t.table, t.indexes, t.route, timeWithVersion);
        Extras extras;
        for (const ScreenRow& row : r.rows)
            if (row.ok) extras[row.index] = {{"time", row.text.substr(0, 19)}};
        report(r, extras);
    });
    auto* set = time->add_subcommand(
        "set", "set the clocks (TYPE 6 and 7) to this computer's local time, read anew for "
               "each screen, or to --time");
    static std::string when;
    set->add_option("--time", when, "\"YYYY-MM-DD HH:MM:SS\"");
    set->callback([&ctx, &o] {
        // By default the source is called anew for each screen. With --time, a lambda returns the
        // same parsed moment to every screen. A malformed --time fails with code 2 before any
        // screen is contacted.
        TimeSource source = LocalTimeNow;
        if (!when.empty()) {
            const auto parsed = parseWhen(when);
            if (!parsed)
                throw Failure{"--time: expected \"YYYY-MM-DD HH:MM:SS\", got \"" + when + "\"", 2};
            source = [t = *parsed] { return t; };
        }
        Targets t = targetsOf(ctx, o);
        report(SetTimeOnScreens(t.table, t.indexes, t.route, source));
    });

    auto* temp = group->add_subcommand("temp", "the temperature sensors");
    temp->require_subcommand(1);
    temp->add_subcommand("get", "read the sensors (TYPE 6 and 7)")->callback([&ctx, &o] {
        Targets t = targetsOf(ctx, o);
        Extras extras;
        // ClockFamilyOnly restricts this read to the clock family; the help names TYPE 6 and 7.
        const auto r = RunOnScreens(
            t.table, t.indexes, t.route, ClockFamilyOnly(),
            [&](CUniComm& channel, const tagScreenInfo&, const tagCommInfo&, ScreenRow& row) {
                std::uint8_t b[100] = {};
                if (!channel.GetTempHumi(b, sizeof b, 1)) return CommandFailed(channel, row);
                row.ok = true;
                // A reply that decodes to no temperature shows the localized no-sensor text
                // instead.
                row.text = TemperatureText(b, sizeof b).value_or(LocalText(text::kNoSensorValue));
                // Only the first 6 of the 100 reply bytes are decoded and echoed.
                const TemperatureInfo info = DecodeTemperature(b, 6);
                nlohmann::json j = {{"present", info.present},
                                    {"adjust", info.adjustAmount},
                                    {"adjust_unit", info.adjustFahrenheit ? "F" : "C"},
                                    {"bytes", hexOf(b, 6)}};
                // Celsius and Fahrenheit are only added when a sensor is present.
                if (info.present) {
                    j["celsius"] = info.celsius;
                    j["fahrenheit"] = info.fahrenheit;
                }
                extras[row.index] = j;
            });
        report(r, extras);
    });
    static int adjust = 0;
    static std::string unit = "C";
    auto* adj = temp->add_subcommand("adjust", "set the sensors' adjustment (TYPE 6 and 7)");
    // CLI11 rejects values outside ±kMaxAdjust before the callback runs.
    adj->add_option("--value", adjust, "-63 ... +63")
        ->required()
        ->check(CLI::Range(-kMaxAdjust, kMaxAdjust));
    adj->add_option("--unit", unit, "C (Celsius, the default) or F (Fahrenheit)")
        ->check(CLI::IsMember({"C", "F"}));
    adj->callback([&ctx, &o] {
        Targets t = targetsOf(ctx, o);
        const auto r = SetAdjustOnScreens(t.table, t.indexes, t.route, adjust, unit == "F");
        Extras extras;
        // Every row gets the single adjustment byte that was sent, in hex, whether or not the
        // screen succeeded.
        for (const ScreenRow& row : r.rows)
            extras[row.index] = {
                {"value", hexOf(std::array{AdjustValue(adjust, unit == "F")}.data(), 1)}};
        report(r, extras);
    });

    auto* power = group->add_subcommand("power", "automatic power on/off times");
    power->require_subcommand(1);
    power->add_subcommand("get", "read them")->callback([&ctx, &o] {
        Targets t = targetsOf(ctx, o);
        Extras extras;
        const auto r = RunOnScreens(
            t.table, t.indexes, t.route, {},
            [&](CUniComm& channel, const tagScreenInfo&, const tagCommInfo&, ScreenRow& row) {
                std::uint8_t p[100] = {};
                // Only the first four bytes of the reply are passed on as the power schedule.
                if (!channel.ReadPowerSchedule(p, sizeof p)) return CommandFailed(channel, row);
                CommandSucceeded(row);
                extras[row.index] = powerJson({p[0], p[1], p[2], p[3]});
            });
        report(r, extras);
    });

    auto* bright = group->add_subcommand("brightness", "the brightness tables (one level an hour)");
    bright->require_subcommand(1);
    bright->add_subcommand("get", "read them (-1 = automatic)")->callback([&ctx, &o] {
        Targets t = targetsOf(ctx, o);
        Extras extras;
        const auto r = RunOnScreens(
            t.table, t.indexes, t.route, {},
            [&](CUniComm& channel, const tagScreenInfo&, const tagCommInfo&, ScreenRow& row) {
                std::uint8_t b[100] = {};
                // The first 24 reply bytes are the table, one per hour.
                if (!channel.ReadBrightness(b, sizeof b)) return CommandFailed(channel, row);
                CommandSucceeded(row);
                BrightnessBytes levels{};
                std::copy(b, b + 24, levels.begin());
                extras[row.index] = {{"levels", levelsJson(levels)}};
            });
        report(r, extras);
    });

    auto* autotask = group->add_subcommand(
        "autotask", "the auto task manager: power on/off times and brightness table together");
    autotask->require_subcommand(1);
    autotask->add_subcommand("get", "read from screen: times, levels and version")
        ->callback([&ctx, &o] {
            Targets t = targetsOf(ctx, o);
            Extras extras;
            const auto r = RunOnScreens(
                t.table, t.indexes, t.route, {},
                [&](CUniComm& channel, const tagScreenInfo&, const tagCommInfo&, ScreenRow& row) {
                    AutoTaskReading reading;
                    if (!ReadAutoTasks(channel, reading)) return CommandFailed(channel, row);
                    CommandSucceeded(row);
                    nlohmann::json j = powerJson(reading.power);
                    j["levels"] = levelsJson(reading.brightness);
                    // The version title appears only when the auto-task reading includes one.
                    if (reading.versionRead)
                        j["version"] = VersionTitleText(reading.version.data(), 100);
                    extras[row.index] = j;
                });
            report(r, extras);
        });
    // Statics bound to the set options. The callback reads them after parsing.
    static std::string powerArg;
    static std::vector<std::string> levelArgs;
    static bool selectedRule = false;
    auto* autoSet = autotask->add_subcommand(
        "set", "set to screen: the power times, then the brightness table");
    autoSet
        ->add_option("--power", powerArg,
                     "\"HH:MM-HH:MM\" (on, off) or \"off\" (automatic power on/off disabled)")
        ->required();
    autoSet
        ->add_option("--levels", levelArgs,
                     "24 levels (0-31; -1 or anything outside 0-31 = automatic, sent as FF), or "
                     "one level for every hour")
        ->delimiter(',')
        ->required();
    autoSet->add_flag("--selected", selectedRule,
                      "set to selected: only screens of TYPE 6 are set, others fail");
    // Parsing and encoding happen before targetsOf, so bad --power or --levels input fails with
    // code 2 before the table is loaded or any screen is touched.
    autoSet->callback([&ctx, &o] {
        PowerView view;
        // The text is split at its first '-'; "08:30-22:00" gives on 08:30 and off 22:00. "off"
        // skips parsing and never sets enabled.
        if (powerArg != "off") {
            const auto dash = powerArg.find('-');
            if (dash == std::string::npos ||
                !parseHourMinute(powerArg.substr(0, dash), view.onHour, view.onMinute) ||
                !parseHourMinute(powerArg.substr(dash + 1), view.offHour, view.offMinute))
                throw Failure{"--power: expected \"HH:MM-HH:MM\" or \"off\"", 2};
            view.enabled = true;
        }
        // Exactly 1 or 24 levels are accepted. A single level fills every hour: --levels 10 sets
        // all 24 cells from "10".
        if (levelArgs.size() != 1 && levelArgs.size() != 24)
            throw Failure{"--levels: give 24 levels or one", 2};
        BrightnessRules cells;
        for (int h = 0; h < 24; ++h)
            cells.SetCell(h,
                          LevelFromCellText(
                              levelArgs[levelArgs.size() == 1 ? 0u : static_cast<std::size_t>(h)]));
        // The bytes are computed once, and the same power and brightness bytes go to every screen.
        const PowerBytes p = PowerFromView(view);
        const BrightnessBytes b = cells.Bytes();
        Targets t = targetsOf(ctx, o);
        // With --selected the devops runner for selected screens is used. Otherwise every listed
        // screen gets WriteAutoTasks with no TYPE filter.
        const auto r = selectedRule ? SetAutoTasksOnScreens(t.table, t.indexes, t.route, p, b)
                                    : RunOnScreens(t.table, t.indexes, t.route, {},
                                                   [&](CUniComm& channel, const tagScreenInfo&,
                                                       const tagCommInfo&, ScreenRow& row) {
                                                       if (WriteAutoTasks(channel, p, b))
                                                           CommandSucceeded(row);
                                                       else
                                                           CommandFailed(channel, row);
                                                   });
        // Each row shows the exact bytes sent, whether or not that screen succeeded.
        Extras extras;
        for (const ScreenRow& row : r.rows)
            extras[row.index] = {{"power", hexOf(p.data(), 4)},
                                 {"brightness", hexOf(b.data(), 24)}};
        report(r, extras);
    });

    // Static, with the options below writing straight into its fields; their defaults are the
    // InstantMessage defaults.
    static InstantMessage message;
    static std::string messageText, messageFile, show = "page";
    static bool bold = false, italic = false, underline = false;
    auto* msg = group->add_subcommand("message", "send an instant message (TYPE 6 and 7)");
    auto* textOpt = msg->add_option("--text", messageText, "the message, at most 2000 characters");
    auto* fileOpt = msg->add_option("--text-file", messageFile,
                                    "take the message from the first 2000 bytes of a text file");
    // CLI11 refuses --text together with --text-file. The callback demands that one of them is
    // given.
    textOpt->excludes(fileOpt);
    msg->add_option("--show", show, "page (default), left (scroll to left) or up (scroll up)")
        ->check(CLI::IsMember({"page", "left", "up"}));
    msg->add_option("--loop", message.loop, "times, 1-255 (default 3)")->check(CLI::Range(1, 255));
    // 16 is the only height accepted.
    msg->add_option("--size", message.height, "font height (16)")->check(CLI::IsMember({16}));
    msg->add_flag("--bold", bold, "first style button");
    msg->add_flag("--italic", italic, "second style button");
    msg->add_flag("--underline", underline, "third style button");
    msg->add_option("--speed", message.speed, "1-100 (default 100)")->check(CLI::Range(1, 100));
    msg->add_option("--stay", message.stay, "seconds, 0-255 (default 3; not used by scrolling)")
        ->check(CLI::Range(0, 255));
    // The option pointers are captured so the callback can test which source was given.
    msg->callback([&ctx, &o, textOpt, fileOpt] {
        // The file read is capped at 1<<26 bytes; only its first kMessageMaxChars bytes are used.
        if (fileOpt->count() > 0) {
            std::string bytes;
            if (const Status read = readWholeFile(messageFile, std::size_t{1} << 26, bytes); !read)
                throw Failure{read.error};
            // The first 2000 bytes, not splitting a character at the end.
            std::size_t n = std::min<std::size_t>(bytes.size(), kMessageMaxChars);
            // Steps back while bytes[n], the first byte left out, is a UTF-8 continuation byte
            // (10xxxxxx). If bytes[2000] continues a character that starts at 1999, n becomes 1999
            // and the whole character is dropped.
            if (n < bytes.size())
                while (n > 0 && (static_cast<unsigned char>(bytes[n]) & 0xC0) == 0x80)
                    --n;
            messageText = bytes.substr(0, n);
        } else if (textOpt->count() == 0) {
            throw Failure{"give --text or --text-file", 2};
        }
        // Counts characters as bytes that are not continuation bytes. This limit also applies to
        // --text; text cut from a file has at most 2000 bytes, so it always passes.
        std::size_t chars = 0;
        for (char c : messageText)
            chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
        if (chars > static_cast<std::size_t>(kMessageMaxChars))
            throw Failure{"--text: at most 2000 characters", 2};
        message.text = messageText;
        // Maps --show to the effect codes: left 11, up 10, page 0.
        message.effect = show == "left" ? 11 : show == "up" ? 10 : 0;
        // Each style flag adds its bit; no flags gives style 0.
        message.style = (bold ? kStyleBold : 0) | (italic ? kStyleItalic : 0) |
                        (underline ? kStyleUnderline : 0);
        Targets t = targetsOf(ctx, o);
        const auto r = SendMessageToScreens(t.table, t.indexes, t.route, message);
        // The message runner's own summary replaces the standard one.
        report(r, MessageSummary(r));
    });

    group->add_subcommand("restart", "restart the controllers' players")->callback([&ctx, &o] {
        Targets t = targetsOf(ctx, o);
        report(RestartScreens(t.table, t.indexes, t.route));
    });
    group->add_subcommand("format", "erase the controllers' stores")->callback([&ctx, &o] {
        Targets t = targetsOf(ctx, o);
        // RunOnScreenDisks hands each screen's disk manager to the callback. A failed format
        // reports the channel's error.
        report(RunOnScreenDisks(t.table, t.indexes, t.route,
                                [](CA32DiskMng& disk, const tagScreenInfo&, ScreenRow& row) {
                                    if (disk.FormatDisk())
                                        CommandSucceeded(row);
                                    else
                                        CommandFailed(*disk.Channel(), row);
                                }));
    });
    group->add_subcommand("free", "free bytes in the controllers' stores")->callback([&ctx, &o] {
        Targets t = targetsOf(ctx, o);
        Extras extras;
        const auto r =
            RunOnScreenDisks(t.table, t.indexes, t.route,
                             [&](CA32DiskMng& disk, const tagScreenInfo&, ScreenRow& row) {
                                 // The free-space call returns only a number, so failure is
                                 // detected through the channel's last error, not the value.
                                 const std::uint64_t free = disk.Channel()->GetFreeSpace64();
                                 if (!disk.Channel()->LastError().empty())
                                     return CommandFailed(*disk.Channel(), row);
                                 row.ok = true;
                                 row.text = std::to_string(free);
                                 extras[row.index] = {{"free", free}};
                             });
        report(r, extras);
    });
    group->add_subcommand("files", "list the files in the controllers' stores")
        ->callback([&ctx, &o] {
            Targets t = targetsOf(ctx, o);
            Extras extras;
            const auto r =
                RunOnScreenDisks(t.table, t.indexes, t.route,
                                 [&](CA32DiskMng& disk, const tagScreenInfo&, ScreenRow& row) {
                                     std::vector<CFileInfo> listing;
                                     // The listing's success is likewise judged only by the
                                     // channel's last error. The row text is the file count.
                                     disk.Channel()->ListFiles(listing);
                                     if (!disk.Channel()->LastError().empty())
                                         return CommandFailed(*disk.Channel(), row);
                                     row.ok = true;
                                     row.text = std::to_string(listing.size());
                                     nlohmann::json files = nlohmann::json::array();
                                     for (const auto& f : listing)
                                         files.push_back({{"name", bytesToJson(f.name)},
                                                          {"size", f.size},
                                                          {"time", FileInfoTimeText(f)}});
                                     extras[row.index] = {{"files", files}};
                                 });
            report(r, extras);
        });
    auto* del = group->add_subcommand("delete", "delete files of the controllers' stores");
    static std::string pattern;
    // Passed to DeleteFiles as given; the help documents "*.*" as every file.
    del->add_option("NAME", pattern, "file name or pattern (*.* = all)")->required();
    del->callback([&ctx, &o] {
        Targets t = targetsOf(ctx, o);
        report(RunOnScreenDisks(t.table, t.indexes, t.route,
                                [](CA32DiskMng& disk, const tagScreenInfo&, ScreenRow& row) {
                                    if (disk.Channel()->DeleteFiles(pattern))
                                        CommandSucceeded(row);
                                    else
                                        CommandFailed(*disk.Channel(), row);
                                }));
    });
}

// Registers both command trees: "device" with its subcommands over several screens, and "upload"
// for one screen.
void setup(CLI::App& root, Context& ctx) {
    static MultiOptions deviceOptions;
    CLI::App* group = root.add_subcommand(
        "device", "operate screens' controllers: one row per screen, exit 0 when all succeed");
    group->require_subcommand(1);
    // Comma-separated, so "--screens 1,2,3" gives three IDs.
    group->add_option("--screens", deviceOptions.screens, "the screens' IDs (NUMBER), ID,ID,...")
        ->required()
        ->delimiter(',');
    group
        ->add_option("--timeout", deviceOptions.timeoutMs,
                     "milliseconds to wait for each reply (default: the route's own)")
        ->check(CLI::Range(1, 3600000));
    addDeviceCommands(group, ctx, deviceOptions);

    // Statics again, because the upload callback runs after setup has returned.
    static DeviceOptions uploadOptions;
    static std::vector<std::string> files;
    static bool sequential = false;
    CLI::App* upload = root.add_subcommand("upload", "send files to a screen's controller");
    upload->add_option("--screen", uploadOptions.screen, "the screen's ID (NUMBER)")->required();
    upload->add_option("--timeout", uploadOptions.timeoutMs, "milliseconds to wait for each reply")
        ->check(CLI::Range(1, 3600000));
    upload->add_flag("--sequential", sequential, "use the sequential protocol, not the fast one");
    upload->add_option("FILE", files, "files to send (stored under their own names)")->required();
    upload->callback([&ctx] {
        // One Session, and so one open batch, serves all files. Its destructor closes the batch on
        // success and on any throw below.
        Session s(ctx, uploadOptions);
        // 0 selects the sequential protocol; 2 is the default fast one.
        s.disk().SetUploadMode(sequential ? 0 : 2);
        nlohmann::json results = nlohmann::json::array();
        for (const auto& f : files) {
            const std::filesystem::path path(f);
            // Only the file-name part is used on the controller: "dir/a.txt" is stored as "a.txt".
            const std::string name = path.filename().string();
            ProgressBar bar("upload " + name);
            auto sink = NotificationCallback(
                [&](const Notification& n) { bar.update(n.value, n.total, n.text); });
            ProgressTarget progress;
            progress.sink = &sink;
            std::error_code ec;
            // The error_code form keeps a missing file from throwing here. On error, file_size
            // yields its maximum value, which the cast turns into -1.
            progress.total = static_cast<std::int64_t>(std::filesystem::file_size(path, ec));
            // Only the SendFile call is timed.
            const auto start = std::chrono::steady_clock::now();
            const bool ok = s.disk().SendFile(path, name, &progress);
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - start)
                                .count();
            // The bar is finished before any throw, so its line is closed on failure too.
            bar.finish();
            // The first failed file ends the command. Files after it are not sent, and earlier
            // results are not printed because printJson runs only after the loop.
            if (!ok) {
                std::string why = LocalText(text::kCantSendFile) + " " + name;
                if (!s.disk().LastError().empty()) why += ": " + s.disk().LastError();
                throw Failure{why};
            }
            // "bytes" is what the progress target recorded as done, not the size on disk.
            results.push_back({{"name", bytesToJson(name)},
                               {"bytes", progress.done},
                               {"ms", ms},
                               {"resent_blocks", s.disk().ResentBlocks()}});
        }
        printJson(results);
    });
}

// The single registration under "device"; its setup also adds "upload".
const Registrar registrar("device", setup);

} // namespace

} // namespace lumivo::cli
