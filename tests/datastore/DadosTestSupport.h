/*
 * Test fixture for the data store tests. It gives each test its own temporary program folder and,
 * if no wait window is set yet, installs one as the global FrmAguarde. The data module is only
 * built when a test calls Inicia. TearDown destroys the module first, then clears the arguments,
 * then removes the wait window, but only if this fixture installed it. Static helpers append rows
 * through the module's table fields and collect a field's values from a dataset.
 */
#pragma once
// A data module in a temporary program folder, with the wait window the
// backup and restore show, for the data store tests.
#include "datastore/Dados.h"
#include "shell/Aguarde.h"
#include "tests/support/Fixtures.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <memory>

namespace dados_teste {

inline const QStringList kTabelas = {
    QStringLiteral("Pacientes"),
    QStringLiteral("Medicos"),
    QStringLiteral("Medicamentos"),
    QStringLiteral("Config"),
    QStringLiteral("Autorizacoes"),
    QStringLiteral("Imagens"),
    QStringLiteral("Vendedores"),
    QStringLiteral("Comprovantes_FP"),
};

class DadosTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TDm::SetArguments({});
        // The fixture owns the window only when it creates one here, so a window installed
        // elsewhere is left alone.
        if (!FrmAguarde) {
            m_aguarde = std::make_unique<TFrmAguarde>();
            FrmAguarde = m_aguarde.get();
        }
    }
    void TearDown() override
    {
        // The module is destroyed first, so it goes away while its arguments and the wait window
        // are still in place.
        dm.reset();
        TDm::ResetArguments();
        // m_aguarde is set only when SetUp made the window, so a global window set by someone else
        // stays.
        if (m_aguarde) {
            FrmAguarde = nullptr;
            m_aguarde.reset();
        }
    }

    // Creates the data module (opening the tables) with these arguments.
    TDm *Inicia(const QStringList &argumentos = {})
    {
        // The arguments are set before the constructor runs, so the new module is built with them.
        TDm::SetArguments(argumentos);
        // A second call builds the new module before the assignment destroys the old one, so both
        // exist for a moment.
        dm = std::make_unique<TDm>();
        return dm.get();
    }

    QString PastaDados() const { return pasta.File(QStringLiteral("Dados")); }
    QString ArquivoTabela(const QString &tabela) const
    {
        return PastaDados() + QLatin1Char('/') + tabela + QStringLiteral(".tdb");
    }

    // One patient row.
    static void IncluiPaciente(TDm *d, const QString &cpf, const QString &nome)
    {
        d->TbPacientes->Append();
        d->TbPacientesCPF->SetAsString(cpf);
        d->TbPacientesNome->SetAsString(nome);
        d->TbPacientes->Post();
    }

    static void IncluiAutorizacao(TDm *d, const QString &nro, const QString &paciente)
    {
        d->TbAutorizacoes->Append();
        d->TbAutorizacoesNro_Autorizacao->SetAsString(nro);
        d->TbAutorizacoesNome_Paciente->SetAsString(paciente);
        d->TbAutorizacoesTipo->SetAsString(QStringLiteral("Autorização"));
        d->TbAutorizacoes->Post();
    }

    static QStringList Nomes(db::TDataSet *ds, const QString &campo)
    {
        QStringList nomes;
        // Leaves the cursor at Eof. An empty dataset gives an empty list.
        for (ds->First(); !ds->Eof(); ds->Next())
            nomes << ds->FieldByName(campo)->AsString();
        return nomes;
    }

    // Declared before dm, so the folder is destroyed after the module.
    testing_support::TempProgramFolder pasta;
    std::unique_ptr<TDm> dm;

private:
    std::unique_ptr<TFrmAguarde> m_aguarde;
};

} // namespace dados_teste
