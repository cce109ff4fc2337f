/*
 * Shows the screen table in a tree, one row per screen, and lets the user create, edit, delete,
 * reorder, import and export records. The dialog works on table_, its own CScreenData built from
 * the context's table. Each handler that changes records first asks the screen-settings password,
 * changes table_ through CScreenData's operations, then rebuilds the whole list with fillList and
 * reselects a row; updateButtons keeps the buttons in step with the selection. accept lets
 * AcceptScreenTable refuse the table, and runScreenManager copies table_ back into the caller's
 * context only when the dialog was accepted.
 */
#include "ui/dialogs/screen_manager_dialog.h"

#include "base/texts.h"
#include "screens/models.h"
#include "screens/screen_editor.h"
#include "ui/dialogs/dialog_support.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace lumivo::ui {
namespace {

// Builds one row's nine texts in the same order as the header labels; a model that FindScreenModel
// does not know gives an empty model name rather than reading through a null result.
QStringList RowTexts(const tagScreenInfo& s, const tagCommInfo& c) {
    return {FromBytes(FindScreenModel(s.MODEL) ? FindScreenModel(s.MODEL)->name : ""),
            FromBytes(ScreenLabel(s)),
            QString::number(s.NUMBER),
            FromBytes(ColorTypeName(s.COLOR)),
            QString::number(GrayLevels(s.COLOR)),
            QString::number(s.WIDTH),
            QString::number(s.HEIGHT),
            FromBytes(CommKindText(c.commType)),
            FromBytes(CommParamText(c))};
}

// Shows a refusal prompt from the screen rules as a warning box with the prompt's own title and
// text.
void Show(QWidget* parent, const ScreenPrompt& p) {
    ShowMessage(parent, FromBytes(p.text), FromBytes(p.title), MessageIcon::Warning);
}

} // namespace

ScreenManagerDialog::ScreenManagerDialog(const ScreenManagerContext& ctx, QWidget* parent)
    : QDialog(parent), table_(ctx.table), password_(ctx.screenPassword), services_(ctx.services) {
    setWindowTitle(Text(text::kScreenListTitle));
    list_ = new QTreeWidget(this);
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setAllColumnsShowFocus(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setHeaderLabels({Text(text::kColModel), Text(text::kColName), Text(text::kColId),
                            Text(text::kColColor), Text(text::kColGray), Text(text::kColWidth),
                            Text(text::kColHeight), Text(text::kColCommType),
                            Text(text::kColCommParam)});
    list_->header()->setStretchLastSection(true);

    auto button = [this](int textId) { return new QPushButton(Text(textId), this); };
    new_ = button(text::kBtnNew);
    edit_ = button(text::kBtnEdit);
    delete_ = button(text::kBtnDelete);
    up_ = button(text::kBtnMoveUp);
    down_ = button(text::kBtnMoveDown);
    find_ = button(text::kBtnFindScreen);
    import_ = button(text::kBtnImport);
    export_ = button(text::kBtnExport);
    // Find is hidden when no search tool is given; onFind tests the same pointer before using it.
    find_->setVisible(services_.searchTool != nullptr);

    auto* side = new QVBoxLayout;
    for (QPushButton* b : {new_, edit_, delete_, up_, down_})
        side->addWidget(b);
    side->addSpacing(12);
    for (QPushButton* b : {find_, import_, export_})
        side->addWidget(b);
    side->addStretch();
    // Turning off auto-default keeps a focused side button from taking the Enter key, so Enter
    // stays with the OK button.
    for (QPushButton* b : {new_, edit_, delete_, up_, down_, find_, import_, export_})
        b->setAutoDefault(false);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(Text(text::kOk));
    buttons->button(QDialogButtonBox::Cancel)->setText(Text(text::kCancel));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* top = new QHBoxLayout;
    top->addWidget(list_, 1);
    top->addLayout(side);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(buttons);

    connect(list_, &QTreeWidget::itemSelectionChanged, this, &ScreenManagerDialog::updateButtons);
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { onEdit(); });
    connect(new_, &QPushButton::clicked, this, &ScreenManagerDialog::onNew);
    connect(edit_, &QPushButton::clicked, this, &ScreenManagerDialog::onEdit);
    connect(delete_, &QPushButton::clicked, this, &ScreenManagerDialog::onDelete);
    connect(up_, &QPushButton::clicked, this, [this] { onMove(true); });
    connect(down_, &QPushButton::clicked, this, [this] { onMove(false); });
    connect(find_, &QPushButton::clicked, this, &ScreenManagerDialog::onFind);
    connect(import_, &QPushButton::clicked, this, &ScreenManagerDialog::onImport);
    connect(export_, &QPushButton::clicked, this, &ScreenManagerDialog::onExport);

    // A current index outside the table, which includes every index on an empty table, falls back
    // to row 0; on an empty table fillList then selects nothing.
    const int current = ctx.current >= 0 && ctx.current < table_.Count() ? ctx.current : 0;
    fillList(current);
    list_->setFocus();
}

// Returns the row of the selected item, or -1 when nothing is selected; with single selection
// there is at most one item.
int ScreenManagerDialog::selectedRow() const {
    const auto items = list_->selectedItems();
    return items.isEmpty() ? -1 : list_->indexOfTopLevelItem(items.front());
}

// Rebuilds every row from table_, so each handler calls it after a change instead of editing
// items. A `select` outside 0..Count()-1, such as -1, leaves nothing selected.
void ScreenManagerDialog::fillList(int select) {
    list_->clear();
    for (int i = 0; i < table_.Count(); ++i)
        list_->addTopLevelItem(new QTreeWidgetItem(RowTexts(table_.Screen(i), table_.Comm(i))));
    int wanted = 0;
    for (int c = 0; c < list_->columnCount(); ++c) {
        list_->resizeColumnToContents(c);
        // A little air between the columns.
        list_->setColumnWidth(c, list_->columnWidth(c) + list_->fontMetrics().averageCharWidth());
        wanted += list_->columnWidth(c);
    }
    // Wide enough to show every column, within reason.
    const int most = list_->fontMetrics().averageCharWidth() * 160;
    const int scrollBar = list_->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // The asked width is the columns' total plus both frame edges, one vertical scroll bar and 8
    // spare pixels, capped by `most`.
    list_->setMinimumWidth(std::min(wanted + 2 * list_->frameWidth() + scrollBar + 8, most));
    if (select >= 0 && select < table_.Count()) {
        QTreeWidgetItem* item = list_->topLevelItem(select);
        list_->setCurrentItem(item);
        item->setSelected(true);
    }
    updateButtons();
}

// Example with three rows: row 0 selected disables Up, row 2 selected disables Down, and no
// selection (-1) disables Edit, Delete, Up and Down. Export needs only a non-empty table.
void ScreenManagerDialog::updateButtons() {
    const int row = selectedRow();
    edit_->setEnabled(row >= 0);
    delete_->setEnabled(row >= 0);
    up_->setEnabled(row > 0);
    down_->setEnabled(row >= 0 && row < table_.Count() - 1);
    export_->setEnabled(table_.Count() > 0);
}

// Every command that changes records goes through this; lock_ is kept by the dialog and handed to
// the password helper on each call.
bool ScreenManagerDialog::unlock() {
    return askScreenSettingsPassword(this, lock_, password_);
}

// The rules may refuse a new screen before any password is asked. The editor gets a template built
// from the table and the selected row, with -1 as its row; the list is rebuilt only when the
// editor is accepted and Append succeeds, selecting the new last row.
void ScreenManagerDialog::onNew() {
    if (auto refusal = NewScreenRefusal(table_)) {
        Show(this, *refusal);
        return;
    }
    if (!unlock()) return;
    const NewScreenTemplate t = MakeNewScreenTemplate(table_, selectedRow());
    ScreenEditorContext ctx{t.info, t.comm, -1, &table_, services_};
    if (!runScreenEditor(this, ctx)) return;
    if (table_.Append(ctx.info, ctx.comm)) fillList(table_.Count() - 1);
}

void ScreenManagerDialog::onEdit() {
    const int row = selectedRow();
    if (row < 0) return;
    if (!unlock()) return;
    // The editor works on copies of the row's records; they are written back into table_ only when
    // it is accepted.
    ScreenEditorContext ctx{table_.Screen(row), table_.Comm(row), row, &table_, services_};
    if (!runScreenEditor(this, ctx)) return;
    table_.Screen(row) = ctx.info;
    table_.Comm(row) = ctx.comm;
    fillList(row);
}

void ScreenManagerDialog::onDelete() {
    const int row = selectedRow();
    if (row < 0) return;
    if (!unlock()) return;
    if (!table_.Remove(row)) return;
    // The selection stays at the same index, or moves to the new last row; removing the only row
    // gives -1, so nothing is selected.
    fillList(std::min(row, table_.Count() - 1));
}

void ScreenManagerDialog::onMove(bool up) {
    const int row = selectedRow();
    // MoveUp and MoveDown decide whether the move is possible, for example with -1 or an edge row;
    // on success the selection follows the moved record.
    if (up ? !table_.MoveUp(row) : !table_.MoveDown(row)) return;
    fillList(up ? row - 1 : row + 1);
}

void ScreenManagerDialog::onFind() {
    if (services_.searchTool) runScreenSearch(this, *services_.searchTool, services_.dataFolder);
}

void ScreenManagerDialog::onImport() {
    if (!unlock()) return;
    const QString file = ChooseFile(services_.chooseFile, this, FileMode::Open,
                                    QtFilter(Text(text::kScreensFilter)));
    if (file.isEmpty()) return;
    // The file is read into a separate table, so an empty or unreadable file leaves table_
    // unchanged.
    CScreenData imported;
    imported.Load(file.toStdString(), false);
    if (imported.Count() == 0) {
        ShowMessage(this, Text(text::kNoScreenInFile), Text(text::kInformation),
                    MessageIcon::Information);
        return;
    }
    // The table keeps its own path: it is still the data folder's table.
    table_.CopyFrom(imported, false);
    fillList(0);
}

void ScreenManagerDialog::onExport() {
    QString file = ChooseFile(services_.chooseFile, this, FileMode::Save,
                              QtFilter(Text(text::kScreensFilter)));
    if (file.isEmpty()) return;
    // The check ignores case, so "list.SCREENS" is kept and "backup" becomes "backup.screens".
    if (!file.endsWith(QStringLiteral(".screens"), Qt::CaseInsensitive))
        file += QStringLiteral(".screens");
    // Saved from a copy: saving remembers the path, and this table's path must stay the data
    // folder's table.
    CScreenData copy(table_);
    std::string error;
    if (!copy.Save(file.toStdString(), &error))
        ShowMessage(this, Text(text::kFailed) + QStringLiteral("\n\n") + FromBytes(error),
                    Text(text::kError), MessageIcon::Error);
}

// A refusal keeps the dialog open with the table as it is.
void ScreenManagerDialog::accept() {
    if (auto refusal = AcceptScreenTable(table_)) {
        Show(this, *refusal);
        return;
    }
    QDialog::accept();
}

// On cancel the context is left untouched. On acceptance the caller's table takes the edited
// records and current becomes the selected row, or 0 when none is selected.
bool runScreenManager(QWidget* parent, ScreenManagerContext& ctx) {
    ScreenManagerDialog dialog(ctx, parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    ctx.table.CopyFrom(dialog.table(), true);
    ctx.current = std::max(0, dialog.selectedRow());
    return true;
}

} // namespace lumivo::ui
