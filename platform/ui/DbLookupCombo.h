#pragma once
// Lookup combo: lists one field of every row the list data source presents
// (its order and filter), with an empty first entry for "none". The choice
// is a value of the key field; the list data set's cursor is never moved.
#include "platform/ui/DbDataSource.h"

#include <QComboBox>

namespace ui {

class TDBLookupCombo : public QComboBox
{
    Q_OBJECT
public:
    explicit TDBLookupCombo(QWidget *parent = nullptr);

    TDataSource *ListSource() const { return m_source.data(); }
    void SetListSource(TDataSource *source);
    // Field shown in the list.
    QString ListField() const { return m_listField; }
    void SetListField(const QString &fieldName);
    // Field whose value is the choice (the list field when empty).
    QString KeyField() const { return m_keyField.isEmpty() ? m_listField : m_keyField; }
    void SetKeyField(const QString &fieldName);

    // The chosen entry's shown text; empty when nothing is chosen.
    QString Text() const;
    // Chooses the entry showing `text`; an unknown or empty text clears.
    void SetText(const QString &text);
    // The chosen entry's key value; null when nothing is chosen.
    QVariant KeyValue() const;
    void SetKeyValue(const QVariant &value);
    void Clear() { SetKeyValue(QVariant()); }

    // Entries of the list, without the empty first one (re-read first when
    // the list data set changed).
    QStringList Items();
    // Re-reads the list now.
    void RefreshList();

    void showPopup() override;

private:
    void markStale();
    void ensureList();

    QPointer<TDataSource> m_source;
    QList<QMetaObject::Connection> m_connections;
    QString m_listField;
    QString m_keyField;
    QVariant m_key; // kept across list re-reads
    bool m_stale = true;
    bool m_filling = false;
};

} // namespace ui
