#pragma once
// The view shown while no screen is defined: four ways to define the first screens. Each that
// succeeds has written "screen.cfg" in the data folder and emits screensDefined(); the main
// window then reads the table and shows the normal views.
#include "ui/dialogs/dialogs.h"

#include <QPixmap>
#include <QWidget>

class QPushButton;

namespace lumivo::ui {

struct StartViewContext {
    std::filesystem::path dataFolder;
    PasswordRecord screenPassword{}; // asked by the screen manager
    DialogServices services;         // appFolder: "appbkgnd.jpg", "default.ldt"
};

class StartView : public QWidget {
    Q_OBJECT
public:
    explicit StartView(StartViewContext ctx, QWidget* parent = nullptr);

    QPushButton* wizardButton() const { return wizard_; }
    QPushButton* loadButton() const { return load_; }
    QPushButton* manualButton() const { return manual_; }
    QPushButton* defaultButton() const { return default_; }

    // The four commands; each returns true when it wrote "screen.cfg".
    bool runWizard();
    bool loadFromFile();
    bool defineManually();
    bool defineDefault();

signals:
    void screensDefined();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool writeTable(CScreenData& table);

    StartViewContext ctx_;
    QPixmap background_;
    QPushButton* wizard_;
    QPushButton* load_;
    QPushButton* manual_;
    QPushButton* default_;
};

} // namespace lumivo::ui
