#pragma once
// Internal state of a data set's cursor: the view (order, condition), the
// current row (lazily read from the statement that reached it) and the
// statements and caches that make moving cheap.
#include "platform/db/Sql.h"

#include <QHash>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace db::detail {

struct OrderTerm
{
    QString Column;
    TFieldType Type = ftUnknown;
    bool Ci = false;
    QString Expr() const; // quoted column with its collation
};

struct Condition
{
    QString Sql; // empty: none
    QVariantList Params;
    void And(const QString &sql, const QVariantList &params = {});
};

class Cursor
{
public:
    Cursor(TDataSet &owner, sqlite3 *db, const QString &table);
    ~Cursor();
    Cursor(const Cursor &) = delete;
    Cursor &operator=(const Cursor &) = delete;

    // ---- view ----
    void SetView(std::vector<OrderTerm> order, Condition where);
    const std::vector<OrderTerm> &Order() const { return m_order; }
    const Condition &Where() const { return m_where; }

    // ---- moving: each returns false when there is no such row ----
    bool First();
    bool Last();
    bool Next();
    bool Prior();
    // Row with this id, if the view presents it.
    bool Goto(qint64 rowId);
    // First row in view order matching `extra` (and the view).
    bool Seek(const Condition &extra);
    // Seek with a statement kept for repeated use (locate plans).
    bool SeekWith(sqlite3_stmt *&pinned, const Condition &extra);
    bool Offset(int zeroBased);
    void SetCurrent(qint64 rowId, const std::vector<QVariant> &values);
    void ClearCurrent();

    qint64 RowId() const { return m_rowId; }
    // Statement positioned on the current row, when there is one.
    sqlite3_stmt *RowStatement() const { return m_rowStmt; }
    bool HasRow() const { return m_rowId != 0; }
    const QVariant &Value(int field);
    // Stored integer of a field (money in ten-thousandths, dates as day
    // numbers); false when the column does not hold one.
    bool RawInt64(int field, qint64 *value, bool *isNull);
    std::vector<QVariant> AllValues();

    void LoadKeys() { loadKeys(); }
    int Count();
    int RecNo();
    std::vector<QVariant> ValuesAt(int zeroBased, bool *found);

    // Data or view changed: statements and caches dropped (kept positions
    // too).
    void Invalidate();
    // Where a row stands in each view whose positions are kept (its keys,
    // or nothing when the view does not show it); asked before and after
    // this data set writes the row (row id 0: a row about to be inserted).
    using RowPlaces = std::vector<std::optional<std::vector<QVariant>>>;
    RowPlaces PlacesOf(qint64 rowId);
    // This data set wrote one row (inserted, changed or deleted), which
    // stood at `before` (PlacesOf before the write, when the connection had
    // made `changesBefore` changes): statements and caches are dropped and
    // the kept positions move with the row.
    void RowWritten(qint64 rowId, const RowPlaces &before, qint64 changesBefore);
    void ResetLive();

    QString SelectList() const { return m_select; }
    // First row in view order matching `extra`, without moving.
    bool Find(const Condition &extra, qint64 *rowId, std::vector<QVariant> *values,
        std::vector<QVariant> *keys = nullptr);
    QString BaseWhere(const QString &extra) const { return baseWhere(extra); }
    QString OrderBy() const { return orderBy(false); }

    // ---- editing state (kept here so the public header stays small) ----
    std::vector<QVariant> Buffer;
    std::vector<char> Changed;
    qint64 SavedRowId = 0; // current row before Insert, for Cancel
    qint64 NextAutoInc = 0; // 0: not read yet

    // Locate statements already built for this view, by the shape of the
    // request (fields, options, which values are empty).
    struct LocateParam
    {
        int Value; // index of the locate value
        int Kind; // 0 stored value, 1 prefix, 2 prefix upper bound
    };
    struct LocatePlan
    {
        Condition Cond; // SQL only; parameters rebuilt at each call
        std::vector<LocateParam> Params;
        sqlite3_stmt *Stmt = nullptr; // prepared on first use, freed with the view
    };
    std::unordered_map<QString, std::unique_ptr<LocatePlan>> LocatePlans;
    // The last locate request (fields, options, kinds of values) and its
    // plan, so a repeated one skips the lookups.
    QString LastLocateFields;
    std::vector<TField *> LastLocateTargets;
    int LastLocateOptions = -1;
    QByteArray LastLocateKinds;
    LocatePlan *LastLocatePlan = nullptr;
    QString Table() const { return m_table; }
    sqlite3 *Db() const { return m_db; }
    int FieldCount() const { return int(m_types.size()); }
    // Columns and types of the data set's fields (storage names).
    QStringList Columns;

private:
    enum class Side { After, Before };
    bool runLive(const QString &sql, const QVariantList &params, int dir, const QString &sql2 = {},
        const QVariantList &params2 = {});
    bool stepLive();
    void takeRowFrom(sqlite3_stmt *stmt);
    // Binds the view's and the extra condition's values, steps to the first
    // row and keeps the statement on it as the live one.
    bool holdFirstRow(sqlite3_stmt *st, const Condition &extra);
    void loadKeys();
    void loadAll();
    QString orderBy(bool desc) const;
    // Condition of the rows after/before the current key (whole order).
    void keyCondition(Side side, size_t term, QString &sql, QVariantList &params) const;
    void keyConditionAfter(
        qint64 rowId, const std::vector<QVariant> &keys, QString &sql, QVariantList &params);
    QString baseWhere(const QString &extra) const;
    bool nextAfterKey();
    QVariant minimumOf(TFieldType type) const;

    TDataSet &m_owner;
    sqlite3 *m_db;
    QString m_table; // quoted
    std::vector<TFieldType> m_types;
    std::vector<OrderTerm> m_order;
    QString m_select;
    // Where each order term's value is in a row of m_select: the field's own
    // column when the order field is one of the fields, else a column added
    // after them (one column fewer to produce at every row of a walk).
    std::vector<int> m_keyColumns;
    QString m_orderAsc;
    QString m_orderDesc;
    Condition m_where;

    qint64 m_rowId = 0;
    std::vector<QVariant> m_keys; // storage values of the order columns
    bool m_keysLoaded = false;
    std::vector<QVariant> m_values;
    // A field's value in m_values belongs to the current row when its
    // stamp is the row's.
    std::vector<quint32> m_loaded;
    quint32 m_rowStamp = 1;
    void forgetLoaded();
    sqlite3_stmt *m_rowStmt = nullptr; // statement positioned on the current row

    // Prepared statements by SQL text; one in use is out of the cache.
public:
    sqlite3_stmt *acquire(const QString &sql);
    void release(sqlite3_stmt *&stmt);

private:
    bool step(sqlite3_stmt *stmt);
    void bind(sqlite3_stmt *stmt, const QVariantList &params, int first = 1);
    QHash<QString, sqlite3_stmt *> m_cache;
    QHash<sqlite3_stmt *, QString> m_inUse;
    void dropPlans();
    QString m_byIdSql;

    sqlite3_stmt *m_live = nullptr;
    sqlite3_stmt *m_live2 = nullptr; // second phase (rows with an empty leading key)
    int m_liveDir = 0;
    bool m_livePhase2 = false;
    bool m_liveDone = false;

    int m_count = -1;
    int m_recNo = -1;

    // Positions known in a large view: every CheckpointGap-th row's key and
    // the number of rows before it, made by walking the order's index in
    // slices while the program is idle (after the first position asked), so
    // a row's position is counted from the mark before it. They are kept
    // for the last few views shown (order, filter, master row), follow the
    // rows this data set writes, and are dropped when anything else changes
    // the table (another connection, or SQL run on this one).
    struct Mark
    {
        std::vector<QVariant> Keys;
        qint64 RowId = 0;
        int Before = 0; // rows of the view before this key
    };
    struct Positions
    {
        QString View;
        std::vector<OrderTerm> Order;
        Condition Where;
        std::vector<Mark> Marks; // in view order
        int Count = -1; // rows in the view, when known
        bool Complete = false; // marks made over the whole view
        int Walked = 0; // rows walked so far
        std::vector<QVariant> LastKeys; // the last row walked
        qint64 LastRowId = 0;
    };
    std::vector<std::unique_ptr<Positions>> m_views; // the most recent first
    qint64 m_stampChanges = -1; // the connection's total changes when valid
    qint64 m_stampVersion = -1; // PRAGMA data_version then
    quint64 m_id = 0; // this cursor among all (idle work finds it by this)
    bool m_sliceQueued = false;
    bool m_viewMarked = false; // the current view's positions asked for
    QString viewKey() const;
    // False (and every kept position dropped) when the table changed in a
    // way this cursor did not follow.
    bool stampsValid();
    qint64 dataVersion();
    // The current view's positions, made when `create`.
    Positions *positions(bool create);
    void dropPositions();
    // Rows of the view between a mark (included) and the current row, or
    // before the current row when there is no mark.
    int countFrom(const Mark *mark);
    void scheduleSlice();
    void walkSlice();
    // Order of (keys, row id) pairs in the view's order: <0, 0, >0.
    int compareKeys(const std::vector<QVariant> &a, qint64 rowA, const std::vector<QVariant> &b,
        qint64 rowB) const;
    int compareKeysIn(const std::vector<OrderTerm> &order, const std::vector<QVariant> &a,
        qint64 rowA, const std::vector<QVariant> &b, qint64 rowB) const;
    struct Page
    {
        std::vector<std::vector<QVariant>> Rows;
        std::vector<QVariant> LastKeys;
        qint64 LastRowId = 0;
    };
    QHash<int, Page> m_pages;
    friend class ::db::TDataSet;
};

} // namespace db::detail
