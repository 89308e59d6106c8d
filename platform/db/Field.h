#pragma once
// Field and index definitions, and the field component through which
// windows read and write the current row of a data set.
#include "platform/db/Currency.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace db {

class TDataSet;

enum TFieldType {
    ftUnknown,
    ftString, // text of at most Size characters (cut on assignment)
    ftMemo, // text of any length
    ftInteger, // 32-bit signed
    ftSmallint, // 16-bit signed
    ftCurrency, // money, exact to four decimals (Currency)
    ftDate, // date without time
    ftAutoInc, // 32-bit, given on post from the data set's counter
    ftFloat, // double
    ftBoolean,
    ftDateTime,
};

// Portuguese name of a field type, for messages ("texto", "data", ...).
QString FieldTypeName(TFieldType type);

struct TFieldDef
{
    QString Name;
    TFieldType DataType = ftUnknown;
    int Size = 0; // characters, for ftString only
    bool Required = false;
};

// Ordered field definitions of a table: what CreateTable and AlterTable
// build. Names compare without regard to case.
class TFieldDefs
{
public:
    void Clear() { m_items.clear(); }
    void Add(const QString &name, TFieldType type, int size = 0, bool required = false)
    {
        m_items.append(TFieldDef {name, type, size, required});
    }
    int Count() const { return int(m_items.size()); }
    const TFieldDef &operator[](int i) const { return m_items.at(i); }
    TFieldDef &operator[](int i) { return m_items[i]; }
    int IndexOf(const QString &name) const
    {
        for (int i = 0; i < m_items.size(); ++i)
            if (m_items[i].Name.compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }
    const QList<TFieldDef> &Items() const { return m_items; }
    bool operator==(const TFieldDefs &o) const = default;

private:
    QList<TFieldDef> m_items;
};

// Index options as the table engine's: primary implies unique; a
// case-insensitive index orders and matches texts ignoring case (accented
// letters included: "ÁGUA" and "água" are the same key).
enum TIndexOption {
    ixPrimary = 1,
    ixUnique = 2,
    ixDescending = 4,
    ixCaseInsensitive = 8,
};
using TIndexOptions = int;

struct TIndexDef
{
    QString Name; // empty for the primary index
    QString Fields; // "A;B" (a trailing ";" is allowed)
    TIndexOptions Options = 0;

    QStringList FieldList() const;
    bool operator==(const TIndexDef &o) const = default;
};

class TIndexDefs
{
public:
    void Clear() { m_items.clear(); }
    void Add(const QString &name, const QString &fields, TIndexOptions options = 0)
    {
        m_items.append(TIndexDef {name, fields, options});
    }
    int Count() const { return int(m_items.size()); }
    const TIndexDef &operator[](int i) const { return m_items.at(i); }
    // The index named `name` (case-insensitive), or -1. "" finds the primary.
    int IndexOf(const QString &name) const;
    // The first index whose leading fields are `fields` (case-insensitive),
    // or -1.
    int FindForFields(const QStringList &fields) const;
    const QList<TIndexDef> &Items() const { return m_items; }
    bool operator==(const TIndexDefs &o) const = default;

private:
    QList<TIndexDef> m_items;
};

// A field component: names one column of its data set and reads or writes
// it in the current row. Persistent fields are made with
// TDataSet::AddField before the data set opens and keep their display
// settings; a data set without persistent fields makes one per column when
// it opens. Writing requires the data set in Edit or Insert state.
class TField
{
public:
    TField(TDataSet *dataSet, const QString &fieldName, TFieldType type, int size);
    TField(const TField &) = delete;
    TField &operator=(const TField &) = delete;

    TDataSet *DataSet() const { return m_dataSet; }
    const QString &FieldName() const { return m_fieldName; }
    TFieldType DataType() const { return m_type; }
    int Size() const { return m_size; }
    // Position in the data set's field list, from 0.
    int Index() const { return m_index; }

    // Component name ("TbAutorizacoesNro_Autorizacao"); informative only.
    const QString &Name() const { return m_name; }
    void SetName(const QString &name) { m_name = name; }

    // Display settings read by the data-aware controls.
    QString DisplayLabel() const { return m_displayLabel.isEmpty() ? m_fieldName : m_displayLabel; }
    void SetDisplayLabel(const QString &label) { m_displayLabel = label; }
    // A mask as "999\.999\.999\-99;0;_": the literals are shown, not stored.
    const QString &EditMask() const { return m_editMask; }
    void SetEditMask(const QString &mask) { m_editMask = mask; }
    bool Visible() const { return m_visible; }
    void SetVisible(bool visible) { m_visible = visible; }
    // Characters a grid column gives the field (0: from the size).
    int DisplayWidth() const;
    void SetDisplayWidth(int width) { m_displayWidth = width; }
    // Float fields shown as money ("R$ 1.234,50"-like, two decimals).
    bool IsCurrencyDisplay() const { return m_currencyDisplay || m_type == ftCurrency; }
    void SetCurrencyDisplay(bool on) { m_currencyDisplay = on; }
    bool Required() const { return m_required; }
    void SetRequired(bool required) { m_required = required; }
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }

    // Value in the current row (the edit buffer while editing). Null for an
    // empty field: a string field assigned "" becomes null.
    QVariant Value() const;
    void SetValue(const QVariant &value);
    bool IsNull() const;
    void Clear();

    QString AsString() const;
    void SetAsString(const QString &value);
    int AsInteger() const;
    void SetAsInteger(int value);
    ::Currency AsCurrency() const;
    void SetAsCurrency(::Currency value);
    double AsFloat() const;
    void SetAsFloat(double value);
    QDate AsDate() const;
    void SetAsDate(const QDate &value);
    QDateTime AsDateTime() const;
    void SetAsDateTime(const QDateTime &value);
    bool AsBoolean() const;
    void SetAsBoolean(bool value);

    // Text for display of the current value: the edit mask applied to
    // texts, dates as dd/mm/yyyy, money with two decimals and a comma.
    QString DisplayText() const { return DisplayTextOf(Value()); }
    // The same for any value of this field (grids render rows this way).
    QString DisplayTextOf(const QVariant &value) const;

    // Converts any value to this field's stored form (text cut to Size,
    // Currency for money, QDate for dates, ...); throws on a value that
    // cannot be converted.
    QVariant Coerce(const QVariant &value) const;

private:
    friend class TDataSet;
    ::Currency currencyOfValue() const;
    // Coerce's conversion for each kind of field.
    QVariant coerceText(const QVariant &value) const;
    QVariant coerceInteger(const QVariant &value) const;
    QVariant coerceCurrency(const QVariant &value) const;
    QVariant coerceFloat(const QVariant &value) const;
    QVariant coerceDate(const QVariant &value) const;
    QVariant coerceDateTime(const QVariant &value) const;
    QVariant coerceBoolean(const QVariant &value) const;
    // Throws the error naming a value the field cannot take.
    [[noreturn]] void rejectValue(const QVariant &value) const;
    TDataSet *m_dataSet;
    QString m_fieldName;
    TFieldType m_type;
    int m_size;
    int m_index = -1;
    int m_column = -1; // column of the storage, set when the data set opens
    QString m_name;
    QString m_displayLabel;
    QString m_editMask;
    int m_displayWidth = 0;
    bool m_visible = true;
    bool m_required = false;
    bool m_readOnly = false;
    bool m_currencyDisplay = false;
    bool m_persistent = false;
};

} // namespace db

Q_DECLARE_METATYPE(Currency)
