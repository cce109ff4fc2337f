// The main window's rules without a window: availability, status panes, placement, the
// editor toggle and the options' corrections.
#include "app/main_commands.h"
#include "app/settings.h"
#include "app/startup.h"
#include "app/startup_checks.h"
#include "base/language.h"
#include "playbill/document/document_settings.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <set>

namespace lumivo {
namespace {

using C = MainCommand;

// Every MainCommand value must have exactly one row, and CommandInfo must hand back a reference
// into that same table rather than a row of its own. The size check ties the row count to the
// number of values up to AddPlayItem.
TEST(MainCommands, EveryCommandHasOneRow) {
    std::set<int> seen;
    for (const MainCommandInfo& i : MainCommandTable()) {
        EXPECT_TRUE(seen.insert(static_cast<int>(i.command)).second) << i.caption;
        EXPECT_EQ(&CommandInfo(i.command), &i);
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(C::AddPlayItem) + 1);
}

// A default MainState has no screen and an empty list. Document, transfer and preview commands are
// then disabled, while screen setup, language, options, about, exit and the editor toggle stay
// available.
TEST(MainCommands, WithoutScreen) {
    MainState s; // no screen, empty list
    for (C c : {C::New, C::Import, C::Export, C::PlayingSchedule, C::AutoTask, C::DateTime,
                C::ComPort, C::Preview, C::SendMessage, C::SendData, C::ShowPreview})
        EXPECT_FALSE(EvaluateCommand(c, s).enabled) << CommandInfo(c).caption;
    for (C c : {C::DefineScreen, C::ScreenWizard, C::GprsSetting, C::Language, C::Option, C::Exit,
                C::About, C::ShowEditor})
        EXPECT_TRUE(EvaluateCommand(c, s).enabled) << CommandInfo(c).caption;
}

// In these cases TYPE 6 and 7 behave as Kestrel screens and 1 and 0 do not. The preview flags are
// all set on, so only the screen type decides sending and previewing.
TEST(MainCommands, ScreenTypesOtherThanKestrelCannotSendOrPreview) {
    struct Case {
        uint16_t type;
        bool kestrel;
    };
    for (const Case& k : {Case{6, true}, Case{7, true}, Case{1, false}, Case{0, false}}) {
        tagScreenInfo screen;
        screen.TYPE = k.type;
        MainState s;
        s.screen = &screen;
        s.listEmpty = false;
        s.previewWindowExists = true;
        s.previewShown = true;
        for (C c : {C::SendMessage, C::SendData, C::ShowPreview, C::Preview})
            EXPECT_EQ(EvaluateCommand(c, s).enabled, k.kestrel)
                << CommandInfo(c).caption << " TYPE " << k.type;
        // ShowPreview is checked only for the types that also enable it, even though the preview
        // window exists and is shown for every case.
        EXPECT_EQ(EvaluateCommand(C::ShowPreview, s).checked, k.kestrel);
        EXPECT_TRUE(EvaluateCommand(C::New, s).enabled);
        // With a screen, New needs a non-empty list. The empty list also turns off SendData,
        // whatever the screen type.
        s.listEmpty = true;
        EXPECT_FALSE(EvaluateCommand(C::New, s).enabled);
        EXPECT_FALSE(EvaluateCommand(C::SendData, s).enabled);
    }
}

// AddWindow and MoveUp follow their edit flags. AddProgram, MoveDown and DeleteItem stay off
// because their flags are unset. AddItem and AddItems are on with only the screen, the non-empty
// list and a selection set.
TEST(MainCommands, EditCommandsFollowTheCommandStateAndTheLock) {
    tagScreenInfo screen;
    MainState s;
    s.screen = &screen;
    s.listEmpty = false;
    s.hasSelection = true;
    s.edit.canAddWindow = true;
    s.edit.canMoveUp = true;
    EXPECT_TRUE(EvaluateCommand(C::AddItem, s).enabled);
    EXPECT_TRUE(EvaluateCommand(C::AddItems, s).enabled);
    EXPECT_TRUE(EvaluateCommand(C::AddWindow, s).enabled);
    EXPECT_FALSE(EvaluateCommand(C::AddProgram, s).enabled);
    EXPECT_TRUE(EvaluateCommand(C::MoveUp, s).enabled);
    EXPECT_FALSE(EvaluateCommand(C::MoveDown, s).enabled);
    EXPECT_FALSE(EvaluateCommand(C::DeleteItem, s).enabled);
    // editingLocked turns off each edit command that was on, whatever its edit flag says.
    s.editingLocked = true;
    for (C c : {C::AddItem, C::AddItems, C::AddWindow, C::MoveUp})
        EXPECT_FALSE(EvaluateCommand(c, s).enabled) << CommandInfo(c).caption;
    // Here Stop follows previewing alone: it is off while not previewing, even with the lock set,
    // and on once previewing.
    EXPECT_FALSE(EvaluateCommand(C::Stop, s).enabled);
    s.previewing = true;
    EXPECT_TRUE(EvaluateCommand(C::Stop, s).enabled);
    // EditCommandOf maps a menu command onto the editor's command. A command outside editing, such
    // as Preview, maps to nullopt.
    EXPECT_EQ(EditCommandOf(C::AddItem), EditCommand::AddSameLevel);
    EXPECT_EQ(EditCommandOf(C::Preview), std::nullopt);
}

// FontSetting needs a screen of TYPE 6 or 7 and no preview running. One screen object is reused,
// so each case changes TYPE and previewing in place through the same pointer.
TEST(MainCommands, FontSettingOnlyForKestrelScreensAndNotWhilePreviewing) {
    MainState s;
    EXPECT_FALSE(EvaluateCommand(C::FontSetting, s).enabled); // no screen
    tagScreenInfo screen;
    s.screen = &screen;
    struct Case {
        uint16_t type;
        bool previewing;
        bool enabled;
    };
    for (const Case& c : {Case{6, false, true}, Case{7, false, true}, Case{6, true, false},
                          Case{1, false, false}}) {
        screen.TYPE = c.type;
        s.previewing = c.previewing;
        EXPECT_EQ(EvaluateCommand(C::FontSetting, s).enabled, c.enabled)
            << "TYPE " << c.type << " previewing " << c.previewing;
    }
    EXPECT_EQ(CommandInfo(C::FontSetting).caption, "&Font setting...");
    EXPECT_FALSE(CommandInfo(C::FontSetting).status.empty());
}

// With no screen all five panes are empty. With a screen, pane 0 holds a non-empty name, and panes
// 3 and 4 hold WIDTH and HEIGHT as decimal text.
TEST(MainCommands, StatusPanes) {
    EXPECT_EQ(StatusPanes(nullptr), (std::array<std::string, 5>{}));
    tagScreenInfo screen;
    screen.WIDTH = 256;
    screen.HEIGHT = 32;
    const auto panes = StatusPanes(&screen);
    EXPECT_FALSE(panes[0].empty());
    EXPECT_EQ(panes[1].find('('), std::string::npos);
    EXPECT_EQ(panes[3], "256");
    EXPECT_EQ(panes[4], "32");
    // With an empty document name the title includes the screen's name pane. With no screen, a
    // given name is the whole title.
    EXPECT_NE(MainWindowTitle("", &screen).find(panes[0]), std::string::npos);
    EXPECT_EQ(MainWindowTitle("My signs", nullptr), "My signs");
}

// WindowRect is {left, top, right, bottom}. Align 1 to 4 put the 128 x 64 preview above, to the
// right of, below and to the left of the main window, lined up with its top-left edge; 0 and 7
// give no placement. Align 1 ends the preview at main.top 50, so its top is 50 - 64 = -14. Align 4
// ends it at main.left 100, so its left is 100 - 128 = -28.
TEST(MainCommands, PreviewPlacement) {
    const WindowRect main{100, 50, 818, 600};
    const WindowRect preview{0, 0, 128, 64};
    struct Case {
        int align;
        std::optional<WindowRect> want;
    };
    for (const Case& c :
         {Case{0, std::nullopt}, Case{1, WindowRect{100, -14, 228, 50}},
          Case{2, WindowRect{818, 50, 946, 114}}, Case{3, WindowRect{100, 600, 228, 664}},
          Case{4, WindowRect{-28, 50, 100, 114}}, Case{7, std::nullopt}})
        EXPECT_EQ(PlacePreviewWindow(c.align, main, preview), c.want) << c.align;
    // The size is kept and the position is pulled back inside the 1280 x 1024 desktop. Left -5
    // becomes 0, top 2000 becomes 1024 - 200 = 824, and left 1270 becomes 1280 - 200 = 1080.
    EXPECT_EQ(HoldPreviewOnDesktop({-5, 2000, -5 + 128, 2064}, 1280, 1024),
              (WindowRect{0, 824, 128, 888}));
    EXPECT_EQ(HoldPreviewOnDesktop({1270, 10, 1398, 74}, 1280, 1024),
              (WindowRect{1080, 10, 1208, 74}));
}

TEST(MainCommands, HidingTheEditorAndShowingItAgainGivesTheSizeBeforeHiding) {
    // With 60, hiding the editor collapses the window to a height of 60. initial places a 718 x
    // 420 window at the given corner, so 220, 400 gives right 938 and bottom 820.
    EditorToggle t(60);
    EXPECT_EQ(t.initial(220, 400), (WindowRect{220, 400, 938, 820}));
    // Never resized: back to the start size.
    WindowRect r = t.toggle({220, 400, 938, 820});
    // Hidden, the corner and width stay and the bottom becomes top + 60 = 460.
    EXPECT_EQ(r, (WindowRect{220, 400, 938, 460}));
    EXPECT_EQ(t.toggle(r), (WindowRect{220, 400, 938, 820}));
    // Resized, hidden, moved while hidden, shown: the size from before hiding at the new place.
    t.remember({220, 400, 1020, 1000});
    r = t.toggle({220, 400, 1020, 1000});
    // While hidden, remember ignores the rect, so the collapsed height never becomes the size to
    // restore.
    t.remember({10, 20, 728, 80}); // ignored while hidden
    // Shown at the moved corner 10, 20 with the remembered 800 x 600 size, the right is 810 and
    // the bottom 620.
    EXPECT_EQ(t.toggle(r.movedTo(10, 20)), (WindowRect{10, 20, 810, 620}));
}

// Read corrects stored values the options cannot use: text mode 5 reads as 0, text size 12 as -1
// and clock format 99 as 0. kPreviewShow 0 turns on hidePreviewAtStart. Keys never written take
// their defaults: shutdown time 5888 (23 * 256) and effect 0x8000.
TEST(MainCommands, OptionsCorrectOutOfRangeValuesAndWriteEveryKey) {
    test::TempDir dir;
    SettingsFile s(dir / "Lumivox.ini");
    s.Put(setting::kDefaultTextMode, 5);
    s.Put(setting::kDefaultTextSize, 12);
    s.Put(setting::kDefaultClockFormatOnOptions, 99);
    s.Put(setting::kPreviewShow, 0);
    OptionValues v = OptionValues::Read(s, 16);
    EXPECT_EQ(v.defaultTextMode, 0);
    EXPECT_EQ(v.defaultTextSize, -1);
    EXPECT_EQ(v.defaultClockFormat, 0);
    EXPECT_TRUE(v.hidePreviewAtStart);
    EXPECT_EQ(v.shutdownTime, 5888);
    EXPECT_EQ(v.defaultEffect, 0x8000);
    v.previewAlign = 3;
    // ShutdownTimeValue packs hour * 256 + minute, as the stored key checked below shows: 22 * 256
    // + 59 = 5691.
    v.shutdownTime = ShutdownTimeValue(22, 59);
    v.extendedAsciiName = "Latin";
    ASSERT_TRUE(v.Write(s));
    SettingsFile again(dir / "Lumivox.ini");
    // OptionValues are compared whole, so every field Write stored, previewAlign and
    // extendedAsciiName included, must come back equal through a fresh SettingsFile.
    EXPECT_EQ(OptionValues::Read(again, 16), v);
    EXPECT_EQ(again.Get(setting::kShutdownTime), 22 * 256 + 59);
}

TEST(StartupChecks, DamagedFilesAreCopiedBesideThemselves) {
    test::TempDir dir;
    const auto file = dir / "screen.cfg";
    // A missing file and an empty file are both taken as undamaged. The same junk content counts
    // as damaged with 0 as the second argument but not with 1.
    EXPECT_FALSE(ScreenTableDamaged(file, 0)); // missing: a first start
    test::writeFile(file, "");
    EXPECT_FALSE(ScreenTableDamaged(file, 0)); // empty
    test::writeFile(file, "junk");
    EXPECT_TRUE(ScreenTableDamaged(file, 0));
    EXPECT_FALSE(ScreenTableDamaged(file, 1));
    // Each KeepDamagedCopy picks a free name beside the file, ".damaged" first and then
    // ".damaged1". The original stays in place, since the second copy still holds its content. A
    // missing source gives no path.
    const auto first = KeepDamagedCopy(file);
    const auto second = KeepDamagedCopy(file);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->filename(), "screen.cfg.damaged");
    EXPECT_EQ(second->filename(), "screen.cfg.damaged1");
    EXPECT_EQ(test::readFile(*second), "junk");
    EXPECT_FALSE(KeepDamagedCopy(dir / "missing"));
    EXPECT_TRUE(FolderWritable(dir.path()));
    // FolderWritable is false for a folder that does not exist.
    EXPECT_FALSE(FolderWritable(dir / "missing"));
}

} // namespace
} // namespace lumivo

namespace lumivo {
namespace {

// Menu titles, captions and status texts follow the language file; views handed out before a
// switch keep reading their own language, and each language's table is made only once.
TEST(MainCommands, TextsFollowTheLanguageAndEarlierViewsStayValid) {
    test::TempDir dir;
    // The [Texts] section maps text ids to translations. Only the menu, caption and status of New
    // are given, so every other text falls back to English.
    test::writeFile(dir / "lang2052.txt", "[Texts]\n317=LUMIVOX_060200\n1200=文件(&F)\n"
                                          "1210=新建(&N)\n1250=新建节目单\n");
    NullMessageSink sink;
    Languages languages(dir.path(), sink, [] { return 2052; });
    languages.MakeProcessLanguage();
    // The English table and its New row are taken before the switch to check that references
    // handed out earlier keep their own language.
    const std::span<const MainCommandInfo> english = MainCommandTable();
    const MainCommandInfo& englishNew = CommandInfo(C::New);
    // SwitchLanguage(2052) takes its texts from the lang2052.txt written above, and it returns
    // false when it cannot switch.
    ASSERT_TRUE(languages.SwitchLanguage(2052));
    const MainCommandInfo& chineseNew = CommandInfo(C::New);
    EXPECT_EQ(chineseNew.menu, "文件(&F)");
    EXPECT_EQ(chineseNew.caption, "新建(&N)");
    EXPECT_EQ(chineseNew.status, "新建节目单");
    // The shortcut comes from the English row unchanged.
    EXPECT_EQ(chineseNew.shortcut, "Ctrl+N");
    EXPECT_EQ(CommandInfo(C::Import).caption, "&Import..."); // not in the file: English
    EXPECT_EQ(englishNew.caption, "&New");
    EXPECT_EQ(englishNew.menu, "&File");
    ASSERT_TRUE(languages.SwitchLanguage(1033));
    // Switching back yields the same English storage, so a language's table is built once and
    // reused. The Chinese row taken earlier still reads Chinese after the switch.
    EXPECT_EQ(MainCommandTable().data(), english.data());
    EXPECT_EQ(chineseNew.caption, "新建(&N)");
}

} // namespace
} // namespace lumivo
