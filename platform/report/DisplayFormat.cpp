/*
 * Formats numbers for report texts. FormatFloat picks a section by the value's sign, and
 * formatSection scans that section twice: first to find the digit picture, then to copy the
 * literal text with the formatted number put where the picture starts. Both scans track quotes the
 * same way, so a ";" or digit inside quotes is copied as text.
 */
#include "platform/report/DisplayFormat.h"

#include <QStringList>
#include <cmath>

namespace report {

namespace {

// The sections of a format, split at ";" outside quotes.
QStringList sections(const QString &format)
{
    // An unclosed quote runs to the end, so any ";" after it stays in the last section.
    QStringList out;
    QString current;
    QChar quote;
    for (QChar c : format) {
        if (!quote.isNull()) {
            current += c;
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
            current += c;
        } else if (c == QLatin1Char(';')) {
            out << current;
            current.clear();
        } else {
            current += c;
        }
    }
    out << current;
    return out;
}

QString formatSection(const QString &section, double value)
{
    // The number's picture: where it starts and ends, its digits before and
    // after the point, and grouping.
    int first = -1;
    int last = -1;
    int intRequired = 0;
    int decimals = 0;
    int decimalsRequired = 0;
    bool grouping = false;
    bool afterPoint = false;
    QChar quote;
    for (int i = 0; i < section.size(); ++i) {
        const QChar c = section.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
            continue;
        }
        if (c == QLatin1Char('#') || c == QLatin1Char('0')) {
            if (first < 0)
                first = i;
            last = i;
            if (afterPoint) {
                ++decimals;
                if (c == QLatin1Char('0'))
                    decimalsRequired = decimals;
            } else if (c == QLatin1Char('0')) {
                ++intRequired;
            }
        } else if (c == QLatin1Char(',') && !afterPoint) {
            // A comma anywhere before the point asks for grouping, even
            // ahead of the digits ("R$ ,0.00"); it is never printed.
            grouping = true;
            if (first >= 0)
                last = i;
        } else if (c == QLatin1Char('.') && !afterPoint && first >= 0) {
            afterPoint = true;
            last = i;
        }
    }

    QString number;
    if (first >= 0) {
        // The value is rounded to the picture's decimals, then zeros past the last required
        // decimal are dropped. Example: "#,0.0#" with 1234.5 gives "1234.50", trimmed to "1234.5",
        // grouped to "1.234", printed "1.234,5".
        QString digits = QString::number(std::fabs(value), 'f', decimals);
        QString intPart = digits;
        QString fracPart;
        const int point = int(digits.indexOf(QLatin1Char('.')));
        if (point >= 0) {
            intPart = digits.left(point);
            fracPart = digits.mid(point + 1);
        }
        while (fracPart.size() > decimalsRequired && fracPart.endsWith(QLatin1Char('0')))
            fracPart.chop(1);
        // A lone zero integer part is dropped when no integer digit is required, so "#.##" shows
        // 0.5 as ",5".
        if (intPart == QLatin1String("0") && intRequired == 0)
            intPart.clear();
        while (intPart.size() < intRequired)
            intPart.prepend(QLatin1Char('0'));
        if (grouping) {
            // Separators go in from the right every three digits: "1234567" becomes "1.234.567".
            for (int i = int(intPart.size()) - 3; i > 0; i -= 3)
                intPart.insert(i, QLatin1Char('.'));
        }
        number = intPart;
        if (!fracPart.isEmpty())
            number += QLatin1Char(',') + fracPart;
    }

    QString out;
    quote = QChar();
    for (int i = 0; i < section.size(); ++i) {
        const QChar c = section.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                out += c;
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
            continue;
        }
        // The number replaces the whole span from first to last, grouping commas and the point
        // included; a comma ahead of the digits is dropped as well.
        if (i == first)
            out += number;
        if (first >= 0 && i >= first && i <= last)
            continue;
        if (c == QLatin1Char(',') && first >= 0 && i < first)
            continue;
        out += c;
    }
    return out;
}

} // namespace

QString FormatFloat(const QString &format, double value)
{
    if (format.isEmpty())
        return QString::number(value, 'g', 15).replace(QLatin1Char('.'), QLatin1Char(','));
    const QStringList parts = sections(format);
    // Rounded as shown, so a tiny negative that prints as zero is zero.
    if (parts.size() >= 3 && !parts.at(2).isEmpty() && std::fabs(value) < 0.5e-9)
        return formatSection(parts.at(2), 0);
    if (value < 0 && parts.size() >= 2 && !parts.at(1).isEmpty())
        return formatSection(parts.at(1), value);
    const QString shown = formatSection(parts.at(0), value);
    // With one section the sign goes in front of the whole result, prefix included: "R$ 0.00" with
    // -5 gives "-R$ 5,00".
    return value < 0 && parts.size() < 2 ? QLatin1Char('-') + shown : shown;
}

} // namespace report
