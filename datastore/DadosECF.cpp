// Fiscal-printer set-up from the settings record, and the printer's state
// as a Portuguese name.
#include "datastore/Dados.h"

#include "platform/db/Field.h"
#include "platform/ecf/ECF.h"

namespace {

// Indexed by ecf::TACBrECFEstado. "Nao Fiscal" is written without the
// accent on purpose, unlike the model name "Não Fiscal".
const QString EstadosECF[] = {
    QStringLiteral("Não Inicializada"),
    QStringLiteral("Desconhecido"),
    QStringLiteral("Livre"),
    QStringLiteral("Venda"),
    QStringLiteral("Pagamento"),
    QStringLiteral("Relatório"),
    QStringLiteral("Bloqueada"),
    QStringLiteral("Requer Z"),
    QStringLiteral("Requer X"),
    QStringLiteral("Nao Fiscal"),
};

} // namespace

void TDm::ConfiguraECF()
{
    // Releasing the port first lets the model and the port change.
    ECF->Desativar();

    // Exact, case-sensitive names; any other text keeps the current model.
    const QString modelo = TbConfigModelo_ECF->AsString();
    if (modelo == QLatin1String("Bematech"))
        ECF->SetModelo(ecf::ecfBematech);
    else if (modelo == QLatin1String("Daruma"))
        ECF->SetModelo(ecf::ecfDaruma);
    else if (modelo == QLatin1String("Epson"))
        ECF->SetModelo(ecf::ecfEpson);
    else if (modelo == QLatin1String("Elgin"))
        ECF->SetModelo(ecf::ecfFiscNET);
    else if (modelo == QLatin1String("Sweda"))
        ECF->SetModelo(ecf::ecfSweda);
    else if (modelo == QStringLiteral("Não Fiscal"))
        ECF->SetModelo(ecf::ecfNaoFiscal);

    ECF->SetPorta(TbConfigPorta_ECF->AsString());

    const int baud = TbConfigBaud_Rate_ECF->AsInteger();
    if (baud != 0)
        ECF->Device().SetBaud(baud);
}

QString TDm::EstadoECF()
{
    try {
        const int estado = int(ECF->Estado());
        if (estado >= 0 && estado < int(std::size(EstadosECF)))
            return EstadosECF[estado];
    } catch (...) { }
    return QStringLiteral("Falha ao ler");
}
