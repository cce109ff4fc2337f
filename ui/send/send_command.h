#pragma once
// "Send data to screen" in the editor: the send command's steps around the send dialog.
#include "controller/make/send_data_command.h"

#include <filesystem>
#include <functional>
#include <string_view>

class QWidget;

namespace lumivo {
class CPrgListDoc;
class IniStore;
class MessageSink;
} // namespace lumivo

namespace lumivo::ui {

class SendDataDialog;

struct SendCommandContext {
    CPrgListDoc* doc = nullptr;        // required
    std::filesystem::path dataFolder;  // holds the work folder and the settings file
    const IniStore* profile = nullptr; // the per-user store: "[Serial] COMn" device names
    MessageSink* messages = nullptr;   // required
    std::function<bool(std::string_view text, std::string_view title)> ask;
    // Called with the dialog just before it runs (tests drive it from here); may be empty.
    std::function<void(SendDataDialog&)> opened;
};

// Saves, checks and clears as the send command does, runs the send dialog modally over
// `parent`, then clears the made files again and selects the current screen's font library.
make::SendCommandOutcome RunSendDataCommand(QWidget* parent, const SendCommandContext& context);

} // namespace lumivo::ui
