#pragma once
// Checks the editor makes on its files at start, so that a damaged file is never overwritten
// before someone could look at it, and a data folder that cannot be written is said at once.
#include <filesystem>
#include <optional>

namespace lumivo {

// Copies `file` beside itself as "<name>.damaged" (or "<name>.damaged<N>" when that exists);
// the copy's path, or nullopt when it could not be made.
std::optional<std::filesystem::path> KeepDamagedCopy(const std::filesystem::path& file);

// A screen file that exists with bytes in it but gave no screen was not readable: the table
// the editor would later write over it must not replace it unseen.
bool ScreenTableDamaged(const std::filesystem::path& file, int screensRead);

// True when a file can be created (and removed again) in `folder`.
bool FolderWritable(const std::filesystem::path& folder);

} // namespace lumivo
