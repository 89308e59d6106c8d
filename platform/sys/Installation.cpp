/*
 * Reads installation settings by opening a TIniFile on "tramela.ini" in the current program folder
 * at each call, so every read follows the folder now set and the file now on disk.
 */
#include "platform/sys/Installation.h"

#include "platform/sys/IniFile.h"
#include "platform/sys/ProgramFolder.h"

namespace sys {

QString TInstallation::FileName() const
{
    return ProgramFolder() + QStringLiteral("/tramela.ini");
}

QString TInstallation::ReadString(
    const QString &section, const QString &key, const QString &defaultValue) const
{
    return TIniFile(FileName()).ReadString(section, key, defaultValue);
}

int TInstallation::ReadInteger(const QString &section, const QString &key, int defaultValue) const
{
    return TIniFile(FileName()).ReadInteger(section, key, defaultValue);
}

bool TInstallation::ReadBool(const QString &section, const QString &key, bool defaultValue) const
{
    return TIniFile(FileName()).ReadBool(section, key, defaultValue);
}

QString NotConfiguredText(const QString &what, const QString &section, const QString &key)
{
    return QStringLiteral("%1 não está configurado: falta a chave [%2] %3 no arquivo tramela.ini.")
        .arg(what, section, key);
}

const TInstallation &Installation()
{
    // Holds no state, so sharing one instance never keeps old values.
    static const TInstallation installation;
    return installation;
}

} // namespace sys
