#include "ui/panes/panes.h"

#include "ui/panes/pane_kinds.h"

#include <QTimer>
#include <QVBoxLayout>

namespace lumivo::ui {

std::unique_ptr<PropertyPane> createPropertyPane(CPrgListDoc& doc, int index,
                                                 const PaneServices& services, QWidget* parent) {
    const tagPrgItem* e = doc.ElementAt(index);
    std::unique_ptr<PropertyPane> pane;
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
    pane->load();
    return pane;
}

PropertyPaneHost::PropertyPaneHost(CPrgListDoc& doc, PaneServices services, QWidget* parent)
    : QWidget(parent), doc_(doc), services_(std::move(services)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    showElement(-1);
}

PropertyPaneHost::~PropertyPaneHost() = default;

void PropertyPaneHost::showElement(int index) {
    if (pane_) {
        // A pane may be asking for this from inside one of its own handlers.
        pane_->hide();
        pane_->disconnect(this);
        pane_->deleteLater();
        pane_ = nullptr;
    }
    index_ = doc_.ElementAt(index) ? index : -1;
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
