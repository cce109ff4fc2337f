/*
 * Builds the document fixtures: DocUi writes a screen table into its own folder and opens a
 * CPrgListDoc on screen 0 whose messages go to a message-box sink. services() supplies a fixed
 * date and a file chooser fed from a queue. writePlaybillFor builds and saves a playbill from a
 * separate folder, so the caller's table and working files stay untouched.
 */
#include "doc_ui_fixture.h"

#include "playbill/playbill_file.h"

namespace lumivo::test {

DocUi::DocUi(const Screens& specs) {
    app();
    writeScreenTable(dir, specs);
    DocumentServices s;
    s.dataFolder = dir.path();
    s.messages = &sink;
    doc = std::make_unique<CPrgListDoc>(s, 0);
    doc->SwitchScreen(0);
}

std::string DocUi::schedule(int i) const {
    return SchedulePath(working(i));
}

ui::DocDialogServices DocUi::services() {
    ui::DocDialogServices s;
    s.today = [] { return ScheduleDate{2024, 1, 1}; };
    // Records every title asked with, then hands out queued answers front first. An empty queue
    // returns an empty string, which the commands treat as cancel.
    s.chooseFile = [this](QWidget*, ui::FileMode, const QString& title, const QString&) {
        titles_.push_back(title);
        if (chosen_.empty()) return QString();
        QString next = chosen_.front();
        chosen_.erase(chosen_.begin());
        return next;
    };
    return s;
}

void writePlaybillFor(const ScreenSpec& screen, const std::string& path, bool withSchedule) {
    TempDir other;
    writeScreenTable(other, {screen});
    NullMessageSink quiet;
    DocumentServices s;
    s.dataFolder = other.path();
    s.messages = &quiet;
    CPrgListDoc doc(s, 0);
    doc.SwitchScreen(0);
    // Starting from one program, this adds a second program, gives it two windows and adds a third
    // after it, which yields the shape PWIPWIWIPWI seen by the import tests.
    doc.AddElement(LEVEL_PROGRAM, 0, Selecting::Select);
    doc.SetWindowCount(2, nullptr);
    doc.AddElement(LEVEL_PROGRAM, doc.Selection(), Selecting::Select);
    if (withSchedule) giveSchedule(doc, "101");
    doc.OnSaveDocument(path);
}

} // namespace lumivo::test
