#pragma once
// What the playbill document tells or asks of the rest of the program, as small interfaces: the
// main window's notifications, the preview (stop, start, prepare the canvas) and the controller
// font library. Every method has an empty default so a caller implements only what it needs;
// the command line and the tests pass none at all.
#include "screens/screen_info.h"

#include <cstdint>
#include <string_view>

namespace lumivo {

class DocumentObserver {
public:
    virtual ~DocumentObserver() = default;
    // The whole list is about to be replaced (new document, screen switch, import) and has been.
    virtual void DocumentReplacing() {}
    virtual void DocumentReplaced() {}
    // The document's path changed; the window title shows it.
    virtual void TitleChanged(std::string_view /*path*/) {}
    // Elements were added, removed, moved or relabelled: the tree follows.
    virtual void StructureChanged() {}
    // The selected element changed (-1: none); the command state was recomputed.
    virtual void SelectionChanged(int /*index*/) {}
    // Update every view and the main window (after a screen switch or an attribute change).
    virtual void ViewsUpdated() {}
};

class PreviewControl {
public:
    virtual ~PreviewControl() = default;
    // Stops the running preview of the current screen, if any.
    virtual void StopPreview() {}
    // True while the current screen is being previewed; structural edits are locked then.
    virtual bool IsPreviewing() const { return false; }
    // Prepares the preview frame buffer of a slot for a screen and applies its part list.
    virtual void PrepareScreen(int /*slot*/, const tagScreenInfo& /*screen*/,
                               const tagCommInfo& /*comm*/) {}
    // Plays the play item at index of the current list.
    virtual void PreviewItem(int /*index*/) {}
};

class FontLibrarySelector {
public:
    virtual ~FontLibrarySelector() = default;
    // Makes the controller font library of a character set (FONTLIB) current.
    virtual void SelectFontLibrary(std::uint16_t /*fontLib*/) {}
};

} // namespace lumivo
