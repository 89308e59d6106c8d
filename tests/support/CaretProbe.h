#pragma once
// A line edit of the program's that tells where a real click leaves the
// caret, so that a test clicks exactly before a given character.
#include <QPoint>

namespace testing_support {

template <class Edit> class CaretProbe : public Edit
{
public:
    using Edit::Edit;
    // The point of the edit a click on puts the caret at `position`, by the
    // edit's own caret geometry.
    QPoint CaretPoint(int position)
    {
        const int before = this->cursorPosition();
        this->setCursorPosition(position);
        const QPoint at = this->cursorRect().center();
        this->setCursorPosition(before);
        return at;
    }
};

} // namespace testing_support
