#pragma once
// The one record of the settings table, as the settings and pharmacy-data
// windows read and write it.
#include <QString>
#include <functional>

namespace db {
class TField;
}

// A field's text as the record holds it (integers written out, empty when
// null).
QString TextoConfig(db::TField *field);

// Puts the record in edit (appending it on the first save), runs `atribui`
// and posts. A failure anywhere cancels the edit, so nothing half-assigned
// stays pending in the shared record, and goes on to the caller.
void GravaRegistroConfig(const std::function<void()> &atribui);
