/*
 * Builds the shared fixtures of the NFC-e tests. A test PKI is generated once per process on the
 * first call to TestPki and written as PEM files into a temporary folder. A Station makes a
 * program folder whose Certificados folder holds the signer's PKCS#12 file. A Component is
 * configured for NFC-e homologation in RS with that signer's serial, the same password and the
 * station's folders. AddSampleNote appends a two-item note whose product total, note total and
 * payment all match.
 */
#include "tests/nfe/NFeTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace nfetest {

QString SchemasDir()
{
    // TRAMELA_BINARY_DIR is pasted into the literal at compile time, so the schema path is fixed
    // by the build.
    return QStringLiteral(TRAMELA_BINARY_DIR "/Schemas");
}

QString Pki::caPem() const
{
    // These getters only join a name to dir. The files exist once TestPki has written them.
    return QDir(dir).filePath(QStringLiteral("ca.pem"));
}
QString Pki::serverPem() const
{
    return QDir(dir).filePath(QStringLiteral("server.pem"));
}
QString Pki::serverKeyPem() const
{
    return QDir(dir).filePath(QStringLiteral("server-key.pem"));
}

const Pki &TestPki()
{
    // The folder is declared before pki, so it is constructed first and destroyed last, and the
    // PEM files stay in place for as long as pki lives.
    static QTemporaryDir folder;
    // A function-local static set by a lambda runs once, even when tests call it from several
    // places. Key generation is paid for only once per run.
    static Pki pki = [] {
        Pki p;
        p.dir = folder.path();
        p.ca = testing_support::MakeTestCA(QStringLiteral("AC Tramela Testes"));
        testing_support::TestCertOptions signer;
        signer.commonName = QStringLiteral("FARMACIA TESTE LTDA:11222333000181");
        // The fixed serial is what Component's NumeroSerie reads back through SerialHex, so both
        // sides pick the same certificate.
        signer.serial = 0x1A2B3C4D5E6F;
        p.signer = testing_support::MakeTestCert(*p.ca, signer);
        testing_support::TestCertOptions server;
        server.commonName = QStringLiteral("127.0.0.1");
        server.server = true;
        p.server = testing_support::MakeTestCert(*p.ca, server);
        // p.dir is set before any of these writes, because every PEM path is built from it.
        p.ca->WriteCertPem(p.caPem());
        p.server->WriteCertPem(p.serverPem());
        p.server->WriteKeyPem(p.serverKeyPem());
        // The signer's PEM paths are built inline because Pki has no getters for them.
        p.signer->WriteCertPem(QDir(p.dir).filePath(QStringLiteral("signer.pem")));
        p.signer->WriteKeyPem(QDir(p.dir).filePath(QStringLiteral("signer-key.pem")));
        return p;
    }();
    return pki;
}

Station::Station()
{
    // The Certificados folder is created before the PKCS#12 file is written into it.
    QDir(m_folder.Path()).mkpath(QStringLiteral("Certificados"));
    const Pki &pki = TestPki();
    // The signer is bundled with its CA under kSenha, the same password that Component puts in its
    // certificate settings.
    testing_support::WriteFile(QDir(Certificados()).filePath(QStringLiteral("farmacia.pfx")),
        testing_support::MakePkcs12(
            *pki.signer, pki.ca.get(), kSenha, QStringLiteral("Farmácia Teste")));
}

QString Station::File(const QString &name) const
{
    // The name is resolved against the station folder, and whether the file exists is not checked.
    return QDir(m_folder.Path()).filePath(name);
}

QString Station::Certificados() const
{
    return File(QStringLiteral("Certificados"));
}

Component::Component(const Station &station, nfe::TpcnVersaoDF versao)
{
    using namespace nfe;
    ApplyDesignSettings(&nfe, &danfe);
    TConfiguracoes &c = nfe.Configuracoes;
    // The certificate is chosen by serial, so this value must match the signer stored in the
    // Station's PKCS#12 file.
    c.Certificados.NumeroSerie = TestPki().signer->SerialHex();
    c.Certificados.Senha = kSenha;
    c.WebServices.Ambiente = taHomologacao;
    c.Geral.IdCSC = QStringLiteral("000001");
    c.Geral.CSC = kCSC;
    c.WebServices.UF = QStringLiteral("RS");
    c.Geral.ModeloDF = moNFCe;
    c.Geral.VersaoDF = versao;
    c.Arquivos.PathSchemas = SchemasDir();
    c.WebServices.Salvar = false;
    c.Arquivos.PathSalvar = station.File(QStringLiteral("tmp")) + QStringLiteral("Tramela\\");
    // Notes, events and inutilizations all share the station's Xml folder, split by month.
    c.Arquivos.PathNFe = station.Path() + QStringLiteral("/Xml/");
    c.Arquivos.PathEvento = c.Arquivos.PathNFe;
    c.Arquivos.PathInu = c.Arquivos.PathNFe;
    c.Arquivos.SepararPorMes = true;
    danfe.PathPDF = station.Path() + QStringLiteral("/PDF/");
    danfe.Sistema = QStringLiteral("Tramela - Sistema de Farmácia Popular");
    danfe.Site = QStringLiteral("www.tramela.com.br");
}

nfe::TNotaFiscal &AddSampleNote(nfe::TNFe &component, int nNF)
{
    using namespace nfe;
    // The note is appended to the component's list, and the returned reference points into that
    // list.
    TNotaFiscal &nota = component.NotasFiscais.Add();
    TNFeDados &n = nota.NFe;
    n.Ide.natOp = QStringLiteral("VENDA CONSUMIDOR");
    n.Ide.indPag = ipVista;
    n.Ide.modelo = 65;
    n.Ide.serie = 1;
    n.Ide.nNF = nNF;
    n.Ide.dEmi = QDateTime::currentDateTime();
    n.Ide.tpNF = tnSaida;
    n.Ide.idDest = doInterna;
    n.Ide.cMunFG = 4314902;
    n.Ide.cUF = UFtoCUF(QStringLiteral("RS"));
    n.Ide.tpImp = tiNFCe;
    n.Ide.tpEmis = teNormal;
    n.Ide.tpAmb = taHomologacao;
    n.Ide.finNFe = fnNormal;
    n.Ide.indFinal = cfConsumidorFinal;
    n.Ide.indPres = pcPresencial;
    n.Ide.verProc = QStringLiteral("Tramela 1.0.0");

    n.Emit.CNPJCPF = QStringLiteral("11222333000181");
    n.Emit.IE = QStringLiteral("0960123456");
    n.Emit.xNome = QStringLiteral("FARMÁCIA TESTE LTDA");
    n.Emit.xFant = QStringLiteral("FARMÁCIA POPULAR TESTE");
    n.Emit.CRT = crtSimplesNacional;
    n.Emit.EnderEmit.xLgr = QStringLiteral("RUA DOS ANDRADAS");
    n.Emit.EnderEmit.nro = QStringLiteral("0");
    n.Emit.EnderEmit.xBairro = QStringLiteral("CENTRO HISTÓRICO");
    n.Emit.EnderEmit.cMun = 4314902;
    n.Emit.EnderEmit.xMun = QStringLiteral("PORTO ALEGRE");
    n.Emit.EnderEmit.UF = QStringLiteral("RS");
    n.Emit.EnderEmit.CEP = 90020000;
    n.Emit.EnderEmit.fone = QStringLiteral("5132223333");
    n.Emit.EnderEmit.cPais = 1058;
    n.Emit.EnderEmit.xPais = QStringLiteral("BRASIL");

    n.Dest.CNPJCPF = QStringLiteral("12345678909");
    n.Dest.xNome = QStringLiteral("MARIA DA SILVA");
    n.Dest.indIEDest = inNaoContribuinte;
    n.Dest.EnderDest.cPais = 1058;
    n.Dest.EnderDest.xPais = QStringLiteral("BRASIL");

    struct Item
    {
        const char *ean;
        const char *nome;
        const char *ncm;
        const char *cest;
        double valor;
    };
    const Item items[] = {
        {"7891000100103", "DIPIRONA SÓDICA 500MG 10 COMPRIMIDOS", "30049069", "1300400",
            8.50 + 1.30},
        {"7896025001046", "", "", "", 12.34},
    };
    double total = 0;
    int count = 0;
    for (const Item &it : items) {
        TDetItem &det = n.Det.New();
        TProd &p = det.Prod;
        p.nItem = ++count;
        p.cProd = p.cEAN = p.cEANTrib = QLatin1String(it.ean);
        // An empty name, NCM or CEST falls back to a default. For example, the second item becomes
        // "MEDICAMENTO EAN 7896025001046" with the first item's NCM and CEST.
        p.xProd = *it.nome ? QString::fromUtf8(it.nome)
                           : QStringLiteral("MEDICAMENTO EAN ") + QLatin1String(it.ean);
        p.NCM = *it.ncm ? QLatin1String(it.ncm) : QStringLiteral("30049069");
        p.CEST = *it.cest ? QLatin1String(it.cest) : QStringLiteral("1300400");
        p.CFOP = QStringLiteral("5405");
        p.uCom = p.uTrib = QStringLiteral("UN");
        p.qCom = p.qTrib = 1;
        p.vUnCom = p.vUnTrib = it.valor;
        p.vProd = Currency::FromDouble(it.valor);
        p.IndTot = itSomaTotalNFe;
        det.Imposto.ICMS.orig = oeNacional;
        det.Imposto.ICMS.CSOSN = csosn500;
        det.Imposto.PIS.CST = pis04;
        det.Imposto.COFINS.CST = cof04;
        total += it.valor;
    }
    // The same running total fills the products total, the note total and the single cash payment,
    // so the three agree.
    n.Total.ICMSTot.vProd = Currency::FromDouble(total);
    n.Total.ICMSTot.vNF = Currency::FromDouble(total);
    n.Transp.modFrete = mfSemFrete;
    TPagItem &pag = n.pag.New();
    pag.tPag = fpDinheiro;
    pag.vPag = Currency::FromDouble(total);
    return nota;
}

QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives an empty array, which cannot be told apart from an empty
    // file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace nfetest
