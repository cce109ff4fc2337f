#pragma once
// The rules of the GPRS settings dialog ("Set GPRS parameter"): its fields, the start check,
// the status and button texts, and the list of DTUs with their online marks and copy texts.
#include "comm/gprs/gprs_settings.h"

#include <string>
#include <vector>

namespace lumivo {

class CScreenData;

// The IPv4 addresses of this computer's interfaces, dotted, in interface order.
std::vector<std::string> LocalIpv4Addresses();

struct GprsListRow {
    std::string gprsId;
    std::string screenName; // empty for an online DTU no screen uses
    bool online = false;
    bool ownRow = false; // a row of its own for a DTU that no screen names
};

class GprsDialogRules {
public:
    static constexpr int kRefreshMs = 5000;
    enum class CopyWhich { All, On, Off };

    explicit GprsDialogRules(GprsSettings settings = {});

    GprsSettings& Fields() { return fields_; }
    const GprsSettings& Fields() const { return fields_; }

    // The start button with the service stopped: the IP text must not be empty and the port not
    // 0. Empty result = go ahead (save the fields, then start); else the message text, shown
    // with the title MessageTitle().
    std::string CheckStart() const;
    static std::string MessageTitle();

    static std::string StatusText(bool running);
    static std::string ButtonText(bool running);
    static std::string StatusCell(const GprsListRow& row); // "Online" or empty

    // One row per screen routed through an external DTU, in table order.
    void SetScreens(const CScreenData& table);
    // A refresh: with the service running, rows whose DTU is online are marked and online DTUs
    // without a row get one; stopped, every mark and extra row goes.
    void Refresh(bool running, const std::vector<std::string>& onlineIds);

    const std::vector<GprsListRow>& Rows() const { return rows_; }
    int OnlineCount() const;  // online DTUs shown
    int OfflineCount() const; // listed screens that are not online
    // Rows as "ID<TAB>screen<TAB>status", joined by CR LF, no line end after the last.
    std::string CopyText(CopyWhich which) const;

private:
    GprsSettings fields_;
    std::vector<GprsListRow> screens_; // the screens' rows, unmarked
    std::vector<GprsListRow> rows_;
};

} // namespace lumivo
