/*
 * Qt-facing helpers shared by the dialogs: numbered texts decoded from UTF-8 into QString, a modal
 * message box chosen from the program's MessageIcon, conversion of '|'-separated filter strings
 * into Qt's ';;' form, UTF-8 cutting to a byte limit, and a file-name prompt that a test can
 * replace. Each function stands alone, and none keeps state between calls.
 */
#include "ui/dialogs/dialog_support.h"

#include "base/texts.h"

#include <QFileDialog>
#include <QPushButton>

namespace lumivo::ui {

QString Text(int id) {
    return QString::fromStdString(LocalText(id));
}

QString Text(int id, std::initializer_list<std::string_view> values) {
    return QString::fromStdString(LocalText(id, values));
}

// Decodes the bytes as UTF-8 with an explicit length, so the view does not need a terminating
// zero.
QString FromBytes(std::string_view bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QMessageBox::StandardButton ShowMessage(QWidget* parent, const QString& text, const QString& title,
                                        MessageIcon icon, QMessageBox::StandardButtons buttons) {
    // Information is the starting value, kept if icon holds none of the four listed values.
    QMessageBox::Icon qicon = QMessageBox::Information;
    switch (icon) {
    case MessageIcon::Information:
        qicon = QMessageBox::Information;
        break;
    case MessageIcon::Warning:
        qicon = QMessageBox::Warning;
        break;
    case MessageIcon::Error:
        qicon = QMessageBox::Critical;
        break;
    case MessageIcon::Question:
        qicon = QMessageBox::Question;
        break;
    }
    QMessageBox box(qicon, title, text, buttons, parent);
    // exec() runs the box modally and returns the StandardButton that was clicked as an int, which
    // the cast turns back.
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

QString QtFilter(const QString& mfcFilter) {
    const QStringList parts = mfcFilter.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    QStringList filters;
    // Parts are read as name/pattern pairs, and an odd last part is dropped. Example: "Text
    // file(*.txt)|*.txt;*.log||" gives two parts and becomes "Text file (*.txt *.log)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        QString name = parts[i];
        // "Text file(*.txt)" already names its pattern.
        const qsizetype paren = name.indexOf(QLatin1Char('('));
        // A name that begins with '(' is kept whole, because paren is then 0.
        if (paren > 0) name = name.left(paren).trimmed();
        filters << QStringLiteral("%1 (%2)").arg(name, patterns);
    }
    return filters.join(QStringLiteral(";;"));
}

std::string Utf8Cut(const QString& text, std::size_t maxBytes) {
    // QString::toStdString yields UTF-8 bytes.
    std::string bytes = text.toStdString();
    if (bytes.size() <= maxBytes) return bytes;
    std::size_t n = maxBytes;
    // Step back over continuation bytes to the start of the split character.
    while (n > 0 && (static_cast<unsigned char>(bytes[n]) & 0xC0) == 0x80)
        --n;
    // Example: "aé" is 3 bytes. With maxBytes 2, bytes[2] is the second byte of é, so n steps back
    // to 1 and only "a" remains.
    bytes.resize(n);
    return bytes;
}

QString ChooseFile(const FileChooser& given, QWidget* parent, FileMode mode,
                   const QString& filter) {
    // An empty chooser falls back to Qt's dialogs with no caption or start folder. Both paths give
    // an empty string on cancel.
    if (given) return given(parent, mode, filter);
    return mode == FileMode::Open ? QFileDialog::getOpenFileName(parent, {}, {}, filter)
                                  : QFileDialog::getSaveFileName(parent, {}, {}, filter);
}

} // namespace lumivo::ui
