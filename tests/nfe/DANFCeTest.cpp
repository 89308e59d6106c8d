// The DANFC-e: a PDF whose text is read back with pdftotext, a PNG for
// review whose QR code is decoded again, the printer errors, and the whole
// road of a sale against the fake authority: build, sign, validate, send,
// file by month and print.
#include "platform/nfe/ChaveAcesso.h"
#include "tests/fakes/FakePrinters.h"
#include "tests/fakes/FakeSefaz.h"
#include "tests/nfe/NFeTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "tests/support/Fixtures.h"

using namespace nfe;
using namespace nfetest;

namespace {

QString run(const QString &program, const QStringList &args, int *exitCode = nullptr)
{
    // Hands the call to testing_support::RunTool and returns the tool's output; when exitCode is
    // given the tool's exit status lands there, and callers that pass nothing ignore it.
    return testing_support::RunTool(program, args, exitCode);
}

// A signed note with the authority's protocol, as after an authorised send.
TNotaFiscal &authorisedNote(Component &c)
{
    // Number 42 and a fixed emission time make the printed number line, the date and the PDF month
    // folder predictable, so the tests below can assert them literally.
    TNotaFiscal &nota = AddSampleNote(c.nfe, 42);
    nota.NFe.Ide.dEmi = QDateTime(QDate(2025, 3, 5), QTime(10, 20, 30));
    // The note is signed before the protocol fields are filled, the same order as a real
    // authorised send; the protocol values are then set by hand instead of coming from a service.
    nota.Assinar();
    nota.NFe.procNFe.nProt = QStringLiteral("143250000000042");
    nota.NFe.procNFe.dhRecbto = QDateTime(QDate(2025, 3, 5), QTime(10, 20, 31));
    // Status 100 is the one the send tests read as authorised; with nProt and dhRecbto set, the
    // receipt prints its protocol and authorisation-date lines.
    nota.NFe.procNFe.cStat = 100;
    return nota;
}

} // namespace

TEST(DANFCe, PdfHoldsEveryPartOfTheReceipt)
{
    Station station;
    Component c(station);
    TNotaFiscal &nota = authorisedNote(c);
    // The folder is given with a backslash separator while the assertion below looks under a
    // forward-slash path, so the component must turn the backslash form into a real subfolder.
    c.danfe.PathPDF = station.File(QStringLiteral("PDF\\202503"));
    // Printing goes through the note list, not through the DANFE object directly; the file is
    // expected as <key>-nfe.pdf inside PathPDF.
    c.nfe.NotasFiscais.ImprimirPDF();

    const QString pdf
        = station.File(QStringLiteral("PDF/202503/")) + nota.Chave() + QStringLiteral("-nfe.pdf");
    ASSERT_TRUE(QFileInfo::exists(pdf));
    // Canonical paths are compared because ArquivoPDF may spell the same file differently;
    // canonicalFilePath is only meaningful here because the file was asserted to exist.
    EXPECT_EQ(
        QFileInfo(c.danfe.ArquivoPDF()).canonicalFilePath(), QFileInfo(pdf).canonicalFilePath());
    int rc = -1;
    // -layout keeps each receipt column on its own line, and "-" sends the text to standard
    // output, which run returns.
    const QString text = run(
        QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}, &rc);
    ASSERT_EQ(rc, 0) << text.toStdString();
    // simplified collapses the runs of spaces that layout mode leaves, so each expected fragment
    // matches with single spaces only.
    const QString flat = text.simplified();
    // The two item totals add up as 9,80 + 12,34 = 22,14, which must show as both the total and
    // the amount paid; the key is expected in the grouping FormatarChave produces.
    const QStringList expected = {
        QStringLiteral("FARMÁCIA TESTE LTDA"),
        QStringLiteral("CNPJ: 11.222.333/0001-81 IE: 0960123456"),
        QStringLiteral("RUA DOS ANDRADAS, 0, CENTRO HISTÓRICO, PORTO ALEGRE - RS"),
        QStringLiteral("Documento Auxiliar da Nota Fiscal de Consumidor Eletrônica"),
        QStringLiteral("001 7891000100103 DIPIRONA SÓDICA 500MG 10 COMPRIMIDOS"),
        QStringLiteral("1,00 UN x 9,80 9,80"),
        QStringLiteral("002 7896025001046 MEDICAMENTO EAN 7896025001046"),
        QStringLiteral("1,00 UN x 12,34 12,34"),
        QStringLiteral("Qtde. total de itens 2"),
        QStringLiteral("Valor total R$ 22,14"),
        QStringLiteral("Valor a Pagar R$ 22,14"),
        QStringLiteral("FORMA PAGAMENTO VALOR PAGO R$"),
        QStringLiteral("Dinheiro 22,14"),
        QStringLiteral("Consulte pela Chave de Acesso em"),
        QStringLiteral("www.sefaz.rs.gov.br/nfce/consulta"),
        FormatarChave(nota.Chave()),
        QStringLiteral("CONSUMIDOR - CPF 123.456.789-09 - MARIA DA SILVA"),
        QStringLiteral("NFC-e nº 000000042 Série 001 05/03/2025 10:20:30"),
        QStringLiteral("Protocolo de autorização: 143250000000042"),
        QStringLiteral("Data de autorização: 05/03/2025 10:20:31"),
        QStringLiteral("EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL"),
        QStringLiteral("Tramela - Sistema de Farmácia Popular - www.tramela.com.br"),
    };
    // Each missing fragment is reported on its own with the whole text, so one run shows every
    // absent part.
    for (const QString &part : expected)
        EXPECT_TRUE(flat.contains(part)) << "missing: " << part.toStdString() << "\n"
                                         << text.toStdString();

    // One page, 80 mm wide.
    const QString info = run(QStringLiteral("pdfinfo"), {pdf});
    // The \b stops a count such as 10 from passing as 1.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\b"))))
        << info.toStdString();
    const auto size
        = QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts")).match(info);
    ASSERT_TRUE(size.hasMatch()) << info.toStdString();
    // A width of 80 mm in points is 80 / 25.4 * 72 ≈ 226.8, with one point of tolerance for
    // rounding in the PDF.
    EXPECT_NEAR(size.captured(1).toDouble(), 80 / 25.4 * 72, 1.0);
    // The page must be taller than it is wide, as a roll receipt grows with its content.
    EXPECT_GT(size.captured(2).toDouble(), size.captured(1).toDouble());
}

TEST(DANFCe, ConsumerNotIdentifiedAndProductionHaveTheirLines)
{
    Station station;
    Component c(station);
    // Both the component and the note are switched to production so the homologation warning has
    // no source left.
    c.nfe.Configuracoes.WebServices.Ambiente = taProducao;
    TNotaFiscal &nota = AddSampleNote(c.nfe, 9);
    nota.NFe.Ide.tpAmb = taProducao;
    // A default TDest leaves the note with no consumer at all, which must print the not-identified
    // line instead of a CPF and name.
    nota.NFe.Dest = TDest();
    nota.Assinar();
    // This note is signed but never given a protocol, so the authorisation line must be absent as
    // well.
    c.danfe.ImprimirDANFEPDF(&nota);
    const QString text
        = run(QStringLiteral("pdftotext"), {c.danfe.ArquivoPDF(), QStringLiteral("-")})
              .simplified();
    EXPECT_TRUE(text.contains(QStringLiteral("CONSUMIDOR NÃO IDENTIFICADO"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("HOMOLOGAÇÃO")));
    EXPECT_FALSE(text.contains(QStringLiteral("Protocolo de autorização")));
}

TEST(DANFCe, DANFCePngForReviewAndItsQrCodeScans)
{
    Station station;
    Component c(station);
    TNotaFiscal &nota = authorisedNote(c);
    // At 203 dpi an 80 mm roll is qRound(80 / 25.4 * 203) = qRound(639.37) = 639 pixels wide, and
    // one pixel of difference is allowed.
    const QImage image = c.danfe.Renderizar(nota, 203);
    ASSERT_FALSE(image.isNull());
    EXPECT_NEAR(image.width(), qRound(80 / 25.4 * 203), 1);
    // TRAMELA_REVIEW_DIR chooses where the review image is left; otherwise it goes to a review
    // folder under the current directory, which mkpath creates if needed.
    QString dir = qEnvironmentVariable("TRAMELA_REVIEW_DIR");
    if (dir.isEmpty())
        dir = QDir::current().filePath(QStringLiteral("review"));
    QDir().mkpath(dir);
    const QString png = QDir(dir).filePath(QStringLiteral("DANFCe.png"));
    ASSERT_TRUE(image.save(png));

    int rc = -1;
    const QString decoded
        = run(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), png}, &rc);
    // Output that begins with '<' is taken as zbarimg being absent, and the test is skipped
    // instead of failing.
    if (decoded.startsWith(QLatin1Char('<')))
        GTEST_SKIP() << "zbarimg (package zbar-tools) not installed";
    EXPECT_EQ(rc, 0);
    // The scanned text, without its trailing newline, must equal the note's qrCode exactly, so the
    // printed code carries the whole supplementary string.
    EXPECT_EQ(decoded.trimmed(), nota.NFe.infNFeSupl.qrCode);
}

TEST(DANFCe, MissingPrinterIsNamed)
{
    Station station;
    Component c(station);
    // The note is added to the list, and no fake printer list is set up, so the configured name
    // cannot be found.
    authorisedNote(c);
    c.danfe.Impressora = QStringLiteral("Bematech MP-4200 TH");
    try {
        // The error must quote the configured printer name as given.
        c.nfe.NotasFiscais.Imprimir();
        FAIL() << "printed on a printer that does not exist";
    } catch (const ENFeException &e) {
        EXPECT_EQ(e.Message(),
            QStringLiteral(
                "Impressora \"Bematech MP-4200 TH\" não encontrada para imprimir a NFC-e."));
    }
}

TEST(DANFCe, DesignSettingsOfTheDataModule)
{
    TNFe component;
    TDANFCe danfe;
    // The design settings link the two objects both ways, component.DANFE and danfe.ACBrNFe,
    // besides setting the values checked below.
    ApplyDesignSettings(&component, &danfe);
    const TConfiguracoes &c = component.Configuracoes;
    EXPECT_EQ(c.Geral.ModeloDF, moNFCe);
    EXPECT_EQ(c.Geral.FormatoAlerta, QStringLiteral("Campo:%DESCRICAO% - %MSG%"));
    EXPECT_FALSE(c.Geral.ValidarDigest);
    EXPECT_EQ(c.Geral.IdCSC, QStringLiteral("000001"));
    // Only the CSC's length is checked, not its content.
    EXPECT_EQ(c.Geral.CSC.size(), 36);
    EXPECT_TRUE(c.Arquivos.AdicionarLiteral);
    EXPECT_TRUE(c.Arquivos.EmissaoPathNFe);
    EXPECT_EQ(c.WebServices.UF, QStringLiteral("RS"));
    EXPECT_EQ(c.WebServices.AguardarConsultaRet, 15000);
    EXPECT_TRUE(c.WebServices.AjustaAguardaConsultaRet);
    EXPECT_EQ(c.WebServices.QuebradeLinha, QStringLiteral("|"));
    EXPECT_EQ(component.DANFE, &danfe);
    EXPECT_EQ(danfe.ACBrNFe, &component);
    EXPECT_EQ(danfe.TipoDANFE, tiNFCe);
    EXPECT_FALSE(danfe.MostraPreview);
    EXPECT_EQ(danfe.LarguraBobina, 280);
    EXPECT_DOUBLE_EQ(danfe.MargemDireita, 0.51);
    EXPECT_EQ(danfe.CasasDecimais.qCom, 2);
}

TEST(DANFCe, SaleRoadFromBuildToFiledXmlAndPrintedReceipt)
{
    // What the counter's NFC-e road does with the component, step by step.
    Station station;
    Component c(station);
    // The fake authority gets the server certificate and key, the CA and the v4.00 schemas, so it
    // can check each request it receives.
    testing_support::FakeSefaz sefaz(TestPki().serverPem(), TestPki().serverKeyPem(),
        TestPki().caPem(), SchemasDir() + QStringLiteral("/v4.00"));
    c.nfe.Configuracoes.WebServices.HostServico = sefaz.BaseUrl();
    c.nfe.Configuracoes.WebServices.ArquivoCA = TestPki().caPem();
    // The list is emptied so the only note sent is the one built here.
    c.nfe.NotasFiscais.Clear();
    const QString numero = QStringLiteral("42");
    AddSampleNote(c.nfe, numero.toInt());
    c.nfe.NotasFiscais.Assinar();
    c.nfe.NotasFiscais.Validar();
    // Signing and validation were already done above, so this call only sends batch 42 with the
    // same flags the synchronous send tests use.
    c.nfe.Enviar(numero, false, true, false);
    const QString cStat = QString::number(c.nfe.WebServices.Enviar.cStat);
    const QString chave = c.nfe.NotasFiscais.Items(0).NFe.procNFe.chNFe;
    const QString protocolo = c.nfe.NotasFiscais.Items(0).NFe.procNFe.nProt;
    const QDir xml(station.File(QStringLiteral("Xml")));
    // Each working file must exist after the send and is then deleted, as the counter's road does
    // once it is done with them.
    for (const QString &work : {chave + QStringLiteral("-nfe.xml"),
             numero + QStringLiteral("-env-lot.xml"), numero + QStringLiteral("-rec.xml")}) {
        ASSERT_TRUE(QFile::exists(xml.filePath(work))) << work.toStdString();
        QFile::remove(xml.filePath(work));
    }
    ASSERT_EQ(cStat, QStringLiteral("100"));
    EXPECT_EQ(protocolo, QStringLiteral("143250000000042"));
    // The month folder is yyyyMM of today, not of the note's date; the authorised note is copied
    // there from NFCe/ and then removed from NFCe/.
    const QString mes = QDate::currentDate().toString(QStringLiteral("yyyyMM"));
    xml.mkpath(mes);
    ASSERT_TRUE(
        QFile::copy(xml.filePath(QStringLiteral("NFCe/") + chave + QStringLiteral("-nfe.xml")),
            xml.filePath(mes + QLatin1Char('/') + chave + QStringLiteral("-nfe.xml"))));
    QFile::remove(xml.filePath(QStringLiteral("NFCe/") + chave + QStringLiteral("-nfe.xml")));
    // The PDF goes under the same month folder, created first.
    c.danfe.PathPDF = station.File(QStringLiteral("PDF/")) + mes;
    QDir().mkpath(c.danfe.PathPDF);
    c.nfe.NotasFiscais.ImprimirPDF();

    EXPECT_TRUE(QFile::exists(station.File(
        QStringLiteral("PDF/") + mes + QLatin1Char('/') + chave + QStringLiteral("-nfe.pdf"))));
    const QByteArray filed
        = ReadFile(xml.filePath(mes + QLatin1Char('/') + chave + QStringLiteral("-nfe.xml")));
    EXPECT_TRUE(filed.contains("<chNFe>" + chave.toLatin1() + "</chNFe>"));
    // With the working files deleted, the authorised note moved and the subfolders not listed by
    // QDir::Files, nothing may be left loose directly in Xml.
    EXPECT_EQ(xml.entryList(QDir::Files).size(), 0)
        << xml.entryList(QDir::Files).join(QLatin1Char(' ')).toStdString();
    // The fake authority found nothing wrong with the one request it got.
    EXPECT_TRUE(sefaz.Requests().first().problems.isEmpty());
}

TEST(DANFCe, PrintsOnTheNamedPrinterThroughThePrinterList)
{
    Station station;
    Component c(station);
    TNotaFiscal &nota = authorisedNote(c);
    // Two printers are listed, with Balcao as the default.
    testing_support::FakePrinters printers(
        {QStringLiteral("Balcao"), QStringLiteral("Bematech MP-4200 TH")},
        QStringLiteral("Balcao"));
    // The name differs from the listed one only in letter case, and the job must still go to the
    // listed printer under its listed spelling.
    c.danfe.Impressora = QStringLiteral("bematech mp-4200 th"); // letter case ignored
    c.nfe.NotasFiscais.Imprimir();
    ASSERT_EQ(printers.jobs.size(), 1);
    const auto &job = printers.jobs.first();
    EXPECT_EQ(job.printer, QStringLiteral("Bematech MP-4200 TH"));
    // The print job's title is "DANFC-e " followed by the key.
    EXPECT_EQ(job.document, QStringLiteral("DANFC-e ") + nota.Chave());
    const QString text = job.lines.join(QLatin1Char('\n'));
    EXPECT_TRUE(text.contains(QStringLiteral("DIPIRONA"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("143250000000042"))) << text.toStdString();

    // An empty name is the default printer; a jammed printer is an error.
    c.danfe.Impressora.clear();
    printers.failure = QStringLiteral("Sem papel.");
    try {
        c.nfe.NotasFiscais.Imprimir();
        ADD_FAILURE();
    } catch (const ENFeException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Sem papel."));
    }
}
