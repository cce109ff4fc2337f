#pragma once
// The base of every pane and the control rows the item panes share (effect, speed, stay,
// transparent colour, font). Each control validates through the rules of
// playbill/document/pane_rules.h and writes back through PropertyPane::write.
#include "playbill/document/prg_list_doc.h"
#include "ui/panes/panes.h"

#include <QDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QWidget>

class QComboBox;
class QLabel;
class QCheckBox;
class QGridLayout;
class QFontComboBox;
class QToolButton;
class QTimer;

namespace lumivo::ui {

class EffectSample;
struct BorderSampleState;

class PropertyPane : public QWidget {
    Q_OBJECT
public:
    PropertyPane(CPrgListDoc& doc, int index, const PaneServices& services, QWidget* parent);
    int index() const { return index_; }
    // Fills the controls from the element (and puts back stored values outside a list's range).
    virtual void load() = 0;
    // Kind name for screenshots and tests ("program", "window", "picture", ...).
    virtual QString kindName() const = 0;

signals:
    void changed(int index, bool kindChanged);

protected:
    const tagPrgItem* element() const { return doc_.ElementAt(index_); }
    const tagActorBody& actor() const { return element()->actor; }
    const tagScreenInfo* screen() const { return doc_.CurrentScreen(); }
    // Applies `change` to the element, marks the document modified and announces it; nothing
    // while the controls are being filled.
    template <class Change> void write(Change&& change) {
        if (loading_) return;
        if (doc_.modifyElement(index_, std::forward<Change>(change))) emit changed(index_, false);
    }
    void announceKindChange() { emit changed(index_, true); }
    // A change that gives the element another kind (or the tree another shape): the host then
    // shows the new pane; announced once.
    template <class Change> void convert(Change&& change) {
        if (!loading_ && doc_.modifyElement(index_, std::forward<Change>(change)))
            announceKindChange();
    }

    CPrgListDoc& doc_;
    int index_;
    const PaneServices& services_;
    bool loading_ = false;
};

// Filling controls without writing back.
class LoadGuard {
public:
    explicit LoadGuard(bool& flag) : flag_(flag), old_(flag) { flag_ = true; }
    ~LoadGuard() { flag_ = old_; }
    LoadGuard(const LoadGuard&) = delete;
    LoadGuard& operator=(const LoadGuard&) = delete;

private:
    bool& flag_;
    bool old_;
};

// A number entry whose accepted value goes through a correction: out-of-range entries are set to
// the nearest allowed value and shown corrected.
class NumberEntry : public QSpinBox {
    Q_OBJECT
public:
    using Correct = std::function<int(int)>;
    NumberEntry(Correct correct, QWidget* parent = nullptr);
    void setShown(int value);
signals:
    void accepted(int value);

protected:
    // An emptied entry counts as 0 (then corrected like any other number).
    void fixup(QString& input) const override;

private:
    Correct correct_;
    int last_ = 0;
};

// A button showing a colour (0x00BBGGRR) that offers a fixed palette.
class ColorButton : public QPushButton {
    Q_OBJECT
public:
    ColorButton(const QString& text, QWidget* parent = nullptr);
    void setPalette(std::vector<std::uint32_t> colors) { colors_ = std::move(colors); }
    void setColor(std::uint32_t colorRef);
    std::uint32_t color() const { return color_; }
    // Chooses a colour as the user's pick would.
    void choose(std::uint32_t colorRef);
signals:
    void chosen(std::uint32_t colorRef);

private:
    std::vector<std::uint32_t> colors_;
    std::uint32_t color_ = 0;
};

// The shared rows of the item panes.
class ItemPane : public PropertyPane {
    Q_OBJECT
public:
    using PropertyPane::PropertyPane;
    QComboBox* effectList() const { return effect_; }
    NumberEntry* speedEntry() const { return speed_; }
    NumberEntry* stayEntry() const { return stay_; }
    QLabel* stayLabel() const { return stayLabel_; }
    QLabel* stayUnit() const { return stayUnit_; }
    QCheckBox* transparentBox() const { return transparent_; }
    ColorButton* transparentColor() const { return transparentColor_; }
    EffectSample* effectSample() const { return sample_; }

protected:
    // Each adds its label and controls as a row of `grid`.
    void addEffectRow(QGridLayout* grid, int row);
    void addSpeedRow(QGridLayout* grid, int row);
    void addStayRow(QGridLayout* grid, int row);
    // withColor: the colour button of bits 4-6 beside the box.
    void addTransparentRow(QGridLayout* grid, int row, const QString& label, bool withColor);
    // Fills the shared rows present from the item.
    void loadCommon();
    void relabelStay();

    QComboBox* effect_ = nullptr;
    EffectSample* sample_ = nullptr;
    QToolButton* gallery_ = nullptr;
    NumberEntry* speed_ = nullptr;
    NumberEntry* stay_ = nullptr;
    QLabel* stayLabel_ = nullptr;
    QLabel* stayUnit_ = nullptr;
    QCheckBox* transparent_ = nullptr;
    ColorButton* transparentColor_ = nullptr;
};

// Font face, size, bold/italic/underline and colour of LOGFONT and FNTCOLOR.
class FontRow : public QWidget {
    Q_OBJECT
public:
    explicit FontRow(QWidget* parent = nullptr);
    void load(const tagLogFont& font, std::uint32_t color, const tagScreenInfo* screen);
    QFontComboBox* face() const { return face_; }
    QSpinBox* size() const { return size_; }
    QToolButton* bold() const { return bold_; }
    ColorButton* colorButton() const { return color_; }
signals:
    // The font or colour changed; apply() gives the new values.
    void edited();

public:
    void apply(tagLogFont& font, std::uint32_t& color) const;

private:
    QFontComboBox* face_;
    QSpinBox* size_;
    QToolButton* bold_;
    QToolButton* italic_;
    QToolButton* underline_;
    ColorButton* color_;
};

// "Border selector": the window's BORDER byte with a sample playing the chosen border.
class BorderSelectorDialog : public QDialog {
    Q_OBJECT
public:
    BorderSelectorDialog(std::uint8_t border, QSize areaSize, QWidget* parent = nullptr);
    ~BorderSelectorDialog() override;
    std::uint8_t border() const;
    QComboBox* typeList() const { return type_; }

private:
    void update();
    QComboBox* type_;
    QComboBox* direction_;
    QComboBox* speed_;
    QCheckBox* red_;
    QCheckBox* two_;
    QLabel* sample_;
    QTimer* timer_;
    QSize sampleSize_;
    std::uint32_t clockMs_ = 0;
    std::unique_ptr<BorderSampleState> state_;
};

QString Latin(std::string_view bytes);
QColor QColorOf(std::uint32_t colorRef);

} // namespace lumivo::ui
