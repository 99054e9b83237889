#pragma once
// Cursor service: the show/hide display counter of the design. ShowCursor(true) adds one,
// ShowCursor(false) takes one away, and the new count is returned; the pointer is blank
// over our windows while the count is below 0.

namespace moravin {

class Cursor {
public:
    virtual ~Cursor() = default;
    virtual int ShowCursor(bool show) = 0;
};

// Calls ShowCursor(show) until the count reaches target (at least target when showing, at
// most target when hiding), as the saver's hide and restore steps do.
inline int ShowCursorUntil(Cursor& cursor, bool show, int target) {
    int count = cursor.ShowCursor(show);
    for (int guard = 0; guard < 1000 && (show ? count < target : count > target); ++guard)
        count = cursor.ShowCursor(show);
    return count;
}

}  // namespace moravin
