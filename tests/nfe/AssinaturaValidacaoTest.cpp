// A note of two items built, signed with the test certificate, verified by
// the xmlsec1 command (independently of the component) and valid against
// the official schemas of layouts 4.00 and 3.10; and the ways signing and
// validation fail, with the words the operator reads.
#include "platform/nfe/Assinatura.h"
#include "platform/nfe/CertStore.h"
#include "platform/nfe/ChaveAcesso.h"
#include "platform/nfe/QRCode.h"
#include "platform/nfe/Servicos.h"
#include "tests/nfe/NFeTestSupport.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace nfe;
using namespace nfetest;

namespace {

// Outcome of one xmlsec1 run; started stays false and exitCode stays -1 when the command could not
// be launched, so callers check started before reading the other fields.
struct XmlsecResult
{
    bool started = false;
    int exitCode = -1;
    QString output;
};

// Verifies a signed note with the xmlsec1 command, trusting the test CA.
XmlsecResult xmlsecVerify(const QByteArray &xml)
{
    // The temporary folder and the note written into it are removed when dir goes out of scope,
    // which happens only after the process has been waited for.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("nota.xml"));
    testing_support::WriteFile(file, xml);
    QProcess p;
    // Merging stdout and stderr puts xmlsec1's verdict and any error text in one buffer, which the
    // tests search for "OK" and print on failure.
    p.setProcessChannelMode(QProcess::MergedChannels);
    // --id-attr:Id with the namespace-qualified infNFe name makes xmlsec1 treat infNFe's Id
    // attribute as an XML ID, so the signature's reference to "#NFe" plus the key resolves;
    // --trusted-pem lets the test CA close the certificate chain.
    p.start(QStringLiteral("xmlsec1"),
        {QStringLiteral("--verify"), QStringLiteral("--trusted-pem"), TestPki().caPem(),
            QStringLiteral("--id-attr:Id"),
            QStringLiteral("http://www.portalfiscal.inf.br/nfe:infNFe"), file});
    XmlsecResult r;
    // Waits up to 10 s for the launch and 30 s for the run; a missing xmlsec1 binary shows as
    // started false rather than as a failed verification.
    r.started = p.waitForStarted(10000);
    if (r.started) {
        p.waitForFinished(30000);
        r.exitCode = p.exitCode();
        r.output = QString::fromUtf8(p.readAll());
    }
    return r;
}

// Returns the text after the first open tag found at or after from, up to the next close tag; if
// the open tag is absent the result is an empty string.
QString between(const QByteArray &xml, const char *open, const char *close, int from = 0)
{
    const int a = xml.indexOf(open, from);
    if (a < 0)
        return QString();
    const int b = xml.indexOf(close, a);
    return QString::fromUtf8(xml.mid(a + int(strlen(open)), b - a - int(strlen(open))));
}

} // namespace

// Parameterised by layout version so the same two-item note is built, signed and checked under
// 4.00 and 3.10.
class NotaAssinada : public ::testing::TestWithParam<TpcnVersaoDF>
{
};

TEST_P(NotaAssinada, TwoItemNoteIsSignedVerifiedAndSchemaValid)
{
    Station station;
    Component c(station, GetParam());
    // The note number 42 reappears below in the key and is compared with the random code.
    TNotaFiscal &nota = AddSampleNote(c.nfe, 42);
    ASSERT_NO_THROW(nota.Assinar());
    // ErroValidacao is streamed on failure so the schema complaint shows in the test log.
    ASSERT_NO_THROW(nota.Validar()) << nota.ErroValidacao.toStdString();
    EXPECT_TRUE(nota.ErroValidacao.isEmpty());

    const QByteArray xml = nota.XMLAssinado();
    const XmlsecResult check = xmlsecVerify(xml);
    // A failed launch means the tool is absent on the machine, not that the signature is bad,
    // hence the hint about the package.
    ASSERT_TRUE(check.started) << "xmlsec1 command missing (package xmlsec1)";
    EXPECT_EQ(check.exitCode, 0) << check.output.toStdString();
    EXPECT_TRUE(check.output.contains(QLatin1String("OK"))) << check.output.toStdString();

    // One certificate in KeyInfo, no line breaks inside the base64 values.
    EXPECT_EQ(xml.count("<X509Certificate>"), 1);
    // Base64 values must be one unbroken run; a wrapped SignatureValue or certificate would show a
    // newline here.
    EXPECT_FALSE(between(xml, "<SignatureValue>", "</SignatureValue>").contains(QLatin1Char('\n')));
    EXPECT_FALSE(
        between(xml, "<X509Certificate>", "</X509Certificate>").contains(QLatin1Char('\n')));
    // No formatting characters anywhere (the authorities refuse them between tags).
    EXPECT_FALSE(xml.contains('\n'));
    // "> <" catches spaces left between tags by pretty-printing, which the newline check alone
    // would miss.
    EXPECT_FALSE(xml.contains("> <"));
    // The embedded certificate must be exactly the base64 of the configured signer, loaded from
    // the store by its serial and the test password.
    EXPECT_EQ(between(xml, "<X509Certificate>", "</X509Certificate>"),
        QString::fromLatin1(
            CarregarCertificado(TestPki().signer->SerialHex(), kSenha)->CertificadoBase64()));

    // The key: right fields, right digit, random code different from nNF.
    const QString chave = nota.Chave();
    // Key traced for this note: state 43, yyMM of dEmi, 14 CNPJ digits, model 65, series 001,
    // number 000000042, emission type 1 (35 characters), then the 8-digit cNF at positions 35..42
    // and the check digit at 43.
    ASSERT_EQ(chave.size(), 44);
    EXPECT_TRUE(ChaveValida(chave));
    EXPECT_TRUE(
        chave.startsWith(QStringLiteral("43") + nota.NFe.Ide.dEmi.toString(QStringLiteral("yyMM"))
            + QStringLiteral("11222333000181650010000000421")));
    EXPECT_EQ(chave.mid(35, 8).toInt(), nota.NFe.Ide.cNF);
    // cNF is drawn at random but may not equal the note number 42.
    EXPECT_NE(nota.NFe.Ide.cNF, 42);
    EXPECT_EQ(nota.NFe.Ide.cDV, chave.right(1).toInt());
    // The infNFe Id is "NFe" followed by the 44-digit key, the element the signature reference
    // points to.
    EXPECT_TRUE(xml.contains("Id=\"NFe" + chave.toLatin1() + "\""));
    EXPECT_EQ(nota.NFe.procNFe.chNFe, chave);

    // Layout defaults and what the build filled.
    EXPECT_TRUE(QRegularExpression(
        QStringLiteral(R"(<dhEmi>\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[-+]\d\d:\d\d</dhEmi>)"))
                    .match(QString::fromUtf8(xml))
                    .hasMatch());
    EXPECT_TRUE(xml.contains("<procEmi>0</procEmi>"));
    EXPECT_TRUE(xml.contains("<tpImp>4</tpImp>"));
    EXPECT_TRUE(xml.contains("<vProd>9.80</vProd>"));
    EXPECT_TRUE(xml.contains("<vProd>12.34</vProd>"));
    // 9.80 + 12.34 = 22.14: the note total is the sum of the two items' vProd.
    EXPECT_TRUE(xml.contains("<vNF>22.14</vNF>"));
    EXPECT_TRUE(xml.contains("<CSOSN>500</CSOSN>"));
    EXPECT_TRUE(xml.contains("<PISNT><CST>04</CST></PISNT>"));
    EXPECT_TRUE(xml.contains("<CPF>12345678909</CPF>"));
    // In homologation the authorities accept only these texts.
    EXPECT_TRUE(xml.contains(
        "<xProd>NOTA FISCAL EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL</xProd>"));
    EXPECT_TRUE(xml.contains("<xProd>MEDICAMENTO EAN 7896025001046</xProd>"));
    EXPECT_TRUE(
        xml.contains("<xNome>NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL</xNome>"));
    // Optional groups with no data are left out rather than written empty.
    EXPECT_FALSE(xml.contains("<entrega>"));
    EXPECT_FALSE(xml.contains("<enderDest>"));
    EXPECT_FALSE(xml.contains("<cobr>"));

    // The QR code sits between infNFe and the signature.
    const int supl = xml.indexOf("<infNFeSupl>");
    // infNFeSupl must follow the closing </infNFe> and come before the Signature element.
    ASSERT_GT(supl, xml.indexOf("</infNFe>"));
    EXPECT_LT(supl, xml.indexOf("<Signature "));
    if (GetParam() == ve400) {
        EXPECT_TRUE(xml.contains("<indPag>") == false) << "4.00 has no indPag in ide";
        // In 4.00 the QR content is rebuilt from the RS homologation address, the key, environment
        // 2, CSC id 000001 and the test CSC, and must match character for character.
        EXPECT_EQ(nota.NFe.infNFeSupl.qrCode,
            QRCodeV2(UrlQRCode(QStringLiteral("RS"), taHomologacao, ve400), chave, 2,
                QStringLiteral("000001"), kCSC));
        EXPECT_EQ(
            nota.NFe.infNFeSupl.urlChave, QStringLiteral("www.sefaz.rs.gov.br/nfce/consulta"));
        EXPECT_TRUE(xml.contains("<detPag><tPag>01</tPag><vPag>22.14</vPag></detPag>"));
    } else {
        EXPECT_TRUE(xml.contains("<indPag>0</indPag>"));
        // In 3.10 the QR code carries the hex of the DigestValue text of the signed XML, so it can
        // only be built once the note is signed.
        EXPECT_TRUE(nota.NFe.infNFeSupl.qrCode.contains(
            QStringLiteral("&digVal=") + TextToHex(DigestValueXML(xml))));
        EXPECT_TRUE(xml.contains("<pag><tPag>01</tPag><vPag>22.14</vPag></pag>"));
        EXPECT_TRUE(xml.contains("<vBCSTRet>0.00</vBCSTRet>"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Leiautes, NotaAssinada, ::testing::Values(ve400, ve310), [](const auto &info) {
        // Names the instances v400 and v310 so the output shows which layout failed.
        return info.param == ve400 ? std::string("v400") : std::string("v310");
    });

TEST(Assinatura, AlteredNoteNoLongerVerifies)
{
    Station station;
    Component c(station);
    TNotaFiscal &nota = AddSampleNote(c.nfe);
    nota.Assinar();
    QByteArray xml = nota.XMLAssinado();
    // Baseline: the untouched signed XML verifies with the component's own checker.
    EXPECT_TRUE(VerificarAssinaturaXML(xml, nota.NFe.infNFe.ID));
    // A changed value inside the signed infNFe no longer matches its digest, so the component,
    // which must also give a reason, and xmlsec1 both reject it.
    xml.replace("<vNF>22.14</vNF>", "<vNF>2.14</vNF>");
    QString erro;
    EXPECT_FALSE(VerificarAssinaturaXML(xml, nota.NFe.infNFe.ID, &erro));
    EXPECT_FALSE(erro.isEmpty());
    const XmlsecResult check = xmlsecVerify(xml);
    ASSERT_TRUE(check.started);
    EXPECT_NE(check.exitCode, 0);
}

TEST(Assinatura, SigningAgainGivesANewCompleteSignature)
{
    Station station;
    Component c(station);
    TNotaFiscal &nota = AddSampleNote(c.nfe);
    nota.Assinar();
    const QString chave = nota.Chave();
    nota.NFe.Dest.xNome = QStringLiteral("JOSÉ DE SOUZA");
    // Re-signing after the recipient's name changed must keep the key already drawn and replace
    // the signature and QR block rather than add second copies.
    nota.Assinar();
    EXPECT_EQ(nota.Chave(), chave) << "the key stays once drawn";
    EXPECT_EQ(nota.XMLAssinado().count("<Signature "), 1);
    EXPECT_EQ(nota.XMLAssinado().count("<infNFeSupl>"), 1);
    EXPECT_TRUE(VerificarAssinaturaXML(nota.XMLAssinado(), nota.NFe.infNFe.ID));
}

TEST(Validacao, SchemaErrorsAreReadableAndNamed)
{
    Station station;
    Component c(station);
    TNotaFiscal &nota = AddSampleNote(c.nfe);
    // Two independent faults, a missing required element and a five-digit CEST, so the report must
    // hold two lines.
    nota.NFe.Emit.IE.clear(); // the emitter's IE is left unset
    nota.NFe.Det[0].Prod.CEST = QStringLiteral("13004"); // five digits
    nota.Assinar();
    // Validar must throw; FAIL() marks the case where it returns normally.
    try {
        nota.Validar();
        FAIL() << "validation passed";
    } catch (const ENFeException &e) {
        // The exception text names the document as NFC-e together with the sample note's number
        // 42.
        EXPECT_TRUE(
            e.Message().contains(QStringLiteral("Falha na validação dos dados da NFC-e nº 42")))
            << e.Message().toStdString();
    }
    // One line per schema error, each starting with the element path under NFe/infNFe so the
    // operator can find the field.
    const QStringList lines = nota.ErroValidacao.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2) << nota.ErroValidacao.toStdString();
    for (const QString &line : lines)
        EXPECT_TRUE(line.startsWith(QStringLiteral("Campo:NFe/infNFe/"))) << line.toStdString();
    EXPECT_TRUE(nota.ErroValidacao.contains(QStringLiteral(
        "Campo:NFe/infNFe/det/prod/CEST - O valor '13004' não está no formato exigido")))
        << nota.ErroValidacao.toStdString();
    EXPECT_TRUE(nota.ErroValidacao.contains(QStringLiteral("IE")))
        << nota.ErroValidacao.toStdString();
    EXPECT_TRUE(nota.ErroValidacao.contains(QStringLiteral("esperado")))
        << nota.ErroValidacao.toStdString();
}

TEST(Validacao, MissingSchemaFolderIsNamed)
{
    Station station;
    Component c(station);
    // Points the schema path at a Schemas folder under the station, where this test puts no
    // schema, so Validar must name the 4.00 schema file it could not find.
    c.nfe.Configuracoes.Arquivos.PathSchemas = station.File(QStringLiteral("Schemas\\"));
    TNotaFiscal &nota = AddSampleNote(c.nfe);
    nota.Assinar();
    try {
        nota.Validar();
        FAIL();
    } catch (const ENFeException &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("nfe_v4.00.xsd")));
        EXPECT_TRUE(e.Message().contains(QStringLiteral("não encontrado")));
    }
}

TEST(Assinatura, CertificateProblemsSayWhatToFix)
{
    Station station;
    // An expired certificate with the same password in the store.
    testing_support::TestCertOptions old;
    // Valid from two years back until three days ago, with serial 0x77 and the test password, so
    // it is found as "77", its password opens it and only its date fails.
    old.commonName = QStringLiteral("FARMACIA TESTE LTDA:11222333000181");
    old.serial = 0x77;
    old.notBefore = QDateTime::currentDateTimeUtc().addYears(-2);
    old.notAfter = QDateTime::currentDateTimeUtc().addDays(-3);
    auto expired = testing_support::MakeTestCert(*TestPki().ca, old);
    testing_support::WriteFile(QDir(station.Certificados()).filePath(QStringLiteral("vencido.pfx")),
        testing_support::MakePkcs12(*expired, nullptr, kSenha));

    struct Case
    {
        QString serial;
        QString senha;
        QString expected;
    };
    // One case per failure: no serial, unknown serial, right serial with wrong password, expired
    // certificate; each expected text is matched case-insensitively as part of the message.
    const Case cases[] = {
        {QString(), kSenha, QStringLiteral("Número de série do certificado digital não informado")},
        {QStringLiteral("ABCDEF"), kSenha,
            QStringLiteral("número de série ABCDEF não encontrado na pasta")},
        {TestPki().signer->SerialHex(), QStringLiteral("errada"),
            QStringLiteral("senha do certificado incorreta")},
        {QStringLiteral("77"), kSenha, QStringLiteral("venceu em")},
    };
    for (const Case &k : cases) {
        // A fresh component per case so one case's serial and password do not carry over; the
        // station and its store, with the expired file, are shared.
        Component c(station);
        c.nfe.Configuracoes.Certificados.NumeroSerie = k.serial;
        c.nfe.Configuracoes.Certificados.Senha = k.senha;
        TNotaFiscal &nota = AddSampleNote(c.nfe);
        try {
            nota.Assinar();
            ADD_FAILURE() << "signed with " << k.serial.toStdString();
        } catch (const ENFeException &e) {
            EXPECT_TRUE(e.Message().contains(k.expected, Qt::CaseInsensitive))
                << e.Message().toStdString();
        }
        // A failed signing must leave the note unsigned.
        EXPECT_FALSE(nota.Assinada());
    }
}

TEST(Assinatura, SerialNumberMatchesInAnyWriting)
{
    Station station;
    const QString serial = TestPki().signer->SerialHex(); // 1A2B3C4D5E6F
    // The serial in lower case, spaced with leading zeros and colon-separated must all reach the
    // same certificate.
    for (const QString &written : {serial.toLower(), QStringLiteral("00 1a 2b 3c 4d 5e 6f"),
             QStringLiteral("1A:2B:3C:4D:5E:6F")}) {
        Component c(station);
        c.nfe.Configuracoes.Certificados.NumeroSerie = written;
        TNotaFiscal &nota = AddSampleNote(c.nfe);
        EXPECT_NO_THROW(nota.Assinar()) << written.toStdString();
    }
}

TEST(Assinatura, OldPkcs12FileWithLegacyCiphersIsRead)
{
    Station station;
    // Empties the store so the legacy file written below is the only certificate that can be
    // found.
    QDir(station.Certificados()).removeRecursively();
    QDir().mkpath(station.Certificados());
    const QString legacy = QDir(station.Certificados()).filePath(QStringLiteral("antigo.pfx"));
    QProcess openssl;
    // openssl -legacy exports the test signer's PEM certificate and key into a PKCS#12 sealed with
    // the test password using older ciphers.
    openssl.start(QStringLiteral("openssl"),
        {QStringLiteral("pkcs12"), QStringLiteral("-export"), QStringLiteral("-legacy"),
            QStringLiteral("-in"), QDir(TestPki().dir).filePath(QStringLiteral("signer.pem")),
            QStringLiteral("-inkey"),
            QDir(TestPki().dir).filePath(QStringLiteral("signer-key.pem")),
            QStringLiteral("-passout"), QStringLiteral("pass:") + kSenha, QStringLiteral("-out"),
            legacy});
    ASSERT_TRUE(openssl.waitForFinished(30000));
    ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
    // The file really uses RC2 (what OpenSSL 3 reads only with its legacy provider).
    QProcess info;
    info.start(QStringLiteral("openssl"),
        {QStringLiteral("pkcs12"), QStringLiteral("-info"), QStringLiteral("-noout"),
            QStringLiteral("-legacy"), QStringLiteral("-in"), legacy, QStringLiteral("-passin"),
            QStringLiteral("pass:") + kSenha});
    ASSERT_TRUE(info.waitForFinished(30000));
    // Both output channels are searched, since the cipher names may be printed on either.
    EXPECT_TRUE(QString::fromUtf8(info.readAllStandardError() + info.readAllStandardOutput())
                    .contains(QLatin1String("RC2"), Qt::CaseInsensitive));

    Component c(station);
    TNotaFiscal &nota = AddSampleNote(c.nfe);
    // Signing must succeed with that file alone and the result must verify.
    ASSERT_NO_THROW(nota.Assinar());
    EXPECT_TRUE(VerificarAssinaturaXML(nota.XMLAssinado(), nota.NFe.infNFe.ID));
}
