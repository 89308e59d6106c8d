/*
 * TEdit extends QLineEdit with a character case applied to text set from code and, through the
 * textEdited connection, to typed text, a password character drawn by a per-widget proxy style,
 * and a background colour. TMaskEdit adds a MaskFormat: while a mask is set it takes over typing,
 * paste, cut, Backspace and Delete, builds the full edit text itself (input positions filled,
 * literals kept, blanks elsewhere) and hands it to present, which sets it, places the caret and
 * emits textEdited. Text turns the shown edit text into the plain text through the mask; without a
 * mask every override falls back to TEdit.
 */
#include "platform/ui/Edit.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPalette>
#include <QProxyStyle>

namespace ui {

namespace {

// Draws the edit's own password character instead of the style's bullet.
class PasswordCharStyle : public QProxyStyle
{
public:
    explicit PasswordCharStyle(QChar c)
        : m_char(c)
    { }
    // Only the password-character hint is answered here; every other hint goes to the base style.
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
        QStyleHintReturn *returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return int(m_char.unicode());
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

private:
    QChar m_char;
};

} // namespace

TEdit::TEdit(QWidget *parent)
    : QLineEdit(parent)
{
    // Only operator edits trigger this case pass; text set from code goes through SetText, which
    // cases it before setting.
    connect(this, &QLineEdit::textEdited, this, &TEdit::caseAfterEdit);
}

QString TEdit::applyCase(const QString &text) const
{
    switch (m_charCase) {
    case ecUpperCase:
        return text.toUpper();
    case ecLowerCase:
        return text.toLower();
    case ecNormal:
        break;
    }
    return text;
}

void TEdit::SetText(const QString &text)
{
    QLineEdit::setText(applyCase(text));
}

void TEdit::SetCharCase(TEditCharCase charCase)
{
    m_charCase = charCase;
    // The text already shown is recased at once and left untouched when it is already in that
    // case.
    const QString cased = applyCase(QLineEdit::text());
    if (cased != QLineEdit::text())
        QLineEdit::setText(cased);
}

void TEdit::caseAfterEdit()
{
    const QString current = QLineEdit::text();
    const QString cased = applyCase(current);
    if (cased == current)
        return;
    // The caret is put back after setText, which moves it; it is capped at the new length because
    // a case change can alter the length of a text.
    const int cursor = cursorPosition();
    QLineEdit::setText(cased);
    setCursorPosition(qMin(cursor, int(cased.size())));
}

void TEdit::SetPasswordChar(QChar c)
{
    m_passwordChar = c;
    // A null character returns to normal echo and drops the proxy style.
    if (c.isNull()) {
        setEchoMode(QLineEdit::Normal);
        setStyle(nullptr);
        return;
    }
    // Parented to the edit so the style is deleted together with it.
    auto *style = new PasswordCharStyle(c);
    style->setParent(this);
    setStyle(style);
    setEchoMode(QLineEdit::Password);
}

void TEdit::SetColor(const QColor &color)
{
    // Only the Base role changes, so text and selection colours keep the current palette.
    QPalette p = palette();
    p.setColor(QPalette::Base, color);
    setPalette(p);
}

// ---------------------------------------------------------------------------

TMaskEdit::TMaskEdit(QWidget *parent)
    : TEdit(parent)
{ }

void TMaskEdit::SetEditMask(const QString &mask)
{
    // What was typed carries over: the characters of the old input
    // positions fill the new ones (literals belong to the old picture).
    const bool wasMasked = IsMasked();
    // typed holds only the operator's characters: the old mask's input positions, or the whole
    // text when there was no mask.
    const QString typed
        = wasMasked ? m_mask.InputsFromEditText(QLineEdit::text()) : QLineEdit::text();
    m_mask = MaskFormat(mask);
    // 32767 is QLineEdit's default maximum length, restored when the mask is cleared; a masked
    // edit is capped at the picture length, at least 1.
    setMaxLength(IsMasked() ? qMax(1, m_mask.Length()) : 32767);
    setAcceptDrops(!IsMasked());
    // Three cases: mask removed gives back the typed characters as plain text; mask to mask
    // refills the new input positions from the old ones; no mask to mask reads the old text as
    // plain text through the masked SetText.
    if (!IsMasked())
        TEdit::SetText(typed);
    else if (wasMasked)
        QLineEdit::setText(m_mask.EditTextFromInputs(applyCase(typed), false));
    else
        SetText(typed);
}

QString TMaskEdit::Text() const
{
    if (!IsMasked())
        return TEdit::Text();
    return m_mask.TextFromEditText(QLineEdit::text());
}

void TMaskEdit::SetText(const QString &text)
{
    if (!IsMasked()) {
        TEdit::SetText(text);
        return;
    }
    QLineEdit::setText(m_mask.EditTextFromText(applyCase(text)));
}

void TMaskEdit::SetEditText(const QString &text)
{
    if (!IsMasked()) {
        TEdit::SetText(text);
        return;
    }
    // The text is taken as shown, cut to the picture length; a shorter one is padded from the
    // empty picture, so a text of 5 characters under a picture of 14 keeps its 5 and takes
    // positions 5 to 13 from EmptyEditText.
    QString shown = applyCase(text).left(m_mask.Length());
    if (shown.size() < m_mask.Length())
        shown += m_mask.EmptyEditText().mid(shown.size());
    QLineEdit::setText(shown);
}

bool TMaskEdit::IsComplete() const
{
    return !IsMasked() || m_mask.IsComplete(QLineEdit::text());
}

// Every masked edit ends here; with edited true it emits the textEdited signal that
// QLineEdit::setText does not, so listeners, the case pass included, see the operator's change.
void TMaskEdit::present(const QString &editText, int cursor, bool edited)
{
    QLineEdit::setText(editText);
    setCursorPosition(qBound(0, cursor, int(editText.size())));
    if (edited)
        emit textEdited(editText);
}

// Blanks the input positions in [from, to), keeps literals and leaves the caret at from; a text
// whose length differs from the picture is first replaced by the empty picture.
void TMaskEdit::clearRange(int from, int to)
{
    QString text = QLineEdit::text();
    if (text.size() != m_mask.Length())
        text = m_mask.EmptyEditText();
    for (int i = qMax(0, from); i < qMin(to, int(text.size())); ++i)
        if (!m_mask.IsLiteral(i))
            text[i] = m_mask.Blank();
    present(text, from, true);
}

void TMaskEdit::typeText(const QString &typed)
{
    // A selection is cleared first, so typing over it replaces it, and the caret then stands at
    // the selection start.
    if (hasSelectedText()) {
        const int start = selectionStart();
        clearRange(start, start + int(selectedText().size()));
    }
    QString text = QLineEdit::text();
    if (text.size() != m_mask.Length())
        text = m_mask.EmptyEditText();
    int pos = cursorPosition();
    for (const QChar raw : applyCase(typed)) {
        // Each character goes to the input position NextInput gives for the caret; Accept returns
        // a null character when it does not fit there, and a negative position means no input is
        // left.
        const int at = m_mask.NextInput(pos);
        const QChar c = at >= 0 ? m_mask.Accept(at, raw) : QChar();
        if (!c.isNull()) {
            text[at] = c;
            // After a fill the caret jumps past any literals to the following input, or to the end
            // of the picture when none is left.
            pos = m_mask.NextInput(at + 1);
            if (pos < 0)
                pos = m_mask.Length();
        } else if (pos < m_mask.Length() && m_mask.IsLiteral(pos) && text.at(pos) == raw) {
            ++pos; // the operator typed the literal itself
        }
    }
    present(text, pos, true);
}

void TMaskEdit::keyPressEvent(QKeyEvent *event)
{
    // Read-only or unmasked edits keep QLineEdit's own key handling.
    if (!IsMasked() || isReadOnly()) {
        TEdit::keyPressEvent(event);
        return;
    }
    // Clipboard text goes through typeText, so it is filtered position by position like typing.
    if (event->matches(QKeySequence::Paste)) {
        typeText(QApplication::clipboard()->text());
        return;
    }
    // Cut copies and blanks the selection; with none it does nothing, and the key never reaches
    // QLineEdit, which would remove characters and shift the picture.
    if (event->matches(QKeySequence::Cut)) {
        if (hasSelectedText()) {
            QApplication::clipboard()->setText(selectedText());
            const int start = selectionStart();
            clearRange(start, start + int(selectedText().size()));
        }
        return;
    }
    if (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo))
        return;
    // Shift and keypad are left out of the test, so Shift+Backspace acts as Backspace and shifted
    // characters still count as typing.
    const auto mods = event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    if (event->key() == Qt::Key_Backspace && !mods) {
        if (hasSelectedText()) {
            const int start = selectionStart();
            clearRange(start, start + int(selectedText().size()));
        } else {
            // Blanks the nearest input position before the caret, skipping literals; clearRange
            // leaves the caret there.
            const int at = m_mask.PreviousInput(cursorPosition());
            if (at >= 0)
                clearRange(at, at + 1);
        }
        return;
    }
    if (event->key() == Qt::Key_Delete && !mods) {
        const int cursor = cursorPosition();
        if (hasSelectedText()) {
            const int start = selectionStart();
            clearRange(start, start + int(selectedText().size()));
        } else {
            const int at = m_mask.NextInput(cursor);
            if (at >= 0) {
                clearRange(at, at + 1);
                // The caret goes back where it was, since clearRange moved it to the blanked
                // position.
                setCursorPosition(cursor);
            }
        }
        return;
    }
    const QString text = event->text();
    // Printable characters without Control, Alt or Meta are typed through the mask; arrows, Home
    // and shortcuts go to QLineEdit.
    if (!text.isEmpty() && text.at(0).isPrint()
        && !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        typeText(text);
        return;
    }
    TEdit::keyPressEvent(event);
}

void TMaskEdit::focusInEvent(QFocusEvent *event)
{
    // A text whose length does not match the picture is rebuilt as full edit text when the field
    // is entered.
    if (IsMasked() && QLineEdit::text().size() != m_mask.Length())
        QLineEdit::setText(m_mask.EditTextFromText(QLineEdit::text()));
    TEdit::focusInEvent(event);
}

void TMaskEdit::mousePressEvent(QMouseEvent *event)
{
    TEdit::mousePressEvent(event);
    // Shift-clicks, other buttons and clicks that made a selection keep the caret QLineEdit
    // placed.
    if (!IsMasked() || event->button() != Qt::LeftButton || (event->modifiers() & Qt::ShiftModifier)
        || hasSelectedText())
        return;
    // Typing goes on from the caret: a caret left in the blanks, or past
    // the end of the picture, would drop digits or scatter them after a gap.
    const int free = m_mask.EmptyEnd(QLineEdit::text());
    // A negative result leaves the caret where the click put it.
    if (free >= 0 && cursorPosition() > free)
        setCursorPosition(free);
}

void TMaskEdit::dropEvent(QDropEvent *event)
{
    if (IsMasked())
        return;
    TEdit::dropEvent(event);
}

void TMaskEdit::contextMenuEvent(QContextMenuEvent *event)
{
    if (!IsMasked()) {
        TEdit::contextMenuEvent(event);
        return;
    }
    // The standard menu would edit around the mask: offer what is safe.
    QMenu menu(this);
    QAction *copy = menu.addAction(QStringLiteral("&Copiar"), this, &QLineEdit::copy);
    // Copy is offered only in normal echo, so password characters never reach the clipboard.
    copy->setEnabled(hasSelectedText() && echoMode() == QLineEdit::Normal);
    QAction *paste = menu.addAction(
        QStringLiteral("C&olar"), this, [this] { typeText(QApplication::clipboard()->text()); });
    // Paste goes through typeText like the Paste key, and is off when the edit is read-only.
    paste->setEnabled(!isReadOnly());
    menu.addSeparator();
    menu.addAction(QStringLiteral("Selecionar &tudo"), this, &QLineEdit::selectAll);
    menu.exec(event->globalPos());
}

} // namespace ui
