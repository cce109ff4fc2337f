#pragma once
// Small pieces the dialogs share: numbered texts as QStrings, message boxes with the titles the
// program uses, file filters, and UTF-8 text cut to a byte field.
#include "base/messages.h"

#include <QMessageBox>
#include <QString>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

class QWidget;

namespace lumivo::ui {

// The text of number `id` in the language in use.
QString Text(int id);
QString Text(int id, std::initializer_list<std::string_view> values);
QString FromBytes(std::string_view bytes);

// Shows a message box; returns the button pressed.
QMessageBox::StandardButton ShowMessage(QWidget* parent, const QString& text, const QString& title,
                                        MessageIcon icon,
                                        QMessageBox::StandardButtons buttons = QMessageBox::Ok);

// "Screen definition files|*.screens||" -> "Screen definition files (*.screens)".
QString QtFilter(const QString& mfcFilter);

// The bytes of `text` in UTF-8, cut to at most `maxBytes` without splitting a character.
std::string Utf8Cut(const QString& text, std::size_t maxBytes);

// How the dialogs ask for a file name; tests replace it. Empty result = cancelled.
enum class FileMode { Open, Save };
using FileChooser = std::function<QString(QWidget* parent, FileMode mode, const QString& filter)>;
// The chooser to use: `given`, or the standard file dialog when empty.
QString ChooseFile(const FileChooser& given, QWidget* parent, FileMode mode, const QString& filter);

} // namespace lumivo::ui
