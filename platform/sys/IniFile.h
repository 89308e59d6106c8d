#pragma once
// INI files with the classic Windows profile behaviour: every read looks at
// the file on disk and every write goes to disk at once, section and key
// names are case-insensitive, values are trimmed and lose one pair of
// enclosing quotes, and a value holds one line.
#include <QString>
#include <QStringList>

namespace sys {

class TIniFile
{
public:
    explicit TIniFile(QString fileName);

    const QString &FileName() const { return m_fileName; }

    // The value, or `defaultValue` when the section or key is missing. A key
    // present with an empty value gives an empty text.
    QString ReadString(
        const QString &section, const QString &key, const QString &defaultValue = QString()) const;
    // Decimal, or hexadecimal written "$1F" / "0x1F"; anything else (or a
    // missing key) gives the default.
    int ReadInteger(const QString &section, const QString &key, int defaultValue = 0) const;
    // Stored as an integer: 0 is false, any other number true.
    bool ReadBool(const QString &section, const QString &key, bool defaultValue = false) const;

    // Writes to disk at once (the file and its folder's file are created when
    // missing); raises sys::Exception when the file cannot be written.
    void WriteString(const QString &section, const QString &key, const QString &value);
    void WriteInteger(const QString &section, const QString &key, int value);
    void WriteBool(const QString &section, const QString &key, bool value);

    // A section exists when it holds at least one key.
    bool SectionExists(const QString &section) const;
    bool ValueExists(const QString &section, const QString &key) const;
    QStringList ReadSection(const QString &section) const; // key names, in file order
    QStringList ReadSections() const;

    void EraseSection(const QString &section);
    void DeleteKey(const QString &section, const QString &key);

    // Writes are never buffered, so there is nothing left to flush.
    void UpdateFile() { }

private:
    QString m_fileName;
};

} // namespace sys
