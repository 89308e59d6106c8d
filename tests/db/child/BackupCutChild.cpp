// Makes a backup of the Pacientes and Autorizacoes tables of a folder into a
// file ("copia"), or restores them from one ("restaura"), and writes
// "completa" or "concluida" once the call has returned. The power-cut test
// runs it over a file layer that loses every unsynced write.
#include "platform/db/Backup.h"
#include "tests/db/DbTestUtil.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4 || (std::strcmp(argv[1], "copia") != 0 && std::strcmp(argv[1], "restaura") != 0)) {
        std::fprintf(stderr, "uso: db_backupcut_child copia|restaura <pasta> <arquivo>\n");
        return 2;
    }
    db::TDatabase database;
    database.SetDirectory(QString::fromLocal8Bit(argv[2]));
    database.SetPassword(dbtest::Password);
    // The table components, closed, as the data module leaves them for a
    // backup or a restore.
    db::TTable pacientes;
    pacientes.SetDatabase(&database);
    pacientes.SetTableName("Pacientes");
    dbtest::DefPacientes(pacientes);
    db::TTable autorizacoes;
    autorizacoes.SetDatabase(&database);
    autorizacoes.SetTableName("Autorizacoes");
    dbtest::DefAutorizacoes(autorizacoes);
    const QStringList tabelas {"Pacientes", "Autorizacoes"};
    const QString arquivo = QString::fromLocal8Bit(argv[3]);
    try {
        if (std::strcmp(argv[1], "copia") == 0) {
            database.Backup(arquivo, QStringLiteral("Cópia Segurança Tramela"), 6, tabelas);
            std::printf("completa\n");
        } else {
            database.Restore(arquivo, tabelas);
            std::printf("concluida\n");
        }
        std::fflush(stdout);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "erro: %s\n", e.what());
        return 1;
    }
    return 0;
}
