#pragma once
// The classic edit-mask language of masked edits, independent of widgets.
//
// A mask has up to three fields separated by ";": the picture, whether the
// picture's literal characters are kept in the plain text ("0": no; any
// other value or no field: yes) and the blank character shown for positions
// not filled (default "_"). Picture characters:
//   0 required digit      9 optional digit      # optional digit or sign
//   L required letter     l optional letter
//   A required letter/digit   a optional letter/digit
//   C required character  c optional character
//   >  upper case from here   <  lower case from here   <>  case as typed
//   \  the next character is a literal        _  a literal blank
//   !  optional characters are leading blanks (the plain text is aligned
//      to the right)
//   anything else (":" "/" "." "-" "(" ...) is a literal.
// Note: "0" is a REQUIRED digit and "9" an OPTIONAL one (the reverse of
// Qt's input masks).
#include <QChar>
#include <QString>
#include <QVector>

namespace ui {

class MaskFormat
{
public:
    enum class Kind { Literal, Digit, DigitOrSign, Letter, LetterOrDigit, Any };
    enum class Case { AsTyped, Upper, Lower };

    struct Position
    {
        Kind kind = Kind::Literal;
        bool required = false;
        QChar literal; // when kind == Literal
        Case charCase = Case::AsTyped;
    };

    MaskFormat() = default;
    explicit MaskFormat(const QString &mask);

    const QString &Mask() const { return m_mask; }
    bool IsEmpty() const { return m_positions.isEmpty(); }
    bool SaveLiterals() const { return m_saveLiterals; }
    QChar Blank() const { return m_blank; }
    bool ReverseDir() const { return m_reverse; }
    int Length() const { return int(m_positions.size()); }
    const Position &At(int index) const { return m_positions.at(index); }
    bool IsLiteral(int index) const { return m_positions.at(index).kind == Kind::Literal; }

    // The edit text of an empty edit: literals in place, blanks elsewhere.
    QString EmptyEditText() const;
    // The edit text showing a plain text (the masked edit's Text := ...).
    // With literals kept, the text is laid over the picture position by
    // position (its literals are expected where the picture has them);
    // without, its characters fill the input positions in order (aligned
    // to the right with "!"), blanks standing for the missing ones.
    QString EditTextFromText(const QString &text) const;
    // The plain text of an edit text (the masked edit's Text): without
    // literals unless they are kept, blanks not filled at the end (at the
    // start with "!") dropped, other blanks turned into spaces; with
    // literals kept, the text has the picture's full length.
    QString TextFromEditText(const QString &editText) const;
    // The characters of the input positions, in order, with the unfilled
    // ones at the end (at the start with "!") dropped: what carries over
    // when the mask changes.
    QString InputsFromEditText(const QString &editText) const;
    // The edit text with `inputs` filling the input positions in order,
    // blanks standing for missing ones; a short text is aligned to the
    // right when `alignRight` (the "!" rule of a set plain text).
    QString EditTextFromInputs(const QString &inputs, bool alignRight) const;

    // `c` typed at input position `index`, case applied, or a null QChar
    // when the position does not accept it.
    QChar Accept(int index, QChar c) const;
    // First input position at or after `index` (-1 when none).
    int NextInput(int index) const;
    // Last input position before `index` (-1 when none).
    int PreviousInput(int index) const;
    // The first input position of the empty end of `editText`: from it on
    // every input position is unfilled (a blank or a space). -1 when the
    // last input position is filled. Typing from there fills the free
    // positions in order without overwriting anything.
    int EmptyEnd(const QString &editText) const;
    // True when every required position holds a character (not a blank or a
    // space); `firstMissing` receives the first position that does not.
    bool IsComplete(const QString &editText, int *firstMissing = nullptr) const;

private:
    QString m_mask;
    QVector<Position> m_positions;
    bool m_saveLiterals = true;
    QChar m_blank = QLatin1Char('_');
    bool m_reverse = false;
};

} // namespace ui
