#pragma once
// "Search Controller": lists the controllers that answer a device search (IP, MAC, device ID).
// Every rule is FinderDialogRules'; the search thread's Found and Done reach this view as
// queued calls, so the list changes only on the dialog's thread.
#include "comm/finder/finder_dialog_rules.h"

#include <QDialog>
#include <optional>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace lumivo {
class SettingsFile;
}

namespace lumivo::ui {

class FinderDialog : public QDialog {
    Q_OBJECT
public:
    // Starts the first search at once, as Refresh does.
    explicit FinderDialog(FinderDialogRules::Search search, QWidget* parent = nullptr);
    ~FinderDialog() override;

    const FinderDialogRules& rules() const { return rules_; }
    // The selected row's texts; what OK hands to the caller.
    std::optional<CFinderInfo> chosen() const { return rules_.Chosen(); }
    void refresh();
    void accept() override;

    // The controls, for tests and screenshots.
    QTreeWidget* list() const { return list_; }
    QPushButton* refreshButton() const { return refresh_; }
    QPushButton* okButton() const { return ok_; }
    QLabel* statusLabel() const { return status_; }

private:
    void onFound();
    void onDone();
    void showRows();  // the rules' rows and selection into the list
    void showState(); // buttons and status line

    FinderDialogRules rules_;
    bool updating_ = false;
    QTreeWidget* list_;
    QPushButton* refresh_;
    QPushButton* ok_;
    QLabel* status_;
};

// The search the settings ask for ("Device Search Address", "Device Search Port"), read when
// this is called. A bad setting makes every search fail with its reason.
FinderDialogRules::Search SearchFromSettings(const SettingsFile& settings);

// Runs the dialog: the chosen controller, nullopt when cancelled.
std::optional<CFinderInfo> runFinderDialog(QWidget* parent, FinderDialogRules::Search search);

} // namespace lumivo::ui
