/*
 * A plain-text edit whose contents are also read and written as a list of lines. Lines splits the
 * plain text on line feeds; SetLines, AddLine and Clear all rebuild the whole text through
 * SetText, which normalises line breaks and then reapplies the stored alignment. Ctrl+Enter
 * inserts a line break itself, before the base class can treat Enter otherwise.
 */
#include "platform/ui/Memo.h"

#include <QKeyEvent>
#include <QTextBlock>
#include <QTextCursor>

namespace ui {

TMemo::TMemo(QWidget *parent)
    : QTextEdit(parent)
{
    // Pasted rich text would bring its own block formats; plain text keeps Lines and the alignment
    // in charge.
    setAcceptRichText(false);
    setTabChangesFocus(true);
    setLineWrapMode(QTextEdit::WidgetWidth);
}

void TMemo::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && event->modifiers().testFlag(Qt::ControlModifier) && !isReadOnly()) {
        textCursor().insertBlock();
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

QStringList TMemo::Lines() const
{
    const QString text = toPlainText();
    if (text.isEmpty())
        return {};
    QStringList lines = text.split(QLatin1Char('\n'));
    // "a\nb\n" splits into "a", "b", "" and the last is dropped; only one is, so "a\n\n" gives
    // "a", "".
    if (text.endsWith(QLatin1Char('\n')))
        lines.removeLast();
    return lines;
}

void TMemo::SetLines(const QStringList &lines)
{
    SetText(lines.join(QLatin1Char('\n')));
}

void TMemo::AddLine(const QString &line)
{
    QStringList lines = Lines();
    lines << line;
    SetLines(lines);
}

void TMemo::SetText(const QString &text)
{
    QString plain = text;
    // CRLF is handled before lone CR, so "a\r\nb" gives "a\nb" and not "a\n\nb".
    plain.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    plain.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    setPlainText(plain);
    // setPlainText builds fresh blocks in the default block format, losing the alignment until it
    // is reapplied.
    applyAlignment();
}

void TMemo::SetAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    applyAlignment();
}

void TMemo::applyAlignment()
{
    // The default option covers text typed later; the merge below covers the blocks already there.
    QTextOption option = document()->defaultTextOption();
    option.setAlignment(m_alignment);
    document()->setDefaultTextOption(option);
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setAlignment(m_alignment);
    cursor.mergeBlockFormat(format);
}

} // namespace ui
