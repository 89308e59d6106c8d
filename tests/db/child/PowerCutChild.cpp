// Creates an Autorizacoes-like table (when missing) and posts rows to it,
// flushed after each post as the data module does; writes "criada" once the
// table was made and each key once its Post has returned, then "fim". The
// power-cut test runs it over a file layer that loses every unsynced write.
#include "tests/db/DbTestUtil.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "uso: db_powercut_child <pasta> <linhas>\n");
        return 2;
    }
    const auto say = [](const QString &line) {
        std::printf("%s\n", line.toUtf8().constData());
        std::fflush(stdout);
    };
    db::TDatabase database;
    database.SetDirectory(QString::fromLocal8Bit(argv[1]));
    database.SetPassword(dbtest::Password);
    db::TTable t;
    t.SetDatabase(&database);
    t.SetTableName("Autorizacoes");
    dbtest::DefAutorizacoes(t);
    try {
        if (!t.Exists()) {
            t.CreateTable();
            say(QStringLiteral("criada"));
        }
        t.SetFlushOnPost(true);
        t.Open();
        t.SetIndexFieldNames("Nome_Paciente");
        const int rows = atoi(argv[2]);
        for (int i = 0; i < rows; ++i) {
            const QString key = QStringLiteral("K%1").arg(i);
            t.Append();
            t.FieldByName("Nro_Autorizacao")->SetAsString(key);
            t.FieldByName("Nome_Paciente")
                ->SetAsString(QStringLiteral("PACIENTE %1 %2").arg((i * 7919) % 1000).arg(QString(200, QLatin1Char('X'))));
            t.FieldByName("Data_Autorizacao")->SetAsDate(QDate(2024, 1, 1).addDays(i % 366));
            t.FieldByName("Valor_MS")->SetAsCurrency(Currency::FromRaw(i));
            t.Post();
            say(key);
        }
        t.Close();
        say(QStringLiteral("fim"));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
