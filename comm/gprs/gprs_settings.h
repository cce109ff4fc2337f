#pragma once
// The GPRS service settings: one text value "%d,%d,%d,%s" (a constant 1, auto-start 0/1, port,
// service IP text) under a key of the per-user store.
#include "base/ini_store.h"

#include <string>

namespace lumivo {

struct GprsSettings {
    static constexpr int kDefaultPort = 5002;
    bool autoStart = false;
    int port = kDefaultPort;
    std::string ip; // empty: every local address

    bool operator==(const GprsSettings&) const = default;
};

// A missing value or field keeps its default; a field that is not a number counts as missing.
GprsSettings ParseGprsSettings(const std::string& text);
std::string FormatGprsSettings(const GprsSettings& s);

GprsSettings ReadGprsSettings(const IniStore& store, const TextSetting& key);
bool WriteGprsSettings(IniStore& store, const TextSetting& key, const GprsSettings& s);

} // namespace lumivo
