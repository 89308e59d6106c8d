/*
 * A fixture that builds the program's windows over tables in a temporary program folder and stores
 * five authorisation rows before each test. SetUp clears the program arguments, creates the
 * windows, and appends the kLinhas rows to the shared Dm->TbAutorizacoes table. Tests then move
 * through that table with vaiPara and read it back with nomeAtual. TearDown clears every modal
 * hook before it destroys the windows and resets the arguments, so a hook whose lambda captured a
 * test's locals never outlives that test.
 */
#pragma once
// The program's windows on tables in a temporary program folder, with a
// few stored authorisations and reversals, for the consultation window and
// the authorisation report.
#include "datastore/Dados.h"
#include "platform/db/Currency.h"
#include "platform/ui/Form.h"
#include "shell/Startup.h"
#include "tests/support/DialogScript.h"
#include "tests/support/Fixtures.h"

#include <QDate>
#include <QDir>
#include <gtest/gtest.h>

#include <ostream>

// Lets gtest print a QString in quotes when an expectation fails, instead of as raw bytes.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace consulta_test {

using namespace testing_support;

// One stored authorisation or reversal; the strings are read as UTF-8 in SetUp.
struct Linha
{
    const char *nro;
    const char *cpf;
    const char *nome;
    QDate data;
    const char *tipo;
    double apres;
    double ms;
    double pac;
    // A negative value leaves Valor_Estorno_MS unset, so only the reversal row gets a value.
    double estorno; // < 0: empty
    const char *medico;
    const char *vendedor;
};

// By date: BRUNO 4 Jan, SILVA 5 Jan, ANA 6 Jan, SILVEIRA (reversal) 31 Jan,
// D'ÁVILA 1 Feb.
inline const Linha kLinhas[] = {
    {"001.002.003.004.001", "12345678909", "SILVA JOSE", QDate(2024, 1, 5), "Autorização", 10, 9, 1,
        -1, "DR. HOUSE", "VENDEDOR UM"},
    {"001.002.003.004.002", "11144477735", "ANA SOUZA", QDate(2024, 1, 6), "Autorização", 1234.5,
        1111.05, 123.45, -1, "DR. HOUSE", "VENDEDOR DOIS"},
    {"001.002.003.004.003", "52998224725", "SILVEIRA MARIA", QDate(2024, 1, 31), "Estorno", 10, 9,
        1, 9.8765, "DR. QUINN", "VENDEDOR UM"},
    {"001.002.003.004.004", "98765432100", "D'ÁVILA PEDRO", QDate(2024, 2, 1), "Autorização", 50,
        45, 5, -1, "DR. QUINN", "VENDEDOR UM"},
    {"001.002.003.004.005", "11122233396", "BRUNO LIMA", QDate(2024, 1, 4), "Autorização", 7, 6, 1,
        -1, "DR. HOUSE", "VENDEDOR UM"},
};

class ConsultaTest : public ::testing::Test
{
protected:
    // The arguments are cleared before the windows are created, so that creation sees none.
    void SetUp() override
    {
        TDm::SetArguments({});
        CriaJanelas();
        db::TTable *t = Dm->TbAutorizacoes;
        for (const Linha &l : kLinhas) {
            t->Append();
            t->FieldByName("Nro_Autorizacao")->SetAsString(QString::fromUtf8(l.nro));
            t->FieldByName("Cupom_Fiscal")->SetAsString(QStringLiteral("000123"));
            t->FieldByName("CPF_Paciente")->SetAsString(QString::fromUtf8(l.cpf));
            t->FieldByName("Nome_Paciente")->SetAsString(QString::fromUtf8(l.nome));
            t->FieldByName("Data_Autorizacao")->SetAsDate(l.data);
            t->FieldByName("Tipo")->SetAsString(QString::fromUtf8(l.tipo));
            t->FieldByName("EAN")->SetAsString(QStringLiteral("7891000100103"));
            t->FieldByName("Medicamento")->SetAsString(QStringLiteral("LOSARTANA 50MG"));
            t->FieldByName("Qtd_Autorizada")->SetAsInteger(30);
            t->FieldByName("Valor_Apresentacao")->SetAsCurrency(Currency::FromDouble(l.apres));
            t->FieldByName("Valor_MS")->SetAsCurrency(Currency::FromDouble(l.ms));
            t->FieldByName("Valor_Paciente")->SetAsCurrency(Currency::FromDouble(l.pac));
            if (l.estorno >= 0)
                t->FieldByName("Valor_Estorno_MS")->SetAsCurrency(Currency::FromDouble(l.estorno));
            t->FieldByName("Nome_Medico")->SetAsString(QString::fromUtf8(l.medico));
            t->FieldByName("Nome_Vendedor")->SetAsString(QString::fromUtf8(l.vendedor));
            // Every row gets a prescription date two days before its authorisation date.
            t->FieldByName("Data_Prescricao")->SetAsDate(l.data.addDays(-2));
            t->Post();
        }
    }
    void TearDown() override
    {
        // Hooks are cleared first, since their lambdas capture the ended test's locals.
        ui::ClearModalHooks();
        DestroiJanelas();
        TDm::ResetArguments();
    }

    // Moves the shared table to the row of a patient.
    void vaiPara(const QString &nome)
    {
        // ASSERT in a void helper returns only from the helper, so the calling test goes on after
        // a failed move.
        ASSERT_TRUE(Dm->TbAutorizacoes->Locate(QStringLiteral("Nome_Paciente"), nome));
    }

    QString nomeAtual() const { return Dm->TbAutorizacoesNome_Paciente->AsString(); }

    TempProgramFolder folder;
};

} // namespace consulta_test
