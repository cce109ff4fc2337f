/*
 * Builds the controls shared by the property panes and routes their edits into the document.
 * Loading fills each control through setShown, setColor, setCurrentIndex or a QSignalBlocker, so
 * filling a control does not look like a user edit. User edits arrive as accepted, chosen,
 * activated or toggled, and each one runs a write() lambda on the element. The effect row also
 * refreshes the stay row. FontRow maps a tagLogFont and colour to its widgets and back.
 * BorderSelectorDialog turns the BORDER byte into separate controls and replays the chosen border
 * every 20 ms.
 */
#include "ui/panes/pane_base.h"

#include "playbill/document/pane_rules.h"
#include "preview/effects/effect_catalog.h"
#include "preview/player/border_animator.h"
#include "ui/panes/effect_sample.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace lumivo::ui {

// Decodes with the local 8-bit codec. The length is passed explicitly, so the bytes need no
// terminating zero.
QString Latin(std::string_view bytes) {
    return QString::fromLocal8Bit(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Red is the low byte, green the next, blue the third, and the top byte is ignored; for example
// 0x00FF8000 gives R=0x00, G=0x80, B=0xFF.
QColor QColorOf(std::uint32_t c) {
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                  static_cast<int>((c >> 16) & 0xFF));
}

PropertyPane::PropertyPane(CPrgListDoc& doc, int index, const PaneServices& services,
                           QWidget* parent)
    : QWidget(parent), doc_(doc), index_(index), services_(services) {}

NumberEntry::NumberEntry(Correct correct, QWidget* parent)
    : QSpinBox(parent), correct_(std::move(correct)) {
    // Any typed number is taken and then corrected, so the range is wide on purpose.
    setRange(-999999, 999999);
    // With keyboard tracking off, partial typing such as "1" on the way to "15" is not taken as a
    // value.
    setKeyboardTracking(false);
    setButtonSymbols(QAbstractSpinBox::NoButtons);
    setMinimumWidth(60);
    // editingFinished also fires on focus loss with nothing changed. Comparing with last_ means
    // `accepted` fires only for a new corrected value. For example, if correct_ maps 150 to 100
    // and last_ is already 100, the entry shows 100 and nothing is emitted.
    connect(this, &QSpinBox::editingFinished, this, [this] {
        const int v = correct_(value());
        if (v != value()) setValue(v);
        if (v != last_) {
            last_ = v;
            emit accepted(v);
        }
    });
}

// QSpinBox calls this for text it cannot accept as it stands. An empty entry becomes "0", which
// editingFinished then passes through correct_ like any other number.
void NumberEntry::fixup(QString& input) const {
    if (input.trimmed().isEmpty())
        input = QStringLiteral("0");
    else
        QSpinBox::fixup(input);
}

// Recording last_ here stops the next editingFinished on the same value from emitting `accepted`
// as if the user had entered it.
void NumberEntry::setShown(int value) {
    last_ = value;
    const QSignalBlocker block(this);
    setValue(value);
}

ColorButton::ColorButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    setFixedWidth(44);
    // The menu is rebuilt on every click, so a later setPalette takes effect at once. With no
    // palette set, the colours of ScreenColors(nullptr) are offered instead.
    connect(this, &QPushButton::clicked, this, [this] {
        QMenu menu(this);
        const auto colors = colors_.empty() ? ScreenColors(nullptr) : colors_;
        for (std::uint32_t c : colors) {
            QPixmap swatch(16, 16);
            swatch.fill(QColorOf(c));
            menu.addAction(QIcon(swatch), QColorOf(c).name(), this, [this, c] { choose(c); });
        }
        menu.exec(mapToGlobal(rect().bottomLeft()));
    });
}

void ColorButton::setColor(std::uint32_t c) {
    color_ = c;
    const QColor q = QColorOf(c);
    // Light swatches (lightness above 128) get black text and dark ones white, so the caption
    // stays readable.
    const QString fg = q.lightness() > 128 ? QStringLiteral("black") : QStringLiteral("white");
    setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; }").arg(q.name(), fg));
}

// setColor alone does not emit, so loads use it; this method both shows the colour and announces
// it.
void ColorButton::choose(std::uint32_t c) {
    setColor(c);
    emit chosen(c);
}

// Combo rows are list positions 0..kEffectListCount-1, not SHOWTYPE values. loadCommon maps
// SHOWTYPE to a row through ListIndexOf, and EffectChoiceRules::Choose maps a row back into the
// actor.
void ItemPane::addEffectRow(QGridLayout* grid, int row) {
    grid->addWidget(new QLabel(tr("Show")), row, 0);
    auto* line = new QHBoxLayout;
    effect_ = new QComboBox;
    effect_->setObjectName(QStringLiteral("effect"));
    effect_->setMaxVisibleItems(20);
    for (int i = 0; i < effects::kEffectListCount; ++i) {
        const auto name = effects::effectEntry(i).name;
        effect_->addItem(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
    }
    line->addWidget(effect_, 1);
    const tagScreenInfo* s = screen();
    const std::uint16_t type = s ? s->TYPE : 0;
    // The animated sample is added only when the services enable it and the current screen's TYPE
    // is 6 or 7. With no screen, type is 0 and no sample is made.
    if (services_.effectSamples && (type == 6 || type == 7)) {
        sample_ = new EffectSample(type);
        line->addWidget(sample_);
    }
    gallery_ = new QToolButton;
    gallery_->setObjectName(QStringLiteral("gallery"));
    gallery_->setText(QStringLiteral("..."));
    gallery_->setToolTip(tr("Transitions"));
    line->addWidget(gallery_);
    grid->addLayout(line, row, 1, 1, 3);
    // `activated` fires only on a user pick, not on setCurrentIndex, so loadCommon does not
    // trigger this. After Choose, the stay label, the stay value and the sample are re-read from
    // the actor, because the choice can change ACTTIME and SHOWTYPE.
    connect(effect_, &QComboBox::activated, this, [this](int i) {
        write([i](tagPrgItem& e) { EffectChoiceRules::Choose(e.actor, i); });
        relabelStay();
        if (stay_) stay_->setShown(actor().ACTTIME);
        if (sample_) sample_->setEffect(actor().SHOWTYPE);
    });
    // The screen type is captured once, when the row is built. Emitting `activated` by hand sends
    // a gallery pick through the same write path as a pick in the list; a negative chosenIndex is
    // ignored.
    connect(gallery_, &QToolButton::clicked, this, [this, type] {
        EffectGalleryDialog gallery(type, effect_->currentIndex(), this);
        if (gallery.exec() == QDialog::Accepted && gallery.chosenIndex() >= 0) {
            effect_->setCurrentIndex(gallery.chosenIndex());
            emit effect_->activated(gallery.chosenIndex());
        }
    });
}

void ItemPane::addSpeedRow(QGridLayout* grid, int row) {
    grid->addWidget(new QLabel(tr("Speed")), row, 0);
    speed_ = new NumberEntry(ClampSpeedEntry);
    speed_->setObjectName(QStringLiteral("speed"));
    speed_->setToolTip(tr("1 to 100; 100 is the fastest"));
    grid->addWidget(speed_, row, 1);
    connect(speed_, &NumberEntry::accepted, this,
            [this](int v) { write([v](tagPrgItem& e) { e.actor.SPEED = SpeedFromEntry(v); }); });
}

void ItemPane::addStayRow(QGridLayout* grid, int row) {
    stayLabel_ = new QLabel(tr("Stay"));
    grid->addWidget(stayLabel_, row, 0);
    const std::uint16_t kind = actor().ACTTYPE;
    // The kind is read once here, so the clamp keeps the ACTTYPE the pane was built for.
    stay_ = new NumberEntry([kind](int v) { return ClampStay(v, kind); });
    stay_->setObjectName(QStringLiteral("stay"));
    grid->addWidget(stay_, row, 1);
    stayUnit_ = new QLabel(tr("s"));
    grid->addWidget(stayUnit_, row, 2);
    connect(stay_, &NumberEntry::accepted, this, [this](int v) {
        write([v](tagPrgItem& e) { e.actor.ACTTIME = static_cast<std::uint16_t>(v); });
    });
}

void ItemPane::addTransparentRow(QGridLayout* grid, int row, const QString& label, bool withColor) {
    auto* line = new QHBoxLayout;
    transparent_ = new QCheckBox(label);
    transparent_->setObjectName(QStringLiteral("transparent"));
    line->addWidget(transparent_);
    if (withColor) {
        transparentColor_ = new ColorButton(QString());
        transparentColor_->setObjectName(QStringLiteral("transparentColor"));
        // The colour menu offers the current screen's colours.
        transparentColor_->setPalette(ScreenColors(screen()));
        line->addWidget(transparentColor_);
        connect(transparentColor_, &ColorButton::chosen, this, [this](std::uint32_t c) {
            write([c](tagPrgItem& e) { e.actor.TRANSP = transp::WithKeyColor(e.actor.TRANSP, c); });
        });
    }
    line->addStretch();
    grid->addLayout(line, row, 0, 1, 4);
    // A clock keeps its transparency in bit 15 of SHOWMODE, while other items use the key bit in
    // TRANSP. loadCommon reads the same bit as 0x8000, which is 1 << 15.
    const bool clock = actor().ACTTYPE == ACT_CLOCK;
    connect(transparent_, &QCheckBox::toggled, this, [this, clock](bool on) {
        write([on, clock](tagPrgItem& e) {
            if (clock)
                e.actor.SHOWMODE = ClockPaneRules::WithBit(e.actor.SHOWMODE, 15, on);
            else
                e.actor.TRANSP = transp::WithKey(e.actor.TRANSP, on);
        });
    });
}

// When the chosen effect makes the stay count repeats, the label reads "Redo" and the "s" unit is
// hidden.
void ItemPane::relabelStay() {
    if (!stayLabel_) return;
    // Only a pane with an effect list has scrolls; a clock keeps "Stay" whatever SHOWTYPE holds.
    const bool redo = effect_ && EffectChoiceRules::StayCountsRepeats(actor().SHOWTYPE);
    stayLabel_->setText(redo ? tr("Redo") : tr("Stay"));
    stayUnit_->setVisible(!redo);
}

// Fills only the rows that were built. setChecked fires `toggled`, so call this while loading_ is
// set (for example under a LoadGuard); otherwise that write goes through to the document.
void ItemPane::loadCommon() {
    const tagActorBody& a = actor();
    if (effect_) {
        effect_->setCurrentIndex(EffectChoiceRules::ListIndexOf(a.SHOWTYPE));
        if (sample_) sample_->setEffect(a.SHOWTYPE);
    }
    if (speed_) speed_->setShown(SpeedEntry(a.SPEED));
    if (stay_) {
        stay_->setShown(a.ACTTIME);
        relabelStay();
    }
    if (transparent_) {
        const bool on =
            a.ACTTYPE == ACT_CLOCK ? (a.SHOWMODE & 0x8000) != 0 : transp::KeyOn(a.TRANSP);
        transparent_->setChecked(on);
    }
    if (transparentColor_) transparentColor_->setColor(transp::KeyColor(a.TRANSP));
}

FontRow::FontRow(QWidget* parent) : QWidget(parent) {
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    face_ = new QFontComboBox;
    face_->setObjectName(QStringLiteral("fontFace"));
    // The family list is long; its widest name must not widen the pane.
    face_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    face_->setMinimumContentsLength(10);
    size_ = new QSpinBox;
    size_->setObjectName(QStringLiteral("fontSize"));
    size_->setRange(4, 200);
    auto tool = [](const QString& t) {
        auto* b = new QToolButton;
        b->setText(t);
        b->setCheckable(true);
        return b;
    };
    bold_ = tool(QStringLiteral("B"));
    italic_ = tool(QStringLiteral("I"));
    underline_ = tool(QStringLiteral("U"));
    QFont f = bold_->font();
    f.setBold(true);
    bold_->setFont(f);
    color_ = new ColorButton(QString());
    color_->setObjectName(QStringLiteral("fontColor"));
    h->addWidget(face_, 1);
    h->addWidget(size_);
    h->addWidget(bold_);
    h->addWidget(italic_);
    h->addWidget(underline_);
    h->addWidget(color_);
    // Every control funnels into the single `edited` signal; the receiver then reads all values
    // back through apply().
    connect(face_, &QFontComboBox::currentFontChanged, this, &FontRow::edited);
    connect(size_, &QSpinBox::editingFinished, this, &FontRow::edited);
    for (QToolButton* b : {bold_, italic_, underline_})
        connect(b, &QToolButton::toggled, this, &FontRow::edited);
    connect(color_, &ColorButton::chosen, this, &FontRow::edited);
}

void FontRow::load(const tagLogFont& font, std::uint32_t color, const tagScreenInfo* screen) {
    // color_ is not blocked because setColor never emits `chosen`.
    const QSignalBlocker b1(face_), b2(size_), b3(bold_), b4(italic_), b5(underline_);
    face_->setCurrentFont(QFont(Latin(FieldText(font.faceName))));
    size_->setValue(WorkCounterPaneRules::PointSize(font));
    // Any weight of 600 or more shows as bold. apply writes 700 or 400, so a stored 600 comes back
    // as 700 and a stored 300 as 400.
    bold_->setChecked(font.weight >= 600);
    italic_->setChecked(font.italic != 0);
    underline_->setChecked(font.underline != 0);
    color_->setPalette(ScreenColors(screen));
    color_->setColor(color);
}

void FontRow::apply(tagLogFont& font, std::uint32_t& color) const {
    // The face name is encoded with the local 8-bit codec, the same codec Latin() uses when
    // loading.
    SetFieldText(font.faceName, face_->currentFont().family().toLocal8Bit().toStdString());
    WorkCounterPaneRules::SetPointSize(font, size_->value());
    font.weight = bold_->isChecked() ? 700 : 400;
    font.italic = italic_->isChecked() ? 1 : 0;
    font.underline = underline_->isChecked() ? 1 : 0;
    color = color_->color();
}

// Held through a unique_ptr so the header only needs a forward declaration. The defaulted
// destructor therefore sits in this file, where the type is complete.
struct BorderSampleState {
    BorderAnimator animator;
    Surface canvas;
};

BorderSelectorDialog::BorderSelectorDialog(std::uint8_t border, QSize areaSize, QWidget* parent)
    : QDialog(parent), timer_(new QTimer(this)), state_(std::make_unique<BorderSampleState>()) {
    setWindowTitle(tr("Border selector"));
    // The sample area is limited to 256 by 128 before BorderSampleSide adjusts it, and it is
    // displayed at twice that size.
    sampleSize_ = QSize(BorderSampleSide(std::min(areaSize.width(), 256)),
                        BorderSampleSide(std::min(areaSize.height(), 128)));
    auto* grid = new QGridLayout(this);
    type_ = new QComboBox;
    type_->setObjectName(QStringLiteral("borderType"));
    type_->addItems(
        {tr("No border"), tr("Border A"), tr("Border B"), tr("Border C"), tr("Border D")});
    direction_ = new QComboBox;
    direction_->addItems({tr("Clockwise"), tr("Anticlockwise")});
    speed_ = new QComboBox;
    speed_->addItems({tr("Fast"), tr("Normal"), tr("Slow")});
    red_ = new QCheckBox(tr("Red color"));
    two_ = new QCheckBox(tr("Two colors"));
    auto label = [](const QString& t, QWidget* buddy) {
        auto* l = new QLabel(t);
        l->setBuddy(buddy);
        return l;
    };
    grid->addWidget(label(tr("&Border type"), type_), 0, 0);
    grid->addWidget(type_, 0, 1);
    grid->addWidget(label(tr("&Direction"), direction_), 1, 0);
    grid->addWidget(direction_, 1, 1);
    grid->addWidget(label(tr("&Speed"), speed_), 2, 0);
    grid->addWidget(speed_, 2, 1);
    grid->addWidget(label(tr("&Color"), red_), 3, 0);
    auto* colors = new QHBoxLayout;
    colors->addWidget(red_);
    colors->addWidget(two_);
    grid->addLayout(colors, 3, 1);
    sample_ = new QLabel;
    // The label leaves room for the 2x sample plus an 8-pixel margin.
    sample_->setMinimumSize(sampleSize_ * 2 + QSize(8, 8));
    sample_->setAlignment(Qt::AlignCenter);
    sample_->setStyleSheet(QStringLiteral("background: #202020;"));
    grid->addWidget(sample_, 0, 2, 4, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    grid->addWidget(buttons, 4, 0, 1, 3);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Combo indices map one to one onto BorderChoice fields, so border() can rebuild the byte from
    // the current indices.
    const BorderChoice c = BorderFromByte(border);
    type_->setCurrentIndex(c.type);
    direction_->setCurrentIndex(c.anticlockwise ? 1 : 0);
    speed_->setCurrentIndex(c.speed);
    red_->setChecked(c.red);
    two_->setChecked(c.twoColors);
    // These are connected only after the initial values are set, so filling the controls does not
    // rerun update; the constructor calls it once itself below.
    connect(type_, &QComboBox::currentIndexChanged, this, &BorderSelectorDialog::update);
    connect(direction_, &QComboBox::currentIndexChanged, this, &BorderSelectorDialog::update);
    connect(speed_, &QComboBox::currentIndexChanged, this, &BorderSelectorDialog::update);
    connect(red_, &QCheckBox::toggled, this, &BorderSelectorDialog::update);
    connect(two_, &QCheckBox::toggled, this, &BorderSelectorDialog::update);
    timer_->setInterval(20);
    // Each tick advances the clock by the same 20 ms as the timer interval, draws one frame, and
    // shows it scaled to 2x.
    auto step = [this] {
        clockMs_ += 20;
        const int w = sampleSize_.width(), h = sampleSize_.height();
        state_->animator.drawFrame(state_->canvas, 0, 0, w, h, clockMs_);
        QImage img(w, h, QImage::Format_RGB888);
        for (int y = 0; y < h; ++y)
            std::memcpy(img.scanLine(y), state_->canvas.row(y), state_->canvas.stride());
        sample_->setPixmap(QPixmap::fromImage(img.scaled(w * 2, h * 2)));
    };
    connect(timer_, &QTimer::timeout, this, step);
    // update creates the animator and a canvas of the sample size, which step needs before it can
    // draw.
    update();
    step(); // the sample shows at once, not one tick later
    timer_->start();
}

BorderSelectorDialog::~BorderSelectorDialog() = default;

// Builds the byte from the current controls, so it reflects the dialog's state whether or not it
// was accepted.
std::uint8_t BorderSelectorDialog::border() const {
    BorderChoice c;
    c.type = type_->currentIndex();
    c.anticlockwise = direction_->currentIndex() == 1;
    c.speed = speed_->currentIndex();
    c.red = red_->isChecked();
    c.twoColors = two_->isChecked();
    return BorderToByte(c);
}

// Type index 0 is "No border", so the other controls are disabled for it. The animator is rebuilt
// from the new byte and restarted at the current clock, and the canvas is replaced with a fresh
// one.
void BorderSelectorDialog::update() {
    const bool any = type_->currentIndex() > 0;
    for (QWidget* w : std::initializer_list<QWidget*>{direction_, speed_, red_, two_})
        w->setEnabled(any);
    state_->animator = BorderAnimator(border());
    state_->animator.start(clockMs_);
    state_->canvas = Surface(sampleSize_.width(), sampleSize_.height());
}

} // namespace lumivo::ui
