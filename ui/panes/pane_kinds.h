#pragma once
// The factories of the panes, one per element kind, and the text conversions they share.
#include "ui/panes/pane_base.h"

#include <memory>
#include <string>

namespace lumivo::ui {

using PaneFactory = std::unique_ptr<PropertyPane> (*)(CPrgListDoc&, int, const PaneServices&,
                                                      QWidget*);

std::unique_ptr<PropertyPane> makeEmptyPane(CPrgListDoc&, int, const PaneServices&, QWidget*);
std::unique_ptr<PropertyPane> makeProgramPane(CPrgListDoc&, int, const PaneServices&, QWidget*);
std::unique_ptr<PropertyPane> makeWindowPane(CPrgListDoc&, int, const PaneServices&, QWidget*);
// The pane of a play item by its kind (the empty pane for ACT_UNDEFINED and unknown kinds).
std::unique_ptr<PropertyPane> makeItemPane(CPrgListDoc&, int, const PaneServices&, QWidget*);
std::unique_ptr<PropertyPane> makeRichTextPane(CPrgListDoc&, int, const PaneServices&, QWidget*);
std::unique_ptr<PropertyPane> makeTextModePane(CPrgListDoc&, int, const PaneServices&, QWidget*);

// The Windows code page of a screen's character set (FONTLIB).
int CodePageOfScreen(const tagScreenInfo* screen);
// Text of the screen's character set and back; characters the set cannot hold are left out of
// the bytes and listed in `missing` when given. At most `maxBytes` bytes, whole characters
// only: a double-byte character is never cut in half to fit a field.
QString FromScreenBytes(std::string_view bytes, const tagScreenInfo* screen);
std::string ToScreenBytes(const QString& text, const tagScreenInfo* screen,
                          QString* missing = nullptr, std::size_t maxBytes = std::string::npos);
QString T(const char* text);

} // namespace lumivo::ui
