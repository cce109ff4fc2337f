#pragma once
// The two settings stores: the settings file "Lumivox.ini" in the data folder, and the per-user
// store (a key-value file under $XDG_CONFIG_HOME/Orivane/<title>/). Both read a missing or
// unreadable file as empty, so every key gives its default; both write through at once.
#include "base/hex.h"
#include "base/ini_store.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lumivo {

// Every key of the settings file with its default; the keys the document reads itself are in
// playbill/document/document_settings.h.
namespace setting {
inline constexpr IntSetting kPreviewShow{"ENV", "Preview Show", 1};
inline constexpr IntSetting kPreviewTopmost{"ENV", "Preview Topmost", 0};
inline constexpr IntSetting kPreviewAlign{"ENV", "Preview Align", 1}; // "Freedom", "Align top", ...
inline constexpr IntSetting kPreviewZoom{"ENV", "Preview Zoom", 0};   // "100%" ... "400%"
inline constexpr IntSetting kMinimizeToTray{"ENV", "Minimize to System Tray", 0};
inline constexpr IntSetting kMainWindowLeft{"ENV", "Main Window Left", 220};
inline constexpr IntSetting kMainWindowTop{"ENV", "Main Window Top", 400};
inline constexpr IntSetting kPreviewWindowLeft{"ENV", "Preview Window Left", 0};
inline constexpr IntSetting kPreviewWindowTop{"ENV", "Preview Window Top", 0};
inline constexpr IntSetting kPanelkitPassword{"ENV", "Panelkit password", 0};

inline constexpr IntSetting kAutoShutdown{"OPTION", "Auto Shutdown", 0};
inline constexpr IntSetting kShutdownTime{"OPTION", "Shutdown Time", 5888}; // hour << 8 | minute
inline constexpr TextSetting kAppTitle{"OPTION", "App title"};
inline constexpr TextSetting kAboutImage{"OPTION", "About image"};
inline constexpr TextSetting kAboutTitle{"OPTION", "About title"};

inline constexpr TextSetting kExtendedAsciiName{"CUSTOM", "Extended ASCII Name"};
inline constexpr IntSetting kOneButtonSend{"CUSTOM", "One Button Send", 0};
inline constexpr IntSetting kPackProgramFiles{"CUSTOM", "Pack Program Files", 0};
inline constexpr IntSetting kConvertVideo{"CUSTOM", "Convert Video", 1};
inline constexpr IntSetting kRunschBlank{"CUSTOM", "Runsch Blank", 0};
// The device search's target: addresses and ranges ("127.0.0.1-127.0.0.9, 127.0.0.20"), empty =
// the limited broadcast; and its UDP port.
inline constexpr TextSetting kDeviceSearchAddress{"CUSTOM", "Device Search Address"};
inline constexpr IntSetting kDeviceSearchPort{"CUSTOM", "Device Search Port", 5201};

// Keys of the per-user store.
inline constexpr IntSetting kLanguage{"Settings", "Language", 1033}; // 0 = detect
inline constexpr IntSetting kAutoPort{"Settings", "Auto port", 1};
inline constexpr IntSetting kSerialPort{"Settings", "Serial port", 1};
inline constexpr IntSetting kOpenFilePreview{"Settings", "OpenFilePreview", 0};
inline constexpr TextSetting kGprs{"Settings", "GPRS"}; // "%d,%d,%d,%s"
inline constexpr int kGprsDefaultPort = 5002;
inline constexpr TextSetting kScreenPassword{"User", "SetScrPass"};
inline constexpr TextSetting kAdvancePassword{"User", "SetScrPass1"};
inline constexpr TextSetting kStartupPassword{"User", "SoftwarePass"};
} // namespace setting

// "Lumivox.ini" in the data folder.
class SettingsFile : public IniStore {
public:
    using IniStore::IniStore;
};

// The per-user store. Binary values are kept as lower-case hex text.
class ProfileStore : public IniStore {
public:
    using IniStore::IniStore;
    int GetProfileInt(std::string_view section, std::string_view key, int fallback) const {
        return GetInt(section, key, fallback);
    }
    std::string GetProfileText(std::string_view section, std::string_view key,
                               std::string_view fallback = {}) const {
        return GetText(section, key, fallback);
    }
    // nullopt when the value is missing or is not hex.
    std::optional<std::string> GetProfileBinary(std::string_view section,
                                                std::string_view key) const;
    bool WriteProfileInt(std::string_view section, std::string_view key, int value) {
        return PutInt(section, key, value);
    }
    bool WriteProfileText(std::string_view section, std::string_view key, std::string_view value) {
        return PutText(section, key, value);
    }
    bool WriteProfileBinary(std::string_view section, std::string_view key, std::string_view bytes);
};

} // namespace lumivo
