/*
 * Walks a table's rows in a view's order (order terms plus a condition, always ended by the row
 * id) without loading the table. Each move runs a keyset query built from the current row's order
 * keys and keeps that statement live: fields are read from it only when asked for, and successive
 * Next or Prior calls just step it. Prepared statements are cached by SQL text, pages of 64 rows
 * serve access by position, and for large views marks every 512 rows are collected in idle slices
 * so RecNo counts only from the nearest mark. Counts, pages and marks are dropped when the view or
 * data changes; RowWritten adjusts the marks after a single-row write.
 */
#include "platform/db/Cursor.h"

#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

namespace db::detail {

namespace {
// Rows per cached page of ValuesAt: position n lives in page n / 64 at index n % 64, so position
// 130 is page 2, index 2.
constexpr int PageSize = 64;
// Rows between two marks of a large view's positions, the view size from
// which they are made (below it a plain count is as quick), rows walked in
// one idle slice (about a millisecond) and views whose positions are kept.
constexpr int CheckpointGap = 512;
constexpr int CheckpointMinRows = 20000;
constexpr int SliceRows = 16384;
// Kept views are ordered from most to least recently used, and at most this many stay.
constexpr size_t KeptViews = 8;

// Storage values in SQLite's order: empty, numbers, texts (by the
// collation), blobs.
int storageRank(const QVariant &v)
{
    // Null and invalid values rank lowest, as NULL sorts before every value in SQLite; any type
    // other than integer, double or string counts as a blob.
    if (!v.isValid() || v.isNull())
        return 0;
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Double:
        return 1;
    case QMetaType::QString:
        return 2;
    default:
        return 3;
    }
}

// Bytes in memcmp order, a shorter prefix first (SQLite's BINARY).
int compareBytes(const QByteArray &x, const QByteArray &y)
{
    // Only the common prefix is compared, so "ab" against "abc" gives 0 here and the sizes decide:
    // -1.
    const int c = std::memcmp(x.constData(), y.constData(), size_t(qMin(x.size(), y.size())));
    if (c != 0)
        return c < 0 ? -1 : 1;
    return x.size() < y.size() ? -1 : (x.size() > y.size() ? 1 : 0);
}

// Orders two stored values as the view's ORDER BY does: first by storage class, then within the
// class; ci selects CompareCi for texts.
int compareStorage(const QVariant &a, const QVariant &b, bool ci)
{
    const int ra = storageRank(a);
    const int rb = storageRank(b);
    if (ra != rb)
        return ra < rb ? -1 : 1;
    switch (ra) {
    case 0:
        return 0;
    case 1: {
        // Two integers compare as 64-bit integers so large values keep their order; any double
        // makes both compare as doubles.
        if (a.typeId() == QMetaType::LongLong && b.typeId() == QMetaType::LongLong) {
            const qint64 x = a.toLongLong();
            const qint64 y = b.toLongLong();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        const double x = a.toDouble();
        const double y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case 2: {
        // Texts compare by their UTF-8 bytes unless the term is case-insensitive.
        const QByteArray x = a.toString().toUtf8();
        const QByteArray y = b.toString().toUtf8();
        if (ci)
            return CompareCi(x.constData(), int(x.size()), y.constData(), int(y.size()));
        return compareBytes(x, y);
    }
    default:
        return compareBytes(a.toByteArray(), b.toByteArray());
    }
}

// Reads a column with the class SQLite stored it in, not the field's type, so order keys compare
// as the index sees them; NULL gives an invalid QVariant.
QVariant StorageColumn(sqlite3_stmt *stmt, int i)
{
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(stmt, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, i));
    case SQLITE_TEXT:
        return QVariant(
            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, i)),
                sqlite3_column_bytes(stmt, i)));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, i)),
            sqlite3_column_bytes(stmt, i)));
    default:
        return QVariant();
    }
}
} // namespace

// A case-insensitive term carries its collation inside the expression, so ORDER BY and every key
// condition built from it use the same order.
QString OrderTerm::Expr() const
{
    return Ci ? QuoteIdent(Column) + QStringLiteral(" COLLATE ") + QLatin1String(CiCollation)
              : QuoteIdent(Column);
}

// An empty clause is ignored; otherwise both sides are parenthesized so an OR inside either keeps
// its grouping, and parameters are appended in the order of their placeholders.
void Condition::And(const QString &sql, const QVariantList &params)
{
    if (sql.isEmpty())
        return;
    Sql = Sql.isEmpty() ? sql : QStringLiteral("(%1) AND (%2)").arg(Sql, sql);
    Params += params;
}

// Fields keep the owner's order: field i is result column i + 1 in every select, after the row id
// in column 0.
Cursor::Cursor(TDataSet &owner, sqlite3 *db, const QString &table)
    : m_owner(owner)
    , m_db(db)
    , m_table(QuoteIdent(table))
{
    for (TField *f : owner.Fields()) {
        Columns << f->FieldName();
        m_types.push_back(f->DataType());
    }
    // A process-wide counter gives each cursor a distinct id, which a queued slice checks to tell
    // whether the owner still has this cursor.
    static std::atomic<quint64> cursors {0};
    m_id = ++cursors;
    m_values.resize(m_types.size());
    m_loaded.assign(m_types.size(), 0);
    // Stamps start at 1 while m_loaded holds 0, so no field counts as read yet.
    m_rowStamp = 1;
    // Starts with the plain view: no order terms, no condition, rows by row id.
    SetView({}, {});
}

// Finalizes the locate plans' statements, ending the live walk first when it runs on one of them,
// and forgets the last locate so the next one prepares again.
void Cursor::dropPlans()
{
    for (auto &[shape, p] : LocatePlans) {
        if (p->Stmt) {
            if (m_live == p->Stmt)
                ResetLive();
            sqlite3_finalize(p->Stmt);
        }
    }
    LocatePlans.clear();
    LastLocateFields.clear();
    LastLocateTargets.clear();
    LastLocatePlan = nullptr;
    LastLocateKinds.clear();
    LastLocateOptions = -1;
}

Cursor::~Cursor()
{
    // Releasing the live statements first puts cached ones in m_cache and only resets plan ones,
    // so the loops below finalize each statement the cursor holds.
    ResetLive();
    dropPlans();
    for (sqlite3_stmt *st : std::as_const(m_cache))
        sqlite3_finalize(st);
    // Statements still acquired and never released are finalized too.
    for (auto it = m_inUse.cbegin(); it != m_inUse.cend(); ++it)
        sqlite3_finalize(it.key());
}

// Hands out a prepared statement for the SQL text, from the cache or freshly prepared, and records
// it as in use with its text so release can cache it again; a failed prepare throws with the data
// set's name.
sqlite3_stmt *Cursor::acquire(const QString &sql)
{
    // take removes the statement from the cache, so one statement is never handed out twice at
    // once.
    sqlite3_stmt *st = m_cache.take(sql);
    if (!st) {
        const QByteArray utf8 = sql.toUtf8();
        const int rc = sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), &st, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(st);
            ThrowSql(m_db, rc, m_owner.DisplayName());
        }
    }
    m_inUse.insert(st, sql);
    return st;
}

// Resets the statement, clears its bindings and nulls the caller's pointer, so releasing twice
// does nothing the second time.
void Cursor::release(sqlite3_stmt *&st)
{
    if (!st)
        return;
    const auto used = m_inUse.constFind(st);
    if (used == m_inUse.constEnd()) {
        // A statement a locate plan keeps: only reset.
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        st = nullptr;
        return;
    }
    const QString sql = used.value();
    m_inUse.erase(used);
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    // At 48 cached statements the whole cache is finalized and emptied rather than evicting one,
    // which bounds it.
    if (m_cache.size() >= 48) {
        for (sqlite3_stmt *old : std::as_const(m_cache))
            sqlite3_finalize(old);
        m_cache.clear();
    }
    // A second statement for a text already cached (acquired while the first was in use) is
    // finalized, keeping one per text.
    if (sql.isEmpty() || m_cache.contains(sql))
        sqlite3_finalize(st);
    else
        m_cache.insert(sql, st);
    st = nullptr;
}

// True for a row, false at the end; any other result resets the statement and throws, so callers
// only see these two outcomes.
bool Cursor::step(sqlite3_stmt *st)
{
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    sqlite3_reset(st);
    ThrowSql(m_db, rc, m_owner.DisplayName());
}

// Binds params to placeholders from first (1-based): null and invalid become NULL, integer and
// bool types 64-bit integers, doubles doubles, anything else its UTF-8 text, which SQLite copies.
void Cursor::bind(sqlite3_stmt *st, const QVariantList &params, int first)
{
    for (int i = 0; i < params.size(); ++i) {
        const QVariant &v = params[i];
        const int at = first + i;
        int rc = SQLITE_OK;
        if (!v.isValid() || v.isNull()) {
            rc = sqlite3_bind_null(st, at);
        } else {
            switch (v.typeId()) {
            case QMetaType::LongLong:
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::Bool:
                rc = sqlite3_bind_int64(st, at, v.toLongLong());
                break;
            case QMetaType::Double:
                rc = sqlite3_bind_double(st, at, v.toDouble());
                break;
            default: {
                const QByteArray t = v.toString().toUtf8();
                rc = sqlite3_bind_text(st, at, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            }
            }
        }
        if (rc != SQLITE_OK)
            ThrowSql(m_db, rc, m_owner.DisplayName());
    }
}

// Builds the view's select list, the fetch by row id and both ORDER BY clauses, then drops each
// statement and cached count, page and record number so nothing of the former view is reused.
void Cursor::SetView(std::vector<OrderTerm> order, Condition where)
{
    m_order = std::move(order);
    m_where = std::move(where);
    m_keysLoaded = false;
    QStringList cols {QString::fromLatin1(RowIdColumn)};
    for (const QString &c : Columns)
        cols << QuoteIdent(c);
    m_keyColumns.clear();
    // Each term's key is read back from the result: from the field of that name (compared ignoring
    // case, the last match wins) or else from an extra column after the fields; with fields A, B
    // and an order on C, C's key is column 3.
    for (const OrderTerm &t : m_order) {
        qsizetype field = Columns.size() - 1;
        while (field >= 0 && Columns[field].compare(t.Column, Qt::CaseInsensitive) != 0)
            --field;
        if (field >= 0) {
            m_keyColumns.push_back(1 + int(field));
        } else {
            m_keyColumns.push_back(int(cols.size()));
            cols << QuoteIdent(t.Column);
        }
    }
    m_select = cols.join(QLatin1String(", "));
    m_byIdSql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                    .arg(m_select, m_table, QLatin1String(RowIdColumn));
    // The row id ends both orders, so each row has a distinct place and a keyset query can resume
    // exactly after it; the descending form reverses every term for Last and Prior.
    for (bool desc : {false, true}) {
        QStringList parts;
        const QString dir = desc ? QStringLiteral(" DESC") : QString();
        for (const OrderTerm &t : m_order)
            parts << t.Expr() + dir;
        parts << QString::fromLatin1(RowIdColumn) + dir;
        (desc ? m_orderDesc : m_orderAsc)
            = QStringLiteral(" ORDER BY ") + parts.join(QLatin1String(", "));
    }
    dropPlans();
    // Statements and caches go; positions kept for this view come back.
    m_viewMarked = false;
    ResetLive();
    m_count = -1;
    m_recNo = -1;
    m_pages.clear();
}

// Ends the live walk and hands its statements back; the current row id and the values already read
// stay.
void Cursor::ResetLive()
{
    release(m_live);
    release(m_live2);
    m_liveDir = 0;
    m_livePhase2 = false;
    m_liveDone = false;
    if (m_rowStmt) {
        // The values not read yet are read by row id when asked for.
        m_rowStmt = nullptr;
    }
}

// Forgets all that depends on the table's contents (walk, count, record number, pages, kept
// positions) but keeps the view and the current row id.
void Cursor::Invalidate()
{
    ResetLive();
    m_count = -1;
    m_recNo = -1;
    m_pages.clear();
    dropPositions();
    m_viewMarked = false;
}

QString Cursor::orderBy(bool desc) const
{
    return desc ? m_orderDesc : m_orderAsc;
}

// Joins the view's condition and an extra one with AND, each parenthesized, so the view's
// parameters always bind before the extra's.
QString Cursor::baseWhere(const QString &extra) const
{
    QStringList parts;
    if (!m_where.Sql.isEmpty())
        parts << QLatin1Char('(') + m_where.Sql + QLatin1Char(')');
    if (!extra.isEmpty())
        parts << QLatin1Char('(') + extra + QLatin1Char(')');
    return parts.isEmpty() ? QString()
                           : QStringLiteral(" WHERE ") + parts.join(QLatin1String(" AND "));
}

// A value at or below every stored value of the type: an empty text, minus infinity, or the least
// 64-bit integer.
QVariant Cursor::minimumOf(TFieldType type) const
{
    switch (type) {
    case ftString:
    case ftMemo:
        return QString(QLatin1String(""));
    case ftFloat:
        return -std::numeric_limits<double>::infinity();
    default:
        return std::numeric_limits<qint64>::min();
    }
}

// Lexicographic condition on (order terms from `term`, row id) against the
// current key; empty fields order first.
// The condition of the rows after another position than the current one
// (a mark, the last row of a page).
void Cursor::keyConditionAfter(
    qint64 rowId, const std::vector<QVariant> &keys, QString &sql, QVariantList &params)
{
    // keyCondition reads the current row's id and keys, so they are swapped for the given position
    // and restored afterwards, loaded flag included.
    const qint64 saveRow = m_rowId;
    const std::vector<QVariant> saveKeys = m_keys;
    const bool saveLoaded = m_keysLoaded;
    m_rowId = rowId;
    m_keys = keys;
    keyCondition(Side::After, 0, sql, params);
    m_rowId = saveRow;
    m_keys = saveKeys;
    m_keysLoaded = saveLoaded;
}

// Builds, from term on, the condition for rows strictly after or before the current position in
// ascending view order, with params in placeholder order. Empty keys sort first. With an order on
// Name, key "B" at row 7, After gives (Name > ? OR (Name = ? AND rowid > ?)) bound to "B", "B", 7.
void Cursor::keyCondition(Side side, size_t term, QString &sql, QVariantList &params) const
{
    // Past the last term only the row id is left to decide, as it ends every order.
    if (term == m_order.size()) {
        sql = QString::fromLatin1(RowIdColumn)
            + (side == Side::After ? QStringLiteral(" > ?") : QStringLiteral(" < ?"));
        params << m_rowId;
        return;
    }
    const OrderTerm &t = m_order[term];
    const QVariant &v = m_keys[term];
    const QString e = t.Expr();
    QString rest;
    QVariantList restParams;
    keyCondition(side, term + 1, rest, restParams);
    // After a NULL key come the NULL rows past it and every non-NULL row; before it only NULL rows
    // can come.
    if (!v.isValid() || v.isNull()) {
        if (side == Side::After) {
            sql = QStringLiteral("((%1 IS NULL AND %2) OR %1 IS NOT NULL)").arg(e, rest);
            params += restParams;
        } else {
            sql = QStringLiteral("(%1 IS NULL AND %2)").arg(e, rest);
            params += restParams;
        }
        return;
    }
    if (side == Side::After) {
        sql = QStringLiteral("(%1 > ? OR (%1 = ? AND %2))").arg(e, rest);
        params << v << v;
        params += restParams;
    } else {
        // Before a non-NULL key come the smaller keys and every NULL, which sorts first.
        sql = QStringLiteral("(%1 < ? OR %1 IS NULL OR (%1 = ? AND %2))").arg(e, rest);
        params << v << v;
        params += restParams;
    }
}

// Starts a walk with one statement, or two run one after the other, and moves to its first row;
// dir is +1 ascending or -1 descending, so Next and Prior know whether they may keep stepping it.
bool Cursor::runLive(const QString &sql, const QVariantList &params, int dir, const QString &sql2,
    const QVariantList &params2)
{
    ResetLive();
    m_live = acquire(sql);
    bind(m_live, params);
    if (!sql2.isEmpty()) {
        m_live2 = acquire(sql2);
        bind(m_live2, params2);
    }
    m_liveDir = dir;
    return stepLive();
}

bool Cursor::stepLive()
{
    // Steps the first statement until it ends, then the second; each exhausted one goes back to
    // the cache, and m_rowStmt is cleared when it pointed there so no value is read from a reset
    // statement.
    if (m_liveDone)
        return false;
    if (!m_livePhase2) {
        if (m_live && step(m_live)) {
            takeRowFrom(m_live);
            return true;
        }
        if (m_rowStmt == m_live)
            m_rowStmt = nullptr;
        release(m_live);
        m_livePhase2 = true;
    }
    if (m_live2 && step(m_live2)) {
        takeRowFrom(m_live2);
        return true;
    }
    if (m_rowStmt == m_live2)
        m_rowStmt = nullptr;
    release(m_live2);
    m_liveDone = true;
    return false;
}

// Makes the statement's row current: the row id from column 0, values unread until asked for, keys
// and record number unknown.
void Cursor::takeRowFrom(sqlite3_stmt *stmt)
{
    m_rowId = sqlite3_column_int64(stmt, 0);
    m_rowStmt = stmt;
    forgetLoaded();
    m_keysLoaded = false;
    m_recNo = -1;
}

// When the stamp wraps to 0 every mark is cleared and it restarts at 1, so an old mark can never
// equal a new stamp.
void Cursor::forgetLoaded()
{
    // A new stamp instead of clearing every field's mark at each row.
    if (++m_rowStamp == 0) {
        std::fill(m_loaded.begin(), m_loaded.end(), 0);
        m_rowStamp = 1;
    }
}

// Keys come from the live statement when it is on the row, else from one fetch by row id; a row
// that is gone leaves them empty.
void Cursor::loadKeys()
{
    if (m_keysLoaded)
        return;
    m_keys.assign(m_order.size(), QVariant());
    if (m_rowStmt) {
        for (size_t k = 0; k < m_order.size(); ++k)
            m_keys[k] = StorageColumn(m_rowStmt, m_keyColumns[k]);
    } else if (m_rowId != 0 && !m_order.empty()) {
        sqlite3_stmt *st = acquire(m_byIdSql);
        try {
            sqlite3_bind_int64(st, 1, m_rowId);
            if (step(st))
                for (size_t k = 0; k < m_order.size(); ++k)
                    m_keys[k] = StorageColumn(st, m_keyColumns[k]);
        } catch (...) {
            release(st);
            throw;
        }
        release(st);
    }
    m_keysLoaded = true;
}

// Fills each field not yet read under this row's stamp, from the live statement or from one fetch
// by row id; without a current row it does nothing.
void Cursor::loadAll()
{
    if (m_rowId == 0)
        return;
    if (m_rowStmt) {
        for (size_t i = 0; i < m_types.size(); ++i)
            if (m_loaded[i] != m_rowStamp) {
                m_values[i] = FromStorage(m_types[i], m_rowStmt, int(i) + 1);
                m_loaded[i] = m_rowStamp;
            }
        return;
    }
    sqlite3_stmt *st = acquire(m_byIdSql);
    try {
        sqlite3_bind_int64(st, 1, m_rowId);
        if (!step(st)) {
            // The row is gone (deleted through another component): empty.
            for (size_t i = 0; i < m_types.size(); ++i) {
                m_values[i] = QVariant();
                m_loaded[i] = m_rowStamp;
            }
        } else {
            for (size_t i = 0; i < m_types.size(); ++i) {
                if (m_loaded[i] != m_rowStamp) {
                    m_values[i] = FromStorage(m_types[i], st, int(i) + 1);
                    m_loaded[i] = m_rowStamp;
                }
            }
            // The same fetch serves the order keys, sparing loadKeys a second query.
            if (!m_keysLoaded) {
                m_keys.assign(m_order.size(), QVariant());
                for (size_t k = 0; k < m_order.size(); ++k)
                    m_keys[k] = StorageColumn(st, m_keyColumns[k]);
                m_keysLoaded = true;
            }
        }
    } catch (...) {
        release(st);
        throw;
    }
    release(st);
}

// Out of range or without a row it returns a shared empty value; otherwise a field is read once
// per row, alone from the live statement or with all the others through loadAll.
const QVariant &Cursor::Value(int field)
{
    static const QVariant none;
    if (m_rowId == 0 || field < 0 || field >= int(m_types.size()))
        return none;
    if (m_loaded[field] != m_rowStamp) {
        if (m_rowStmt) {
            m_values[field] = FromStorage(m_types[field], m_rowStmt, field + 1);
            m_loaded[field] = m_rowStamp;
        } else {
            loadAll();
        }
    }
    return m_values[field];
}

// Answers only while the field is unread and the live statement is on the row; false tells the
// caller to go through Value, as it does for a non-integer value. A NULL gives true with isNull
// set.
bool Cursor::RawInt64(int field, qint64 *value, bool *isNull)
{
    if (m_rowId == 0 || field < 0 || field >= int(m_types.size()))
        return false;
    if (m_loaded[field] != m_rowStamp && m_rowStmt) {
        // One look at the column (the connection is this thread's alone).
        sqlite3_value *v = sqlite3_column_value(m_rowStmt, field + 1);
        const int type = sqlite3_value_type(v);
        if (type == SQLITE_NULL) {
            *isNull = true;
            return true;
        }
        if (type != SQLITE_INTEGER)
            return false;
        *isNull = false;
        *value = sqlite3_value_int64(v);
        return true;
    }
    return false;
}

std::vector<QVariant> Cursor::AllValues()
{
    // Without a current row: one empty value per field.
    if (m_rowId == 0)
        return std::vector<QVariant>(m_types.size());
    loadAll();
    return m_values;
}

// Makes a row current from values already known, marking all of them read under a fresh stamp so
// nothing is read back; the values are padded or cut to the field count.
void Cursor::SetCurrent(qint64 rowId, const std::vector<QVariant> &values)
{
    ResetLive();
    m_rowId = rowId;
    m_values = values;
    m_values.resize(m_types.size());
    forgetLoaded();
    m_loaded.assign(m_types.size(), m_rowStamp);
    m_keysLoaded = false;
    m_recNo = -1;
}

void Cursor::ClearCurrent()
{
    ResetLive();
    // Row id 0 means no current row: Value then gives empty values and Next restarts at First.
    m_rowId = 0;
    m_keysLoaded = false;
    forgetLoaded();
    m_recNo = -1;
}

// The ascending walk from the start, where the record number is known to be 1; an empty view
// leaves no current row.
bool Cursor::First()
{
    const QString sql = QStringLiteral("SELECT %1 FROM %2%3%4")
                            .arg(SelectList(), m_table, baseWhere({}), orderBy(false));
    const bool found = runLive(sql, m_where.Params, +1);
    if (found)
        m_recNo = 1;
    else
        ClearCurrent();
    return found;
}

// The descending walk; its record number is known only when the count is already cached.
bool Cursor::Last()
{
    const QString sql = QStringLiteral("SELECT %1 FROM %2%3%4")
                            .arg(SelectList(), m_table, baseWhere({}), orderBy(true));
    const bool found = runLive(sql, m_where.Params, -1);
    if (found && m_count >= 0)
        m_recNo = m_count;
    if (!found)
        ClearCurrent();
    return found;
}

bool Cursor::Next()
{
    if (m_rowId == 0)
        return First();
    const int recNo = m_recNo;
    if (m_liveDir == +1 && m_rowStmt && !m_liveDone) {
        // Sequential walk: the statement that reached this row goes on.
        const qint64 before = m_rowId;
        if (stepLive()) {
            if (recNo > 0)
                m_recNo = recNo + 1;
            return true;
        }
        // At the end the row stays current with its id, but the exhausted statement is gone, so
        // its values come by row id.
        m_rowId = before;
        m_rowStmt = nullptr;
        return false;
    }
    // After a seek, a Prior walk or an ended walk, a new query resumes after the current row's
    // keys.
    return nextAfterKey();
}

// Kept apart from Next so that the walk's step per row stays a small call.
bool Cursor::nextAfterKey()
{
    const int recNo = m_recNo;
    loadKeys();
    QString cond;
    QVariantList params = m_where.Params;
    QVariantList condParams;
    keyCondition(Side::After, 0, cond, condParams);
    QString seek;
    QVariantList seekParams;
    if (!m_order.empty() && m_keys[0].isValid() && !m_keys[0].isNull()) {
        // A range on the leading column lets the index start at the key.
        seek = QStringLiteral("%1 >= ? AND ").arg(m_order[0].Expr());
        seekParams << m_keys[0];
    }
    const QString sql = QStringLiteral("SELECT %1 FROM %2%3%4")
                            .arg(SelectList(), m_table, baseWhere(seek + cond), orderBy(false));
    const qint64 before = m_rowId;
    const std::vector<QVariant> keys = m_keys;
    // Parameters follow the SQL's placeholders: the view's, the seek range's, then the key
    // condition's.
    if (runLive(sql, params + seekParams + condParams, +1)) {
        if (recNo > 0)
            m_recNo = recNo + 1;
        return true;
    }
    // When nothing follows, the cursor stays on its row with its keys and record number.
    m_rowId = before;
    m_keys = keys;
    m_keysLoaded = true;
    m_rowStmt = nullptr;
    m_recNo = recNo;
    return false;
}

// Without a current row it starts at Last; going backward the record number drops by one only when
// it is known and above 1.
bool Cursor::Prior()
{
    if (m_rowId == 0)
        return Last();
    const int recNo = m_recNo;
    if (m_liveDir == -1 && m_rowStmt && !m_liveDone) {
        const qint64 before = m_rowId;
        if (stepLive()) {
            if (recNo > 1)
                m_recNo = recNo - 1;
            return true;
        }
        m_rowId = before;
        m_rowStmt = nullptr;
        return false;
    }
    loadKeys();
    QString sql;
    QVariantList params;
    QString sql2;
    QVariantList params2;
    if (!m_order.empty() && m_keys[0].isValid() && !m_keys[0].isNull()) {
        // Phase 1: rows with a leading key up to the current one (the index
        // walks back from the key); phase 2: rows whose leading key is empty.
        const OrderTerm &t = m_order[0];
        QString rest;
        QVariantList restParams;
        Cursor::keyCondition(Side::Before, 1, rest, restParams);
        // The leading key bounds the range with <= so the index walks back from it; rows with a
        // NULL leading key sort first and so come last going backward, in the second statement.
        const QString c1
            = QStringLiteral("%1 <= ? AND (%1 < ? OR (%1 = ? AND %2))").arg(t.Expr(), rest);
        sql = QStringLiteral("SELECT %1 FROM %2%3%4")
                  .arg(SelectList(), m_table, baseWhere(c1), orderBy(true));
        params = m_where.Params;
        // Three placeholders take the leading key in c1, then come the rest's parameters.
        params << m_keys[0] << m_keys[0] << m_keys[0];
        params += restParams;
        sql2 = QStringLiteral("SELECT %1 FROM %2%3%4")
                   .arg(SelectList(), m_table,
                       baseWhere(QStringLiteral("%1 IS NULL").arg(QuoteIdent(t.Column))),
                       orderBy(true));
        params2 = m_where.Params;
    } else {
        // Without order terms or with an empty leading key a single statement is enough: with a
        // NULL leading key the Before condition already keeps to NULL rows.
        QString cond;
        QVariantList condParams;
        keyCondition(Side::Before, 0, cond, condParams);
        sql = QStringLiteral("SELECT %1 FROM %2%3%4")
                  .arg(SelectList(), m_table, baseWhere(cond), orderBy(true));
        params = m_where.Params + condParams;
    }
    const qint64 before = m_rowId;
    const std::vector<QVariant> keys = m_keys;
    if (runLive(sql, params, -1, sql2, params2)) {
        if (recNo > 1)
            m_recNo = recNo - 1;
        return true;
    }
    m_rowId = before;
    m_keys = keys;
    m_keysLoaded = true;
    m_rowStmt = nullptr;
    m_recNo = recNo;
    return false;
}

// Seeks the row by id within the view; false when it is absent or the view's condition excludes
// it.
bool Cursor::Goto(qint64 rowId)
{
    Condition c;
    c.And(QStringLiteral("%1 = ?").arg(QLatin1String(RowIdColumn)), {rowId});
    return Seek(c);
}

// Looks up the first matching row in view order without moving the cursor, filling its id, values
// and, when asked, keys, and hands the statement back at once.
bool Cursor::Find(const Condition &extra, qint64 *rowId, std::vector<QVariant> *values,
    std::vector<QVariant> *keys)
{
    const QString sql = QStringLiteral("SELECT %1 FROM %2%3%4 LIMIT 1")
                            .arg(SelectList(), m_table, baseWhere(extra.Sql), orderBy(false));
    sqlite3_stmt *st = acquire(sql);
    bool found = false;
    try {
        bind(st, m_where.Params);
        // The extra condition's parameters are numbered after the view's.
        bind(st, extra.Params, int(m_where.Params.size()) + 1);
        found = step(st);
        if (found) {
            *rowId = sqlite3_column_int64(st, 0);
            values->assign(m_types.size(), QVariant());
            for (size_t i = 0; i < m_types.size(); ++i)
                (*values)[i] = FromStorage(m_types[i], st, int(i) + 1);
            if (keys) {
                keys->assign(m_order.size(), QVariant());
                for (size_t k = 0; k < m_order.size(); ++k)
                    (*keys)[k] = StorageColumn(st, m_keyColumns[k]);
            }
        }
    } catch (...) {
        release(st);
        throw;
    }
    release(st);
    return found;
}

// Like Seek, with a statement the caller keeps across calls: prepared on first use outside the
// cache, so release only resets it and never finalizes it.
bool Cursor::SeekWith(sqlite3_stmt *&pinned, const Condition &extra)
{
    ResetLive();
    if (!pinned) {
        const QString sql = QStringLiteral("SELECT %1 FROM %2%3%4 LIMIT 1")
                                .arg(SelectList(), m_table, baseWhere(extra.Sql), orderBy(false));
        const QByteArray utf8 = sql.toUtf8();
        const int rc
            = sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), &pinned, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(pinned);
            pinned = nullptr;
            ThrowSql(m_db, rc, m_owner.DisplayName());
        }
    }
    return holdFirstRow(pinned, extra);
}

// Makes the first matching row in view order current and keeps the statement on it.
bool Cursor::Seek(const Condition &extra)
{
    const QString sql = QStringLiteral("SELECT %1 FROM %2%3%4 LIMIT 1")
                            .arg(SelectList(), m_table, baseWhere(extra.Sql), orderBy(false));
    ResetLive();
    return holdFirstRow(acquire(sql), extra);
}

bool Cursor::holdFirstRow(sqlite3_stmt *st, const Condition &extra)
{
    try {
        bind(st, m_where.Params);
        bind(st, extra.Params, int(m_where.Params.size()) + 1);
        // On no match the statement goes back and false is returned; the current row id stays,
        // though the live walk has ended.
        if (!step(st)) {
            release(st);
            return false;
        }
    } catch (...) {
        release(st);
        throw;
    }
    // The statement stays on the row: fields are read from it when asked.
    m_live = st;
    // Direction 0 and done: the next Next or Prior builds a keyed query rather than stepping this
    // LIMIT 1 statement.
    m_liveDir = 0;
    m_liveDone = true;
    m_livePhase2 = false;
    takeRowFrom(st);
    return true;
}

// Goes to a zero-based position with OFFSET: SQLite still steps past the skipped rows, and each
// offset is its own statement text. Offset(99) makes the 100th row current, RecNo 100.
bool Cursor::Offset(int zeroBased)
{
    if (zeroBased < 0)
        return false;
    const QString sql = QStringLiteral("SELECT %1 FROM %2%3%4 LIMIT -1 OFFSET %5")
                            .arg(SelectList(), m_table, baseWhere({}), orderBy(false))
                            .arg(zeroBased);
    // A live statement: walking on from here continues it.
    if (!runLive(sql, m_where.Params, +1))
        return false;
    m_recNo = zeroBased + 1;
    return true;
}

int Cursor::Count()
{
    // Cached until invalidated; a complete walk of kept positions already knows the count,
    // otherwise count(*) under the view's condition is stored in both places.
    if (m_count < 0) {
        if (Positions *p = positions(false); p && p->Count >= 0) {
            m_count = p->Count;
            return m_count;
        }
        sqlite3_stmt *st
            = acquire(QStringLiteral("SELECT count(*) FROM %1%2").arg(m_table, baseWhere({})));
        try {
            bind(st, m_where.Params);
            m_count = step(st) ? int(sqlite3_column_int64(st, 0)) : 0;
        } catch (...) {
            release(st);
            throw;
        }
        release(st);
        if (Positions *p = positions(false))
            p->Count = m_count;
    }
    return m_count;
}

// The current row's 1-based position, 0 without a row. When unknown, it is the nearest mark at or
// before the row plus a count of the rows between; views of 20000 rows or more get positions made
// when they have none.
int Cursor::RecNo()
{
    if (m_rowId == 0)
        return 0;
    if (m_recNo < 0) {
        loadKeys();
        Positions *p = positions(false);
        if (!p && Count() >= CheckpointMinRows)
            p = positions(true);
        // The last mark at or before the current row.
        const Mark *mark = nullptr;
        if (p && !p->Marks.empty()) {
            size_t lo = 0;
            size_t hi = p->Marks.size();
            // Halving finds the first mark past the row: marks at 0, 512, 1024 and the row at
            // zero-based 700 leave lo = 2, so the mark at 512 is used and RecNo is 512 + 188 + 1 =
            // 701.
            while (lo < hi) {
                const size_t mid = (lo + hi) / 2;
                const Mark &m = p->Marks[mid];
                if (compareKeys(m.Keys, m.RowId, m_keys, m_rowId) <= 0)
                    lo = mid + 1;
                else
                    hi = mid;
            }
            if (lo > 0)
                mark = &p->Marks[lo - 1];
        }
        // On the mark's own row, the rows before the mark give the answer directly.
        if (mark && compareKeys(mark->Keys, mark->RowId, m_keys, m_rowId) == 0)
            m_recNo = mark->Before + 1;
        else
            m_recNo = (mark ? mark->Before : 0) + countFrom(mark) + 1;
        if (p && !p->Complete)
            scheduleSlice();
        // Remembers that this view's positions are in use, so the branch below does not schedule
        // them again.
        m_viewMarked = p != nullptr;
    } else if (!m_viewMarked && m_count >= CheckpointMinRows) {
        // A position asked in a large view (a grid shows it): its marks
        // are made while idle, for the positions asked later.
        m_viewMarked = true;
        Positions *p = positions(true);
        if (p && !p->Complete)
            scheduleSlice();
    }
    return m_recNo;
}

int Cursor::countFrom(const Mark *mark)
{
    // Rows before the current one, as index ranges: after the mark (or
    // from the first row), rows with empty leading keys, smaller leading
    // keys, then equal leading keys before this row (a single condition
    // would scan the whole index).
    QString sql;
    QVariantList params;
    const auto count = [&](const QString &cond, const QVariantList &condParams) {
        if (!sql.isEmpty())
            sql += QStringLiteral(" + ");
        sql += QStringLiteral("(SELECT count(*) FROM %1%2)").arg(m_table, baseWhere(cond));
        params += m_where.Params;
        params += condParams;
    };
    if (mark) {
        // Rows at or after the mark: after (its keys, its row id - 1).
        QString before;
        QVariantList beforeParams;
        keyCondition(Side::Before, 0, before, beforeParams);
        QString after;
        QVariantList afterParams;
        // Row id minus 1 makes the After condition include the mark's own row: a mark on row 40
        // becomes "after row 39" with the same keys.
        keyConditionAfter(mark->RowId - 1, mark->Keys, after, afterParams);
        QString cond = QStringLiteral("(%1) AND (%2)").arg(after, before);
        QVariantList condParams = afterParams + beforeParams;
        if (!m_order.empty()) {
            // A range on the leading column lets the index start at the
            // mark and stop at the row.
            const QVariant &from = mark->Keys[0];
            const QVariant &to = m_keys[0];
            const QString e = m_order[0].Expr();
            // Both keys present: a closed range. Only the row's: NULLs, which sort first, or up to
            // it. Row's key empty: NULLs only, as only NULL-led rows come before a NULL-led row.
            if (from.isValid() && !from.isNull() && to.isValid() && !to.isNull()) {
                cond = QStringLiteral("%1 >= ? AND %1 <= ? AND ").arg(e) + cond;
                condParams = QVariantList {from, to} + condParams;
            } else if (to.isValid() && !to.isNull()) {
                cond = QStringLiteral("(%1 IS NULL OR %1 <= ?) AND ").arg(e) + cond;
                condParams = QVariantList {to} + condParams;
            } else {
                cond = QStringLiteral("%1 IS NULL AND ").arg(QuoteIdent(m_order[0].Column)) + cond;
            }
        }
        count(cond, condParams);
    } else if (m_order.empty()) {
        // With no order, the rows before are those of a smaller row id.
        count(QStringLiteral("%1 < ?").arg(QLatin1String(RowIdColumn)), {m_rowId});
    } else {
        const OrderTerm &t = m_order[0];
        const QVariant &v = m_keys[0];
        QString rest;
        QVariantList restParams;
        keyCondition(Side::Before, 1, rest, restParams);
        if (!v.isValid() || v.isNull()) {
            count(QStringLiteral("%1 IS NULL AND %2").arg(QuoteIdent(t.Column), rest), restParams);
        } else {
            // NULL leading keys sort first, so all of them come before a row whose key is not
            // NULL.
            count(QStringLiteral("%1 IS NULL").arg(QuoteIdent(t.Column)), {});
            count(QStringLiteral("%1 < ?").arg(t.Expr()), {v});
            count(QStringLiteral("%1 = ? AND %2").arg(t.Expr(), rest),
                QVariantList {v} + restParams);
        }
    }
    // The parts are summed in one SELECT of scalar subqueries, each binding the view's parameters
    // before its own.
    sqlite3_stmt *st = acquire(QStringLiteral("SELECT ") + sql);
    int rows = 0;
    try {
        bind(st, params);
        rows = step(st) ? int(sqlite3_column_int64(st, 0)) : 0;
    } catch (...) {
        release(st);
        throw;
    }
    release(st);
    return rows;
}

// Compares two positions in the given order term by term, as the view's ORDER BY does, with the
// row id as the last tie-breaker.
int Cursor::compareKeysIn(const std::vector<OrderTerm> &order, const std::vector<QVariant> &a,
    qint64 rowA, const std::vector<QVariant> &b, qint64 rowB) const
{
    for (size_t k = 0; k < order.size(); ++k) {
        const int c = compareStorage(a[k], b[k], order[k].Ci);
        if (c != 0)
            return c;
    }
    return rowA < rowB ? -1 : (rowA > rowB ? 1 : 0);
}

int Cursor::compareKeys(
    const std::vector<QVariant> &a, qint64 rowA, const std::vector<QVariant> &b, qint64 rowB) const
{
    return compareKeysIn(m_order, a, rowA, b, rowB);
}

// ---------------------------------------------------------------- kept positions

QString Cursor::viewKey() const
{
    // Identifies a view by its order columns with their case flags, its condition, and each
    // parameter's type and text, joined with control characters; equal keys mean the same order
    // and filter.
    QString key;
    for (const OrderTerm &t : m_order)
        key += t.Column + (t.Ci ? QStringLiteral("\x01") : QStringLiteral("\x02"));
    key += QChar(3) + m_where.Sql + QChar(3);
    for (const QVariant &v : m_where.Params)
        key += QString::number(v.typeId()) + QChar(4) + v.toString() + QChar(5);
    return key;
}

qint64 Cursor::dataVersion()
{
    // SQLite's data_version changes when another connection commits; with this connection's
    // total_changes it tells whether kept positions still count the table as it is.
    sqlite3_stmt *st = acquire(QStringLiteral("PRAGMA data_version"));
    qint64 v = -1;
    try {
        v = step(st) ? sqlite3_column_int64(st, 0) : -1;
    } catch (...) {
        release(st);
        throw;
    }
    release(st);
    return v;
}

// True when positions exist and nothing was written since their stamp. Otherwise drops them and
// restamps; the result is then true only if there were none, so a caller creating positions may go
// on, while one looking up old ones gets false.
bool Cursor::stampsValid()
{
    const qint64 changes = sqlite3_total_changes(m_db);
    const qint64 version = dataVersion();
    if (!m_views.empty() && changes == m_stampChanges && version == m_stampVersion)
        return true;
    // From here on the positions made count what the table holds now.
    const bool had = !m_views.empty();
    m_views.clear();
    m_stampChanges = changes;
    m_stampVersion = version;
    return !had;
}

// Finds the current view's kept positions and moves them to the front; with create it makes them
// when missing, dropping the least recent view beyond eight.
Cursor::Positions *Cursor::positions(bool create)
{
    if (m_views.empty() && !create)
        return nullptr;
    if (!stampsValid() && !create)
        return nullptr;
    const QString key = viewKey();
    for (size_t i = 0; i < m_views.size(); ++i) {
        if (m_views[i]->View == key) {
            // rotate brings entry i to the front and keeps the others' order.
            if (i > 0)
                std::rotate(m_views.begin(), m_views.begin() + qsizetype(i),
                    m_views.begin() + qsizetype(i) + 1);
            return m_views.front().get();
        }
    }
    if (!create)
        return nullptr;
    auto p = std::make_unique<Positions>();
    p->View = key;
    p->Order = m_order;
    p->Where = m_where;
    p->Count = m_count;
    m_views.insert(m_views.begin(), std::move(p));
    if (m_views.size() > KeptViews)
        m_views.pop_back();
    return m_views.front().get();
}

void Cursor::dropPositions()
{
    m_views.clear();
}

// Queues at most one idle slice; the timer is tied to the owner, so it does not fire once the
// owner is destroyed.
void Cursor::scheduleSlice()
{
    if (m_sliceQueued)
        return;
    m_sliceQueued = true;
    TDataSet *owner = &m_owner;
    const quint64 id = m_id;
    QTimer::singleShot(0, owner, [owner, id] {
        // The cursor may have been replaced (closed and opened) meanwhile.
        if (owner->m_cursor && owner->m_cursor->m_id == id)
            owner->m_cursor->walkSlice();
    });
}

// Walks up to 16384 rows of the view in order, reading only keys and row ids, with a mark every
// 512 rows and the slice's last row kept to resume from. A short slice means the view's end: the
// positions are complete and the count known.
void Cursor::walkSlice()
{
    m_sliceQueued = false;
    Positions *p = nullptr;
    try {
        p = positions(false);
        if (!p || p->Complete)
            return;
        // The order's columns and the row id only, from after the last row
        // walked.
        QStringList cols {QString::fromLatin1(RowIdColumn)};
        for (const OrderTerm &t : m_order)
            cols << QuoteIdent(t.Column);
        QString cond;
        QVariantList condParams;
        if (p->Walked > 0) {
            keyConditionAfter(p->LastRowId, p->LastKeys, cond, condParams);
            if (!m_order.empty() && p->LastKeys[0].isValid() && !p->LastKeys[0].isNull()) {
                // A range on the leading column lets the index start there.
                cond = QStringLiteral("%1 >= ? AND ").arg(m_order[0].Expr()) + cond;
                condParams.prepend(p->LastKeys[0]);
            }
        }
        const QString sql = QStringLiteral("SELECT %1 FROM %2%3%4 LIMIT %5")
                                .arg(cols.join(QLatin1String(", ")), m_table, baseWhere(cond),
                                    orderBy(false))
                                .arg(SliceRows);
        sqlite3_stmt *st = acquire(sql);
        int rows = 0;
        try {
            bind(st, m_where.Params + condParams);
            while (step(st)) {
                // A mark stores the rows before it: a first slice gives 32 marks, at 0, 512, and
                // so on up to 15872.
                const bool mark = p->Walked % CheckpointGap == 0;
                // The slice's last row is kept even when it is no mark, so the next slice resumes
                // right after it.
                const bool last = rows + 1 == SliceRows;
                if (mark || last) {
                    std::vector<QVariant> keys;
                    keys.reserve(m_order.size());
                    for (size_t k = 0; k < m_order.size(); ++k)
                        keys.push_back(StorageColumn(st, 1 + int(k)));
                    const qint64 row = sqlite3_column_int64(st, 0);
                    if (mark)
                        p->Marks.push_back(Mark {keys, row, p->Walked});
                    p->LastKeys = std::move(keys);
                    p->LastRowId = row;
                }
                ++p->Walked;
                ++rows;
            }
        } catch (...) {
            release(st);
            throw;
        }
        release(st);
        if (rows < SliceRows) {
            p->Complete = true;
            p->Count = p->Walked;
        }
    } catch (...) {
        // Idle work never reports: the positions are counted when asked.
        if (p) {
            // A failed walk starts from scratch on the next request.
            p->Marks.clear();
            p->Walked = 0;
            p->Complete = false;
        }
        return;
    }
    // The next slice goes back through the event loop, so a long walk never holds it for more than
    // a slice.
    if (!p->Complete)
        scheduleSlice();
}

// For each kept view, the row's order keys when it passes that view's condition, else empty; taken
// before and after a write so RowWritten can move the marks. Empty when the positions are stale.
Cursor::RowPlaces Cursor::PlacesOf(qint64 rowId)
{
    RowPlaces places;
    if (m_views.empty() || !stampsValid())
        return places;
    for (const auto &v : m_views) {
        if (rowId == 0) {
            places.emplace_back(std::nullopt); // a row about to be inserted
            continue;
        }
        // The constant 1 fills column 0 so the keys start at column 1.
        QStringList cols {QStringLiteral("1")};
        for (const OrderTerm &t : v->Order)
            cols << QuoteIdent(t.Column);
        QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                          .arg(cols.join(QLatin1String(", ")), m_table,
                              QLatin1String(RowIdColumn));
        if (!v->Where.Sql.isEmpty())
            sql += QStringLiteral(" AND (%1)").arg(v->Where.Sql);
        sqlite3_stmt *st = acquire(sql);
        try {
            bind(st, QVariantList {rowId} + v->Where.Params);
            if (step(st)) {
                std::vector<QVariant> keys;
                for (size_t k = 0; k < v->Order.size(); ++k)
                    keys.push_back(StorageColumn(st, 1 + int(k)));
                places.emplace_back(std::move(keys));
            } else {
                places.emplace_back(std::nullopt);
            }
        } catch (...) {
            release(st);
            throw;
        }
        release(st);
    }
    return places;
}

// After a single-row write keeps the kept positions right: counts change by whether the row
// entered or left each view, and marks after its old and new places shift by one.
void Cursor::RowWritten(qint64 rowId, const RowPlaces &before, qint64 changesBefore)
{
    m_viewMarked = false;
    ResetLive();
    m_recNo = -1;
    m_count = -1;
    m_pages.clear();
    if (m_views.empty())
        return;
    // Only this one row may have changed since the positions were right.
    const qint64 changes = sqlite3_total_changes(m_db);
    if (changes == changesBefore)
        return; // nothing was written
    // A different number of views, changes not counted from the stamp, or more than one change
    // leave no way to adjust the positions, so they are dropped.
    if (before.size() != m_views.size() || changesBefore != m_stampChanges
        || changes - changesBefore > 1) {
        dropPositions();
        return;
    }
    // The stamp takes in this write, so the adjusted positions stay valid.
    m_stampChanges = changes;
    RowPlaces after;
    try {
        after = PlacesOf(rowId);
    } catch (...) {
        dropPositions();
        throw;
    }
    if (after.size() != m_views.size()) {
        dropPositions();
        return;
    }
    for (size_t i = 0; i < m_views.size(); ++i) {
        Positions &p = *m_views[i];
        // +1 when the row entered the view, -1 when it left it, 0 when it was in it both times or
        // neither.
        const int moved = (after[i] ? 1 : 0) - (before[i] ? 1 : 0);
        if (p.Count >= 0)
            p.Count += moved;
        if (!p.Complete) {
            // A walk under way starts over.
            p.Marks.clear();
            p.Walked = 0;
            continue;
        }
        // The marks after the row's old place have one row fewer before
        // them, those after its new place one more (the marks are in view
        // order: the first of them is found by halving).
        const auto shift = [&](const std::vector<QVariant> &keys, int by) {
            // upper_bound with the row's keys and id finds the first mark past its place: marks at
            // 0, 512, 1024 and a deleted row at 600 change only the last to 1023.
            const auto first = std::upper_bound(p.Marks.begin(), p.Marks.end(), keys,
                [&](const std::vector<QVariant> &k, const Mark &m) {
                    return compareKeysIn(p.Order, k, rowId, m.Keys, m.RowId) < 0;
                });
            for (auto it = first; it != p.Marks.end(); ++it)
                it->Before += by;
        };
        if (before[i])
            shift(*before[i], -1);
        if (after[i])
            shift(*after[i], +1);
    }
}

// The values at a zero-based position, from cached pages of 64 rows; found stays false past the
// end or for a negative position.
std::vector<QVariant> Cursor::ValuesAt(int zeroBased, bool *found)
{
    *found = false;
    if (zeroBased < 0)
        return {};
    const int page = zeroBased / PageSize;
    auto it = m_pages.find(page);
    if (it == m_pages.end()) {
        Page p;
        QString sql;
        QVariantList params = m_where.Params;
        const auto prev = m_pages.constFind(page - 1);
        if (prev != m_pages.constEnd() && int(prev->Rows.size()) == PageSize) {
            // Keyed continuation from the page before: no OFFSET walk.
            QString cond;
            QVariantList condParams;
            keyConditionAfter(prev->LastRowId, prev->LastKeys, cond, condParams);
            sql = QStringLiteral("SELECT %1 FROM %2%3%4 LIMIT %5")
                      .arg(SelectList(), m_table, baseWhere(cond), orderBy(false))
                      .arg(PageSize);
            params += condParams;
        } else {
            sql = QStringLiteral("SELECT %1 FROM %2%3%4 LIMIT %5 OFFSET %6")
                      .arg(SelectList(), m_table, baseWhere({}), orderBy(false))
                      .arg(PageSize)
                      .arg(page * PageSize);
        }
        sqlite3_stmt *st = acquire(sql);
        try {
            bind(st, params);
            while (step(st)) {
                std::vector<QVariant> row(m_types.size());
                for (size_t i = 0; i < m_types.size(); ++i)
                    row[i] = FromStorage(m_types[i], st, int(i) + 1);
                p.Rows.push_back(std::move(row));
                p.LastRowId = sqlite3_column_int64(st, 0);
                p.LastKeys.assign(m_order.size(), QVariant());
                for (size_t k = 0; k < m_order.size(); ++k)
                    p.LastKeys[k] = StorageColumn(st, m_keyColumns[k]);
            }
        } catch (...) {
            release(st);
            throw;
        }
        release(st);
        // Past 64 cached pages all of them are dropped, keeping about 4096 rows in memory at most.
        if (m_pages.size() > 64)
            m_pages.clear();
        it = m_pages.insert(page, std::move(p));
    }
    const int inPage = zeroBased % PageSize;
    if (inPage >= int(it->Rows.size()))
        return {};
    *found = true;
    return it->Rows[inPage];
}

} // namespace db::detail
