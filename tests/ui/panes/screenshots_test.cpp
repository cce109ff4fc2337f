// Renders every pane offscreen into the build folder for a look by eye.
#include "pane_fixture.h"
#include "ui/panes/time_zone_dialog.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

namespace lumivo {
namespace {

// Labels and lists smaller than their text needs, buttons too narrow for their text. (Fixed-
// width buttons such as "..." and the colour buttons are narrower than the style's minimum
// button, on purpose; what matters is that the text fits.)
std::vector<std::string> Squeezed(QWidget* root, const QString& name) {
    // Each entry reads "<pane name>: <class> "<text>" squeezed", one per widget too small for its
    // content.
    std::vector<std::string> problems;
    // findChildren searches recursively, so widgets nested in layouts and group boxes are checked
    // too.
    for (QWidget* child : root->findChildren<QWidget*>()) {
        // Widgets hidden inside root, such as rows a pane turns off for this kind, are skipped
        // because their size is meaningless.
        if (!child->isVisibleTo(root)) continue;
        bool squeezed = false;
        if (qobject_cast<QPushButton*>(child) || qobject_cast<QToolButton*>(child)) {
            auto* b = static_cast<QAbstractButton*>(child);
            QString text = b->text();
            // '&' only marks the keyboard mnemonic and is not drawn, so it must not add width.
            text.remove(QLatin1Char('&'));
            // A button needs its text width plus 4 pixels of margin: text 40 pixels wide needs a
            // button at least 44 wide.
            squeezed = b->width() < b->fontMetrics().horizontalAdvance(text) + 4 ||
                       b->height() < b->fontMetrics().height();
        } else if (qobject_cast<QAbstractButton*>(child) || qobject_cast<QLabel*>(child) ||
                   qobject_cast<QComboBox*>(child)) {
            // Other buttons, labels and combo boxes are measured against their own minimum size
            // hint rather than their text.
            const QSize need = child->minimumSizeHint();
            squeezed = child->width() < need.width() || child->height() < need.height();
        }
        if (squeezed)
            problems.push_back(name.toStdString() + ": " + child->metaObject()->className() +
                               " \"" + child->property("text").toString().toStdString() +
                               "\" squeezed");
    }
    return problems;
}

TEST(PaneScreenshots, OnePicturePerPane) {
    test::PaneFixture f;
    QDir().mkpath(QStringLiteral(LUMIVO_SCREENSHOT_DIR));
    // Starts with the first two elements the fixture's document already has, then adds one item of
    // each kind below.
    std::vector<int> indexes = {0, 1};
    for (std::uint16_t kind :
         {ACT_IMAGE, ACT_TEXTFILE, ACT_OFFICE, ACT_MOVIE, ACT_CLOCK, ACT_TEXT, ACT_GIF,
          ACT_RICHTEXT, ACT_TEMPERATURE, ACT_TIMECOUNTER, ACT_WORKCOUNTER})
        indexes.push_back(f.addItem(kind, [kind](tagActorBody& a) {
            a.LOGFONT = DefaultFont();
            a.FNTCOLOR = 0x00FFFF;
            a.SHOWTYPE = 11;
            // Kinds whose value is at most ACT_MOVIE, plus GIF, get a media path so their panes
            // show a filled file field.
            if (kind <= ACT_MOVIE || kind == ACT_GIF)
                SetFieldText(a.MEDIA, "/data/media/sample.file");
            if (kind == ACT_CLOCK) SetFieldText(a.MEDIA, "Beijing");
            if (kind == ACT_TEMPERATURE) {
                SetFieldText(a.MEDIA, "Room");
                a.SHOWMODE = 0;
            }
        }));
    // -1 shows the pane for no element, so that state also gets a picture and a squeeze check.
    indexes.push_back(-1);
    for (int i : indexes) {
        ui::PropertyPane* pane = f.show(i);
        // A fixed size makes every picture and every squeeze check use the same space, whatever
        // size the pane asked for.
        f.host->resize(460, 640);
        const QPixmap shot = f.host->grab();
        // Files are named by kindName, so two panes with the same kind name write the same
        // picture.
        const QString file = QStringLiteral(LUMIVO_SCREENSHOT_DIR "/%1.png").arg(pane->kindName());
        EXPECT_TRUE(shot.save(file)) << file.toStdString();
        for (const std::string& p : Squeezed(f.host.get(), pane->kindName()))
            ADD_FAILURE() << p;
    }
}

void SaveDialog(QWidget& dialog, const char* name) {
    dialog.show();
    // Sizing after show lets the dialog take its preferred size before it is grabbed and checked.
    dialog.adjustSize();
    const QString file = QStringLiteral(LUMIVO_SCREENSHOT_DIR "/dialog-%1.png").arg(name);
    EXPECT_TRUE(dialog.grab().save(file)) << file.toStdString();
    for (const std::string& p : Squeezed(&dialog, QString::fromLatin1(name)))
        ADD_FAILURE() << p;
}

TEST(PaneScreenshots, TheirDialogs) {
    test::PaneFixture f;
    QDir().mkpath(QStringLiteral(LUMIVO_SCREENSHOT_DIR));
    ui::TimeAdjustDialog zones(-135, 480);
    SaveDialog(zones, "time-zone");
    ui::BorderSelectorDialog border(0x31, QSize(64, 32));
    SaveDialog(border, "border");
}

} // namespace
} // namespace lumivo
