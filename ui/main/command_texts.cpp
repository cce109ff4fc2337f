#include "ui/main/command_texts.h"

#include "app/main_commands.h"
#include "ui/main/main_window.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>

namespace lumivo {

namespace {
QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// A caption as a tool bar tip: without its mnemonic, also a translation's "(&N)" mark, and
// without a trailing "...".
QString toolTip(QString caption) {
    caption.remove(QRegularExpression(QStringLiteral("\\(&[^&)]\\)")));
    QString tip;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == u'&') {
            if (i + 1 < caption.size() && caption[i + 1] == u'&') tip += caption[++i];
            continue;
        }
        tip += caption[i];
    }
    tip = tip.trimmed();
    while (tip.endsWith(u'.'))
        tip.chop(1);
    return tip.trimmed();
}
} // namespace

void ApplyCommandTexts(MainWindow& window) {
    for (const MainCommandInfo& info : MainCommandTable()) {
        QAction* a = window.action(info.command);
        if (!a) continue;
        a->setText(qs(info.caption));
        a->setToolTip(toolTip(a->text()));
        a->setStatusTip(qs(info.status));
        // A menu of the menu bar takes the title of the commands it holds.
        if (info.menu.empty()) continue;
        for (QAction* m : window.menuBar()->actions())
            if (m->menu() && m->menu()->actions().contains(a)) m->setText(qs(info.menu));
    }
}

} // namespace lumivo
