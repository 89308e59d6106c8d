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
// Reads the definitions back from a table of the connection; false when the
// table does not exist.
bool ReadDefs(sqlite3 *db, const QString &sqlTable, TFieldDefs &fields, TIndexDefs &indexes);
// Same definitions (index field lists compared without the trailing ";",
// names and options without regard to case of names).
bool SameDefs(const TFieldDefs &a, const TIndexDefs &ai, const TFieldDefs &b, const TIndexDefs &bi);

} // namespace db::detail
