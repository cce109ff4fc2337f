#pragma once
// The property panes beside the playbill tree: one pane for the selected element (program,
// window or play item of a kind). The main window owns one PropertyPaneHost:
//
//     auto* host = new lumivo::ui::PropertyPaneHost(doc, {}, parent);
//     // on every selection change of the tree:
//     host->showElement(doc.Selection());
//     // after every change a pane wrote (document already marked modified):
//     connect(host, &PropertyPaneHost::elementChanged, [&](int index) {
//         relabel the tree item of `index` (ElementLabel); start the item preview of `index`;
//     });
//
// A pane writes each accepted change at once through CPrgListDoc::modifyElement (or the
// document's structural edit for a window count or a kind change) and then emits
// elementChanged. When a change turned the item into another kind the host shows the new
// kind's pane itself before emitting.
#include <QWidget>
#include <functional>
#include <memory>

class QPushButton;

namespace lumivo {
class CPrgListDoc;
}

namespace lumivo::ui {

class PropertyPane;

// What the panes need from outside besides the document; tests replace the file chooser.
struct PaneServices {
    // Asks for a file to open (`filter` in Qt form); empty = cancelled. Empty function: the
    // standard file dialog.
    std::function<QString(QWidget* parent, const QString& filter)> chooseFile;
    // Asks for a file to save to; empty = cancelled.
    std::function<QString(QWidget* parent, const QString& filter)> chooseSaveFile;
    // Opens a file with the system's program ("open" button of the picture pane).
    std::function<void(const QString& path)> openExternally;
    // "&Copy from ..." and "Layo&ut" of the program pane (the tree editor's dialogs); true
    // when the document changed. Empty: the buttons are disabled.
    std::function<bool(QWidget* parent)> copyProgramFrom;
    std::function<bool(QWidget* parent)> chooseLayout;
    // "&Copy from ..." above a window's or play item's pane: the element of another screen
    // (or of this playbill) in place of the selected one; true when the document changed.
    // Empty: the button is not shown.
    std::function<bool(QWidget* parent)> copyFromScreen;
    // The computer's offset from UTC in minutes, for the clock's "Adjust Clock Time" dialog.
    // Empty: the system's.
    std::function<int()> utcOffsetMinutes;
    // Animated effect samples next to the effect list (off in benchmarks of the pane switch).
    bool effectSamples = true;
};

class PropertyPaneHost : public QWidget {
    Q_OBJECT
public:
    PropertyPaneHost(CPrgListDoc& doc, PaneServices services, QWidget* parent = nullptr);
    ~PropertyPaneHost() override;

    // Shows the pane of the element at `index` (-1 or an index outside the list: the empty
    // pane) and fills it from the element.
    void showElement(int index);
    int shownIndex() const { return index_; }
    // The pane shown (never null after showElement).
    PropertyPane* pane() const { return pane_; }
    // "&Copy from ..." of windows and play items (hidden for the other panes).
    QPushButton* copyFromButton() const { return copyFrom_; }

signals:
    // A change was written to the element at `index` and the document marked modified.
    void elementChanged(int index);

private:
    void onPaneChanged(int index, bool kindChanged);

    CPrgListDoc& doc_;
    PaneServices services_;
    QWidget* copyBar_ = nullptr;
    QPushButton* copyFrom_ = nullptr;
    PropertyPane* pane_ = nullptr;
    int index_ = -1;
};

// The pane for one element, made without a host (tests, screenshots).
std::unique_ptr<PropertyPane> createPropertyPane(CPrgListDoc& doc, int index,
                                                 const PaneServices& services,
                                                 QWidget* parent = nullptr);

} // namespace lumivo::ui
