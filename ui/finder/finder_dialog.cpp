/*
 * Shows the controllers found by a device search in a three-column list and returns the one the
 * user picks. FinderDialogRules owns the search, its rows, sort order and selection; the dialog
 * mirrors them, rebuilding the list on refresh or sort and appending single rows as finds arrive.
 * The search thread's events are re-posted to the dialog's thread. updating_ keeps the list's own
 * selection signals from feeding back into the rules while the dialog edits the list.
 */
#include "ui/finder/finder_dialog.h"

#include "app/settings.h"
#include "base/texts.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace lumivo::ui {

namespace {
QString Text(int id) {
    return QString::fromStdString(LocalText(id));
}
QString Bytes(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
} // namespace

FinderDialog::FinderDialog(FinderDialogRules::Search search, QWidget* parent)
    : QDialog(parent), rules_(std::move(search), [this](FinderDialogRules::Event e) {
          // Called on the search thread: only hand the event over.
          QMetaObject::invokeMethod(
              this,
              [this, e] {
                  // Runs on the dialog's thread as a queued call; any event other than Found is
                  // treated as the end of the search.
                  if (e == FinderDialogRules::Event::Found)
                      onFound();
                  else
                      onDone();
              },
              Qt::QueuedConnection);
      }) {
    setWindowTitle(Text(text::kFinderTitle));
    list_ = new QTreeWidget(this);
    list_->setColumnCount(3);
    list_->setHeaderLabels({Text(text::kFinderColumnIp), Text(text::kFinderColumnMac),
                            Text(text::kFinderColumnDeviceId)});
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->header()->setSectionsClickable(true);
    list_->setColumnWidth(0, 130);
    list_->setColumnWidth(1, 150);
    list_->setMinimumSize(440, 220);

    refresh_ = new QPushButton(Text(text::kFinderRefresh), this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    status_ = new QLabel(this);

    auto* row = new QHBoxLayout;
    row->addWidget(refresh_);
    row->addStretch();
    row->addWidget(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_, 1);
    layout->addWidget(status_);
    layout->addLayout(row);

    connect(refresh_, &QPushButton::clicked, this, &FinderDialog::refresh);
    connect(buttons, &QDialogButtonBox::accepted, this, &FinderDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &FinderDialog::reject);
    // A click on any header sorts by the rules' one key, whichever column was clicked, and the
    // list is rebuilt in the new order.
    connect(list_->header(), &QHeaderView::sectionClicked, this, [this](int) {
        rules_.SortByKey();
        showRows();
    });
    connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] {
        // Skipped while showRows or onFound change the list, so their clear and setCurrentItem
        // calls do not overwrite the rules' selection.
        if (updating_) return;
        const auto selected = list_->selectedItems();
        rules_.Select(selected.isEmpty() ? -1 : list_->indexOfTopLevelItem(selected.front()));
        showState();
    });
    refresh();
}

FinderDialog::~FinderDialog() = default; // the rules cancel the search and wait for its thread

void FinderDialog::refresh() {
    if (!rules_.Refresh()) return; // one search at a time
    showRows();
    showState();
}

void FinderDialog::accept() {
    // OK, including Enter, closes the dialog only while the rules allow it.
    if (rules_.OkEnabled()) QDialog::accept();
}

void FinderDialog::onFound() {
    // Each accepted find is the rules' newest row, so only that row is appended instead of
    // rebuilding the list; it is made current if the rules' selection already points at it.
    if (!rules_.TakeFound()) return;
    const FinderDialogRules::Row& row = rules_.Rows().back();
    updating_ = true;
    auto* item = new QTreeWidgetItem(
        list_, {Bytes(row.info.ip), Bytes(row.info.mac), Bytes(row.info.deviceId)});
    if (rules_.Selected() == static_cast<int>(rules_.Rows().size()) - 1)
        list_->setCurrentItem(item);
    updating_ = false;
    showState();
}

void FinderDialog::onDone() {
    rules_.Done();
    showState();
}

void FinderDialog::showRows() {
    updating_ = true;
    list_->clear();
    for (const FinderDialogRules::Row& row : rules_.Rows())
        new QTreeWidgetItem(list_,
                            {Bytes(row.info.ip), Bytes(row.info.mac), Bytes(row.info.deviceId)});
    if (rules_.Selected() >= 0) list_->setCurrentItem(list_->topLevelItem(rules_.Selected()));
    updating_ = false;
}

void FinderDialog::showState() {
    refresh_->setEnabled(rules_.RefreshEnabled());
    ok_->setEnabled(rules_.OkEnabled());
    if (rules_.Searching())
        status_->setText(Text(text::kFinderSearching));
    else if (!rules_.SearchStatus())
        status_->setText(
            QString::fromStdString(LocalText(text::kFinderFailed, {rules_.SearchStatus().error})));
    else
        status_->setText(QString::fromStdString(
            LocalText(text::kFinderFoundCount, {std::to_string(rules_.Rows().size())})));
}

// The address and port settings are turned into a target once, at this call. The returned search
// holds copies of the status and target, and if building the target failed it returns that same
// failure on every run instead of searching.
FinderDialogRules::Search SearchFromSettings(const SettingsFile& settings) {
    FinderTarget target;
    const Status made = MakeFinderTarget(settings.Get(setting::kDeviceSearchAddress),
                                         settings.Get(setting::kDeviceSearchPort), target);
    return [made, target](const FinderFound& found, const std::atomic<bool>& cancel) {
        if (!made) return made;
        // The cancel flag is passed on so the rules can stop a running search.
        return RunDeviceSearch(target, kDefaultSearchTimeoutMs, found, &cancel);
    };
}

std::optional<CFinderInfo> runFinderDialog(QWidget* parent, FinderDialogRules::Search search) {
    FinderDialog dialog(std::move(search), parent);
    // Cancel gives nullopt; OK returns whatever the rules report as chosen.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.chosen();
}

} // namespace lumivo::ui
