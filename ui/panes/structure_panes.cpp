/*
 * Builds the empty, program and window panes, and the text conversions that all panes share. Each
 * pane lays out and connects its widgets in the constructor, and every accepted edit goes straight
 * into the element through write. load() reads the element back into the widgets while loading_ is
 * guarded. Screen text passes through one shared code-page decoder, chosen by the screen's
 * FONTLIB. Names are therefore stored in the controller's character set and shown again from the
 * bytes actually kept.
 */
#include "playbill/document/pane_rules.h"
#include "render/rich/code_page.h"
#include "ui/panes/pane_kinds.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>

namespace lumivo::ui {

// Every pane text is looked up in this one fixed translation context.
QString T(const char* text) {
    return QCoreApplication::translate("lumivo::ui::Panes", text);
}

int CodePageOfScreen(const tagScreenInfo* screen) {
    // A missing screen is treated as the ASCII font; that font and any FONTLIB value not listed
    // give code page 1252.
    switch (screen ? screen->FONTLIB : std::uint16_t{kFontAscii}) {
    case kFontGb2312:
        return 936;
    case kFontBig5:
        return 950;
    case kFontShiftJis:
        return 932;
    case kFontKsc5601:
        return 949;
    default:
        return 1252;
    }
}

namespace {
// Built on first use and then shared by every conversion, in both directions.
rich::CodePageDecoder& Decoder() {
    static rich::CodePageDecoder decoder;
    return decoder;
}
} // namespace

QString FromScreenBytes(std::string_view bytes, const tagScreenInfo* screen) {
    std::u16string out;
    Decoder().decode(CodePageOfScreen(screen), bytes, out);
    return QString::fromStdU16String(out);
}

std::string ToScreenBytes(const QString& text, const tagScreenInfo* screen, QString* missing,
                          std::size_t maxBytes) {
    const int cp = CodePageOfScreen(screen);
    const std::u16string u = text.toStdU16String();
    std::string out;
    // Each character is encoded on its own, so a character the code page lacks is dropped by
    // itself instead of failing the whole text.
    for (std::size_t i = 0; i < u.size(); ++i) {
        std::size_t n = 1;
        // A surrogate pair is encoded as one character; a high surrogate at the very end is tried
        // alone.
        if (QChar::isHighSurrogate(u[i]) && i + 1 < u.size()) n = 2;
        std::string bytes;
        if (Decoder().encode(cp, std::u16string_view(u).substr(i, n), bytes)) {
            // Stops at the first character whose bytes exceed the room left, so nothing after it
            // is kept. With maxBytes 5 and 4 bytes already out, a 2-byte character ends the loop.
            // With npos the room never runs out.
            if (bytes.size() > maxBytes - out.size()) break;
            out += bytes;
        } else if (missing)
            missing->append(QString::fromStdU16String(u.substr(i, n)));
        // Steps past the low surrogate when a pair was consumed.
        i += n - 1;
    }
    return out;
}

namespace {

// The empty pane: nothing selected or an undefined item.
class EmptyPane : public PropertyPane {
public:
    // Shows only a centred grey label; load has nothing to read.
    EmptyPane(CPrgListDoc& doc, int index, const PaneServices& s, QWidget* parent)
        : PropertyPane(doc, index, s, parent) {
        auto* l = new QHBoxLayout(this);
        auto* label = new QLabel(T("Lumivo"));
        label->setAlignment(Qt::AlignCenter);
        label->setStyleSheet(QStringLiteral("color: #909090; font-size: 20pt;"));
        l->addWidget(label);
    }
    void load() override {}
    QString kindName() const override { return QStringLiteral("empty"); }
};

// The position is the SHOWMODE value, 0 Center to 3 Tile, both written and read as the combo
// index.
QStringList FitModes() {
    return {T("Center"), T("Zoom"), T("Stretch"), T("Tile")};
}

// Sunday comes first; the position is the day index passed to SetWeekDay and WeekDay.
QStringList WeekDayNames() {
    return {T("Sun"), T("Mon"), T("Tue"), T("Wed"), T("Thu"), T("Fri"), T("Sat")};
}

// Edits a program: its name, clear flag, background image and fit mode, repeat count or play time,
// and weekly play period. It also sets the window count and offers buttons that hand the program
// to outside dialogs.
class ProgramPane : public PropertyPane {
public:
    ProgramPane(CPrgListDoc& doc, int index, const PaneServices& s, QWidget* parent)
        : PropertyPane(doc, index, s, parent) {
        auto* grid = new QGridLayout(this);
        int row = 0;
        name_ = new QLineEdit;
        name_->setObjectName(QStringLiteral("name"));
        // Limits the typed characters; the byte limit of PRGNAME is applied separately, when the
        // name is stored.
        name_->setMaxLength(64);
        grid->addWidget(new QLabel(T("Name")), row, 0);
        grid->addWidget(name_, row++, 1, 1, 3);
        clear_ = new QCheckBox(T("Clear previous display"));
        clear_->setObjectName(QStringLiteral("clear"));
        grid->addWidget(clear_, row++, 0, 1, 4);
        image_ = new QLineEdit;
        image_->setObjectName(QStringLiteral("image"));
        image_->setReadOnly(true);
        auto* browse = new QPushButton(T("..."));
        browse->setObjectName(QStringLiteral("browseImage"));
        browse->setFixedWidth(32);
        auto* clearImage = new QPushButton(T("None"));
        clearImage->setObjectName(QStringLiteral("noImage"));
        grid->addWidget(new QLabel(T("Image")), row, 0);
        auto* imageLine = new QHBoxLayout;
        imageLine->addWidget(image_, 1);
        imageLine->addWidget(browse);
        imageLine->addWidget(clearImage);
        grid->addLayout(imageLine, row++, 1, 1, 3);
        mode_ = new QComboBox;
        mode_->setObjectName(QStringLiteral("mode"));
        mode_->addItems(FitModes());
        grid->addWidget(new QLabel(T("Mode")), row, 0);
        grid->addWidget(mode_, row++, 1);

        repeat_ = new QRadioButton(T("Repeat"));
        repeat_->setObjectName(QStringLiteral("repeat"));
        playTime_ = new QRadioButton(T("Play time"));
        playTime_->setObjectName(QStringLiteral("playTime"));
        // The group is exclusive, so checking one radio unchecks the other, and the repeat_
        // toggled handler sees both directions.
        auto* group = new QButtonGroup(this);
        group->addButton(repeat_);
        group->addButton(playTime_);
        loops_ = new NumberEntry(ProgramPaneRules::ClampLoopCount);
        loops_->setObjectName(QStringLiteral("loops"));
        seconds_ = new NumberEntry(ProgramPaneRules::ClampPlayTime);
        seconds_->setObjectName(QStringLiteral("seconds"));
        grid->addWidget(repeat_, row, 0);
        grid->addWidget(loops_, row++, 1);
        grid->addWidget(playTime_, row, 0);
        grid->addWidget(seconds_, row, 1);
        grid->addWidget(new QLabel(T("s")), row++, 2);

        period_ = new QCheckBox(T("Play in this period"));
        period_->setObjectName(QStringLiteral("period"));
        grid->addWidget(period_, row++, 0, 1, 4);
        auto* days = new QHBoxLayout;
        const QStringList names = WeekDayNames();
        for (int d = 0; d < 7; ++d) {
            days_[d] = new QCheckBox(names[d]);
            days_[d]->setObjectName(QStringLiteral("day%1").arg(d));
            days->addWidget(days_[d]);
            // d is captured by value, so each box writes its own weekday.
            connect(days_[d], &QCheckBox::toggled, this, [this, d](bool on) {
                write([d, on](tagPrgItem& e) { ProgramPaneRules::SetWeekDay(e.program, d, on); });
            });
        }
        grid->addLayout(days, row++, 0, 1, 4);
        begin_ = new QTimeEdit;
        begin_->setObjectName(QStringLiteral("begin"));
        begin_->setDisplayFormat(QStringLiteral("HH:mm"));
        end_ = new QTimeEdit;
        end_->setObjectName(QStringLiteral("end"));
        end_->setDisplayFormat(QStringLiteral("HH:mm"));
        grid->addWidget(new QLabel(T("Begin")), row, 0);
        grid->addWidget(begin_, row++, 1);
        grid->addWidget(new QLabel(T("End")), row, 0);
        grid->addWidget(end_, row++, 1);

        windows_ = new QComboBox;
        windows_->setObjectName(QStringLiteral("windowCount"));
        // Item n-1 stands for n windows, from 1 to kMaxWindowsPerProgram.
        for (int n = 1; n <= kMaxWindowsPerProgram; ++n)
            windows_->addItem(QStringLiteral(" %1").arg(n));
        auto* windowsLabel = new QLabel(T("&Window Num"));
        windowsLabel->setBuddy(windows_);
        grid->addWidget(windowsLabel, row, 0);
        grid->addWidget(windows_, row++, 1);
        auto* buttons = new QHBoxLayout;
        auto* copy = new QPushButton(T("&Copy from ..."));
        copy->setObjectName(QStringLiteral("copyFrom"));
        auto* layout = new QPushButton(T("Layo&ut"));
        layout->setObjectName(QStringLiteral("layout"));
        auto* save = new QPushButton(T("&Save program..."));
        save->setObjectName(QStringLiteral("saveProgram"));
        // Without the matching service each button stays disabled; Save is never disabled and does
        // nothing without chooseSaveFile.
        copy->setEnabled(static_cast<bool>(services_.copyProgramFrom));
        layout->setEnabled(static_cast<bool>(services_.chooseLayout));
        buttons->addWidget(copy);
        buttons->addWidget(layout);
        buttons->addWidget(save);
        buttons->addStretch();
        grid->addLayout(buttons, row++, 0, 1, 4);
        grid->setRowStretch(row, 1);
        grid->setColumnStretch(3, 1);

        connect(name_, &QLineEdit::editingFinished, this, [this] {
            // Keeps at most one byte less than PRGNAME holds. Characters the screen set lacks are
            // dropped silently, and showing the stored bytes again lets the user see what was
            // kept.
            const std::string bytes = ToScreenBytes(name_->text(), screen(), nullptr,
                                                    sizeof(tagProgramBody::PRGNAME) - 1);
            write([&bytes](tagPrgItem& e) { SetFieldText(e.program.PRGNAME, bytes); });
            name_->setText(FromScreenBytes(bytes, screen())); // what was stored
        });
        connect(clear_, &QCheckBox::toggled, this, [this](bool on) {
            write(
                [on](tagPrgItem& e) { ProgramPaneRules::SetClearsPreviousDisplay(e.program, on); });
        });
        connect(browse, &QPushButton::clicked, this, [this] {
            if (!services_.chooseFile) return;
            const QString path =
                services_.chooseFile(this, T("Image file (*.bmp *.jpg *.gif *.tif *.png)"));
            if (path.isEmpty()) return;
            // The path is stored in the local 8-bit encoding. A path too long for BACKGRD is
            // dropped, with nothing written and the shown path unchanged.
            const std::string bytes = path.toLocal8Bit().toStdString();
            if (bytes.size() >= sizeof(tagProgramBody::BACKGRD)) return;
            write([&bytes](tagPrgItem& e) { SetFieldText(e.program.BACKGRD, bytes); });
            image_->setText(path);
        });
        // None empties BACKGRD and the shown path.
        connect(clearImage, &QPushButton::clicked, this, [this] {
            write([](tagPrgItem& e) { SetFieldText(e.program.BACKGRD, ""); });
            image_->clear();
        });
        connect(mode_, &QComboBox::activated, this, [this](int m) {
            write([m](tagPrgItem& e) { e.program.SHOWMODE = static_cast<std::uint16_t>(m); });
        });
        // Only repeat_ is connected. Its toggled fires with true when Repeat is chosen and with
        // false when Play time is, and each case writes the value held in the matching entry.
        connect(repeat_, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                write([this](tagPrgItem& e) {
                    ProgramPaneRules::ChooseRepeat(e.program, loops_->value());
                });
            else
                write([this](tagPrgItem& e) {
                    ProgramPaneRules::ChoosePlayTime(e.program, seconds_->value());
                });
            enableRows();
        });
        // An accepted loop count is written only while Repeat is chosen; otherwise it waits in the
        // entry until Repeat is picked.
        connect(loops_, &NumberEntry::accepted, this, [this](int v) {
            if (repeat_->isChecked())
                write([v](tagPrgItem& e) { ProgramPaneRules::ChooseRepeat(e.program, v); });
        });
        connect(seconds_, &NumberEntry::accepted, this, [this](int v) {
            if (playTime_->isChecked())
                write([v](tagPrgItem& e) { ProgramPaneRules::ChoosePlayTime(e.program, v); });
        });
        connect(period_, &QCheckBox::toggled, this, [this](bool on) {
            write([on](tagPrgItem& e) { ProgramPaneRules::SetPeriodOn(e.program, on); });
            enableRows();
        });
        // Each change of either time edit is written at once, as the hour and minute QTime gives.
        connect(begin_, &QTimeEdit::timeChanged, this, [this](QTime t) {
            write([t](tagPrgItem& e) {
                ProgramPaneRules::SetBegin(e.program, t.hour(), t.minute());
            });
        });
        connect(end_, &QTimeEdit::timeChanged, this, [this](QTime t) {
            write(
                [t](tagPrgItem& e) { ProgramPaneRules::SetEnd(e.program, t.hour(), t.minute()); });
        });
        // SetWindowCount changes the windows under the program. When it fails, the combo is put
        // back to the count actually in the list.
        connect(windows_, &QComboBox::activated, this, [this](int i) {
            if (loading_) return;
            if (doc_.SetWindowCount(i + 1, nullptr))
                announceKindChange(); // the tree below the program changed
            else
                windows_->setCurrentIndex(WindowCount() - 1);
        });
        // A copied program or a new layout can change what lies below the program, so success is
        // reported like a kind change.
        connect(copy, &QPushButton::clicked, this, [this] {
            if (services_.copyProgramFrom && services_.copyProgramFrom(this)) announceKindChange();
        });
        connect(layout, &QPushButton::clicked, this, [this] {
            if (services_.chooseLayout && services_.chooseLayout(this)) announceKindChange();
        });
        connect(save, &QPushButton::clicked, this, [this] {
            if (!services_.chooseSaveFile) return;
            const QString path = services_.chooseSaveFile(this, T("Program file (*.lp1)"));
            if (!path.isEmpty()) doc_.SaveProgramFile(path.toLocal8Bit().toStdString());
        });
    }

    // Fills every widget from a copy of the program. A mode the rules correct is fixed in that
    // copy and also written back once, with loading_ lowered only for that write.
    void load() override {
        LoadGuard guard(loading_);
        tagProgramBody p = element()->program;
        if (ProgramPaneRules::NormaliseMode(p)) {
            loading_ = false;
            write([](tagPrgItem& e) { ProgramPaneRules::NormaliseMode(e.program); });
            loading_ = true;
        }
        name_->setText(FromScreenBytes(FieldText(p.PRGNAME), screen()));
        clear_->setChecked(ProgramPaneRules::ClearsPreviousDisplay(p));
        image_->setText(QString::fromLocal8Bit(FieldText(p.BACKGRD)));
        mode_->setCurrentIndex(p.SHOWMODE);
        (ProgramPaneRules::UsesPlayTime(p) ? playTime_ : repeat_)->setChecked(true);
        loops_->setShown(ProgramPaneRules::ClampLoopCount(p.LOOPCNT));
        seconds_->setShown(ProgramPaneRules::PlayTimeShown(p));
        period_->setChecked(ProgramPaneRules::PeriodOn(p));
        for (int d = 0; d < 7; ++d)
            days_[d]->setChecked(ProgramPaneRules::WeekDay(p, d));
        // TIMESCH holds the hour in the high byte and the minute in the low byte, so 0x0A1E reads
        // as 10:30. Out-of-range parts are clamped to 23 and 59 so the QTime stays valid.
        begin_->setTime(QTime(std::min(p.TIMESCH[1] >> 8, 23), std::min(p.TIMESCH[1] & 0xFF, 59)));
        end_->setTime(QTime(std::min(p.TIMESCH[2] >> 8, 23), std::min(p.TIMESCH[2] & 0xFF, 59)));
        // A program with no windows still shows the first item.
        windows_->setCurrentIndex(std::clamp(WindowCount(), 1, kMaxWindowsPerProgram) - 1);
        enableRows();
    }
    QString kindName() const override { return QStringLiteral("program"); }

private:
    // Counts the window entries that follow the program in the flat list. It stops at the next
    // entry whose level is at most LEVEL_PROGRAM. With a program at 3 followed by an area, an
    // item, an area and then a program, the count is 2.
    int WindowCount() const {
        const PlayList& list = doc_.List();
        int n = 0;
        for (std::size_t i = static_cast<std::size_t>(index_) + 1; i < list.size(); ++i) {
            if (list[i].level <= LEVEL_PROGRAM) break;
            n += list[i].level == LEVEL_AREA;
        }
        return n;
    }
    // Greys out the entry of the unused play mode, and the day and time widgets while the period
    // is off.
    void enableRows() {
        loops_->setEnabled(repeat_->isChecked());
        seconds_->setEnabled(playTime_->isChecked());
        const bool on = period_->isChecked();
        for (QCheckBox* d : days_)
            d->setEnabled(on);
        begin_->setEnabled(on);
        end_->setEnabled(on);
    }

    QLineEdit* name_;
    QCheckBox* clear_;
    QLineEdit* image_;
    QComboBox* mode_;
    QRadioButton* repeat_;
    QRadioButton* playTime_;
    NumberEntry* loops_;
    NumberEntry* seconds_;
    QCheckBox* period_;
    QCheckBox* days_[7];
    QTimeEdit* begin_;
    QTimeEdit* end_;
    QComboBox* windows_;
};

// Picks a translated name by the border type that BorderFromByte takes from the stored byte.
QString BorderName(std::uint8_t border) {
    static const char* names[] = {"No border", "Border A", "Border B", "Border C", "Border D"};
    return T(names[BorderFromByte(border).type]);
}

// Edits a window's name, waiting behaviour, border and geometry, with the geometry kept to the
// rules for the screen's size.
class WindowPane : public PropertyPane {
public:
    WindowPane(CPrgListDoc& doc, int index, const PaneServices& s, QWidget* parent)
        : PropertyPane(doc, index, s, parent) {
        const tagScreenInfo* sc = screen();
        // Without a screen, the rules are built for a 0 by 0 screen.
        rules_ = WindowGeometryRules(sc ? sc->WIDTH : 0, sc ? sc->HEIGHT : 0);
        auto* grid = new QGridLayout(this);
        int row = 0;
        name_ = new QLineEdit;
        name_->setObjectName(QStringLiteral("name"));
        name_->setMaxLength(static_cast<int>(kMaxAreaName));
        grid->addWidget(new QLabel(T("Name")), row, 0);
        grid->addWidget(name_, row++, 1, 1, 4);
        waiting_ = new QComboBox;
        waiting_->setObjectName(QStringLiteral("waiting"));
        waiting_->addItems({T("Still"), T("Loop"), T("Hide")});
        grid->addWidget(new QLabel(T("Waiting")), row, 0);
        grid->addWidget(waiting_, row++, 1);
        border_ = new QPushButton;
        border_->setObjectName(QStringLiteral("border"));
        grid->addWidget(new QLabel(T("Border")), row, 0);
        grid->addWidget(border_, row++, 1);
        const char* labels[] = {"Left", "Top", "Width", "Height"};
        for (int i = 0; i < 4; ++i) {
            // The entry's corrector shows what the rules would make of a typed value for that one
            // field.
            entries_[i] = new NumberEntry([this, i](int v) { return corrected(i, v); });
            entries_[i]->setObjectName(QString::fromLatin1(labels[i]).toLower());
            // i / 2 gives the row and i % 2 the column pair: Left and Top share the first row,
            // Width and Height the second.
            grid->addWidget(new QLabel(T(labels[i])), row + i / 2, (i % 2) * 2);
            grid->addWidget(entries_[i], row + i / 2, (i % 2) * 2 + 1);
            connect(entries_[i], &NumberEntry::accepted, this, [this, i](int v) {
                // The rules may move other fields as well, so the whole geometry is stored and all
                // four entries are refreshed.
                const WindowGeometry g = apply(i, v);
                write([g](tagPrgItem& e) { StoreGeometry(e.area, g); });
                showGeometry(g);
            });
        }
        row += 2;
        auto* note = new QLabel(T("(Attention: Value of left & width should be multiple of 8)"));
        note->setWordWrap(true);
        grid->addWidget(note, row++, 0, 1, 4);
        grid->setRowStretch(row, 1);
        grid->setColumnStretch(4, 1); // the entries keep their width

        connect(name_, &QLineEdit::editingFinished, this, [this] {
            const std::string bytes = ToScreenBytes(name_->text(), screen(), nullptr, kMaxAreaName);
            write([&bytes](tagPrgItem& e) { SetFieldText(e.area.AREANAME, bytes); });
            name_->setText(FromScreenBytes(bytes, screen())); // what was stored
        });
        // The index is stored as WAITTYPE: 0 Still, 1 Loop, 2 Hide.
        connect(waiting_, &QComboBox::activated, this, [this](int w) {
            write([w](tagPrgItem& e) { e.area.WAITTYPE = static_cast<std::uint8_t>(w); });
        });
        connect(border_, &QPushButton::clicked, this, [this] {
            const tagAreaBody& a = element()->area;
            // The dialog starts from the stored border and the window's size; cancelling leaves
            // the element unchanged.
            BorderSelectorDialog dialog(a.BORDER, QSize(a.WIDTH, a.HEIGHT), this);
            if (dialog.exec() != QDialog::Accepted) return;
            const std::uint8_t b = dialog.border();
            write([b](tagPrgItem& e) { e.area.BORDER = b; });
            border_->setText(BorderName(b));
        });
    }

    void load() override {
        LoadGuard guard(loading_);
        const tagAreaBody& a = element()->area;
        name_->setText(FromScreenBytes(FieldText(a.AREANAME), screen()));
        // Stored values above 2 are shown as Hide.
        waiting_->setCurrentIndex(std::min<int>(a.WAITTYPE, 2));
        border_->setText(BorderName(a.BORDER));
        showGeometry(GeometryOf(a));
    }
    QString kindName() const override { return QStringLiteral("window"); }

private:
    // Works from the stored geometry, not from the shown entries, so each correction is judged
    // against what the element holds.
    WindowGeometry apply(int field, int v) const {
        const WindowGeometry g = GeometryOf(element()->area);
        switch (field) {
        case 0:
            return rules_.SetLeft(g, v);
        case 1:
            return rules_.SetTop(g, v);
        case 2:
            return rules_.SetWidth(g, v);
        default:
            return rules_.SetHeight(g, v);
        }
    }
    // Runs apply and keeps only the value of the edited field.
    int corrected(int field, int v) const {
        const WindowGeometry g = apply(field, v);
        return field == 0 ? g.left : field == 1 ? g.top : field == 2 ? g.width : g.height;
    }
    void showGeometry(const WindowGeometry& g) {
        entries_[0]->setShown(g.left);
        entries_[1]->setShown(g.top);
        entries_[2]->setShown(g.width);
        entries_[3]->setShown(g.height);
    }

    WindowGeometryRules rules_{0, 0};
    QLineEdit* name_;
    QComboBox* waiting_;
    QPushButton* border_;
    NumberEntry* entries_[4];
};

} // namespace

std::unique_ptr<PropertyPane> makeEmptyPane(CPrgListDoc& d, int i, const PaneServices& s,
                                            QWidget* p) {
    return std::make_unique<EmptyPane>(d, i, s, p);
}
std::unique_ptr<PropertyPane> makeProgramPane(CPrgListDoc& d, int i, const PaneServices& s,
                                              QWidget* p) {
    return std::make_unique<ProgramPane>(d, i, s, p);
}
std::unique_ptr<PropertyPane> makeWindowPane(CPrgListDoc& d, int i, const PaneServices& s,
                                             QWidget* p) {
    return std::make_unique<WindowPane>(d, i, s, p);
}

} // namespace lumivo::ui
