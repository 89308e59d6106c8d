/*
 * Creates, opens, restructures, repairs, empties and deletes the file of one table inside a
 * TDatabase, and makes committed writes durable on disk. requireDatabase guards every file
 * operation, and most of them also call RequireInactive first, so they run on a connection of
 * their own rather than the dataset's. CreateTable and RepairTable build a new file under a side
 * name and rename it into place only when it is complete. AlterTable rewrites the table inside one
 * transaction through a temporary table. FlushBuffers, AfterWrite and AfterCommit share
 * m_flushHeld and m_folderSynced, so a flush asked for inside a transaction runs after the commit.
 */
#include "platform/db/Table.h"

#include "platform/db/Export.h"
#include "platform/db/Schema.h"
#include "platform/db/Sql.h"
#include "platform/sys/DurableFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <unistd.h>

namespace db {

using detail::Exec;
using detail::QuoteIdent;
using detail::Stmt;

namespace {

constexpr int FormatVersion = 1;

// Closes a connection when the scope ends.
struct Connection
{
    sqlite3 *h = nullptr;
    // Closes only a non-null handle, so code that closes early sets h to nullptr to avoid a second
    // close.
    ~Connection()
    {
        if (h)
            sqlite3_close_v2(h);
    }
};

// Deletes the table file with its write-ahead log, shared-memory and rollback-journal side files;
// QFile::remove just returns false for a file that is not there.
void RemoveFileSet(const QString &path)
{
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    QFile::remove(path + QStringLiteral("-journal"));
}

} // namespace

TTable::TTable(QObject *owner)
    : TDataSet(owner)
{ }

TTable::~TTable()
{
    // The table then leaves the database's m_tables list, so the database keeps no pointer to a
    // destroyed table.
    CloseQuietly();
    if (m_database)
        m_database->m_tables.removeAll(this);
}

void TTable::SetDatabase(TDatabase *database)
{
    // Setting the same database again is allowed even while active; any real change requires the
    // table to be closed.
    if (database == m_database)
        return;
    RequireInactive("trocar de banco de dados");
    // Keeps m_tables in step: the table leaves the old database's list and joins the new one's.
    if (m_database)
        m_database->m_tables.removeAll(this);
    m_database = database;
    if (m_database)
        m_database->m_tables.append(this);
}

void TTable::SetTableName(const QString &name)
{
    if (name == m_tableName)
        return;
    RequireInactive("trocar o nome da tabela");
    m_tableName = name;
}

TDatabase *TTable::requireDatabase() const
{
    // Checked before any file work: a database must be set, and a name made only of spaces counts
    // as no name.
    if (!m_database)
        Fail(QStringLiteral("A tabela %1 não tem banco de dados.").arg(m_tableName));
    if (m_tableName.trimmed().isEmpty())
        Fail(QStringLiteral("Tabela sem nome."));
    return m_database;
}

QString TTable::FileName() const
{
    // Without a database the path is empty; the mapping from name to path belongs to
    // TDatabase::TableFileName.
    return m_database ? m_database->TableFileName(m_tableName) : QString();
}

bool TTable::Exists() const
{
    // Run first so a missing database or name is reported instead of testing an empty path.
    requireDatabase();
    return QFileInfo::exists(FileName());
}

sqlite3 *TTable::OpenStorage()
{
    TDatabase *db = requireDatabase();
    // The database connection is opened on demand before the table file is opened.
    if (!db->Connected())
        db->Open();
    // Reset so the first flush after this opening also syncs the folder, which may have gained a
    // log file.
    m_folderSynced = false;
    sqlite3 *h = db->OpenFile(m_tableName, false);
    try {
        // Files made before the key guards get them at their first opening.
        detail::EnsureKeyGuards(h, m_tableName);
    } catch (...) {
        // The handle is closed here because the caller never receives it when the guard step
        // throws.
        sqlite3_close_v2(h);
        throw;
    }
    return h;
}

void TTable::CloseStorage(sqlite3 *handle)
{
    if (handle)
        sqlite3_close_v2(handle);
}

void TTable::AfterWrite()
{
    // Inside a transaction the flush is left to AfterCommit.
    if (m_flushOnPost && !InTransaction())
        FlushBuffers();
}

void TTable::AfterCommit()
{
    // Also runs when a flush was held during the transaction, even if m_flushOnPost is off; the
    // flag is cleared before flushing.
    if (m_flushOnPost || m_flushHeld) {
        m_flushHeld = false;
        FlushBuffers();
    }
}

void TTable::FlushBuffers()
{
    if (!m_database || !Active())
        return;
    // Inside a transaction nothing is on the file yet: the flush waits for
    // the commit.
    if (InTransaction()) {
        m_flushHeld = true;
        return;
    }
    // Rows are committed at each post; here the disk is made to hold them.
    const QString path = FileName();
    const QString wal = path + QStringLiteral("-wal");
    // When a -wal file exists the newest committed pages are in it, so that file is synced;
    // otherwise the main file is.
    bool ok = QFileInfo::exists(wal) ? sys::SyncPath(wal) : sys::SyncPath(path);
    if (ok && !m_folderSynced) {
        // A log file made since the table opened needs its folder entry too.
        ok = sys::SyncPath(QFileInfo(path).absolutePath());
        // Marked synced only on success, so a failed folder sync is tried again at the next flush.
        m_folderSynced = ok;
    }
    if (!ok)
        throw sys::EInOutError(
            QStringLiteral("Não foi possível gravar no disco a tabela %1 (\"%2\").")
                .arg(m_tableName, QDir::toNativeSeparators(path)));
}

void TTable::CreateTable()
{
    RequireInactive("ser criada");
    TDatabase *db = requireDatabase();
    // The definitions are checked before anything on disk is touched.
    detail::ValidateDefs(m_tableName, FieldDefs(), IndexDefs());
    if (!QFileInfo(db->Directory()).isDir())
        Fail(QStringLiteral("A pasta de dados \"%1\" não existe.")
                 .arg(QDir::toNativeSeparators(db->Directory())));
    const QString path = FileName();
    if (QFileInfo::exists(path))
        Fail(QStringLiteral("A tabela %1 já existe (arquivo \"%2\").")
                 .arg(m_tableName, QDir::toNativeSeparators(path)));
    // The file is made under another name and put in place whole, so a
    // failure (or a crash) never leaves a half-made table behind.
    const QString building = m_tableName + QStringLiteral(".criando");
    const QString buildingPath = db->TableFileName(building);
    // Clears what an earlier failed or interrupted creation may have left under the building name.
    RemoveFileSet(buildingPath);
    Connection c;
    try {
        c.h = db->OpenFile(building, true);
    } catch (...) {
        RemoveFileSet(buildingPath);
        throw;
    }
    try {
        // Table, indexes, key guards and the format version go in one commit, so the file holds
        // either all of them or none.
        detail::Transaction t(c.h, QStringLiteral("Criação da tabela %1").arg(m_tableName));
        Exec(c.h, detail::CreateTableSql(m_tableName, FieldDefs()), m_tableName);
        for (const QString &sql : detail::CreateIndexSql(m_tableName, FieldDefs(), IndexDefs()))
            Exec(c.h, sql, m_tableName);
        for (const QString &sql : detail::KeyGuardSql(m_tableName, FieldDefs(), IndexDefs()))
            Exec(c.h, sql, m_tableName);
        Exec(c.h, QStringLiteral("PRAGMA user_version = %1").arg(FormatVersion), m_tableName);
        t.Commit();
        // TRUNCATE moves the log into the main file and empties it, so the main file alone holds
        // the table before the -wal and -shm files are removed below.
        Exec(c.h, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"), m_tableName);
    } catch (...) {
        sqlite3_close_v2(c.h);
        c.h = nullptr;
        RemoveFileSet(buildingPath);
        throw;
    }
    // Closed before the side files are removed and the file is renamed.
    sqlite3_close_v2(c.h);
    c.h = nullptr;
    QFile::remove(buildingPath + QStringLiteral("-wal"));
    QFile::remove(buildingPath + QStringLiteral("-shm"));
    // The contents are synced before the rename; QFile::rename does not overwrite, so a table file
    // that appeared meanwhile makes this fail.
    if (!sys::SyncPath(buildingPath) || !QFile::rename(buildingPath, path)) {
        RemoveFileSet(buildingPath);
        Fail(QStringLiteral("Não foi possível criar o arquivo da tabela %1 (\"%2\").")
                 .arg(m_tableName, QDir::toNativeSeparators(path)));
    }
    // Makes the rename itself durable; its result is not checked.
    sys::SyncPath(QFileInfo(path).absolutePath());
}

void TTable::UpgradeTable()
{
    RequireInactive("ser atualizada");
    Connection c;
    // Only the format mark changes: the definitions are read just to confirm the file holds the
    // table. For example, a version of 0 becomes 1, and a version of 2 is refused.
    c.h = requireDatabase()->OpenFile(m_tableName, false);
    TFieldDefs f;
    TIndexDefs i;
    if (!detail::ReadDefs(c.h, m_tableName, f, i))
        Fail(QStringLiteral("O arquivo da tabela %1 não contém a tabela.").arg(m_tableName));
    const int version
        = detail::Scalar(c.h, QStringLiteral("PRAGMA user_version"), {}, m_tableName).toInt();
    if (version > FormatVersion)
        Fail(QStringLiteral("A tabela %1 foi gravada por uma versão mais nova do programa.")
                 .arg(m_tableName));
    if (version < FormatVersion)
        Exec(c.h, QStringLiteral("PRAGMA user_version = %1").arg(FormatVersion), m_tableName);
}

namespace {

// A kept column can be copied by SQL when its storage does not change
// meaning (texts to texts, whole numbers to whole numbers, same type).
bool SqlCopyable(const TFieldDef &from, const TFieldDef &to)
{
    // String and memo share a family, the three whole-number types share another, and every other
    // type gets a family of its own (10 plus its value), so only an identical type matches. For
    // example, ftString to ftMemo copies by SQL, while ftInteger to ftString does not.
    const auto family = [](TFieldType t) {
        switch (t) {
        case ftString:
        case ftMemo:
            return 1;
        case ftInteger:
        case ftSmallint:
        case ftAutoInc:
            return 2;
        default:
            return 10 + int(t);
        }
    };
    return family(from.DataType) == family(to.DataType);
}

QString CopyExpr(const TFieldDef &from, const TFieldDef &to)
{
    const QString c = QuoteIdent(from.Name);
    // Texts are cut to the new size: a String(40) to String(10) change gives substr(col, 1, 10),
    // and a memo is always cut.
    if (to.DataType == ftString && (from.DataType == ftMemo || from.Size > to.Size))
        return QStringLiteral("substr(%1, 1, %2)").arg(c).arg(to.Size);
    // A CASE with no ELSE gives NULL, so values outside the 16-bit range become empty instead of
    // being stored.
    if (to.DataType == ftSmallint && from.DataType != ftSmallint)
        return QStringLiteral("CASE WHEN %1 BETWEEN -32768 AND 32767 THEN %1 END").arg(c);
    return c;
}

QString KeyViolationText(const QString &table, const QString &error)
{
    // Reads SQLite's "UNIQUE constraint failed: t.a, t.b" form: the text after the first colon is
    // split at commas and each name keeps only what follows its last dot, giving "a, b".
    const QString list = error.section(QLatin1Char(':'), 1).trimmed();
    QStringList names;
    for (const QString &p : list.split(QLatin1Char(',')))
        names << p.trimmed().section(QLatin1Char('.'), -1);
    return QStringLiteral("Violação de chave na tabela %1: há registros repetidos em %2; a tabela "
                          "não foi alterada.")
        .arg(table, names.join(QLatin1String(", ")));
}

} // namespace

void TTable::AlterTable()
{
    RequireInactive("ser reestruturada");
    detail::ValidateDefs(m_tableName, FieldDefs(), IndexDefs());
    Connection c;
    c.h = requireDatabase()->OpenFile(m_tableName, false);
    TFieldDefs oldFields;
    TIndexDefs oldIndexes;
    if (!detail::ReadDefs(c.h, m_tableName, oldFields, oldIndexes))
        Fail(QStringLiteral("O arquivo da tabela %1 não contém a tabela.").arg(m_tableName));
    // Unchanged definitions need no rewrite; only the key guards are made sure of.
    if (detail::SameDefs(FieldDefs(), IndexDefs(), oldFields, oldIndexes)) {
        detail::EnsureKeyGuards(c.h, m_tableName);
        return;
    }

    const QString ctx = QStringLiteral("Reestruturação da tabela %1").arg(m_tableName);
    const QString temp = m_tableName + QStringLiteral("__nova");
    const TFieldDefs &newFields = FieldDefs();
    bool bySql = true;
    // The row id leads both column lists, so record order and bookmarks survive the rewrite.
    QStringList dst {QString::fromLatin1(detail::RowIdColumn)};
    QStringList src {QString::fromLatin1(detail::RowIdColumn)};
    std::vector<std::pair<int, int>> kept; // new index, old index
    for (int i = 0; i < newFields.Count(); ++i) {
        const int o = oldFields.IndexOf(newFields[i].Name);
        // New fields without an old column keep their default; old fields missing from the new
        // definitions are not copied.
        if (o < 0)
            continue;
        kept.emplace_back(i, o);
        // One kept field that changes family sends every row through per-value conversion.
        if (!SqlCopyable(oldFields[o], newFields[i]))
            bySql = false;
        dst << QuoteIdent(newFields[i].Name);
        src << CopyExpr(oldFields[o], newFields[i]);
    }
    // Everything from dropping a stale temporary table to setting the version is one transaction;
    // any throw before Commit rolls back and leaves the old table unchanged.
    detail::Transaction t(c.h, ctx);
    Exec(c.h, QStringLiteral("DROP TABLE IF EXISTS %1").arg(QuoteIdent(temp)), ctx);
    Exec(c.h, detail::CreateTableSql(temp, newFields), ctx);
    if (bySql) {
        Exec(c.h,
            QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %4")
                .arg(QuoteIdent(temp), dst.join(QLatin1String(", ")), src.join(QLatin1String(", ")),
                    QuoteIdent(m_tableName)),
            ctx);
    } else {
        // Values change type: each goes through the field conversion; a
        // value the new type cannot hold becomes empty.
        QStringList oldCols {QString::fromLatin1(detail::RowIdColumn)};
        for (const auto &k : kept)
            oldCols << QuoteIdent(oldFields[k.second].Name);
        Stmt read(c.h,
            QStringLiteral("SELECT %1 FROM %2")
                .arg(oldCols.join(QLatin1String(", ")), QuoteIdent(m_tableName)),
            ctx);
        QStringList marks;
        for (int i = 0; i < dst.size(); ++i)
            marks << QStringLiteral("?");
        Stmt write(c.h,
            QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(QuoteIdent(temp), dst.join(QLatin1String(", ")),
                    marks.join(QLatin1String(", "))),
            ctx);
        // Fields of the new types, used only to convert values through Coerce.
        std::vector<std::unique_ptr<TField>> probes;
        for (const auto &k : kept)
            probes.push_back(std::make_unique<TField>(this, newFields[k.first].Name,
                newFields[k.first].DataType, newFields[k.first].Size));
        while (read.Step()) {
            write.Reset();
            // The row id takes parameter 1, so kept field j binds at j + 2.
            write.Bind(1, read.Int64(0));
            for (size_t j = 0; j < kept.size(); ++j) {
                const TFieldDef &od = oldFields[kept[j].second];
                const QVariant oldValue = detail::FromStorage(od.DataType, read.get(), int(j) + 1);
                QVariant v;
                try {
                    QVariant in = oldValue;
                    // A currency going into a text field is written with two decimals and a comma
                    // as the separator.
                    if (od.DataType == ftCurrency && detail::IsTextType(probes[j]->DataType()))
                        in = oldValue.value<Currency>().ToString(2).replace(
                            QLatin1Char('.'), QLatin1Char(','));
                    v = probes[j]->Coerce(in);
                } catch (const EDatabaseError &) {
                    v = QVariant();
                }
                write.Bind(int(j) + 2, detail::ToStorage(probes[j]->DataType(), v));
            }
            write.Step();
        }
    }
    Exec(c.h, QStringLiteral("DROP TABLE %1").arg(QuoteIdent(m_tableName)), ctx);
    Exec(c.h,
        QStringLiteral("ALTER TABLE %1 RENAME TO %2")
            .arg(QuoteIdent(temp), QuoteIdent(m_tableName)),
        ctx);
    // Indexes are built after the copy, so rows that repeat a unique key surface here as a
    // constraint failure; masking with 0xff turns the extended code into the primary one.
    for (const QString &sql : detail::CreateIndexSql(m_tableName, newFields, IndexDefs())) {
        char *err = nullptr;
        const int rc = sqlite3_exec(c.h, sql.toUtf8().constData(), nullptr, nullptr, &err);
        const QString message = QString::fromUtf8(err ? err : "");
        sqlite3_free(err);
        if ((rc & 0xff) == SQLITE_CONSTRAINT)
            throw EKeyViolation(KeyViolationText(m_tableName, message));
        if (rc != SQLITE_OK)
            detail::ThrowSql(c.h, rc, ctx);
    }
    // Rows that repeat a key with an empty part break the key as well.
    const QString repeats = detail::EmptyKeyRepeatsSql(m_tableName, newFields, IndexDefs());
    if (!repeats.isEmpty()) {
        // The query's first column names the repeating fields, and a valid result means a
        // violation; it is wrapped as "UNIQUE: ..." so KeyViolationText can parse it.
        const QVariant fields = detail::Scalar(c.h, repeats, {}, ctx);
        if (fields.isValid())
            throw EKeyViolation(
                KeyViolationText(m_tableName, QStringLiteral("UNIQUE: ") + fields.toString()));
    }
    // Key guards are added only after the repeat check has passed.
    for (const QString &sql : detail::KeyGuardSql(m_tableName, newFields, IndexDefs()))
        Exec(c.h, sql, ctx);
    Exec(c.h, QStringLiteral("PRAGMA user_version = %1").arg(FormatVersion), ctx);
    t.Commit();
}

namespace {

// SQLite's own check of the file; a file it cannot even check is damaged.
bool FileSound(sqlite3 *h, const QString &ctx)
{
    try {
        Stmt check(h, QStringLiteral("PRAGMA integrity_check"), ctx);
        // A sound file gives one row reading "ok"; any other first row, no row, or an error counts
        // as damaged.
        return check.Step() && check.Text(0) == QLatin1String("ok");
    } catch (const EDatabaseError &) {
        return false;
    }
}

// The columns of the table that the damaged file still has, the row id
// first.
QStringList SalvageColumns(sqlite3 *damaged, const QString &table, const TFieldDefs &fields)
{
    TFieldDefs oldFields;
    TIndexDefs oldIndexes;
    try {
        detail::ReadDefs(damaged, table, oldFields, oldIndexes);
    } catch (const EDatabaseError &) {
        // When the damaged file's definitions cannot be read, every field in `fields` is taken as
        // still present.
        oldFields = fields;
    }
    QStringList cols {QString::fromLatin1(detail::RowIdColumn)};
    for (const TFieldDef &f : fields.Items()) {
        if (oldFields.IndexOf(f.Name) < 0)
            continue;
        cols << QuoteIdent(f.Name);
    }
    return cols;
}

// The highest row id the damaged file still tells; 0 when it cannot.
qint64 HighestRowId(sqlite3 *damaged, const QString &table, const QString &ctx)
{
    try {
        // Returns 0 when this fails; SalvageRows treats 0 as an unknown upper bound.
        return detail::Scalar(damaged,
            QStringLiteral("SELECT max(%1) FROM %2")
                .arg(QLatin1String(detail::RowIdColumn), QuoteIdent(table)),
            {}, ctx)
            .toLongLong();
    } catch (const EDatabaseError &) {
        return 0;
    }
}

// Binds the read row's columns, as stored, to the insert.
void CopyColumns(sqlite3_stmt *read, Stmt &write, int count)
{
    for (int i = 0; i < count; ++i) {
        // Binds by storage class so values keep their stored form; any other class goes as text
        // with its byte length, copied by SQLITE_TRANSIENT because the read row changes at the
        // next step.
        switch (sqlite3_column_type(read, i)) {
        case SQLITE_NULL:
            sqlite3_bind_null(write.get(), i + 1);
            break;
        case SQLITE_INTEGER:
            sqlite3_bind_int64(write.get(), i + 1, sqlite3_column_int64(read, i));
            break;
        case SQLITE_FLOAT:
            sqlite3_bind_double(write.get(), i + 1, sqlite3_column_double(read, i));
            break;
        default:
            sqlite3_bind_text(write.get(), i + 1,
                reinterpret_cast<const char *>(sqlite3_column_text(read, i)),
                sqlite3_column_bytes(read, i), SQLITE_TRANSIENT);
        }
    }
}

// Copies every row the damaged file still gives, in row id order, from
// readSql (rows after the bound id) to write. Reading stops at a damaged
// page; the next read starts past it, jumping farther at each failure in a
// row.
void SalvageRows(sqlite3 *damaged, const QString &readSql, int columns, Stmt &write, qint64 maxId,
    const TRepairProgressEvent &progress)
{
    // last is the row id after which the next read starts, and skip is the size of the jump after
    // a failed pass.
    qint64 last = 0;
    qint64 skip = 1;
    int lastPercent = -1;
    // With no known highest id, reading is bounded at 2^40.
    const qint64 limit = maxId > 0 ? maxId : (qint64(1) << 40);
    while (last < limit) {
        sqlite3_stmt *read = nullptr;
        // The read is prepared again on each pass, so a failure in one pass does not stop the
        // next.
        if (sqlite3_prepare_v2(damaged, readSql.toUtf8().constData(), -1, &read, nullptr)
            != SQLITE_OK) {
            sqlite3_finalize(read);
            break;
        }
        sqlite3_bind_int64(read, 1, last);
        int rc;
        bool progressed = false;
        while ((rc = sqlite3_step(read)) == SQLITE_ROW) {
            const qint64 id = sqlite3_column_int64(read, 0);
            write.Reset();
            CopyColumns(read, write, columns);
            write.Step();
            last = id;
            progressed = true;
            skip = 1;
            if (maxId > 0) {
                // The percent comes from how far the row ids have got: id 250 of 1000 gives 25,
                // and the callback runs only when the percent changes.
                const int percent = int(last * 100 / maxId);
                if (percent != lastPercent) {
                    lastPercent = percent;
                    progress(QStringLiteral("Recuperando registros"), percent);
                }
            }
        }
        sqlite3_finalize(read);
        // SQLITE_DONE means the end of the table was reached.
        if (rc == SQLITE_DONE)
            break;
        // Trace: rows up to id 100 are read and then a read fails, so the next pass starts after
        // 101. If it fails at once, the jumps move last to 102, 104, 108 and so on, and a pass
        // that reads a row resets skip to 1.
        if (!progressed) {
            last += skip;
            skip *= 2;
        } else {
            last += 1;
        }
        // With an unknown bound, the search gives up once a jump exceeds 2^30.
        if (maxId == 0 && skip > (qint64(1) << 30))
            break;
    }
}

// Builds the new file of a damaged table: its structure from fields and
// indexes, then every row the damaged file still gives.
void RebuildInto(sqlite3 *damaged, sqlite3 *fresh, const QString &table, const TFieldDefs &fields,
    const TIndexDefs &indexes, const QString &ctx, const TRepairProgressEvent &progress)
{
    // The structure and the rows go into one transaction on the new file, committed only when the
    // copy is done.
    detail::Transaction t(fresh, ctx);
    Exec(fresh, detail::CreateTableSql(table, fields), ctx);
    for (const QString &sql : detail::CreateIndexSql(table, fields, indexes))
        Exec(fresh, sql, ctx);
    const QStringList cols = SalvageColumns(damaged, table, fields);
    const qint64 maxId = HighestRowId(damaged, table, ctx);
    QStringList marks;
    for (int i = 0; i < cols.size(); ++i)
        marks << QStringLiteral("?");
    // Indexes exist before the copy, and OR IGNORE drops a row that repeats a unique key, so the
    // first such row in row id order is kept.
    Stmt write(fresh,
        QStringLiteral("INSERT OR IGNORE INTO %1 (%2) VALUES (%3)")
            .arg(
                QuoteIdent(table), cols.join(QLatin1String(", ")), marks.join(QLatin1String(", "))),
        ctx);
    const QString readSql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 > ? ORDER BY %3")
                                .arg(cols.join(QLatin1String(", ")), QuoteIdent(table),
                                    QLatin1String(detail::RowIdColumn));
    SalvageRows(damaged, readSql, int(cols.size()), write, maxId, progress);
    // After the copy: every readable row is kept, even one that repeats
    // a key with an empty part.
    for (const QString &sql : detail::KeyGuardSql(table, fields, indexes))
        Exec(fresh, sql, ctx);
    Exec(fresh, QStringLiteral("PRAGMA user_version = %1").arg(FormatVersion), ctx);
    t.Commit();
}

} // namespace

// The table's own definitions; without them, those the damaged file still
// tells.
void TTable::repairDefs(sqlite3 *damaged, TFieldDefs &fields, TIndexDefs &indexes) const
{
    TFieldDefs f;
    TIndexDefs i;
    bool read = false;
    try {
        read = detail::ReadDefs(damaged, m_tableName, f, i);
    } catch (const EDatabaseError &) { }
    if (fields.Count() == 0) {
        if (!read)
            Fail(QStringLiteral("A tabela %1 está danificada e sua estrutura não pôde ser lida.")
                     .arg(m_tableName));
        fields = f;
        indexes = i;
    }
}

// The damaged file is kept as "<table>.tdb.danificado"; the new one takes
// its place.
void TTable::replaceDamagedFile(const QString &path, const QString &repairedPath)
{
    const QString damaged = path + QStringLiteral(".danificado");
    // An older kept copy from an earlier repair is removed first.
    RemoveFileSet(damaged);
    if (!QFile::rename(path, damaged)) {
        // If the damaged file cannot be moved aside, the repaired file set is discarded and the
        // table file stays as it was.
        RemoveFileSet(repairedPath);
        Fail(QStringLiteral("Não foi possível substituir o arquivo danificado da tabela %1.")
                 .arg(m_tableName));
    }
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    QFile::remove(repairedPath + QStringLiteral("-wal"));
    QFile::remove(repairedPath + QStringLiteral("-shm"));
    if (!QFile::rename(repairedPath, path)) {
        // If the repaired file cannot take its place, the damaged file is moved back to the
        // table's name.
        QFile::rename(damaged, path);
        Fail(QStringLiteral("Não foi possível substituir o arquivo danificado da tabela %1.")
                 .arg(m_tableName));
    }
}

// Returns true when the file passed the check and nothing was rebuilt, and false when it was
// rebuilt from the damaged file.
bool TTable::RepairTable(bool forceIndexRebuild)
{
    RequireInactive("ser reorganizada");
    TDatabase *db = requireDatabase();
    const auto progress = [this](const QString &step, int percent) {
        if (OnRepairProgress)
            OnRepairProgress(step, qBound(0, percent, 100));
    };
    const QString ctx = QStringLiteral("Reorganização da tabela %1").arg(m_tableName);
    progress(QStringLiteral("Verificando"), 0);
    Connection c;
    c.h = db->OpenFile(m_tableName, false); // a file past saving fails here, clearly
    if (FileSound(c.h, ctx)) {
        progress(QStringLiteral("Reconstruindo índices"), 50);
        // A sound file gets REINDEX only when asked to.
        if (forceIndexRebuild)
            Exec(c.h, QStringLiteral("REINDEX %1").arg(QuoteIdent(m_tableName)), ctx);
        progress(QStringLiteral("Concluído"), 100);
        return true;
    }

    // Damaged: a new file gets every row that can still be read, in the
    // stored order; the damaged file stays beside it for inspection.
    TFieldDefs fields = FieldDefs();
    TIndexDefs indexes = IndexDefs();
    repairDefs(c.h, fields, indexes);
    const QString path = FileName();
    const QString repairedName = m_tableName + QStringLiteral(".reparo");
    const QString repairedPath = db->TableFileName(repairedName);
    RemoveFileSet(repairedPath);
    Connection n;
    // As in CreateTable, the new file is opened with true as the second argument.
    n.h = db->OpenFile(repairedName, true);
    try {
        RebuildInto(c.h, n.h, m_tableName, fields, indexes, ctx, progress);
    } catch (...) {
        sqlite3_close_v2(n.h);
        n.h = nullptr;
        RemoveFileSet(repairedPath);
        throw;
    }
    // Both connections are closed before the files are renamed.
    sqlite3_close_v2(n.h);
    n.h = nullptr;
    sqlite3_close_v2(c.h);
    c.h = nullptr;
    replaceDamagedFile(path, repairedPath);
    progress(QStringLiteral("Concluído"), 100);
    return false;
}

void TTable::EmptyTable()
{
    // An open table is emptied through the dataset; a closed one is emptied by a DELETE on a
    // connection of its own.
    if (Active()) {
        EmptyDataSet();
        return;
    }
    Connection c;
    c.h = requireDatabase()->OpenFile(m_tableName, false);
    Exec(c.h, QStringLiteral("DELETE FROM %1").arg(QuoteIdent(m_tableName)),
        QStringLiteral("Esvaziar a tabela %1").arg(m_tableName));
}

void TTable::DeleteTable()
{
    RequireInactive("ser excluída");
    requireDatabase();
    const QString path = FileName();
    // Only the removal of the main file is checked; the side files are removed without a check.
    if (QFileInfo::exists(path) && !QFile::remove(path))
        Fail(QStringLiteral("Não foi possível excluir o arquivo da tabela %1.").arg(m_tableName));
    RemoveFileSet(path);
}

void TTable::ExportTable(const QString &fileName, const TExportOptions &options)
{
    // Exports through the generic dataset export, with this table as the source.
    ExportDataSet(*this, fileName, options);
}

} // namespace db
