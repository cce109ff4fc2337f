/*
 * These tests drive a `CPrgListDoc` built by `DocFixture` over a temporary data folder. Each
 * screen of the table has its own working file and schedule in the work folder, and switching
 * screens saves the current pair before loading the next. They also cover rewriting the screen
 * table, exporting and importing playbills, and saving and loading single-program files. Imports
 * are refused when a screen's size differs, and damaged inputs are refused without changing the
 * open list. Refusal texts reach the fixture's message sink and `LastRefusal` in the language
 * currently loaded.
 */
#include "base/data_paths.h"
#include "base/language.h"
#include "document_fixture.h"
#include "playbill/playbill_file.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace lumivo {
namespace {

namespace fs = std::filesystem;
using test::columns;
using test::DocFixture;
using test::giveSchedule;
using test::readFile;
using test::shape;

// The data folder's work folder.
fs::path work(const DocFixture& f) {
    return DataPaths{f.dir.path()}.workFolder();
}

TEST(DocumentFiles, NoScreens) {
    // With an empty screen table, a new document has no list and no current screen. Export fails
    // without writing, any switch returns -1, and saving succeeds because there is nothing to
    // write.
    DocFixture f(test::Screens{});
    CPrgListDoc& doc = *f.doc;
    EXPECT_EQ(doc.ScreenCount(), 0);
    EXPECT_TRUE(doc.OnNewDocument());
    EXPECT_TRUE(doc.List().empty());
    EXPECT_EQ(doc.CurrentScreen(), nullptr);
    EXPECT_FALSE(doc.ExportPlaybill((f.dir / "x.lpl").string()));
    EXPECT_FALSE(fs::exists(f.dir / "x.lpl"));
    EXPECT_EQ(doc.SwitchScreen(0), -1);
    EXPECT_TRUE(doc.SaveWorking());
}

TEST(DocumentFiles, MissingWorkingFileGivesTheDefaultPlaybill) {
    DocFixture f;
    CPrgListDoc& doc = *f.doc;
    EXPECT_EQ(shape(doc.List()), "PWI");
    EXPECT_EQ(doc.Path(), (work(f) / "av0001.ldt").string());
    EXPECT_FALSE(fs::exists(doc.Path()));
    // 100 is the version of a default, never-read document; a file read back from disk reports
    // 110, as the next test shows.
    EXPECT_EQ(doc.FileVersion(), 100);
    EXPECT_EQ(doc.Selection(), 0);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.List()[1].area.WIDTH, 128);
    // `SaveWorking` only writes when the document is modified, while `OnSaveDocument` always
    // writes.
    ASSERT_TRUE(doc.SaveWorking()); // not modified: nothing to write
    EXPECT_FALSE(fs::exists(doc.Path()));
    ASSERT_TRUE(doc.OnSaveDocument(doc.Path()));
    EXPECT_TRUE(fs::exists(doc.Path()));
}

TEST(DocumentFiles, SwitchingAwayAndBackKeepsTheEdits) {
    DocFixture f(test::Screens{{1}, {2}});
    CPrgListDoc& doc = *f.doc;
    doc.Select(0);
    doc.RunCommand(EditCommand::AddProgram);
    giveSchedule(doc, "01");
    doc.Select(4);
    // `SwitchScreen` returns the new index. Leaving screen 1 writes its list and schedule, which
    // is why both files exist afterwards.
    ASSERT_EQ(doc.SwitchScreen(1), 1);
    EXPECT_EQ(shape(doc.List()), "PWI");
    EXPECT_EQ(doc.Schedule().entryCount(), 0);
    EXPECT_TRUE(fs::exists(work(f) / "av0001.ldt"));
    EXPECT_TRUE(fs::exists(work(f) / "av0001.rsh"));
    ASSERT_EQ(doc.SwitchScreen(0), 0);
    EXPECT_EQ(shape(doc.List()), "PWIPWI");
    EXPECT_EQ(columns(doc.Schedule()), "01");
    // Each screen keeps its own selection across switches.
    EXPECT_EQ(doc.Selection(), 4); // remembered for this screen
    EXPECT_EQ(doc.FileVersion(), 110);
    // An index past the table's end returns -1.
    EXPECT_EQ(doc.SwitchScreen(2), -1);
}

TEST(DocumentFiles, ApplyScreenTable) {
    DocFixture f(test::Screens{{1, 128, 32, 6, 119, "a"}, {2, 128, 32}, {3, 128, 32}});
    CPrgListDoc& doc = *f.doc;
    // Screen 2 gets a window at LEFT 64 of width 64 and one 128 wide; screen 3 a plain file.
    doc.SwitchScreen(1);
    doc.Select(0);
    const std::vector<WindowRect> layout{{64, 0, 128, 32}, {0, 0, 128, 32}};
    doc.SetWindowCount(2, &layout);
    doc.SwitchScreen(2);
    doc.OnSaveDocument(doc.Path());
    doc.SwitchScreen(0);
    doc.OnSaveDocument(doc.Path());
    const auto first = work(f) / "av0001.ldt";
    const auto second = work(f) / "av0002.ldt";
    const auto third = work(f) / "av0003.ldt";
    const std::string firstBefore = readFile(first);
    // The file's time is moved an hour back so that any rewrite during `ApplyScreenTable` would
    // show as a changed time.
    fs::last_write_time(first, fs::file_time_type::clock::now() - std::chrono::hours(1));
    const auto firstTime = fs::last_write_time(first);

    // New table: screen 1 renamed, screen 2 narrowed to 96, screen 3 removed, now first.
    CScreenConfig table = test::makeTable({{2, 96, 32}, {1, 128, 32, 6, 119, "renamed"}});
    EXPECT_EQ(doc.ApplyScreenTable(table), 1);
    EXPECT_EQ(doc.ScreenCount(), 2);
    EXPECT_FALSE(fs::exists(third));
    // A screen that is only renamed keeps its file untouched, both contents and time.
    EXPECT_EQ(readFile(first), firstBefore);
    EXPECT_EQ(fs::last_write_time(first), firstTime);
    PlayList narrowed;
    ASSERT_EQ(LoadListFromFile(second.string(), narrowed), 1);
    // When width drops from 128 to 96, the 64-wide window that ended at 128 is moved left to run
    // from 32 to 96. The full-width window shrinks to 96.
    EXPECT_EQ(WindowLayoutOf(narrowed, 0),
              (std::vector<WindowRect>{{32, 0, 96, 32}, {0, 0, 96, 32}}));
    tagScreenInfo written{};
    ASSERT_TRUE(PeekScreen(second.string(), written));
    EXPECT_EQ(written.WIDTH, 96);
    EXPECT_EQ(doc.SwitchScreen(1), 1);
    // After the new table, index 1 is screen 1, whose saved list is the default.
    EXPECT_EQ(shape(doc.List()), "PWI");

    // The table was written to the screen file.
    CScreenConfig reread;
    reread.Load(DataPaths{f.dir.path()}.screenTable().string(), false);
    EXPECT_EQ(reread.Count(), 2);
}

TEST(DocumentFiles, ApplyScreenTableSavesTheCurrentListToItsOwnScreen) {
    DocFixture f(test::Screens{{1}, {2}});
    CPrgListDoc& doc = *f.doc;
    doc.Select(0);
    doc.RunCommand(EditCommand::AddProgram); // modified, not saved
    // Screen 2 moves to the first place: the edits of screen 1 must not land in its file.
    CScreenConfig table = test::makeTable({{2}, {1}});
    // Unsaved edits are written under the screen's number, not its index, so they stay with screen
    // 1 after it moves to index 1.
    EXPECT_EQ(doc.ApplyScreenTable(table), 1);
    doc.SwitchScreen(1);
    EXPECT_EQ(shape(doc.List()), "PWIPWI");
    doc.SwitchScreen(0);
    EXPECT_EQ(shape(doc.List()), "PWI");
}

TEST(DocumentFiles, ExportAndImport) {
    DocFixture f(test::Screens{{1, 128, 64}, {2, 128, 32}, {3, 128, 64}});
    CPrgListDoc& doc = *f.doc;
    doc.Select(0);
    doc.RunCommand(EditCommand::AddProgram);
    giveSchedule(doc, "10");
    const std::string lpl = (f.dir / "out.lpl").string();
    // The export writes the schedule beside the playbill as `out.rsh`, keeps the document's path
    // on its working file and clears the modified flag.
    ASSERT_TRUE(doc.ExportPlaybill(lpl));
    EXPECT_TRUE(fs::exists(f.dir / "out.rsh"));
    EXPECT_EQ(doc.Path(), (work(f) / "av0001.ldt").string());
    EXPECT_FALSE(doc.IsModified());

    // Into a 32-pixel-high screen of the same width: refused with the message.
    doc.SwitchScreen(1);
    const PlayList before = doc.List();
    // The width matches but the height does not, so the import is refused, the geometry message is
    // sent, and the list is left as it was.
    EXPECT_FALSE(doc.ImportPlaybill(lpl));
    ASSERT_FALSE(f.sink.texts.empty());
    EXPECT_EQ(f.sink.texts.back(), kMsgGeometryDiffers);
    EXPECT_EQ(shape(doc.List()), shape(before));

    // Into screen 3: the list and its schedule come along and are saved as its working file.
    doc.SwitchScreen(2);
    ASSERT_TRUE(doc.ImportPlaybill(lpl));
    EXPECT_EQ(shape(doc.List()), "PWIPWI");
    EXPECT_EQ(columns(doc.Schedule()), "10");
    EXPECT_EQ(doc.Path(), (work(f) / "av0003.ldt").string());
    EXPECT_TRUE(fs::exists(work(f) / "av0003.rsh"));
    EXPECT_FALSE(doc.IsModified());
}

TEST(DocumentFiles, DamagedFilesAreRefusedAndChangeNothing) {
    DocFixture f;
    CPrgListDoc& doc = *f.doc;
    doc.Select(0);
    doc.RunCommand(EditCommand::AddProgram);
    const tagScreenInfo screen = *doc.CurrentScreen();
    // Builds a playbill of the given shape with default elements for the current screen, so each
    // file is well-formed bytes with a bad tree. Items or windows come before any program, a
    // program has no window, or a program file has no program.
    const auto write = [&](const char* name, std::string_view shapeText) {
        PlayList list;
        for (char c : shapeText)
            list.push_back(NewElement(c == 'P'   ? LEVEL_PROGRAM
                                      : c == 'W' ? LEVEL_AREA
                                                 : LEVEL_ACTOR,
                                      &screen));
        std::string bytes;
        WritePlaybill(bytes, list, screen, -1, "");
        test::writeFile(f.dir / name, bytes);
        return (f.dir / name).string();
    };
    const std::string itemsFirst = write("items.lpl", "IPWI");
    const std::string windowsFirst = write("windows.lpl", "WIPWI");
    const std::string emptyProgram = write("empty.lpl", "PPWI");
    const std::string programFile = write("window.lp1", "WI");
    test::writeFile(f.dir / "short.lpl", std::string("\x03\x01\x04", 3));
    const std::string truncated = (f.dir / "short.lpl").string();
    const std::string missing = (f.dir / "missing.lpl").string();

    const std::string shapeBefore = shape(doc.List());
    for (const std::string& path : {itemsFirst, windowsFirst, emptyProgram, truncated, missing}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(doc.ImportPlaybill(path));
        EXPECT_FALSE(doc.LastRefusal().empty());
        EXPECT_EQ(shape(doc.List()), shapeBefore);
        // A refused import leaves the unsaved edits marked as modified.
        EXPECT_TRUE(doc.IsModified());
        doc.Select(3);
        EXPECT_FALSE(doc.LoadProgramFile(path));
        EXPECT_EQ(shape(doc.List()), shapeBefore);
        // `ImportToScreens` applies the same checks, even for the current screen alone.
        EXPECT_FALSE(doc.ImportToScreens(path, {0}).accepted);
    }
    doc.Select(3);
    // A file whose first element is a window is refused as a program file.
    EXPECT_FALSE(doc.LoadProgramFile(programFile));
    EXPECT_EQ(shape(doc.List()), shapeBefore);

    // A damaged working file opens as an empty document, as an unreadable one does.
    doc.SaveWorking();
    // The working file is overwritten with a playbill that opens with an item, then the document
    // is reopened from disk.
    test::writeFile(work(f) / "av0001.ldt", readFile(itemsFirst));
    auto reopened = f.reopen();
    EXPECT_TRUE(reopened->List().empty());
    EXPECT_FALSE(reopened->RunCommand(EditCommand::AddProgram));
}

TEST(DocumentFiles, ProgramFiles) {
    DocFixture f(test::Screens{{1}, {2, 64, 32}});
    CPrgListDoc& doc = *f.doc;
    doc.Select(0);
    doc.RunCommand(EditCommand::AddProgram);
    doc.Select(3);
    doc.SetWindowCount(2, nullptr);
    doc.modifyElement(3, [](tagPrgItem& e) { SetFieldText(e.program.PRGNAME, "saved"); });
    const std::string lp1 = (f.dir / "one.lp1").string();
    doc.Select(1);
    // Saving a program file needs a program selected; element 1 is a window.
    EXPECT_FALSE(doc.SaveProgramFile(lp1));
    doc.Select(3);
    ASSERT_TRUE(doc.SaveProgramFile(lp1));
    PlayList read;
    ASSERT_EQ(LoadListFromFile(lp1, read), 1);
    EXPECT_EQ(shape(read), "PWIWI");

    giveSchedule(doc, "01");
    doc.Select(0);
    // Loading at program 0 replaces that program's three elements with the five read back. The
    // selection stays at 0, and the schedule, which refers to programs by position, is unchanged.
    ASSERT_TRUE(doc.LoadProgramFile(lp1));
    EXPECT_EQ(shape(doc.List()), "PWIWIPWIWI");
    EXPECT_EQ(FieldText(doc.List()[0].program.PRGNAME), "saved");
    EXPECT_EQ(doc.Selection(), 0);
    EXPECT_EQ(columns(doc.Schedule()), "01");

    // The other screen is smaller: refused with the geometry message.
    doc.SwitchScreen(1);
    doc.Select(0);
    // Screen 2 is 64×32, so the 128-wide program is refused with the geometry message.
    EXPECT_FALSE(doc.LoadProgramFile(lp1));
    EXPECT_EQ(f.sink.texts.back(), kMsgGeometryDiffers);
    EXPECT_EQ(shape(doc.List()), "PWI");
}

TEST(DocumentFiles, ImportToScreens) {
    DocFixture f(test::Screens{{1, 128, 64}, {2, 128, 64}, {3, 128, 32}, {4, 128, 64, 6, 7}});
    CPrgListDoc& doc = *f.doc;
    doc.Select(0);
    doc.RunCommand(EditCommand::AddProgram);
    const std::string lpl = (f.dir / "x.lpl").string();
    ASSERT_TRUE(doc.ExportPlaybill(lpl));
    fs::remove(work(f) / "av0002.ldt");

    // One chosen screen is lower: refused, nothing written.
    auto r = doc.ImportToScreens(lpl, {1, 2});
    EXPECT_FALSE(r.accepted);
    EXPECT_FALSE(fs::exists(work(f) / "av0002.ldt"));
    EXPECT_FALSE(fs::exists(work(f) / "av0003.ldt"));
    // An empty choice and an index past the table are refused as well.
    EXPECT_FALSE(doc.ImportToScreens(lpl, {}).accepted);
    EXPECT_FALSE(doc.ImportToScreens(lpl, {7}).accepted);

    // Colour is not compared; the current screen is left to the caller.
    r = doc.ImportToScreens(lpl, {0, 1, 3});
    EXPECT_TRUE(r.accepted);
    EXPECT_TRUE(r.currentChosen);
    // The current screen (index 0) is reported through `currentChosen` instead of being written,
    // so `written` lists only the others.
    EXPECT_EQ(r.written, (std::vector<int>{1, 3}));
    tagScreenInfo written{};
    ASSERT_TRUE(PeekScreen((work(f) / "av0004.ldt").string(), written));
    EXPECT_EQ(written.NUMBER, 4);
    // The written header takes the target screen's own number and colour, not those of the
    // exported screen.
    EXPECT_EQ(written.COLOR, 7);
    doc.SwitchScreen(1);
    EXPECT_EQ(shape(doc.List()), "PWIPWI");
}

TEST(DocumentFiles, MessagesComeFromTheLanguageInUse) {
    DocFixture f(test::Screens{{1, 128, 64}, {2, 128, 32}});
    CPrgListDoc& doc = *f.doc;
    const std::string lpl = (f.dir / "out.lpl").string();
    ASSERT_TRUE(doc.ExportPlaybill(lpl));
    doc.SwitchScreen(1);

    test::TempDir folder;
    // A language file for 1031 that replaces two message texts. `MakeProcessLanguage` and
    // `SwitchLanguage` make them the texts in use for later refusals.
    test::writeFile(folder / "lang1031.txt",
                    "[Texts]\r\n317=LUMIVOX_060200\r\n371=Fehlgeschlagen\r\n"
                    "601=Die Datei gehört zu einem anderen Bildschirm!\r\n");
    NullMessageSink quiet;
    Languages languages(folder.path(), quiet);
    languages.MakeProcessLanguage();
    ASSERT_TRUE(languages.SwitchLanguage(1031));

    EXPECT_FALSE(doc.ImportPlaybill(lpl));
    ASSERT_FALSE(f.sink.texts.empty());
    EXPECT_EQ(f.sink.texts.back(), "Die Datei gehört zu einem anderen Bildschirm!");
    EXPECT_EQ(doc.LastRefusal(), "Die Datei gehört zu einem anderen Bildschirm!");
    EXPECT_FALSE(doc.ImportPlaybill((f.dir / "missing.lpl").string()));
    // A missing file gives the general failure text from the same language.
    EXPECT_EQ(f.sink.texts.back(), "Fehlgeschlagen");

    ASSERT_TRUE(languages.SwitchLanguage(1033));
    EXPECT_FALSE(doc.ImportPlaybill(lpl));
    // Switching to 1033 restores the built-in geometry message.
    EXPECT_EQ(f.sink.texts.back(), kMsgGeometryDiffers);
}

} // namespace
} // namespace lumivo
