#pragma once
// Files and folders the program creates are opened to the user's group, so that data written
// by one local user can be changed by another (group rw, folders also group x).
#include <filesystem>
#include <string>
#include <string_view>

namespace lumivo {

// Creates the folder and any missing parents; each folder created is opened to the group.
// Returns true when the folder exists afterwards.
bool makeSharedFolder(const std::filesystem::path& dir);

// Writes the bytes to a temporary file beside `file` and renames it over `file`, so that a
// failed write leaves the old file as it was. Returns false on any failure.
bool writeSharedFile(const std::filesystem::path& file, std::string_view bytes);

// Reads a whole file; false when it cannot be opened or read.
bool readWholeFile(const std::filesystem::path& file, std::string& out);

} // namespace lumivo
