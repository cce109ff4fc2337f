/*
 * Builds the two panes of text items, rich text and text mode, on a shared base whose mode list
 * switches an item between ACT_TEXT and ACT_RICHTEXT. The rich-text pane edits the item's RTF in a
 * QTextEdit, writes each change back as RTF in the screen's code page, and makes its toolbars
 * follow the format under the cursor. The text-mode pane turns one line of text into the item's
 * cells in the screen's character set. It reports the characters the set lacks and cuts text the
 * block cannot hold. Both panes fill their widgets in load() under loading_ and write each
 * accepted change at once.
 */
#include "playbill/document/pane_rules.h"
#include "render/rich/code_page.h"
#include "render/rich/rtf_reader.h"
#include "render/rich/rtf_writer.h"
#include "ui/panes/pane_kinds.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTextCharFormat>
#include <QTextEdit>
#include <QToolButton>

namespace lumivo::ui {

namespace {

// The mode list of both text panes: converts the item between text mode and image mode.
class TextItemPane : public ItemPane {
public:
    using ItemPane::ItemPane;

protected:
    // Row 0 is text mode (ACT_TEXT) and row 1 is image mode (ACT_RICHTEXT).
    void addModeList(QGridLayout* g, int row) {
        modeList_ = new QComboBox;
        modeList_->setObjectName(QStringLiteral("textMode"));
        modeList_->addItems({T("Text mode"), T("Image mode")});
        g->addWidget(new QLabel(T("Mode")), row, 0);
        g->addWidget(modeList_, row, 1);
        connect(modeList_, &QComboBox::activated, this, [this](int i) {
            const ActType kind = i == 0 ? ACT_TEXT : ACT_RICHTEXT;
            // Choosing the current mode again does nothing.
            if (kind == actor().ACTTYPE) return;
            // ChangeItemKind takes no index, so this pane's element is selected first. On success
            // the change is reported as a new kind; on failure the list goes back to the item's
            // kind.
            doc_.Select(index_);
            if (doc_.ChangeItemKind(kind))
                announceKindChange();
            else
                modeList_->setCurrentIndex(actor().ACTTYPE == ACT_TEXT ? 0 : 1);
        });
    }
    void loadModeList() {
        modeList_->setCurrentIndex(actor().ACTTYPE == ACT_TEXT ? 0 : 1);
        // Only screens of TYPE 6 or 7 may switch the mode; without a screen the list is disabled.
        modeList_->setEnabled(screen() && (screen()->TYPE == 6 || screen()->TYPE == 7));
    }
    QComboBox* modeList_ = nullptr;
};

// Makes a tool button with display text, an object name for lookup, and an optional checked state.
QToolButton* Tool(const QString& text, const char* name, bool checkable) {
    auto* b = new QToolButton;
    b->setText(text);
    b->setObjectName(QString::fromLatin1(name));
    b->setCheckable(checkable);
    return b;
}

// Edits a rich-text item: effect, speed and stay rows, the mode list, font toolbars, the RTF
// editor, TXT2IMG row settings, the compression flag and the transparent colour.
class RichTextPane : public TextItemPane {
public:
    RichTextPane(CPrgListDoc& doc, int index, const PaneServices& s, QWidget* parent)
        : TextItemPane(doc, index, s, parent) {
        auto* g = new QGridLayout(this);
        g->setColumnStretch(3, 1);
        int row = 0;
        addEffectRow(g, row++);
        addSpeedRow(g, row++);
        addStayRow(g, row++);
        addModeList(g, row++);

        auto* bar = new QHBoxLayout;
        face_ = new QFontComboBox;
        face_->setObjectName(QStringLiteral("fontFace"));
        // The family list is long; its widest name must not widen the pane.
        face_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        face_->setMinimumContentsLength(10);
        size_ = new QComboBox;
        size_->setObjectName(QStringLiteral("fontSize"));
        size_->setEditable(true);
        // These are offered sizes only. A size is read from the chosen item's text and ignored
        // unless it is a positive number.
        for (int p : {6, 7, 8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72})
            size_->addItem(QString::number(p));
        bold_ = Tool(QStringLiteral("B"), "bold", true);
        QFont bf = bold_->font();
        bf.setBold(true);
        bold_->setFont(bf);
        italic_ = Tool(QStringLiteral("I"), "italic", true);
        underline_ = Tool(QStringLiteral("U"), "underline", true);
        left_ = Tool(T("L"), "alignLeft", true);
        center_ = Tool(T("C"), "alignCenter", true);
        right_ = Tool(T("R"), "alignRight", true);
        text_ = new ColorButton(QStringLiteral("T"));
        text_->setObjectName(QStringLiteral("textColor"));
        back_ = new ColorButton(QStringLiteral("B"));
        back_->setObjectName(QStringLiteral("textBackground"));
        bk_ = new ColorButton(QStringLiteral("BK"));
        bk_->setObjectName(QStringLiteral("background"));
        // All three colour buttons offer the screen's colours.
        for (ColorButton* c : {text_, back_, bk_})
            c->setPalette(ScreenColors(screen()));
        // Two rows, so the pane fits the narrow slot beside the tree.
        bar->addWidget(face_, 1);
        bar->addWidget(size_);
        for (QWidget* w : std::initializer_list<QWidget*>{bold_, italic_, underline_})
            bar->addWidget(w);
        g->addLayout(bar, row++, 0, 1, 4);
        auto* bar2 = new QHBoxLayout;
        for (QWidget* w : std::initializer_list<QWidget*>{left_, center_, right_})
            bar2->addWidget(w);
        bar2->addSpacing(12);
        for (QWidget* w : std::initializer_list<QWidget*>{text_, back_, bk_})
            bar2->addWidget(w);
        bar2->addStretch();
        g->addLayout(bar2, row++, 0, 1, 4);
        // Starting colours of the text and highlight buttons; load does not reset them.
        text_->setColor(0x0000FF);
        back_->setColor(0x000000);

        editor_ = new QTextEdit;
        editor_->setObjectName(QStringLiteral("richText"));
        editor_->setAcceptRichText(true);
        editor_->setMinimumHeight(120);
        g->addWidget(editor_, row++, 0, 1, 4);
        g->setRowStretch(row - 1, 1);

        rowSpacing_ = new QCheckBox(T("Set row spacing"));
        rowSpacing_->setObjectName(QStringLiteral("rowSpacing"));
        rowHeight_ = new QComboBox;
        rowHeight_->setObjectName(QStringLiteral("rowHeight"));
        // Index i stands for row height kMinRow + i; the same offset is used when writing and when
        // loading.
        for (int r = RichTextPaneRules::kMinRow; r <= RichTextPaneRules::kMaxRow; ++r)
            rowHeight_->addItem(QString::number(r));
        yOffset_ = new QComboBox;
        yOffset_->setObjectName(QStringLiteral("yOffset"));
        // The index equals the Y offset, from 0 to kMaxYOffset.
        for (int y = 0; y <= RichTextPaneRules::kMaxYOffset; ++y)
            yOffset_->addItem(QString::number(y));
        auto* rows = new QHBoxLayout;
        rows->addWidget(rowSpacing_);
        rows->addWidget(rowHeight_);
        rows->addSpacing(12);
        rows->addWidget(new QLabel(T("Y-Offset")));
        rows->addWidget(yOffset_);
        rows->addStretch();
        g->addLayout(rows, row++, 0, 1, 4);
        compress_ = new QCheckBox(T("Compress image data"));
        compress_->setObjectName(QStringLiteral("compress"));
        g->addWidget(compress_, row++, 0, 1, 4);
        addTransparentRow(g, row++, T("Transparent color"), true);

        // Every edit rewrites the whole RTF. commit returns at once while loading, so filling the
        // editor is not written back.
        connect(editor_, &QTextEdit::textChanged, this, [this] { commit(); });
        // Moving into differently formatted text updates the font, size and style buttons.
        connect(editor_, &QTextEdit::currentCharFormatChanged, this,
                [this](const QTextCharFormat& f) { showFormat(f); });
        connect(editor_, &QTextEdit::cursorPositionChanged, this, [this] { showAlignment(); });
        connect(face_, &QFontComboBox::activated, this, [this](int r) {
            QTextCharFormat f;
            f.setFontFamilies({face_->itemText(r)});
            merge(f);
        });
        connect(size_, &QComboBox::activated, this, [this](int r) {
            bool ok = false;
            const double p = size_->itemText(r).toDouble(&ok);
            if (!ok || p <= 0) return;
            QTextCharFormat f;
            f.setFontPointSize(p);
            merge(f);
        });
        // clicked is used rather than toggled, so the setChecked calls in showFormat do not apply
        // formats again.
        connect(bold_, &QToolButton::clicked, this, [this](bool on) {
            QTextCharFormat f;
            f.setFontWeight(on ? QFont::Bold : QFont::Normal);
            merge(f);
        });
        connect(italic_, &QToolButton::clicked, this, [this](bool on) {
            QTextCharFormat f;
            f.setFontItalic(on);
            merge(f);
        });
        connect(underline_, &QToolButton::clicked, this, [this](bool on) {
            QTextCharFormat f;
            f.setFontUnderline(on);
            merge(f);
        });
        const std::pair<QToolButton*, Qt::Alignment> aligns[] = {
            {left_, Qt::AlignLeft}, {center_, Qt::AlignHCenter}, {right_, Qt::AlignRight}};
        for (auto [button, a] : aligns)
            connect(button, &QToolButton::clicked, this, [this, a = a] {
                editor_->setAlignment(a);
                showAlignment();
                commit();
            });
        connect(text_, &ColorButton::chosen, this, [this](std::uint32_t c) {
            QTextCharFormat f;
            f.setForeground(QColorOf(c));
            merge(f);
        });
        connect(back_, &ColorButton::chosen, this, [this](std::uint32_t c) {
            QTextCharFormat f;
            f.setBackground(QColorOf(c));
            merge(f);
        });
        // The item background is a stored field, not text formatting, so it is written directly
        // and the editor is tinted to match.
        connect(bk_, &ColorButton::chosen, this, [this](std::uint32_t c) {
            write([c](tagPrgItem& e) { e.actor.BGCOLOR = c; });
            showBackground();
        });
        connect(rowSpacing_, &QCheckBox::toggled, this, [this](bool on) {
            write([on](tagPrgItem& e) {
                // Row spacing, row height and Y offset share TXT2IMG; each With call returns it
                // with one setting replaced.
                e.actor.TXT2IMG = RichTextPaneRules::WithRowSpacingOn(e.actor.TXT2IMG, on);
            });
            rowHeight_->setEnabled(on);
        });
        connect(rowHeight_, &QComboBox::activated, this, [this](int i) {
            write([i](tagPrgItem& e) {
                e.actor.TXT2IMG = RichTextPaneRules::WithRowHeight(e.actor.TXT2IMG,
                                                                   i + RichTextPaneRules::kMinRow);
            });
        });
        connect(yOffset_, &QComboBox::activated, this, [this](int i) {
            write([i](tagPrgItem& e) {
                e.actor.TXT2IMG = RichTextPaneRules::WithYOffset(e.actor.TXT2IMG, i);
            });
        });
        // Stored in VWASTEXT as 1 or 0.
        connect(compress_, &QCheckBox::toggled, this,
                [this](bool on) { write([on](tagPrgItem& e) { e.actor.VWASTEXT = on ? 1 : 0; }); });
    }

    // As in the program pane, a TXT2IMG the rules normalise is fixed in the element once, before
    // anything is read.
    void load() override {
        LoadGuard guard(loading_);
        std::int32_t t = actor().TXT2IMG;
        if (RichTextPaneRules::Normalise(t)) {
            loading_ = false;
            write([](tagPrgItem& e) { RichTextPaneRules::Normalise(e.actor.TXT2IMG); });
            loading_ = true;
        }
        loadCommon();
        loadModeList();
        const tagActorBody& a = actor();
        // An item without a content block loads as empty RTF, and RTF that readRtf rejects leaves
        // the editor empty.
        const std::string rtf = element()->contentBlock
                                    ? RichTextPaneRules::RtfOf(*element()->contentBlock)
                                    : std::string();
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(rtf.data());
        if (!rich::readRtf(std::span<const std::uint8_t>(bytes, rtf.size()), *editor_->document())
                 .ok)
            editor_->clear();
        // The cursor moves to the end, so the toolbars show the format that new text would get.
        editor_->moveCursor(QTextCursor::End);
        showFormat(editor_->currentCharFormat());
        showAlignment();
        rowSpacing_->setChecked(RichTextPaneRules::RowSpacingOn(a.TXT2IMG));
        rowHeight_->setEnabled(rowSpacing_->isChecked());
        // The stored height minus kMinRow gives the list index, the reverse of the rowHeight_
        // handler.
        rowHeight_->setCurrentIndex(RichTextPaneRules::RowHeight(a.TXT2IMG) -
                                    RichTextPaneRules::kMinRow);
        yOffset_->setCurrentIndex(RichTextPaneRules::YOffset(a.TXT2IMG));
        compress_->setChecked(a.VWASTEXT != 0);
        showBackground();
    }
    QString kindName() const override { return QStringLiteral("richtext"); }

private:
    // Writes the box's document as the item's RTF.
    void commit() {
        if (loading_) return;
        rich::RtfWriteOptions options;
        // The RTF is written in the screen's code page.
        options.codePage = CodePageOfScreen(screen());
        const std::string rtf = rich::writeRtf(*editor_->document(), options);
        bool stored = false;
        write([&](tagPrgItem& e) {
            // The first edit creates a missing content block.
            if (!e.contentBlock) e.contentBlock = std::make_unique<ContentBlock>();
            stored = RichTextPaneRules::StoreRtf(*e.contentBlock, rtf);
        });
        // When StoreRtf reports failure the tooltip warns; the next successful store clears it.
        if (!stored)
            editor_->setToolTip(T("The text is too long; the last change was not stored."));
        else
            editor_->setToolTip(QString());
    }
    void merge(const QTextCharFormat& f) {
        QTextCursor c = editor_->textCursor();
        // With no selection, the format goes to the word under the cursor and, through
        // mergeCurrentCharFormat, to the text typed next.
        if (!c.hasSelection()) c.select(QTextCursor::WordUnderCursor);
        c.mergeCharFormat(f);
        editor_->mergeCurrentCharFormat(f);
        commit();
    }
    void showFormat(const QTextCharFormat& f) {
        // The two combos are blocked while they follow the format.
        const QSignalBlocker b1(face_), b2(size_);
        const QStringList families = f.fontFamilies().toStringList();
        if (!families.isEmpty()) face_->setCurrentFont(QFont(families.first()));
        // A point size of 0 means the format sets none, and the size box is left as it is.
        if (f.fontPointSize() > 0) size_->setCurrentText(QString::number(f.fontPointSize()));
        // Any weight from Bold up shows B as pressed.
        bold_->setChecked(f.fontWeight() >= QFont::Bold);
        italic_->setChecked(f.fontItalic());
        underline_->setChecked(f.fontUnderline());
    }
    void showAlignment() {
        const Qt::Alignment a = editor_->alignment();
        // Left shows whenever neither centre nor right is set, which includes justified text.
        left_->setChecked(!(a & (Qt::AlignHCenter | Qt::AlignRight)));
        center_->setChecked(a & Qt::AlignHCenter);
        right_->setChecked(a & Qt::AlignRight);
    }
    void showBackground() {
        bk_->setColor(actor().BGCOLOR);
        editor_->setStyleSheet(
            QStringLiteral("QTextEdit { background: %1; }").arg(QColorOf(actor().BGCOLOR).name()));
    }

    QFontComboBox* face_;
    QComboBox* size_;
    QToolButton *bold_, *italic_, *underline_, *left_, *center_, *right_;
    ColorButton *text_, *back_, *bk_;
    QTextEdit* editor_;
    QCheckBox* rowSpacing_;
    QComboBox* rowHeight_;
    QComboBox* yOffset_;
    QCheckBox* compress_;
};

// Edits a text-mode item as one line of characters stored as cells, with a cell size, line spacing
// and transparent colour.
class TextModePane : public TextItemPane {
public:
    TextModePane(CPrgListDoc& doc, int index, const PaneServices& s, QWidget* parent)
        : TextItemPane(doc, index, s, parent) {
        auto* g = new QGridLayout(this);
        g->setColumnStretch(3, 1);
        int row = 0;
        addSpeedRow(g, row++);
        addStayRow(g, row++);
        addEffectRow(g, row++);
        addModeList(g, row++);
        size_ = new QComboBox;
        size_->setObjectName(QStringLiteral("cellSize"));
        // Index i of the list is the size value that SetSizeBits writes into the cells.
        for (int d : TextModeRules::kSizeDots)
            size_->addItem(T("%1 dots").arg(d));
        g->addWidget(new QLabel(T("Font")), row, 0);
        g->addWidget(size_, row++, 1);
        text_ = new QLineEdit;
        text_->setObjectName(QStringLiteral("cells"));
        g->addWidget(text_, row++, 0, 1, 4);
        missing_ = new QLabel;
        missing_->setObjectName(QStringLiteral("missing"));
        missing_->setStyleSheet(QStringLiteral("color: #c00000;"));
        missing_->setWordWrap(true);
        g->addWidget(missing_, row++, 0, 1, 4);
        // Line spacing is accepted from 0 to 15.
        spacing_ = new NumberEntry([](int v) { return std::clamp(v, 0, 15); });
        spacing_->setObjectName(QStringLiteral("lineSpacing"));
        g->addWidget(new QLabel(T("Line spacing")), row, 0);
        g->addWidget(spacing_, row++, 1);
        addTransparentRow(g, row++, T("Transparent Color"), true);
        g->setRowStretch(row, 1);

        // textEdited fires only on user edits, not on setText, so load does not store the text
        // again.
        connect(text_, &QLineEdit::textEdited, this, [this](const QString& t) { storeText(t); });
        connect(size_, &QComboBox::activated, this, [this](int i) {
            write([i](tagPrgItem& e) {
                // Without a content block there are no cells to resize, and nothing is written.
                if (!e.contentBlock) return;
                auto cells = TextModeRules::Cells(*e.contentBlock);
                TextModeRules::SetSizeBits(cells, i);
                // The cells are stored back with the block's existing cell size.
                TextModeRules::StoreCells(*e.contentBlock, cells,
                                          TextModeRules::CellSize(*e.contentBlock));
            });
        });
        connect(spacing_, &NumberEntry::accepted, this, [this](int v) {
            write([v](tagPrgItem& e) {
                e.actor.TXT2IMG = TextModeRules::WithLineSpacing(e.actor.TXT2IMG, v);
            });
        });
    }

    void load() override {
        LoadGuard guard(loading_);
        loadCommon();
        loadModeList();
        std::vector<TextCell> cells;
        if (element()->contentBlock) cells = TextModeRules::Cells(*element()->contentBlock);
        text_->setText(FromScreenBytes(storedBytes(), screen()));
        // The size list shows the low three bits of the first cell's first attribute, or index 2
        // when there are no cells.
        size_->setCurrentIndex(cells.empty() ? 2 : cells.front().attr[0] & 7);
        spacing_->setShown(TextModeRules::LineSpacing(actor().TXT2IMG));
        // A warning from an earlier edit does not survive a reload.
        missing_->clear();
    }
    QString kindName() const override { return QStringLiteral("textmode"); }

private:
    void storeText(const QString& t) {
        QString missing;
        // Characters the screen set lacks are left out and named under the text.
        const std::string bytes = ToScreenBytes(t, screen(), &missing);
        missing_->setText(missing.isEmpty()
                              ? QString()
                              : T("Not in the controller font, left out: %1").arg(missing));
        // Whether the code page uses double-byte characters is passed to CellsForText together
        // with the encoded bytes.
        const bool dbcs = rich::isDoubleByteCodePage(CodePageOfScreen(screen()));
        bool cut = false;
        write([&](tagPrgItem& e) {
            if (!e.contentBlock)
                e.contentBlock = std::make_unique<ContentBlock>(DefaultTextBlock(-1));
            const auto old = TextModeRules::Cells(*e.contentBlock);
            auto cells = TextModeRules::CellsForText(old, bytes, dbcs);
            // A text longer than the block holds keeps the cells that fit, rather than none.
            const std::uint8_t cellSize = TextModeRules::CellSize(*e.contentBlock);
            // The cells that fit are the capacity minus 3 bytes, divided by 6 when the cell size
            // is 6 and by 3 otherwise. A 603-byte block of size 3 holds 200 cells, so 250 cells
            // become 200.
            const std::size_t fit = (e.contentBlock->capacity() - 3) / (cellSize == 6 ? 6 : 3);
            if (cells.size() > fit) {
                cells.resize(fit);
                cut = true;
            }
            TextModeRules::StoreCells(*e.contentBlock, cells, cellSize);
        });
        // After a cut, the line is reset to what was stored, with its signals blocked during the
        // reset.
        if (cut) {
            const QSignalBlocker block(text_);
            text_->setText(FromScreenBytes(storedBytes(), screen()));
        }
    }
    // The characters of the stored cells, in the screen's character set.
    std::string storedBytes() const {
        std::string bytes;
        if (!element()->contentBlock) return bytes;
        for (const TextCell& c : TextModeRules::Cells(*element()->contentBlock)) {
            // A non-zero lead byte comes first, giving the two bytes of a double-byte character.
            if (c.lead) bytes.push_back(static_cast<char>(c.lead));
            bytes.push_back(static_cast<char>(c.ch));
        }
        return bytes;
    }

    QComboBox* size_;
    QLineEdit* text_;
    QLabel* missing_;
    NumberEntry* spacing_;
};

} // namespace

std::unique_ptr<PropertyPane> makeRichTextPane(CPrgListDoc& d, int i, const PaneServices& s,
                                               QWidget* p) {
    return std::make_unique<RichTextPane>(d, i, s, p);
}
std::unique_ptr<PropertyPane> makeTextModePane(CPrgListDoc& d, int i, const PaneServices& s,
                                               QWidget* p) {
    return std::make_unique<TextModePane>(d, i, s, p);
}

} // namespace lumivo::ui
