#pragma once
// Codes of the NF-e/NFC-e layout as named enumerations, the states' IBGE
// codes and the small text formats the layout uses. Enumerations whose XML
// code is a number carry that number as their value.
#include "platform/sys/Exception.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace nfe {

// Failure of the NFC-e component (build, signature, validation, service,
// printing). The message is a Portuguese sentence for the operator.
class ENFeException : public sys::Exception
{
public:
    using sys::Exception::Exception;
};

// The send got no answer and neither did the query of the notes' situation:
// whether the authority authorised them is unknown.
class ENFeSituacaoDesconhecida : public ENFeException
{
public:
    ENFeSituacaoDesconhecida(const QString &message, const QStringList &chaves)
        : ENFeException(message)
        , m_chaves(chaves)
    { }
    // Access keys of the notes whose situation is unknown.
    QStringList Chaves() const { return m_chaves; }

private:
    QStringList m_chaves;
};

enum TpcnTipoAmbiente { taProducao = 1, taHomologacao = 2 };
enum TpcnModeloDF { moNFe = 55, moNFCe = 65 };
enum TpcnVersaoDF { ve310, ve400 };
enum TpcnIndicadorPagamento { ipVista = 0, ipPrazo = 1, ipOutras = 2, ipNenhum = -1 };
enum TpcnTipoNFe { tnEntrada = 0, tnSaida = 1 };
enum TpcnDestinoOperacao { doInterna = 1, doInterestadual = 2, doExterior = 3 };
enum TpcnTipoImpressao {
    tiSemGeracao = 0,
    tiRetrato = 1,
    tiPaisagem = 2,
    tiSimplificado = 3,
    tiNFCe = 4,
    tiMsgEletronica = 5
};
enum TpcnTipoEmissao {
    teNormal = 1,
    teContingencia = 2,
    teSCAN = 3,
    teDPEC = 4,
    teFSDA = 5,
    teSVCAN = 6,
    teSVCRS = 7,
    teOffLine = 9
};
enum TpcnFinalidadeNFe { fnNormal = 1, fnComplementar = 2, fnAjuste = 3, fnDevolucao = 4 };
enum TpcnConsumidorFinal { cfNao = 0, cfConsumidorFinal = 1 };
enum TpcnPresencaComprador {
    pcNao = 0,
    pcPresencial = 1,
    pcInternet = 2,
    pcTeleatendimento = 3,
    pcEntregaDomicilio = 4,
    pcPresencialForaEstabelecimento = 5,
    pcOutros = 9
};
enum TpcnProcessoEmissao {
    peAplicativoContribuinte = 0,
    peAvulsaFisco = 1,
    peAvulsaContribuinte = 2,
    peContribuinteAplicativoFisco = 3
};
enum TpcnCRT {
    crtSimplesNacional = 1,
    crtSimplesExcessoReceita = 2,
    crtRegimeNormal = 3,
    crtMEI = 4
};
enum TpcnindIEDest { inContribuinte = 1, inIsento = 2, inNaoContribuinte = 9 };
enum TpcnIndicadorTotal { itNaoSomaTotalNFe = 0, itSomaTotalNFe = 1 };
enum TpcnOrigemMercadoria {
    oeNacional = 0,
    oeEstrangeiraImportacaoDireta = 1,
    oeEstrangeiraAdquiridaBrasil = 2,
    oeNacionalConteudoImportacaoSuperior40 = 3,
    oeNacionalProcessosBasicos = 4,
    oeNacionalConteudoImportacaoInferiorIgual40 = 5,
    oeEstrangeiraImportacaoDiretaSemSimilar = 6,
    oeEstrangeiraAdquiridaBrasilSemSimilar = 7,
    oeNacionalConteudoImportacaoSuperior70 = 8
};
// Only the simple-taxation codes a retail sale of medicines uses.
enum TpcnCSOSNIcms {
    csosnVazio = 0,
    csosn102 = 102,
    csosn103 = 103,
    csosn300 = 300,
    csosn400 = 400,
    csosn500 = 500
};
// PIS and COFINS situations without a tax value (the "not taxed" group).
enum TpcnCstPis { pis04 = 4, pis05 = 5, pis06 = 6, pis07 = 7, pis08 = 8, pis09 = 9 };
enum TpcnCstCofins { cof04 = 4, cof05 = 5, cof06 = 6, cof07 = 7, cof08 = 8, cof09 = 9 };
enum TpcnModalidadeFrete {
    mfContaEmitente = 0,
    mfContaDestinatario = 1,
    mfContaTerceiros = 2,
    mfProprioRemetente = 3,
    mfProprioDestinatario = 4,
    mfSemFrete = 9
};
enum TpcnFormaPagamento {
    fpDinheiro = 1,
    fpCheque = 2,
    fpCartaoCredito = 3,
    fpCartaoDebito = 4,
    fpCreditoLoja = 5,
    fpValeAlimentacao = 10,
    fpValeRefeicao = 11,
    fpValePresente = 12,
    fpValeCombustivel = 13,
    fpSemPagamento = 90,
    fpOutro = 99
};

// IBGE code of a state abbreviation ("RS" -> 43), -1 when unknown.
int UFtoCUF(const QString &uf);
// Abbreviation of an IBGE state code (43 -> "RS"), empty when unknown.
QString CUFtoUF(int cUF);

// "4.00" / "3.10".
QString VersaoDFToStr(TpcnVersaoDF versao);

// Layout date-time with the local offset: "2025-03-05T10:20:30-03:00".
QString DateTimeTZ(const QDateTime &dateTime);

// Decimal with a dot and exactly `decimals` places ("12.30").
QString FormatDec(double value, int decimals);
// Decimal with a dot, at least `minDecimals` and at most `maxDecimals`
// places, trailing zeros dropped ("12.345", "12.30").
QString FormatDecVar(double value, int minDecimals, int maxDecimals);

// Keeps the digits of a text ("11.222.333/0001-81" -> "11222333000181").
QString OnlyDigits(const QString &text);

} // namespace nfe
