/*
 * Builds the font-setting form over a FontSettingRules object that owns the values. showValues
 * copies the rules into the character-set list and two groups of eight size boxes, and readFields
 * copies the widgets back before any decision is made. Auto detect and OK both call readFields
 * first and then ask the rules. Auto detect then calls showValues to display what the controller
 * reply changed. OK closes the dialog only after the rules' enabled check, an optional Yes/No
 * question about empty masks and the missing-font-file check.
 */
#include "ui/dialogs/font_setting_dialog.h"

#include "base/texts.h"
#include "ui/dialogs/dialog_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumivo::ui {
namespace {

// Box i shows size label i and sits at row i / 4, column i % 4, which gives two rows of four.
// boxes is filled in place so the dialog keeps the pointers.
QGroupBox* MaskGroup(const QString& title, std::array<QCheckBox*, 8>& boxes, QWidget* parent) {
    auto* group = new QGroupBox(title, parent);
    auto* grid = new QGridLayout(group);
    for (int i = 0; i < 8; ++i) {
        boxes[static_cast<std::size_t>(i)] =
            new QCheckBox(FromBytes(FontSettingRules::sizeLabel(i)), group);
        grid->addWidget(boxes[static_cast<std::size_t>(i)], i / 4, i % 4);
    }
    return group;
}

// Box i sets bit i. With boxes 0 and 2 checked, the mask is 0x5.
std::uint32_t MaskOf(const std::array<QCheckBox*, 8>& boxes) {
    std::uint32_t m = 0;
    for (std::size_t i = 0; i < boxes.size(); ++i)
        if (boxes[i]->isChecked()) m |= 1U << i;
    return m;
}

} // namespace

FontSettingDialog::FontSettingDialog(const FontSettingValues& values,
                                     std::filesystem::path fontFolder,
                                     const std::string& extendedAsciiName, FontInfoReader* reader,
                                     QWidget* parent)
    : QDialog(parent), rules_(values, std::move(fontFolder)), reader_(reader) {
    setWindowTitle(Text(text::kFontSettingTitle));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    charset_ = new QComboBox(this);
    for (const std::string& name : FontSettingRules::charsetNames(extendedAsciiName))
        charset_->addItem(FromBytes(name));
    auto* label = new QLabel(Text(text::kCharacterSet), this);
    label->setBuddy(charset_);
    top->addWidget(label);
    top->addWidget(charset_, 1);
    // Auto detect needs a reader, so without one the button is never created and autoDetect_ stays
    // null.
    if (reader_) {
        autoDetect_ = new QPushButton(Text(text::kAutoDetect), this);
        top->addWidget(autoDetect_);
        connect(autoDetect_, &QPushButton::clicked, this, &FontSettingDialog::autoDetect);
    }
    layout->addLayout(top);
    layout->addWidget(MaskGroup(Text(text::kAsciiSizes), asc_, this));
    layout->addWidget(MaskGroup(Text(text::kExtendSizes), ext_, this));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setText(Text(text::kOk));
    buttons->button(QDialogButtonBox::Cancel)->setText(Text(text::kCancel));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    showValues();
    // Connected after showValues, so the first fill does not run readFields. Only a character-set
    // change re-evaluates OK here; the size boxes are read when OK or auto detect is pressed.
    connect(charset_, &QComboBox::currentIndexChanged, this, [this] {
        readFields();
        ok_->setEnabled(rules_.okEnabled());
    });
}

void FontSettingDialog::showValues() {
    const FontSettingValues& v = rules_.values();
    // Blocks currentIndexChanged, so showing values does not feed them back through readFields.
    const QSignalBlocker block(charset_);
    // A character set the list does not offer leaves no selection, and OK stays disabled.
    charset_->setCurrentIndex(v.fontlib >= 0 && v.fontlib < charset_->count() ? v.fontlib : -1);
    for (int i = 0; i < 8; ++i) {
        asc_[static_cast<std::size_t>(i)]->setChecked((v.ascSizeMask >> i) & 1U);
        ext_[static_cast<std::size_t>(i)]->setChecked((v.extSizeMask >> i) & 1U);
    }
    ok_->setEnabled(rules_.okEnabled());
}

void FontSettingDialog::readFields() {
    // The character set is stored as the list index, which is -1 when nothing is selected.
    rules_.setCharset(charset_->currentIndex());
    // Bits above the eight boxes (from a controller's reply) are kept as they came.
    rules_.setAscSizeMask((rules_.values().ascSizeMask & ~0xFFU) | MaskOf(asc_));
    // Example: an incoming 0x103 with only box 0 still checked becomes 0x101.
    rules_.setExtSizeMask((rules_.values().extSizeMask & ~0xFFU) | MaskOf(ext_));
}

void FontSettingDialog::autoDetect() {
    // Fields are read first so detection starts from the current edits. showValues then displays
    // whatever the rules changed, before the result message is shown.
    readFields();
    const DialogMessage shown = rules_.autoDetect(*reader_);
    showValues();
    ShowMessage(this, FromBytes(shown.text), FromBytes(shown.caption), shown.icon);
}

void FontSettingDialog::accept() {
    readFields();
    // The dialog stays open while the rules would keep OK disabled.
    if (!rules_.okEnabled()) return;
    // Any answer other than Yes keeps the dialog open.
    if (auto q = rules_.emptyMaskQuestion()) {
        if (ShowMessage(this, FromBytes(q->text), FromBytes(q->caption), q->icon,
                        QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
            return;
    }
    // A failed check shows its text as a warning and keeps the dialog open.
    const MissingFileCheck check = rules_.check();
    if (!check.passed()) {
        ShowMessage(this, FromBytes(check.text), Text(text::kError), MessageIcon::Warning);
        return;
    }
    QDialog::accept();
}

} // namespace lumivo::ui
