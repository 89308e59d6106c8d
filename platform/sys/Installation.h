#pragma once
// Installation settings: the file "tramela.ini" in the program folder holds
// what an installer may change (service hosts, web addresses, support
// texts). A missing file, section or key gives the caller's default.
#include <QString>

namespace sys {

class TInstallation
{
public:
    // Full path of "tramela.ini" in the current program folder.
    QString FileName() const;
    QString ReadString(
        const QString &section, const QString &key, const QString &defaultValue = QString()) const;
    int ReadInteger(const QString &section, const QString &key, int defaultValue = 0) const;
    bool ReadBool(const QString &section, const QString &key, bool defaultValue = false) const;
};

// The installation settings (read from disk at each call, so a test that
// moves the program folder sees its own file).
const TInstallation &Installation();

// The one wording of a setting the installer has not made: what cannot work,
// and the section and key of tramela.ini that would give it, e.g. "O suporte
// remoto não está configurado: falta a chave [Suporte] Telefone no arquivo
// tramela.ini."
QString NotConfiguredText(const QString &what, const QString &section, const QString &key);

} // namespace sys
