#pragma once
// Numeric edit for money: shows "R$ 1.234,56" (two decimals, Brazilian
// format) and, while the operator edits it, the bare number "1234,56".
// The value is fixed-point Currency. It may be empty (value 0).
#include "platform/db/Currency.h"

#include <QLineEdit>

namespace ui {

// Money in the Brazilian format: "R$ 1.234,56", "-R$ 0,50"; without the
// symbol "1.234,56".
QString CurrencyText(Currency value, int decimals = 2, bool symbol = true);

class TNumEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TNumEdit(QWidget *parent = nullptr);

    // The value shown or being typed (0 when empty).
    Currency Value() const;
    void SetValue(Currency value);
    double AsFloat() const { return Value().ToDouble(); }
    void SetAsFloat(double value) { SetValue(Currency::FromDouble(value)); }

    bool IsEmpty() const { return m_empty; }
    // Empties the edit (value 0, nothing shown).
    void Clear();

    // What the edit shows.
    QString Text() const { return text(); }
    // Sets the value from a typed number ("1234,56", "1.234,56", "R$ 2,00");
    // a text that is not a number empties the edit.
    void SetText(const QString &text);

    int DecimalPlaces() const { return m_decimals; }
    void SetDecimalPlaces(int decimals);
    // Currency symbol shown (true) or a plain number.
    bool DisplayCurrency() const { return m_symbol; }
    void SetDisplayCurrency(bool on);

    void SetColor(const QColor &color);
    void SetTabStop(bool on) { setFocusPolicy(on ? Qt::StrongFocus : Qt::ClickFocus); }

signals:
    // The value changed (typed or set).
    void ValueChanged();

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void refresh();
    QString editForm() const;
    void typed(const QString &text);

    Currency m_value;
    bool m_empty = true;
    bool m_editing = false;
    int m_decimals = 2;
    bool m_symbol = true;
};

} // namespace ui
