#pragma once
// What the crash and power-cut children share: the Autorizacoes-like table
// they post to, opened flushed after each post as the data module opens it,
// the rows they post, and the lines they report on standard output.
#include "tests/db/DbTestUtil.h"

#include <cstdio>

namespace dbtest {

inline void DefineTabelaFilha(db::TDatabase &database, db::TTable &t, const char *pasta)
{
    database.SetDirectory(QString::fromLocal8Bit(pasta));
    database.SetPassword(Password);
    t.SetDatabase(&database);
    t.SetTableName("Autorizacoes");
    DefAutorizacoes(t);
}

inline void AbreComFlush(db::TTable &t)
{
    t.SetFlushOnPost(true);
    t.Open();
    t.SetIndexFieldNames("Nome_Paciente");
}

// Row i, under its key and patient name.
inline void PostaLinha(db::TTable &t, const QString &key, int i, const QString &nome)
{
    t.Append();
    t.FieldByName("Nro_Autorizacao")->SetAsString(key);
    t.FieldByName("Nome_Paciente")->SetAsString(nome);
    t.FieldByName("Data_Autorizacao")->SetAsDate(QDate(2024, 1, 1).addDays(i % 366));
    t.FieldByName("Valor_MS")->SetAsCurrency(Currency::FromRaw(i));
    t.Post();
}

// One line to the parent, out at once: the parent may kill us next.
inline void Diz(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace dbtest
