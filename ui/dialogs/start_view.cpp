/*
 * Shows four buttons, each running one way to define the first screens; a button's handler emits
 * screensDefined only when its command returns true. Loading a file and manual definition build a
 * table in memory and save it through writeTable to the data folder's screen table path. The
 * wizard and default commands write through their own helpers. A background image from the
 * application folder, when it loads, is painted stretched over the whole view.
 */
#include "ui/dialogs/start_view.h"

#include "app/default_screen.h"
#include "base/data_paths.h"
#include "base/texts.h"
#include "ui/dialogs/dialog_support.h"

#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <system_error>

namespace lumivo::ui {
namespace {

// Shows the failure message, the file's path on its own line, then the error text after a blank
// line.
void ShowWriteFailure(QWidget* parent, const std::filesystem::path& file,
                      const std::string& error) {
    ShowMessage(parent,
                Text(text::kScreenTableNotSaved) + QStringLiteral("\n") + FromBytes(file.string()) +
                    QStringLiteral("\n\n") + FromBytes(error),
                Text(text::kError), MessageIcon::Error);
}

} // namespace

StartView::StartView(StartViewContext ctx, QWidget* parent)
    : QWidget(parent), ctx_(std::move(ctx)) {
    // Services given without a data folder get the view's own, so the helpers they reach work in
    // the same folder.
    if (ctx_.services.dataFolder.empty()) ctx_.services.dataFolder = ctx_.dataFolder;
    if (!ctx_.services.appFolder.empty()) {
        const std::filesystem::path bg = ctx_.services.appFolder / "appbkgnd.jpg";
        std::error_code ec;
        // Only a regular file is loaded, and ec keeps a failing check from throwing; without the
        // image background_ stays null and paintEvent draws nothing.
        if (std::filesystem::is_regular_file(bg, ec))
            background_.load(QString::fromStdString(bg.string()));
    }
    auto button = [this](int textId) {
        auto* b = new QPushButton(Text(textId), this);
        // Gives each button a width of at least 36 average characters.
        b->setMinimumWidth(b->fontMetrics().averageCharWidth() * 36);
        return b;
    };
    wizard_ = button(text::kStartWizard);
    load_ = button(text::kStartLoadFile);
    manual_ = button(text::kStartManual);
    default_ = button(text::kStartDefault);
    // Without the controller-settings tool there is no wizard to run.
    wizard_->setVisible(ctx_.services.searchTool != nullptr);

    auto* column = new QVBoxLayout;
    for (QPushButton* b : {wizard_, load_, manual_, default_})
        column->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    auto* centre = new QHBoxLayout;
    centre->addStretch();
    centre->addLayout(column);
    centre->addStretch();
    layout->addLayout(centre);
    layout->addStretch();

    connect(wizard_, &QPushButton::clicked, this, [this] {
        if (runWizard()) emit screensDefined();
    });
    connect(load_, &QPushButton::clicked, this, [this] {
        if (loadFromFile()) emit screensDefined();
    });
    connect(manual_, &QPushButton::clicked, this, [this] {
        if (defineManually()) emit screensDefined();
    });
    connect(default_, &QPushButton::clicked, this, [this] {
        if (defineDefault()) emit screensDefined();
    });
}

void StartView::paintEvent(QPaintEvent*) {
    if (background_.isNull()) return;
    QPainter painter(this);
    // The pixmap is scaled to the view's whole rectangle.
    painter.drawPixmap(rect(), background_);
}

// Saves the table to the data folder's screen table file; returns false after showing the error
// when Save fails.
bool StartView::writeTable(CScreenData& table) {
    const std::filesystem::path file = DataPaths{ctx_.dataFolder}.screenTable();
    std::string error;
    if (table.Save(file.string(), &error)) return true;
    ShowWriteFailure(this, file, error);
    return false;
}

bool StartView::runWizard() {
    if (!ctx_.services.searchTool) return false;
    // The screen count is 0, so the wizard replaces the table without asking for confirmation.
    return runScreenWizardCommand(this, {ctx_.dataFolder, 0, ctx_.services});
}

bool StartView::loadFromFile() {
    const QString file = ChooseFile(ctx_.services.chooseFile, this, FileMode::Open,
                                    QtFilter(Text(text::kScreensFilter)));
    if (file.isEmpty()) return false;
    CScreenData table;
    table.Load(file.toStdString(), false);
    // A file without screens writes nothing and returns false after an information message.
    if (table.Count() == 0) {
        ShowMessage(this, Text(text::kNoScreenInFile), Text(text::kInformation),
                    MessageIcon::Information);
        return false;
    }
    return writeTable(table);
}

bool StartView::defineManually() {
    ScreenManagerContext ctx;
    ctx.table.SetPath(DataPaths{ctx_.dataFolder}.screenTable().string());
    ctx.current = 0;
    ctx.screenPassword = ctx_.screenPassword;
    ctx.services = ctx_.services;
    // A cancelled manager, or one accepted with an empty table, writes nothing.
    if (!runScreenManager(this, ctx) || ctx.table.Count() == 0) return false;
    return writeTable(ctx.table);
}

bool StartView::defineDefault() {
    const DefaultScreenResult r = DefineDefaultScreen(ctx_.dataFolder, ctx_.services.appFolder);
    // The default helper does the writing itself; a failure is reported against the screen table's
    // path.
    if (!r.ok) ShowWriteFailure(this, DataPaths{ctx_.dataFolder}.screenTable(), r.error);
    return r.ok;
}

} // namespace lumivo::ui
