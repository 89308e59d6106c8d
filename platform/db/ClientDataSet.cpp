/*
 * Keeps an in-memory data set's rows in a private SQLite ":memory:" connection, built from the
 * persistent fields (or FieldDefs when there are none) and IndexDefs. The base data set reaches it
 * through OpenStorage and CloseStorage, so closing the data set discards the rows, and the next
 * open builds empty storage again.
 */
#include "platform/db/ClientDataSet.h"

#include "platform/db/Database.h"
#include "platform/db/Schema.h"
#include "platform/db/Sql.h"

namespace db {

TClientDataSet::TClientDataSet(QObject *owner)
    : TDataSet(owner)
{ }

TClientDataSet::~TClientDataSet()
{
    CloseQuietly();
    if (m_memory)
        sqlite3_close(m_memory);
}

QString TClientDataSet::DisplayName() const
{
    return objectName().isEmpty() ? QStringLiteral("(em memória)") : objectName();
}

void TClientDataSet::CreateDataSet()
{
    Close();
    buildStorage();
    Open();
}

void TClientDataSet::buildStorage()
{
    // A former connection is closed first, so every build starts with no rows.
    if (m_memory) {
        sqlite3_close(m_memory);
        m_memory = nullptr;
    }
    TFieldDefs defs = FieldDefs();
    // Persistent fields, when there are any, replace the definitions; otherwise FieldDefs is used
    // as it stands.
    if (defs.Count() == 0 || !Fields().isEmpty()) {
        // Persistent fields define the structure when there are any.
        if (!Fields().isEmpty()) {
            defs.Clear();
            for (TField *f : Fields())
                defs.Add(f->FieldName(), f->DataType(), f->Size(), f->Required());
        }
    }
    // Validation runs before the connection opens, so rejected definitions leave m_memory null.
    detail::ValidateDefs(DisplayName(), defs, IndexDefs());
    sqlite3 *h = nullptr;
    if (sqlite3_open(":memory:", &h) != SQLITE_OK) {
        sqlite3_close(h);
        Fail(QStringLiteral("Não foi possível criar a tabela em memória %1.").arg(DisplayName()));
    }
    RegisterFunctions(h);
    try {
        detail::Exec(h, detail::CreateTableSql(StorageTableName(), defs), DisplayName());
        for (const QString &sql : detail::CreateIndexSql(StorageTableName(), defs, IndexDefs()))
            detail::Exec(h, sql, DisplayName());
    } catch (...) {
        sqlite3_close(h);
        throw;
    }
    m_memory = h;
    // The definitions actually used are written back, so FieldDefs matches the persistent fields
    // afterwards.
    FieldDefs() = defs;
}

sqlite3 *TClientDataSet::OpenStorage()
{
    if (!m_memory) {
        // Opening without CreateDataSet builds the storage from the
        // definitions, as CreateDataSet does.
        buildStorage();
    }
    return m_memory;
}

void TClientDataSet::CloseStorage(sqlite3 *handle)
{
    // Closing an in-memory data set discards its rows.
    if (handle == m_memory)
        m_memory = nullptr;
    sqlite3_close(handle);
}

} // namespace db
