#pragma once
// "Font setting": a screen's character set and the two size masks, with "Auto detect" reading
// them from the controller. A view over FontSettingRules, opened by the screen editor's font
// button and by the main window's font setting of the current screen (ui/docdialogs).
#include "controller/fonts/font_setting.h"

#include <QDialog>
#include <array>
#include <filesystem>
#include <string>

class QCheckBox;
class QComboBox;
class QPushButton;

namespace lumivo::ui {

class FontSettingDialog : public QDialog {
    Q_OBJECT
public:
    // reader: how "Auto detect" reaches the controller; the button is not shown without one.
    FontSettingDialog(const FontSettingValues& values, std::filesystem::path fontFolder,
                      const std::string& extendedAsciiName, FontInfoReader* reader,
                      QWidget* parent = nullptr);

    const FontSettingValues& values() const { return rules_.values(); }

    QComboBox* charset() const { return charset_; }
    QCheckBox* ascSize(int sizeCode) const { return asc_[static_cast<std::size_t>(sizeCode)]; }
    QCheckBox* extSize(int sizeCode) const { return ext_[static_cast<std::size_t>(sizeCode)]; }
    QPushButton* autoDetectButton() const { return autoDetect_; }
    QPushButton* ok() const { return ok_; }

    void accept() override;

private:
    void readFields();
    void showValues();
    void autoDetect();

    FontSettingRules rules_;
    FontInfoReader* reader_;
    QComboBox* charset_;
    std::array<QCheckBox*, 8> asc_{};
    std::array<QCheckBox*, 8> ext_{};
    QPushButton* autoDetect_ = nullptr;
    QPushButton* ok_;
};

} // namespace lumivo::ui
