/*
 * Turns a prefix, size code and variant into a font file name, keeps the font folder setting
 * behind a mutex, reports which size bits have no readable file, and caches file bytes in memory.
 * forFolder hands out one FontStore per folder through a registry of weak pointers, so libraries
 * alive at the same time share it. file() maps prefix, size and variant to an atomic slot; on
 * first use, load() reads the file once under the store's mutex into an Entry kept in files_.
 * Entries are never freed while the store lives, which is what keeps the returned Bytes pointers
 * valid.
 */
#include "controller/fonts/font_files.h"

#include "controller/fonts/font_types.h"
#include "controller/fonts/vxf.h"

#include "base/file_access.h"

#include <cstdio>
#include <strings.h>

namespace lumivo {

namespace {

std::mutex folderMutex;
std::filesystem::path& folderSetting() {
    static std::filesystem::path folder;
    return folder;
}

// A regular file that can be read (a folder or a FIFO of that name is no font file).
bool canOpen(const std::filesystem::path& path) {
    std::string none;
    return readFileStart(path, 0, none).ok;
}

} // namespace

const char* fontPrefixName(FontPrefix prefix) {
    static const char* names[] = {"asc", "gb", "gbex", "big", "hkscs", "ksc", "sjis"};
    // The table follows the declaration order of FontPrefix, so the enum value is the index.
    return names[static_cast<int>(prefix)];
}

std::string FontFileBaseName(std::string_view prefix, int sizeCode, int variant) {
    // Masking keeps the size code in 0 to 7, and the file name carries the dot height rather than
    // the code.
    const int height = kFontSizes[static_cast<size_t>(sizeCode & 7)].height;
    const std::string p(prefix);
    char name[64];
    // For "asc" up to 32 dots the height is left out of the name; every other prefix gets two
    // digits, e.g. "gb", height 16, variant 2 gives "gb16_2.fmd".
    if (strcasecmp(p.c_str(), "asc") == 0 && height <= 32) {
        if (variant == 0)
            std::snprintf(name, sizeof name, "%s.fmd", p.c_str());
        else
            std::snprintf(name, sizeof name, "%s_%d.fmd", p.c_str(), variant);
    } else if (variant == 0) {
        std::snprintf(name, sizeof name, "%s%02d.fmd", p.c_str(), height);
    } else {
        std::snprintf(name, sizeof name, "%s%02d_%d.fmd", p.c_str(), height, variant);
    }
    return name;
}

std::filesystem::path FontFileName(const std::filesystem::path& folder, std::string_view prefix,
                                   int sizeCode, int variant) {
    return folder / FontFileBaseName(prefix, sizeCode, variant);
}

std::string VxfFileBaseName(int variant) {
    return variant == 0 ? "ascii.vxf" : "ascii_" + std::to_string(variant) + ".vxf";
}

void SetFontFolder(const std::filesystem::path& folder) {
    std::lock_guard lock(folderMutex);
    folderSetting() = folder;
}

std::filesystem::path FontFolder() {
    std::lock_guard lock(folderMutex);
    if (folderSetting().empty()) {
        std::error_code ec;
        auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        // With no folder set, this falls back to the folder of the executable from /proc/self/exe,
        // and to the working directory if that link cannot be read.
        return ec ? std::filesystem::current_path(ec) : exe.parent_path();
    }
    return folderSetting();
}

uint32_t MissingSizes(const std::filesystem::path& folder, uint32_t mask, std::string_view prefix,
                      int variant) {
    // Each requested bit whose file opens is cleared. E.g. mask 0x5 with only the size-2 file
    // present gives 0x1.
    uint32_t result = mask & 0xFFu;
    for (int i = 0; i < kFontSizeCount; ++i)
        if ((result >> i) & 1u && canOpen(FontFileName(folder, prefix, i, variant)))
            result &= ~(1u << i);
    return result;
}

uint32_t MissingAsciiSizes(const std::filesystem::path& folder, uint32_t mask) {
    // The bits cleared here are sizes 0 to 4 (0x1F); the remaining bits are still checked one file
    // at a time.
    if (canOpen(folder / "asc.fmd")) mask &= ~0x1Fu;
    return MissingSizes(folder, mask, "asc", 0);
}

uint32_t MissingExtAsciiSizes(const std::filesystem::path& folder, uint32_t mask) {
    // Only the head of the variant-0 "ascii.vxf" is read, and it is parsed for the size mask it
    // declares. Size bit 8 is accepted here but dropped by the final 8-bit mask.
    const auto head = readFileHead(folder / VxfFileBaseName(0), 260);
    uint32_t sizes = 0;
    if (vxfHeadSizeMask(head, sizes)) mask &= ~(sizes & 0x1FFu);
    return mask & 0xFFu;
}

std::vector<uint8_t> readFileHead(const std::filesystem::path& path, std::size_t maxBytes) {
    std::string head;
    readFileStart(path, maxBytes, head);
    return std::vector<uint8_t>(head.begin(), head.end());
}

std::shared_ptr<FontStore> FontStore::forFolder(const std::filesystem::path& folder) {
    static std::mutex registryMutex;
    static std::map<std::filesystem::path, std::weak_ptr<FontStore>> registry;
    std::lock_guard lock(registryMutex);
    // Indexing the map inserts an empty weak pointer for a new folder; lock() fails for it and for
    // a store that has died, and either way a fresh store takes the place.
    auto& weak = registry[folder];
    if (auto live = weak.lock()) return live;
    auto store = std::make_shared<FontStore>(folder);
    weak = store;
    return store;
}

FontStore::FontStore(std::filesystem::path folder) : folder_(std::move(folder)) {}

const FontStore::Entry* FontStore::load(const std::string& baseName) {
    std::lock_guard lock(mutex_);
    // A file that cannot be read still gets an Entry with present false, so later calls return
    // null without trying the disk again.
    auto& slot = files_[baseName];
    if (!slot) {
        slot = std::make_unique<Entry>();
        // Only the first kMaxFileBytes of a larger file are used.
        std::string bytes;
        if (readFileStart(folder_ / baseName, kMaxFileBytes, bytes)) {
            slot->present = true;
            slot->bytes.assign(bytes.begin(), bytes.end());
        }
    }
    return slot.get();
}

const FontStore::Bytes* FontStore::file(FontPrefix prefix, int sizeCode, int variant) {
    // The slot index is prefix × 64 + size × 8 + variant, e.g. Big (3), size 2, variant 1 gives
    // 192 + 16 + 1 = 209, below the 448 slots.
    auto& slot = slots_[static_cast<size_t>(static_cast<int>(prefix) * 64 + (sizeCode & 7) * 8 +
                                            (variant & 7))];
    // Acquire pairs with the release store below, so a thread that sees the pointer also sees the
    // loaded bytes. Two threads loading at once store the same Entry, because load() locks and
    // finds the one already made.
    const Entry* entry = slot.load(std::memory_order_acquire);
    if (!entry) {
        entry = load(FontFileBaseName(fontPrefixName(prefix), sizeCode & 7, variant & 7));
        slot.store(entry, std::memory_order_release);
    }
    return entry->present ? &entry->bytes : nullptr;
}

const FontStore::Bytes* FontStore::file(const std::string& baseName) {
    const Entry* entry = load(baseName);
    return entry->present ? &entry->bytes : nullptr;
}

} // namespace lumivo
