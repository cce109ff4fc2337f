#pragma once
// The communication setting: which serial port each screen uses. The choices are kept here and
// copied into the screen table only when the user accepts and something changed.
#include <string>
#include <vector>

namespace lumivo {

class CScreenData;

namespace devops {

inline constexpr int kPortCount = 99; // COM1 ... COM99

class CommSettingRules {
public:
    explicit CommSettingRules(const CScreenData& table);

    int Count() const { return static_cast<int>(ports_.size()); }
    const std::string& Label(int screen) const;
    void ChooseScreen(int screen);
    int CurrentScreen() const { return current_; }
    // The port index (0 = COM1) and the baud of a screen.
    int PortIndex(int screen) const;
    int Baud(int screen) const;
    void SetForAll(bool all) { forAll_ = all; }
    bool ForAll() const { return forAll_; }
    // Stores the port for the chosen screen, or for every screen with Set for all screens.
    void ChoosePort(int portIndex);
    bool Changed() const;
    // OK: copies the port indexes into `table` when anything changed; true when it did.
    bool Apply(CScreenData& table) const;

    // "COM%d" of a port index.
    static std::string PortText(int portIndex);

private:
    std::vector<int> ports_, original_, bauds_;
    std::vector<std::string> labels_;
    int current_ = 0;
    bool forAll_ = false;
};

} // namespace devops
} // namespace lumivo
