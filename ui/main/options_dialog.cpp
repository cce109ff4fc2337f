/*
 * Builds the "Option" dialog from one OptionValues and reads a new OptionValues back through
 * values(). The constructor lays out three tabs, View, Custom and System, and seeds every control
 * from the given values. values() reads the same controls in the same order, so the two must stay
 * in step. The preview align and zoom settings, and the default text mode, are stored as combo-box
 * row indexes, so the order of the rows is part of the stored format. The text size and transition
 * combos carry their stored value as item data instead.
 */
#include "ui/main/options_dialog.h"

#include "app/startup.h"
#include "base/texts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace lumivo {

OptionsDialog::OptionsDialog(const OptionValues& v, QWidget* parent) : QDialog(parent) {
    setObjectName("optionsDialog");
    setWindowTitle(tr("Option"));
    auto* tabs = new QTabWidget;

    auto* view = new QWidget;
    auto* viewLayout = new QVBoxLayout(view);
    auto* mainGroup = new QGroupBox(tr("Main window"));
    tray_ = new QCheckBox(tr("Minimize window to system tray bar"));
    tray_->setChecked(v.minimizeToTray);
    (new QVBoxLayout(mainGroup))->addWidget(tray_);
    auto* previewGroup = new QGroupBox(tr("Preview window"));
    auto* previewForm = new QFormLayout(previewGroup);
    align_ = new QComboBox;
    align_->setObjectName("previewAlign");
    // The stored previewAlign is the row index, so these five items must keep this order: free
    // first, then top, right, bottom and left.
    for (int id : {text::kAlignFreedom, text::kAlignTop, text::kAlignRight, text::kAlignBottom,
                   text::kAlignLeft})
        align_->addItem(QString::fromStdString(LocalText(id)));
    align_->setCurrentIndex(v.previewAlign);
    previewForm->addRow(tr("Align to main window"), align_);
    topmost_ = new QCheckBox(tr("Preview window always on top"));
    topmost_->setChecked(v.previewTopmost);
    previewForm->addRow(topmost_);
    hidePreview_ = new QCheckBox(tr("Hide preview window when application startup"));
    hidePreview_->setChecked(v.hidePreviewAtStart);
    previewForm->addRow(hidePreview_);
    zoom_ = new QComboBox;
    zoom_->setObjectName("previewZoom");
    // previewZoom is the row index: 0 is 100% and 3 is 400%.
    zoom_->addItems({"100%", "200%", "300%", "400%"});
    zoom_->setCurrentIndex(v.previewZoom);
    previewForm->addRow(tr("Default zoom"), zoom_);
    viewLayout->addWidget(mainGroup);
    viewLayout->addWidget(previewGroup);
    viewLayout->addStretch();
    tabs->addTab(view, tr("View"));

    auto* custom = new QWidget;
    auto* form = new QFormLayout(custom);
    textMode_ = new QComboBox;
    textMode_->addItems({tr("Text mode"), tr("Image mode")});
    textMode_->setCurrentIndex(v.defaultTextMode);
    form->addRow(tr("Default text editor"), textMode_);
    textSize_ = new QComboBox;
    // Row 0 is "(none)" with data -1 and row i+1 carries size index i. Storing the data rather
    // than the row lets values() return -1 for "(none)".
    textSize_->addItem(tr("(none)"), -1);
    for (size_t i = 0; i < kTextSizes.size(); ++i)
        textSize_->addItem(QString::number(kTextSizes[i]), static_cast<int>(i));
    // Shifts the stored size index by one past the "(none)" row: -1 selects row 0 and 0 selects
    // row 1.
    textSize_->setCurrentIndex(v.defaultTextSize + 1);
    // A size only applies to the text editor (mode row 0), so the combo is disabled in image mode,
    // both here at start and on every later mode change.
    textSize_->setEnabled(v.defaultTextMode == 0);
    connect(textMode_, &QComboBox::currentIndexChanged, this,
            [this](int i) { textSize_->setEnabled(i == 0); });
    form->addRow(tr("Default text size"), textSize_);
    effect_ = new QComboBox;
    // The "Random" row carries 0x8000 as its data, and rows for effects 0 to 70 carry their own
    // number, so the stored value is the data and not the row.
    effect_->addItem(tr("Random"), 0x8000);
    for (int n = 0; n <= 70; ++n)
        effect_->addItem(tr("Effect %1").arg(n), n);
    const int effectRow = effect_->findData(v.defaultEffect);
    // findData gives -1 for a stored effect with no row, such as 71. That case falls back to row
    // 0, "Random", so values() then returns 0x8000.
    effect_->setCurrentIndex(effectRow < 0 ? 0 : effectRow);
    form->addRow(tr("Default transition"), effect_);
    clockFormat_ = new QSpinBox;
    // Limits the spin box to 0 through kClockFormats - 1, so 0 to 15.
    clockFormat_->setRange(0, kClockFormats - 1);
    clockFormat_->setValue(v.defaultClockFormat);
    form->addRow(tr("Default clock format"), clockFormat_);
    extAscii_ = new QLineEdit(QString::fromStdString(v.extendedAsciiName));
    form->addRow(tr("Extend ASCII name"), extAscii_);
    oneButton_ = new QCheckBox(tr("One button send data to screen"));
    oneButton_->setChecked(v.oneButtonSend);
    form->addRow(oneButton_);
    pack_ = new QCheckBox(tr("Pack small program files to one file when send data"));
    pack_->setChecked(v.packProgramFiles);
    form->addRow(pack_);
    video_ = new QCheckBox(tr("Convert big video before sending (Kestrel-F, Kestrel-G)"));
    video_->setChecked(v.convertVideo);
    form->addRow(video_);
    tabs->addTab(custom, tr("Custom"));

    auto* system = new QWidget;
    auto* systemLayout = new QVBoxLayout(system);
    auto* winGroup = new QGroupBox(tr("Windows system"));
    auto* winLayout = new QFormLayout(winGroup);
    shutdown_ = new QCheckBox(tr("Shut down windows automatic"));
    shutdown_->setChecked(v.autoShutdown);
    // The stored time packs the hour in the bits above 8 and the minute in the low byte. For
    // example, 0x1730 shows as 23:48.
    shutdownTime_ = new QTimeEdit(QTime(v.shutdownTime >> 8, v.shutdownTime & 0xFF));
    shutdownTime_->setDisplayFormat("HH:mm");
    winLayout->addRow(shutdown_, shutdownTime_);
    systemLayout->addWidget(winGroup);
    systemLayout->addStretch();
    tabs->addTab(system, tr("System"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(buttons);
}

OptionValues OptionsDialog::values() const {
    OptionValues v;
    v.minimizeToTray = tray_->isChecked();
    v.previewAlign = align_->currentIndex();
    v.previewTopmost = topmost_->isChecked();
    v.hidePreviewAtStart = hidePreview_->isChecked();
    v.previewZoom = zoom_->currentIndex();
    v.defaultTextMode = textMode_->currentIndex();
    v.defaultTextSize = textSize_->currentData().toInt();
    v.defaultEffect = effect_->currentData().toInt();
    v.defaultClockFormat = clockFormat_->value();
    v.extendedAsciiName = extAscii_->text().toStdString();
    v.oneButtonSend = oneButton_->isChecked();
    v.packProgramFiles = pack_->isChecked();
    v.convertVideo = video_->isChecked();
    v.autoShutdown = shutdown_->isChecked();
    const QTime t = shutdownTime_->time();
    // ShutdownTimeValue packs the edited hour and minute back into the single stored value.
    v.shutdownTime = ShutdownTimeValue(t.hour(), t.minute());
    return v;
}

} // namespace lumivo
