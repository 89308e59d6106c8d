#include "platform/db/Schema.h"

#include "platform/db/DataSet.h"
#include "platform/db/Sql.h"

#include <QSet>

namespace db::detail {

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
        for (const QString &f : ix.FieldList())
            if (fields.IndexOf(f) < 0)
                fail(QStringLiteral("o índice \"%1\" usa o campo \"%2\", que não existe")
                         .arg(ix.Name.isEmpty() ? QStringLiteral("primário") : ix.Name, f));
    }
    if (primaries > 1)
        fail(QStringLiteral("mais de um índice primário"));
}

QString CreateTableSql(const QString &sqlTable, const TFieldDefs &fields)
{
    QStringList cols {QStringLiteral("%1 INTEGER PRIMARY KEY").arg(QLatin1String(RowIdColumn))};
    for (const TFieldDef &f : fields.Items())
        cols << QuoteIdent(f.Name) + QLatin1Char(' ') + ColumnType(f);
    return QStringLiteral("CREATE TABLE %1 (%2)")
        .arg(QuoteIdent(sqlTable), cols.join(QLatin1String(", ")));
}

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
    QHash<QString, bool> unique;
    {
        Stmt s(db, QStringLiteral("PRAGMA index_list(%1)").arg(QuoteIdent(sqlTable)), ctx);
        while (s.Step())
            unique.insert(s.Text(1), s.Int64(2) != 0);
    }
    Stmt names(db,
        QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ? "
                       "AND sql IS NOT NULL ORDER BY rowid"),
        ctx);
    names.Bind(1, sqlTable);
    while (names.Step()) {
        const QString name = names.Text(0);
        Stmt x(db, QStringLiteral("PRAGMA index_xinfo(%1)").arg(QuoteIdent(name)), ctx);
        QStringList cols;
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
        if (ci && !cols.isEmpty())
            opts |= ixCaseInsensitive;
        if (desc)
            opts |= ixDescending;
        indexes.Add(primary ? QString() : name, cols.join(QLatin1Char(';')), opts);
    }
    return true;
}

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
        const auto norm = [](TIndexOptions o) { return (o & ixPrimary) ? (o | ixUnique) : o; };
        if (norm(x.Options) != norm(y.Options) || x.Name != y.Name)
            return false;
        const QStringList fx = x.FieldList();
        const QStringList fy = y.FieldList();
        if (fx.size() != fy.size())
            return false;
        for (int k = 0; k < fx.size(); ++k)
            if (fx[k].compare(fy[k], Qt::CaseInsensitive) != 0)
                return false;
    }
    return true;
}

} // namespace db::detail
