/*
 * A money line edit with two forms of text: while focused for editing, the bare number with a
 * decimal comma (editForm); otherwise the grouped form from CurrencyText, optionally with the
 * symbol. The value lives in m_value and m_empty; refresh rewrites the text from them whenever the
 * form, the decimals or the symbol change, and typed parses what the operator types back into
 * them. The validator reads the decimals through a pointer to m_decimals, so SetDecimalPlaces
 * needs no new validator.
 */
#include "platform/ui/NumEdit.h"

#include <QFocusEvent>
#include <QPalette>
#include <QRegularExpression>
#include <QValidator>

namespace ui {

namespace {

// Digits, one decimal comma (a typed point becomes the comma, as on the
// numeric keypad) with at most `decimals` decimals, a leading minus.
class MoneyValidator : public QValidator
{
public:
    MoneyValidator(QObject *parent, const int *decimals)
        : QValidator(parent)
        , m_decimals(decimals)
    { }
    State validate(QString &input, int &) const override
    {
        input.replace(QLatin1Char('.'), QLatin1Char(','));
        // At most 13 whole digits and `*m_decimals` decimals; "" and "-" also match, so a
        // half-typed number is Acceptable. With 2 decimals "-12,5" passes, "12,345" fails.
        const QRegularExpression re(QStringLiteral("^-?\\d{0,13}(,\\d{0,%1})?$").arg(*m_decimals));
        return re.match(input).hasMatch() ? Acceptable : Invalid;
    }

private:
    const int *m_decimals;
};

// A dot goes before each full group of three counted from the right: "1234567" has n = 7, so dots
// fall before i = 1 and i = 4, giving "1.234.567".
QString groupThousands(const QString &digits)
{
    QString out;
    const int n = int(digits.size());
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += QLatin1Char('.');
        out += digits.at(i);
    }
    return out;
}

} // namespace

QString CurrencyText(Currency value, int decimals, bool symbol)
{
    // The sign is taken off, only the whole part is grouped, and the sign goes back before the
    // symbol: a plain "-1234,50" becomes "1.234,50", then "R$ 1.234,50", then "-R$ 1.234,50".
    const QString plain = value.ToString(decimals, QLatin1Char(','));
    const bool negative = plain.startsWith(QLatin1Char('-'));
    QString body = negative ? plain.mid(1) : plain;
    const int comma = int(body.indexOf(QLatin1Char(',')));
    const QString whole = comma < 0 ? body : body.left(comma);
    body = groupThousands(whole) + (comma < 0 ? QString() : body.mid(comma));
    if (symbol)
        body = QStringLiteral("R$ ") + body;
    return negative ? QLatin1Char('-') + body : body;
}

TNumEdit::TNumEdit(QWidget *parent)
    : QLineEdit(parent)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setValidator(new MoneyValidator(this, &m_decimals));
    // textEdited fires only for the operator's edits, never for the setText calls in refresh, so a
    // refresh is not parsed back.
    connect(this, &QLineEdit::textEdited, this, &TNumEdit::typed);
}

Currency TNumEdit::Value() const
{
    return m_empty ? Currency() : m_value;
}

void TNumEdit::SetValue(Currency value)
{
    m_value = value;
    m_empty = false;
    refresh();
    emit ValueChanged();
}

void TNumEdit::Clear()
{
    m_value = Currency();
    m_empty = true;
    refresh();
    emit ValueChanged();
}

void TNumEdit::SetText(const QString &text)
{
    QString t = text.trimmed();
    // The symbol and spaces that CurrencyText adds are removed so that text can be fed back in.
    t.remove(QStringLiteral("R$")).remove(QLatin1Char(' '));
    bool ok = false;
    const Currency v = Currency::FromString(t, &ok);
    if (ok)
        SetValue(v);
    else
        Clear();
}

void TNumEdit::SetDecimalPlaces(int decimals)
{
    // Clamped to 0..4; the validator builds its pattern on each call, so the new limit holds from
    // the next keystroke.
    m_decimals = qBound(0, decimals, 4);
    refresh();
}

void TNumEdit::SetDisplayCurrency(bool on)
{
    m_symbol = on;
    refresh();
}

void TNumEdit::SetColor(const QColor &color)
{
    QPalette p = palette();
    p.setColor(QPalette::Base, color);
    setPalette(p);
}

QString TNumEdit::editForm() const
{
    if (m_empty)
        return QString();
    return m_value.ToString(m_decimals, QLatin1Char(','));
}

void TNumEdit::refresh()
{
    if (m_editing)
        setText(editForm());
    else
        setText(m_empty ? QString() : CurrencyText(m_value, m_decimals, m_symbol));
}

void TNumEdit::typed(const QString &text)
{
    const QString t = text.trimmed();
    bool ok = false;
    const Currency v = Currency::FromString(t, &ok);
    // Text FromString rejects, such as "-", leaves the edit empty with value 0 while that text
    // stays on screen.
    m_empty = !ok;
    m_value = ok ? v : Currency();
    emit ValueChanged();
}

void TNumEdit::focusInEvent(QFocusEvent *event)
{
    // A read-only edit keeps its display form even when focused.
    if (!isReadOnly()) {
        m_editing = true;
        refresh();
    }
    QLineEdit::focusInEvent(event);
    // Keyboard focus selects all so typing replaces the value; a mouse click keeps the caret where
    // it was placed.
    if (!isReadOnly() && event->reason() != Qt::MouseFocusReason)
        selectAll();
}

void TNumEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // A popup (such as the context menu) or a switch of window keeps the edit form, so the edit
    // resumes unchanged on return.
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason)
        return;
    if (m_editing) {
        m_editing = false;
        refresh();
    }
}

} // namespace ui
