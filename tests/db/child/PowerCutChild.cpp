// Creates an Autorizacoes-like table (when missing) and posts rows to it,
// flushed after each post as the data module does; writes "criada" once the
// table was made and each key once its Post has returned, then "fim". The
// power-cut test runs it over a file layer that loses every unsynced write.
#include "tests/db/child/ChildTable.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "uso: db_powercut_child <pasta> <linhas>\n");
        return 2;
    }
    db::TDatabase database;
    db::TTable t;
    dbtest::DefineTabelaFilha(database, t, argv[1]);
    try {
        if (!t.Exists()) {
            t.CreateTable();
            dbtest::Diz(QStringLiteral("criada"));
        }
        dbtest::AbreComFlush(t);
        const int rows = atoi(argv[2]);
        for (int i = 0; i < rows; ++i) {
            const QString key = QStringLiteral("K%1").arg(i);
            dbtest::PostaLinha(t, key, i,
                QStringLiteral("PACIENTE %1 %2")
                    .arg((i * 7919) % 1000)
                    .arg(QString(200, QLatin1Char('X'))));
            dbtest::Diz(key);
        }
        t.Close();
        dbtest::Diz(QStringLiteral("fim"));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
