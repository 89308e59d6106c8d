/*
 * Converts between Windows-1252 bytes and QString. Bytes outside 0x80-0x9F map to the code point
 * of the same value, and those 32 bytes go through k80a9F, indexed by byte minus 0x80. Writing
 * searches the same table.
 */
#include "platform/sys/Windows1252.h"

#include <QList>
#include <QStringView>

namespace sys {

namespace {

constexpr char16_t k80a9F[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019,
    0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D,
    0x017E, 0x0178};

char toByte(uint c)
{
    // Here the code point is the byte itself: U+00E9 becomes byte 0xE9.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return char(c);
    // A linear search of the 32 entries: a match at entry i is written as byte 0x80 + i, and no
    // match gives "?".
    for (int i = 0; i < 32; ++i)
        if (k80a9F[i] == c)
            return char(0x80 + i);
    return '?';
}

} // namespace

QString FromWindows1252(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // Byte 0x85 reads entry 5 of the table; byte 0x41 stays U+0041.
        text += QChar(b >= 0x80 && b <= 0x9F ? k80a9F[b - 0x80] : char16_t(b));
    }
    return text;
}

QByteArray ToWindows1252(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    // By code point, so a character outside the BMP is one "?", not two.
    for (const uint c : QStringView(text).toUcs4())
        bytes += toByte(c);
    return bytes;
}

} // namespace sys
