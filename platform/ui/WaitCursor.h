#pragma once
// The hourglass while the user-interface thread is held by work that may
// take a while before anything else shows (a device search, a call over
// the network, a report's pages): the operator sees the program is busy
// instead of a screen that does not answer. Scopes may nest; the cursor
// that was there before comes back when the scope ends, exceptions
// included. Keep the scope around the work only: a message box or window
// shown inside it would show the hourglass too. Off the user-interface
// thread, or without a GUI application, it does nothing.
namespace ui {

class TWaitCursor
{
public:
    TWaitCursor();
    ~TWaitCursor();
    TWaitCursor(const TWaitCursor &) = delete;
    TWaitCursor &operator=(const TWaitCursor &) = delete;

private:
    bool m_set = false;
};

} // namespace ui
