/*
 * Drives the rich text pane through its widgets and checks that what it stores reads back
 * unchanged. The first test replaces the "Welcome" item's text, bolds a word, adds a centred
 * Chinese line and colours and enlarges it. It then compares the pane's document dump with three
 * others: the stored RTF read back, and the pane rebuilt after the document is saved and reopened.
 * The second test checks that row spacing, vertical offset and row height are packed as bit fields
 * of TXT2IMG. It also checks that stored values outside the pane's lists are replaced when the
 * item is shown, and that the background colour lands in BGCOLOR.
 */
#include "dialog_driver.h"
#include "pane_fixture.h"
#include "render/rich/rtf_reader.h"
#include "render/rich/rtf_writer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <gtest/gtest.h>

namespace lumivo {
namespace {

using test::PaneFixture;

// Turns a QTextDocument into a text dump, so that two documents compare as plain strings and a
// failing check can print the whole document.
QString Dump(QTextEdit* edit) {
    return QString::fromStdString(rich::richDocumentDump(*edit->document()));
}

TEST(RichTextPane, TypedStylesAndChineseSurviveSavingAndReloading) {
    PaneFixture f;
    const int i = 2; // the new document's "Welcome" item
    ASSERT_EQ(f.doc().ElementAt(i)->actor.ACTTYPE, ACT_RICHTEXT);
    f.show(i);
    auto* edit = f.find<QTextEdit>("richText");
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->toPlainText().startsWith(QStringLiteral("Welcome")));
    edit->setFocus();
    edit->selectAll();
    // Select all, then Delete empties the edit, so the typed text is the only content and the dump
    // does not depend on the default "Welcome" text.
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, QStringLiteral("Open daily"));
    // Select the last word and make it bold.
    QTest::keyClick(edit, Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
    test::click(f.find<QToolButton>("bold"));
    QTest::keyClick(edit, Qt::Key_End);
    QTest::keyClick(edit, Qt::Key_Return);
    test::click(f.find<QToolButton>("alignCenter"));
    test::typeText(edit, QStringLiteral("\u6b22\u8fce\u5149\u4e34")); // Chinese: welcome
    // Select the Chinese line and make it yellow and larger.
    QTextCursor c = edit->textCursor();
    // Moving to the block start with KeepAnchor selects from the end of the typed Chinese back to
    // the start of its line, so the colour and size apply to that line alone.
    c.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
    edit->setTextCursor(c);
    static_cast<ui::ColorButton*>(f.find<QPushButton>("textColor"))->choose(0x00FFFF);
    test::choose(f.find<QComboBox>("fontSize"), QStringLiteral("20"));
    EXPECT_TRUE(f.doc().IsModified());
    EXPECT_GT(f.spy->count(), 0);
    // The last announcement's first argument must be the edited element's index, not another
    // item's.
    EXPECT_EQ(f.spy->back().at(0).toInt(), i);
    const QString shown = Dump(edit);
    EXPECT_TRUE(shown.contains(QStringLiteral("\\u6b22\\u8fce\\u5149\\u4e34")))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("\"daily\""))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("40hp"))) << shown.toStdString();

    // The stored RTF reads back as the same document.
    const std::string rtf = RichTextPaneRules::RtfOf(*f.doc().ElementAt(i)->contentBlock);
    QTextDocument back;
    // readRtf takes raw bytes, so the string's characters are viewed as a span of uint8_t without
    // copying.
    ASSERT_TRUE(rich::readRtf(
                    std::span(reinterpret_cast<const std::uint8_t*>(rtf.data()), rtf.size()), back)
                    .ok);
    EXPECT_EQ(QString::fromStdString(rich::richDocumentDump(back)), shown);

    // Saved, reopened in a new document, shown again: the same document.
    const std::string path = (f.docs.dir.path() / "saved.lpb").string();
    ASSERT_TRUE(f.doc().OnSaveDocument(path)) << f.doc().LastRefusal();
    auto reopened = f.docs.reopen();
    ASSERT_TRUE(reopened->OnOpenDocument(path)) << reopened->LastRefusal();
    reopened->Select(i);
    // A fresh host on the reopened document builds the pane only from what was stored, not from
    // the first pane's widgets.
    ui::PropertyPaneHost host(*reopened, {});
    host.showElement(i);
    auto* again = host.pane()->findChild<QTextEdit*>(QStringLiteral("richText"));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Dump(again), shown);
    EXPECT_FALSE(reopened->IsModified()); // showing wrote nothing
}

TEST(RichTextPane, RowSpacingAndOffsetAreBitsOfTxt2Img) {
    PaneFixture f;
    const int i = f.addItem(ACT_RICHTEXT, [](tagActorBody& a) { a.TXT2IMG = 300 | (45 << 16); });
    f.doc().Select(i);
    f.host->showElement(i);
    // Stored values outside the lists were put back and written.
    EXPECT_EQ(f.actor(i).TXT2IMG, 16);
    EXPECT_TRUE(f.doc().IsModified());
    f.show(i);
    test::click(f.find<QCheckBox>("rowSpacing"));
    test::choose(f.find<QComboBox>("rowHeight"), QStringLiteral("24"));
    test::choose(f.find<QComboBox>("yOffset"), QStringLiteral("5"));
    // The checkbox sets bit 24, the offset 5 goes in from bit 16 and the row height 24 sits in the
    // low bits: 16777216 + 327680 + 24 = 17104920.
    EXPECT_EQ(f.actor(i).TXT2IMG, (1 << 24) | (5 << 16) | 24);
    f.expectAnnounced(i, 3);
    static_cast<ui::ColorButton*>(f.find<QPushButton>("background"))->choose(0xFF0000);
    EXPECT_EQ(f.actor(i).BGCOLOR, 0xFF0000u);
    f.expectAnnounced(i);
}

} // namespace
} // namespace lumivo
