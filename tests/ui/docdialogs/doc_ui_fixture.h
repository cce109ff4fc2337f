#pragma once
// A data folder with a screen table and a document over it whose messages appear as message
// boxes, as in the program, so the tests answer them through the modal driver.
#include "dialog_driver.h"
#include "document_fixture.h"
#include "playbill/document/prg_list_doc.h"
#include "ui/docdialogs/docdialogs.h"

#include <QString>
#include <memory>
#include <string>
#include <vector>

namespace lumivo::test {

class DocUi {
public:
    explicit DocUi(const Screens& specs = {ScreenSpec{}});

    // The working file of screen i and the schedule beside it.
    std::string working(int i) const { return doc->WorkingFile(i); }
    std::string schedule(int i) const;
    // Services whose file chooser answers with the queued names (empty = cancel), and whose
    // today is 2024-01-01.
    ui::DocDialogServices services();
    void chooseNext(const QString& path) { chosen_.push_back(path); }
    // Titles the chooser was asked with.
    const std::vector<QString>& chooserTitles() const { return titles_; }

    TempDir dir;
    ui::MessageBoxSink sink;
    std::unique_ptr<CPrgListDoc> doc;

private:
    std::vector<QString> chosen_;
    std::vector<QString> titles_;
};

// Writes a playbill for a screen of the given size to `path` (three programs, the second with
// two windows), with a schedule beside it when `withSchedule`.
void writePlaybillFor(const ScreenSpec& screen, const std::string& path, bool withSchedule);

} // namespace lumivo::test
