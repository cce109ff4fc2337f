// lumivo-cli find: searches the network for controllers and prints what answered. The same
// search serves the device-ID lookup of network screens with the host flag in every command.
#include "app/folders.h"
#include "app/settings.h"
#include "cli/cli.h"
#include "comm/finder/device_search.h"
#include "comm/finder/finder_dialog_rules.h"
#include "comm/finder/finder_wire.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace lumivo::cli {

namespace {

static_assert(setting::kDeviceSearchPort.fallback == finder::kDefaultPort);

struct FindOptions {
    std::string address; // empty = the setting
    long port = 0;       // 0 = the setting
    double timeout = kDefaultSearchTimeoutMs / 1000.0;
};

// The target of this run: the options, else the settings file of the data folder.
FinderTarget targetOf(const Context& ctx, const FindOptions& o) {
    const SettingsFile settings(foldersOf(ctx).settingsFile());
    const std::string address =
        o.address.empty() ? settings.Get(setting::kDeviceSearchAddress) : o.address;
    const long port = o.port != 0 ? o.port : settings.Get(setting::kDeviceSearchPort);
    FinderTarget t;
    if (const Status s = MakeFinderTarget(address, port, t); !s) throw Failure{s.error};
    return t;
}

void find(const Context& ctx, const FindOptions& o) {
    const FinderTarget target = targetOf(ctx, o);
    std::vector<CFinderInfo> found;
    const Status s = RunDeviceSearch(target, static_cast<int>(std::lround(o.timeout * 1000)),
                                     [&](const CFinderInfo& i) {
                                         found.push_back(i);
                                         return true;
                                     });
    if (!s) throw Failure{"device search failed: " + s.error};
    std::stable_sort(found.begin(), found.end(), [](const CFinderInfo& a, const CFinderInfo& b) {
        return FinderSortKey(a.ip) < FinderSortKey(b.ip);
    });
    nlohmann::json out = nlohmann::json::array();
    for (const CFinderInfo& i : found)
        out.push_back({{"ip", bytesToJson(i.ip)},
                       {"mac", bytesToJson(i.mac)},
                       {"device_id", bytesToJson(i.deviceId)}});
    printJson(out);
}

void setup(CLI::App& root, Context& ctx) {
    auto* cmd = root.add_subcommand(
        "find", "search the network for controllers: a JSON array of their ip, mac, device_id");
    static FindOptions o;
    cmd->add_option("--address", o.address,
                    "where to ask: addresses and ranges, e.g. 127.0.0.1-127.0.0.200,127.0.0.250 "
                    "(default: the setting \"Device Search Address\", else 255.255.255.255)");
    cmd->add_option("--port", o.port, "UDP port (default: the setting \"Device Search Port\")")
        ->check(CLI::Range(1, 65535));
    cmd->add_option("--timeout", o.timeout, "seconds to wait for answers")
        ->check(CLI::Range(0.0, 600.0));
    cmd->callback([&ctx] { find(ctx, o); });

    // Network screens with the host flag look their controller up by device ID.
    InstallFinderDeviceSearch([&ctx] {
        FinderTarget t;
        try {
            t = targetOf(ctx, FindOptions{});
        } catch (const Failure&) {
            // A bad setting finds nothing; the command then reports the failed connection.
        }
        return t;
    });
}

const Registrar registrar("find", setup);

} // namespace

} // namespace lumivo::cli
