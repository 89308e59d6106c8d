#pragma once
// The content of one NF-e/NFC-e, group by group, with the layout's names.
// What the program does not fill keeps the defaults below (or is chosen
// when the XML is made: cNF, cDV, the access key).
#include "platform/db/Currency.h"
#include "platform/nfe/NFeTypes.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace nfe {

// A list whose New() appends an item and returns it for filling.
template <class T> class TColecao
{
public:
    T &New()
    {
        m_items.append(T());
        return m_items.last();
    }
    void Clear() { m_items.clear(); }
    int Count() const { return int(m_items.size()); }
    bool isEmpty() const { return m_items.isEmpty(); }
    T &operator[](int index) { return m_items[index]; }
    const T &operator[](int index) const { return m_items[index]; }
    T &Items(int index) { return m_items[index]; }
    auto begin() { return m_items.begin(); }
    auto end() { return m_items.end(); }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    QList<T> m_items;
};

struct TInfNFe
{
    QString ID; // "NFe" + access key, set when the XML is made
    TpcnVersaoDF Versao = ve400;
};

struct TIde
{
    int cUF = 0;
    int cNF = 0; // 0: a random code is drawn when the XML is made
    QString natOp;
    TpcnIndicadorPagamento indPag = ipVista; // layout 3.10 only
    int modelo = 65;
    int serie = 1;
    int nNF = 0;
    QDateTime dEmi; // issue date and time (local, written with its offset)
    QDateTime dSaiEnt; // not written for model 65
    TpcnTipoNFe tpNF = tnSaida;
    TpcnDestinoOperacao idDest = doInterna;
    int cMunFG = 0;
    TpcnTipoImpressao tpImp = tiNFCe;
    TpcnTipoEmissao tpEmis = teNormal;
    int cDV = 0; // set with the key
    TpcnTipoAmbiente tpAmb = taHomologacao;
    TpcnFinalidadeNFe finNFe = fnNormal;
    TpcnConsumidorFinal indFinal = cfConsumidorFinal;
    TpcnPresencaComprador indPres = pcPresencial;
    TpcnProcessoEmissao procEmi = peAplicativoContribuinte;
    QString verProc;
    QDateTime dhCont; // contingency entry, with xJust
    QString xJust;
};

struct TEndereco
{
    QString xLgr;
    QString nro;
    QString xCpl;
    QString xBairro;
    int cMun = 0;
    QString xMun;
    QString UF;
    int CEP = 0;
    int cPais = 1058;
    QString xPais = QStringLiteral("BRASIL");
    QString fone;
};

struct TEmit
{
    QString CNPJCPF;
    QString xNome;
    QString xFant;
    TEndereco EnderEmit;
    QString IE;
    QString IEST;
    QString IM;
    QString CNAE;
    TpcnCRT CRT = crtSimplesNacional;
};

struct TDest
{
    QString CNPJCPF;
    QString idEstrangeiro;
    QString xNome;
    TEndereco EnderDest; // written only when xLgr is filled
    TpcnindIEDest indIEDest = inNaoContribuinte;
    QString IE;
    QString ISUF;
    QString IM;
    QString email;
};

// Delivery place; written only when xLgr is filled.
struct TEntrega
{
    QString CNPJCPF;
    QString xLgr;
    QString nro;
    QString xCpl;
    QString xBairro;
    int cMun = 0;
    QString xMun;
    QString UF;
};

struct TProd
{
    int nItem = 0;
    QString cProd;
    QString cEAN;
    QString xProd;
    QString NCM;
    QString CEST;
    QString EXTIPI;
    QString CFOP;
    QString uCom;
    double qCom = 0;
    double vUnCom = 0;
    Currency vProd;
    QString cEANTrib;
    QString uTrib;
    double qTrib = 0;
    double vUnTrib = 0;
    Currency vFrete;
    Currency vSeg;
    Currency vDesc;
    Currency vOutro;
    TpcnIndicadorTotal IndTot = itSomaTotalNFe;
};

struct TICMS
{
    TpcnOrigemMercadoria orig = oeNacional;
    TpcnCSOSNIcms CSOSN = csosn500;
    Currency vBCSTRet;
    double pST = 0;
    Currency vICMSSTRet;
};

struct TPIS
{
    TpcnCstPis CST = pis04;
};

struct TCOFINS
{
    TpcnCstCofins CST = cof04;
};

struct TImposto
{
    Currency vTotTrib;
    TICMS ICMS;
    TPIS PIS;
    TCOFINS COFINS;
};

struct TDetItem
{
    TProd Prod;
    TImposto Imposto;
    QString infAdProd;
};

struct TICMSTot
{
    Currency vBC;
    Currency vICMS;
    Currency vICMSDeson;
    Currency vFCP;
    Currency vBCST;
    Currency vST;
    Currency vFCPST;
    Currency vFCPSTRet;
    Currency vProd;
    Currency vFrete;
    Currency vSeg;
    Currency vDesc;
    Currency vII;
    Currency vIPI;
    Currency vIPIDevol;
    Currency vPIS;
    Currency vCOFINS;
    Currency vOutro;
    Currency vNF;
    Currency vTotTrib;
};

// Service taxes; written only when some value is not zero.
struct TISSQNtot
{
    Currency vServ;
    Currency vBC;
    Currency vISS;
    Currency vPIS;
    Currency vCOFINS;
};

// Retained taxes; written only when some value is not zero.
struct TRetTrib
{
    Currency vRetPIS;
    Currency vRetCOFINS;
    Currency vRetCSLL;
    Currency vBCIRRF;
    Currency vIRRF;
    Currency vBCRetPrev;
    Currency vRetPrev;
};

struct TTotal
{
    TICMSTot ICMSTot;
    TISSQNtot ISSQNtot;
    TRetTrib retTrib;
};

struct TTransp
{
    TpcnModalidadeFrete modFrete = mfSemFrete;
};

// Invoice of the billing group; written only when something is filled.
struct TFat
{
    QString nFat;
    Currency vOrig;
    Currency vDesc;
    Currency vLiq;
};

struct TCobr
{
    TFat Fat;
};

struct TPagItem
{
    TpcnIndicadorPagamento indPag = ipNenhum; // layout 4.00, written when set
    TpcnFormaPagamento tPag = fpDinheiro;
    Currency vPag;
};

struct TInfAdic
{
    QString infAdFisco;
    QString infCpl;
};

// Export group; written only when UFembarq is filled.
struct TExporta
{
    QString UFembarq;
    QString xLocEmbarq;
    QString xLocDespacho;
};

// Purchase group; written only when something is filled.
struct TCompra
{
    QString xNEmp;
    QString xPed;
    QString xCont;
};

struct TInfNFeSupl
{
    QString qrCode;
    QString urlChave;
};

// The authority's answer for the note (protNFe/infProt).
struct TProcNFe
{
    TpcnTipoAmbiente tpAmb = taHomologacao;
    QString verAplic;
    QString chNFe;
    QDateTime dhRecbto;
    QString nProt;
    QString digVal;
    int cStat = 0;
    QString xMotivo;
};

struct TNFeDados
{
    TInfNFe infNFe;
    TIde Ide;
    TEmit Emit;
    TDest Dest;
    TEntrega Entrega;
    TColecao<TDetItem> Det;
    TTotal Total;
    TTransp Transp;
    TCobr Cobr;
    TColecao<TPagItem> pag;
    Currency vTroco;
    TInfAdic InfAdic;
    TExporta exporta;
    TCompra compra;
    TInfNFeSupl infNFeSupl;
    TProcNFe procNFe;
};

} // namespace nfe
