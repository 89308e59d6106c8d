#include "platform/db/Schema.h"

#include "platform/db/DataSet.h"
#include "platform/db/Sql.h"

#include <QSet>

namespace db::detail {

// Names are compared trimmed and lowercased, so "Nome" and " nome" count as the same field; the
// first problem found throws, so one call reports at most one problem.
void ValidateDefs(const QString &table, const TFieldDefs &fields, const TIndexDefs &indexes)
{
    const auto fail = [&](const QString &what) {
        throw EDatabaseError(
            QStringLiteral("Definição inválida da tabela %1: %2.").arg(table, what));
    };
    if (fields.Count() == 0)
        fail(QStringLiteral("nenhum campo definido"));
    QSet<QString> names;
    for (const TFieldDef &f : fields.Items()) {
        const QString key = f.Name.trimmed().toLower();
        if (key.isEmpty())
            fail(QStringLiteral("campo sem nome"));
        // The row-id name belongs to the hidden key column that CreateTableSql adds, and a ';'
        // would split the name when ReadDefs joins index fields with ';'.
        if (key == QLatin1String(RowIdColumn) || f.Name.contains(QLatin1Char(';')))
            fail(QStringLiteral("nome de campo \"%1\" não permitido").arg(f.Name));
        if (names.contains(key))
            fail(QStringLiteral("campo \"%1\" repetido").arg(f.Name));
        names.insert(key);
        if (f.DataType == ftUnknown)
            fail(QStringLiteral("campo \"%1\" sem tipo").arg(f.Name));
        if (f.DataType == ftString && f.Size <= 0)
            fail(QStringLiteral("campo \"%1\" sem tamanho").arg(f.Name));
    }
    int primaries = 0;
    QSet<QString> indexNames;
    for (const TIndexDef &ix : indexes.Items()) {
        // Primary indexes have no name of their own, because they are created as PrimaryIndexName,
        // so only their count is checked; a secondary index with that name would clash with the
        // primary.
        if (ix.Options & ixPrimary)
            ++primaries;
        else {
            const QString key = ix.Name.trimmed().toLower();
            if (key.isEmpty())
                fail(QStringLiteral("índice secundário sem nome"));
            if (indexNames.contains(key) || key == QLatin1String(PrimaryIndexName))
                fail(QStringLiteral("índice \"%1\" repetido").arg(ix.Name));
            indexNames.insert(key);
        }
        if (ix.FieldList().isEmpty())
            fail(QStringLiteral("índice \"%1\" sem campos").arg(ix.Name));
        // Every index field must exist, because the SQL builders index fields[fields.IndexOf(f)]
        // without checking the result.
        for (const QString &f : ix.FieldList())
            if (fields.IndexOf(f) < 0)
                fail(QStringLiteral("o índice \"%1\" usa o campo \"%2\", que não existe")
                         .arg(ix.Name.isEmpty() ? QStringLiteral("primário") : ix.Name, f));
    }
    if (primaries > 1)
        fail(QStringLiteral("mais de um índice primário"));
}

// The first column aliases SQLite's rowid as an INTEGER PRIMARY KEY; each field's declared type
// comes from ColumnType, which ParseColumnType reads back in ReadDefs.
QString CreateTableSql(const QString &sqlTable, const TFieldDefs &fields)
{
    QStringList cols {QStringLiteral("%1 INTEGER PRIMARY KEY").arg(QLatin1String(RowIdColumn))};
    for (const TFieldDef &f : fields.Items())
        cols << QuoteIdent(f.Name) + QLatin1Char(' ') + ColumnType(f);
    return QStringLiteral("CREATE TABLE %1 (%2)")
        .arg(QuoteIdent(sqlTable), cols.join(QLatin1String(", ")));
}

// Indexes are emitted in definition order, which ReadDefs recovers through rowid order. Columns
// take the field's own spelling, not the index's. Case-insensitive indexes put CiCollation on
// every column and descending ones mark every column DESC, matching how ReadDefs reads these
// options for the index as a whole.
QStringList CreateIndexSql(
    const QString &sqlTable, const TFieldDefs &fields, const TIndexDefs &indexes)
{
    QStringList out;
    for (const TIndexDef &ix : indexes.Items()) {
        const bool primary = (ix.Options & ixPrimary) != 0;
        const bool unique = primary || (ix.Options & ixUnique);
        QStringList cols;
        for (const QString &f : ix.FieldList()) {
            QString c = QuoteIdent(fields[fields.IndexOf(f)].Name);
            if (ix.Options & ixCaseInsensitive)
                c += QStringLiteral(" COLLATE ") + QLatin1String(CiCollation);
            if (ix.Options & ixDescending)
                c += QStringLiteral(" DESC");
            cols << c;
        }
        out << QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                   .arg(unique ? QStringLiteral("UNIQUE ") : QString(),
                       QuoteIdent(primary ? QString::fromLatin1(PrimaryIndexName) : ix.Name),
                       QuoteIdent(sqlTable), cols.join(QLatin1String(", ")));
    }
    return out;
}

namespace {

// Quotes an SQL string literal by doubling single quotes: d'água becomes 'd''água'.
QString SqlText(const QString &text)
{
    QString q = text;
    q.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

// Name of a unique index's guard triggers (one table per file, so the
// index's position is enough).
QString GuardName(int index, const char *what)
{
    // Example: GuardName(2, "ins") gives "__chave_2_ins", which is the prefix EnsureKeyGuards
    // searches for.
    return QStringLiteral("__chave_%1_%2").arg(index).arg(QLatin1String(what));
}

QStringList KeyColumns(const TFieldDefs &fields, const TIndexDef &ix)
{
    QStringList cols;
    for (const QString &f : ix.FieldList())
        cols << fields[fields.IndexOf(f)].Name;
    return cols;
}

} // namespace

// Only indexes with ixPrimary or ixUnique get guards. Each trigger fires only when some key part
// of the new row is NULL (its WHEN clause); keys without empty parts are left to the unique index.
// Plain columns match with IS, which treats two NULLs as equal. Case-insensitive columns compare
// with = under CiCollation plus an explicit both-NULL test, because = alone yields NULL when a
// side is NULL.
QStringList KeyGuardSql(const QString &sqlTable, const TFieldDefs &fields, const TIndexDefs &indexes)
{
    QStringList out;
    const QString table = QuoteIdent(sqlTable);
    for (int n = 0; n < indexes.Count(); ++n) {
        const TIndexDef &ix = indexes[n];
        if (!(ix.Options & (ixPrimary | ixUnique)))
            continue;
        const QStringList cols = KeyColumns(fields, ix);
        const bool ci = (ix.Options & ixCaseInsensitive) != 0;
        QStringList anyEmpty;
        QStringList same;
        QStringList named;
        for (const QString &c : cols) {
            const QString q = QuoteIdent(c);
            anyEmpty << QStringLiteral("NEW.%1 IS NULL").arg(q);
            same << (ci ? QStringLiteral("(%1 = NEW.%1 COLLATE %2 OR (%1 IS NULL AND NEW.%1 IS NULL))")
                              .arg(q, QLatin1String(CiCollation))
                        : QStringLiteral("%1 IS NEW.%1").arg(q));
            // For table T with key fields A and B, the message reads "UNIQUE constraint failed:
            // T.A, T.B".
            named << sqlTable + QLatin1Char('.') + c;
        }
        // The text the unique index itself gives, so callers read one form.
        const QString message = SqlText(
            QStringLiteral("UNIQUE constraint failed: ") + named.join(QLatin1String(", ")));
        const QString when = anyEmpty.join(QLatin1String(" OR "));
        const QString match = same.join(QLatin1String(" AND "));
        QStringList quotedCols;
        for (const QString &c : cols)
            quotedCols << QuoteIdent(c);
        out << QStringLiteral("CREATE TRIGGER %1 BEFORE INSERT ON %2 WHEN %3 BEGIN "
                              "SELECT RAISE(ABORT, %4) WHERE EXISTS "
                              "(SELECT 1 FROM %2 WHERE %5); END")
                   .arg(QuoteIdent(GuardName(n, "ins")), table, when, message, match);
        // Fires only on updates that name a key column, and leaves out the updated row itself
        // through the row id, so saving a row with its key unchanged does not collide with itself.
        out << QStringLiteral("CREATE TRIGGER %1 BEFORE UPDATE OF %6 ON %2 WHEN %3 BEGIN "
                              "SELECT RAISE(ABORT, %4) WHERE EXISTS "
                              "(SELECT 1 FROM %2 WHERE %5 AND %7 <> NEW.%7); END")
                   .arg(QuoteIdent(GuardName(n, "upd")), table, when, message, match,
                       quotedCols.join(QLatin1String(", ")), QLatin1String(RowIdColumn));
    }
    return out;
}

// Each unique index adds one branch. A branch groups the rows that have an empty key part by the
// whole key and returns the literal field list when a group holds more than one row; GROUP BY puts
// NULLs in one group, just as the guards treat them. Wrapping each branch in SELECT * FROM (...)
// lets it keep its own LIMIT inside the UNION ALL.
QString EmptyKeyRepeatsSql(
    const QString &sqlTable, const TFieldDefs &fields, const TIndexDefs &indexes)
{
    QStringList parts;
    for (const TIndexDef &ix : indexes.Items()) {
        if (!(ix.Options & (ixPrimary | ixUnique)))
            continue;
        const QStringList cols = KeyColumns(fields, ix);
        const bool ci = (ix.Options & ixCaseInsensitive) != 0;
        QStringList anyEmpty;
        QStringList group;
        for (const QString &c : cols) {
            anyEmpty << QuoteIdent(c) + QStringLiteral(" IS NULL");
            group << (ci ? QuoteIdent(c) + QStringLiteral(" COLLATE ") + QLatin1String(CiCollation)
                         : QuoteIdent(c));
        }
        parts << QStringLiteral("SELECT * FROM (SELECT %1 FROM %2 WHERE %3 GROUP BY %4 "
                                "HAVING count(*) > 1 LIMIT 1)")
                     .arg(SqlText(cols.join(QLatin1String(", "))), QuoteIdent(sqlTable),
                         anyEmpty.join(QLatin1String(" OR ")), group.join(QLatin1String(", ")));
    }
    return parts.join(QLatin1String(" UNION ALL "));
}

// Returns false without changes when the table has no definitions, has no unique index, or already
// has as many guard triggers as KeyGuardSql builds; only the count is compared. Otherwise it drops
// every guard trigger and creates all of them again inside one immediate transaction, so an error
// rolls back to the old set.
bool EnsureKeyGuards(sqlite3 *db, const QString &sqlTable)
{
    TFieldDefs fields;
    TIndexDefs indexes;
    if (!ReadDefs(db, sqlTable, fields, indexes))
        return false;
    const QStringList wanted = KeyGuardSql(sqlTable, fields, indexes);
    if (wanted.isEmpty())
        return false;
    // The underscores are escaped because '_' is a LIKE wildcard; only trigger names that really
    // start with __chave_ are counted.
    const QVariant present = Scalar(db,
        QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND tbl_name = ? "
                       "AND name LIKE '\\_\\_chave\\_%' ESCAPE '\\'"),
        {sqlTable}, sqlTable);
    if (present.toInt() == wanted.size())
        return false;
    Transaction t(db, sqlTable);
    Stmt names(db,
        QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger' AND tbl_name = ? "
                       "AND name LIKE '\\_\\_chave\\_%' ESCAPE '\\'"),
        sqlTable);
    names.Bind(1, sqlTable);
    QStringList old;
    while (names.Step())
        old << names.Text(0);
    // The names are collected and the statement is finalized before any DROP runs, so no read of
    // sqlite_master is pending while the schema changes.
    names.Finalize();
    for (const QString &n : old)
        Exec(db, QStringLiteral("DROP TRIGGER %1").arg(QuoteIdent(n)), sqlTable);
    for (const QString &sql : wanted)
        Exec(db, sql, sqlTable);
    t.Commit();
    return true;
}

// Fields come from table_info in column order; the row-id column is skipped and each declared type
// is decoded with ParseColumnType. A table without columns, such as one that does not exist,
// returns false and leaves both lists empty.
bool ReadDefs(sqlite3 *db, const QString &sqlTable, TFieldDefs &fields, TIndexDefs &indexes)
{
    const QString ctx = sqlTable;
    fields.Clear();
    indexes.Clear();
    {
        Stmt s(db, QStringLiteral("PRAGMA table_info(%1)").arg(QuoteIdent(sqlTable)), ctx);
        while (s.Step()) {
            const QString name = s.Text(1);
            if (name == QLatin1String(RowIdColumn))
                continue;
            TFieldDef def;
            def.Name = name;
            ParseColumnType(s.Text(2), def);
            fields.Add(def.Name, def.DataType, def.Size, def.Required);
        }
    }
    if (fields.Count() == 0)
        return false;
    // index_list gives each index's uniqueness by name in column 2; the loop below uses it for
    // secondary indexes.
    QHash<QString, bool> unique;
    {
        Stmt s(db, QStringLiteral("PRAGMA index_list(%1)").arg(QuoteIdent(sqlTable)), ctx);
        while (s.Step())
            unique.insert(s.Text(1), s.Int64(2) != 0);
    }
    // Only indexes with stored SQL are read, which leaves out the ones SQLite creates by itself;
    // rowid order returns them in the order CreateIndexSql made them.
    Stmt names(db,
        QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ? "
                       "AND sql IS NOT NULL ORDER BY rowid"),
        ctx);
    names.Bind(1, sqlTable);
    while (names.Step()) {
        const QString name = names.Text(0);
        Stmt x(db, QStringLiteral("PRAGMA index_xinfo(%1)").arg(QuoteIdent(name)), ctx);
        QStringList cols;
        // ci starts true and stays true only if every key column uses CiCollation, while desc
        // becomes true if any column is descending. Example: columns A COLLATE CiCollation and B
        // BINARY give ci false.
        bool ci = true;
        bool desc = false;
        while (x.Step()) {
            if (x.Int64(5) == 0) // not a key column (the row id)
                continue;
            cols << x.Text(2);
            ci = ci && x.Text(4).compare(QLatin1String(CiCollation), Qt::CaseInsensitive) == 0;
            desc = desc || x.Int64(3) != 0;
        }
        TIndexOptions opts = 0;
        const bool primary = name == QLatin1String(PrimaryIndexName);
        if (primary)
            opts |= ixPrimary | ixUnique;
        else if (unique.value(name))
            opts |= ixUnique;
        // An index without key columns would keep ci true, so the check leaves the option off for
        // it.
        if (ci && !cols.isEmpty())
            opts |= ixCaseInsensitive;
        if (desc)
            opts |= ixDescending;
        // The primary comes back without a name and with its fields joined by ';', the same form
        // the definitions use.
        indexes.Add(primary ? QString() : name, cols.join(QLatin1Char(';')), opts);
    }
    return true;
}

// Fields must match in order, by exact name, by type and by the required flag; size counts only
// for strings. Each index of the first set is looked up in the second by name, or by the empty
// name for the primary, so the order of indexes does not matter.
bool SameDefs(const TFieldDefs &a, const TIndexDefs &ai, const TFieldDefs &b, const TIndexDefs &bi)
{
    if (a.Count() != b.Count() || ai.Count() != bi.Count())
        return false;
    for (int i = 0; i < a.Count(); ++i) {
        const TFieldDef &x = a[i];
        const TFieldDef &y = b[i];
        if (x.Name != y.Name || x.DataType != y.DataType || x.Required != y.Required
            || (x.DataType == ftString && x.Size != y.Size))
            return false;
    }
    for (int i = 0; i < ai.Count(); ++i) {
        const TIndexDef &x = ai[i];
        const int j = (x.Options & ixPrimary) ? bi.IndexOf(QString()) : bi.IndexOf(x.Name);
        if (j < 0)
            return false;
        const TIndexDef &y = bi[j];
        // A primary read back by ReadDefs also carries ixUnique; adding ixUnique on both sides
        // lets a declared primary without it compare equal.
        const auto norm = [](TIndexOptions o) { return (o & ixPrimary) ? (o | ixUnique) : o; };
        if (norm(x.Options) != norm(y.Options) || x.Name != y.Name)
            return false;
        const QStringList fx = x.FieldList();
        const QStringList fy = y.FieldList();
        if (fx.size() != fy.size())
            return false;
        // Field names inside index lists compare without regard to case.
        for (int k = 0; k < fx.size(); ++k)
            if (fx[k].compare(fy[k], Qt::CaseInsensitive) != 0)
                return false;
    }
    return true;
}

} // namespace db::detail
