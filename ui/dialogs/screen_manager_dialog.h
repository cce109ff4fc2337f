#pragma once
// "LED screen": the list of screens. Works on a copy of the table; the rules are the screen
// table's and the editor's (screens/), the lock is the screen-settings password's.
#include "ui/dialogs/dialogs.h"

#include <QDialog>

class QPushButton;
class QTreeWidget;

namespace lumivo::ui {

class ScreenManagerDialog : public QDialog {
    Q_OBJECT
public:
    ScreenManagerDialog(const ScreenManagerContext& ctx, QWidget* parent = nullptr);

    const CScreenData& table() const { return table_; }
    int selectedRow() const;
    void accept() override;

    QTreeWidget* list() const { return list_; }
    QPushButton* newButton() const { return new_; }
    QPushButton* editButton() const { return edit_; }
    QPushButton* deleteButton() const { return delete_; }
    QPushButton* upButton() const { return up_; }
    QPushButton* downButton() const { return down_; }
    QPushButton* findButton() const { return find_; }
    QPushButton* importButton() const { return import_; }
    QPushButton* exportButton() const { return export_; }

private:
    bool unlock();
    void fillList(int select);
    void updateButtons();
    void onNew();
    void onEdit();
    void onDelete();
    void onMove(bool up);
    void onFind();
    void onImport();
    void onExport();

    CScreenData table_;
    PasswordRecord password_;
    DialogServices services_;
    ScreenSettingsLock lock_;

    QTreeWidget* list_;
    QPushButton* new_;
    QPushButton* edit_;
    QPushButton* delete_;
    QPushButton* up_;
    QPushButton* down_;
    QPushButton* find_;
    QPushButton* import_;
    QPushButton* export_;
};

} // namespace lumivo::ui
