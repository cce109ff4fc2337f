/*
 * Builds the communication-setting dialog: a screen list beside a port combo, a baud label and a
 * set-for-all-screens box, all backed by a CommSettingRules object built from the table. Choosing
 * a screen goes through showScreen, which tells the rules which screen is current and shows its
 * port and baud. Choosing a port or toggling the box passes the change to the rules at once,
 * without touching the table. Only after OK does runCommSetting call apply, which hands the
 * caller's table to the rules and returns their answer.
 */
#include "base/texts.h"
#include "controller/devops/comm_setting.h"
#include "ui/devops/devops_dialogs.h"
#include "ui/devops/devops_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumivo::ui {

CommSettingDialog::CommSettingDialog(const CScreenData& table, int current, QWidget* parent)
    : QDialog(parent), rules_(std::make_unique<devops::CommSettingRules>(table)) {
    setWindowTitle(Text(text::kCommSettingTitle));
    auto* top = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    top->addLayout(body);
    screens_ = new QListWidget(this);
    screens_->setMinimumWidth(160);
    body->addWidget(screens_);
    auto* form = new QFormLayout;
    body->addLayout(form);
    port_ = new QComboBox(this);
    // Each item's data is its port index p, so showScreen finds the item by data rather than
    // assuming the row equals the port.
    for (int p = 0; p < devops::kPortCount; ++p)
        port_->addItem(QString::fromStdString(devops::CommSettingRules::PortText(p)), p);
    baud_ = new QLabel(this);
    forAll_ = new QCheckBox(Text(text::kSetForAllScreens), this);
    form->addRow(Text(text::kDevPort), port_);
    form->addRow(Text(text::kDevBaud), baud_);
    form->addRow(forAll_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(Text(text::kOk));
    buttons->button(QDialogButtonBox::Cancel)->setText(Text(text::kCancel));
    top->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // The list is filled before currentRowChanged is connected, so setting the initial row does
    // not call showScreen; the explicit call below does that. When current is out of range no row
    // is current, currentRow() is -1 and showScreen returns early.
    FillScreenList(screens_, table, current);
    connect(screens_, &QListWidget::currentRowChanged, this, &CommSettingDialog::showScreen);
    // activated fires only on a user choice, not on the setCurrentIndex in showScreen, so showing
    // a screen never sends its port back to the rules as a new choice.
    connect(port_, &QComboBox::activated, this,
            [this](int index) { rules_->ChoosePort(port_->itemData(index).toInt()); });
    connect(forAll_, &QCheckBox::toggled, this, [this](bool all) { rules_->SetForAll(all); });
    showScreen(screens_->currentRow());
}

CommSettingDialog::~CommSettingDialog() = default;

void CommSettingDialog::showScreen(int index) {
    // Guards the -1 row that Qt reports when the list has no current item.
    if (index < 0 || index >= rules_->Count()) return;
    rules_->ChooseScreen(index);
    // If the port is not one of the combo's data values, findData gives -1 and the combo shows no
    // selection.
    port_->setCurrentIndex(port_->findData(rules_->PortIndex(index)));
    baud_->setText(QString::number(rules_->Baud(index)));
}

bool CommSettingDialog::apply(CScreenData& table) const {
    return rules_->Apply(table);
}

bool runCommSetting(QWidget* parent, CScreenData& table, int current) {
    CommSettingDialog dialog(table, current, parent);
    // On Cancel the rules are dropped with the dialog and the table stays as it was.
    if (dialog.exec() != QDialog::Accepted) return false;
    return dialog.apply(table);
}

} // namespace lumivo::ui
