#pragma once
// Table definitions as SQL: the column types carry the field definitions,
// the indexes carry the index definitions, so a table file describes itself.
#include "platform/db/Field.h"

#include <QStringList>

struct sqlite3;

namespace db::detail {

inline constexpr const char *PrimaryIndexName = "__pk";

// Checks names, types, sizes and index fields; throws EDatabaseError
// naming the table.
void ValidateDefs(const QString &table, const TFieldDefs &fields, const TIndexDefs &indexes);
QString CreateTableSql(const QString &sqlTable, const TFieldDefs &fields);
QStringList CreateIndexSql(
    const QString &sqlTable, const TFieldDefs &fields, const TIndexDefs &indexes);
// Unique indexes treat an empty key part (NULL) as a value like any other:
// at most one row per key, empty parts included. SQLite's own unique
// indexes let NULLs repeat, so each unique index gets two guard triggers
// (insert, update of its fields) that refuse a second row with the same
// key when a part of it is empty, with the same message as the index.
QStringList KeyGuardSql(
    const QString &sqlTable, const TFieldDefs &fields, const TIndexDefs &indexes);
// A query that gives a row when the table already holds two rows with the
// same key with an empty part, for one of the unique indexes; its one
// column names the index's fields ("A, B"). Empty when there are no unique
// indexes.
QString EmptyKeyRepeatsSql(
    const QString &sqlTable, const TFieldDefs &fields, const TIndexDefs &indexes);
// Adds the guard triggers a table file lacks (files made before the
// guards). Returns true when it added any.
bool EnsureKeyGuards(sqlite3 *db, const QString &sqlTable);

// Reads the definitions back from a table of the connection; false when the
// table does not exist.
bool ReadDefs(sqlite3 *db, const QString &sqlTable, TFieldDefs &fields, TIndexDefs &indexes);
// Same definitions (index field lists compared without the trailing ";",
// names and options without regard to case of names).
bool SameDefs(const TFieldDefs &a, const TIndexDefs &ai, const TFieldDefs &b, const TIndexDefs &bi);

} // namespace db::detail
