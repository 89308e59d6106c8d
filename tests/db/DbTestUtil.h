/*
 * Shared setup for the engine tests. Folder owns a temporary directory and a TDatabase pointed at
 * it and keyed with Password. Its Table method builds a TTable on that database, applies a
 * definition function such as DefPacientes or DefAutorizacoes, creates the file when it is missing
 * and keeps the component, so the returned pointer lives as long as the Folder. AddPaciente
 * appends and posts one row. Column walks a data set from First to Eof and leaves it at the end.
 */
#pragma once
// Tables of the engine tests: a temporary database folder and local copies
// of two of the program's table layouts.
#include "platform/db/ClientDataSet.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <ostream>

// googletest picks this overload to print QString values as quoted text in failure messages.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace dbtest {

inline const QString Password = QStringLiteral("QUENTRAVOLISK");

inline void DefAutorizacoes(db::TDataSet &t)
{
    using namespace db;
    auto &f = t.FieldDefs();
    f.Clear();
    f.Add("Nro_Autorizacao", ftString, 19);
    f.Add("Cupom_Fiscal", ftString, 6);
    f.Add("CPF_Paciente", ftString, 11);
    f.Add("Nome_Paciente", ftString, 65);
    f.Add("Data_Autorizacao", ftDate);
    f.Add("Tipo", ftString, 20);
    f.Add("EAN", ftString, 13);
    f.Add("Medicamento", ftString, 45);
    f.Add("Qtd_Autorizada", ftInteger);
    f.Add("Valor_Apresentacao", ftCurrency);
    f.Add("Valor_MS", ftCurrency);
    f.Add("Valor_Paciente", ftCurrency);
    f.Add("Valor_Estorno_MS", ftCurrency);
    f.Add("CRM_Medico", ftString, 10);
    f.Add("Nome_Medico", ftString, 45);
    f.Add("UF_Medico", ftString, 2);
    f.Add("Data_Prescricao", ftDate);
    f.Add("Qtd_Solicitada", ftInteger);
    f.Add("Qtd_Diaria_Presc", ftInteger);
    f.Add("CPF_Vendedor", ftString, 11);
    f.Add("Senha_Vendedor", ftString, 8);
    f.Add("Nome_Vendedor", ftString, 45);
    f.Add("Chave", ftString, 44);
    f.Add("Protocolo", ftString, 15);
    auto &i = t.IndexDefs();
    i.Clear();
    i.Add("IndData", "Data_Autorizacao", ixCaseInsensitive);
    i.Add("IndNome", "Nome_Paciente", ixCaseInsensitive);
    // None of these indexes is unique, so Autorizacoes accepts empty rows and repeated
    // authorization numbers.
    i.Add("IndNroAut", "Nro_Autorizacao", ixCaseInsensitive);
    i.Add("IndCPFPac", "CPF_Paciente", ixCaseInsensitive);
}

inline void DefPacientes(db::TDataSet &t)
{
    using namespace db;
    auto &f = t.FieldDefs();
    f.Clear();
    // The fourth argument marks CPF and Nome as required, so Post refuses a row with either of
    // them empty.
    f.Add("CPF", ftString, 11, true);
    f.Add("Nome", ftString, 65, true);
    f.Add("Endereco", ftString, 45);
    f.Add("Cidade", ftString, 35);
    f.Add("UF", ftString, 2);
    f.Add("Observacoes", ftMemo);
    auto &i = t.IndexDefs();
    i.Clear();
    // The primary, unique index on CPF makes a repeated CPF a key violation and gives the order
    // used when no index fields are set.
    i.Add("", "CPF", ixPrimary | ixUnique);
    i.Add("IndNomePaciente", "Nome", ixCaseInsensitive);
}

// A database folder in a temporary directory, keyed with the program's
// password, and tables made in it.
struct Folder
{
    // Declared before database, so the directory exists when the constructor reads its path.
    // Destruction runs in reverse: the tables go first, then the database, then the directory.
    QTemporaryDir dir;
    db::TDatabase database;
    std::vector<std::unique_ptr<db::TTable>> tables;

    Folder()
    {
        database.SetDirectory(dir.path());
        database.SetPassword(Password);
    }
    QString Path(const QString &name) const { return dir.filePath(name); }

    // A table component named `name` with the given definitions, its file
    // created when `create`.
    db::TTable *Table(const QString &name, void (*def)(db::TDataSet &), bool create = true)
    {
        auto t = std::make_unique<db::TTable>();
        t->SetDatabase(&database);
        t->SetTableName(name);
        def(*t);
        // An existing file is reused. With create false and no file, the component is returned
        // with no table behind it.
        if (create && !t->Exists())
            t->CreateTable();
        tables.push_back(std::move(t));
        return tables.back().get();
    }
};

inline void AddPaciente(
    db::TDataSet &t, const QString &cpf, const QString &nome, const QString &cidade = {})
{
    t.Append();
    t.FieldByName("CPF")->SetAsString(cpf);
    t.FieldByName("Nome")->SetAsString(nome);
    // Cidade is written only when given, so rows without a city keep an empty field that Locate
    // can search for.
    if (!cidade.isEmpty())
        t.FieldByName("Cidade")->SetAsString(cidade);
    t.Post();
}

// Values of one field over the rows the data set presents, in order.
inline QStringList Column(db::TDataSet &t, const QString &field)
{
    QStringList out;
    t.First();
    while (!t.Eof()) {
        out << t.FieldByName(field)->AsString();
        t.Next();
    }
    return out;
}

} // namespace dbtest
