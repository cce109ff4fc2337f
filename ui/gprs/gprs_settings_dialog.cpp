/*
 * Owns the GPRS server for the editor and provides its settings dialog. GprsServiceHost creates
 * the server, installs it with InstallGprsServerModule for its own lifetime and can start it from
 * the profile's saved GPRS settings. GprsSettingsDialog edits those settings through
 * GprsDialogRules and starts or stops the host's server. On a timer it redraws the connected-DTU
 * list and the online and offline counts from the server. Settings reach the profile when a start
 * is requested and on OK.
 */
#include "ui/gprs/gprs_settings_dialog.h"

#include "app/settings.h"
#include "base/texts.h"
#include "comm/channel/route_services.h"
#include "comm/gprs/gprs_server.h"
#include "screens/screen_data.h"
#include "ui/dialogs/dialog_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace lumivo::ui {

// --- the editor's service ---------------------------------------------------------------------

GprsServiceHost::GprsServiceHost(IniStore& profile, const std::string& library)
    : profile_(profile), server_(std::make_unique<GprsServer>(library)) {
    // The module stays installed until the destructor, which removes it before stopping the
    // server.
    InstallGprsServerModule(server_.get());
    // With Auto Start saved, construction tries to start the service; a failed start is not
    // reported here.
    if (ReadGprsSettings(profile_, setting::kGprs).autoStart) StartFromSettings();
}

GprsServiceHost::~GprsServiceHost() {
    InstallGprsServerModule(nullptr);
    if (server_->Running()) server_->Stop();
}

bool GprsServiceHost::StartFromSettings() {
    const GprsSettings s = ReadGprsSettings(profile_, setting::kGprs);
    // Ports outside 1 to 65535 are refused before the cast to uint16, where for example 70000
    // would wrap; Start returns 0 on success.
    if (s.port <= 0 || s.port > 65535) return false;
    return server_->Start(static_cast<std::uint16_t>(s.port), s.ip) == 0;
}

// --- the dialog -------------------------------------------------------------------------------

GprsSettingsDialog::GprsSettingsDialog(GprsServiceHost& host, const CScreenData& screens,
                                       QWidget* parent)
    : QDialog(parent), host_(host), rules_(ReadGprsSettings(host.profile(), setting::kGprs)) {
    setObjectName("gprsSettingsDialog");
    setWindowTitle(Text(text::kGprsDialogTitle));

    ip_ = new QComboBox(this);
    ip_->setObjectName("serviceIp");
    // Editable so any address can be typed; the list offers this machine's IPv4 addresses, and the
    // saved address shows even if it is not among them.
    ip_->setEditable(true);
    for (const std::string& a : LocalIpv4Addresses())
        ip_->addItem(QString::fromStdString(a));
    ip_->setEditText(QString::fromStdString(rules_.Fields().ip));
    port_ = new QSpinBox(this);
    port_->setObjectName("servicePort");
    // The spin box allows 0; whether a port is usable is left to CheckStart and StartFromSettings.
    port_->setRange(0, 65535);
    port_->setValue(rules_.Fields().port);
    autoStart_ = new QCheckBox(Text(text::kGprsAutoStart), this);
    autoStart_->setObjectName("autoStart");
    autoStart_->setChecked(rules_.Fields().autoStart);

    status_ = new QLabel(this);
    status_->setObjectName("status");
    startStop_ = new QPushButton(this);
    startStop_->setObjectName("startStop");
    connect(startStop_, &QPushButton::clicked, this, [this] { startOrStop(); });

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(Text(text::kGprsServiceIp), this), 0, 0);
    fields->addWidget(ip_, 0, 1);
    fields->addWidget(new QLabel(Text(text::kGprsServicePort), this), 1, 0);
    fields->addWidget(port_, 1, 1);
    fields->addWidget(autoStart_, 2, 0, 1, 2);
    auto* state = new QHBoxLayout;
    state->addWidget(status_, 1);
    state->addWidget(startStop_);

    list_ = new QTreeWidget(this);
    list_->setObjectName("dtuList");
    list_->setRootIsDecorated(false);
    list_->setHeaderLabels(
        {Text(text::kGprsColumnId), Text(text::kGprsColumnScreen), Text(text::kGprsColumnStatus)});
    list_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    list_->setMinimumSize(420, 180);

    onlineCount_ = new QLabel(this);
    onlineCount_->setObjectName("onlineCount");
    offlineCount_ = new QLabel(this);
    offlineCount_->setObjectName("offlineCount");
    auto* counts = new QHBoxLayout;
    counts->addWidget(new QLabel(Text(text::kGprsOnline), this));
    counts->addWidget(onlineCount_);
    counts->addSpacing(16);
    counts->addWidget(new QLabel(Text(text::kGprsOffline), this));
    counts->addWidget(offlineCount_);
    counts->addStretch(1);
    const std::pair<int, GprsDialogRules::CopyWhich> copies[] = {
        {text::kGprsCopy, GprsDialogRules::CopyWhich::All},
        {text::kGprsCopyOn, GprsDialogRules::CopyWhich::On},
        {text::kGprsCopyOff, GprsDialogRules::CopyWhich::Off}};
    const char* names[] = {"copy", "copyOn", "copyOff"};
    for (int i = 0; i < 3; ++i) {
        auto* b = new QPushButton(Text(copies[i].first), this);
        b->setObjectName(names[i]);
        // Not auto-default, so a focused copy button does not become the default button and Enter
        // still goes to OK.
        b->setAutoDefault(false);
        const auto which = copies[i].second;
        connect(b, &QPushButton::clicked, this, [this, which] { copy(which); });
        counts->addWidget(b);
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &GprsSettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &GprsSettingsDialog::reject);

    auto* top = new QVBoxLayout(this);
    top->addLayout(fields);
    top->addLayout(state);
    top->addWidget(list_, 1);
    top->addLayout(counts);
    top->addWidget(buttons);

    // Screens are set before the first refresh so rows can show screen names; the timer then
    // repeats refresh every kRefreshMs while the dialog exists.
    rules_.SetScreens(screens);
    showState();
    refresh();
    timer_ = new QTimer(this);
    timer_->setInterval(GprsDialogRules::kRefreshMs);
    connect(timer_, &QTimer::timeout, this, [this] { refresh(); });
    timer_->start();
}

GprsSettingsDialog::~GprsSettingsDialog() = default;

void GprsSettingsDialog::readFields() {
    rules_.Fields().ip = ip_->currentText().trimmed().toStdString();
    rules_.Fields().port = port_->value();
    rules_.Fields().autoStart = autoStart_->isChecked();
}

void GprsSettingsDialog::showState() {
    // The status text and the button label both follow whether the server is running at this
    // moment.
    const bool running = host_.server().Running();
    status_->setText(QString::fromStdString(GprsDialogRules::StatusText(running)));
    startStop_->setText(QString::fromStdString(GprsDialogRules::ButtonText(running)));
}

void GprsSettingsDialog::refresh() {
    const bool running = host_.server().Running();
    std::vector<std::string> ids;
    for (const GprsUser& u : host_.server().OnlineUsers())
        ids.push_back(u.id);
    // The rules combine the online IDs with the screens; the list is then rebuilt from scratch on
    // every call, including each timer tick.
    rules_.Refresh(running, ids);
    list_->clear();
    for (const GprsListRow& r : rules_.Rows()) {
        list_->addTopLevelItem(
            new QTreeWidgetItem({FromBytes(r.gprsId), FromBytes(r.screenName),
                                 QString::fromStdString(GprsDialogRules::StatusCell(r))}));
    }
    onlineCount_->setText(QString::number(rules_.OnlineCount()));
    offlineCount_->setText(QString::number(rules_.OfflineCount()));
}

void GprsSettingsDialog::startOrStop() {
    GprsServer& server = host_.server();
    // Stopping ignores the fields; starting first reads and checks them.
    if (server.Running()) {
        server.Stop();
    } else {
        readFields();
        // A non-empty reason blocks the start with an information box, and nothing is saved.
        if (const std::string why = rules_.CheckStart(); !why.empty()) {
            ShowMessage(this, QString::fromStdString(why),
                        QString::fromStdString(GprsDialogRules::MessageTitle()),
                        MessageIcon::Information);
            return;
        }
        // The checked settings are saved before the start attempt, so they stay saved even when
        // Start fails.
        WriteGprsSettings(host_.profile(), setting::kGprs, rules_.Fields());
        const GprsSettings& f = rules_.Fields();
        if (server.Start(static_cast<std::uint16_t>(f.port), f.ip) != 0)
            status_->setToolTip(QString::fromStdString(server.LastError()));
    }
    // Both branches end here so the label, button and list show the new state.
    showState();
    refresh();
}

void GprsSettingsDialog::copy(GprsDialogRules::CopyWhich which) {
    QApplication::clipboard()->setText(QString::fromStdString(rules_.CopyText(which)));
}

void GprsSettingsDialog::accept() {
    readFields();
    // OK always saves the fields; Cancel saves nothing beyond what a start already wrote.
    WriteGprsSettings(host_.profile(), setting::kGprs, rules_.Fields());
    // A running service takes the saved settings at once when it starts by itself.
    if (rules_.Fields().autoStart && host_.server().Running()) {
        // With Auto Start off, a running server keeps its current address and port until it is
        // next started.
        host_.server().Stop();
        host_.StartFromSettings();
    }
    QDialog::accept();
}

void runGprsSettingsDialog(QWidget* parent, GprsServiceHost& host, const CScreenData& screens) {
    GprsSettingsDialog dialog(host, screens, parent);
    // The dialog's result is not used; its effects are applied by the time exec returns.
    dialog.exec();
}

} // namespace lumivo::ui
