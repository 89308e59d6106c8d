/*
 * Reads a report's data set through a data source held by a QPointer, so once the source is
 * deleted DataSet answers nullptr.
 */
#include "platform/report/DBPipeline.h"

#include "platform/report/ReportError.h"
#include "platform/ui/DbDataSource.h"

namespace report {

TppDBPipeline::TppDBPipeline(QObject *owner)
    : QObject(owner)
{ }

db::TDataSet *TppDBPipeline::DataSet() const
{
    return m_dataSource ? m_dataSource->DataSet() : nullptr;
}

db::TField *TppDBPipeline::FieldByName(const QString &fieldName) const
{
    db::TDataSet *ds = DataSet();
    db::TField *field = ds ? ds->FindField(fieldName) : nullptr;
    // No data source, no data set and an unknown name all end in the same error naming the field.
    if (!field)
        throw EReportError(
            QStringLiteral("O campo \"%1\" do relatório não existe nos dados a imprimir.")
                .arg(fieldName));
    return field;
}

} // namespace report
