#pragma once
// Tables of one record (the settings): the tests write into it whether or
// not start-up has created it yet.
#include "platform/db/Table.h"

namespace testing_support {

// Puts the table's first record in edit, or appends one when it has none.
inline void EditaRegistroUnico(db::TTable *t)
{
    t->First();
    if (t->IsEmpty())
        t->Append();
    else
        t->Edit();
}

} // namespace testing_support
