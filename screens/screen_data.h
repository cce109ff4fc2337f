#pragma once
// The screen table: up to 520 screens, each a tagScreenInfo and a tagCommInfo in two parallel
// arrays, with the path it was last read from or written to.
#include "screens/screen_info.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace lumivo {

inline constexpr int kMaxScreens = 520;

class CScreenData {
public:
    CScreenData();
    virtual ~CScreenData() = default;
    CScreenData(const CScreenData& other);
    CScreenData& operator=(const CScreenData& other);

    // Resets the table, remembers path and reads the file. Returns true when normalising a
    // record changed it (the caller may want to write the file back). A missing or unreadable
    // file leaves an empty table, or the default screen when asked; the result is then false.
    bool Load(const std::string& path, bool createDefaultWhenEmpty);
    // Writes the table. False when the table is empty, the path is empty or the file cannot be
    // written; the old file is then left as it was and `error`, when given, says why. On
    // success remembers path.
    bool Save(const std::string& path, std::string* error = nullptr);

    bool Remove(int index);
    bool MoveUp(int index);   // index 1 .. count-1: swaps with the entry above
    bool MoveDown(int index); // index 0 .. count-2: swaps with the entry below
    // Adds an entry at the end; false when the table is full.
    bool Append(const tagScreenInfo& info, const tagCommInfo& comm);
    void CopyFrom(const CScreenData& other, bool withPath);
    // Makes the default screen when the table is empty; true when it did.
    bool CreateDefault();
    // Empties the table (every slot back to its reset state); the path stays.
    void Clear();

    // For type 6 or 7: a screen has NUMBER 0 or 255, or two screens share a NUMBER (whatever
    // their family). False for any other type.
    bool HasIdProblem(std::uint16_t type) const;
    // A screen has comm type 1 and an empty GPRSID.
    bool HasGprsWithoutId() const;
    // The number after `number` (254 or more wraps to 1) unless a screen of that TYPE uses it;
    // then the smallest number 1..254 no screen of that TYPE uses; 0 when none is free.
    std::uint8_t NextFreeNumber(std::uint8_t number, std::uint16_t type) const;
    // Index of the n-th (0-based) screen of the given TYPE, or -1.
    int IndexOfNth(std::uint16_t type, int n) const;

    int Count() const { return count_; }
    const std::string& Path() const { return path_; }
    void SetPath(std::string path) { path_ = std::move(path); }
    // Entries 0..519; those at and beyond Count() are in the reset state. An index outside
    // 0..519 is clamped into it rather than reaching outside the table.
    const tagScreenInfo& Screen(int index) const { return (*screens_)[Slot(index)]; }
    const tagCommInfo& Comm(int index) const { return (*comms_)[Slot(index)]; }
    tagScreenInfo& Screen(int index) { return (*screens_)[Slot(index)]; }
    tagCommInfo& Comm(int index) { return (*comms_)[Slot(index)]; }

protected:
    // Hooks for tables that keep more per-screen state in step with the entries.
    virtual void OnReset() {}
    virtual void OnSwap(int, int) {}
    virtual void OnRemove(int) {}

private:
    friend class ScreenFileReader;
    static std::size_t Slot(int index) {
        return index < 0              ? 0
               : index >= kMaxScreens ? kMaxScreens - 1
                                      : static_cast<std::size_t>(index);
    }
    void ResetAll();

    std::string path_;
    int count_ = 0;
    std::unique_ptr<std::array<tagScreenInfo, kMaxScreens>> screens_;
    std::unique_ptr<std::array<tagCommInfo, kMaxScreens>> comms_;
};

// The document's table: a CScreenData plus one run-time word per screen (the element last
// selected in that screen's play list), kept in step when entries move; reset to 0.
class CScreenConfig : public CScreenData {
public:
    CScreenConfig() { words_.fill(0); }
    std::int32_t RunWord(int index) const;
    void SetRunWord(int index, std::int32_t value);

protected:
    void OnReset() override { words_.fill(0); }
    void OnSwap(int a, int b) override;
    void OnRemove(int index) override;

private:
    std::array<std::int32_t, kMaxScreens> words_{};
};

// WIDTH x HEIGHT above the model's maximum (a model not in the table has none).
bool TooLarge(const tagScreenInfo& info);
// Equal TYPE, COLOR, WIDTH and HEIGHT.
bool SameGeometry(const tagScreenInfo& a, const tagScreenInfo& b);

// "name[NUMBER]" for the Kestrel families (the model name when the name is empty),
// "name<NUMBER>" otherwise ("LED screen" when the name is empty).
std::string ScreenLabel(const tagScreenInfo& info);
// The route as one line, e.g. " [RS232] COM1: 115200,N,8,1"; empty for an unknown comm type.
std::string RouteText(const tagCommInfo& comm);
// The screen list's "COMM Type" and "COMM Parameter" columns.
std::string_view CommKindText(std::uint8_t commType);
std::string CommParamText(const tagCommInfo& comm);

} // namespace lumivo
