#pragma once
// The data pipeline of a report: the data set whose rows the detail band
// prints, one band per row the data set presents (its order and filter),
// read through a data source as the windows' controls read it.
#include "platform/ui/DbDataSource.h"

#include <QObject>
#include <QPointer>

namespace report {

class TppDBPipeline : public QObject
{
    Q_OBJECT
public:
    explicit TppDBPipeline(QObject *owner = nullptr);

    ui::TDataSource *DataSource() const { return m_dataSource.data(); }
    void SetDataSource(ui::TDataSource *dataSource) { m_dataSource = dataSource; }
    // The data set behind the data source (nullptr when none).
    db::TDataSet *DataSet() const;
    // A field of the data set by name; throws EReportError naming the
    // field when the data set has none.
    db::TField *FieldByName(const QString &fieldName) const;

private:
    QPointer<ui::TDataSource> m_dataSource;
};

} // namespace report
