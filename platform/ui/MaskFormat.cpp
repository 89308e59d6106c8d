/*
 * Parses a mask string into per-position rules and converts text between three forms: the edit
 * text (one character per picture position, literals and blanks included), the plain text, and the
 * bare input characters. The constructor fills m_positions, the save-literals flag, the blank
 * character and the reverse flag once, and every other method only reads them. Edit text is
 * indexed by picture position, and a character past its end counts as the blank. Accept, NextInput
 * and PreviousInput serve typing and cursor movement, while EmptyEnd and IsComplete inspect an
 * edit text.
 */
#include "platform/ui/MaskFormat.h"

#include <QStringList>

namespace ui {

namespace {

// Splits at unescaped ";" (a "\;" belongs to the picture).
QStringList splitFields(const QString &mask)
{
    QStringList fields;
    QString current;
    for (int i = 0; i < mask.size(); ++i) {
        const QChar c = mask.at(i);
        // Escapes are honoured only while reading the picture, and after the second split a ";"
        // stays in the third field. So "99\;99;0;*" splits into "99\;99", "0" and "*".
        if (c == QLatin1Char('\\') && i + 1 < mask.size() && fields.isEmpty()) {
            current += c;
            current += mask.at(++i);
        } else if (c == QLatin1Char(';') && fields.size() < 2) {
            fields << current;
            current.clear();
        } else {
            current += c;
        }
    }
    fields << current;
    return fields;
}

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

MaskFormat::MaskFormat(const QString &mask)
    : m_mask(mask)
{
    const QStringList fields = splitFields(mask);
    const QString picture = fields.value(0);
    // Only "0", after trimming, turns literal saving off; when the field is absent the default of
    // keeping them stays.
    if (fields.size() > 1)
        m_saveLiterals = fields.at(1).trimmed() != QLatin1String("0");
    // Only the first character of the third field is used, and an empty field keeps "_".
    if (fields.size() > 2 && !fields.at(2).isEmpty())
        m_blank = fields.at(2).at(0);

    // The case setting carries forward to later positions; "!", ">" and "<" add no position of
    // their own.
    Case charCase = Case::AsTyped;
    for (int i = 0; i < picture.size(); ++i) {
        const QChar c = picture.at(i);
        Position p;
        switch (c.unicode()) {
        case '!':
            m_reverse = true;
            continue;
        case '>':
            charCase = Case::Upper;
            continue;
        case '<':
            if (i + 1 < picture.size() && picture.at(i + 1) == QLatin1Char('>')) {
                ++i;
                charCase = Case::AsTyped;
            } else {
                charCase = Case::Lower;
            }
            continue;
        case '\\':
            // A trailing lone backslash is dropped.
            if (i + 1 >= picture.size())
                continue;
            p.literal = picture.at(++i);
            break;
        case '0':
            p.kind = Kind::Digit;
            p.required = true;
            break;
        case '9':
            p.kind = Kind::Digit;
            break;
        case '#':
            p.kind = Kind::DigitOrSign;
            break;
        case 'L':
            p.kind = Kind::Letter;
            p.required = true;
            break;
        case 'l':
            p.kind = Kind::Letter;
            break;
        case 'A':
            p.kind = Kind::LetterOrDigit;
            p.required = true;
            break;
        case 'a':
            p.kind = Kind::LetterOrDigit;
            break;
        case 'C':
            p.kind = Kind::Any;
            p.required = true;
            break;
        case 'c':
            p.kind = Kind::Any;
            break;
        case '_':
            p.literal = QLatin1Char(' ');
            break;
        default:
            p.literal = c;
            break;
        }
        // Literal positions also record the case, but they are never converted with it.
        p.charCase = charCase;
        m_positions.append(p);
    }
}

QString MaskFormat::EmptyEditText() const
{
    QString out;
    out.reserve(Length());
    for (const auto &p : m_positions)
        out += p.kind == Kind::Literal ? p.literal : m_blank;
    return out;
}

QChar MaskFormat::Accept(int index, QChar c) const
{
    if (index < 0 || index >= Length())
        return QChar();
    const Position &p = m_positions.at(index);
    // Case is applied before the kind check, so after ">" an "a" typed at an "L" position is
    // returned as "A".
    switch (p.charCase) {
    case Case::Upper:
        c = c.toUpper();
        break;
    case Case::Lower:
        c = c.toLower();
        break;
    case Case::AsTyped:
        break;
    }
    bool ok = false;
    switch (p.kind) {
    case Kind::Literal:
        ok = false;
        break;
    case Kind::Digit:
        ok = isDigit(c);
        break;
    case Kind::DigitOrSign:
        ok = isDigit(c) || c == QLatin1Char('+') || c == QLatin1Char('-');
        break;
    case Kind::Letter:
        ok = c.isLetter();
        break;
    case Kind::LetterOrDigit:
        ok = c.isLetter() || isDigit(c);
        break;
    case Kind::Any:
        ok = c.isPrint();
        break;
    }
    return ok ? c : QChar();
}

int MaskFormat::NextInput(int index) const
{
    for (int i = qMax(0, index); i < Length(); ++i)
        if (!IsLiteral(i))
            return i;
    return -1;
}

int MaskFormat::PreviousInput(int index) const
{
    // The index is clamped to Length first: index 100 on a 5-position mask starts the scan at 4.
    for (int i = qMin(index, Length()) - 1; i >= 0; --i)
        if (!IsLiteral(i))
            return i;
    return -1;
}

QString MaskFormat::EditTextFromText(const QString &text) const
{
    if (IsEmpty())
        return text;
    QString out;
    out.reserve(Length());
    if (m_saveLiterals) {
        int j = 0;
        for (const auto &p : m_positions) {
            if (p.kind == Kind::Literal) {
                // A literal in the text is consumed only when it equals the picture's literal.
                // With "99/99" and the text "1234", the literal is emitted without using a
                // character, giving "12/34".
                if (j < text.size() && text.at(j) == p.literal)
                    ++j;
                out += p.literal;
            } else if (j < text.size()) {
                QChar c = text.at(j++);
                if (p.charCase == Case::Upper)
                    c = c.toUpper();
                else if (p.charCase == Case::Lower)
                    c = c.toLower();
                out += c;
            } else {
                out += m_blank;
            }
        }
        return out;
    }
    // Without saved literals, the "!" flag decides the alignment of the inputs.
    return EditTextFromInputs(text, m_reverse);
}

QString MaskFormat::EditTextFromInputs(const QString &text, bool alignRight) const
{
    if (IsEmpty())
        return text;
    QString out;
    out.reserve(Length());
    int inputs = 0;
    for (const auto &p : m_positions)
        if (p.kind != Kind::Literal)
            ++inputs;
    // Characters beyond the number of inputs are dropped, and a short text is padded on the left
    // when aligned right: with "!999", the text "7" becomes "__7".
    QString chars = text.left(inputs);
    if (alignRight && chars.size() < inputs)
        chars = QString(inputs - chars.size(), m_blank) + chars;
    int j = 0;
    for (const auto &p : m_positions) {
        if (p.kind == Kind::Literal) {
            out += p.literal;
            continue;
        }
        QChar c = j < chars.size() ? chars.at(j) : m_blank;
        ++j;
        // A space counts as unfilled and is shown as the blank.
        if (c == QLatin1Char(' '))
            c = m_blank;
        else if (p.charCase == Case::Upper)
            c = c.toUpper();
        else if (p.charCase == Case::Lower)
            c = c.toLower();
        out += c;
    }
    return out;
}

QString MaskFormat::InputsFromEditText(const QString &editText) const
{
    if (IsEmpty())
        return editText;
    QString raw;
    for (int i = 0; i < Length(); ++i) {
        if (IsLiteral(i))
            continue;
        raw += i < editText.size() ? editText.at(i) : m_blank;
    }
    // Only leading blanks (with "!") or trailing ones are trimmed; blanks between filled positions
    // stay.
    if (m_reverse) {
        int n = 0;
        while (n < raw.size() && (raw.at(n) == m_blank || raw.at(n) == QLatin1Char(' ')))
            ++n;
        raw.remove(0, n);
    } else {
        int n = raw.size();
        while (n > 0 && (raw.at(n - 1) == m_blank || raw.at(n - 1) == QLatin1Char(' ')))
            --n;
        raw.truncate(n);
    }
    return raw;
}

QString MaskFormat::TextFromEditText(const QString &editText) const
{
    if (IsEmpty())
        return editText;
    QString raw;
    for (int i = 0; i < Length(); ++i) {
        if (IsLiteral(i))
            continue;
        raw += i < editText.size() ? editText.at(i) : m_blank;
    }
    if (m_reverse) {
        int n = 0;
        // Here only the blank character is trimmed, not spaces, and the remaining blanks then
        // become spaces.
        while (n < raw.size() && raw.at(n) == m_blank)
            ++n;
        raw.remove(0, n);
    } else {
        int n = raw.size();
        while (n > 0 && raw.at(n - 1) == m_blank)
            --n;
        raw.truncate(n);
    }
    raw.replace(m_blank, QLatin1Char(' '));
    if (!m_saveLiterals)
        return raw;
    // Literals back in place, unfilled positions as blanks; "!" aligns what
    // is left to the right.
    int inputs = 0;
    for (const auto &p : m_positions)
        if (p.kind != Kind::Literal)
            ++inputs;
    // Example: with "99/99" and the edit text "1_/__", raw is "1", padded to "1   ", and the
    // result is "1 /  ".
    if (raw.size() < inputs)
        raw = m_reverse ? QString(inputs - raw.size(), QLatin1Char(' ')) + raw
                        : raw + QString(inputs - raw.size(), QLatin1Char(' '));
    QString out;
    int j = 0;
    for (const auto &p : m_positions)
        out += p.kind == Kind::Literal ? p.literal : raw.at(j++);
    return out;
}

int MaskFormat::EmptyEnd(const QString &editText) const
{
    int start = -1;
    // The scan goes backward and stops at the first filled input: with "99/99" and "12/3_" it
    // returns 4.
    for (int i = Length() - 1; i >= 0; --i) {
        if (IsLiteral(i))
            continue;
        const QChar c = i < editText.size() ? editText.at(i) : m_blank;
        if (c != m_blank && c != QLatin1Char(' '))
            break;
        start = i;
    }
    return start;
}

bool MaskFormat::IsComplete(const QString &editText, int *firstMissing) const
{
    for (int i = 0; i < Length(); ++i) {
        const Position &p = m_positions.at(i);
        // Literals and optional positions are skipped, and firstMissing is written only when false
        // is returned.
        if (p.kind == Kind::Literal || !p.required)
            continue;
        const QChar c = i < editText.size() ? editText.at(i) : m_blank;
        if (c == m_blank || c == QLatin1Char(' ')) {
            if (firstMissing)
                *firstMissing = i;
            return false;
        }
    }
    return true;
}

} // namespace ui
