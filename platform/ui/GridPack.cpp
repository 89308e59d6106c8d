/*
 * Turns the text typed into a locate or filter dialog into a value of the field's own type, and
 * gives those dialogs checks that throw readable errors when there is no open table or no such
 * field. Every failure is a thrown sys::Exception whose message comes from the texts in force
 * through Intl(), so it follows the connected localisation component. OwnerWindow finds the window
 * a dialog component sits in by walking up its owners.
 */
#include "platform/ui/GridPack.h"

#include "platform/sys/Exception.h"
#include "platform/ui/DateEdit.h"
#include "platform/ui/Intl.h"

#include <QRegularExpression>
#include <QWidget>

namespace ui::gridpack {

bool IsText(const db::TField *field)
{
    return field->DataType() == db::ftString || field->DataType() == db::ftMemo;
}

void RequireOpen(const db::TDataSet *dataSet)
{
    // A null data set is reported before the inactive check, so DisplayName is never called on
    // null.
    if (!dataSet)
        throw sys::Exception(QStringLiteral("Não há tabela ligada ao diálogo."));
    if (!dataSet->Active())
        throw sys::Exception(
            QStringLiteral("A tabela %1 não está aberta.").arg(dataSet->DisplayName()));
}

db::TField *RequireField(const db::TDataSet *dataSet, const QString &fieldName)
{
    db::TField *field = dataSet->FindField(fieldName);
    if (!field)
        throw sys::Exception(QStringLiteral("O campo \"%1\" não existe na tabela %2.")
                                 .arg(fieldName, dataSet->DisplayName()));
    return field;
}

namespace {

// Marked noreturn, so the switch cases in TypedValue that end in a call to it never fall through
// to the next case.
[[noreturn]] void invalid(const db::TField *field)
{
    throw sys::Exception(Intl().MsgInvalidChars + QLatin1Char(' ') + field->DisplayLabel());
}

} // namespace

QVariant TypedValue(const db::TField *field, const QString &text)
{
    // Emptiness is judged on the trimmed text, so "   " gives a null value, but a text field gets
    // the text untrimmed (" abc " stays " abc ").
    const QString s = text.trimmed();
    if (s.isEmpty())
        return QVariant();
    switch (field->DataType()) {
    case db::ftString:
    case db::ftMemo:
        return text;
    case db::ftDate: {
        const QDate d = TDateEdit::Parse(s);
        if (!d.isValid())
            invalid(field);
        return d;
    }
    case db::ftDateTime: {
        // Splits "05/03/2024 14:30" into the date "05/03/2024" and the time "14:30"; a text
        // without a time part goes whole to the date parser.
        static const QRegularExpression withTime(
            QStringLiteral("^(\\S+)\\s+(\\d{1,2}:\\d{2}(?::\\d{2})?)$"));
        const auto m = withTime.match(s);
        const QDate d = TDateEdit::Parse(m.hasMatch() ? m.captured(1) : s);
        if (!d.isValid())
            invalid(field);
        if (!m.hasMatch())
            return d;
        // "14:30" fails the seconds format, so the shorter H:mm format is tried before the value
        // is rejected.
        QTime t = QTime::fromString(m.captured(2), QStringLiteral("H:mm:ss"));
        if (!t.isValid())
            t = QTime::fromString(m.captured(2), QStringLiteral("H:mm"));
        if (!t.isValid())
            invalid(field);
        return QDateTime(d, t);
    }
    case db::ftBoolean: {
        const QString u = s.toUpper();
        for (const char *yes : {"S", "SIM", "TRUE", "1"})
            if (u == QLatin1String(yes))
                return true;
        for (const char *no : {"N", "NAO", "FALSE", "0"})
            if (u == QLatin1String(no))
                return false;
        // Compared as a QStringLiteral rather than through QLatin1String like the ASCII words
        // above it, because the literal holds a non-ASCII letter.
        if (u == QStringLiteral("NÃO"))
            return false;
        invalid(field);
    }
    default:
        // Only sys::Exception from the field's own conversion becomes the invalid-characters
        // message; any other exception passes through unchanged.
        try {
            return field->Coerce(s);
        } catch (const sys::Exception &) {
            invalid(field);
        }
    }
}

QWidget *OwnerWindow(const QObject *component)
{
    // The walk starts at the owner, not at the component itself, and returns the top-level window
    // of the first widget it finds; a null component or one with no widget owner gives nullptr.
    for (QObject *o = component ? component->parent() : nullptr; o; o = o->parent())
        if (auto *w = qobject_cast<QWidget *>(o))
            return w->window();
    return nullptr;
}

} // namespace ui::gridpack
