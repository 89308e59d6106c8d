/*
 * Carries out the data set's public operations on top of a Cursor. Open reads the table's
 * definitions and binds fields to file columns, then builds the cursor. reapplyView turns the
 * order (field names, a named index or the index with an empty name), the filter and the
 * master-row link into OrderTerms and a Condition for Cursor::SetView. Moves, locates and lookups
 * go through the cursor, set the bof/eof flags and fire the scroll events. Editing keeps its
 * buffer in the cursor; Post and Delete write one row by SQL and tell the cursor where that row
 * stood so kept positions follow it. Signals are held while controls are disabled or the set is
 * being destroyed.
 */
#include "platform/db/DataSet.h"

#include <QMetaMethod>
#include <QVarLengthArray>

#include "platform/db/Cursor.h"
#include "platform/db/Filter.h"
#include "platform/db/Schema.h"
#include "platform/db/Sql.h"

#include <QRegularExpression>

namespace db {

using detail::Condition;
using detail::Cursor;
using detail::OrderTerm;
using detail::QuoteIdent;

namespace {

// Splits a ';'-separated list, trimming each name and dropping empty ones: "A; ;B;" gives ["A",
// "B"], and an empty text gives an empty list.
QStringList SplitFields(const QString &text)
{
    QStringList out;
    for (const QString &f : text.split(QLatin1Char(';'))) {
        const QString t = f.trimmed();
        if (!t.isEmpty())
            out << t;
    }
    return out;
}

// Types agree when they share a family: ftInteger, ftSmallint and ftAutoInc form one family, and
// ftString and ftMemo another. Any other type agrees only with a type of the same enum value, so a
// file ftSmallint is accepted for a program ftAutoInc, but ftString is refused for ftInteger.
bool Compatible(TFieldType a, TFieldType b)
{
    const auto family = [](TFieldType t) {
        switch (t) {
        case ftInteger:
        case ftSmallint:
        case ftAutoInc:
            return 1;
        case ftString:
        case ftMemo:
            return 2;
        default:
            return 10 + int(t);
        }
    };
    return family(a) == family(b);
}

// A character after every other in the engine's orders: the upper bound
// of the texts that start with a prefix.
const QString &MaxChar()
{
    // Built once, on the first call: a single code point, the highest in Unicode.
    static const QString s = QString::fromUcs4(U"\U0010FFFF", 1);
    return s;
}

} // namespace

TDataSet::TDataSet(QObject *owner)
    : QObject(owner)
{ }

// The data set owns its fields in both modes, persistent or built from the file, so any still here
// are deleted after the cursor is gone.
TDataSet::~TDataSet()
{
    // Storage is released by the subclass destructors through Close();
    // here only what is left.
    m_cursor.reset();
    qDeleteAll(m_fields);
}

// Every error of the class leaves through here as EDatabaseError. It never returns, and
// FieldByName relies on that after its last line.
void TDataSet::Fail(const QString &message) const
{
    throw EDatabaseError(message);
}

void TDataSet::RequireInactive(const char *operation) const
{
    // The message names the operation passed in, such as "acrescentar campos" from AddField.
    if (Active())
        Fail(QStringLiteral("A tabela %1 precisa estar fechada para %2.")
                 .arg(DisplayName(), QString::fromUtf8(operation)));
}

void TDataSet::RequireActive() const
{
    if (!Active())
        Fail(QStringLiteral("A tabela %1 não está aberta.").arg(DisplayName()));
}

sqlite3 *TDataSet::Handle() const
{
    // Null while closed, because the connection is reached only through the cursor.
    return m_cursor ? m_cursor->Db() : nullptr;
}

void TDataSet::CloseQuietly()
{
    // Marked first, so signalsHeld silences every signal Close would emit, and any error from
    // closing is swallowed so that nothing leaves this call.
    m_destroying = true;
    try {
        Close();
    } catch (...) { }
}

// ---------------------------------------------------------------- signals

bool TDataSet::signalsHeld()
{
    // A data set being destroyed tells nobody; disabled controls hear of
    // the change once, when they are enabled again.
    if (m_destroying)
        return true;
    // Calls made while controls are disabled are remembered here, and EnableControls emits once
    // the count returns to zero.
    if (m_disableCount > 0) {
        m_pendingChange = true;
        return true;
    }
    return false;
}

void TDataSet::emitDataSetChanged()
{
    if (signalsHeld())
        return;
    emit DataSetChanged();
}

void TDataSet::connectNotify(const QMetaMethod &signal)
{
    // Once anyone has listened the signal always goes out (Qt allows no
    // asking here whether a disconnection left any listener).
    if (signal == QMetaMethod::fromSignal(&TDataSet::Scrolled))
        m_scrolledListened = true;
}

void TDataSet::emitScrolledNow()
{
    // Walks over many rows move without anyone listening: no emission then.
    if (signalsHeld() || !m_scrolledListened)
        return;
    emit Scrolled();
}

void TDataSet::emitStateChanged()
{
    if (signalsHeld())
        return;
    emit StateChanged();
}

// Only a real change of state emits StateChanged.
void TDataSet::setState(TDataSetState state)
{
    if (m_state == state)
        return;
    m_state = state;
    emitStateChanged();
}

void TDataSet::DisableControls()
{
    // Calls nest: each DisableControls needs its own EnableControls before signals flow again.
    ++m_disableCount;
}

void TDataSet::EnableControls()
{
    // Extra EnableControls calls at zero are ignored. Reaching zero emits both signals directly,
    // without going through signalsHeld, whether or not a change was pending.
    if (m_disableCount == 0)
        return;
    if (--m_disableCount == 0) {
        m_pendingChange = false;
        emit StateChanged();
        emit DataSetChanged();
    }
}

// ---------------------------------------------------------------- fields

TField *TDataSet::AddField(const QString &fieldName, TFieldType type, int size)
{
    // The first added field discards the fields built from the file and switches to persistent
    // mode, where bindFields checks the declared fields against the file instead of rebuilding
    // them. A name already present, found case-insensitively, is refused, and the new field's
    // index is its position in the list.
    RequireInactive("acrescentar campos");
    if (!m_persistentFields) {
        qDeleteAll(m_fields);
        m_fields.clear();
        m_persistentFields = true;
    }
    if (FindField(fieldName))
        Fail(QStringLiteral("O campo %1 já existe na tabela %2.").arg(fieldName, DisplayName()));
    auto *f = new TField(this, fieldName, type, size);
    f->m_persistent = true;
    f->m_index = int(m_fields.size());
    m_fields.append(f);
    return f;
}

void TDataSet::ClearFields()
{
    // Back to fields built from the file at the next Open.
    RequireInactive("remover campos");
    qDeleteAll(m_fields);
    m_fields.clear();
    m_persistentFields = false;
}

TField *TDataSet::FindField(const QString &fieldName) const
{
    // The name is trimmed and compared without case, and the first match wins; null when there is
    // none.
    const QString name = fieldName.trimmed();
    for (TField *f : m_fields)
        if (f->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return f;
    return nullptr;
}

TField *TDataSet::FieldByName(const QString &fieldName) const
{
    if (TField *f = FindField(fieldName))
        return f;
    Fail(QStringLiteral("O campo %1 não existe na tabela %2.").arg(fieldName, DisplayName()));
}

void TDataSet::ReadSchema(sqlite3 *handle)
{
    TFieldDefs fields;
    TIndexDefs indexes;
    // The stored definitions are replaced only after a successful read, so a failed read keeps the
    // previous ones.
    if (!detail::ReadDefs(handle, StorageTableName(), fields, indexes))
        Fail(QStringLiteral("O arquivo da tabela %1 não contém a tabela.").arg(DisplayName()));
    m_fieldDefs = fields;
    m_indexDefs = indexes;
}

void TDataSet::bindFields()
{
    // Persistent fields are looked up by name in the file's definitions and must be of the same
    // type family. Each takes its file column, the file's spelling of its name, the file's size
    // for strings, and the file's required flag. That flag is only ever set here, never cleared.
    if (m_persistentFields) {
        for (TField *f : m_fields) {
            const int i = m_fieldDefs.IndexOf(f->FieldName());
            if (i < 0)
                Fail(QStringLiteral(
                    "O campo %1 não existe no arquivo da tabela %2. Atualize o banco de "
                    "dados.")
                         .arg(f->FieldName(), DisplayName()));
            const TFieldDef &def = m_fieldDefs[i];
            if (!Compatible(def.DataType, f->DataType()))
                Fail(QStringLiteral(
                    "O campo %1 da tabela %2 é do tipo %3 no arquivo e %4 no programa. "
                    "Atualize o banco de dados.")
                         .arg(f->FieldName(), DisplayName(), FieldTypeName(def.DataType),
                             FieldTypeName(f->DataType())));
            // m_column is the file column, while m_index stays the field's position in the list;
            // the two differ when the program declares fewer fields or orders them differently.
            f->m_column = i;
            f->m_fieldName = def.Name;
            if (def.DataType == ftString)
                f->m_size = def.Size;
            if (def.Required)
                f->m_required = true;
        }
    } else {
        // Without persistent fields, one field is made per file column, so index and column are
        // equal.
        qDeleteAll(m_fields);
        m_fields.clear();
        for (int i = 0; i < m_fieldDefs.Count(); ++i) {
            const TFieldDef &def = m_fieldDefs[i];
            auto *f = new TField(this, def.Name, def.DataType, def.Size);
            f->m_index = i;
            f->m_column = i;
            f->m_required = def.Required;
            m_fields.append(f);
        }
    }
}

void TDataSet::unbindFields()
{
    // Only fields built from the file go on close; persistent fields survive to the next Open.
    if (!m_persistentFields) {
        qDeleteAll(m_fields);
        m_fields.clear();
    }
}

QVariant TDataSet::fieldValue(const TField *field) const
{
    if (!m_cursor || field->m_index < 0)
        return QVariant();
    // While editing or inserting the value comes from the buffer by field index. In browse the
    // cursor reads it from the current row, and a closed set or an unbound field gives an invalid
    // QVariant.
    if (m_state == dsEdit || m_state == dsInsert)
        return m_cursor->Buffer[field->m_index];
    return m_cursor->Value(field->m_index);
}

bool TDataSet::rawInt64(const TField *field, qint64 *value, bool *isNull) const
{
    // Only in browse, because the buffer holds program values rather than stored integers.
    if (!m_cursor || field->m_index < 0 || m_state != dsBrowse)
        return false;
    return m_cursor->RawInt64(field->m_index, value, isNull);
}

void TDataSet::setFieldValue(TField *field, const QVariant &value)
{
    if (m_state != dsEdit && m_state != dsInsert)
        Fail(QStringLiteral("A tabela %1 não está em modo de edição ou inclusão (campo %2).")
                 .arg(DisplayName(), field->FieldName()));
    const int i = field->m_index;
    // Nothing happens when both the value and its nullness match the buffer. Otherwise the field
    // is marked in Changed, which Post uses to list the columns of an UPDATE.
    if (m_cursor->Buffer[i] == value && m_cursor->Buffer[i].isNull() == value.isNull())
        return;
    m_cursor->Buffer[i] = value;
    m_cursor->Changed[i] = 1;
    m_modified = true;
    // RecordChanged is held while controls are disabled and becomes part of the pending change.
    if (m_disableCount == 0)
        emit RecordChanged(field);
    else
        m_pendingChange = true;
}

// ---------------------------------------------------------------- life

void TDataSet::Open()
{
    if (Active())
        return;
    // Steps run in order: read definitions, bind fields, create the cursor, build the view
    // (reapplyView does nothing without a cursor), go to the first row. Any failure undoes them in
    // reverse, closes the storage, leaves the set inactive and rethrows.
    fire(BeforeOpen);
    sqlite3 *handle = OpenStorage();
    try {
        ReadSchema(handle);
        bindFields();
        m_cursor = std::make_unique<Cursor>(*this, handle, StorageTableName());
        // Set directly rather than through setState, so StateChanged goes out once, after
        // AfterOpen.
        m_state = dsBrowse;
        reapplyView();
        m_bof = true;
        m_eof = !m_cursor->First();
    } catch (...) {
        m_state = dsInactive;
        m_cursor.reset();
        unbindFields();
        CloseStorage(handle);
        throw;
    }
    m_modified = false;
    fire(AfterOpen);
    emitStateChanged();
    emitDataSetChanged();
    fire(AfterScroll);
}

void TDataSet::Close()
{
    if (!Active())
        return;
    fire(BeforeClose);
    // Closing inside a transaction rolls it back, so writes not yet committed are lost. The live
    // statement is reset first so none is left running.
    if (m_inTransaction) {
        // Closing gives up what the transaction held.
        m_cursor->ResetLive();
        sqlite3 *db = m_cursor->Db();
        if (!sqlite3_get_autocommit(db))
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        m_inTransaction = false;
    }
    // Taken before the cursor is reset, because the cursor is the only holder of the connection.
    sqlite3 *handle = m_cursor->Db();
    m_cursor.reset();
    m_state = dsInactive;
    m_eof = m_bof = true;
    m_modified = false;
    unbindFields();
    CloseStorage(handle);
    fire(AfterClose);
    emitStateChanged();
    emitDataSetChanged();
}

// ---------------------------------------------------------------- view

namespace {

bool CiIndexed(const TIndexDefs &indexes, const QString &column)
{
    // True when some case-insensitive index starts with this column; the column names are compared
    // without case, and only an index's first column counts.
    for (const TIndexDef &ix : indexes.Items()) {
        const QStringList f = ix.FieldList();
        if (!f.isEmpty() && f.first().compare(column, Qt::CaseInsensitive) == 0
            && (ix.Options & ixCaseInsensitive))
            return true;
    }
    return false;
}

bool BinaryIndexed(const TIndexDefs &indexes, const QString &column)
{
    // The same test for an index that is not case-insensitive.
    for (const TIndexDef &ix : indexes.Items()) {
        const QStringList f = ix.FieldList();
        if (!f.isEmpty() && f.first().compare(column, Qt::CaseInsensitive) == 0
            && !(ix.Options & ixCaseInsensitive))
            return true;
    }
    return false;
}

} // namespace

void TDataSet::reapplyView()
{
    // Order comes from the index field names, else from the named index (which must exist), else
    // from the index with an empty name, if any. An index source also fixes whether text sorts
    // without case.
    if (!m_cursor)
        return;
    // Order
    QStringList fields;
    bool ci = false;
    bool ciKnown = false;
    if (!m_indexFieldNames.trimmed().isEmpty()) {
        fields = SplitFields(m_indexFieldNames);
    } else if (!m_indexName.trimmed().isEmpty()) {
        const int i = m_indexDefs.IndexOf(m_indexName.trimmed());
        if (i < 0)
            Fail(QStringLiteral("O índice %1 não existe na tabela %2.")
                     .arg(m_indexName, DisplayName()));
        fields = m_indexDefs[i].FieldList();
        ci = (m_indexDefs[i].Options & ixCaseInsensitive) != 0;
        ciKnown = true;
    } else {
        const int pk = m_indexDefs.IndexOf(QString());
        if (pk >= 0) {
            fields = m_indexDefs[pk].FieldList();
            ci = (m_indexDefs[pk].Options & ixCaseInsensitive) != 0;
            ciKnown = true;
        }
    }
    // Example: for fields ["Nome"] with indexes A(Nome, Cod), which is binary, then B(Nome), which
    // is case-insensitive, A is taken first and B replaces it, so ci is true. With A alone ci is
    // false, and with no serving index ci is false too.
    if (!ciKnown && !fields.isEmpty()) {
        // The index that serves these fields decides the text order; among
        // several, a case-insensitive one is what the windows expect.
        int best = -1;
        for (int i = 0; i < m_indexDefs.Count(); ++i) {
            const QStringList f = m_indexDefs[i].FieldList();
            if (f.size() < fields.size())
                continue;
            bool same = true;
            for (int k = 0; k < fields.size() && same; ++k)
                same = f[k].compare(fields[k], Qt::CaseInsensitive) == 0;
            if (same && (best < 0 || (m_indexDefs[i].Options & ixCaseInsensitive)))
                best = i;
        }
        ci = best >= 0 && (m_indexDefs[best].Options & ixCaseInsensitive);
    }
    // Each order field must exist in the file. Its term takes the file's spelling and type, and
    // every term shares the one ci flag.
    std::vector<OrderTerm> order;
    for (const QString &f : fields) {
        const int d = m_fieldDefs.IndexOf(f);
        if (d < 0)
            Fail(QStringLiteral("O campo %1 da ordem não existe na tabela %2.")
                     .arg(f, DisplayName()));
        OrderTerm t;
        t.Column = m_fieldDefs[d].Name;
        t.Type = m_fieldDefs[d].DataType;
        t.Ci = ci;
        order.push_back(t);
    }

    // Condition: filter, then master row
    Condition where;
    // The filter applies only while Filtered is on and its text is not blank. The resolver gives
    // each named column its file name, its type and whether a case-insensitive index leads with
    // it; unknown names are left to CompileFilter.
    if (m_filtered && !m_filter.trimmed().isEmpty()) {
        const TFieldDefs &defs = m_fieldDefs;
        const TIndexDefs &indexes = m_indexDefs;
        const detail::FilterResolver resolve
            = [&defs, &indexes](const QString &name) -> std::optional<detail::FilterColumn> {
            const int i = defs.IndexOf(name);
            if (i < 0)
                return std::nullopt;
            return detail::FilterColumn {
                defs[i].Name, defs[i].DataType, CiIndexed(indexes, defs[i].Name)};
        };
        const detail::CompiledFilter c = detail::CompileFilter(
            m_filter, resolve, (m_filterOptions & foCaseInsensitive) != 0, DisplayName());
        where.And(c.Sql, c.Params);
    }
    // The master link needs an open master and master fields. The detail fields default to the
    // master fields, and there must be at least as many of them.
    if (m_master && m_master->Active() && !m_masterFields.trimmed().isEmpty()) {
        const QStringList masterFields = SplitFields(m_masterFields);
        QStringList detailFields = SplitFields(m_indexFieldNames);
        if (detailFields.isEmpty())
            detailFields = masterFields;
        if (detailFields.size() < masterFields.size())
            Fail(QStringLiteral("A tabela %1 tem menos campos de índice que campos mestre.")
                     .arg(DisplayName()));
        // A browsing master with no row shows no detail rows, through the condition "0".
        const bool masterEmpty
            = m_master->State() == dsBrowse && m_master->m_cursor && !m_master->m_cursor->HasRow();
        if (masterEmpty) {
            where.And(QStringLiteral("0"));
        } else {
            for (int k = 0; k < masterFields.size(); ++k) {
                const int d = m_fieldDefs.IndexOf(detailFields[k]);
                if (d < 0)
                    Fail(QStringLiteral("O campo %1 não existe na tabela %2.")
                             .arg(detailFields[k], DisplayName()));
                const TFieldDef &def = m_fieldDefs[d];
                TField *mf = m_master->FieldByName(masterFields[k]);
                QVariant v = mf->Value();
                QVariant stored;
                if (v.isValid() && !v.isNull()) {
                    // A throwaway field of the detail column's type, so the master's value gets
                    // that column's coercion and storage form.
                    TField probe(this, def.Name, def.DataType, def.Size);
                    stored = detail::ToStorage(def.DataType, probe.Coerce(v));
                }
                const QString col = QuoteIdent(def.Name);
                // A null master value matches only NULL. With a case-insensitive index the COLLATE
                // term lets that index be used, while the plain equality must still hold.
                // Otherwise the match is a plain equality.
                if (!stored.isValid() || stored.isNull())
                    where.And(QStringLiteral("%1 IS NULL").arg(col));
                else if (CiIndexed(m_indexDefs, def.Name))
                    where.And(QStringLiteral("%1 COLLATE %2 = ? AND %1 = ?")
                                  .arg(col, QLatin1String(detail::CiCollation)),
                        {stored, stored});
                else
                    where.And(QStringLiteral("%1 = ?").arg(col), {stored});
            }
        }
    }
    // The cursor takes the view by move; order and where are empty afterwards.
    m_cursor->SetView(std::move(order), std::move(where));
}

void TDataSet::settleForBrowse(const char *)
{
    // Before browsing operations, an edit in progress is posted if it was modified and cancelled
    // otherwise; the operation name is not used here.
    RequireActive();
    if (m_state == dsEdit || m_state == dsInsert) {
        if (m_modified)
            Post();
        else
            Cancel();
    }
}

void TDataSet::SetIndexFieldNames(const QString &fields)
{
    // Setting one order source clears the other. Nothing happens only when the value is the same
    // and the other source is already empty.
    if (fields == m_indexFieldNames && m_indexName.isEmpty())
        return;
    changeOrder(fields, QString());
}

void TDataSet::SetIndexName(const QString &name)
{
    if (name == m_indexName && m_indexFieldNames.isEmpty())
        return;
    changeOrder(QString(), name);
}

void TDataSet::changeOrder(const QString &fields, const QString &name)
{
    // While closed the new order is only stored, for Open to apply.
    if (!Active()) {
        m_indexFieldNames = fields;
        m_indexName = name;
        return;
    }
    checkBrowse("ordenar");
    const QString oldFields = m_indexFieldNames;
    const QString oldName = m_indexName;
    const qint64 row = m_cursor->RowId();
    m_indexFieldNames = fields;
    m_indexName = name;
    // When the new order fails to build, the old settings and view are restored before the error
    // goes on.
    try {
        reapplyView();
    } catch (...) {
        m_indexFieldNames = oldFields;
        m_indexName = oldName;
        reapplyView();
        throw;
    }
    // The current row stays current in the new order.
    if (row == 0 || !m_cursor->Goto(row)) {
        m_bof = true;
        m_eof = !m_cursor->First();
    }
    // No scroll events fire here, since the row usually stays the same.
    emitDataSetChanged();
}

void TDataSet::SetFilter(const QString &text)
{
    if (text == m_filter)
        return;
    // While closed or unfiltered, the text is stored and applied when the filter is next built.
    if (!Active() || !m_filtered) {
        m_filter = text;
        return;
    }
    checkBrowse("filtrar");
    const QString old = m_filter;
    m_filter = text;
    try {
        reapplyView();
    } catch (...) {
        m_filter = old;
        reapplyView();
        throw;
    }
    // A new filter always goes back to the first row.
    m_bof = true;
    m_eof = !m_cursor->First();
    emitDataSetChanged();
    fire(AfterScroll);
}

void TDataSet::SetFiltered(bool on)
{
    if (on == m_filtered)
        return;
    if (!Active()) {
        m_filtered = on;
        return;
    }
    checkBrowse("filtrar");
    m_filtered = on;
    try {
        reapplyView();
    } catch (...) {
        // Flipping the flag back rebuilds the view the set had before.
        m_filtered = !on;
        reapplyView();
        throw;
    }
    m_bof = true;
    m_eof = !m_cursor->First();
    emitDataSetChanged();
    fire(AfterScroll);
}

void TDataSet::SetFilterOptions(TFilterOptions options)
{
    if (options == m_filterOptions)
        return;
    m_filterOptions = options;
    // Options change the view only when open and filtering.
    if (Active() && m_filtered) {
        checkBrowse("filtrar");
        reapplyView();
        m_bof = true;
        m_eof = !m_cursor->First();
        emitDataSetChanged();
    }
}

void TDataSet::SetMasterSource(TDataSet *master)
{
    if (master == m_master)
        return;
    // Only a direct self-link is refused here.
    if (master == this)
        Fail(QStringLiteral("A tabela %1 não pode ser mestre de si mesma.").arg(DisplayName()));
    // Links to the previous master go first.
    for (const auto &c : m_masterConnections)
        disconnect(c);
    m_masterConnections.clear();
    m_master = master;
    if (master) {
        m_masterConnections << connect(
            master, &TDataSet::DataSetChanged, this, [this] { masterMoved(); });
        m_masterConnections << connect(
            master, &TDataSet::Scrolled, this, [this] { masterMoved(); });
        // A destroyed master clears the pointer and the links, so none refer to it afterwards.
        m_masterConnections << connect(master, &QObject::destroyed, this, [this] {
            m_master = nullptr;
            m_masterConnections.clear();
        });
    }
    // While open, the view follows the new master at once.
    if (Active())
        masterMoved();
}

void TDataSet::SetMasterFields(const QString &fields)
{
    if (fields == m_masterFields)
        return;
    m_masterFields = fields;
    if (Active())
        masterMoved();
}

void TDataSet::masterMoved()
{
    if (!Active())
        return;
    // checkBrowse is called only when an edit or insert is in progress, before the view changes.
    if (m_state == dsEdit || m_state == dsInsert)
        checkBrowse("seguir a tabela mestre");
    // Each master move rebuilds the condition with the master's current values and goes to the
    // first row.
    reapplyView();
    m_bof = true;
    m_eof = !m_cursor->First();
    emitDataSetChanged();
    fire(AfterScroll);
}

// ---------------------------------------------------------------- moving

void TDataSet::First()
{
    checkBrowse("mover");
    fire(BeforeScroll);
    m_eof = !m_cursor->First();
    m_bof = true;
    emitScrolled();
    fire(AfterScroll);
}

void TDataSet::Last()
{
    checkBrowse("mover");
    fire(BeforeScroll);
    // An empty view leaves both flags true.
    m_bof = !m_cursor->Last();
    m_eof = true;
    emitScrolled();
    fire(AfterScroll);
}

void TDataSet::Next()
{
    checkBrowse("mover");
    fire(BeforeScroll);
    // Without a current row, Next only sets eof.
    if (!m_cursor->HasRow()) {
        m_eof = true;
    } else if (m_cursor->Next()) {
        m_eof = false;
        m_bof = false;
    } else {
        m_eof = true;
    }
    emitScrolled();
    fire(AfterScroll);
}

void TDataSet::Prior()
{
    checkBrowse("mover");
    fire(BeforeScroll);
    // Without a current row, Prior only sets bof.
    if (!m_cursor->HasRow()) {
        m_bof = true;
    } else if (m_cursor->Prior()) {
        m_bof = false;
        m_eof = false;
    } else {
        m_bof = true;
    }
    emitScrolled();
    fire(AfterScroll);
}

int TDataSet::MoveBy(int distance)
{
    checkBrowse("mover");
    fire(BeforeScroll);
    // Steps one row at a time and returns the signed count actually moved. Example: distance 5
    // with 3 rows ahead gives 3 and eof true. Without a row it returns 0 and leaves the flags as
    // they were.
    int moved = 0;
    if (m_cursor->HasRow()) {
        if (distance > 0) {
            while (moved < distance && m_cursor->Next())
                ++moved;
            m_eof = moved < distance;
            if (moved > 0)
                m_bof = false;
        } else if (distance < 0) {
            while (moved > distance && m_cursor->Prior())
                --moved;
            m_bof = moved > distance;
            if (moved < 0)
                m_eof = false;
        }
    }
    emitScrolled();
    fire(AfterScroll);
    return moved;
}

bool TDataSet::IsEmpty()
{
    RequireActive();
    // A row being inserted counts as a row, even in an empty view.
    if (m_state == dsInsert)
        return false;
    return !m_cursor->HasRow();
}

int TDataSet::RecordCount()
{
    if (!Active())
        return 0;
    return m_cursor->Count();
}

int TDataSet::RecNo()
{
    // 0 while closed or inserting, since the buffered row has no place yet.
    if (!Active() || m_state == dsInsert)
        return 0;
    return m_cursor->RecNo();
}

void TDataSet::SetRecNo(int recNo)
{
    checkBrowse("mover");
    // recNo is 1-based and clamped below at 1, while Offset is 0-based: recNo 3 calls Offset(2).
    if (recNo < 1)
        recNo = 1;
    fire(BeforeScroll);
    if (!m_cursor->Offset(recNo - 1)) {
        // Past the end: the last row, as the run-time's cursors do.
        m_bof = !m_cursor->Last();
        m_eof = true;
    } else {
        m_bof = recNo == 1;
        m_eof = false;
    }
    emitScrolled();
    fire(AfterScroll);
}

// Reads the view again from the file, staying on the same row while it
// still exists, else going to the first.
void TDataSet::reread()
{
    // The row id is taken before Invalidate drops the cursor's state, and the view is rebuilt from
    // the current data.
    const qint64 row = m_cursor->RowId();
    m_cursor->Invalidate();
    reapplyView();
    if (row == 0 || !m_cursor->Goto(row)) {
        m_bof = true;
        m_eof = !m_cursor->First();
    } else {
        m_bof = m_eof = false;
    }
    emitDataSetChanged();
}

void TDataSet::Refresh()
{
    checkBrowse("atualizar");
    reread();
}

TBookmark TDataSet::GetBookmark() const
{
    if (!m_cursor)
        return {};
    // The current row id; 0 when there is no row.
    return TBookmark {m_cursor->RowId()};
}

bool TDataSet::BookmarkValid(const TBookmark &bookmark)
{
    if (!Active() || !bookmark.IsValid())
        return false;
    // Asked through Find, which does not move the cursor.
    qint64 row = 0;
    std::vector<QVariant> values;
    Condition c;
    c.And(QStringLiteral("%1 = ?").arg(QLatin1String(detail::RowIdColumn)), {bookmark.RowId});
    return m_cursor->Find(c, &row, &values);
}

void TDataSet::GotoBookmark(const TBookmark &bookmark)
{
    checkBrowse("mover");
    // BeforeScroll fires even when the row then turns out to be missing and the call fails.
    fire(BeforeScroll);
    if (!bookmark.IsValid() || !m_cursor->Goto(bookmark.RowId))
        Fail(QStringLiteral("O registro marcado não foi encontrado na tabela %1.")
                 .arg(DisplayName()));
    m_bof = m_eof = false;
    emitScrolled();
    fire(AfterScroll);
}

// ---------------------------------------------------------------- locate

namespace {

struct LocateParts
{
    // impossible: some value cannot be held by its field, so callers answer "not found" without a
    // query.
    Condition cond;
    bool impossible = false;
};

} // namespace

// The condition of a locate: built once per shape of request and view, then
// only its values change. A request of the same fields, options and kinds
// of values as the last one goes straight to that plan.
static LocateParts BuildLocate(TDataSet &ds, Cursor &cursor, const TIndexDefs &indexes,
    const QString &fields, const QVariant &values, TLocateOptions options,
    Cursor::LocatePlan **planOut = nullptr)
{
    LocateParts out;
    // Fields are resolved to TFields only when the field list differs from the last one. The null
    // check forces resolution the first time, when the stored list is still null. Since
    // FieldByName throws on unknown names before LastLocateFields is set, a bad list is checked
    // again at every call.
    if (cursor.LastLocateFields != fields || cursor.LastLocateFields.isNull()) {
        cursor.LastLocateTargets.clear();
        cursor.LastLocatePlan = nullptr;
        for (const QString &n : SplitFields(fields))
            cursor.LastLocateTargets.push_back(ds.FieldByName(n));
        cursor.LastLocateFields = fields;
    }
    const std::vector<TField *> &flds = cursor.LastLocateTargets;
    const qsizetype count = qsizetype(flds.size());
    QVariantList list;
    const QVariant *vals = &values;
    // One field with a value that is not a list uses the value directly. Otherwise a list of the
    // same length is required: "A;B" with [1] fails with 2 fields and 1 value.
    if (count != 1 || values.typeId() == QMetaType::QVariantList) {
        list = values.toList();
        vals = list.constData();
        if (list.size() != count)
            throw EDatabaseError(
                QStringLiteral("Localizar na tabela %1: %2 campo(s) e %3 valor(es).")
                    .arg(ds.DisplayName())
                    .arg(count)
                    .arg(list.size()));
    }
    const bool ci = options & loCaseInsensitive;
    const bool partial = options & loPartialKey;
    // Each value in the form the condition binds, and the kind of each
    // (prefix, empty prefix, empty value, value).
    QVarLengthArray<QVariant, 4> ready(count);
    QByteArray kinds(count, '\0');
    for (int k = 0; k < count; ++k) {
        TField *f = flds[k];
        // Text fields with a partial key keep the value as a prefix, uncoerced: 'e' for an empty
        // prefix, 'p' for a non-empty one.
        if (detail::IsTextType(f->DataType()) && partial) {
            const QString prefix = vals[k].toString();
            kinds[k] = prefix.isEmpty() ? 'e' : 'p';
            ready[k] = prefix;
            continue;
        }
        try {
            ready[k] = detail::ToStorage(f->DataType(), f->Coerce(vals[k]));
        } catch (const EDatabaseError &) {
            // A value this field can never hold: nothing matches.
            out.impossible = true;
            return out;
        }
        // The other kinds: 'n' when the stored value is empty or null, 'v' for a value.
        kinds[k] = (!ready[k].isValid() || ready[k].isNull()) ? 'n' : 'v';
    }
    Cursor::LocatePlan *plan = cursor.LastLocatePlan;
    // The shape key joins fields, options and kinds with character 1 between them. Fields
    // "Nome;Cod" with kinds "pv" or "ev" give two plans, because an empty prefix drops its term
    // from the SQL.
    if (!plan || cursor.LastLocateOptions != options || cursor.LastLocateKinds != kinds) {
        const QString shape = fields + QChar(1) + QString::number(options) + QChar(1)
            + QString::fromLatin1(kinds);
        auto &slot = cursor.LocatePlans[shape];
        if (!slot) {
            slot = std::make_unique<Cursor::LocatePlan>();
            Cursor::LocatePlan &p = *slot;
            const QString coll = QStringLiteral(" COLLATE ") + QLatin1String(detail::CiCollation);
            const auto add
                = [&p](const QString &sql, std::initializer_list<Cursor::LocateParam> params) {
                      p.Cond.And(sql);
                      p.Params.insert(p.Params.end(), params);
                  };
            for (int k = 0; k < count; ++k) {
                TField *f = flds[k];
                const QString col = QuoteIdent(f->FieldName());
                const bool text = detail::IsTextType(f->DataType());
                const char code = kinds[k];
                if (code == 'e')
                    continue; // an empty start matches every row
                if (code == 'p') {
                    // The prefix test has 1 as its third argument when case is ignored, else 0.
                    add(QStringLiteral("tr_prefix(%1, ?, %2)").arg(col).arg(ci ? 1 : 0),
                        {{k, 1}});
                    // A range the index can seek: the texts that start with
                    // the prefix lie between it and it followed by the last
                    // character.
                    if (CiIndexed(indexes, f->FieldName()))
                        add(QStringLiteral("%1%2 >= ? AND %1%2 < ?").arg(col, coll),
                            {{k, 1}, {k, 2}});
                    else if (!ci && BinaryIndexed(indexes, f->FieldName()))
                        add(QStringLiteral("%1 >= ? AND %1 < ?").arg(col), {{k, 1}, {k, 2}});
                } else if (code == 'n') {
                    add(QStringLiteral("%1 IS NULL").arg(col), {});
                } else if (text && ci) {
                    add(QStringLiteral("%1%2 = ?").arg(col, coll), {{k, 0}});
                } else if (text && CiIndexed(indexes, f->FieldName())) {
                    add(QStringLiteral("%1%2 = ? AND %1 = ?").arg(col, coll), {{k, 0}, {k, 0}});
                } else if (!text && CiIndexed(indexes, f->FieldName())) {
                    add(QStringLiteral("%1%2 = ?").arg(col, coll), {{k, 0}});
                } else {
                    add(QStringLiteral("%1 = ?").arg(col), {{k, 0}});
                }
            }
        }
        plan = slot.get();
        cursor.LastLocatePlan = plan;
        cursor.LastLocateOptions = options;
        cursor.LastLocateKinds = kinds;
    }
    if (planOut)
        *planOut = plan;
    // The SQL is the plan's, while the parameters are rebuilt from the current values at each
    // call. Kind 2 appends MaxChar to the prefix; kinds 0 and 1 bind the prepared value as it is.
    out.cond.Sql = plan->Cond.Sql;
    out.cond.Params.reserve(qsizetype(plan->Params.size()));
    for (const Cursor::LocateParam &lp : plan->Params) {
        if (lp.Kind == 2)
            out.cond.Params << QVariant(ready[lp.Value].toString() + MaxChar());
        else
            out.cond.Params << ready[lp.Value];
    }
    return out;
}

bool TDataSet::Locate(const QString &fields, const QVariant &values, TLocateOptions options)
{
    // An empty field list is answered "not found" without error. A list equal to the last request
    // skips the split, since it was checked then.
    checkBrowse("localizar");
    // The fields of the last request were checked then.
    if ((m_cursor->LastLocateFields != fields || fields.isNull())
        && SplitFields(fields).isEmpty())
        return false;
    Cursor::LocatePlan *plan = nullptr;
    const LocateParts parts
        = BuildLocate(*this, *m_cursor, m_indexDefs, fields, values, options, &plan);
    if (parts.impossible)
        return false;
    fire(BeforeScroll);
    // The plan's statement is prepared on first use and kept in the plan. AfterScroll fires only
    // when a row was found, although BeforeScroll already fired.
    const bool found = m_cursor->SeekWith(plan->Stmt, parts.cond);
    if (found) {
        m_bof = m_eof = false;
        emitScrolled();
        fire(AfterScroll);
    }
    return found;
}

QVariant TDataSet::Lookup(
    const QString &keyFields, const QVariant &keyValues, const QString &resultFields)
{
    RequireActive();
    // Options 0: an exact match, collated only where the column's index is case-insensitive. Find
    // leaves the current row in place.
    const LocateParts parts = BuildLocate(*this, *m_cursor, m_indexDefs, keyFields, keyValues, 0);
    if (parts.impossible)
        return QVariant();
    qint64 row = 0;
    std::vector<QVariant> values;
    if (!m_cursor->Find(parts.cond, &row, &values))
        return QVariant();
    const QStringList result = SplitFields(resultFields);
    QVariantList out;
    // Result fields are read from the found row by field index, and an unknown name throws. One
    // field gives its value, several give a list, and a blank list gives an empty list.
    for (const QString &r : result)
        out << values[FieldByName(r)->Index()];
    return out.size() == 1 ? out.first() : QVariant(out);
}

bool TDataSet::FindKey(const QVariantList &values)
{
    RequireActive();
    QStringList fields;
    // Uses the current order's file column names, cut to the number of values: order (Nome, Cod)
    // with one value locates on Nome alone.
    for (const OrderTerm &t : m_cursor->Order())
        fields << t.Column;
    if (fields.isEmpty())
        Fail(QStringLiteral("A tabela %1 não tem índice ativo para FindKey.").arg(DisplayName()));
    while (fields.size() > values.size())
        fields.removeLast();
    return Locate(
        fields.join(QLatin1Char(';')), values.size() == 1 ? values.first() : QVariant(values), 0);
}

// ---------------------------------------------------------------- editing

void TDataSet::Insert()
{
    checkBrowse("incluir");
    fire(BeforeInsert);
    // The row id is kept so Cancel can return to it; the buffer starts all null and unchanged.
    m_cursor->SavedRowId = m_cursor->RowId();
    m_cursor->Buffer.assign(m_fields.size(), QVariant());
    m_cursor->Changed.assign(m_fields.size(), 0);
    // A detail row starts with the master row's linking values.
    if (m_master && m_master->Active() && !m_masterFields.trimmed().isEmpty()) {
        const QStringList masterFields = SplitFields(m_masterFields);
        QStringList detailFields = SplitFields(m_indexFieldNames);
        if (detailFields.isEmpty())
            detailFields = masterFields;
        for (int k = 0; k < masterFields.size() && k < detailFields.size(); ++k) {
            TField *d = FindField(detailFields[k]);
            TField *m = m_master->FindField(masterFields[k]);
            if (d && m) {
                // Link values are copied from the master, coerced to the detail type and marked
                // changed. m_modified stays false, so an insert holding only these values is
                // cancelled rather than posted by settleForBrowse.
                m_cursor->Buffer[d->m_index] = d->Coerce(m->Value());
                m_cursor->Changed[d->m_index] = 1;
            }
        }
    }
    m_modified = false;
    setState(dsInsert);
    if (OnNewRecord) {
        try {
            OnNewRecord(this);
        } catch (...) {
            // A failing OnNewRecord cancels the insert before the error goes on.
            Cancel();
            throw;
        }
    }
    emitDataSetChanged();
    fire(AfterInsert);
}

void TDataSet::Append()
{
    // Behaves exactly as Insert.
    Insert();
}

void TDataSet::Edit()
{
    RequireActive();
    // Already editing or inserting: nothing happens.
    if (m_state == dsEdit || m_state == dsInsert)
        return;
    if (!m_cursor->HasRow())
        Fail(QStringLiteral("A tabela %1 está vazia: não há registro para alterar.")
                 .arg(DisplayName()));
    fire(BeforeEdit);
    // The buffer starts as a snapshot of every value of the current row.
    m_cursor->Buffer = m_cursor->AllValues();
    m_cursor->Changed.assign(m_fields.size(), 0);
    m_modified = false;
    setState(dsEdit);
    emitDataSetChanged();
    fire(AfterEdit);
}

void TDataSet::Cancel()
{
    RequireActive();
    if (m_state != dsEdit && m_state != dsInsert)
        return;
    fire(BeforeCancel);
    const bool inserting = m_state == dsInsert;
    m_cursor->Buffer.clear();
    m_cursor->Changed.clear();
    m_modified = false;
    // Set directly, with StateChanged emitted below after the row is settled.
    m_state = dsBrowse;
    if (inserting) {
        const qint64 saved = m_cursor->SavedRowId;
        // A cancelled insert returns to the row that was current before it, or to the first row
        // when that row is gone.
        if (saved == 0 || !m_cursor->Goto(saved)) {
            m_bof = true;
            m_eof = !m_cursor->First();
        }
    }
    emitStateChanged();
    emitDataSetChanged();
    fire(AfterCancel);
}

void TDataSet::StartTransaction()
{
    RequireActive();
    // Transactions do not nest and cannot start while a row is being edited.
    if (m_inTransaction)
        Fail(QStringLiteral("A tabela %1 já está em uma transação.").arg(DisplayName()));
    if (m_state == dsEdit || m_state == dsInsert)
        Fail(QStringLiteral("A tabela %1 tem um registro em edição: grave-o ou cancele-o antes "
                            "de iniciar uma transação.")
                 .arg(DisplayName()));
    m_cursor->ResetLive();
    // The live statement is reset first; BEGIN IMMEDIATE takes SQLite's write lock at the start.
    detail::Exec(m_cursor->Db(), QStringLiteral("BEGIN IMMEDIATE"),
        QStringLiteral("Início de transação na tabela %1").arg(DisplayName()));
    m_inTransaction = true;
    m_transactionWrote = false;
}

void TDataSet::Commit()
{
    RequireActive();
    if (!m_inTransaction)
        return;
    if (m_state == dsEdit || m_state == dsInsert)
        Fail(QStringLiteral("A tabela %1 tem um registro em edição: grave-o ou cancele-o antes "
                            "de concluir a transação.")
                 .arg(DisplayName()));
    m_cursor->ResetLive();
    sqlite3 *db = m_cursor->Db();
    const int rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        // The reason is read before the rollback replaces it.
        std::exception_ptr error;
        try {
            detail::ThrowSql(db, rc, QStringLiteral("Gravação na tabela %1").arg(DisplayName()));
        } catch (...) {
            error = std::current_exception();
        }
        Rollback();
        std::rethrow_exception(error);
    }
    m_inTransaction = false;
    const bool wrote = m_transactionWrote;
    m_transactionWrote = false;
    // AfterCommit runs only when Post, Delete or EmptyDataSet wrote inside the transaction.
    if (wrote)
        AfterCommit();
}

void TDataSet::Rollback()
{
    RequireActive();
    if (!m_inTransaction)
        return;
    // An edit in progress is cancelled, since its rows are about to be reread.
    if (m_state == dsEdit || m_state == dsInsert)
        Cancel();
    m_cursor->ResetLive();
    sqlite3 *db = m_cursor->Db();
    // A failed commit may have rolled back already.
    if (!sqlite3_get_autocommit(db))
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    m_inTransaction = false;
    m_transactionWrote = false;
    // Numbers handed out inside the transaction are free again.
    m_cursor->NextAutoInc = 0;
    // The view is reread because rolled-back writes may have moved or removed the current row.
    reread();
    fire(AfterScroll);
}

namespace {

QString InsertSql(const QString &table, const QStringList &cols)
{
    QStringList marks;
    for (int i = 0; i < cols.size(); ++i)
        marks << QStringLiteral("?");
    // One '?' per column: ["A", "B"] gives "INSERT INTO t (A, B) VALUES (?, ?)", and no columns
    // give DEFAULT VALUES.
    return cols.isEmpty()
        ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table)
        : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
              .arg(table, cols.join(QLatin1String(", ")), marks.join(QLatin1String(", ")));
}

// The row id is the last parameter.
QString UpdateSql(const QString &table, const QStringList &cols)
{
    QStringList sets;
    for (const QString &c : cols)
        sets << c + QStringLiteral(" = ?");
    // ["A"] gives "UPDATE t SET A = ? WHERE <row id column> = ?".
    return QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
        .arg(table, sets.join(QLatin1String(", ")), QLatin1String(detail::RowIdColumn));
}

void BindStorageValues(sqlite3_stmt *stmt, const QVariantList &params)
{
    for (int i = 0; i < params.size(); ++i) {
        const QVariant &p = params[i];
        // Invalid or null values bind NULL, Int and LongLong bind as 64-bit integers, doubles as
        // doubles, and anything else as UTF-8 text. SQLITE_TRANSIENT makes SQLite copy the bytes,
        // which is needed because t is gone after each pass.
        if (!p.isValid() || p.isNull())
            sqlite3_bind_null(stmt, i + 1);
        else if (p.typeId() == QMetaType::LongLong || p.typeId() == QMetaType::Int)
            sqlite3_bind_int64(stmt, i + 1, p.toLongLong());
        else if (p.typeId() == QMetaType::Double)
            sqlite3_bind_double(stmt, i + 1, p.toDouble());
        else {
            const QByteArray t = p.toString().toUtf8();
            sqlite3_bind_text(stmt, i + 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        }
    }
}

} // namespace

// Auto-increment fields take the next number of the storage.
void TDataSet::assignAutoIncrements(const QString &table)
{
    std::vector<QVariant> &buf = m_cursor->Buffer;
    for (TField *f : m_fields) {
        if (f->DataType() != ftAutoInc)
            continue;
        // Only empty auto-increment fields get a number. It is read once as the column's max + 1
        // and then cached in NextAutoInc; Post raises the cache after the insert.
        if (!buf[f->m_index].isValid() || buf[f->m_index].isNull()) {
            if (m_cursor->NextAutoInc == 0)
                m_cursor->NextAutoInc = detail::Scalar(m_cursor->Db(),
                    QStringLiteral("SELECT coalesce(max(%1), 0) + 1 FROM %2")
                        .arg(QuoteIdent(f->FieldName()), table),
                    {}, DisplayName())
                                            .toLongLong();
            buf[f->m_index] = int(m_cursor->NextAutoInc);
            m_cursor->Changed[f->m_index] = 1;
        }
    }
}

void TDataSet::checkRequiredFields() const
{
    // Runs after auto numbering, so an empty required auto-increment field has its number by then.
    for (TField *f : m_fields) {
        const QVariant &v = m_cursor->Buffer[f->m_index];
        if (f->Required() && (!v.isValid() || v.isNull()))
            Fail(QStringLiteral("O campo %1 da tabela %2 é obrigatório e não foi preenchido.")
                     .arg(f->DisplayLabel(), DisplayName()));
    }
}

void TDataSet::writeRow(const QString &sql, const QVariantList &params)
{
    sqlite3 *db = m_cursor->Db();
    // The statement comes from the cursor's cache and goes back to it.
    sqlite3_stmt *stmt = m_cursor->acquire(sql);
    BindStorageValues(stmt, params);
    const int rc = sqlite3_step(stmt);
    // The message is read right after the step, before anything else runs on the connection.
    const QString error = QString::fromUtf8(sqlite3_errmsg(db));
    m_cursor->release(stmt);
    if (rc == SQLITE_DONE)
        return;
    // Extended result codes keep the primary code in their low 8 bits.
    if ((rc & 0xff) == SQLITE_CONSTRAINT) {
        // "UNIQUE constraint failed: Tabela.Campo, Tabela.Campo2"
        QStringList keyText;
        // Example: "UNIQUE constraint failed: T.Cod" leaves "T.Cod", then "Cod", then Cod = "5"
        // with the buffered value. Names not matching a field are listed as they are.
        const QString list = error.section(QLatin1Char(':'), 1).trimmed();
        for (const QString &part : list.split(QLatin1Char(','))) {
            const QString name = part.trimmed().section(QLatin1Char('.'), -1);
            if (TField *f = FindField(name))
                keyText << QStringLiteral("%1 = \"%2\"").arg(f->FieldName(), f->AsString());
            else if (!name.isEmpty())
                keyText << name;
        }
        throw EKeyViolation(
            QStringLiteral("Violação de chave na tabela %1: já existe um registro com %2.")
                .arg(DisplayName(), keyText.join(QLatin1String(" e "))));
    }
    detail::ThrowSql(db, rc, QStringLiteral("Gravação na tabela %1").arg(DisplayName()));
}

void TDataSet::Post()
{
    RequireActive();
    if (m_state != dsEdit && m_state != dsInsert)
        return;
    fire(BeforePost);
    // Inserts write every field, while edits write only the fields marked in Changed.
    const bool inserting = m_state == dsInsert;
    std::vector<QVariant> &buf = m_cursor->Buffer;
    sqlite3 *db = m_cursor->Db();
    const QString table = QuoteIdent(StorageTableName());

    if (inserting)
        assignAutoIncrements(table);
    checkRequiredFields();

    QStringList cols;
    QVariantList params;
    for (TField *f : m_fields) {
        if (!inserting && !m_cursor->Changed[f->m_index])
            continue;
        cols << QuoteIdent(f->FieldName());
        params << detail::ToStorage(f->DataType(), buf[f->m_index]);
    }
    qint64 rowId = m_cursor->RowId();
    Cursor::RowPlaces places;
    // Initialised for the case where nothing is written.
    qint64 changesBefore = sqlite3_total_changes(db);
    // An edit that changed nothing runs no SQL, but the row is still reset as current from the
    // buffer.
    if (inserting || !cols.isEmpty()) {
        const QString sql = inserting ? InsertSql(table, cols) : UpdateSql(table, cols);
        if (!inserting)
            params << rowId;
        // The live statement is reset before asking places and writing.
        m_cursor->ResetLive();
        // Where the row stood in the kept views, so their positions follow it.
        places = m_cursor->PlacesOf(inserting ? 0 : rowId);
        // Read again right before the write, so RowWritten can compare with the count after this
        // single write.
        changesBefore = sqlite3_total_changes(db);
        writeRow(sql, params);
        if (inserting) {
            // The new row's id; NextAutoInc then moves past every number this row used.
            rowId = sqlite3_last_insert_rowid(db);
            for (TField *f : m_fields)
                if (f->DataType() == ftAutoInc && buf[f->m_index].isValid())
                    m_cursor->NextAutoInc
                        = qMax<qint64>(m_cursor->NextAutoInc, buf[f->m_index].toLongLong() + 1);
        }
    }
    const std::vector<QVariant> posted = buf;
    m_cursor->Buffer.clear();
    m_cursor->Changed.clear();
    m_cursor->RowWritten(rowId, places, changesBefore);
    // The posted values become the current row's without reading it back.
    m_cursor->SetCurrent(rowId, posted);
    m_modified = false;
    m_state = dsBrowse;
    m_bof = m_eof = false;
    if (m_inTransaction)
        m_transactionWrote = true;
    AfterWrite();
    emitStateChanged();
    emitDataSetChanged();
    fire(AfterPost);
}

void TDataSet::Delete()
{
    RequireActive();
    // Deleting a row being inserted only cancels it; an edit is cancelled first and the row it was
    // on is deleted.
    if (m_state == dsInsert) {
        Cancel();
        return;
    }
    if (m_state == dsEdit)
        Cancel();
    if (!m_cursor->HasRow())
        Fail(QStringLiteral("A tabela %1 está vazia: não há registro para excluir.")
                 .arg(DisplayName()));
    fire(BeforeDelete);
    sqlite3 *db = m_cursor->Db();
    const qint64 row = m_cursor->RowId();
    // The keys are loaded while the row still exists.
    m_cursor->LoadKeys(); // to move on from the deleted row's place
    m_cursor->ResetLive();
    const Cursor::RowPlaces places = m_cursor->PlacesOf(row);
    const qint64 changesBefore = sqlite3_total_changes(db);
    // A one-time statement that deletes by row id.
    detail::Stmt del(db,
        QStringLiteral("DELETE FROM %1 WHERE %2 = ?")
            .arg(QuoteIdent(StorageTableName()), QLatin1String(detail::RowIdColumn)),
        QStringLiteral("Exclusão na tabela %1").arg(DisplayName()));
    del.Bind(1, row);
    del.Step();
    del.Finalize();
    // After the delete the cursor is told to move its kept positions, and then moves on from the
    // row's keys.
    m_cursor->RowWritten(row, places, changesBefore);
    // The next row becomes current; at the end, the previous one.
    if (m_cursor->Next()) {
        m_eof = m_bof = false;
    } else if (m_cursor->Prior()) {
        m_eof = true;
        m_bof = false;
    } else {
        m_cursor->ClearCurrent();
        m_eof = m_bof = true;
    }
    if (m_inTransaction)
        m_transactionWrote = true;
    AfterWrite();
    emitDataSetChanged();
    fire(AfterDelete);
    fire(AfterScroll);
}

void TDataSet::EmptyDataSet()
{
    RequireActive();
    if (m_state == dsEdit || m_state == dsInsert)
        Cancel();
    // One statement removes every row, and Invalidate drops the kept positions rather than
    // following each row.
    m_cursor->ResetLive();
    detail::Exec(m_cursor->Db(),
        QStringLiteral("DELETE FROM %1").arg(QuoteIdent(StorageTableName())),
        QStringLiteral("Esvaziar a tabela %1").arg(DisplayName()));
    m_cursor->Invalidate();
    m_cursor->ClearCurrent();
    m_eof = m_bof = true;
    if (m_inTransaction)
        m_transactionWrote = true;
    AfterWrite();
    emitDataSetChanged();
    fire(AfterScroll);
}

QVariantList TDataSet::RowValues(int recNo)
{
    // recNo is 1-based; a closed set, a value below 1 or a row past the end give an empty list.
    // The cursor does not move.
    if (!Active() || recNo < 1)
        return {};
    bool found = false;
    const std::vector<QVariant> v = m_cursor->ValuesAt(recNo - 1, &found);
    if (!found)
        return {};
    return QVariantList(v.begin(), v.end());
}

} // namespace db
