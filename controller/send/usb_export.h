#pragma once
// A screen's made files copied onto a USB disk with the small script "usbscp.txt" the controller
// runs when the disk is plugged in: optional hint, format, one copy per file, reset.
#include <filesystem>
#include <string>
#include <vector>

namespace lumivo::send {

inline constexpr const char* kUsbScriptName = "usbscp.txt";

struct UsbExportOutcome {
    int result = 0;                   // as ExportToUsbDisk returns it
    std::vector<std::string> lines;   // the script's lines (written only when result > 0)
    std::vector<std::string> removed; // files of the previous export deleted from the root
    std::vector<std::string> refused; // names of the previous script that were not plain names
    std::string error;                // why the export failed, empty otherwise
};

// Removes the previous export named by the root's script, copies every file to the root under
// its controller name (overwriting) and writes the script. Returns the number of files copied
// plus 1 for the script; -1 when a copy failed (no script is written then), 0 when there was
// nothing to copy. Only plain names in the root are deleted: a script line naming a path or
// ".." is left alone, so a foreign disk cannot make the export delete anything outside it.
int ExportToUsbDisk(const std::filesystem::path& driveRoot,
                    const std::vector<std::filesystem::path>& files, bool hint,
                    UsbExportOutcome* outcome = nullptr);

// The script as bytes: lines ended by CR LF.
std::string UsbScriptText(const std::vector<std::string>& lines);

// A drive the USB export may write to.
struct UsbDrive {
    std::filesystem::path root; // its mount point
    std::string device;         // what is mounted there ("/dev/sdb1")
};

// The removable media mounted now: the entries of a mount table (/proc/mounts format) whose
// mount point lies under /media or /run/media, where the desktop's automounter puts USB disks.
std::vector<UsbDrive> RemovableDrives(const std::filesystem::path& mountTable = "/proc/mounts");
// The same from the table's text (for tests and for other tables).
std::vector<UsbDrive> RemovableDrivesIn(const std::string& mountTableText);

} // namespace lumivo::send
