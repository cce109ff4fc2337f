/*
 * Holds the GPRS dialog's state apart from any widgets. SetScreens builds unmarked rows for the
 * screens routed through a GPRS DTU. Each Refresh rebuilds the shown rows from that copy and marks
 * them from the list of online IDs, so no mark outlives one refresh. The counts and the copy texts
 * are read from the shown rows.
 */
#include "comm/gprs/gprs_dialog_rules.h"

#include "base/texts.h"
#include "screens/screen_data.h"
#include "screens/screen_info.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <set>

namespace lumivo {

std::vector<std::string> LocalIpv4Addresses() {
    std::vector<std::string> out;
    ifaddrs* list = nullptr;
    // On failure the list stays empty and nothing is freed.
    if (::getifaddrs(&list) != 0) return out;
    for (const ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
        if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET) continue;
        sockaddr_in in{};
        std::memcpy(&in, a->ifa_addr, sizeof in);
        char text[INET_ADDRSTRLEN] = {};
        if (::inet_ntop(AF_INET, &in.sin_addr, text, sizeof text) == nullptr) continue;
        // An address that sits on several interfaces appears once, at its first place.
        if (std::find(out.begin(), out.end(), text) == out.end()) out.emplace_back(text);
    }
    ::freeifaddrs(list);
    return out;
}

GprsDialogRules::GprsDialogRules(GprsSettings settings) : fields_(std::move(settings)) {}

std::string GprsDialogRules::CheckStart() const {
    if (fields_.ip.empty() || fields_.port == 0) return LocalText(text::kGprsErrorParameter);
    return {};
}

std::string GprsDialogRules::MessageTitle() {
    return LocalText(text::kPrompt);
}

std::string GprsDialogRules::StatusText(bool running) {
    return LocalText(running ? text::kGprsRunning : text::kGprsStopped);
}

std::string GprsDialogRules::ButtonText(bool running) {
    return LocalText(running ? text::kGprsStopService : text::kGprsStartService);
}

std::string GprsDialogRules::StatusCell(const GprsListRow& row) {
    return row.online ? LocalText(text::kGprsOnline) : std::string();
}

void GprsDialogRules::SetScreens(const CScreenData& table) {
    screens_.clear();
    for (int i = 0; i < table.Count(); ++i) {
        if (table.Comm(i).commType != kCommGprsDtu) continue;
        screens_.push_back({std::string(FieldText(table.Comm(i).GPRSID)),
                            std::string(FieldText(table.Screen(i).SCRNAME)), false, false});
    }
    // The rows are shown unmarked before the first Refresh.
    rows_ = screens_;
}

void GprsDialogRules::Refresh(bool running, const std::vector<std::string>& onlineIds) {
    rows_ = screens_;
    if (!running) return;
    for (const std::string& id : onlineIds) {
        bool matched = false;
        // Every screen row with this ID is marked, since several screens can share one DTU.
        for (GprsListRow& r : rows_)
            if (!r.ownRow && r.gprsId == id) {
                r.online = true;
                matched = true;
            }
        const bool listed = std::any_of(rows_.begin(), rows_.end(), [&](const GprsListRow& r) {
            return r.ownRow && r.gprsId == id;
        });
        // The listed check stops an ID named twice in onlineIds from getting two rows of its own.
        if (!matched && !listed) rows_.push_back({id, {}, true, true});
    }
}

int GprsDialogRules::OnlineCount() const {
    // A set, so a DTU marked on two screen rows counts once; OfflineCount counts rows instead.
    std::set<std::string> ids;
    for (const GprsListRow& r : rows_)
        if (r.online) ids.insert(r.gprsId);
    return static_cast<int>(ids.size());
}

int GprsDialogRules::OfflineCount() const {
    return static_cast<int>(std::count_if(
        rows_.begin(), rows_.end(), [](const GprsListRow& r) { return !r.ownRow && !r.online; }));
}

std::string GprsDialogRules::CopyText(CopyWhich which) const {
    std::string out;
    bool first = true;
    for (const GprsListRow& r : rows_) {
        // On also takes the own rows, since they are online; Off takes only unmarked screen rows.
        if (which == CopyWhich::On && !r.online) continue;
        if (which == CopyWhich::Off && r.online) continue;
        if (!first) out += "\r\n";
        first = false;
        out += r.gprsId + "\t" + r.screenName + "\t" + StatusCell(r);
    }
    return out;
}

} // namespace lumivo
