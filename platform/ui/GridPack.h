#pragma once
// Pieces the grid pack's locate and filter dialogs share: field kinds, the
// conversion of typed values, and the walk guard.
#include "platform/db/DataSet.h"

#include <QString>
#include <QVariant>

class QObject;
class QWidget;

namespace ui::gridpack {

bool IsText(const db::TField *field);

// Throws a clear error when there is no open data set to work on.
void RequireOpen(const db::TDataSet *dataSet);
// The named field; throws a clear error naming field and table otherwise.
db::TField *RequireField(const db::TDataSet *dataSet, const QString &fieldName);

// A typed value converted to the field's type (QDate for dates, Currency
// for money, ...): null for an empty text; a value the field cannot hold
// raises the invalid-characters message followed by the field's name.
// Dates are typed day first ("05/03/2024", "5/3/24"); a date-and-time
// field takes a date alone (QDate) or a date and a time.
QVariant TypedValue(const db::TField *field, const QString &text);

// The window a dialog component belongs to (its nearest widget owner).
QWidget *OwnerWindow(const QObject *component);

// Keeps a data set's controls still while it lives.
class ControlsDisabled
{
public:
    explicit ControlsDisabled(db::TDataSet *dataSet)
        : m_dataSet(dataSet)
    {
        m_dataSet->DisableControls();
    }
    ~ControlsDisabled() { m_dataSet->EnableControls(); }
    ControlsDisabled(const ControlsDisabled &) = delete;
    ControlsDisabled &operator=(const ControlsDisabled &) = delete;

private:
    db::TDataSet *m_dataSet;
};

} // namespace ui::gridpack
