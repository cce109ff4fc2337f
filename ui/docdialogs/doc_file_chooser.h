#pragma once
// How the document dialogs ask for a file name, with the title the command gives its file
// dialog; tests replace it. An empty result means cancelled.
#include "ui/dialogs/dialog_support.h"

#include <QString>
#include <functional>

class QWidget;

namespace lumivo::ui {

using DocFileChooser = std::function<QString(QWidget* parent, FileMode mode, const QString& title,
                                             const QString& filter)>;

// `given`, or the standard file dialog (which adds the filter's extension to a bare save name).
QString ChooseDocFile(const DocFileChooser& given, QWidget* parent, FileMode mode,
                      const QString& title, const QString& mfcFilter);

} // namespace lumivo::ui
