#pragma once
// "Set GPRS parameter": the GPRS service's address, port and auto-start, its state with the
// start/stop button, and the list of DTUs of the screens on the external-DTU route with their
// online marks. A thin view over GprsDialogRules; GprsServiceHost owns the service of the
// editor's run.
#include "base/ini_store.h"
#include "comm/gprs/gprs_dialog_rules.h"

#include <QDialog>
#include <memory>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTimer;
class QTreeWidget;

namespace lumivo {
class CScreenData;
class GprsServer;
} // namespace lumivo

namespace lumivo::ui {

// The editor's GPRS service: made at window creation (started when auto-start is on) and
// stopped when the window goes. The external-DTU route is served through it meanwhile.
class GprsServiceHost {
public:
    GprsServiceHost(IniStore& profile, const std::string& library);
    ~GprsServiceHost();
    GprsServiceHost(const GprsServiceHost&) = delete;
    GprsServiceHost& operator=(const GprsServiceHost&) = delete;
    GprsServer& server() { return *server_; }
    IniStore& profile() { return profile_; }
    // Starts with the stored settings; the running flag is the result.
    bool StartFromSettings();

private:
    IniStore& profile_;
    std::unique_ptr<GprsServer> server_;
};

class GprsSettingsDialog : public QDialog {
    Q_OBJECT
public:
    GprsSettingsDialog(GprsServiceHost& host, const CScreenData& screens,
                       QWidget* parent = nullptr);
    ~GprsSettingsDialog() override;

    const GprsDialogRules& rules() const { return rules_; }
    // What the refresh timer does every 5 s.
    void refresh();
    void accept() override;

private:
    void readFields();
    void startOrStop();
    void copy(GprsDialogRules::CopyWhich which);
    void showState();

    GprsServiceHost& host_;
    GprsDialogRules rules_;
    QComboBox* ip_ = nullptr;
    QSpinBox* port_ = nullptr;
    QCheckBox* autoStart_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* startStop_ = nullptr;
    QLabel* onlineCount_ = nullptr;
    QLabel* offlineCount_ = nullptr;
    QTreeWidget* list_ = nullptr;
    QTimer* timer_ = nullptr;
};

// Opens the dialog (modal) over the editor's service and screen table.
void runGprsSettingsDialog(QWidget* parent, GprsServiceHost& host, const CScreenData& screens);

} // namespace lumivo::ui
