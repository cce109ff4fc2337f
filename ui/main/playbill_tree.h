#pragma once
// The playbill tree: programs at the top, their windows under them, the windows' play items
// under those; one node per element of the document's list, in list order. Dragging a node
// onto one of its siblings moves it there through the document's moves.
#include <QTreeWidget>
#include <functional>

namespace lumivo {

class CPrgListDoc;

class PlaybillTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit PlaybillTree(CPrgListDoc& doc, QWidget* parent = nullptr);

    // Rebuilds every node from the list and selects the document's selection (the first
    // element when there is none).
    void rebuild();
    // Renews the labels after a relabelling without a structural change.
    void relabel();
    // Selects the node of an element without asking the document.
    void showSelection(int index);
    // The element index of a node; -1 for none.
    static int indexOf(const QTreeWidgetItem* node);
    QTreeWidgetItem* nodeOf(int index) const;
    // What a drop of element `from` onto element `to` does: a sibling is moved there through
    // the document's moves; anything else is refused.
    bool moveOnto(int from, int to);
    // Structural edits are refused while this says no (the editing lock).
    void setEditingAllowed(std::function<bool()> allowed) { allowed_ = std::move(allowed); }

signals:
    // The user chose the node of an element.
    void elementChosen(int index);
    void contextMenuAsked(QPoint globalPos);
    // A drag moved an element (the document changed).
    void elementMoved();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The sibling move distance from the dragged element to the target (0: not allowed).
    int dropSteps(int from, int to) const;

    CPrgListDoc& doc_;
    std::vector<QTreeWidgetItem*> nodes_;
    bool rebuilding_ = false;
    std::function<bool()> allowed_;
};

} // namespace lumivo
