#pragma once
// Internal helpers of the table engine over the SQLCipher C API: prepared
// statements, errors in Portuguese, the collation and SQL functions, the
// column types that carry the field definitions.
#include "platform/db/DataSet.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <sqlite3.h>

namespace db::detail {

// Name of the hidden row id column (rowid alias: stable record order and
// bookmarks, kept across restructure and repair).
inline constexpr const char *RowIdColumn = "__id";
inline constexpr const char *CiCollation = "TRAMELA_CI";

// "name" quoted as an SQL identifier.
QString QuoteIdent(const QString &name);

// Prepared statement owned for its scope.
class Stmt
{
public:
    Stmt() = default;
    Stmt(sqlite3 *db, const QString &sql, const QString &context);
    Stmt(Stmt &&o) noexcept
        : m_stmt(o.m_stmt)
        , m_db(o.m_db)
        , m_context(std::move(o.m_context))
    {
        o.m_stmt = nullptr;
    }
    Stmt &operator=(Stmt &&o) noexcept;
    ~Stmt();

    sqlite3_stmt *get() const { return m_stmt; }
    explicit operator bool() const { return m_stmt != nullptr; }
    // Binds from 1; QVariant types: null, int, qint64, double, QString,
    // QByteArray, bool.
    void Bind(int index, const QVariant &value);
    void BindAll(const QVariantList &values, int first = 1);
    // true: a row; false: done. Throws on error (message names the context).
    bool Step();
    void Reset();
    void Finalize();
    QVariant Column(int i) const; // storage value (int64, double, QString, null)
    qint64 Int64(int i) const { return sqlite3_column_int64(m_stmt, i); }
    bool IsNullColumn(int i) const { return sqlite3_column_type(m_stmt, i) == SQLITE_NULL; }
    QString Text(int i) const;

private:
    sqlite3_stmt *m_stmt = nullptr;
    sqlite3 *m_db = nullptr;
    QString m_context;
};

// Runs statements without results; throws EDatabaseError with `context`.
void Exec(sqlite3 *db, const QString &sql, const QString &context);
// First column of the first row (null when none).
QVariant Scalar(
    sqlite3 *db, const QString &sql, const QVariantList &params, const QString &context);

// Error text of the last failure on the connection, with the code.
QString LastError(sqlite3 *db);
// The cause of a failed call in the operator's words, from its code.
QString SqlCause(int rc);
[[noreturn]] void ThrowSql(sqlite3 *db, int rc, const QString &context);

// RAII transaction: rolls back unless committed.
class Transaction
{
public:
    Transaction(sqlite3 *db, const QString &context);
    ~Transaction();
    void Commit();

private:
    sqlite3 *m_db;
    QString m_context;
    bool m_done = false;
};

// ---- texts ----
// Case-insensitive, accent-aware comparison of UTF-8 texts in dictionary
// order: texts compare by their letters without accents, and texts equal
// so are ordered by their accents ("AGUA" < "ÁGUA" = "água" < "AGUAS").
// Equal exactly when the case-folded texts are equal.
int CompareCi(const char *a, int na, const char *b, int nb);
// Case-folded text (accents kept): equal folds <=> CompareCi == 0.
QString FoldCase(const QString &text);

// Column type text for a field definition and back.
QString ColumnType(const TFieldDef &def);
bool ParseColumnType(const QString &declared, TFieldDef &def);
bool IsTextType(TFieldType type);

// Storage form of a field value (for binding) and back.
QVariant ToStorage(TFieldType type, const QVariant &value);
QVariant FromStorage(TFieldType type, sqlite3_stmt *stmt, int column);

// Raw 256-bit key for a password, derived once per process.
QByteArray DeriveKey(const QString &password);

} // namespace db::detail
