#include "platform/sys/IniFile.h"

#include "platform/sys/DurableFile.h"
#include "platform/sys/Exception.h"
#include "platform/sys/Windows1252.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <algorithm>

namespace sys {

namespace {

// The file as its lines, so a write changes only the lines it touches and
// keeps comments, blank lines and anything it does not understand.
struct Document
{
    QStringList lines;
    bool byteOrderMark = false; // the file began with the UTF-8 mark

    struct Range
    {
        qsizetype header = -1; // the "[name]" line; -1 when the section is missing
        qsizetype end = 0; // the next header, or the end of the file
    };

    static bool header(const QString &line, QString *name = nullptr)
    {
        const QString t = line.trimmed();
        if (!t.startsWith(QLatin1Char('[')))
            return false;
        const qsizetype close = t.indexOf(QLatin1Char(']'));
        if (close < 0)
            return false;
        if (name)
            *name = t.mid(1, close - 1).trimmed();
        return true;
    }

    // "name=value" outside a comment; the name comes out trimmed.
    static bool entry(const QString &line, QString *name, QString *value = nullptr)
    {
        const QString t = line.trimmed();
        if (t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#')) || header(t))
            return false;
        const qsizetype eq = t.indexOf(QLatin1Char('='));
        if (eq <= 0)
            return false;
        *name = t.left(eq).trimmed();
        if (name->isEmpty())
            return false;
        if (value)
            *value = t.mid(eq + 1).trimmed();
        return true;
    }

    // The first section of that name, as Windows looks it up.
    Range section(const QString &wanted) const
    {
        Range r;
        QString name;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (!header(lines[i], &name))
                continue;
            if (r.header >= 0) {
                r.end = i;
                return r;
            }
            if (name.compare(wanted, Qt::CaseInsensitive) == 0)
                r.header = i;
        }
        r.end = lines.size();
        return r;
    }

    qsizetype key(const Range &r, const QString &wanted, QString *value = nullptr) const
    {
        QString name;
        for (qsizetype i = r.header + 1; r.header >= 0 && i < r.end; ++i)
            if (entry(lines[i], &name, value) && name.compare(wanted, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }
};

// A file is read in one encoding, decided for the whole file: UTF-8 when it
// begins with the UTF-8 mark, or when it is valid UTF-8 and holds a byte
// above ASCII (earlier builds and the installers wrote UTF-8); otherwise
// Windows-1252, the encoding this program writes.
bool isUtf8(const QByteArray &data)
{
    if (data.startsWith("\xEF\xBB\xBF"))
        return true;
    const bool ascii
        = std::all_of(data.cbegin(), data.cend(), [](char c) { return uchar(c) < 0x80; });
    if (ascii)
        return false;
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(data); // decodes only when made a text
    return !utf8.hasError();
}

QString decode(const QByteArray &data)
{
    if (data.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(data.mid(3));
    return isUtf8(data) ? QString::fromUtf8(data) : FromWindows1252(data);
}

// A missing or unreadable file reads as empty, as the profile functions of
// Windows treat it.
Document load(const QString &fileName)
{
    Document doc;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return doc;
    const QByteArray data = file.readAll();
    doc.byteOrderMark = data.startsWith("\xEF\xBB\xBF");
    const QString text = decode(data);
    if (text.isEmpty())
        return doc;
    doc.lines = text.split(QLatin1Char('\n'));
    if (text.endsWith(QLatin1Char('\n')))
        doc.lines.removeLast();
    for (QString &line : doc.lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    return doc;
}

// Written the way the Windows profile functions write: CR LF line ends,
// Windows-1252 text. Windows-1252 is kept only when the file reads back
// as the very same text: a line holding a character Windows-1252 lacks (an
// installer's UTF-8 file) or bytes that would read as UTF-8 ("Ã©") make the
// whole file UTF-8 instead, so a write never changes another line and a
// value always reads back as written. The whole file goes through a new
// file renamed into place, so a crash never leaves half a file.
void save(const QString &fileName, const Document &doc)
{
    QString text;
    for (const QString &line : doc.lines)
        text += line + QLatin1String("\r\n");
    QByteArray bytes = ToWindows1252(text);
    if (decode(bytes) != text)
        bytes = (doc.byteOrderMark ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + text.toUtf8();
    MakeFolders(QFileInfo(fileName).absolutePath());
    WriteFileDurably(fileName, bytes);
}

// What a value becomes in the file: one line, and only characters
// Windows-1252 holds (any other is "?", as Windows writes it), whatever
// encoding the file ends up in.
QString storedValue(const QString &value)
{
    const qsizetype end = value.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
    return FromWindows1252(ToWindows1252(end < 0 ? value : value.left(end)));
}

// Windows drops one pair of matching quotes around a value.
QString stripQuotes(QString value)
{
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && value.back() == first)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

} // namespace

TIniFile::TIniFile(QString fileName)
    : m_fileName(std::move(fileName))
{ }

QString TIniFile::ReadString(
    const QString &section, const QString &key, const QString &defaultValue) const
{
    const Document doc = load(m_fileName);
    QString value;
    if (doc.key(doc.section(section.trimmed()), key.trimmed(), &value) < 0)
        return defaultValue;
    return stripQuotes(value);
}

int TIniFile::ReadInteger(const QString &section, const QString &key, int defaultValue) const
{
    const QString text = ReadString(section, key, QString()).trimmed();
    if (text.isEmpty())
        return defaultValue;
    bool ok = false;
    int value = 0;
    if (text.startsWith(QLatin1Char('$')))
        value = text.mid(1).toInt(&ok, 16);
    else if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = text.mid(2).toInt(&ok, 16);
    else
        value = text.toInt(&ok, 10);
    return ok ? value : defaultValue;
}

bool TIniFile::ReadBool(const QString &section, const QString &key, bool defaultValue) const
{
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TIniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    Document doc = load(m_fileName);
    const QString sectionName = section.trimmed();
    const QString keyName = key.trimmed();
    // A value holds one line: the rest of a multi-line text would otherwise
    // land in the file as lines of their own (even as a section or a key).
    const QString text = storedValue(value);
    const Document::Range r = doc.section(sectionName);
    if (r.header < 0) {
        doc.lines << QLatin1Char('[') + sectionName + QLatin1Char(']')
                  << keyName + QLatin1Char('=') + text;
    } else if (const qsizetype line = doc.key(r, keyName); line >= 0) {
        // The name keeps the spelling the file already has.
        QString name;
        Document::entry(doc.lines[line], &name);
        doc.lines[line] = name + QLatin1Char('=') + text;
    } else {
        // After the section's last line that is not blank, so the blank
        // lines that part it from the next section stay where they are.
        qsizetype at = r.end;
        while (at > r.header + 1 && doc.lines[at - 1].trimmed().isEmpty())
            --at;
        doc.lines.insert(at, keyName + QLatin1Char('=') + text);
    }
    save(m_fileName, doc);
}

void TIniFile::WriteInteger(const QString &section, const QString &key, int value)
{
    WriteString(section, key, QString::number(value));
}

void TIniFile::WriteBool(const QString &section, const QString &key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

QStringList TIniFile::ReadSection(const QString &section) const
{
    const Document doc = load(m_fileName);
    const Document::Range r = doc.section(section.trimmed());
    QStringList out;
    QString name;
    for (qsizetype i = r.header + 1; r.header >= 0 && i < r.end; ++i)
        if (Document::entry(doc.lines[i], &name))
            out << name;
    return out;
}

QStringList TIniFile::ReadSections() const
{
    const Document doc = load(m_fileName);
    QStringList out;
    QString name;
    for (const QString &line : doc.lines)
        if (Document::header(line, &name) && !out.contains(name, Qt::CaseInsensitive))
            out << name;
    return out;
}

bool TIniFile::SectionExists(const QString &section) const
{
    return !ReadSection(section).isEmpty();
}

bool TIniFile::ValueExists(const QString &section, const QString &key) const
{
    const Document doc = load(m_fileName);
    return doc.key(doc.section(section.trimmed()), key.trimmed()) >= 0;
}

void TIniFile::EraseSection(const QString &section)
{
    Document doc = load(m_fileName);
    bool changed = false;
    // Every copy of the section goes, so none shows through afterwards.
    for (Document::Range r = doc.section(section.trimmed()); r.header >= 0;
         r = doc.section(section.trimmed())) {
        doc.lines.remove(r.header, r.end - r.header);
        changed = true;
    }
    if (changed)
        save(m_fileName, doc);
}

void TIniFile::DeleteKey(const QString &section, const QString &key)
{
    Document doc = load(m_fileName);
    const qsizetype at = doc.key(doc.section(section.trimmed()), key.trimmed());
    if (at < 0)
        return;
    doc.lines.removeAt(at);
    save(m_fileName, doc);
}

} // namespace sys
