#pragma once
// Windows-1252, the ANSI code page of the counter PCs: Latin-1 except for
// 0x80-0x9F (the euro sign, curly quotes, dashes...). Qt has no converter
// for it, and files and replies other programs read or write use it.
#include <QByteArray>
#include <QString>

namespace sys {

// The five bytes the code page leaves unassigned keep their own value, as
// Windows reads them.
QString FromWindows1252(const QByteArray &bytes);

// A character the code page cannot hold becomes "?", as Windows writes it.
QByteArray ToWindows1252(const QString &text);

} // namespace sys
