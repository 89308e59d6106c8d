// The query component: a Firebird statement's rows presented as a
// read-only data set of the table engine.
#include "platform/remotedb/Firebird.h"

#include <QTime>

namespace remotedb {

TQuery::TQuery(QObject *owner)
    : db::TClientDataSet(owner)
{
    // The rows are the server's: the data set refuses every change made
    // from outside (its own loading excepted).
    auto refuse = [this](db::TDataSet *dataSet) { refuseChange(dataSet); };
    // refuseChange lets these through only while load has m_loading set, so the data set's own
    // Append and Post can fill it.
    BeforeInsert = refuse;
    BeforeEdit = refuse;
    BeforeDelete = refuse;
}

TQuery::~TQuery() = default;

QString TQuery::DisplayName() const
{
    return objectName().isEmpty() ? QStringLiteral("Consulta") : objectName();
}

void TQuery::refuseChange(db::TDataSet *)
{
    if (!m_loading)
        throw db::EDatabaseError(
            QStringLiteral("%1: o resultado da consulta não pode ser alterado.")
                .arg(DisplayName()));
}

void TQuery::SetConnection(TConnection *connection)
{
    // Closing first means the rows on show always come from the current connection and statement.
    Close();
    m_statement.SetConnection(connection);
}

void TQuery::SetSQL(const QString &sql)
{
    Close();
    m_statement.SetSQL(sql);
}

void TQuery::SetParam(const QString &name, const QVariant &value)
{
    m_statement.SetParam(name, value);
}

void TQuery::Open()
{
    // An open query is not run again; it must be closed to fetch fresh rows.
    if (Active())
        return;
    m_statement.Execute();
    try {
        load();
    } catch (...) {
        // Resetting the flag makes outside changes refused again, and closing drops any half-built
        // data set before the error goes on.
        m_loading = false;
        m_statement.ClearRows();
        if (Active())
            Close();
        throw;
    }
    // The data set now holds its own copy of the rows, so the statement's copy is dropped.
    m_statement.ClearRows();
}

void TQuery::load()
{
    const auto &columns = m_statement.Columns();

    // Which result column feeds each field of the data set.
    std::vector<int> source;
    // Fields but no field defs means the fields were added before any Open; later Opens without
    // them rebuild the defs from the columns.
    if (!Fields().isEmpty() && FieldDefs().Count() == 0) {
        // Persistent fields: each must find its column.
        for (db::TField *field : Fields()) {
            const int column = m_statement.ColumnIndex(field->FieldName());
            if (column < 0)
                throw EDatabaseError(QStringLiteral("%1: o campo \"%2\" não existe no resultado "
                                                    "da consulta.")
                                         .arg(DisplayName(), field->FieldName()));
            source.push_back(column);
        }
    } else {
        FieldDefs().Clear();
        for (size_t i = 0; i < columns.size(); ++i) {
            const TColumn &c = columns[i];
            // Only text columns carry a size; the other types ignore it.
            FieldDefs().Add(c.name, c.fieldType, c.fieldType == db::ftString ? c.size : 0);
            source.push_back(int(i));
        }
    }

    m_loading = true;
    CreateDataSet();
    DisableControls();
    try {
        const QList<db::TField *> fields = Fields();
        for (const auto &row : m_statement.Rows()) {
            Append();
            for (int f = 0; f < fields.size(); ++f) {
                // source maps each field to its column: with persistent fields NOME, ID over
                // columns ID, NOME, source is {1, 0}.
                QVariant value = row[source[f]];
                // A time value is stored as text, so 14:05:09 becomes "14:05:09".
                if (value.typeId() == QMetaType::QTime)
                    value = value.toTime().toString(QStringLiteral("HH:mm:ss"));
                // Null values are left unset, so the field stays null.
                if (!value.isNull())
                    fields[f]->SetValue(value);
            }
            Post();
        }
        First();
    } catch (...) {
        // Controls are enabled again on failure too; Open's handler resets m_loading.
        EnableControls();
        throw;
    }
    m_loading = false;
    EnableControls();
}

} // namespace remotedb
