// The schedule editor and its item dialog driven through their widgets, on a document in a
// temporary data folder: what reaches the ".rsh" file beside the working playbill.
#include "base/ini_store.h"
#include "doc_ui_fixture.h"
#include "read_only_folder.h"
#include "ui/docdialogs/schedule_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <filesystem>
#include <gtest/gtest.h>

namespace lumivo {
namespace {

using test::click;
using test::DocUi;

// A document of three programs whose working file exists.
void threePrograms(DocUi& ui) {
    ui.doc->AddElement(LEVEL_PROGRAM, 0, Selecting::Select);
    ui.doc->AddElement(LEVEL_PROGRAM, ui.doc->Selection(), Selecting::Select);
    ASSERT_TRUE(ui.doc->SaveWorking());
}

void pick(QComboBox* box, int value) {
    const int row = box->findData(value);
    ASSERT_GE(row, 0) << value;
    box->setCurrentIndex(row);
}

QStringList rowTexts(QTreeWidget* list, int row) {
    QStringList t;
    for (int c = 0; c < 5; ++c)
        t << list->topLevelItem(row)->text(c);
    return t;
}

TEST(ScheduleDialogs, AddedItemReachesTheScheduleFileOnOk) {
    DocUi ui;
    threePrograms(ui);
    // Removing the schedule file means any file read back at the end can only come from this run's
    // save on OK.
    std::filesystem::remove(ui.schedule(0));
    test::ModalDriver driver;
    QStringList shownRow;
    // Steps run in order, one for each modal dialog as it opens. The editor comes first, and the
    // item dialog opens inside its Add click.
    driver.then([&](QWidget* w) {
        auto* editor = qobject_cast<ui::ScheduleEditorDialog*>(w);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->windowTitle(), QStringLiteral("Edit playing schedule"));
        EXPECT_FALSE(editor->editButton()->isEnabled());
        EXPECT_FALSE(editor->deleteButton()->isEnabled());
        // The click returns only after the nested item dialog, handled by the second step, has
        // closed, so the new row is already in the list.
        click(editor->addButton()); // the item dialog is the next step
        ASSERT_EQ(editor->list()->topLevelItemCount(), 1);
        shownRow = rowTexts(editor->list(), 0);
        EXPECT_TRUE(editor->editButton()->isEnabled());
        click(test::okButton(editor));
    });
    driver.then([](QWidget* w) {
        auto* item = qobject_cast<ui::ScheduleItemDialog*>(w);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->windowTitle(), QStringLiteral("Playing schedule item"));
        // The defaults of "&Add": today to 2099-12-31, every day, every program.
        EXPECT_EQ(item->datePart(0, 0)->currentText(), QStringLiteral("2024"));
        EXPECT_EQ(item->datePart(1, 0)->currentText(), QStringLiteral("2099"));
        EXPECT_EQ(item->datePart(1, 1)->currentText(), QStringLiteral("12"));
        for (int d = 0; d < 7; ++d)
            EXPECT_TRUE(item->day(d)->isChecked()) << d;
        EXPECT_EQ(item->checkedLine()->text(), QStringLiteral("1, 2, 3"));
        // The grade box items carry their grade as item data, so pick chooses grade 2 by value,
        // not by row.
        pick(item->grade(), 2);
        // Clicking days 0 and 6 unchecks them and leaves 1 to 5. The row then shows "+_12345_",
        // with "_" for each unchecked day.
        click(item->day(0));
        click(item->day(6));
        // timePart(0, ...) is the begin time and timePart(1, ...) the end time. Index 0 is the
        // hour, which gives "08:00:00-18:00:00" in the row.
        pick(item->timePart(0, 0), 8);
        pick(item->timePart(1, 0), 18);
        // Unchecking program 2 updates the checked line at once. OK stays enabled because days
        // remain checked; ItemDialogChecks shows AND with no days refused.
        item->programs()->item(1)->setCheckState(Qt::Unchecked);
        EXPECT_EQ(item->checkedLine()->text(), QStringLiteral("1, 3"));
        EXPECT_TRUE(item->ok()->isEnabled());
        click(item->ok());
    });
    // After OK the command returns true; the next test shows it returning false on Cancel.
    ASSERT_TRUE(ui::runScheduleCommand(nullptr, *ui.doc, ui.services()));
    EXPECT_TRUE(driver.allStepsRun());
    EXPECT_TRUE(driver.unexpected().empty());
    EXPECT_EQ(shownRow,
              (QStringList{"2", "+_12345_", "2024.01.01-2099.12.31", "08:00:00-18:00:00", "1, 3"}));
    // The file beside the working playbill holds the entry, as a fresh schedule reads it.
    PlaySchedule read;
    // A fresh PlaySchedule reading the file proves the entry was written to disk, not only kept in
    // memory.
    read.LoadSchedule(ui.schedule(0));
    ASSERT_EQ(read.entryCount(), 1);
    EXPECT_EQ(read.programCount(), 3);
    // The entry holds the dates and times shown in the row as YYYYMMDD and HHMMSS pairs. It ends
    // in one flag per program, "101" for programs 1 and 3.
    EXPECT_EQ(read.entries()[0], "1200+_12345_2024010120991231080000180000101");
    // And the controller file made from the document's schedule carries it.
    std::string rsf;
    ASSERT_EQ(ui.doc->Schedule().BuildScheduleFile(rsf), PlaySchedule::FileStatus::Written);
    ASSERT_EQ(rsf.size(), 16u + 14u + 1u);
    EXPECT_EQ(static_cast<unsigned char>(rsf[16]), 0x21);
    EXPECT_EQ(static_cast<unsigned char>(rsf[17]), 0x3E);
    EXPECT_EQ(static_cast<unsigned char>(rsf[30]), 0xA0);
}

TEST(ScheduleDialogs, EditAndDeleteRowsThenCancelKeepsTheEntries) {
    DocUi ui;
    threePrograms(ui);
    test::giveSchedule(*ui.doc, "110");
    // This raw entry becomes row 1, whose texts the first step checks: grade 5, "^_1_____", and
    // 08:30 to 00:00.
    ui.doc->Schedule().AppendRawEntry("1500^_1_____2024010120991231083000000000001");
    ASSERT_TRUE(ui.doc->SaveWorking());
    // A snapshot of the file lets the test prove that Cancel writes nothing.
    const std::string before = test::readFile(ui.schedule(0));
    test::ModalDriver driver;
    driver.then([](QWidget* w) {
        auto* editor = qobject_cast<ui::ScheduleEditorDialog*>(w);
        ASSERT_EQ(editor->list()->topLevelItemCount(), 2);
        EXPECT_EQ(
            rowTexts(editor->list(), 1),
            (QStringList{"5", "^_1_____", "2024.01.01-2099.12.31", "08:30:00-00:00:00", "3"}));
        editor->list()->setCurrentItem(editor->list()->topLevelItem(1));
        // The edit step below picks grade 7 and confirms, so row 1 already shows 7, even though
        // the editor is cancelled later.
        click(editor->editButton()); // the item dialog is the next step
        EXPECT_EQ(editor->list()->topLevelItem(1)->text(0), QStringLiteral("7"));
        // Deleting the last row selects the one before it.
        click(editor->deleteButton());
        EXPECT_EQ(editor->list()->topLevelItemCount(), 1);
        // Selection falls back to index 0, the row before the deleted last one, so Delete stays
        // enabled.
        EXPECT_EQ(editor->editor().selection(), 0);
        EXPECT_TRUE(editor->deleteButton()->isEnabled());
        click(test::cancelButton(editor));
    });
    driver.then([](QWidget* w) {
        auto* item = qobject_cast<ui::ScheduleItemDialog*>(w);
        ASSERT_NE(item, nullptr);
        // The row read back: OR with Monday only, 08:30.
        EXPECT_EQ(item->timePart(0, 0)->currentText(), QStringLiteral("08"));
        EXPECT_EQ(item->timePart(0, 1)->currentText(), QStringLiteral("30"));
        // Relation index 1 is OR, which matches the "^" lead of the row's day text.
        EXPECT_EQ(item->relation()->currentIndex(), 1);
        EXPECT_TRUE(item->day(1)->isChecked());
        EXPECT_TRUE(item->ok()->isEnabled());
        EXPECT_EQ(item->checkedLine()->text(), QStringLiteral("3"));
        pick(item->grade(), 7);
        click(item->ok());
    });
    // Cancel makes the command return false. Both the document's schedule and its file keep the
    // two entries despite the edit and delete.
    EXPECT_FALSE(ui::runScheduleCommand(nullptr, *ui.doc, ui.services()));
    EXPECT_TRUE(driver.allStepsRun());
    EXPECT_EQ(ui.doc->Schedule().entryCount(), 2);
    EXPECT_EQ(test::readFile(ui.schedule(0)), before);
}

TEST(ScheduleDialogs, PlayAllBoxIsStoredAtOnceEvenOnCancel) {
    DocUi ui;
    threePrograms(ui);
    test::giveSchedule(*ui.doc, "111");
    // With attrib 7 the "play all" box opens checked.
    ui.doc->Schedule().setAttrib(7);
    test::ModalDriver driver;
    driver.then([](QWidget* w) {
        auto* editor = qobject_cast<ui::ScheduleEditorDialog*>(w);
        EXPECT_TRUE(editor->playAll()->isChecked());
        click(editor->playAll());
        click(test::cancelButton(editor));
    });
    // The return value is not checked; the point is that unchecking the box wrote attrib 0 into
    // the document before Cancel.
    ui::runScheduleCommand(nullptr, *ui.doc, ui.services());
    EXPECT_EQ(ui.doc->Schedule().attrib(), 0);
    EXPECT_EQ(ui.doc->Schedule().entryCount(), 1);
}

TEST(ScheduleDialogs, ItemDialogChecks) {
    // This test builds dialogs directly with no DocUi, so the application object is made here.
    test::app();
    struct Case {
        const char* name;
        ScheduleDate begin, end;
        bool orRelation;
        std::uint8_t days;
        bool ok;
        const char* message;
    };
    const Case cases[] = {
        {"end before begin",
         {2024, 5, 1},
         {2024, 4, 30},
         false,
         0x7F,
         false,
         "The end date less than the begin date"},
        {"end before today",
         {2023, 1, 1},
         {2023, 6, 30},
         false,
         0x7F,
         false,
         "The end date less than today"},
        {"AND without days", {2024, 1, 1}, {2099, 12, 31}, false, 0, false, ""},
        {"OR without days", {2024, 1, 1}, {2099, 12, 31}, true, 0, true, ""},
        // An entry without dates ends "before today" by the day-count rule.
        {"no dates at all", {}, {}, false, 0x02, false, "The end date less than today"},
    };
    for (const Case& c : cases) {
        ScheduleItemValues v;
        v.beginDate = c.begin;
        v.endDate = c.end;
        // The low seven bits are the days (0x7F checks all seven), and kWeekRelationOr adds the OR
        // relation. With OR and no days the item is still accepted.
        v.weekDays = static_cast<std::uint8_t>(c.days | (c.orRelation ? kWeekRelationOr : 0));
        v.programs = {true, false};
        // Today is fixed at 2024-01-01. That is why the 2023 range fails "less than today" while
        // the 2024 to 2099 ranges pass.
        ui::ScheduleItemDialog dialog(ScheduleItemRules::forEdit(v, {2024, 1, 1}), {"A", "B"});
        EXPECT_EQ(dialog.ok()->isEnabled(), c.ok) << c.name;
        EXPECT_EQ(dialog.message()->text(), QString::fromUtf8(c.message)) << c.name;
        // Only the "no dates at all" case has year 0, and it leaves the date boxes empty.
        if (c.begin.year == 0) {
            // Values outside a box's list leave it without a selection.
            EXPECT_EQ(dialog.datePart(0, 1)->currentIndex(), -1);
            EXPECT_EQ(dialog.datePart(0, 0)->currentText(), QString());
        }
    }
    // Typing a year into the year box is read as the year.
    ScheduleItemValues v;
    v.beginDate = {2024, 5, 1};
    v.endDate = {2024, 6, 1};
    v.weekDays = 0x7F;
    v.programs = {true};
    ui::ScheduleItemDialog dialog(ScheduleItemRules::forEdit(v, {2024, 1, 1}), {"A"});
    EXPECT_TRUE(dialog.ok()->isEnabled());
    // Typing into the editable year box is checked at once. End 2023-06-01 now lies before begin
    // 2024-05-01, which disables OK.
    dialog.datePart(1, 0)->setEditText(QStringLiteral("2023"));
    EXPECT_FALSE(dialog.ok()->isEnabled());
    EXPECT_EQ(dialog.message()->text(), QStringLiteral("The end date less than the begin date"));
}

TEST(ScheduleDialogs, RunschBlankDecidesTheProgramsAndIsWrittenBackOnCancel) {
    DocUi ui;
    threePrograms(ui);
    const auto ini = ui.dir / "Lumivox.ini";
    // "Runsch Blank=1" makes the item dialog open with no program checked, as the empty checked
    // line below shows.
    test::writeFile(ini, "[CUSTOM]\r\nRunsch Blank=1\r\n");
    IniStore settings(ini);
    ui::DocDialogServices services = ui.services();
    services.settings = &settings;
    test::ModalDriver driver;
    driver.then([](QWidget* w) {
        auto* editor = qobject_cast<ui::ScheduleEditorDialog*>(w);
        click(editor->addButton()); // the item dialog is the next step
        // A cancelled item dialog adds no row.
        EXPECT_EQ(editor->list()->topLevelItemCount(), 0);
        click(test::cancelButton(editor));
    });
    driver.then([](QWidget* w) {
        auto* item = qobject_cast<ui::ScheduleItemDialog*>(w);
        EXPECT_EQ(item->checkedLine()->text(), QString());
        click(item->selectAllButton());
        EXPECT_EQ(item->checkedLine()->text(), QStringLiteral("1, 2, 3"));
        click(test::cancelButton(item));
    });
    ui::runScheduleCommand(nullptr, *ui.doc, services);
    EXPECT_TRUE(driver.allStepsRun());
    // The setting is written back even though both dialogs were cancelled, as 0 after Select All.
    // The default of -5 would show up only if the key were missing.
    EXPECT_EQ(IniStore(ini).GetInt("CUSTOM", "Runsch Blank", -5), 0);
}

TEST(ScheduleDialogs, ScheduleThatCannotBeWrittenIsReportedAndKept) {
    DocUi ui;
    threePrograms(ui);
    // A read-only folder holding the working file means the schedule file beside it cannot be
    // created.
    test::ReadOnlyFolder locked(std::filesystem::path(ui.working(0)).parent_path());
    if (!locked.effective()) GTEST_SKIP() << "cannot make a folder read-only here";
    test::ModalDriver driver;
    driver.then([](QWidget* w) {
        click(qobject_cast<ui::ScheduleEditorDialog*>(w)->addButton());
        click(test::okButton(w));
    });
    driver.then([](QWidget* w) { click(qobject_cast<ui::ScheduleItemDialog*>(w)->ok()); });
    // This queues the answer to the one error message box that the failed write raises.
    driver.answerMessage();
    // The command still returns true because the editor closed with OK; the write failure is only
    // reported.
    EXPECT_TRUE(ui::runScheduleCommand(nullptr, *ui.doc, ui.services()));
    ASSERT_EQ(driver.messages().size(), 1u);
    EXPECT_EQ(driver.messages()[0].title, QStringLiteral("Error"));
    EXPECT_TRUE(driver.messages()[0].text.startsWith(QStringLiteral("Failed")));
    EXPECT_FALSE(std::filesystem::exists(ui.schedule(0)));
    // The entry waits in the document for its next save.
    EXPECT_EQ(ui.doc->Schedule().entryCount(), 1);
}

} // namespace
} // namespace lumivo
