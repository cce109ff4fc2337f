/*
 * Edits a screen's list of rectangular parts in two linked views. One is a QTreeWidget with a row
 * per part plus four spin boxes. The other is PartsCanvas, which draws the screen scaled into the
 * widget and lets the mouse draw, move and resize parts. The dialog owns the parts vector; the
 * canvas only holds a pointer to it and reports edits through partPressed, partChanged and
 * partDrawn, which the dialog applies and hands back with setParts. The updating_ flag marks
 * changes the dialog makes itself, so list and spin-box signals do not loop back into select or
 * setPart.
 */
#include "ui/dialogs/parts_editor_dialog.h"

#include "base/file_access.h"
#include "base/texts.h"
#include "ui/dialogs/dialog_support.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace lumivo::ui {
namespace {

// Read limit for "default.parts" in onQuick: 1 MiB.
constexpr std::size_t kDefaultPartsLimit = 1 << 20;
constexpr QRgb kScreenColor = qRgb(0, 0, 0);
constexpr QRgb kPartColor = qRgb(192, 192, 192);
constexpr QRgb kSelectedColor = qRgb(168, 168, 168);
// Widget pixels around the selected part's bottom-right corner that grab it for resizing.
constexpr int kGrip = 5;

// Clamps into the int16_t range used for x and y, so out-of-range values saturate instead of
// wrapping.
std::int16_t ToX(int v) {
    return static_cast<std::int16_t>(std::clamp(v, -32768, 32767));
}
// Clamps into 0..65535 for w and h.
std::uint16_t ToW(int v) {
    return static_cast<std::uint16_t>(std::clamp(v, 0, 65535));
}

} // namespace

PartsCanvas::PartsCanvas(int width, int height, QWidget* parent)
    : QWidget(parent), width_(std::max(1, width)), height_(std::max(1, height)) {
    setMouseTracking(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setFocusPolicy(Qt::NoFocus);
}

void PartsCanvas::setParts(const std::vector<tagBLOCK>* parts, int selected) {
    parts_ = parts;
    selected_ = selected;
    update();
}

QSize PartsCanvas::sizeHint() const {
    // Small screens are shown enlarged, large ones reduced to a comfortable size.
    const double s = std::clamp(std::min(480.0 / width_, 240.0 / height_), 0.1, 8.0);
    return {static_cast<int>(std::ceil(width_ * s)) + 2,
            static_cast<int>(std::ceil(height_ * s)) + 2};
}

QSize PartsCanvas::minimumSizeHint() const {
    return {120, 60};
}

// Returns the largest factor that fits the whole screen into the widget less 2 pixels. The same
// factor is used for both axes, so screen pixels stay square.
double PartsCanvas::scale() const {
    return std::min((width() - 2) / static_cast<double>(width_),
                    (height() - 2) / static_cast<double>(height_));
}

// The offset that centers the scaled screen in the widget.
QPoint PartsCanvas::origin() const {
    const double s = scale();
    return {static_cast<int>((width() - width_ * s) / 2),
            static_cast<int>((height() - height_ * s) / 2)};
}

// Maps a widget point to a screen pixel. floor keeps points left of or above the screen negative
// instead of rounding them to 0.
QPoint PartsCanvas::toScreen(QPoint p) const {
    const double s = scale();
    const QPoint o = origin();
    return {static_cast<int>(std::floor((p.x() - o.x()) / s)),
            static_cast<int>(std::floor((p.y() - o.y()) / s))};
}

// Maps a screen pixel to a widget point, the inverse of toScreen up to rounding. It is used to
// place the resize grip.
QPoint PartsCanvas::toWidget(QPoint p) const {
    const double s = scale();
    const QPoint o = origin();
    return {o.x() + static_cast<int>(std::lround(p.x() * s)),
            o.y() + static_cast<int>(std::lround(p.y() * s))};
}

int PartsCanvas::partAt(QPoint p) const {
    if (!parts_) return -1;
    // The selected part first, then the topmost (last drawn).
    auto inside = [&](const tagBLOCK& b) {
        // The test is half-open: a part covers x..x+w-1, so a part with zero width or height is
        // never hit.
        return p.x() >= b.x && p.y() >= b.y && p.x() < b.x + b.w && p.y() < b.y + b.h;
    };
    if (selected_ >= 0 && selected_ < static_cast<int>(parts_->size()) &&
        inside((*parts_)[static_cast<std::size_t>(selected_)]))
        return selected_;
    for (int i = static_cast<int>(parts_->size()) - 1; i >= 0; --i)
        if (inside((*parts_)[static_cast<std::size_t>(i)])) return i;
    return -1;
}

void PartsCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const double s = scale();
    const QPoint o = origin();
    auto rectOf = [&](int x, int y, int w, int h) {
        return QRectF(o.x() + x * s, o.y() + y * s, w * s, h * s);
    };
    // The screen is filled first. The clip then keeps parts that reach past the screen from
    // painting outside it.
    painter.fillRect(rectOf(0, 0, width_, height_), QColor(kScreenColor));
    painter.setClipRect(rectOf(0, 0, width_, height_));
    if (parts_) {
        for (std::size_t i = 0; i < parts_->size(); ++i) {
            const tagBLOCK& b = (*parts_)[i];
            const bool sel = static_cast<int>(i) == selected_;
            painter.fillRect(rectOf(b.x, b.y, b.w, b.h), QColor(sel ? kSelectedColor : kPartColor));
        }
    }
    // The rectangle being drawn is shown only during a draw drag. It is not in parts_ until the
    // dialog handles partDrawn.
    if (drag_ == Drag::Draw)
        painter.fillRect(rectOf(drawing_.x, drawing_.y, drawing_.w, drawing_.h),
                         QColor(kSelectedColor));
}

void PartsCanvas::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !parts_) return;
    // start_ keeps the press point in screen pixels, and every drag measures from it.
    const QPoint p = toScreen(e->position().toPoint());
    start_ = p;
    if (selected_ >= 0 && selected_ < static_cast<int>(parts_->size())) {
        const tagBLOCK& b = (*parts_)[static_cast<std::size_t>(selected_)];
        const QPoint corner = toWidget(QPoint(b.x + b.w, b.y + b.h));
        // The grip is measured in widget pixels: a Manhattan distance of at most 2 * kGrip = 10
        // from the selected part's bottom-right corner starts a resize. It is checked before hit
        // testing, so it wins over any part under the cursor.
        if ((e->position().toPoint() - corner).manhattanLength() <= kGrip * 2) {
            drag_ = Drag::Resize;
            startPart_ = b;
            return;
        }
    }
    const int hit = partAt(p);
    if (hit >= 0) {
        // Emitted before the move starts. The dialog's select runs directly and calls setParts, so
        // selected_ already equals hit when mouseMoveEvent emits partChanged.
        emit partPressed(hit);
        drag_ = Drag::Move;
        startPart_ = (*parts_)[static_cast<std::size_t>(hit)];
        return;
    }
    // A new part starts only inside the screen and while fewer than kMaxScreenParts exist.
    // Otherwise the press does nothing.
    if (p.x() < 0 || p.y() < 0 || p.x() >= width_ || p.y() >= height_) return;
    if (parts_->size() >= kMaxScreenParts) return;
    drag_ = Drag::Draw;
    // Starts as a 1x1 rectangle, which mouseMoveEvent grows.
    drawing_ = {ToX(p.x()), ToX(p.y()), 1, 1};
    update();
}

void PartsCanvas::mouseMoveEvent(QMouseEvent* e) {
    if (drag_ == Drag::None) return;
    QPoint p = toScreen(e->position().toPoint());
    const int dx = p.x() - start_.x();
    const int dy = p.y() - start_.y();
    switch (drag_) {
    case Drag::Draw: {
        // Example: a press at (2,3) dragged to (5,1) gives x 2, y 1, w 4, h 3, since both end
        // pixels are included.
        p.setX(std::clamp(p.x(), 0, width_ - 1));
        p.setY(std::clamp(p.y(), 0, height_ - 1));
        drawing_.x = ToX(std::min(p.x(), start_.x()));
        drawing_.y = ToX(std::min(p.y(), start_.y()));
        drawing_.w = ToW(std::abs(p.x() - start_.x()) + 1);
        drawing_.h = ToW(std::abs(p.y() - start_.y()) + 1);
        update();
        break;
    }
    case Drag::Move: {
        tagBLOCK b = startPart_;
        // The moved part is kept inside the screen. A part larger than the screen is pinned at 0
        // by the max(0, ...).
        b.x = ToX(std::clamp(startPart_.x + dx, 0, std::max(0, width_ - startPart_.w)));
        b.y = ToX(std::clamp(startPart_.y + dy, 0, std::max(0, height_ - startPart_.h)));
        // Each move sends the whole rectangle computed from startPart_, so offsets do not add up
        // across events.
        if (selected_ >= 0) emit partChanged(selected_, b);
        break;
    }
    case Drag::Resize: {
        tagBLOCK b = startPart_;
        // Only w and h change. They stay at least 1 and stop at the screen's right and bottom
        // edges.
        b.w = ToW(std::clamp(startPart_.w + dx, 1, std::max(1, width_ - startPart_.x)));
        b.h = ToW(std::clamp(startPart_.h + dy, 1, std::max(1, height_ - startPart_.y)));
        if (selected_ >= 0) emit partChanged(selected_, b);
        break;
    }
    case Drag::None:
        break;
    }
}

void PartsCanvas::mouseReleaseEvent(QMouseEvent* e) {
    if (drag_ == Drag::None) return;
    // The release position is applied as a last move before the drag ends.
    mouseMoveEvent(e);
    const Drag was = drag_;
    drag_ = Drag::None;
    // A click without a drag draws nothing.
    if (was == Drag::Draw && (drawing_.w > 1 || drawing_.h > 1)) emit partDrawn(drawing_);
    update();
}

PartsEditorDialog::PartsEditorDialog(int width, int height, const std::string& partsText,
                                     const DialogServices& services, QWidget* parent)
    : QDialog(parent), width_(width), height_(height), services_(services),
      parts_(ParseParts(partsText)) {
    setWindowTitle(Text(text::kPartsTitle));
    auto* hidden = new QLabel(Text(text::kPartsHidden), this);
    auto* size = new QLabel(
        Text(text::kPartsScreenSize, {std::to_string(width), std::to_string(height)}), this);
    list_ = new QTreeWidget(this);
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setAllColumnsShowFocus(true);
    list_->setHeaderLabels({Text(text::kPartsColNo), QStringLiteral("X"), QStringLiteral("Y"),
                            QStringLiteral("W"), QStringLiteral("H")});
    list_->header()->setSectionResizeMode(QHeaderView::Stretch);
    canvas_ = new PartsCanvas(width, height, this);

    // The spin ranges match the int16_t and uint16_t ranges that ToX and ToW clamp to.
    auto spin = [this](int lo, int hi) {
        auto* s = new QSpinBox(this);
        s->setRange(lo, hi);
        return s;
    };
    x_ = spin(-32768, 32767);
    y_ = spin(-32768, 32767);
    w_ = spin(0, 65535);
    h_ = spin(0, 65535);
    auto* fields = new QHBoxLayout;
    const char* names[] = {"&X", "&Y", "&W", "&H"};
    QSpinBox* boxes[] = {x_, y_, w_, h_};
    for (int i = 0; i < 4; ++i) {
        auto* label = new QLabel(QString::fromLatin1(names[i]), this);
        label->setBuddy(boxes[i]);
        fields->addWidget(label);
        fields->addWidget(boxes[i], 1);
        // Each edit goes to onFieldEdited, which ignores changes made while updating_ is set.
        connect(boxes[i], &QSpinBox::valueChanged, this, &PartsEditorDialog::onFieldEdited);
    }

    auto button = [this](const QString& t) {
        auto* b = new QPushButton(t, this);
        // Not auto-default, so a focused side button does not become the button that Enter
        // presses.
        b->setAutoDefault(false);
        return b;
    };
    new_ = button(Text(text::kBtnNew));
    delete_ = button(Text(text::kBtnDelete));
    quick_ = button(Text(text::kPartsQuick));
    import_ = button(Text(text::kBtnImport));
    export_ = button(Text(text::kBtnExport));
    auto* side = new QVBoxLayout;
    for (QPushButton* b : {new_, delete_, quick_, import_, export_})
        side->addWidget(b);
    side->addStretch();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(Text(text::kOk));
    buttons->button(QDialogButtonBox::Cancel)->setText(Text(text::kCancel));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* head = new QHBoxLayout;
    head->addWidget(hidden);
    head->addStretch();
    head->addWidget(size);
    auto* left = new QVBoxLayout;
    left->addWidget(list_, 1);
    left->addLayout(fields);
    auto* middle = new QHBoxLayout;
    middle->addLayout(left, 1);
    middle->addLayout(side);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(head);
    layout->addWidget(canvas_, 2);
    layout->addLayout(middle, 1);
    layout->addWidget(buttons);

    connect(list_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // Ignored while the dialog changes the list itself, for example while fillList clears it.
        if (!updating_) select(item ? list_->indexOfTopLevelItem(item) : -1);
    });
    connect(canvas_, &PartsCanvas::partPressed, this, &PartsEditorDialog::select);
    connect(canvas_, &PartsCanvas::partChanged, this, &PartsEditorDialog::setPart);
    connect(canvas_, &PartsCanvas::partDrawn, this, [this](tagBLOCK part) {
        // The kMaxScreenParts limit is kept here as well as in the canvas.
        if (parts_.size() >= kMaxScreenParts) return;
        parts_.push_back(part);
        fillList();
        select(static_cast<int>(parts_.size()) - 1);
    });
    connect(new_, &QPushButton::clicked, this, &PartsEditorDialog::onNew);
    connect(delete_, &QPushButton::clicked, this, &PartsEditorDialog::onDelete);
    connect(quick_, &QPushButton::clicked, this, &PartsEditorDialog::onQuick);
    connect(import_, &QPushButton::clicked, this, &PartsEditorDialog::onImport);
    connect(export_, &QPushButton::clicked, this, &PartsEditorDialog::onExport);

    fillList();
    // The first part is selected when any parts exist.
    select(parts_.empty() ? -1 : 0);
}

// Rebuilds every row, which drops the current item. Callers follow it with select to set one
// again.
void PartsEditorDialog::fillList() {
    updating_ = true;
    list_->clear();
    for (std::size_t i = 0; i < parts_.size(); ++i) {
        const tagBLOCK& b = parts_[i];
        list_->addTopLevelItem(new QTreeWidgetItem(
            {FromBytes(PartRowLabel(static_cast<int>(i) + 1, b, width_, height_)),
             QString::number(b.x), QString::number(b.y), QString::number(b.w),
             QString::number(b.h)}));
    }
    updating_ = false;
}

void PartsEditorDialog::select(int row) {
    // Any row outside the parts, including -1, means no selection.
    selected_ = row >= 0 && row < static_cast<int>(parts_.size()) ? row : -1;
    updating_ = true;
    list_->setCurrentItem(selected_ >= 0 ? list_->topLevelItem(selected_) : nullptr);
    updating_ = false;
    showSelected();
}

void PartsEditorDialog::showSelected() {
    updating_ = true;
    const bool has = selected_ >= 0;
    // Without a selection the fields show a zeroed tagBLOCK and are disabled.
    const tagBLOCK b = has ? parts_[static_cast<std::size_t>(selected_)] : tagBLOCK{};
    x_->setValue(b.x);
    y_->setValue(b.y);
    w_->setValue(b.w);
    h_->setValue(b.h);
    for (QSpinBox* s : {x_, y_, w_, h_})
        s->setEnabled(has);
    delete_->setEnabled(has);
    // New stays usable until kMaxScreenParts parts exist.
    new_->setEnabled(parts_.size() < kMaxScreenParts);
    updating_ = false;
    // The canvas keeps a pointer to parts_, which this dialog owns, and reads it on each paint.
    canvas_->setParts(&parts_, selected_);
}

// Changes one row in place without rebuilding the list, so the current item survives a mouse drag.
// Rows outside the list are ignored.
void PartsEditorDialog::setPart(int row, const tagBLOCK& part) {
    if (row < 0 || row >= static_cast<int>(parts_.size())) return;
    parts_[static_cast<std::size_t>(row)] = part;
    QTreeWidgetItem* item = list_->topLevelItem(row);
    item->setText(0, FromBytes(PartRowLabel(row + 1, part, width_, height_)));
    item->setText(1, QString::number(part.x));
    item->setText(2, QString::number(part.y));
    item->setText(3, QString::number(part.w));
    item->setText(4, QString::number(part.h));
    // Refreshes the spin boxes for the selected part. showSelected sets updating_, so
    // onFieldEdited does not run again.
    if (row == selected_) showSelected();
    canvas_->update();
}

void PartsEditorDialog::onFieldEdited() {
    if (updating_ || selected_ < 0) return;
    // The spin ranges already match, so ToX and ToW only convert.
    setPart(selected_, {ToX(x_->value()), ToX(y_->value()), ToW(w_->value()), ToW(h_->value())});
}

void PartsEditorDialog::onNew() {
    if (parts_.size() >= kMaxScreenParts) return;
    // A zeroed part is added and selected, and focus goes to X so its values can be typed.
    parts_.push_back(tagBLOCK{});
    fillList();
    select(static_cast<int>(parts_.size()) - 1);
    x_->setFocus();
    x_->selectAll();
}

void PartsEditorDialog::onDelete() {
    if (selected_ < 0) return;
    parts_.erase(parts_.begin() + selected_);
    // Example: deleting row 2 of three parts selects row 1. Deleting the only part gives -1, which
    // means no selection.
    const int next = std::min(selected_, static_cast<int>(parts_.size()) - 1);
    fillList();
    select(next);
}

void PartsEditorDialog::onQuick() {
    std::string presets;
    if (!services_.appFolder.empty())
        (void)readWholeFile(services_.appFolder / "default.parts", kDefaultPartsLimit, presets);
    const auto text = QuickSettingParts(presets, width_, height_);
    // No result shows a warning and keeps the current parts.
    if (!text) {
        ShowMessage(this, Text(text::kNone), Text(text::kPrompt), MessageIcon::Warning);
        return;
    }
    parts_ = ParseParts(*text);
    fillList();
    // select(0) becomes no selection if the parsed list is empty.
    select(0);
}

void PartsEditorDialog::onImport() {
    const QString file = ChooseFile(services_.chooseFile, this, FileMode::Open,
                                    QtFilter(Text(text::kTextFilesFilter)));
    if (file.isEmpty()) return;
    std::string bytes;
    // At most 64 KiB is read, and only the text before the first CR or LF is parsed.
    if (!readFileStart(file.toStdString(), 64 * 1024, bytes)) {
        ShowMessage(this, Text(text::kFailed), Text(text::kPrompt), MessageIcon::Warning);
        return;
    }
    const std::string firstLine = bytes.substr(0, bytes.find_first_of("\r\n"));
    std::vector<tagBLOCK> imported = ParseParts(firstLine);
    // A line with no parts keeps the current ones.
    if (imported.empty()) {
        ShowMessage(this, Text(text::kNone), Text(text::kPrompt), MessageIcon::Warning);
        return;
    }
    parts_ = std::move(imported);
    fillList();
    select(0);
}

void PartsEditorDialog::onExport() {
    QString file = ChooseFile(services_.chooseFile, this, FileMode::Save,
                              QtFilter(Text(text::kTextFilesFilter)));
    if (file.isEmpty()) return;
    // Writes partsText() plus a CR LF line end. A failure is reported, and the dialog stays open
    // either way.
    if (!writeFileAtomically(file.toStdString(), partsText() + "\r\n"))
        ShowMessage(this, Text(text::kFailed), Text(text::kPrompt), MessageIcon::Warning);
}

std::optional<std::string> runPartsEditor(QWidget* parent, int width, int height,
                                          const std::string& partsText,
                                          const DialogServices& services) {
    PartsEditorDialog dialog(width, height, partsText, services, parent);
    // Cancel returns nullopt; otherwise the edited parts come back as text.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.partsText();
}

} // namespace lumivo::ui
