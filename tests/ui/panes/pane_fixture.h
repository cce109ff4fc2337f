#pragma once
// A document with one screen and a pane host over it, with helpers that add play items of a
// kind and type into the pane's entries as a user does.
#include "document_fixture.h"
#include "playbill/document/pane_rules.h"
#include "ui/panes/pane_base.h"
#include "ui/panes/panes.h"

#include <QSignalSpy>
#include <functional>
#include <memory>

namespace lumivo::test {

class PaneFixture {
public:
    explicit PaneFixture(const Screens& screens = {ScreenSpec{}});

    CPrgListDoc& doc() { return *docs.doc; }
    // Adds a play item at the end of the list and gives it `kind` and whatever `setup` sets;
    // returns its index (the document is then unmodified).
    int addItem(std::uint16_t kind, const std::function<void(tagActorBody&)>& setup = {});
    // Selects the element and shows its pane.
    ui::PropertyPane* show(int index);
    template <class W> W* find(const char* name) {
        return host->pane()->findChild<W*>(QString::fromLatin1(name));
    }
    const tagActorBody& actor(int index) { return doc().ElementAt(index)->actor; }
    // Everything a change must do: written (checked by the caller), document modified, one
    // more change announced for `index`.
    void expectAnnounced(int index, int times = 1);

    DocFixture docs;
    // What the file chooser answers next (empty: cancelled).
    QString nextFile;
    // The computer's zone the clock's time-zone dialog sees.
    int utcOffsetMinutes = 480;
    // What "Copy from ..." does in place of its dialog (nothing when empty), and how often it
    // was asked.
    std::function<bool()> copyFrom;
    // The program pane's "Layout" and "Copy from ..." in place of their dialogs.
    std::function<bool()> layout;
    std::function<bool()> copyProgram;
    int copyAsked = 0;
    ui::PaneServices services;
    std::unique_ptr<ui::PropertyPaneHost> host;
    std::unique_ptr<QSignalSpy> spy;
};

// Types `text` into a number entry and presses Enter.
void enter(QSpinBox* entry, const QString& text);

} // namespace lumivo::test
