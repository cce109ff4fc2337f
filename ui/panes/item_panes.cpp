/*
 * Builds the property panes for play items that show a file or a time value; makeItemPane picks
 * one by the item's ACTTYPE and leaves text, rich text and unknown kinds to other makers. Each
 * pane lays out its rows on a grid in the constructor and connects every control to write(),
 * passing a lambda that changes one field of the item. It fills the controls from the item in
 * load(), under a LoadGuard on loading_. FileItemPane supplies the shared file, mode and switch
 * rows and RepeatPane adds a repeat count, while TimeItemPane supplies the kind, font and caption
 * rows of the clock, sensor and counters. Edits that change the item's kind go through convert()
 * instead of write().
 */
#include "base/file_access.h"
#include "playbill/document/pane_rules.h"
#include "render/clock/wall_clock.h"
#include "render/picture/gif_reader.h"
#include "ui/panes/pane_kinds.h"
#include "ui/panes/time_zone_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QToolButton>

namespace lumivo::ui {

namespace {

// The combo index is written straight into SHOWMODE, so this order fixes the meaning of values
// 0..3.
QStringList FitModes() {
    return {T("Center"), T("Zoom"), T("Stretch"), T("Tile")};
}

// The rows of a play item that shows a file.
class FileItemPane : public ItemPane {
public:
    using ItemPane::ItemPane;

protected:
    // Adds a read-only path field, a browse button and, if withOpen is set, an open button. Only
    // PicturePane passes true.
    void addFileRow(QGridLayout* grid, int row, bool withOpen) {
        grid->addWidget(new QLabel(T("File")), row, 0);
        auto* line = new QHBoxLayout;
        file_ = new QLineEdit;
        file_->setObjectName(QStringLiteral("file"));
        file_->setReadOnly(true);
        auto* browse = new QPushButton(QStringLiteral("..."));
        browse->setObjectName(QStringLiteral("browse"));
        browse->setFixedWidth(32);
        line->addWidget(file_, 1);
        line->addWidget(browse);
        if (withOpen) {
            auto* open = new QPushButton(T("Open"));
            open->setObjectName(QStringLiteral("open"));
            line->addWidget(open);
            connect(open, &QPushButton::clicked, this, [this] {
                // The open button does nothing when no openExternally service is supplied.
                if (services_.openExternally) services_.openExternally(file_->text());
            });
        }
        grid->addLayout(line, row, 1, 1, 3);
        connect(browse, &QPushButton::clicked, this, [this] {
            // Without a chooseFile service browsing does nothing. An empty path means the choice
            // was cancelled.
            if (!services_.chooseFile) return;
            const QString path = services_.chooseFile(
                this, T("All supported files (*.txt *.bmp *.jpg *.gif *.tif *.png *.doc *.rtf "
                        "*.xls *.avi)"));
            if (path.isEmpty()) return;
            // Stored in the local 8-bit encoding, which matches the fromLocal8Bit reads in
            // loadFileRows and path().
            const std::string bytes = path.toLocal8Bit().toStdString();
            // Tried on a copy first: a refused file changes nothing and announces nothing.
            tagPrgItem probe = *element();
            if (AssignMediaFile(probe, bytes, screen()) != AssignResult::Assigned) return;
            // If the new file would give the item another ACTTYPE (for example a GIF chosen in a
            // picture pane), the item is converted rather than edited in place.
            if (probe.actor.ACTTYPE != actor().ACTTYPE) {
                convert([&](tagPrgItem& e) { AssignMediaFile(e, bytes, screen()); });
                return;
            }
            write([&](tagPrgItem& e) { AssignMediaFile(e, bytes, screen()); });
            // Reloads every row so that all of them show the item as AssignMediaFile left it, not
            // only the path field.
            load();
        });
    }
    void addModeRow(QGridLayout* grid, int row) {
        grid->addWidget(new QLabel(T("Mode")), row, 0);
        mode_ = new QComboBox;
        mode_->setObjectName(QStringLiteral("mode"));
        mode_->addItems(FitModes());
        grid->addWidget(mode_, row, 1);
        // activated is emitted only for user choices, so setCurrentIndex in loadFileRows does not
        // write back.
        connect(mode_, &QComboBox::activated, this, [this](int m) {
            write([m](tagPrgItem& e) { e.actor.SHOWMODE = static_cast<std::uint16_t>(m); });
        });
    }
    // The member pointer lets one helper serve any int32 flag of the actor, stored as 1 or 0.
    // Recording the pair in switches_ is what lets loadFileRows refresh the box.
    QCheckBox* addSwitch(QGridLayout* grid, int row, const QString& text, const char* name,
                         std::int32_t tagActorBody::*field) {
        auto* box = new QCheckBox(text);
        box->setObjectName(QString::fromLatin1(name));
        grid->addWidget(box, row, 0, 1, 4);
        connect(box, &QCheckBox::toggled, this, [this, field](bool on) {
            write([field, on](tagPrgItem& e) { e.actor.*field = on ? 1 : 0; });
        });
        switches_.push_back({box, field});
        return box;
    }
    void loadFileRows() {
        const tagActorBody& a = actor();
        if (file_) file_->setText(QString::fromLocal8Bit(FieldText(a.MEDIA)));
        // Stored modes above 3 are shown as the last entry, "Tile".
        if (mode_) mode_->setCurrentIndex(std::min<int>(a.SHOWMODE, 3));
        for (auto& [box, field] : switches_)
            box->setChecked(a.*field != 0);
        // Runs after the file rows, so the rows added by the base ItemPane are refreshed on the
        // same load.
        loadCommon();
    }
    QString path() const { return QString::fromLocal8Bit(FieldText(actor().MEDIA)); }

    QLineEdit* file_ = nullptr;
    QComboBox* mode_ = nullptr;
    std::vector<std::pair<QCheckBox*, std::int32_t tagActorBody::*>> switches_;
};

// Only column 3 stretches. Columns 0..2 keep their natural width, and controls spanning to column
// 3 take up the rest of the row.
QGridLayout* NewGrid(QWidget* w) {
    auto* g = new QGridLayout(w);
    g->setColumnStretch(3, 1);
    return g;
}

// The empty row after the last control takes all the spare height, which keeps the rows packed at
// the top.
void Finish(QGridLayout* g, int row) {
    g->setRowStretch(row, 1);
}

// A null screen counts as neither type.
bool IsKestrel(const tagScreenInfo* s) {
    return s && (s->TYPE == 6 || s->TYPE == 7);
}

// Picture rows. Compress is hidden only on a screen of TYPE 1 and stays visible when there is no
// screen. The animator box appears only on a TYPE 6 or 7 screen, for a ".gif" path whose frame
// count is above 1.
class PicturePane : public FileItemPane {
public:
    PicturePane(CPrgListDoc& doc, int index, const PaneServices& s, QWidget* parent)
        : FileItemPane(doc, index, s, parent) {
        auto* g = NewGrid(this);
        int row = 0;
        addFileRow(g, row++, true);
        addEffectRow(g, row++);
        addModeRow(g, row++);
        addSpeedRow(g, row++);
        addStayRow(g, row++);
        addSwitch(g, row++, T("Color inverse"), "inverse", &tagActorBody::NEGATIVE);
        compress_ =
            addSwitch(g, row++, T("Compress image data"), "compress", &tagActorBody::VWASTEXT);
        animator_ = new QCheckBox(T("View as animator"));
        animator_->setObjectName(QStringLiteral("animator"));
        g->addWidget(animator_, row++, 0, 1, 4);
        addTransparentRow(g, row++, T("Transparent color"), true);
        Finish(g, row);
        connect(animator_, &QCheckBox::toggled, this, [this](bool on) {
            // The box is reset to unchecked on each load, so it works as a one-shot switch:
            // checking it turns the item into a GIF through convert, and unchecking does nothing.
            if (!on || loading_) return;
            convert([](tagPrgItem& e) { SwitchToGif(e); });
        });
    }
    void load() override {
        LoadGuard guard(loading_);
        loadFileRows();
        const tagScreenInfo* s = screen();
        compress_->setVisible(!s || s->TYPE != 1);
        const QString p = path();
        // Unchecked before the visibility test, so a pane reused for another item never starts out
        // checked.
        animator_->setChecked(false);
        animator_->setVisible(IsKestrel(s) &&
                              p.endsWith(QStringLiteral(".gif"), Qt::CaseInsensitive) &&
                              CountGifFrames(p.toLocal8Bit().toStdString(), 2) > 1);
    }
    QString kindName() const override { return QStringLiteral("picture"); }

private:
    QCheckBox* compress_;
    QCheckBox* animator_;
};

// Reads at most 64u << 20 = 67,108,864 bytes. A failed read or an unreadable GIF gives an empty
// list, which the GIF pane shows as 0 frames and a zero duration.
std::vector<int> GifDelays(const QString& path) {
    std::string bytes;
    if (!readWholeFile(path.toLocal8Bit().toStdString(), 64u << 20, bytes).ok) return {};
    picture::GifInfo info;
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    if (!picture::scanGif(std::span<const std::uint8_t>(data, bytes.size()), info)) return {};
    std::vector<int> delays;
    for (const picture::GifFrameInfo& f : info.frames)
        delays.push_back(f.storedDelay);
    return delays;
}

class RepeatPane : public FileItemPane {
public:
    using FileItemPane::FileItemPane;

protected:
    // NumberEntry holds the count to 1..1000. After each write the repeatChanged hook runs so that
    // subclasses can update any text derived from the count.
    void addRepeatRow(QGridLayout* g, int row) {
        g->addWidget(new QLabel(T("Repeat")), row, 0);
        repeat_ = new NumberEntry([](int v) { return std::clamp(v, 1, 1000); });
        repeat_->setObjectName(QStringLiteral("repeat"));
        g->addWidget(repeat_, row, 1);
        connect(repeat_, &NumberEntry::accepted, this, [this](int v) {
            write([v](tagPrgItem& e) { e.actor.ACTTIME = ActTimeFromRepeat(v); });
            repeatChanged();
        });
    }
    // Does nothing by default; MoviePane keeps it that way, while GifPane recomputes its play
    // time.
    virtual void repeatChanged() {}
    NumberEntry* repeat_ = nullptr;
};

// GIF rows. Frame count and duration come from reading the file on each load, and the play time is
// the repeat count times that duration. Checking "still" turns the item back into a picture
// through convert.
class GifPane : public RepeatPane {
public:
    GifPane(CPrgListDoc& doc, int index, const PaneServices& s, QWidget* parent)
        : RepeatPane(doc, index, s, parent) {
        auto* g = NewGrid(this);
        int row = 0;
        addFileRow(g, row++, false);
        addModeRow(g, row++);
        addRepeatRow(g, row++);
        addSwitch(g, row++, T("Color inverse"), "inverse", &tagActorBody::NEGATIVE);
        still_ = new QCheckBox(T("View as still image"));
        still_->setObjectName(QStringLiteral("still"));
        g->addWidget(still_, row++, 0, 1, 4);
        frames_ = new QLabel;
        frames_->setObjectName(QStringLiteral("frames"));
        duration_ = new QLabel;
        duration_->setObjectName(QStringLiteral("duration"));
        play_ = new QLabel;
        play_->setObjectName(QStringLiteral("play"));
        g->addWidget(new QLabel(T("Frame")), row, 0);
        g->addWidget(frames_, row++, 1);
        g->addWidget(new QLabel(T("Duration")), row, 0);
        g->addWidget(duration_, row, 1);
        g->addWidget(new QLabel(T("s")), row++, 2);
        g->addWidget(new QLabel(T("Play")), row, 0);
        g->addWidget(play_, row, 1);
        g->addWidget(new QLabel(T("s")), row++, 2);
        Finish(g, row);
        connect(still_, &QCheckBox::toggled, this, [this](bool on) {
            if (!on || loading_) return;
            convert([](tagPrgItem& e) { SwitchToImage(e); });
        });
    }
    void load() override {
        LoadGuard guard(loading_);
        loadFileRows();
        still_->setChecked(false);
        // ACTTIME is turned back into a repeat count with RepeatEntry, the inverse of the
        // ActTimeFromRepeat used when writing.
        repeat_->setShown(RepeatEntry(actor().ACTTIME));
        const std::vector<int> delays = GifDelays(path());
        frames_->setText(QString::number(delays.size()));
        // Kept so that repeatChanged can recompute the play time without reading the file again.
        hundredths_ = GifDurationHundredths(delays);
        duration_->setText(QString::fromStdString(HundredthsText(hundredths_)));
        // Called directly so the play label is filled on load as well as after each accepted
        // count.
        repeatChanged();
    }
    QString kindName() const override { return QStringLiteral("gif"); }

private:
    void repeatChanged() override {
        play_->setText(QString::fromStdString(
            HundredthsText(static_cast<long long>(repeat_->value()) * hundredths_)));
    }
    QCheckBox* still_;
    QLabel* frames_;
    QLabel* duration_;
    QLabel* play_;
    int hundredths_ = 0;
};

// Movie rows: the file, the fit mode and the repeat count, with no effect, speed or stay rows.
class MoviePane : public RepeatPane {
public:
    MoviePane(CPrgListDoc& doc, int index, const PaneServices& s, QWidget* parent)
        : RepeatPane(doc, index, s, parent) {
        auto* g = NewGrid(this);
        int row = 0;
        addFileRow(g, row++, false);
        addModeRow(g, row++);
        addRepeatRow(g, row++);
        Finish(g, row);
    }
    void load() override {
        LoadGuard guard(loading_);
        loadFileRows();
        repeat_->setShown(RepeatEntry(actor().ACTTIME));
    }
    QString kindName() const override { return QStringLiteral("movie"); }
};

class OfficePane : public FileItemPane {
public:
    OfficePane(CPrgListDoc& doc, int index, const PaneServices& s, QWidget* parent)
        : FileItemPane(doc, index, s, parent) {
        auto* g = NewGrid(this);
        int row = 0;
        addFileRow(g, row++, false);
        addEffectRow(g, row++);
        addSwitch(g, row++, T("Color inverse"), "inverse", &tagActorBody::NEGATIVE);
        addSpeedRow(g, row++);
        addStayRow(g, row++);
        // VWASTEXT is the flag this pane labels "View as text", while PicturePane and TextFilePane
        // label the same field "Compress".
        addSwitch(g, row++, T("View as text"), "viewAsText", &tagActorBody::VWASTEXT);
        Finish(g, row);
    }
    void load() override {
        LoadGuard guard(loading_);
        loadFileRows();
    }
    QString kindName() const override { return QStringLiteral("office"); }
};

// Text file rows, including a font row that edits LOGFONT and FNTCOLOR together.
class TextFilePane : public FileItemPane {
public:
    TextFilePane(CPrgListDoc& doc, int index, const PaneServices& s, QWidget* parent)
        : FileItemPane(doc, index, s, parent) {
        auto* g = NewGrid(this);
        int row = 0;
        addFileRow(g, row++, false);
        addEffectRow(g, row++);
        addSpeedRow(g, row++);
        addStayRow(g, row++);
        g->addWidget(new QLabel(T("Font")), row, 0);
        font_ = new FontRow;
        g->addWidget(font_, row++, 1, 1, 3);
        compress_ =
            addSwitch(g, row++, T("Compress target data"), "compress", &tagActorBody::VWASTEXT);
        addTransparentRow(g, row++, T("Transparent color"), true);
        Finish(g, row);
        connect(font_, &FontRow::edited, this, [this] {
            write([this](tagPrgItem& e) { font_->apply(e.actor.LOGFONT, e.actor.FNTCOLOR); });
        });
    }
    void load() override {
        LoadGuard guard(loading_);
        loadFileRows();
        font_->load(actor().LOGFONT, actor().FNTCOLOR, screen());
        const tagScreenInfo* s = screen();
        // Unlike PicturePane, compress is shown only when a screen exists and its COLOR is
        // kColorFull, so it is hidden when there is no screen.
        compress_->setVisible(s && s->COLOR == kColorFull);
    }
    QString kindName() const override { return QStringLiteral("textfile"); }

private:
    FontRow* font_;
    QCheckBox* compress_;
};

// The kind list of the clock and the two counters.
class TimeItemPane : public ItemPane {
public:
    using ItemPane::ItemPane;

protected:
    // Combo index 0, 1 and 2 map to clock, time counter and work counter through `kinds`. Choosing
    // the current kind does nothing. Any other choice converts the actor with ConvertTimeItem.
    void addKindRow(QGridLayout* g, int row) {
        g->addWidget(new QLabel(T("Kind")), row, 0);
        kind_ = new QComboBox;
        kind_->setObjectName(QStringLiteral("kind"));
        kind_->addItems({T("Clock"), T("Time counter"), T("Work counter")});
        g->addWidget(kind_, row, 1);
        connect(kind_, &QComboBox::activated, this, [this](int i) {
            static constexpr std::uint16_t kinds[] = {ACT_CLOCK, ACT_TIMECOUNTER, ACT_WORKCOUNTER};
            const std::uint16_t k = kinds[i];
            if (k == actor().ACTTYPE) return;
            convert([k](tagPrgItem& e) { ConvertTimeItem(e.actor, k); });
        });
    }
    void addFontRow(QGridLayout* g, int row) {
        g->addWidget(new QLabel(T("Font")), row, 0);
        font_ = new FontRow;
        g->addWidget(font_, row, 1, 1, 3);
        connect(font_, &FontRow::edited, this, [this] {
            write([this](tagPrgItem& e) { font_->apply(e.actor.LOGFONT, e.actor.FNTCOLOR); });
        });
    }
    // setMaxLength limits characters, while ToScreenBytes limits the stored bytes to `max`.
    // Setting the edit back from the stored bytes shows the user any cut the encoding made. Every
    // edit made here is named "caption"; TimeCounterPane renames its own afterwards.
    QLineEdit* addCaptionRow(QGridLayout* g, int row, const QString& label, std::size_t max) {
        g->addWidget(new QLabel(label), row, 0);
        auto* edit = new QLineEdit;
        edit->setObjectName(QStringLiteral("caption"));
        edit->setMaxLength(static_cast<int>(max));
        g->addWidget(edit, row, 1, 1, 3);
        connect(edit, &QLineEdit::editingFinished, this, [this, edit, max] {
            const std::string bytes = ToScreenBytes(edit->text(), screen(), nullptr, max);
            write([&bytes](tagPrgItem& e) { SetFieldText(e.actor.MEDIA, bytes); });
            edit->setText(FromScreenBytes(bytes, screen())); // what was stored
        });
        return edit;
    }
    // kind_ and font_ may be null because not every pane adds those rows: SensorPane has no kind
    // row, and WorkCounterPane has no font row.
    void loadTime() {
        loadCommon();
        const tagActorBody& a = actor();
        // Any ACTTYPE other than clock or time counter shows as "Work counter".
        if (kind_)
            kind_->setCurrentIndex(a.ACTTYPE == ACT_CLOCK         ? 0
                                   : a.ACTTYPE == ACT_TIMECOUNTER ? 1
                                                                  : 2);
        if (font_) font_->load(a.LOGFONT, a.FNTCOLOR, screen());
    }

    QComboBox* kind_ = nullptr;
    FontRow* font_ = nullptr;
};

// Clock rows. The twelve check boxes each set one SHOWMODE bit through WithBit, and the format
// combo sets a style in the same SHOWMODE through WithStyle. TIMEADJ holds the time adjustment in
// minutes, edited through a dialog.
class ClockPane : public TimeItemPane {
public:
    ClockPane(CPrgListDoc& doc, int index, const PaneServices& s, QWidget* parent)
        : TimeItemPane(doc, index, s, parent) {
        auto* g = NewGrid(this);
        int row = 0;
        caption_ = addCaptionRow(g, row++, T("Caption"), ClockPaneRules::kMaxCaption);
        adjust_ = new QPushButton;
        adjust_->setObjectName(QStringLiteral("adjust"));
        g->addWidget(new QLabel(T("Time adjust")), row, 0);
        g->addWidget(adjust_, row++, 1);
        struct Bit {
            const char* label;
            int bit;
        };
        // Listed in display order, not bit order, and placed three per grid row: the fifth entry,
        // "Month" (n = 4), lands at row 1, column 1.
        static constexpr Bit bits[] = {{"24-Hour", 8},     {"2-Year", 9},     {"Multi-line", 10},
                                       {"Year", 0},        {"Month", 1},      {"Day", 2},
                                       {"Day of week", 6}, {"Hour", 3},       {"Minute", 4},
                                       {"Second", 5},      {"Show hands", 7}, {"Show marks", 14}};
        auto* boxes = new QGridLayout;
        int n = 0;
        for (const Bit& b : bits) {
            auto* box = new QCheckBox(T(b.label));
            box->setObjectName(QStringLiteral("bit%1").arg(b.bit));
            boxes->addWidget(box, n / 3, n % 3);
            ++n;
            const int bit = b.bit;
            connect(box, &QCheckBox::toggled, this, [this, bit](bool on) {
                write([bit, on](tagPrgItem& e) {
                    e.actor.SHOWMODE = ClockPaneRules::WithBit(e.actor.SHOWMODE, bit, on);
                });
            });
            boxes_.push_back({box, bit});
        }
        g->addLayout(boxes, row++, 0, 1, 4);
        format_ = new QComboBox;
        format_->setObjectName(QStringLiteral("format"));
        g->addWidget(new QLabel(T("Format")), row, 0);
        g->addWidget(format_, row++, 1, 1, 3);
        addStayRow(g, row++);
        addFontRow(g, row++);
        addTransparentRow(g, row++, T("Transparent"), false);
        addKindRow(g, row++);
        Finish(g, row);
        connect(format_, &QComboBox::activated, this, [this](int i) {
            write([i](tagPrgItem& e) {
                e.actor.SHOWMODE = ClockPaneRules::WithStyle(e.actor.SHOWMODE, i);
            });
        });
        connect(adjust_, &QPushButton::clicked, this, [this] {
            // The local UTC offset comes from the services when they provide one, and from the
            // system otherwise.
            const int local = services_.utcOffsetMinutes ? services_.utcOffsetMinutes()
                                                         : SystemUtcOffsetMinutes();
            TimeAdjustDialog dialog(actor().TIMEADJ, local, this);
            // A cancelled dialog leaves TIMEADJ and the button text unchanged.
            if (dialog.exec() != QDialog::Accepted) return;
            const std::int32_t m = dialog.minutes();
            write([m](tagPrgItem& e) { e.actor.TIMEADJ = m; });
            adjust_->setText(QString::fromStdString(ClockPaneRules::AdjustText(m)));
        });
    }
    void load() override {
        LoadGuard guard(loading_);
        loadTime();
        const tagActorBody& a = actor();
        caption_->setText(FromScreenBytes(FieldText(a.MEDIA), screen()));
        adjust_->setText(QString::fromStdString(ClockPaneRules::AdjustText(a.TIMEADJ)));
        for (auto& [box, bit] : boxes_)
            box->setChecked((a.SHOWMODE >> bit) & 1);
        // The format list is rebuilt on every load. Each entry is a sample built from the current
        // date and time with the screen's font library, or kFontAscii when there is no screen.
        format_->clear();
        const QDateTime now = QDateTime::currentDateTime();
        const std::uint16_t lib = screen() ? screen()->FONTLIB : std::uint16_t{kFontAscii};
        for (int i = 0; i < ClockPaneRules::kStyleCount; ++i)
            format_->addItem(QString::fromStdString(ClockPaneRules::StyleSample(
                i, now.date().year(), now.date().month(), now.date().day(), now.time().hour(),
                now.time().minute(), lib)));
        // Set after the list is refilled. activated is not emitted for this programmatic change,
        // so nothing is written back.
        format_->setCurrentIndex(ClockPaneRules::StyleIndex(a.SHOWMODE));
    }
    QString kindName() const override { return QStringLiteral("clock"); }

private:
    QLineEdit* caption_;
    QPushButton* adjust_;
    std::vector<std::pair<QCheckBox*, int>> boxes_;
    QComboBox* format_;
};

// Sensor rows. SHOWMODE 0 means temperature in Celsius, 1 means temperature in Fahrenheit, and 2
// means humidity. The unit buttons are enabled only while temperature is selected, and humidity
// only where HumidityAllowed permits it.
class SensorPane : public TimeItemPane {
public:
    SensorPane(CPrgListDoc& doc, int index, const PaneServices& s, QWidget* parent)
        : TimeItemPane(doc, index, s, parent) {
        auto* g = NewGrid(this);
        int row = 0;
        caption_ = addCaptionRow(g, row++, T("Caption"), SensorPaneRules::kMaxCaption);
        addStayRow(g, row++);
        addFontRow(g, row++);
        temperature_ = new QRadioButton(T("Temperature"));
        temperature_->setObjectName(QStringLiteral("temperature"));
        humidity_ = new QRadioButton(T("Humidity"));
        humidity_->setObjectName(QStringLiteral("humidity"));
        celsius_ = new QRadioButton(T("Celsius"));
        celsius_->setObjectName(QStringLiteral("celsius"));
        fahrenheit_ = new QRadioButton(T("Fahrenheit"));
        fahrenheit_->setObjectName(QStringLiteral("fahrenheit"));
        auto* what = new QButtonGroup(this);
        what->addButton(temperature_);
        what->addButton(humidity_);
        auto* unit = new QButtonGroup(this);
        unit->addButton(celsius_);
        unit->addButton(fahrenheit_);
        g->addWidget(temperature_, row, 0);
        g->addWidget(humidity_, row++, 1);
        g->addWidget(celsius_, row, 0);
        g->addWidget(fahrenheit_, row++, 1);
        addTransparentRow(g, row++, T("Transparent"), false);
        Finish(g, row);
        // Switching a radio emits toggled for both the old and the new button. Only the one being
        // turned on acts, and it derives the mode from the current check states. If that mode
        // already matches SHOWMODE, nothing is written.
        for (QRadioButton* b : {temperature_, humidity_, celsius_, fahrenheit_})
            connect(b, &QRadioButton::toggled, this, [this](bool on) {
                if (!on) return;
                const std::uint16_t m = humidity_->isChecked()     ? 2
                                        : fahrenheit_->isChecked() ? 1
                                                                   : 0;
                if (m == actor().SHOWMODE) return;
                write([m](tagPrgItem& e) { e.actor.SHOWMODE = m; });
                enableUnits();
            });
    }
    void load() override {
        LoadGuard guard(loading_);
        tagActorBody a = actor();
        // Normalise is tried on a copy first, and the item is written only when the copy changed.
        // loading_ is dropped just for that write, so it runs as an edit rather than under the
        // load guard. `a` stays the normalised copy, so the controls below show the values just
        // written.
        if (SensorPaneRules::Normalise(a, screen())) {
            loading_ = false;
            write([this](tagPrgItem& e) { SensorPaneRules::Normalise(e.actor, screen()); });
            loading_ = true;
        }
        loadTime();
        caption_->setText(FromScreenBytes(FieldText(a.MEDIA), screen()));
        humidity_->setEnabled(SensorPaneRules::HumidityAllowed(screen()));
        (a.SHOWMODE >= 2 ? humidity_ : temperature_)->setChecked(true);
        (a.SHOWMODE == 1 ? fahrenheit_ : celsius_)->setChecked(true);
        enableUnits();
    }
    QString kindName() const override { return QStringLiteral("temperature"); }

private:
    void enableUnits() {
        celsius_->setEnabled(temperature_->isChecked());
        fahrenheit_->setEnabled(temperature_->isChecked());
    }
    QLineEdit* caption_;
    QRadioButton* temperature_;
    QRadioButton* humidity_;
    QRadioButton* celsius_;
    QRadioButton* fahrenheit_;
};

// Time counter rows. Content text with tag buttons that insert a tag at the cursor, a count
// direction in TCMODE, and a base date and time held in TCBASE[0..2] and TCBASE[3..5].
class TimeCounterPane : public TimeItemPane {
public:
    TimeCounterPane(CPrgListDoc& doc, int index, const PaneServices& s, QWidget* parent)
        : TimeItemPane(doc, index, s, parent) {
        auto* g = NewGrid(this);
        int row = 0;
        content_ = addCaptionRow(g, row++, T("Content"), TimeCounterPaneRules::kMaxContent);
        content_->setObjectName(QStringLiteral("content"));
        auto* tags = new QGridLayout;
        static const char* names[] = {"Days",
                                      "Hour",
                                      "Minute",
                                      "Second",
                                      "All hours",
                                      "Hour (2 numbers)",
                                      "Minute (2 numbers)",
                                      "Second (2 numbers)"};
        // Eight tag buttons, two per grid row: tag 5 lands at row 2, column 1.
        for (int t = 0; t < 8; ++t) {
            auto* b = new QToolButton;
            b->setObjectName(QStringLiteral("tag%1").arg(t));
            b->setText(QStringLiteral("%1: %2").arg(
                QString::fromLatin1(TimeCounterPaneRules::kTags[static_cast<std::size_t>(t)]),
                T(names[t])));
            b->setToolTip(T("Click to enter tag text"));
            b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            tags->addWidget(b, t / 2, t % 2);
            connect(b, &QToolButton::clicked, this, [this, t] {
                std::string text = ToScreenBytes(content_->text(), screen());
                // The cursor is counted in characters, but the tag goes in at a byte offset. The
                // text before the cursor is encoded to find that offset, so 3 characters that
                // encode to 5 bytes give at = 5.
                const QString before = content_->text().left(content_->cursorPosition());
                const std::size_t at = ToScreenBytes(before, screen()).size();
                // If InsertTag refuses the tag, neither the item nor the edit changes.
                if (!TimeCounterPaneRules::InsertTag(text, at, t)) return;
                write([&text](tagPrgItem& e) { SetFieldText(e.actor.MEDIA, text); });
                content_->setText(FromScreenBytes(text, screen()));
            });
        }
        g->addLayout(tags, row++, 1, 1, 3);
        type_ = new QComboBox;
        type_->setObjectName(QStringLiteral("type"));
        type_->addItems({T("Count up"), T("Count down")});
        g->addWidget(new QLabel(T("Type")), row, 0);
        g->addWidget(type_, row++, 1);
        date_ = new QDateEdit;
        date_->setObjectName(QStringLiteral("baseDate"));
        date_->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        date_->setCalendarPopup(true);
        time_ = new QTimeEdit;
        time_->setObjectName(QStringLiteral("baseTime"));
        time_->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        g->addWidget(new QLabel(T("Base date")), row, 0);
        g->addWidget(date_, row++, 1);
        g->addWidget(new QLabel(T("Base time")), row, 0);
        g->addWidget(time_, row++, 1);
        addStayRow(g, row++);
        addFontRow(g, row++);
        addTransparentRow(g, row++, T("Transparent"), false);
        addKindRow(g, row++);
        Finish(g, row);
        connect(type_, &QComboBox::activated, this, [this](int i) {
            write([i](tagPrgItem& e) { e.actor.TCMODE = static_cast<std::uint8_t>(i); });
        });
        connect(date_, &QDateEdit::dateChanged, this, [this](QDate d) {
            write([d](tagPrgItem& e) {
                TimeCounterPaneRules::SetBaseDate(e.actor, d.year(), d.month(), d.day());
            });
        });
        connect(time_, &QTimeEdit::timeChanged, this, [this](QTime t) {
            write([t](tagPrgItem& e) {
                TimeCounterPaneRules::SetBaseTime(e.actor, t.hour(), t.minute(), t.second());
            });
        });
    }
    void load() override {
        LoadGuard guard(loading_);
        loadTime();
        const tagActorBody& a = actor();
        content_->setText(FromScreenBytes(FieldText(a.MEDIA), screen()));
        // Only the low bit of TCMODE is used: 0 counts up and 1 counts down.
        type_->setCurrentIndex(a.TCMODE & 1);
        // Day-of-week bits 0..6 of SHOWMODE, Sunday to Saturday, follow the same order as days_.
        date_->setDate(QDate(a.TCBASE[0], a.TCBASE[1], a.TCBASE[2]));
        time_->setTime(QTime(a.TCBASE[3], a.TCBASE[4], a.TCBASE[5]));
    }
    QString kindName() const override { return QStringLiteral("timecounter"); }

private:
    QLineEdit* content_;
    QComboBox* type_;
    QDateEdit* date_;
    QTimeEdit* time_;
};

// Work counter rows. Count type in TCMODE, working weekdays in SHOWMODE bits 0..6, base date,
// hours per day and start hour, a value adjustment kept in TIMEADJ, and a font size and colour in
// place of a full font row.
class WorkCounterPane : public TimeItemPane {
public:
    WorkCounterPane(CPrgListDoc& doc, int index, const PaneServices& s, QWidget* parent)
        : TimeItemPane(doc, index, s, parent) {
        auto* g = NewGrid(this);
        int row = 0;
        count_ = new QComboBox;
        count_->setObjectName(QStringLiteral("countType"));
        count_->addItems({T("Count days"), T("Count hours")});
        g->addWidget(new QLabel(T("Count type")), row, 0);
        g->addWidget(count_, row++, 1);
        auto* days = new QHBoxLayout;
        const char* names[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
        for (int d = 0; d < 7; ++d) {
            days_[d] = new QCheckBox(T(names[d]));
            days_[d]->setObjectName(QStringLiteral("day%1").arg(d));
            days->addWidget(days_[d]);
            connect(days_[d], &QCheckBox::toggled, this, [this, d](bool on) {
                write([d, on](tagPrgItem& e) { WorkCounterPaneRules::SetWeekDay(e.actor, d, on); });
            });
        }
        g->addLayout(days, row++, 0, 1, 4);
        date_ = new QDateEdit;
        date_->setObjectName(QStringLiteral("baseDate"));
        date_->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        date_->setCalendarPopup(true);
        g->addWidget(new QLabel(T("Base date")), row, 0);
        g->addWidget(date_, row++, 1);
        hours_ = new QComboBox;
        hours_->setObjectName(QStringLiteral("hours"));
        for (int h : WorkCounterPaneRules::kHoursChoices)
            hours_->addItem(T("%1 hour work day").arg(h));
        g->addWidget(new QLabel(T("Hours of day")), row, 0);
        g->addWidget(hours_, row++, 1);
        start_ = new QComboBox;
        start_->setObjectName(QStringLiteral("start"));
        for (int h = 0; h <= WorkCounterPaneRules::kMaxStart; ++h)
            start_->addItem(QString::number(h));
        g->addWidget(new QLabel(T("Start from")), row, 0);
        g->addWidget(start_, row, 1);
        g->addWidget(new QLabel(T("O'Clock")), row++, 2);
        // The value adjustment is held to -99999..99999 before it is written to TIMEADJ.
        adjust_ = new NumberEntry([](int v) { return std::clamp(v, -99999, 99999); });
        adjust_->setObjectName(QStringLiteral("valueAdjust"));
        g->addWidget(new QLabel(T("Value adjust")), row, 0);
        g->addWidget(adjust_, row++, 1);
        size_ = new QComboBox;
        size_->setObjectName(QStringLiteral("fontSize"));
        for (int p : {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72})
            size_->addItem(QString::number(p));
        size_->setEditable(true);
        color_ = new ColorButton(QString());
        color_->setObjectName(QStringLiteral("fontColor"));
        auto* sizeLine = new QHBoxLayout;
        sizeLine->addWidget(size_);
        sizeLine->addWidget(color_);
        sizeLine->addStretch();
        g->addWidget(new QLabel(T("Font size")), row, 0);
        g->addLayout(sizeLine, row++, 1, 1, 3);
        addStayRow(g, row++);
        addKindRow(g, row++);
        Finish(g, row);
        connect(count_, &QComboBox::activated, this, [this](int i) {
            write([i](tagPrgItem& e) { e.actor.TCMODE = static_cast<std::uint8_t>(i); });
        });
        connect(date_, &QDateEdit::dateChanged, this, [this](QDate d) {
            write([d](tagPrgItem& e) {
                TimeCounterPaneRules::SetBaseDate(e.actor, d.year(), d.month(), d.day());
            });
        });
        connect(hours_, &QComboBox::activated, this, [this](int i) {
            const int h = WorkCounterPaneRules::kHoursChoices[static_cast<std::size_t>(i)];
            write([h](tagPrgItem& e) { WorkCounterPaneRules::SetHoursOfDay(e.actor, h); });
            // Re-reads the start hour from the item after the write, so the combo shows what the
            // rules actually stored.
            showStart();
        });
        connect(start_, &QComboBox::activated, this, [this](int hour) {
            write([hour](tagPrgItem& e) { WorkCounterPaneRules::SetStartHour(e.actor, hour); });
            showStart();
        });
        connect(adjust_, &NumberEntry::accepted, this,
                [this](int v) { write([v](tagPrgItem& e) { e.actor.TIMEADJ = v; }); });
        // The size combo is editable, and currentTextChanged also fires while the user types. Only
        // positive integers are written: "12" writes 12, while "", "abc" and "0" write nothing.
        connect(size_, &QComboBox::currentTextChanged, this, [this](const QString& t) {
            bool ok = false;
            const int p = t.toInt(&ok);
            if (ok && p > 0)
                write(
                    [p](tagPrgItem& e) { WorkCounterPaneRules::SetPointSize(e.actor.LOGFONT, p); });
        });
        connect(color_, &ColorButton::chosen, this,
                [this](std::uint32_t c) { write([c](tagPrgItem& e) { e.actor.FNTCOLOR = c; }); });
    }
    void load() override {
        LoadGuard guard(loading_);
        loadTime();
        const tagActorBody& a = actor();
        count_->setCurrentIndex(a.TCMODE & 1);
        for (int d = 0; d < 7; ++d)
            days_[d]->setChecked((a.SHOWMODE >> d) & 1);
        date_->setDate(QDate(a.TCBASE[0], a.TCBASE[1], a.TCBASE[2]));
        const int h = WorkCounterPaneRules::HoursOfDay(a.SHOWMODE);
        const auto& c = WorkCounterPaneRules::kHoursChoices;
        // Selects the position of the stored hours among kHoursChoices, reduced modulo 4, and
        // never below 0.
        hours_->setCurrentIndex(
            std::max(0, static_cast<int>(std::find(c.begin(), c.end(), h) - c.begin()) % 4));
        showStart();
        adjust_->setShown(a.TIMEADJ);
        size_->setCurrentText(QString::number(WorkCounterPaneRules::PointSize(a.LOGFONT)));
        // The palette comes from the current screen, so a colour is offered only from the colours
        // that screen has.
        color_->setPalette(ScreenColors(screen()));
        color_->setColor(a.FNTCOLOR);
    }
    QString kindName() const override { return QStringLiteral("workcounter"); }

private:
    // The start hour comes from TXT2IMG and is capped at kMaxStart. The combo's signals are
    // blocked while it is set, so showing the value never writes it back.
    void showStart() {
        const QSignalBlocker b(start_);
        start_->setCurrentIndex(std::min(WorkCounterPaneRules::StartHour(actor().TXT2IMG),
                                         WorkCounterPaneRules::kMaxStart));
    }
    QComboBox* count_;
    QCheckBox* days_[7];
    QDateEdit* date_;
    QComboBox* hours_;
    QComboBox* start_;
    NumberEntry* adjust_;
    QComboBox* size_;
    ColorButton* color_;
};

// Builds the pane type as a PropertyPane, so every case of makeItemPane returns the same pointer
// type.
template <class Pane>
std::unique_ptr<PropertyPane> Make(CPrgListDoc& d, int i, const PaneServices& s, QWidget* p) {
    return std::make_unique<Pane>(d, i, s, p);
}

} // namespace

// A missing element is treated as ACT_UNDEFINED and gets the empty pane, like any other unlisted
// kind. Text and rich text items are built by their own makers.
std::unique_ptr<PropertyPane> makeItemPane(CPrgListDoc& doc, int index, const PaneServices& s,
                                           QWidget* parent) {
    const tagPrgItem* e = doc.ElementAt(index);
    switch (e ? e->actor.ACTTYPE : std::uint16_t{ACT_UNDEFINED}) {
    case ACT_IMAGE:
        return Make<PicturePane>(doc, index, s, parent);
    case ACT_TEXTFILE:
        return Make<TextFilePane>(doc, index, s, parent);
    case ACT_OFFICE:
        return Make<OfficePane>(doc, index, s, parent);
    case ACT_MOVIE:
        return Make<MoviePane>(doc, index, s, parent);
    case ACT_CLOCK:
        return Make<ClockPane>(doc, index, s, parent);
    case ACT_TEXT:
        return makeTextModePane(doc, index, s, parent);
    case ACT_GIF:
        return Make<GifPane>(doc, index, s, parent);
    case ACT_RICHTEXT:
        return makeRichTextPane(doc, index, s, parent);
    case ACT_TEMPERATURE:
        return Make<SensorPane>(doc, index, s, parent);
    case ACT_TIMECOUNTER:
        return Make<TimeCounterPane>(doc, index, s, parent);
    case ACT_WORKCOUNTER:
        return Make<WorkCounterPane>(doc, index, s, parent);
    default:
        return makeEmptyPane(doc, index, s, parent);
    }
}

} // namespace lumivo::ui
