/*
 * Runs the editor's send-data command by filling make::SendDataCommand's hooks and calling Run,
 * which decides when each hook is called. One hook picks the current screen's font library. The
 * dialog hook applies the user's serial devices, installs the relay client and runs SendDataDialog
 * modally. The hooks capture by reference, which holds because Run finishes before this function
 * returns.
 */
#include "ui/send/send_command.h"

#include "base/ini_store.h"
#include "comm/channel/comm_rs232.h"
#include "comm/channel/relay_client_api.h"
#include "controller/fonts/font_library.h"
#include "playbill/document/prg_list_doc.h"
#include "ui/send/send_data_dialog.h"

#include <map>
#include <string>

namespace lumivo::ui {

namespace {

// The user's serial device choices, handed to the serial channels before any worker runs.
void applySerialProfile(const IniStore* profile) {
    if (!profile) return;
    std::map<int, std::string> devices;
    // Reads keys COM1 to COM256 under [Serial]. Empty values are skipped, so COM3=/dev/ttyUSB0
    // alone yields a map holding just port 3.
    for (int n = 1; n <= 256; ++n) {
        std::string device = profile->GetText("Serial", "COM" + std::to_string(n), "");
        if (!device.empty()) devices[n] = std::move(device);
    }
    SetSerialPortProfile(std::move(devices));
}

} // namespace

make::SendCommandOutcome RunSendDataCommand(QWidget* parent, const SendCommandContext& c) {
    CPrgListDoc& doc = *c.doc;
    make::SendCommandHooks hooks;
    hooks.messages = c.messages;
    hooks.selectFontLibrary = [&doc] {
        // With no current screen, the font library is left as it is.
        if (const tagScreenInfo* screen = doc.CurrentScreen()) SelectFontLibrary(*screen);
    };
    hooks.runDialog = [&] {
        applySerialProfile(c.profile);
        InstallRelayClient();
        SendDialogOptions o;
        o.table = &doc.Screens();
        o.current = doc.CurrentScreenIndex();
        o.dataFolder = c.dataFolder;
        o.oneButton = OneButtonSendSetting(c.dataFolder);
        o.messages = c.messages;
        o.ask = c.ask;
        SendDataDialog dialog(o, parent);
        // Runs before exec, so a test can reach the dialog before it blocks.
        if (c.opened) c.opened(dialog);
        dialog.exec();
    };
    return make::SendDataCommand(doc, c.dataFolder, hooks).Run();
}

} // namespace lumivo::ui
