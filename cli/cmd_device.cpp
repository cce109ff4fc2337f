// lumivo-cli device / upload: operate a screen's controller over its route (serial, network,
// GPRS DTU, relay) with the controller commands and the disk manager.
#include "app/folders.h"
#include "app/settings.h"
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
#include "screens/screen_data.h"
#include "screens/screen_info.h"

#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace lumivo::cli {

namespace {

struct DeviceOptions {
    int screen = 0;
    int timeoutMs = 0;
};

// The disk manager attached to the screen's route, with its channel open for the whole command.
class Session {
public:
    Session(const Context& ctx, const DeviceOptions& o) {
        const std::string path = foldersOf(ctx).screenTable().string();
        table_.Load(path, false);
        if (table_.Count() == 0) throw Failure{"no screen is defined in " + path};
        const int i = indexOfScreenId(table_, o.screen);
        param_ = MakeLinkParam(table_.Screen(i), table_.Comm(i));
        if (param_.routeKind == kRouteSerial) useProfilePort(param_.portIndex + 1);
        if (param_.routeKind == kRouteRelayNet || param_.routeKind == kRouteRelayGprs)
            InstallRelayClient();
        if (const std::string why = prepareGprsRoute(param_, o.timeoutMs); !why.empty())
            throw Failure{why};
        if (!disk_.Attach(param_, static_cast<std::uint8_t>(table_.Screen(i).TYPE)))
            throw Failure{"screen " + std::to_string(o.screen) + ": unknown route kind " +
                          std::to_string(param_.routeKind)};
        if (o.timeoutMs > 0) disk_.Channel()->SetReplyTimeoutMs(o.timeoutMs);
        if (!disk_.BeginBatch(0)) {
            std::string why = disk_.GetErrorText();
            if (!disk_.Channel()->LastError().empty())
                why += " (" + disk_.Channel()->LastError() + ")";
            throw Failure{why};
        }
    }
    ~Session() { disk_.EndBatch(); }

    CUniComm& channel() { return *disk_.Channel(); }
    CA32DiskMng& disk() { return disk_; }

    [[noreturn]] void fail() {
        std::string why = LocalText(text::kFailedToCommunicate);
        if (!channel().LastError().empty()) why += ": " + channel().LastError();
        throw Failure{why};
    }
    void check(bool ok) {
        if (!ok) fail();
    }

private:
    // The user's "[Serial] COMn=device" choice from the per-user store (LUMIVO_COMn still wins).
    static void useProfilePort(int n) {
        const auto path = profileStorePath(FolderEnv::fromProcess());
        if (path.empty()) return;
        const ProfileStore store(path);
        const std::string device = store.GetProfileText("Serial", "COM" + std::to_string(n));
        if (!device.empty()) SetSerialPortProfile({{n, device}});
    }

    CScreenData table_;
    tagLinkParam param_;
    CA32DiskMng disk_;
};

std::string hexOf(const std::uint8_t* p, int n) {
    return hexEncode(
        std::string_view(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n)));
}

void addDeviceCommands(CLI::App* group, Context& ctx, DeviceOptions& o) {
    auto* version = group->add_subcommand("version", "read the controller's version");
    version->callback([&ctx, &o] {
        Session s(ctx, o);
        std::uint8_t v[100] = {};
        s.check(s.channel().ReadVersion(v, sizeof v));
        const VersionInfo info = DecodeVersion(v, sizeof v);
        nlohmann::json j = {{"bytes", hexOf(v, 8)},
                            {"layout", info.current ? "current" : "old"},
                            {"text", VersionText(info)},
                            {"app_word", info.appWord}};
        if (info.current) {
            j["BIOS"] = info.bios;
            j["LOGIC"] = info.logic;
            j["APP"] = info.app;
        }
        printJson(j);
    });

    auto* time = group->add_subcommand("time", "the controller's clock");
    time->require_subcommand(1);
    time->add_subcommand("get", "read the clock")->callback([&ctx, &o] {
        Session s(ctx, o);
        ClockRecord c{};
        s.check(s.channel().GetTime(c.data(), 7));
        printJson({{"time", ClockText(c)}, {"weekday", c[3]}});
    });
    auto* set =
        time->add_subcommand("set", "set the clock (to this computer's local time by default)");
    static std::string when;
    set->add_option("--time", when, "\"YYYY-MM-DD HH:MM:SS\"");
    set->callback([&ctx, &o] {
        ClockRecord c{};
        if (!when.empty()) {
            const auto parsed = ParseClockText(when);
            if (!parsed)
                throw Failure{"--time: expected \"YYYY-MM-DD HH:MM:SS\", got \"" + when + "\"", 2};
            c = *parsed;
        } else {
            const std::time_t now = std::time(nullptr);
            std::tm t{};
            localtime_r(&now, &t);
            c = ClockFromTm(t);
        }
        Session s(ctx, o);
        s.check(s.channel().SetTime(c.data()));
        printJson({{"time", ClockText(c)}});
    });

    auto* temp = group->add_subcommand("temp", "the temperature sensor");
    temp->require_subcommand(1);
    temp->add_subcommand("get", "read the sensor")->callback([&ctx, &o] {
        Session s(ctx, o);
        std::uint8_t r[6] = {};
        s.check(s.channel().GetTempHumi(r, 6, 1));
        const TemperatureInfo t = DecodeTemperature(r, 6);
        nlohmann::json j = {{"present", t.present},
                            {"adjust", t.adjustAmount},
                            {"adjust_unit", t.adjustFahrenheit ? "F" : "C"},
                            {"bytes", hexOf(r, 6)}};
        if (t.present) {
            j["celsius"] = t.celsius;
            j["fahrenheit"] = t.fahrenheit;
        }
        printJson(j);
    });

    auto* power = group->add_subcommand("power", "automatic power on/off times");
    power->require_subcommand(1);
    power->add_subcommand("get", "read them")->callback([&ctx, &o] {
        Session s(ctx, o);
        std::uint8_t p[4] = {};
        s.check(s.channel().ReadPowerSchedule(p, 4));
        const bool disabled = p[0] == 0xFF && p[1] == 0xFF && p[2] == 0xFF && p[3] == 0xFF;
        nlohmann::json j = {{"enabled", !disabled}, {"bytes", hexOf(p, 4)}};
        if (!disabled) {
            char on[8], off[8];
            std::snprintf(on, sizeof on, "%02u:%02u", p[0] % 100u, p[1] % 100u);
            std::snprintf(off, sizeof off, "%02u:%02u", p[2] % 100u, p[3] % 100u);
            j["on"] = on;
            j["off"] = off;
        }
        printJson(j);
    });

    auto* bright = group->add_subcommand("brightness", "the brightness table (one level an hour)");
    bright->require_subcommand(1);
    bright->add_subcommand("get", "read it")->callback([&ctx, &o] {
        Session s(ctx, o);
        std::uint8_t b[24] = {};
        s.check(s.channel().ReadBrightness(b, 24));
        nlohmann::json levels = nlohmann::json::array();
        for (auto v : b)
            levels.push_back(v == 0xFF ? nlohmann::json("auto") : nlohmann::json(v));
        printJson({{"levels", levels}});
    });

    group->add_subcommand("restart", "restart the controller's player")->callback([&ctx, &o] {
        Session s(ctx, o);
        if (!s.disk().Restart()) {
            std::string why = LocalText(text::kFailedToRestart);
            if (!s.channel().LastError().empty()) why += " (" + s.channel().LastError() + ")";
            throw Failure{why};
        }
        printJson({{"restarted", true}});
    });
    group->add_subcommand("format", "erase the controller's store")->callback([&ctx, &o] {
        Session s(ctx, o);
        s.check(s.disk().FormatDisk());
        printJson({{"formatted", true}});
    });
    group->add_subcommand("free", "free bytes in the controller's store")->callback([&ctx, &o] {
        Session s(ctx, o);
        const std::uint64_t free = s.channel().GetFreeSpace64();
        if (!s.channel().LastError().empty()) s.fail();
        printJson({{"free", free}});
    });
    group->add_subcommand("files", "list the files in the controller's store")
        ->callback([&ctx, &o] {
            Session s(ctx, o);
            std::vector<CFileInfo> listing;
            s.channel().ListFiles(listing);
            if (!s.channel().LastError().empty()) s.fail();
            nlohmann::json files = nlohmann::json::array();
            for (const auto& f : listing)
                files.push_back({{"name", bytesToJson(f.name)},
                                 {"size", f.size},
                                 {"time", FileInfoTimeText(f)}});
            printJson({{"files", files}});
        });
    auto* del = group->add_subcommand("delete", "delete files of the controller's store");
    static std::string pattern;
    del->add_option("NAME", pattern, "file name or pattern (*.* = all)")->required();
    del->callback([&ctx, &o] {
        Session s(ctx, o);
        s.check(s.channel().DeleteFiles(pattern));
        printJson({{"deleted", bytesToJson(pattern)}});
    });
}

void setup(CLI::App& root, Context& ctx) {
    static DeviceOptions deviceOptions;
    CLI::App* group = root.add_subcommand("device", "operate a screen's controller");
    group->require_subcommand(1);
    group->add_option("--screen", deviceOptions.screen, "the screen's ID (NUMBER)")->required();
    group
        ->add_option("--timeout", deviceOptions.timeoutMs,
                     "milliseconds to wait for each reply (default: the route's own)")
        ->check(CLI::Range(1, 3600000));
    addDeviceCommands(group, ctx, deviceOptions);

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
        Session s(ctx, uploadOptions);
        s.disk().SetUploadMode(sequential ? 0 : 2);
        nlohmann::json results = nlohmann::json::array();
        for (const auto& f : files) {
            const std::filesystem::path path(f);
            const std::string name = path.filename().string();
            ProgressBar bar("upload " + name);
            auto sink = NotificationCallback(
                [&](const Notification& n) { bar.update(n.value, n.total, n.text); });
            ProgressTarget progress;
            progress.sink = &sink;
            std::error_code ec;
            progress.total = static_cast<std::int64_t>(std::filesystem::file_size(path, ec));
            const auto start = std::chrono::steady_clock::now();
            const bool ok = s.disk().SendFile(path, name, &progress);
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - start)
                                .count();
            bar.finish();
            if (!ok) {
                std::string why = LocalText(text::kCantSendFile) + " " + name;
                if (!s.disk().LastError().empty()) why += ": " + s.disk().LastError();
                throw Failure{why};
            }
            results.push_back({{"name", bytesToJson(name)},
                               {"bytes", progress.done},
                               {"ms", ms},
                               {"resent_blocks", s.disk().ResentBlocks()}});
        }
        printJson(results);
    });
}

const Registrar registrar("device", setup);

} // namespace

} // namespace lumivo::cli
