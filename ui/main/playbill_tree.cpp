/*
 * Shows the document's element list as a tree and turns the user's selections, context-menu
 * requests and drags into signals or document commands. rebuild() makes one node per list element
 * in list order and keeps them in nodes_, so element index and node map both ways: by nodes_ one
 * way, and by the index stored in each node the other. rebuilding_ is set around every
 * programmatic change of the current node, so only the user's own choices emit elementChosen. A
 * drop never lets Qt move nodes. It turns into a count of the document's MoveUp or MoveDown
 * commands, and that later rebuilds the tree.
 */
#include "ui/main/playbill_tree.h"

#include "playbill/document/prg_list_doc.h"

#include <QDropEvent>
#include <QHeaderView>
#include <QPainter>

namespace lumivo {

namespace {

// The item data role that holds a node's element index in the document's list.
constexpr int kIndexRole = Qt::UserRole + 1;

// Element labels are bytes of the screen's character set; UTF-8 shows as it is, anything else
// at least shows its ASCII.
QString labelText(const std::string& bytes) {
    // Bytes that are not valid UTF-8 decode with replacement characters. They are then read as
    // Latin-1 instead, which maps every byte to one character, so the ASCII parts stay readable.
    QString s = QString::fromUtf8(bytes);
    if (s.contains(QChar::ReplacementCharacter)) s = QString::fromLatin1(bytes);
    return s;
}

QPixmap levelPixmap(int level, bool selected, qreal dpr) {
    const int side = 16;
    // The pixmap is side × dpr device pixels and is tagged with dpr, so at dpr 2 a 32×32 image is
    // drawn at 16×16 logical size.
    QPixmap pm(QSize(side, side) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = selected ? QColor(255, 255, 255) : QColor(40, 40, 40);
    p.setPen(QPen(ink, 1.2));
    switch (level) {
    case LEVEL_PROGRAM: // a sign board
        p.setBrush(selected ? QColor(90, 160, 255) : QColor(40, 110, 210));
        p.drawRoundedRect(QRectF(1.5, 3.5, 13, 9), 2, 2);
        break;
    case LEVEL_AREA: // a window frame
        p.setBrush(selected ? QColor(120, 230, 120) : QColor(60, 170, 60));
        p.drawRect(QRectF(2.5, 2.5, 11, 11));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(5.5, 5.5, 5, 5));
        break;
    default: // a play item
        p.setBrush(selected ? QColor(255, 230, 110) : QColor(230, 180, 30));
        p.drawEllipse(QRectF(3.5, 3.5, 9, 9));
        break;
    }
    return pm;
}

QIcon levelIcon(int level) {
    QIcon icon;
    // Pixmaps at scale 1 and 2 let the icon pick a sharp one on both normal and high-density
    // screens. The selected variant draws with light ink over brighter fills.
    for (qreal dpr : {1.0, 2.0}) {
        icon.addPixmap(levelPixmap(level, false, dpr), QIcon::Normal);
        icon.addPixmap(levelPixmap(level, true, dpr), QIcon::Selected);
    }
    return icon;
}

} // namespace

PlaybillTree::PlaybillTree(CPrgListDoc& doc, QWidget* parent) : QTreeWidget(parent), doc_(doc) {
    setObjectName("playbillTree");
    setHeaderHidden(true);
    setColumnCount(1);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::InternalMove);
    setUniformRowHeights(true);
    connect(this, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* now, QTreeWidgetItem*) {
                // Ignores changes made while rebuilding or in showSelection, and the null current
                // item left by clear().
                if (rebuilding_ || !now) return;
                emit elementChosen(indexOf(now));
            });
    connect(this, &QWidget::customContextMenuRequested, this, [this](QPoint at) {
        if (QTreeWidgetItem* node = itemAt(at)) {
            // Right-clicking a node makes it current first, so the menu acts on that node. The
            // menu is still asked for when the click hits empty space.
            if (node != currentItem()) setCurrentItem(node);
        }
        emit contextMenuAsked(viewport()->mapToGlobal(at));
    });
}

int PlaybillTree::indexOf(const QTreeWidgetItem* node) {
    return node ? node->data(0, kIndexRole).toInt() : -1;
}

QTreeWidgetItem* PlaybillTree::nodeOf(int index) const {
    if (index < 0 || index >= static_cast<int>(nodes_.size())) return nullptr;
    return nodes_[static_cast<size_t>(index)];
}

void PlaybillTree::rebuild() {
    rebuilding_ = true;
    setUpdatesEnabled(false);
    clear();
    nodes_.clear();
    const PlayList& list = doc_.List();
    nodes_.reserve(list.size());
    // Built once on first use and shared by every later rebuild.
    static const QIcon icons[3] = {levelIcon(LEVEL_PROGRAM), levelIcon(LEVEL_AREA),
                                   levelIcon(LEVEL_ACTOR)};
    QTreeWidgetItem* program = nullptr;
    QTreeWidgetItem* window = nullptr;
    QList<QTreeWidgetItem*> top;
    for (size_t i = 0; i < list.size(); ++i) {
        const tagPrgItem& e = list[i];
        QTreeWidgetItem* node = nullptr;
        if (e.level == LEVEL_PROGRAM) {
            node = new QTreeWidgetItem;
            top.append(node);
            program = node;
            window = nullptr;
        } else if (e.level == LEVEL_AREA && program) {
            node = new QTreeWidgetItem(program);
            window = node;
        } else if (window) {
            node = new QTreeWidgetItem(window);
        } else {
            node = new QTreeWidgetItem; // a list the document would refuse; shown flat
            top.append(node);
        }
        node->setText(0, labelText(ElementLabel(e)));
        node->setIcon(0, icons[e.level == LEVEL_PROGRAM ? 0 : e.level == LEVEL_AREA ? 1 : 2]);
        // Stores the list index so indexOf can map a node back to its element.
        node->setData(0, kIndexRole, static_cast<int>(i));
        node->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled |
                       Qt::ItemIsDropEnabled);
        nodes_.push_back(node);
    }
    addTopLevelItems(top);
    expandAll();
    setUpdatesEnabled(true);
    rebuilding_ = false;
    // When the document has no selection but elements exist, element 0 is selected through the
    // document, so the tree and the document agree.
    int selection = doc_.Selection();
    if (selection < 0 && !list.empty()) {
        doc_.Select(0);
        selection = doc_.Selection();
    }
    showSelection(selection);
}

void PlaybillTree::relabel() {
    const PlayList& list = doc_.List();
    // A changed element count means the structure changed, so the labels cannot be matched one to
    // one and a full rebuild runs instead.
    if (list.size() != nodes_.size()) return rebuild();
    for (size_t i = 0; i < list.size(); ++i)
        nodes_[i]->setText(0, labelText(ElementLabel(list[i])));
}

void PlaybillTree::showSelection(int index) {
    QTreeWidgetItem* node = nodeOf(index);
    if (!node || node == currentItem()) return;
    // Guarded like a rebuild, so following the document's selection does not send elementChosen
    // back to it.
    rebuilding_ = true;
    setCurrentItem(node);
    scrollToItem(node);
    rebuilding_ = false;
}

int PlaybillTree::dropSteps(int from, int to) const {
    const PlayList& list = doc_.List();
    if (from < 0 || to < 0 || from == to) return 0;
    int steps = 0;
    // Walks forward from `from` through its siblings, counting steps until `to` is reached. The
    // walk ends when NextSibling gives a negative index. If siblings sit at indexes 1, 4 and 7,
    // then 1→7 gives 2 and 7→1 gives -2 from the backward walk. A target that is not a sibling
    // gives 0.
    for (std::ptrdiff_t i = from; i >= 0;) {
        i = NextSibling(list, static_cast<size_t>(i));
        ++steps;
        if (i == to) return steps;
    }
    steps = 0;
    for (std::ptrdiff_t i = from; i >= 0;) {
        i = PreviousSibling(list, static_cast<size_t>(i));
        --steps;
        if (i == to) return steps;
    }
    return 0;
}

void PlaybillTree::dragEnterEvent(QDragEnterEvent* event) {
    // Only drags started in this tree are taken, and none while the editing lock says no.
    if (event->source() != this || (allowed_ && !allowed_())) return event->ignore();
    QTreeWidget::dragEnterEvent(event);
}

void PlaybillTree::dragMoveEvent(QDragMoveEvent* event) {
    const int from = indexOf(currentItem());
    // Both indexes come from the nodes: the dragged node is the current one, and the target is the
    // node under the cursor, or -1 over empty space.
    const int to = indexOf(itemAt(event->position().toPoint()));
    // Refuses a target that is not a sibling of the dragged element, so the drop indicator only
    // shows where moveOnto will act.
    if (event->source() != this || (allowed_ && !allowed_()) || dropSteps(from, to) == 0)
        return event->ignore();
    event->acceptProposedAction();
}

void PlaybillTree::dropEvent(QDropEvent* event) {
    // Qt's own move would change the nodes behind the document's back: the document moves.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    const int from = indexOf(currentItem());
    const int to = indexOf(itemAt(event->position().toPoint()));
    // The moves rebuild the nodes: run them after the drag has let go of its node.
    QMetaObject::invokeMethod(
        this, [this, from, to] { moveOnto(from, to); }, Qt::QueuedConnection);
}

bool PlaybillTree::moveOnto(int from, int to) {
    const int steps = dropSteps(from, to);
    if (steps == 0 || (allowed_ && !allowed_())) return false;
    doc_.Select(from);
    // Each command moves the selected element one sibling position. The loop stops at the first
    // refused move, and elementMoved is still emitted after it.
    for (int n = 0; n < std::abs(steps); ++n)
        if (!doc_.RunCommand(steps > 0 ? EditCommand::MoveDown : EditCommand::MoveUp)) break;
    emit elementMoved();
    return true;
}

} // namespace lumivo
