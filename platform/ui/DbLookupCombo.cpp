/*
 * Lists one field of the list data source's rows: entry 0 is the empty "none" entry, and each
 * further entry pairs a row's list-field text with its key-field value as item data. Changing the
 * source, either field or the source's data only marks the list stale. The list is re-read at once
 * when the combo is visible, otherwise by the first ensureList from Items, SetText, SetKeyValue or
 * showPopup. m_key holds the choice apart from the entries, so a re-read restores it by value, and
 * m_filling keeps the clear and refill from overwriting it.
 */
#include "platform/ui/DbLookupCombo.h"

namespace ui {

TDBLookupCombo::TDBLookupCombo(QWidget *parent)
    : QComboBox(parent)
{
    setEditable(false);
    setMaxVisibleItems(20);
    connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Each index change outside a refill records the choice; entry 0, or -1 after a clear,
        // gives a null key.
        if (!m_filling)
            m_key = index > 0 ? itemData(index) : QVariant();
    });
    // The empty entry exists before any list is read.
    addItem(QString());
}

void TDBLookupCombo::SetListSource(TDataSource *source)
{
    // Unlike the field setters' early-out cases elsewhere, passing the same source again still
    // reconnects and marks the list stale.
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_source = source;
    if (source) {
        // Moving the cursor changes nothing in the list; rows, order and
        // filter do.
        m_connections << connect(
            source, &TDataSource::DataChanged, this, &TDBLookupCombo::markStale)
                      << connect(source, &QObject::destroyed, this, &TDBLookupCombo::markStale);
    }
    markStale();
}

void TDBLookupCombo::SetListField(const QString &fieldName)
{
    m_listField = fieldName;
    markStale();
}

void TDBLookupCombo::SetKeyField(const QString &fieldName)
{
    m_keyField = fieldName;
    markStale();
}

void TDBLookupCombo::markStale()
{
    m_stale = true;
    // A visible combo shows the current list at once; a hidden one reads
    // it when it is next looked at.
    if (isVisible())
        ensureList();
}

void TDBLookupCombo::ensureList()
{
    if (m_stale)
        RefreshList();
}

void TDBLookupCombo::RefreshList()
{
    m_stale = false;
    m_filling = true;
    clear();
    addItem(QString());
    db::TDataSet *ds = m_source && m_source->IsActive() ? m_source->DataSet() : nullptr;
    db::TField *shown = ds ? ds->FindField(m_listField) : nullptr;
    // KeyField falls back to the list field when no key field is set.
    db::TField *key = ds ? ds->FindField(KeyField()) : nullptr;
    if (shown && key) {
        const int count = ds->RecordCount();
        for (int row = 1; row <= count; ++row) {
            const QVariantList values = ds->RowValues(row);
            // An empty row ends the fill, keeping the entries read so far.
            if (values.isEmpty())
                break;
            addItem(shown->DisplayTextOf(values.value(shown->Index())), values.value(key->Index()));
        }
    }
    int chosen = 0;
    if (!m_key.isNull()) {
        chosen = findData(m_key);
        // A key no longer in the list clears the choice. Example: if the chosen key's row was
        // deleted, entry 0 is selected and KeyValue becomes null.
        if (chosen < 0) {
            chosen = 0;
            m_key = QVariant();
        }
    }
    // m_filling is still set here, so this selection leaves m_key as decided above.
    setCurrentIndex(chosen);
    m_filling = false;
}

QStringList TDBLookupCombo::Items()
{
    ensureList();
    QStringList items;
    for (int i = 1; i < count(); ++i)
        items.append(itemText(i));
    return items;
}

QString TDBLookupCombo::Text() const
{
    return m_key.isNull() ? QString() : currentText();
}

void TDBLookupCombo::SetText(const QString &text)
{
    ensureList();
    const int i = text.isEmpty() ? -1 : findText(text, Qt::MatchExactly);
    // Both a miss (-1) and a match on the empty entry (0) select entry 0, and the index handler
    // then nulls the key.
    setCurrentIndex(i > 0 ? i : 0);
}

QVariant TDBLookupCombo::KeyValue() const
{
    return m_key;
}

void TDBLookupCombo::SetKeyValue(const QVariant &value)
{
    ensureList();
    const int i = value.isNull() ? -1 : findData(value);
    // Same rule as SetText: a null or unknown value selects entry 0 and clears the key.
    setCurrentIndex(i > 0 ? i : 0);
}

void TDBLookupCombo::showPopup()
{
    // The list is re-read, if stale, before it drops down.
    ensureList();
    QComboBox::showPopup();
}

} // namespace ui
