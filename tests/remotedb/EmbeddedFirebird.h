#pragma once
// A Firebird database of the test's own, opened in embedded mode (a local
// file path needs no server). Header-only so other test programs can use it.
#include "platform/remotedb/Firebird.h"

#include <QDir>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>

namespace testing_support {

// The embedded engine keeps its lock files in FIREBIRD_LOCK; a private
// folder keeps tests away from any installed server's locks. It must be set
// before the client library's first call.
inline QString FirebirdLockFolder()
{
    static QTemporaryDir *dir = [] {
        auto *d = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/tramela-fblock-XXXXXX"));
        qputenv("FIREBIRD_LOCK", d->path().toLocal8Bit());
        qputenv("FIREBIRD_TMP", d->path().toLocal8Bit());
        // Made once and never destroyed (the engine may use it to the end),
        // but removed at exit so test runs leave nothing in the temp folder.
        std::atexit([] { QDir(QString::fromLocal8Bit(qgetenv("FIREBIRD_LOCK"))).removeRecursively(); });
        return d;
    }();
    return dir->path();
}

// Municipalities the tests search: accents and case as a real table holds
// them, CHAR columns to see the padding removed.
inline const char *const kMunicipiosRows[][3] = {
    {"3550308", "SÃO PAULO", "SP"},
    {"3304557", "RIO DE JANEIRO", "RJ"},
    {"4314902", "PORTO ALEGRE", "RS"},
    {"3548708", "SÃO BERNARDO DO CAMPO", "SP"},
    {"2611606", "RECIFE", "PE"},
    {"3549805", "São José do Rio Preto", "SP"},
    {"4205407", "FLORIANÓPOLIS", "SC"},
    {"5300108", "BRASÍLIA", "DF"},
    {"2927408", "SALVADOR", "BA"},
    {"3106200", "BELO HORIZONTE", "MG"},
};

class EmbeddedMunicipios
{
public:
    EmbeddedMunicipios()
    {
        FirebirdLockFolder();
        m_path = m_dir.filePath(QStringLiteral("municipios.fdb"));
        remotedb::TConnection::CreateDatabase(m_path);
        remotedb::TConnection setup;
        setup.SetDatabase(m_path);
        setup.SetUser(QStringLiteral("SYSDBA"));
        setup.ExecuteDirect(QStringLiteral("CREATE TABLE MUNICIPIOS (COD_IBGE CHAR(7) NOT NULL, "
                                           "MUNICIPIO VARCHAR(60), UF CHAR(2))"));
        for (const auto &row : kMunicipiosRows)
            setup.ExecuteDirect(QStringLiteral("INSERT INTO MUNICIPIOS VALUES ('%1', '%2', '%3')")
                                    .arg(QString::fromUtf8(row[0]), QString::fromUtf8(row[1]),
                                        QString::fromUtf8(row[2])));
        setup.Disconnect();
    }
    QString Path() const { return m_path; }
    QString Folder() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

} // namespace testing_support
