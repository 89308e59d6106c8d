#pragma once
// The data source: the link between a data set and the controls that show
// it. Controls listen to the data source, never to the data set, so a
// window can point all of its controls at another data set in one place
// and a disabled data source blanks them together.
#include "platform/db/DataSet.h"

#include <QObject>
#include <QPointer>
#include <functional>

namespace ui {

class TDataSource : public QObject
{
    Q_OBJECT
public:
    explicit TDataSource(QObject *owner = nullptr);
    explicit TDataSource(db::TDataSet *dataSet, QObject *owner = nullptr);

    db::TDataSet *DataSet() const { return m_dataSet.data(); }
    void SetDataSet(db::TDataSet *dataSet);

    // A disabled data source shows its controls empty.
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled);

    // The data set's state, dsInactive without a data set or when disabled.
    db::TDataSetState State() const;
    // The data set is present, enabled and open.
    bool IsActive() const { return State() != db::dsInactive; }

signals:
    // Rows, order, presence or the data set itself changed: re-read all.
    void DataChanged();
    // The current row moved.
    void Scrolled();
    // The editing state changed.
    void StateChanged();
    // A field of the current row's edit buffer changed (nullptr: several).
    void RecordChanged(db::TField *field);

private:
    void relay(void (TDataSource::*signal)());

    QPointer<db::TDataSet> m_dataSet;
    QList<QMetaObject::Connection> m_connections;
    bool m_enabled = true;
};

// What a single-field control needs: its data source and field name, and
// one callback whenever what it shows may have changed.
class TFieldDataLink : public QObject
{
    Q_OBJECT
public:
    explicit TFieldDataLink(std::function<void()> changed, QObject *owner = nullptr);

    TDataSource *DataSource() const { return m_dataSource.data(); }
    void SetDataSource(TDataSource *dataSource);
    QString FieldName() const { return m_fieldName; }
    void SetFieldName(const QString &fieldName);

    // The field of the open data set, or nullptr (no source, closed,
    // disabled, or no field of that name).
    db::TField *Field() const;

private:
    void notify();

    QPointer<TDataSource> m_dataSource;
    QList<QMetaObject::Connection> m_connections;
    QString m_fieldName;
    std::function<void()> m_changed;
};

} // namespace ui
