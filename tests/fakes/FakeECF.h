#pragma once
// A scripted fiscal printer for tests that must make the printer fail at a
// given command: installed on a TECF, every activation gets a driver that
// records the calls (with their arguments) and raises where the script
// says. The script outlives the drivers, so a test reads it after the
// component has been deactivated.
#include "platform/ecf/Driver.h"
#include "platform/ecf/ECF.h"

#include <QMap>
#include <QPair>
#include <QStringList>
#include <memory>

namespace testing_support {

struct FakeECFScript
{
    // Every call, in order: "Ativar", "AbreCupom(||,0)", "VendeItem(789|...)".
    QStringList chamadas;
    // Operation name -> (call number that fails, message). The numbering is
    // 1-based and counts calls of that operation only.
    QMap<QString, QPair<int, QString>> falhas;
    QMap<QString, int> contagem;

    ecf::TACBrECFEstado estado = ecf::estLivre;
    QString numCupom = QStringLiteral("000001");
    QList<ecf::TFormaPagamento> formas;
    QList<ecf::TRelatorioGerencial> relatorios;

    // What each activation was given.
    QList<ecf::TACBrECFModelo> modelos;
    QList<ecf::TConexao> conexoes;
    int ativos = 0; // drivers holding the port right now

    // Names of the calls without their arguments.
    QStringList Operacoes() const;
};

class FakeECF
{
public:
    // Installs itself as the driver factory of `ecf`.
    explicit FakeECF(ecf::TECF &ecf);
    // Deactivates the component and restores its built-in drivers.
    ~FakeECF();

    // The `vez`-th call of `operacao` raises ecf::EECFError(mensagem).
    FakeECF &FalhaEm(const QString &operacao, const QString &mensagem, int vez = 1);

    FakeECFScript &Script() { return *m_script; }
    const QStringList &Chamadas() const { return m_script->chamadas; }
    QStringList Operacoes() const { return m_script->Operacoes(); }
    bool PortaLivre() const { return m_script->ativos == 0; }

private:
    ecf::TECF &m_ecf;
    std::shared_ptr<FakeECFScript> m_script;
};

} // namespace testing_support
