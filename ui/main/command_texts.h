#pragma once
// Puts the language in use on the main window's commands: the menu titles, the captions (also
// the tool bar's tips) and the status texts. The window is built before the stored language is
// applied, so the start-up calls this once the language is known.
namespace lumivo {

class MainWindow;

void ApplyCommandTexts(MainWindow& window);

} // namespace lumivo
