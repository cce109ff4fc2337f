#pragma once
// The device operation dialogs: "Auto task manager", "Communication setting", "Time &
// Temperature" and "Send instant message". Each works on a copy of the screen table and runs
// its controller commands on the calling (user-interface) thread, one screen after another.
#include "controller/devops/auto_task.h"
#include "controller/devops/device_run.h"
#include "screens/screen_data.h"
#include "ui/dialogs/dialog_support.h"

#include <QDialog>
#include <memory>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QTableWidget;
class QTimeEdit;
class QToolButton;
class QTreeWidget;

namespace lumivo {
class ProfileStore;
namespace devops {
class CommSettingRules;
}
} // namespace lumivo

namespace lumivo::ui {

struct DevopsContext {
    CScreenData table;          // a copy of the document's screen table
    int current = 0;            // the current screen's index
    devops::RouteOptions route; // how channels reach the screens
    FileChooser chooseFile;     // the instant message's text file; the standard dialog when empty
};

// The route setup the editor uses: the per-user store's "[Serial] COMn=device" (may be null)
// and the relay client for relay routes.
devops::RouteOptions EditorRoute(const ProfileStore* profile);

class AutoTaskDialog : public QDialog {
    Q_OBJECT
public:
    AutoTaskDialog(DevopsContext ctx, QWidget* parent = nullptr);
    ~AutoTaskDialog() override;

    QListWidget* screens() const { return screens_; }
    QCheckBox* enable() const { return enable_; }
    QTimeEdit* powerOn() const { return on_; }
    QTimeEdit* powerOff() const { return off_; }
    QTableWidget* cells() const { return cells_; }
    QSlider* rangeSlider(int k) const { return ranges_[k]; }
    QSlider* allSlider() const { return all_; }
    QSlider* selectionSlider() const { return selection_; }
    QLabel* versionLabel() const { return version_; }
    QLabel* statusLabel() const { return status_; }
    QPushButton* readButton() const { return read_; }
    QPushButton* setButton() const { return set_; }
    QPushButton* setSelectedButton() const { return setSelected_; }
    const devops::BrightnessRules& brightness() const { return rules_; }

private:
    void readFromScreen();
    void setToScreen();
    void setToSelected();
    void showRules();
    void cellEdited(int row, int column);
    void cellsSelected();
    devops::PowerBytes powerBytes() const;

    DevopsContext ctx_;
    devops::BrightnessRules rules_;
    QListWidget* screens_;
    QCheckBox* enable_;
    QTimeEdit* on_;
    QTimeEdit* off_;
    QTableWidget* cells_;
    QSlider* ranges_[devops::kRangeSliders] = {};
    QSlider* all_;
    QSlider* selection_;
    QLabel* version_;
    QLabel* status_;
    QPushButton* read_;
    QPushButton* set_;
    QPushButton* setSelected_;
    bool showing_ = false;
};

class CommSettingDialog : public QDialog {
    Q_OBJECT
public:
    CommSettingDialog(const CScreenData& table, int current, QWidget* parent = nullptr);
    ~CommSettingDialog() override;
    // After OK: copies the ports into `table` when anything changed; true when it did.
    bool apply(CScreenData& table) const;

    QListWidget* screens() const { return screens_; }
    QComboBox* port() const { return port_; }
    QLabel* baud() const { return baud_; }
    QCheckBox* forAll() const { return forAll_; }

private:
    void showScreen(int index);
    std::unique_ptr<devops::CommSettingRules> rules_;
    QListWidget* screens_;
    QComboBox* port_;
    QLabel* baud_;
    QCheckBox* forAll_;
};

class TimeTempDialog : public QDialog {
    Q_OBJECT
public:
    TimeTempDialog(DevopsContext ctx, QWidget* parent = nullptr);

    QTreeWidget* screens() const { return screens_; }
    QCheckBox* computerTime() const { return computerTime_; }
    QDateEdit* date() const { return date_; }
    QTimeEdit* time() const { return time_; }
    QComboBox* adjust() const { return adjust_; }
    QComboBox* unit() const { return unit_; }
    QPushButton* setTimeButton() const { return setTime_; }
    QPushButton* readTimeButton() const { return readTime_; }
    QPushButton* setAdjustButton() const { return setAdjust_; }
    QPushButton* readTempButton() const { return readTemp_; }
    QPushButton* readVersionButton() const { return readVersion_; }
    QPushButton* selectAllButton() const { return selectAll_; }
    QPushButton* unselectAllButton() const { return unselectAll_; }
    QPushButton* copyButton() const { return copy_; }
    // The result column of each row.
    QString result(int row) const;

private:
    std::vector<int> checked() const;
    // Runs an operation on the checked screens and fills the result column; with a summary
    // the message "%d Successful, %d Failed." follows.
    void run(const std::function<devops::RunReport(const std::vector<int>&)>& op, bool summary);
    void copyRows();

    DevopsContext ctx_;
    QTreeWidget* screens_;
    QCheckBox* computerTime_;
    QDateEdit* date_;
    QTimeEdit* time_;
    QComboBox* adjust_;
    QComboBox* unit_;
    QPushButton* setTime_;
    QPushButton* readTime_;
    QPushButton* setAdjust_;
    QPushButton* readTemp_;
    QPushButton* readVersion_;
    QPushButton* selectAll_;
    QPushButton* unselectAll_;
    QPushButton* copy_;
};

class InstantMessageDialog : public QDialog {
    Q_OBJECT
public:
    InstantMessageDialog(DevopsContext ctx, QWidget* parent = nullptr);

    QPlainTextEdit* content() const { return content_; }
    QPushButton* textFileButton() const { return file_; }
    QListWidget* screens() const { return screens_; }
    QComboBox* showList() const { return show_; }
    QSpinBox* loop() const { return loop_; }
    QComboBox* sizeList() const { return size_; }
    QToolButton* styleButton(int i) const { return style_[i]; }
    QSpinBox* speed() const { return speed_; }
    QSpinBox* stay() const { return stay_; }
    QPushButton* sendButton() const { return send_; }

private:
    void limitContent();
    void chooseTextFile();
    void send();

    DevopsContext ctx_;
    QPlainTextEdit* content_;
    QPushButton* file_;
    QListWidget* screens_;
    QComboBox* show_;
    QSpinBox* loop_;
    QComboBox* size_;
    QToolButton* style_[3] = {};
    QSpinBox* speed_;
    QSpinBox* stay_;
    QPushButton* send_;
};

// The menu commands' entry points.
void runAutoTaskManager(QWidget* parent, DevopsContext ctx);
// True when the ports changed: `table` then holds them (the caller writes the table).
bool runCommSetting(QWidget* parent, CScreenData& table, int current);
void runTimeTemperature(QWidget* parent, DevopsContext ctx);
void runInstantMessage(QWidget* parent, DevopsContext ctx);

} // namespace lumivo::ui
