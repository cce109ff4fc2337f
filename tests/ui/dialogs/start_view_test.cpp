/*
 * Exercises the start view's ways of getting a screen table into the data folder: loading a file,
 * taking the default screen, defining screens in the screen manager, and running the wizard tool.
 * It also covers the standalone wizard command and the manager's search button. Each test builds a
 * view or command over the fixture's temporary data folder and clicks a button while a ModalDriver
 * answers the modal dialogs and message boxes that open. It then checks the stored screen.cfg, the
 * number of screensDefined signals and the recorded messages. WizardTool records its calls and
 * writes the staged "screen.cf_" file, while TableText and StoredNumbers convert between lists of
 * screen numbers and table file contents.
 */
#include "dialog_driver.h"
#include "read_only_folder.h"
#include "support/test_support.h"
#include "ui/dialogs/dialogs.h"
#include "ui/dialogs/screen_editor_dialog.h"
#include "ui/dialogs/screen_manager_dialog.h"
#include "ui/dialogs/start_view.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

namespace lumivo {
namespace {

using test::ModalDriver;

// Stands in for the controller-settings tool: leaves `output` as "screen.cf_" in wizard mode.
class WizardTool : public ui::ScreenSearchTool {
public:
    // Records the mode and folder of every call, and notes whether a staged file was already there
    // before this call writes one. A search run returns 0 and writes nothing. Any other run writes
    // `output` when it is non-empty and returns `defined` whether or not a file was written, which
    // lets tests model a tool that claims screens it never stored.
    int run(QWidget*, Mode mode, const std::filesystem::path& dataFolder) override {
        modes.push_back(mode);
        lastFolder = dataFolder;
        // Checked before writing, so it reflects what the caller left behind: the wizard test
        // writes a leftover first and expects false here, which shows the view removed the
        // leftover before running the tool.
        sawOldOutput = std::filesystem::exists(dataFolder / "screen.cf_");
        // Search mode must never touch the table; the manager's "Find screen..." check relies on
        // the table staying unchanged even while `output` holds a valid one-screen table.
        if (mode == Mode::Search) return 0;
        if (!output.empty()) test::writeFile(dataFolder / "screen.cf_", output);
        return defined;
    }
    // Bytes written as the staged file on non-search runs; empty means no file is written.
    std::string output;
    // Count of defined screens that the tool reports to its caller on non-search runs.
    int defined = 0;
    bool sawOldOutput = false;
    // Every mode the tool was run with, in call order; tests clear it to count only the calls that
    // follow.
    std::vector<Mode> modes;
    std::filesystem::path lastFolder;
};

// Builds a table with one otherwise default screen per number, saves it in a throwaway folder and
// returns the saved bytes, so tests can write it anywhere. The folder is deleted on return and
// only the string survives. Numbers outside 0..255 wrap modulo 256 in the cast.
std::string TableText(std::initializer_list<int> numbers) {
    test::TempDir dir;
    CScreenData t;
    for (int n : numbers) {
        tagScreenInfo s;
        s.NUMBER = static_cast<std::uint8_t>(n);
        t.Append(s, tagCommInfo{});
    }
    // EXPECT rather than ASSERT, because ASSERT macros can only be used in functions returning
    // void.
    EXPECT_TRUE(t.Save((dir / "t.screens").string()));
    return test::readFile(dir / "t.screens");
}

// Lists each stored screen's NUMBER in table order; this is the form in which the tests compare
// screen.cfg contents.
std::vector<int> StoredNumbers(const std::filesystem::path& file) {
    CScreenData t;
    t.Load(file.string(), false);
    std::vector<int> out;
    for (int i = 0; i < t.Count(); ++i)
        out.push_back(t.Screen(i).NUMBER);
    return out;
}

// The constructor creates empty data and app folders under a fresh temporary folder, so every test
// starts with both present and no screen table.
class StartViewTest : public ::testing::Test {
protected:
    StartViewTest() {
        std::filesystem::create_directories(data());
        std::filesystem::create_directories(appFolder());
    }
    std::filesystem::path data() const { return dir_.path() / "data"; }
    std::filesystem::path appFolder() const { return dir_.path() / "app"; }
    // The chooser lambda reads `chosen_` each time it is called, so a test can change the answer
    // between clicks on the same view. Because it captures `this`, the context must not outlive
    // the fixture. A null tool hides the wizard button.
    ui::StartViewContext context(ui::ScreenSearchTool* tool = nullptr) {
        ui::StartViewContext ctx;
        ctx.dataFolder = data();
        // The screen manager asks for this same text when a test defines screens manually.
        ctx.screenPassword = MakePasswordRecord("38215", 40);
        ctx.services.appFolder = appFolder();
        ctx.services.searchTool = tool;
        ctx.services.chooseFile = [this](QWidget*, ui::FileMode, const QString&) {
            return chosen_;
        };
        return ctx;
    }
    test::TempDir dir_;
    QString chosen_;
};

// A damaged file gives an information message and writes nothing. A valid two-screen table is then
// copied into screen.cfg and signals once.
TEST_F(StartViewTest, LoadFromFile) {
    ModalDriver driver;
    ui::StartView view(context());
    QSignalSpy defined(&view, &ui::StartView::screensDefined);
    view.show();
    EXPECT_FALSE(view.wizardButton()->isVisibleTo(&view)); // no tool, no wizard

    test::writeFile(dir_ / "damaged.screens", "[SCREEN]\r\nWIDTH=64\r\n\xff\xfe");
    chosen_ = QString::fromStdString((dir_ / "damaged.screens").string());
    // The answer is queued before the click, because the message box opens and must be closed
    // while the click is still running.
    driver.answerMessage();
    test::click(view.loadButton());
    ASSERT_EQ(driver.messages().size(), 1u);
    EXPECT_EQ(driver.messages()[0].text,
              QStringLiteral("No any LED screen is defined in the file!"));
    EXPECT_EQ(driver.messages()[0].title, QStringLiteral("Information"));
    EXPECT_FALSE(std::filesystem::exists(data() / "screen.cfg"));
    EXPECT_EQ(defined.count(), 0);

    // Same view, new chooser answer; the earlier failed load leaves the view usable.
    test::writeFile(dir_ / "two.screens", TableText({3, 4}));
    chosen_ = QString::fromStdString((dir_ / "two.screens").string());
    test::click(view.loadButton());
    EXPECT_EQ(StoredNumbers(data() / "screen.cfg"), (std::vector<int>{3, 4}));
    EXPECT_EQ(defined.count(), 1);
}

// The default button stores exactly CreateDefault's first screen and copies the shipped playbill
// from the app folder into the working file, with no messages.
TEST_F(StartViewTest, DefaultScreenTakesTheShippedPlaybill) {
    ModalDriver driver;
    test::writeFile(appFolder() / "default.ldt", "shipped playbill bytes");
    ui::StartView view(context());
    QSignalSpy defined(&view, &ui::StartView::screensDefined);
    view.show();
    test::click(view.defaultButton());
    EXPECT_EQ(defined.count(), 1);
    CScreenData t;
    t.Load((data() / "screen.cfg").string(), false);
    ASSERT_EQ(t.Count(), 1);
    CScreenData expected;
    expected.CreateDefault();
    EXPECT_EQ(t.Screen(0), expected.Screen(0));
    EXPECT_EQ(test::readFile(data() / "work" / "av0001.ldt"), "shipped playbill bytes");
    EXPECT_TRUE(driver.messages().empty());
}

// The folder is locked after the view is built, so only the write triggered by the click fails.
// The test is skipped where the file system ignores read-only folders.
TEST_F(StartViewTest, ReadOnlyDataFolderIsReportedAndNothingIsShown) {
    ModalDriver driver;
    ui::StartView view(context());
    QSignalSpy defined(&view, &ui::StartView::screensDefined);
    view.show();
    test::ReadOnlyFolder locked(data());
    if (!locked.effective()) GTEST_SKIP() << "cannot make a folder read-only here";
    driver.answerMessage();
    test::click(view.defaultButton());
    ASSERT_EQ(driver.messages().size(), 1u);
    EXPECT_TRUE(driver.messages()[0].text.startsWith(
        QStringLiteral("The screen table could not be written:")));
    EXPECT_TRUE(driver.messages()[0].text.contains(QStringLiteral("screen.cfg")));
    EXPECT_EQ(driver.messages()[0].title, QStringLiteral("Error"));
    EXPECT_EQ(defined.count(), 0);
    EXPECT_FALSE(std::filesystem::exists(data() / "screen.cfg"));
}

// First run: OK on an empty manager writes and signals nothing. Second run: New asks for the
// password and opens the editor inside the manager, and OK then stores the one new screen.
TEST_F(StartViewTest, DefineManuallyThroughTheScreenManager) {
    ModalDriver driver;
    ui::StartView view(context());
    QSignalSpy defined(&view, &ui::StartView::screensDefined);
    view.show();
    // Closing the manager without a screen writes nothing.
    driver.then([](QWidget* w) { test::click(test::okButton(w)); });
    test::click(view.manualButton());
    EXPECT_EQ(defined.count(), 0);
    EXPECT_FALSE(std::filesystem::exists(data() / "screen.cfg"));

    // The password answer and editor step are queued from inside the manager step, so they apply
    // to the prompt and editor that the New click opens while the manager is showing.
    driver.then([&driver](QWidget* w) {
        auto* m = qobject_cast<ui::ScreenManagerDialog*>(w);
        ASSERT_NE(m, nullptr);
        driver.enterPassword(QStringLiteral("38215"));
        driver.then([](QWidget* e) {
            auto* editor = qobject_cast<ui::ScreenEditorDialog*>(e);
            ASSERT_NE(editor, nullptr);
            EXPECT_EQ(editor->idBox()->value(), 2); // the editor defaults' ID 1, then the next
            test::click(test::okButton(editor));
        });
        test::click(m->newButton());
        test::click(test::okButton(m));
    });
    test::click(view.manualButton());
    EXPECT_EQ(defined.count(), 1);
    EXPECT_EQ(StoredNumbers(data() / "screen.cfg"), (std::vector<int>{2}));
    EXPECT_TRUE(driver.unexpected().empty());
}

// With no table yet the wizard runs without asking. The leftover staged file is gone before the
// tool runs, the table becomes the tool's output, and the staged file is removed afterwards.
TEST_F(StartViewTest, WizardReplacesTheTableWhenItDefinedScreens) {
    ModalDriver driver;
    WizardTool tool;
    tool.output = TableText({7, 8});
    tool.defined = 2;
    test::writeFile(data() / "screen.cf_", "left from an earlier run");
    ui::StartView view(context(&tool));
    QSignalSpy defined(&view, &ui::StartView::screensDefined);
    view.show();
    test::click(view.wizardButton()); // no screens yet: no question
    EXPECT_FALSE(tool.sawOldOutput);
    EXPECT_EQ(defined.count(), 1);
    EXPECT_EQ(StoredNumbers(data() / "screen.cfg"), (std::vector<int>{7, 8}));
    EXPECT_FALSE(std::filesystem::exists(data() / "screen.cf_"));
    EXPECT_TRUE(driver.messages().empty());
}

// Calls the command directly with an existing one-screen table, so it asks before replacing. No
// leaves everything as it was; Yes takes the tool's output.
TEST_F(StartViewTest, WizardCommandAsksBeforeReplacingScreens) {
    ModalDriver driver;
    WizardTool tool;
    tool.output = TableText({7, 8});
    tool.defined = 2;
    test::writeFile(data() / "screen.cfg", TableText({1}));
    ui::ScreenWizardContext ctx{data(), 1, context(&tool).services};

    driver.answerMessage(QMessageBox::No);
    EXPECT_FALSE(ui::runScreenWizardCommand(nullptr, ctx));
    ASSERT_EQ(driver.messages().size(), 1u);
    EXPECT_EQ(driver.messages()[0].text, QStringLiteral("Remove all exists defined screens?"));
    EXPECT_EQ(StoredNumbers(data() / "screen.cfg"), (std::vector<int>{1}));
    EXPECT_FALSE(std::filesystem::exists(data() / "screen.cf_"));

    driver.answerMessage(QMessageBox::Yes);
    EXPECT_TRUE(ui::runScreenWizardCommand(nullptr, ctx));
    EXPECT_EQ(StoredNumbers(data() / "screen.cfg"), (std::vector<int>{7, 8}));

    // A tool that says it defined screens but leaves no usable file loses nothing.
    tool.output = "[SCREEN]\r\nTYPE=9\r\n[/SCREEN]\r\n";
    // Invalid output and no output both make the command return false while keeping the table,
    // even though the tool still reports two defined screens.
    EXPECT_FALSE(ui::runScreenWizardCommand(nullptr, ctx));
    tool.output.clear();
    EXPECT_FALSE(ui::runScreenWizardCommand(nullptr, ctx));
    EXPECT_EQ(StoredNumbers(data() / "screen.cfg"), (std::vector<int>{7, 8}));
    EXPECT_FALSE(std::filesystem::exists(data() / "screen.cf_"));

    // The manager's "Find screen..." runs the search only.
    ui::ScreenManagerContext mctx;
    mctx.services.searchTool = &tool;
    mctx.services.dataFolder = data();
    // A valid table is staged as output, so a search run that wrote it would change screen.cfg;
    // the unchanged 7, 8 afterwards shows that nothing was written.
    tool.output = TableText({9});
    ui::ScreenManagerDialog manager(mctx);
    manager.show();
    tool.modes.clear();
    test::click(manager.findButton());
    EXPECT_EQ(tool.modes,
              (std::vector<ui::ScreenSearchTool::Mode>{ui::ScreenSearchTool::Mode::Search}));
    EXPECT_EQ(tool.lastFolder, data());
    EXPECT_EQ(StoredNumbers(data() / "screen.cfg"), (std::vector<int>{7, 8}));
    EXPECT_TRUE(driver.unexpected().empty());
}

} // namespace
} // namespace lumivo
