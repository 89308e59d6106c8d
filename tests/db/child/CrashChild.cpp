// Posts rows to an Autorizacoes-like table in a loop and writes each key to
// standard output once its Post has returned. The crash test kills it at a
// random moment and then looks for every key it reported.
#include "tests/db/child/ChildTable.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "uso: db_crash_child <pasta> <prefixo>\n");
        return 2;
    }
    db::TDatabase database;
    db::TTable t;
    dbtest::DefineTabelaFilha(database, t, argv[1]);
    try {
        if (!t.Exists())
            t.CreateTable();
        dbtest::AbreComFlush(t);
        const QString prefix = QString::fromLocal8Bit(argv[2]);
        for (int i = 0;; ++i) {
            const QString key = QStringLiteral("%1-%2").arg(prefix).arg(i);
            dbtest::PostaLinha(t, key, i, QStringLiteral("PACIENTE %1").arg((i * 7919) % 1000));
            dbtest::Diz(key);
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
