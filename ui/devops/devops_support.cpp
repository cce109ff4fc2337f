/*
 * Holds what the device dialogs share: the route setup handed to controller runs, a scoped wait
 * cursor, and list helpers that tie list rows to screen-table indexes. Every outcome message goes
 * through Prompt, one message box titled with the Prompt text.
 */
#include "ui/devops/devops_support.h"

#include "app/settings.h"
#include "base/texts.h"
#include "comm/channel/comm_rs232.h"
#include "comm/channel/link_param.h"
#include "comm/channel/relay_client_api.h"
#include "screens/screen_data.h"
#include "ui/devops/devops_dialogs.h"

#include <QApplication>
#include <QListWidget>

namespace lumivo::ui {

devops::RouteOptions EditorRoute(const ProfileStore* profile) {
    devops::RouteOptions o;
    // The profile pointer is captured by value, so the store must outlive every run that uses
    // these options.
    o.prepareRoute = [profile](const tagLinkParam& param) {
        if (param.routeKind == kRouteSerial && profile) {
            // portIndex is zero-based and the profile key one-based: portIndex 0 looks up "COM1".
            const int n = param.portIndex + 1;
            const std::string device = profile->GetProfileText("Serial", "COM" + std::to_string(n));
            // An empty entry leaves the serial port profile as it was.
            if (!device.empty()) SetSerialPortProfile({{n, device}});
        }
        // Independent of the serial check: relay routes install the relay client before the route
        // is used.
        if (param.routeKind == kRouteRelayNet || param.routeKind == kRouteRelayGprs)
            InstallRelayClient();
    };
    return o;
}

WaitCursor::WaitCursor() {
    // Qt keeps override cursors on a stack, so each WaitCursor pops only the cursor it pushed,
    // even when scopes nest.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

WaitCursor::~WaitCursor() {
    QApplication::restoreOverrideCursor();
}

void FillScreenList(QListWidget* list, const CScreenData& table, int current) {
    list->clear();
    for (int i = 0; i < table.Count(); ++i) {
        auto* item = new QListWidgetItem(FromBytes(ScreenLabel(table.Screen(i))), list);
        // The table index is stored as item data so SelectedScreens returns table indexes, not
        // list rows.
        item->setData(Qt::UserRole, i);
    }
    // An out-of-range current leaves no row current and nothing selected.
    if (current >= 0 && current < list->count()) {
        list->setCurrentRow(current);
        // Selecting the item explicitly makes the current screen part of SelectedScreens' result
        // from the start.
        list->item(current)->setSelected(true);
    }
}

std::vector<int> SelectedScreens(const QListWidget* list) {
    std::vector<int> out;
    // Indexes come out in list-row order, one per selected item.
    for (int row = 0; row < list->count(); ++row)
        if (list->item(row)->isSelected())
            out.push_back(list->item(row)->data(Qt::UserRole).toInt());
    return out;
}

void Prompt(QWidget* parent, const QString& text, bool failure) {
    ShowMessage(parent, text, Text(text::kPrompt),
                failure ? MessageIcon::Warning : MessageIcon::Information);
}

void PromptNoScreen(QWidget* parent) {
    Prompt(parent, Text(text::kDevNoScreenSelected), true);
}

} // namespace lumivo::ui
