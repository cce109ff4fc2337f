/*
 * Keeps an IniFile bound to one path: the constructor loads it when a path is given, and each Put
 * changes the value in memory, then saves the whole file.
 */
#include "base/ini_store.h"

#include "base/file_access.h"

namespace lumivo {

IniStore::IniStore(std::filesystem::path file) : file_(std::move(file)) {
    if (!file_.empty()) ini_.load(file_);
}

bool IniStore::flush() {
    // A store built without a path has nowhere to write, so every Put changes memory and then
    // returns false.
    if (file_.empty()) return false;
    if (file_.has_parent_path() && !makeSharedFolder(file_.parent_path())) return false;
    return ini_.save(file_);
}

bool IniStore::PutInt(std::string_view section, std::string_view key, int value) {
    return ini_.setInt(section, key, value) && flush();
}

bool IniStore::PutText(std::string_view section, std::string_view key, std::string_view value) {
    return ini_.set(section, key, value) && flush();
}

} // namespace lumivo
