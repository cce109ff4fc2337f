// The current font library follows the document's current screen.
#include "app/font_library_selector.h"
#include "base/data_paths.h"
#include "playbill/document/prg_list_doc.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace lumivo;

TEST(FontLibraryFollowsTheScreen, SwitchingScreensAndEditingTheTable) {
    test::TempDir data;
    CScreenConfig table;
    tagScreenInfo info{};
    // Three screens, each with its own charset: 1 Big 5, 2 KSC5601 and 3 ASCII. The table is saved
    // where DataPaths puts it, so the document loads it.
    for (auto [number, fontlib] : {std::pair{1, kFontBig5}, {2, kFontKsc5601}, {3, kFontAscii}}) {
        info.NUMBER = static_cast<std::uint8_t>(number);
        info.FONTLIB = fontlib;
        ASSERT_TRUE(table.Append(info, MakeResetCommInfo()));
    }
    ASSERT_TRUE(table.Save(DataPaths{data.path()}.screenTable().string()));

    ProcessFontLibrarySelector selector;
    DocumentServices services;
    services.dataFolder = data.path();
    services.fonts = &selector;
    // A new document selects its first screen's font library through the selector given in
    // services.
    CPrgListDoc doc(services, 0);
    ASSERT_TRUE(doc.OnNewDocument());
    ASSERT_TRUE(CurrentFontLibrary());
    EXPECT_EQ(CurrentFontLibrary()->GetCharsetCode(), kFontBig5);
    EXPECT_TRUE(dynamic_cast<const CFontLib_BIG5*>(CurrentFontLibrary().get()));

    // Switching to index 1 replaces the current library with that screen's KSC5601 one.
    doc.SwitchScreen(1);
    EXPECT_EQ(CurrentFontLibrary()->GetCharsetCode(), kFontKsc5601);
    EXPECT_TRUE(dynamic_cast<const CFontLib_KSC5601*>(CurrentFontLibrary().get()));

    // A copy is edited, so the document learns of the change only through ApplyScreenTable. The
    // screen index that call returns is then switched to.
    CScreenConfig edited = doc.Screens();
    edited.Screen(1).FONTLIB = kFontExtendedAscii;
    // As the main window does after the screen manager: apply, then switch to the screen.
    doc.SwitchScreen(doc.ApplyScreenTable(edited));
    EXPECT_EQ(CurrentFontLibrary()->GetCharsetCode(), kFontExtendedAscii);
    EXPECT_TRUE(dynamic_cast<const CFontLib_AsciiEx*>(CurrentFontLibrary().get()));

    // SelectFontLibrary also works directly on a screen record. The release clears the
    // process-wide selection the document made.
    SelectFontLibrary(doc.Screens().Screen(2));
    EXPECT_EQ(CurrentFontLibrary()->GetCharsetCode(), kFontAscii);
    ReleaseFontLibrary();
}
