/*
 * Builds the property pane for one playbill element and hosts it beside the tree.
 * createPropertyPane picks a pane by the element's level and fills it with load().
 * PropertyPaneHost holds one such pane at a time and replaces it on each showElement. It forwards
 * the pane's changed signal as elementChanged, rebuilding the pane first when the change altered
 * the element's kind. Its Copy from bar is shown for windows and play items, and only when the
 * copyFromScreen service is set.
 */
#include "ui/panes/panes.h"

#include "ui/panes/pane_kinds.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace lumivo::ui {

std::unique_ptr<PropertyPane> createPropertyPane(CPrgListDoc& doc, int index,
                                                 const PaneServices& services, QWidget* parent) {
    const tagPrgItem* e = doc.ElementAt(index);
    std::unique_ptr<PropertyPane> pane;
    // A missing element and any level other than program, window or item both get the empty pane,
    // built with index -1.
    if (!e)
        pane = makeEmptyPane(doc, -1, services, parent);
    else if (e->level == LEVEL_PROGRAM)
        pane = makeProgramPane(doc, index, services, parent);
    else if (e->level == LEVEL_AREA)
        pane = makeWindowPane(doc, index, services, parent);
    else if (e->level == LEVEL_ACTOR)
        pane = makeItemPane(doc, index, services, parent);
    else
        pane = makeEmptyPane(doc, -1, services, parent);
    // The pane is filled before it is returned, so callers without a host also see the element's
    // values.
    pane->load();
    return pane;
}

PropertyPaneHost::PropertyPaneHost(CPrgListDoc& doc, PaneServices services, QWidget* parent)
    : QWidget(parent), doc_(doc), services_(std::move(services)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    copyBar_ = new QWidget;
    auto* bar = new QHBoxLayout(copyBar_);
    bar->setContentsMargins(6, 6, 6, 0);
    bar->addStretch();
    copyFrom_ = new QPushButton(T("&Copy from ..."));
    copyFrom_->setObjectName(QStringLiteral("copyFromScreen"));
    bar->addWidget(copyFrom_);
    layout->addWidget(copyBar_);
    copyBar_->hide();
    connect(copyFrom_, &QPushButton::clicked, this, [this] {
        if (!services_.copyFromScreen || !services_.copyFromScreen(this)) return;
        // The copy may be of another kind: its own pane, then the usual write-back.
        const int index = doc_.Selection();
        showElement(index);
        emit elementChanged(index);
    });
    showElement(-1);
}

PropertyPaneHost::~PropertyPaneHost() = default;

void PropertyPaneHost::showElement(int index) {
    if (pane_) {
        // A pane may be asking for this from inside one of its own handlers.
        pane_->hide();
        // Cuts the old pane's changed signal off from the host, so nothing it emits before its
        // deferred deletion reaches onPaneChanged.
        pane_->disconnect(this);
        pane_->deleteLater();
        pane_ = nullptr;
    }
    const tagPrgItem* e = doc_.ElementAt(index);
    // An index with no element is kept as -1, matching the empty pane that is built for it.
    index_ = e ? index : -1;
    copyBar_->setVisible(e && services_.copyFromScreen &&
                         (e->level == LEVEL_AREA || e->level == LEVEL_ACTOR));
    // Once the unique_ptr lets go, the host owns the pane as its Qt parent; the next showElement
    // deletes it.
    pane_ = createPropertyPane(doc_, index_, services_, this).release();
    layout()->addWidget(pane_);
    pane_->show(); // at once, not when the layout gets round to it
    connect(pane_, &PropertyPane::changed, this, &PropertyPaneHost::onPaneChanged);
}

void PropertyPaneHost::onPaneChanged(int index, bool kindChanged) {
    if (kindChanged) showElement(index);
    emit elementChanged(index);
}

} // namespace lumivo::ui
