#pragma once
// What the device dialogs share: the wait cursor, screen lists, the "Prompt" messages.
#include "controller/devops/device_run.h"

#include <QString>

class QListWidget;
class QWidget;

namespace lumivo {
class CScreenData;
}

namespace lumivo::ui {

// The wait cursor while a scope runs its controller commands.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// One item a screen, labelled by name, with its table index as item data.
void FillScreenList(QListWidget* list, const CScreenData& table, int current);
// The table indexes of the selected items.
std::vector<int> SelectedScreens(const QListWidget* list);

// A message box titled "Prompt".
void Prompt(QWidget* parent, const QString& text, bool failure = false);
// "No any LED screen is selected!"
void PromptNoScreen(QWidget* parent);

} // namespace lumivo::ui
