// Fiscal-printer set-up from the settings record, and the printer's state
// as a Portuguese name.
#include "datastore/Dados.h"

#include "platform/db/Field.h"
#include "platform/ecf/ECF.h"
#include "platform/ecf/TextDriver.h"

#include <QRegularExpression>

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

    // Documents are headed by this pharmacy, as its settings say now.
    ECF->SetMemoParams(ecf::TTextDriver::LayoutPadrao(CabecalhoECF()));
}

namespace {

QString digitos(const QString &texto)
{
    QString d = texto;
    d.remove(QRegularExpression(QStringLiteral("[^0-9]")));
    return d;
}

// Joins the parts that are not blank with the heading's separator.
QString junta(std::initializer_list<QString> partes)
{
    QStringList cheias;
    for (const QString &p : partes)
        if (!p.trimmed().isEmpty())
            cheias.append(p.trimmed());
    return cheias.join(QStringLiteral("  -  "));
}

} // namespace

QStringList TDm::CabecalhoECF()
{
    const auto texto = [](db::TField *campo) { return campo->AsString().trimmed(); };
    QStringList linhas;
    const QString razao = texto(TbConfigRazao_Social_Farmacia);
    const QString fantasia = texto(TbConfigNome_Fantasia);
    linhas.append(razao);
    if (fantasia.compare(razao, Qt::CaseInsensitive) != 0)
        linhas.append(fantasia);
    linhas.append(junta({texto(TbConfigEndereco), texto(TbConfigBairro)}));

    QString cep = texto(TbConfigCEP);
    if (const QString d = digitos(cep); d.size() == 8)
        cep = d.left(5) + QLatin1Char('-') + d.mid(5);
    linhas.append(junta({texto(TbConfigCidade), texto(TbConfigUF), cep}));

    QString cnpj = texto(TbConfigCNPJ_Farmacia);
    if (const QString d = digitos(cnpj); d.size() == 14)
        cnpj = QStringLiteral("%1.%2.%3/%4-%5")
                   .arg(d.left(2), d.mid(2, 3), d.mid(5, 3), d.mid(8, 4), d.mid(12, 2));
    const QString ie = texto(TbConfigIE);
    QStringList documentos;
    if (!cnpj.isEmpty())
        documentos.append(QStringLiteral("CNPJ: ") + cnpj);
    if (!ie.isEmpty())
        documentos.append(QStringLiteral("IE: ") + ie);
    linhas.append(documentos.join(QStringLiteral("  ")));

    linhas.removeAll(QString());
    return linhas;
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
