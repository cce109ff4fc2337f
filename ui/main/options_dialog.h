#pragma once
// "Option": the pages "View", "Custom" and "System" over the values of the settings file.
#include "app/main_commands.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;
class QTimeEdit;

namespace lumivo {

class OptionsDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kClockFormats = 16;
    explicit OptionsDialog(const OptionValues& values, QWidget* parent = nullptr);
    OptionValues values() const;

private:
    QCheckBox* tray_;
    QComboBox* align_;
    QCheckBox* topmost_;
    QCheckBox* hidePreview_;
    QComboBox* zoom_;
    QComboBox* textMode_;
    QComboBox* textSize_;
    QComboBox* effect_;
    QSpinBox* clockFormat_;
    QLineEdit* extAscii_;
    QCheckBox* oneButton_;
    QCheckBox* pack_;
    QCheckBox* video_;
    QCheckBox* shutdown_;
    QTimeEdit* shutdownTime_;
};

} // namespace lumivo
