/*
 * Keeps the serial port chosen for each screen in copies taken from the screen table at
 * construction, together with bauds and labels. Choices change only these copies. Apply writes the
 * port indexes back, only when they differ from the construction snapshot.
 */
#include "controller/devops/comm_setting.h"

#include "screens/screen_data.h"

namespace lumivo::devops {

CommSettingRules::CommSettingRules(const CScreenData& table) {
    for (int i = 0; i < table.Count(); ++i) {
        ports_.push_back(table.Comm(i).portIndex);
        bauds_.push_back(table.Comm(i).baud);
        labels_.push_back(ScreenLabel(table.Screen(i)));
    }
    // The snapshot that Changed() compares against. Choosing a port and then choosing the old one
    // again counts as unchanged.
    original_ = ports_;
}

const std::string& CommSettingRules::Label(int screen) const {
    static const std::string none;
    return screen >= 0 && screen < Count() ? labels_[static_cast<std::size_t>(screen)] : none;
}

void CommSettingRules::ChooseScreen(int screen) {
    if (screen >= 0 && screen < Count()) current_ = screen;
}

int CommSettingRules::PortIndex(int screen) const {
    return screen >= 0 && screen < Count() ? ports_[static_cast<std::size_t>(screen)] : 0;
}

int CommSettingRules::Baud(int screen) const {
    return screen >= 0 && screen < Count() ? bauds_[static_cast<std::size_t>(screen)] : 0;
}

void CommSettingRules::ChoosePort(int portIndex) {
    // The Count() check means an empty table cannot be indexed through current_, which starts at
    // 0.
    if (portIndex < 0 || portIndex >= kPortCount || Count() == 0) return;
    if (forAll_)
        for (int& p : ports_)
            p = portIndex;
    else
        ports_[static_cast<std::size_t>(current_)] = portIndex;
}

bool CommSettingRules::Changed() const {
    return ports_ != original_;
}

bool CommSettingRules::Apply(CScreenData& table) const {
    // The size check keeps screen indexes aligned with the table as it was when these rules were
    // built. Bauds are never written back.
    if (!Changed() || table.Count() != Count()) return false;
    for (int i = 0; i < Count(); ++i)
        table.Comm(i).portIndex = static_cast<std::uint8_t>(ports_[static_cast<std::size_t>(i)]);
    return true;
}

std::string CommSettingRules::PortText(int portIndex) {
    // Index 0 gives "COM1".
    return "COM" + std::to_string(portIndex + 1);
}

} // namespace lumivo::devops
