/*
 * Builds a one-screen document with a property pane host over it, and gives the tests fields that
 * stand in for the host's dialogs. Each service lambda captures `this` and reads its field when it
 * is called, so a test can change `nextFile`, `layout` or `copyFrom` at any point after
 * construction. `addItem` and `show` both leave the document unmodified with no recorded signals.
 * Because of that, `expectAnnounced` sees only what the tested change did.
 */
#include "pane_fixture.h"

#include "dialog_driver.h"

#include <QTest>
#include <gtest/gtest.h>

namespace lumivo::test {

PaneFixture::PaneFixture(const Screens& screens) : docs(screens) {
    app();
    services.effectSamples = true;
    // An empty `nextFile` is passed through as is, and the panes treat that as a cancelled
    // chooser.
    services.chooseFile = [this](QWidget*, const QString&) { return nextFile; };
    services.utcOffsetMinutes = [this] { return utcOffsetMinutes; };
    services.chooseLayout = [this](QWidget*) { return layout ? layout() : false; };
    services.copyProgramFrom = [this](QWidget*) { return copyProgram ? copyProgram() : false; };
    services.copyFromScreen = [this](QWidget*) {
        // Every request is counted, including those answered "cancelled" because `copyFrom` is
        // empty.
        ++copyAsked;
        return copyFrom ? copyFrom() : false;
    };
    host = std::make_unique<ui::PropertyPaneHost>(doc(), services);
    host->resize(460, 640);
    // The spy is attached after the host exists and records each `elementChanged` together with
    // the index it carries.
    spy = std::make_unique<QSignalSpy>(host.get(), &ui::PropertyPaneHost::elementChanged);
}

int PaneFixture::addItem(std::uint16_t kind, const std::function<void(tagActorBody&)>& setup) {
    const int last = static_cast<int>(doc().List().size()) - 1;
    // The new item is inserted after the current last element and selected, so `Selection()` then
    // gives its index.
    EXPECT_EQ(doc().AddElement(LEVEL_ACTOR, last, Selecting::Select), 1) << doc().LastRefusal();
    const int at = doc().Selection();
    doc().modifyElement(at, [&](tagPrgItem& e) {
        e.actor.ACTTYPE = kind;
        // Only text and rich-text items keep a content block, and a text item gets a fresh default
        // block.
        if (kind != ACT_TEXT && kind != ACT_RICHTEXT) e.contentBlock.reset();
        if (kind == ACT_TEXT) e.contentBlock = std::make_unique<ContentBlock>(DefaultTextBlock(-1));
        if (kind == ACT_CLOCK || kind == ACT_TIMECOUNTER || kind == ACT_WORKCOUNTER) {
            // The three time kinds are first built as a clock with a fixed display mode, and are
            // then turned into the requested kind by `ConvertTimeItem`.
            e.actor.ACTTYPE = ACT_CLOCK;
            e.actor.SHOWMODE = 0x57F | 0x1000;
            ConvertTimeItem(e.actor, kind);
        }
        if (setup) setup(e.actor);
    });
    // Any writes made while building the item are forgotten, so the test starts from an unmodified
    // document.
    doc().SetModified(false);
    return at;
}

ui::PropertyPane* PaneFixture::show(int index) {
    doc().Select(index);
    host->showElement(index);
    host->show();
    // The signals and the modified flag are cleared after the pane is shown, so writes made while
    // building the pane are not counted as changes.
    spy->clear();
    doc().SetModified(false);
    return host->pane();
}

void PaneFixture::expectAnnounced(int index, int times) {
    EXPECT_TRUE(doc().IsModified());
    ASSERT_EQ(spy->count(), times);
    // The index is read from the most recent signal only; earlier signals are checked just by the
    // count.
    EXPECT_EQ(spy->back().at(0).toInt(), index);
    spy->clear();
    doc().SetModified(false);
}

void enter(QSpinBox* entry, const QString& text) {
    ASSERT_NE(entry, nullptr);
    entry->setFocus();
    // Select-all followed by Delete empties the entry before typing, so the typed text replaces
    // the old value rather than being appended to it.
    entry->selectAll();
    QTest::keyClick(entry, Qt::Key_Delete);
    QTest::keyClicks(entry, text);
    QTest::keyClick(entry, Qt::Key_Return);
}

} // namespace lumivo::test
