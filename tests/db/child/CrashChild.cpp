// Posts rows to an Autorizacoes-like table in a loop and writes each key to
// standard output once its Post has returned. The crash test kills it at a
// random moment and then looks for every key it reported.
#include "tests/db/DbTestUtil.h"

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
    database.SetDirectory(QString::fromLocal8Bit(argv[1]));
    database.SetPassword(dbtest::Password);
    db::TTable t;
    t.SetDatabase(&database);
    t.SetTableName("Autorizacoes");
    dbtest::DefAutorizacoes(t);
    try {
        if (!t.Exists())
            t.CreateTable();
        t.SetFlushOnPost(true); // as the data module does for this table
        t.Open();
        t.SetIndexFieldNames("Nome_Paciente");
        const QString prefix = QString::fromLocal8Bit(argv[2]);
        for (int i = 0;; ++i) {
            const QString key = QStringLiteral("%1-%2").arg(prefix).arg(i);
            t.Append();
            t.FieldByName("Nro_Autorizacao")->SetAsString(key);
            t.FieldByName("Nome_Paciente")
                ->SetAsString(QStringLiteral("PACIENTE %1").arg((i * 7919) % 1000));
            t.FieldByName("Data_Autorizacao")->SetAsDate(QDate(2024, 1, 1).addDays(i % 366));
            t.FieldByName("Valor_MS")->SetAsCurrency(Currency::FromRaw(i));
            t.Post();
            std::printf("%s\n", key.toUtf8().constData());
            std::fflush(stdout);
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
