#pragma once
// A rectangle in pixels, edges as the controller files and window placement give them: right and
// bottom lie just outside it.

namespace lumivo {

struct WindowRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int width() const { return right - left; }
    int height() const { return bottom - top; }
    WindowRect movedTo(int x, int y) const { return {x, y, x + width(), y + height()}; }
    friend bool operator==(const WindowRect&, const WindowRect&) = default;
};

} // namespace lumivo
