#include "platform/sys/IniFile.h"

#include "platform/sys/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

// Debian's header keeps the template bodies behind SI_IMPLEMENTATION (its
// static library is built for another character conversion), so this file
// instantiates them itself.
#define SI_IMPLEMENTATION
#include <SimpleIni.h>
#include <string>

namespace sys {

namespace {

// A fresh view of the file: a missing or unreadable file reads as empty,
// as the profile functions of Windows treat it.
struct Loaded
{
    CSimpleIniA ini {true, false, false};
    Loaded()
    {
        ini.SetSpaces(false);
        ini.SetQuotes(false);
    }
};

std::string utf8(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

QString fromUtf8(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

void load(const QString &fileName, Loaded &target)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray data = file.readAll();
    target.ini.LoadData(data.constData(), size_t(data.size()));
}

void save(const QString &fileName, Loaded &source)
{
    std::string out;
    if (source.ini.Save(out, false) < 0)
        throw Exception(QStringLiteral("Não foi possível gravar o arquivo \"%1\".").arg(fileName));
    const QFileInfo info(fileName);
    QDir().mkpath(info.absolutePath());
    // Written through a temporary file so a failed write never leaves the
    // settings half-written.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(out.data(), qint64(out.size())) != qint64(out.size()) || !file.commit())
        throw Exception(QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2")
                            .arg(fileName, file.errorString()));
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
    Loaded l;
    load(m_fileName, l);
    const char *value
        = l.ini.GetValue(utf8(section.trimmed()).c_str(), utf8(key.trimmed()).c_str(), nullptr);
    if (!value)
        return defaultValue;
    return stripQuotes(fromUtf8(value).trimmed());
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
    Loaded l;
    load(m_fileName, l);
    l.ini.SetValue(
        utf8(section.trimmed()).c_str(), utf8(key.trimmed()).c_str(), utf8(value).c_str());
    save(m_fileName, l);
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
    Loaded l;
    load(m_fileName, l);
    CSimpleIniA::TNamesDepend keys;
    QStringList out;
    if (!l.ini.GetAllKeys(utf8(section.trimmed()).c_str(), keys))
        return out;
    keys.sort(CSimpleIniA::Entry::LoadOrder());
    for (const auto &k : keys)
        out << fromUtf8(k.pItem);
    return out;
}

QStringList TIniFile::ReadSections() const
{
    Loaded l;
    load(m_fileName, l);
    CSimpleIniA::TNamesDepend sections;
    l.ini.GetAllSections(sections);
    sections.sort(CSimpleIniA::Entry::LoadOrder());
    QStringList out;
    for (const auto &s : sections)
        out << fromUtf8(s.pItem);
    return out;
}

bool TIniFile::SectionExists(const QString &section) const
{
    return !ReadSection(section).isEmpty();
}

bool TIniFile::ValueExists(const QString &section, const QString &key) const
{
    return ReadSection(section).contains(key.trimmed(), Qt::CaseInsensitive);
}

void TIniFile::EraseSection(const QString &section)
{
    Loaded l;
    load(m_fileName, l);
    if (l.ini.Delete(utf8(section.trimmed()).c_str(), nullptr))
        save(m_fileName, l);
}

void TIniFile::DeleteKey(const QString &section, const QString &key)
{
    Loaded l;
    load(m_fileName, l);
    if (l.ini.Delete(utf8(section.trimmed()).c_str(), utf8(key.trimmed()).c_str()))
        save(m_fileName, l);
}

} // namespace sys
