// Creates an Autorizacoes-like table (when missing) and posts rows to it,
// flushed after each post as the data module does; writes "criada" once the
// table was made and each key once its Post has returned, then "fim". With
// a group size, the rows go in transactions of that many rows (as a sale's
// rows do) and each key is written once its transaction's Commit has
// returned. The power-cut test runs it over a file layer that loses every
// unsynced write.
#include "tests/db/child/ChildTable.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "uso: db_powercut_child <pasta> <linhas> [linhas por transação]\n");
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
        const int grupo = argc > 3 ? atoi(argv[3]) : 1;
        QStringList feitas;
        for (int i = 0; i < rows; ++i) {
            if (grupo > 1 && i % grupo == 0)
                t.StartTransaction();
            const QString key = QStringLiteral("K%1").arg(i);
            dbtest::PostaLinha(t, key, i,
                QStringLiteral("PACIENTE %1 %2")
                    .arg((i * 7919) % 1000)
                    .arg(QString(200, QLatin1Char('X'))));
            feitas << key;
            if (grupo > 1 && (i % grupo != grupo - 1 && i != rows - 1))
                continue;
            if (grupo > 1)
                t.Commit();
            for (const QString &k : feitas)
                dbtest::Diz(k);
            feitas.clear();
        }
        t.Close();
        dbtest::Diz(QStringLiteral("fim"));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
