/*
 * Tests ScreenEditorRules, the rules behind editing one screen record, and the table-wide checks
 * AcceptScreenTable, MakeNewScreenTemplate and NewScreenRefusal. A rules object is built from a
 * screen record, its comm record, the index being edited (-1 for a new one) and the table, and its
 * choices of model, comm type, special mode and name rewrite the records returned by Info() and
 * Comm(). Choosing a model snaps width and height to the sizes that OfferedWidths and
 * OfferedHeights give for that model. Prompts are ScreenPrompt pairs of text and title, taken from
 * the language in use.
 */
#include "base/language.h"
#include "base/texts.h"
#include "screens/screen_editor.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace lumivo {
namespace {

TEST(ScreenEditor, SnapToOffered) {
    const std::vector<std::uint16_t> widths = OfferedWidths(0x5204); // 16 .. 512
    struct Case {
        std::uint16_t value, want;
    };
    // The widths run in steps of 8, so 19 and 20 snap down to 16 and 21 snaps up to 24; a tie goes
    // to the smaller size. Values below or above the range take its first or last size.
    const Case cases[] = {{0, 16}, {16, 16}, {19, 16}, {20, 16}, {21, 24}, {128, 128}, {4000, 512}};
    for (const Case& c : cases)
        EXPECT_EQ(SnapToOffered(c.value, widths), c.want) << c.value;
    // A model the rules do not know offers one size only, 64 by 8.
    EXPECT_EQ(OfferedWidths(0x1234), (std::vector<std::uint16_t>{64}));
    EXPECT_EQ(OfferedHeights(0x1234), (std::vector<std::uint16_t>{8}));
    EXPECT_EQ(OfferedHeights(0x6200).back(), 480);
    // Widths 16 to 4096 in steps of 8: (4096 - 16) / 8 + 1 = 511 sizes.
    EXPECT_EQ(OfferedWidths(0x5201).size(), (4096u - 16u) / 8u + 1u);
}

TEST(ScreenEditor, ChooseModelCouplesTheRecord) {
    struct Case {
        std::uint16_t model;
        std::uint16_t color, width, height;
        std::uint16_t wantType, wantColor, wantWidth, wantHeight;
    };
    // Traced from the first row: model 0x6200 gives TYPE 7, color 3 becomes 119, and 1024 by 1024
    // is cut to the largest offered 640 by 480. In the second row 100 snaps to 96 and 4 to 8.
    const Case cases[] = {
        {0x6200, 3, 1024, 1024, 7, 119, 640, 480}, {0x6200, 115, 100, 4, 7, 115, 96, 8},
        {0x5204, 119, 128, 64, 6, 3, 128, 64},     {0x5201, 119, 8, 2048, 6, 7, 16, 2048},
        {0x5201, 3, 8, 2048, 6, 3, 16, 2048},      {0x1234, 119, 128, 64, 6, 3, 64, 8},
    };
    CScreenData table;
    for (const Case& c : cases) {
        tagScreenInfo s;
        s.COLOR = c.color;
        s.WIDTH = c.width;
        s.HEIGHT = c.height;
        tagCommInfo comm;
        // A non-zero comm setup that ChooseModel should replace.
        comm.commType = 7;
        comm.baud = 230400;
        comm.SPECIAL = "r:1";
        // Index -1 edits a new record.
        ScreenEditorRules rules(s, comm, -1, table);
        rules.ChooseModel(c.model);
        EXPECT_EQ(rules.Info().MODEL, c.model);
        EXPECT_EQ(rules.Info().TYPE, c.wantType) << c.model;
        EXPECT_EQ(rules.Info().COLOR, c.wantColor) << c.model;
        EXPECT_EQ(rules.Info().WIDTH, c.wantWidth) << c.model;
        EXPECT_EQ(rules.Info().HEIGHT, c.wantHeight) << c.model;
        // Every model choice resets the comm type to 0 and the baud to 115200.
        EXPECT_EQ(rules.Comm().commType, 0);
        EXPECT_EQ(rules.Comm().baud, 115200);
        // The special setting survives the model choice only while TYPE is not 7.
        EXPECT_EQ(rules.Comm().SPECIAL.has_value(), c.wantType != 7) << c.model;
    }
}

TEST(ScreenEditor, SpecialModesAndHostFlag) {
    CScreenData table;
    ScreenEditorRules rules(tagScreenInfo{}, tagCommInfo{}, -1, table);
    // Each special mode stores its own text, and None removes the value.
    EXPECT_TRUE(rules.ChooseSpecial(SpecialMode::Rotate));
    EXPECT_EQ(rules.Comm().SPECIAL, "r:1");
    EXPECT_TRUE(rules.ChooseSpecial(SpecialMode::Parts));
    EXPECT_EQ(rules.Comm().SPECIAL, "p:");
    EXPECT_EQ(rules.Special(), SpecialMode::Parts);
    EXPECT_TRUE(rules.ChooseSpecial(SpecialMode::None));
    EXPECT_FALSE(rules.Comm().SPECIAL.has_value());

    rules.Comm().hostFlag = 1;
    // Choosing the network type from type 0 drops the host flag.
    rules.ChooseCommType(kCommNetwork);
    EXPECT_EQ(rules.Comm().hostFlag, 0);
    rules.Comm().hostFlag = 1;
    rules.ChooseCommType(kCommRelayNet);
    EXPECT_EQ(rules.Comm().hostFlag, 0); // from 2 to 3: flag dropped
    rules.Comm().hostFlag = 1;
    rules.ChooseCommType(kCommRelayGprs);
    EXPECT_EQ(rules.Comm().hostFlag, 1); // between 3 and 4: kept

    // After switching to model 0x6200 no special mode can be chosen.
    rules.ChooseModel(0x6200);
    EXPECT_FALSE(rules.SpecialAvailable());
    EXPECT_FALSE(rules.ChooseSpecial(SpecialMode::Rotate));
    EXPECT_FALSE(rules.Comm().SPECIAL.has_value());
    rules.ChooseCommType(kCommNetwork);
    // For this model the same network choice keeps the host flag, unlike the first choice above.
    EXPECT_EQ(rules.Comm().hostFlag, 1);

    rules.SetName("A name longer than twenty characters");
    // Names are cut to 20 characters.
    EXPECT_EQ(FieldText(rules.Info().SCRNAME), "A name longer than t");
}

TEST(ScreenEditor, NameIsCutAfterWholeCharacters) {
    const std::string han = "\xE5\xB1\x8F";       // one CJK character, 3 bytes
    const std::string emoji = "\xF0\x9F\x98\x80"; // 4 bytes
    std::string twentyOneHan, twentyHan, sixteenEmoji, seventeenEmoji;
    for (int i = 0; i < 21; ++i)
        twentyOneHan += han;
    // 20 characters of 3 bytes each, 60 bytes.
    twentyHan = twentyOneHan.substr(0, 60);
    for (int i = 0; i < 17; ++i)
        seventeenEmoji += emoji;
    // 16 characters of 4 bytes each, the 64 bytes the name field holds.
    sixteenEmoji = seventeenEmoji.substr(0, 64);
    struct Case {
        std::string in, want;
    };
    const Case cases[] = {
        {"Hall" + han, "Hall" + han},
        {twentyOneHan, twentyHan},      // 20 characters, not 20 bytes
        {seventeenEmoji, sixteenEmoji}, // SCRNAME keeps 64 bytes: whole characters only
        {"ab\xE5\xB1", "ab\xE5\xB1"},   // not UTF-8: bytes
        {std::string(25, '\xB0'), std::string(20, '\xB0')},
    };
    CScreenData table;
    for (const Case& c : cases) {
        // A fresh rules object for each name, so cuts do not build up.
        ScreenEditorRules rules(tagScreenInfo{}, tagCommInfo{}, -1, table);
        rules.SetName(c.in);
        EXPECT_EQ(FieldText(rules.Info().SCRNAME), c.want) << c.in;
    }
}

TEST(ScreenEditor, AcceptChecksInOrder) {
    CScreenData table;
    // Two records with ID 5, the second in the TYPE 7 family.
    tagScreenInfo five;
    five.NUMBER = 5;
    table.Append(five, tagCommInfo{});
    tagScreenInfo fiveF = five;
    fiveF.TYPE = 7;
    fiveF.MODEL = 0x6200;
    table.Append(fiveF, tagCommInfo{});

    const ScreenPrompt tooLarge{"The screen size (Width x Height) is too large", "Prompt"};
    const ScreenPrompt duplicate{"Kestrel screen ID duplicate, can't save.", "Duplicate ID"};
    const ScreenPrompt gprs{"There is GPRS setting without DTU ID, can't save.", "Prompt"};
    struct Case {
        const char* name;
        std::uint16_t model, width, height;
        int number, index;
        std::uint8_t commType;
        const char* dtu;
        std::optional<ScreenPrompt> want;
    };
    // Accept checks size first, then duplicate ID, then the GPRS DTU ID, and returns the first
    // failure or none; the second case breaks all three but gets the size prompt.
    const Case cases[] = {
        {"fine", 0x5200, 128, 64, 6, -1, 0, "", std::nullopt},
        {"too large first", 0x5204, 128, 128, 5, -1, 1, "", tooLarge},
        {"duplicate before GPRS", 0x5200, 128, 64, 5, -1, 1, "", duplicate},
        {"editing itself is no duplicate", 0x5200, 128, 64, 5, 0, 0, "", std::nullopt},
        {"other family's ID is no duplicate here", 0x5200, 128, 64, 5, 0, 0, "", std::nullopt},
        {"GPRS without DTU ID", 0x5200, 128, 64, 6, -1, 1, "", gprs},
        {"GPRS with DTU ID", 0x5200, 128, 64, 6, -1, 1, "dtu1", std::nullopt},
    };
    for (const Case& c : cases) {
        tagScreenInfo s;
        s.MODEL = c.model;
        s.WIDTH = c.width;
        s.HEIGHT = c.height;
        // The IDs used all fit in one byte.
        s.NUMBER = static_cast<std::uint8_t>(c.number);
        tagCommInfo comm;
        comm.commType = c.commType;
        SetFieldText(comm.GPRSID, c.dtu);
        // An index of 0 compares against the table as if record 0 were being edited.
        ScreenEditorRules rules(s, comm, c.index, table);
        EXPECT_EQ(rules.Accept(), c.want) << c.name;
    }
}

TEST(ScreenEditor, ScreenListRules) {
    CScreenData table;
    // An empty table passes.
    EXPECT_EQ(AcceptScreenTable(table), std::nullopt);
    tagScreenInfo s;
    s.NUMBER = 254;
    tagCommInfo gprs;
    gprs.commType = kCommGprsDtu;
    table.Append(s, gprs);
    // A GPRS screen without a DTU ID fails the whole table.
    EXPECT_EQ(AcceptScreenTable(table)->text, "There is GPRS setting without DTU ID, can't save.");
    tagScreenInfo f = s;
    f.TYPE = 7;
    table.Append(f, tagCommInfo{}); // the same ID in the other family
    // Across the table the same ID in both families counts as a duplicate, and that prompt comes
    // before the GPRS one, which still applies.
    EXPECT_EQ(AcceptScreenTable(table),
              (ScreenPrompt{"Kestrel screen ID duplicate, can't save.", "Duplicate ID"}));

    // Index 0 bases the template on screen 0, so its comm type is copied.
    const NewScreenTemplate t = MakeNewScreenTemplate(table, 0);
    EXPECT_EQ(t.info.NUMBER, 1); // 254 wraps to 1, which is free
    EXPECT_EQ(t.comm.commType, kCommGprsDtu);
    // With index -1 the template takes ID 2 instead.
    EXPECT_EQ(MakeNewScreenTemplate(table, -1).info.NUMBER, 2);

    EXPECT_EQ(NewScreenRefusal(table), std::nullopt);
    // Fills the table up to kMaxScreens, the 520 in the prompt.
    while (table.Count() < kMaxScreens)
        table.Append(s, tagCommInfo{});
    EXPECT_EQ(NewScreenRefusal(table),
              (ScreenPrompt{"You can define maxinum 520 LED screens.", "Prompt"}));
}

TEST(ScreenEditor, PromptsComeFromTheLanguageInUse) {
    test::TempDir folder;
    // Replaces the texts numbered 503 and 505; 505 carries a %d for the count.
    test::writeFile(folder / "lang2052.txt", "[Texts]\r\n317=LUMIVOX_060200\r\n"
                                             "503=ID 重复\r\n505=最多可定义 %d 个显示屏。\r\n");
    NullMessageSink quiet;
    Languages languages(folder.path(), quiet);
    // The process language is made before switching, then 2052 loads the lang2052.txt written
    // above.
    languages.MakeProcessLanguage();
    ASSERT_TRUE(languages.SwitchLanguage(2052));

    CScreenData table;
    tagScreenInfo s;
    while (table.Count() < kMaxScreens)
        table.Append(s, tagCommInfo{}); // every screen with the same ID
    // A replaced text with its number filled in; a title the file lacks stays English.
    const auto full = NewScreenRefusal(table);
    ASSERT_TRUE(full);
    // The %d of the loaded text is filled with 520.
    EXPECT_EQ(full->text, "最多可定义 520 个显示屏。");
    EXPECT_EQ(full->title, "Prompt");
    // The prompt also keeps the text numbers it was built from.
    EXPECT_EQ(full->textId, text::kScreensAtMost);
    EXPECT_EQ(full->titleId, text::kPrompt);
    const auto duplicate = AcceptScreenTable(table);
    ASSERT_TRUE(duplicate);
    // The duplicate text is not in the file and stays English, while its title 503 is replaced.
    EXPECT_EQ(duplicate->text, "Kestrel screen ID duplicate, can't save.");
    EXPECT_EQ(duplicate->title, "ID 重复");

    ASSERT_TRUE(languages.SwitchLanguage(1033));
    // Switching back to 1033 gives the English text again.
    EXPECT_EQ(NewScreenRefusal(table)->text, "You can define maxinum 520 LED screens.");
}

} // namespace
} // namespace lumivo
