#pragma once
// The data set: a cursor with a current row over a table's rows in an index
// order, narrowed by a filter text and by a master row, with field
// components, the editing states and the events the windows hook. The file
// table (TTable) and the in-memory item list (TClientDataSet) share it.
//
// The cursor never loads the whole table: moving runs keyed queries on the
// index order, so a table of a million rows opens, locates and walks at the
// speed of plain SQL.
#include "platform/db/Field.h"
#include "platform/sys/Exception.h"

#include <QObject>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

struct sqlite3;

namespace db {

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

enum TLocateOption {
    loCaseInsensitive = 1,
    loPartialKey = 2, // texts match at the start of the value
};
using TLocateOptions = int;

enum TFilterOption {
    foCaseInsensitive = 1, // text comparisons of the filter ignore case
};
using TFilterOptions = int;

// Errors of the table engine: clear Portuguese sentences that name the
// table (and the field or key where there is one).
class EDatabaseError : public sys::Exception
{
public:
    using sys::Exception::Exception;
};
// A post refused because of a unique or primary key.
class EKeyViolation : public EDatabaseError
{
public:
    using EDatabaseError::EDatabaseError;
};
// A malformed filter text.
class EFilterError : public EDatabaseError
{
public:
    using EDatabaseError::EDatabaseError;
};

// A remembered row: valid until the row is deleted.
struct TBookmark
{
    qint64 RowId = 0;
    bool IsValid() const { return RowId != 0; }
    bool operator==(const TBookmark &) const = default;
};

using TDataSetNotifyEvent = std::function<void(class TDataSet *)>;

namespace detail {
class Cursor;
}

class TDataSet : public QObject
{
    Q_OBJECT
public:
    explicit TDataSet(QObject *owner = nullptr);
    ~TDataSet() override;

    // ---- life ----
    void Open();
    void Close();
    bool Active() const { return m_state != dsInactive; }
    void SetActive(bool active) { active ? Open() : Close(); }
    TDataSetState State() const { return m_state; }
    // Name used in messages (the table name).
    virtual QString DisplayName() const = 0;

    // ---- fields ----
    // Makes a persistent field (before Open); it keeps its settings while
    // the data set opens and closes. Without persistent fields, one field
    // per column is made at each Open.
    TField *AddField(const QString &fieldName, TFieldType type, int size = 0);
    // Removes every persistent field (the data set must be closed).
    void ClearFields();
    const QList<TField *> &Fields() const { return m_fields; }
    int FieldCount() const { return int(m_fields.size()); }
    // Field by name (case-insensitive): throws EDatabaseError naming the
    // field and table when there is none; FindField gives nullptr instead.
    TField *FieldByName(const QString &fieldName) const;
    TField *FindField(const QString &fieldName) const;
    // Definitions of the storage (what CreateTable / CreateDataSet build and
    // what Open reads back from the file).
    TFieldDefs &FieldDefs() { return m_fieldDefs; }
    const TFieldDefs &FieldDefs() const { return m_fieldDefs; }
    TIndexDefs &IndexDefs() { return m_indexDefs; }
    const TIndexDefs &IndexDefs() const { return m_indexDefs; }

    // ---- order ----
    // Fields the rows are presented by ("Nome", "A;B"); empty: the index
    // named by IndexName, else the primary index, else the order in which
    // rows were stored. Rows with equal keys keep the stored order. Texts
    // follow the case-insensitive order when a case-insensitive index
    // covers the fields. Changing it keeps the current row.
    QString IndexFieldNames() const { return m_indexFieldNames; }
    void SetIndexFieldNames(const QString &fields);
    QString IndexName() const { return m_indexName; }
    void SetIndexName(const QString &name);

    // ---- filter ----
    // Filter text as the windows write it, e.g.
    //   Data_Autorizacao >= '2024-1-5' and Tipo = 'Autorização'
    //   (Nro_Autorizacao_Img = '123') or not (Nome like 'JO%') or UF is null
    // Applied while Filtered is on. A malformed text raises EFilterError
    // when it is applied (setting Filtered or Filter while filtered).
    QString Filter() const { return m_filter; }
    void SetFilter(const QString &text);
    bool Filtered() const { return m_filtered; }
    void SetFiltered(bool on);
    TFilterOptions FilterOptions() const { return m_filterOptions; }
    void SetFilterOptions(TFilterOptions options);

    // ---- master-detail ----
    // The data set shows only the rows whose MasterFields-named detail
    // fields (IndexFieldNames, or MasterFields when those are empty) equal
    // the master's current row; it follows the master as it moves.
    TDataSet *MasterSource() const { return m_master; }
    void SetMasterSource(TDataSet *master);
    QString MasterFields() const { return m_masterFields; }
    void SetMasterFields(const QString &fields);

    // ---- navigation ----
    void First();
    void Last();
    void Next();
    void Prior();
    // Moves up to `distance` rows (negative: back); returns rows moved.
    int MoveBy(int distance);
    // Eof: a Next found no further row, or the set is empty (Bof likewise).
    bool Eof() const { return m_eof; }
    bool Bof() const { return m_bof; }
    bool IsEmpty();
    // Rows the data set presents (filter and master applied).
    int RecordCount();
    // Position of the current row, from 1 (0 when empty or inserting).
    int RecNo();
    void SetRecNo(int recNo);
    void Refresh();

    TBookmark GetBookmark() const;
    // Goes back to a remembered row; throws when it no longer exists or is
    // not presented now.
    void GotoBookmark(const TBookmark &bookmark);
    bool BookmarkValid(const TBookmark &bookmark);

    // First row (in the current order, under the filter and master) whose
    // fields equal the values; "A;B" with a QVariantList of values, or one
    // field with a single value. Found: it becomes the current row, else
    // the cursor stays. loPartialKey matches texts at their start,
    // loCaseInsensitive ignores case. An empty field list is a no-op.
    bool Locate(const QString &fields, const QVariant &values, TLocateOptions options = 0);
    // Value of ResultFields in the first row matching, without moving.
    QVariant Lookup(
        const QString &keyFields, const QVariant &keyValues, const QString &resultFields);
    // Goes to the row whose current index fields equal the values.
    bool FindKey(const QVariantList &values);

    // ---- editing ----
    void Insert();
    void Append();
    void Edit();
    // Writes the row: required fields, text sizes and keys are checked and a
    // failure raises a clear error with nothing written (the data set stays
    // in its editing state).
    void Post();
    void Cancel();
    // Deletes the current row (BeforeDelete may abort); the next row, or
    // the previous one at the end, becomes current.
    void Delete();
    bool Modified() const { return m_modified; }

    // ---- transactions ----
    // Rows posted and deleted between StartTransaction and Commit reach the
    // storage together or not at all. Commit raises when the storage cannot
    // take them (disk full, no permission) and then leaves none of them, as
    // Rollback does; both put the cursor back on a row that is stored.
    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const { return m_inTransaction; }

    // Deletes every row of the storage (filter and master ignored); the
    // data set must be open and browsing.
    void EmptyDataSet();

    // ---- data-aware controls ----
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return m_disableCount > 0; }
    // Values of every field at a row position (from 1) without moving the
    // cursor; for grids. Empty list past the end.
    QVariantList RowValues(int recNo);

    // ---- events (Delphi-like; throwing sys::EAbort in a Before* handler
    // cancels the operation silently) ----
    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
    TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    TDataSetNotifyEvent OnNewRecord;

    // Underlying connection while open (benchmarks, diagnostics).
    sqlite3 *Handle() const;

signals:
    // Rows, their order or their presence changed (open, close, refresh,
    // filter, order, post, delete, master moved): controls re-read all.
    void DataSetChanged();
    // The current row moved.
    void Scrolled();
    // The editing state changed (dsBrowse, dsEdit, dsInsert, dsInactive).
    void StateChanged();
    // A field of the current row's edit buffer changed (nullptr: several).
    void RecordChanged(db::TField *field);

protected:
    void connectNotify(const QMetaMethod &signal) override;

    // ---- storage hooks of the subclasses ----
    // Connection holding the storage table, made ready (schema present) by
    // the subclass; FieldDefs/IndexDefs are read back from it by Open.
    virtual sqlite3 *OpenStorage() = 0;
    virtual void CloseStorage(sqlite3 *handle) = 0;
    // Name of the storage table inside the connection.
    virtual QString StorageTableName() const = 0;
    // After every post or delete (the file table syncs to disk here when
    // asked to).
    virtual void AfterWrite() { }
    // After a commit that wrote rows (the file table syncs here what it
    // held back during the transaction).
    virtual void AfterCommit() { }

    // Closes from a destructor: no events, no signals (the owner may be
    // half destroyed already).
    void CloseQuietly();
    void RequireInactive(const char *operation) const;
    void RequireActive() const;
    [[noreturn]] void Fail(const QString &message) const;
    // Reads FieldDefs/IndexDefs from the storage table's schema.
    void ReadSchema(sqlite3 *handle);

private:
    friend class TField;
    friend class detail::Cursor;
    friend void ExportDataSet(TDataSet &, const QString &, const struct TExportOptions &);

    QVariant fieldValue(const TField *field) const;
    // The stored whole number of a field in the current row without a
    // QVariant (walks over many rows read money, dates and counts so).
    bool rawInt64(const TField *field, qint64 *value, bool *isNull) const;
    void setFieldValue(TField *field, const QVariant &value);
    bool signalsHeld();
    void emitDataSetChanged();
    // The checks that let a walk over many rows skip the calls are inline.
    void emitScrolled()
    {
        if (m_scrolledListened || m_disableCount > 0)
            emitScrolledNow();
    }
    void emitScrolledNow();
    void emitStateChanged();
    void setState(TDataSetState state);
    void bindFields();
    void unbindFields();
    void checkBrowse(const char *operation)
    {
        if (m_state != dsBrowse)
            settleForBrowse(operation);
    }
    void settleForBrowse(const char *operation);
    // Presents the rows by index fields or by a named index (one of them empty).
    void changeOrder(const QString &fields, const QString &name);
    void reapplyView();
    void reread();
    // Post's steps: numbers for empty auto-increment fields of a new row
    // (table: the quoted storage table), the required fields' check, and
    // the insert or update itself.
    void assignAutoIncrements(const QString &table);
    void checkRequiredFields() const;
    void writeRow(const QString &sql, const QVariantList &params);
    void masterMoved();
    void fire(const TDataSetNotifyEvent &event)
    {
        if (event && !m_destroying)
            event(this);
    }

    TDataSetState m_state = dsInactive;
    QList<TField *> m_fields;
    bool m_persistentFields = false;
    TFieldDefs m_fieldDefs;
    TIndexDefs m_indexDefs;
    QString m_indexFieldNames;
    QString m_indexName;
    QString m_filter;
    bool m_filtered = false;
    TFilterOptions m_filterOptions = 0;
    TDataSet *m_master = nullptr;
    QString m_masterFields;
    QList<QMetaObject::Connection> m_masterConnections;
    bool m_eof = true;
    bool m_bof = true;
    bool m_modified = false;
    int m_disableCount = 0;
    bool m_destroying = false;
    bool m_pendingChange = false;
    bool m_inTransaction = false;
    bool m_transactionWrote = false;
    bool m_scrolledListened = false; // someone connected to Scrolled
    std::unique_ptr<detail::Cursor> m_cursor;
};

// Runs a transaction on a data set for one scope: rolled back when the
// scope is left without Commit (an exception on the way).
class TransactionScope
{
public:
    explicit TransactionScope(TDataSet &dataSet)
        : m_dataSet(dataSet)
    {
        m_dataSet.StartTransaction();
    }
    ~TransactionScope()
    {
        if (m_dataSet.InTransaction()) {
            try {
                m_dataSet.Rollback();
            } catch (...) { }
        }
    }
    TransactionScope(const TransactionScope &) = delete;
    TransactionScope &operator=(const TransactionScope &) = delete;
    void Commit() { m_dataSet.Commit(); }

private:
    TDataSet &m_dataSet;
};

} // namespace db
