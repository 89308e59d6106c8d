#pragma once
// Export of a data set to delimited text: one line per row the data set
// presents (its order and filter), UTF-8, lines ended by CR LF.
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace db {

class TDataSet;

struct TExportOptions
{
    QChar Delimiter = QLatin1Char(',');
    bool WithHeaders = false; // first line holds the field names
    QStringList Fields; // empty: every field in order
    QString DateFormat = QStringLiteral("yyyy-mm-dd"); // Delphi-style
    QString TimeFormat = QStringLiteral("hh:nn:ss"); // Delphi-style
    QChar DecimalSeparator = QLatin1Char('.');
};

// A text holding the delimiter, a double quote or a line break is written
// in double quotes with its quotes doubled; an empty field is written as
// nothing. Money has at least two decimals (12.50, 0.0025). The cursor
// goes back to the row it was on. Throws EDatabaseError / EInOutError.
void ExportDataSet(TDataSet &dataSet, const QString &fileName, const TExportOptions &options);

// Delphi-style date/time format: yyyy yy mmmm mmm mm m dd d hh h nn n ss s
// zzz ampm am/pm, quoted literals, everything else copied.
QString FormatDelphiDateTime(const QString &format, const QDateTime &value);

} // namespace db
