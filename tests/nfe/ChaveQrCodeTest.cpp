// Access key and QR-code contents, against published keys and the worked
// example of the NFC-e notes.
#include "platform/nfe/ChaveAcesso.h"
#include "platform/nfe/NFeTypes.h"
#include "platform/nfe/QRCode.h"
#include "platform/nfe/Servicos.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace nfe;

TEST(ChaveAcesso, PublishedKeysHaveTheirCheckDigit)
{
    // The check digit is 11 minus the mod-11 remainder of a weighted sum of the first 43 digits:
    // 470 mod 11 = 8, 11 − 8 = 3, the worked key's last digit; 486 mod 11 = 2, 11 − 2 = 9 for the
    // offline variant.
    const char *keys[] = {
        "13181017921427000125650010000000309887251170", // NFC-e, AM
        "33150308370779000149550010001100931002410775",
        "43171207364617000135550000000120141000120146",
        "35240111222333000181650010000001231123456783", // worked example (sum 470)
        "35240111222333000181650010000001239123456789", // offline variant (sum 486)
    };
    for (const char *key : keys) {
        const QString chave = QLatin1String(key);
        EXPECT_EQ(DigitoChave(chave.left(43)), chave.right(1).toInt()) << key;
        EXPECT_TRUE(ChaveValida(chave)) << key;
    }
}

// A remainder of 0 or 1 would give 11 or 10, which are not single digits, so both give digit 0.
TEST(ChaveAcesso, RemainderZeroOrOneGivesDigitZero)
{
    // Weighted sums of these bases leave remainders 0 and 1 (mod 11).
    EXPECT_EQ(DigitoChave(QStringLiteral("3524011122233300018165001000000123112345674")), 0);
    EXPECT_EQ(DigitoChave(QStringLiteral("3524011122233300018165001000000123112345604")), 0);
}

TEST(ChaveAcesso, BadInputIsRejected)
{
    // Fewer than 43 characters, or a letter among the digits, gives -1 instead of a digit.
    EXPECT_EQ(DigitoChave(QStringLiteral("123")), -1);
    EXPECT_EQ(DigitoChave(QStringLiteral("3524011122233300018165001000000123112345a78")), -1);
    // The worked key with its last digit 4 instead of 3.
    EXPECT_FALSE(ChaveValida(QStringLiteral("35240111222333000181650010000001231123456784")));
    EXPECT_FALSE(ChaveValida(QString()));
}

TEST(ChaveAcesso, MontarChaveLaysOutEveryField)
{
    const QDateTime emissao(QDate(2024, 1, 15), QTime(10, 0));
    // Traced: 35 | 2401 (yyMM of the date) | 11222333000181 (CNPJ without punctuation) | 65 | 001
    // | 000000123 | 1 | 12345678 | 3.
    const QString chave
        = MontarChave(35, emissao, QStringLiteral("11.222.333/0001-81"), 65, 1, 123, 1, 12345678);
    EXPECT_EQ(chave, QStringLiteral("35240111222333000181650010000001231123456783"));
    // Eleven groups of four digits separated by spaces.
    EXPECT_EQ(FormatarChave(chave),
        QStringLiteral("3524 0111 2223 3300 0181 6500 1000 0001 2311 2345 6783"));
    // Series 1000 overflows its 3 digits and number 1000000000 its 9, so both throw.
    EXPECT_THROW(MontarChave(35, emissao, QStringLiteral("11222333000181"), 65, 1000, 1, 1, 1),
        ENFeException);
    EXPECT_THROW(
        MontarChave(35, emissao, QStringLiteral("11222333000181"), 65, 1, 1000000000, 1, 1),
        ENFeException);
}

TEST(ChaveAcesso, CodigoNumericoNeverEqualsTheNumber)
{
    // 200 draws, each within 1..99999999, which fits the key's 8 digits, and never the note
    // number.
    for (int i = 0; i < 200; ++i) {
        const int code = GerarCodigoNumerico(42);
        EXPECT_GT(code, 0);
        EXPECT_LT(code, 100000000);
        EXPECT_NE(code, 42);
    }
}

TEST(QRCode, VersionTwoOnlineMatchesTheWorkedExample)
{
    const QString url
        = QRCodeV2(QStringLiteral("https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode"),
            QStringLiteral("35240111222333000181650010000001231123456783"), 2,
            QStringLiteral("000001"), QStringLiteral("0123456789ABCDEF0123456789ABCDEF0123"));
    // Online content: key | 2 (QR version) | 2 (environment argument) | 1 (CSC id "000001" without
    // its zeros) | 40-digit hex hash.
    EXPECT_EQ(url,
        QStringLiteral("https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode?p="
                       "35240111222333000181650010000001231123456783|2|2|1|"
                       "B847030BB0A82EC7CE8B0F21A2504945C488395B"));
    // The schema's pattern for the online form.
    const QRegularExpression pattern(QStringLiteral(
        R"(^(HTTPS?|https?)://.*\?p=([0-9]{34}(1|3|4)[0-9]{9})\|[2]\|[1-2]\|(0|[1-9]{1}([0-9]{1,5})?)\|[A-Fa-f0-9]{40}$)"));
    // The pattern also requires the key's 35th digit, the emission type, to be 1, 3 or 4; the
    // worked key has 1.
    EXPECT_TRUE(pattern.match(url).hasMatch());
}

TEST(QRCode, VersionTwoOfflineMatchesTheWorkedExample)
{
    const QString url
        = QRCodeV2Offline(QStringLiteral("https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode"),
            QStringLiteral("35240111222333000181650010000001239123456789"), 2, 15, 10.0,
            QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAA="), QStringLiteral("000001"),
            QStringLiteral("0123456789ABCDEF0123456789ABCDEF0123"));
    // The arguments 15 and 10.0 appear as 15 and 10.00, and the digest text is written as the hex
    // of its characters: each of the 27 'A's gives 41 and the '=' gives 3d; then CSC id 1 and the
    // hash.
    EXPECT_TRUE(url.endsWith(QStringLiteral("|2|2|15|10.00|") + QStringLiteral("41").repeated(27)
        + QStringLiteral("3d|1|0259EE9156ACBEEF29DCF89D8B6D8398C22E4FB5")))
        << url.toStdString();
}

TEST(QRCode, CscIdentifierLosesLeadingZerosAndIsChecked)
{
    // Leading zeros go, but a lone "0" stays "0", which the online pattern's (0|[1-9]...) accepts.
    EXPECT_EQ(IdCSCSemZeros(QStringLiteral("000001")), QStringLiteral("1"));
    EXPECT_EQ(IdCSCSemZeros(QStringLiteral("000120")), QStringLiteral("120"));
    EXPECT_EQ(IdCSCSemZeros(QStringLiteral("0")), QStringLiteral("0"));
    const QString key = QStringLiteral("35240111222333000181650010000001231123456783");
    // An empty id, an empty CSC, a non-digit id and a seven-digit id are all refused.
    EXPECT_THROW(QRCodeV2Parametros(key, 2, QString(), QStringLiteral("CSC")), ENFeException);
    EXPECT_THROW(QRCodeV2Parametros(key, 2, QStringLiteral("1"), QString()), ENFeException);
    EXPECT_THROW(
        QRCodeV2Parametros(key, 2, QStringLiteral("A1"), QStringLiteral("CSC")), ENFeException);
    EXPECT_THROW(QRCodeV2Parametros(key, 2, QStringLiteral("1234567"), QStringLiteral("CSC")),
        ENFeException);
}

TEST(QRCode, VersionOneFollowsTheLayout310Pattern)
{
    const QString url
        = QRCodeV1(QStringLiteral("http://www4.fazenda.rj.gov.br/consultaNFCe/QRCode?"),
            QStringLiteral("33150308370779000149650010001100931002410775"), 2,
            QStringLiteral("12345678909"), QStringLiteral("2015-03-05T10:20:30-03:00"), 22.14, 0,
            QStringLiteral("m9ZrQTKMxv7A1Blnf/nmNGVX+N8="), QStringLiteral("1"),
            QStringLiteral("CSC123"));
    // dhEmi must be 50 hex digits, the 25-character date text in hex; digVal 56, the 28-character
    // digest text likewise; cIdToken six digits, so the id "1" has to be padded.
    const QRegularExpression pattern(QStringLiteral(
        R"(^((HTTPS?|https?)://.*\?chNFe=[0-9]{44}&nVersao=[0-9]{3}&tpAmb=[1-2](&cDest=([A-Za-z0-9.:+-/)(]{0}|[A-Za-z0-9.:+-/)(]{5,20})?)?&dhEmi=[A-Fa-f0-9]{50}&vNF=(0|0\.[0-9]{2}|[1-9]{1}[0-9]{0,12}(\.[0-9]{2})?)&vICMS=(0|0\.[0-9]{2}|[1-9]{1}[0-9]{0,12}(\.[0-9]{2})?)&digVal=[A-Fa-f0-9]{56}&cIdToken=[0-9]{6}&cHashQRCode=[A-Fa-f0-9]{40})$)"));
    EXPECT_TRUE(pattern.match(url).hasMatch()) << url.toStdString();
    EXPECT_TRUE(
        url.startsWith(QStringLiteral("http://www4.fazenda.rj.gov.br/consultaNFCe/QRCode?chNFe=")));
    // The hash covers the parameters up to cIdToken followed by the CSC.
    const QString params
        = url.section(QLatin1Char('?'), 1).section(QStringLiteral("&cHashQRCode="), 0, 0);
    // params is the query after '?' without the hash parameter.
    EXPECT_EQ(url.section(QStringLiteral("&cHashQRCode="), 1),
        Sha1Hex(params + QStringLiteral("CSC123")));
}

TEST(QRCode, SymbolHasQuietZoneAndModules)
{
    // With the argument 4 the image is square, its top-left pixel white margin and pixel (4,4)
    // already dark.
    const QImage image
        = QRCodeImage(QStringLiteral("https://exemplo.gov.br/qrcode?p=1|2|2|1|ABC"), 4);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), image.height());
    EXPECT_EQ(image.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(4, 4), qRgb(0, 0, 0)); // finder pattern corner
}

TEST(Servicos, AuthoriserAndAddressesPerState)
{
    struct Case
    {
        const char *uf;
        TpcnTipoAmbiente amb;
        TpcnVersaoDF versao;
        const char *url;
        const char *action;
    };
    // Lower-case "sp" is accepted; CE and GO show the version matters too: CE 3.10 has its own
    // server while 4.00 goes to the SVRS address, and GO 3.10's action is nfeAutorizacao, not
    // nfeAutorizacaoLote.
    const Case cases[] = {
        {"RS", taHomologacao, ve400,
            "https://nfce-homologacao.sefazrs.rs.gov.br/ws/NfeAutorizacao/NFeAutorizacao4.asmx",
            "http://www.portalfiscal.inf.br/nfe/wsdl/NFeAutorizacao4/nfeAutorizacaoLote"},
        {"SC", taProducao, ve400,
            "https://nfce.svrs.rs.gov.br/ws/NfeAutorizacao/NFeAutorizacao4.asmx",
            "http://www.portalfiscal.inf.br/nfe/wsdl/NFeAutorizacao4/nfeAutorizacaoLote"},
        {"sp", taProducao, ve400, "https://nfce.fazenda.sp.gov.br/ws/NFeAutorizacao4.asmx",
            "http://www.portalfiscal.inf.br/nfe/wsdl/NFeAutorizacao4/nfeAutorizacaoLote"},
        {"MG", taHomologacao, ve400,
            "https://hnfce.fazenda.mg.gov.br/nfce/services/NFeAutorizacao4",
            "http://www.portalfiscal.inf.br/nfe/wsdl/NFeAutorizacao4/nfeAutorizacaoLote"},
        {"CE", taProducao, ve310, "https://nfce.sefaz.ce.gov.br/nfce/services/NfeAutorizacao",
            "http://www.portalfiscal.inf.br/nfe/wsdl/NfeAutorizacao/nfeAutorizacaoLote"},
        {"CE", taProducao, ve400,
            "https://nfce.svrs.rs.gov.br/ws/NfeAutorizacao/NFeAutorizacao4.asmx",
            "http://www.portalfiscal.inf.br/nfe/wsdl/NFeAutorizacao4/nfeAutorizacaoLote"},
        {"GO", taProducao, ve310, "https://nfe.sefaz.go.gov.br/nfe/services/v2/NfeAutorizacao",
            "http://www.portalfiscal.inf.br/nfe/wsdl/NfeAutorizacao/nfeAutorizacao"},
    };
    for (const Case &c : cases) {
        const TEndpoint e = Endpoint(QLatin1String(c.uf), c.amb, c.versao, TServico::Autorizacao);
        EXPECT_EQ(e.url, QLatin1String(c.url)) << c.uf;
        EXPECT_EQ(e.action, QLatin1String(c.action)) << c.uf;
    }
    // An unknown state throws instead of giving an empty endpoint.
    EXPECT_THROW(
        Endpoint(QStringLiteral("XX"), taProducao, ve400, TServico::Autorizacao), ENFeException);
    EXPECT_EQ(UrlQRCode(QStringLiteral("RS"), taHomologacao, ve400),
        QStringLiteral("https://www.sefaz.rs.gov.br/NFCE/NFCE-COM.aspx"));
    EXPECT_EQ(UrlConsultaChave(QStringLiteral("SP"), taProducao),
        QStringLiteral("https://www.nfce.fazenda.sp.gov.br/NFCeConsultaPublica"));
    // Every state has a 4.00 QR address and a consultation address that fits
    // the layout's 21..85 characters.
    for (int cUF : {11, 12, 13, 14, 15, 16, 17, 21, 22, 23, 24, 25, 26, 27, 28, 29, 31, 32, 33, 35,
             41, 42, 43, 50, 51, 52, 53})
        for (TpcnTipoAmbiente amb : {taHomologacao, taProducao}) {
            // Each of the 27 state codes, in both environments, must map back to a state with both
            // addresses.
            const QString uf = CUFtoUF(cUF);
            EXPECT_FALSE(UrlQRCode(uf, amb, ve400).isEmpty()) << uf.toStdString();
            const int size = int(UrlConsultaChave(uf, amb).size());
            EXPECT_TRUE(size >= 21 && size <= 85) << uf.toStdString();
        }
}

TEST(Servicos, HostOverrideKeepsThePath)
{
    // The override replaces scheme, host and port; the state's path is kept.
    const TEndpoint e = Endpoint(QStringLiteral("RS"), taHomologacao, ve400, TServico::Autorizacao,
        QStringLiteral("https://127.0.0.1:8443"));
    EXPECT_EQ(
        e.url, QStringLiteral("https://127.0.0.1:8443/ws/NfeAutorizacao/NFeAutorizacao4.asmx"));
}

TEST(NFeTypes, UfCodesAndNumberFormats)
{
    EXPECT_EQ(UFtoCUF(QStringLiteral("RS")), 43);
    // Surrounding spaces and lower case are accepted.
    EXPECT_EQ(UFtoCUF(QStringLiteral(" sp ")), 35);
    EXPECT_EQ(UFtoCUF(QStringLiteral("XX")), -1);
    EXPECT_EQ(UFtoCUF(QString()), -1);
    EXPECT_EQ(CUFtoUF(53), QStringLiteral("DF"));
    // 2.675 rounds up to 2.68, and -0.001 comes out as 0.00 with no minus sign.
    EXPECT_EQ(FormatDec(2.675, 2), QStringLiteral("2.68"));
    EXPECT_EQ(FormatDec(-0.001, 2), QStringLiteral("0.00"));
    // At least 2 and up to 10 decimals: 12.3 gets a trailing zero, 12.345 keeps its third digit.
    EXPECT_EQ(FormatDecVar(12.3, 2, 10), QStringLiteral("12.30"));
    EXPECT_EQ(FormatDecVar(12.345, 2, 10), QStringLiteral("12.345"));
    // A fixed offset of −3 hours is written as -03:00.
    const QDateTime local(QDate(2025, 3, 5), QTime(10, 20, 30), Qt::OffsetFromUTC, -3 * 3600);
    EXPECT_EQ(DateTimeTZ(local), QStringLiteral("2025-03-05T10:20:30-03:00"));
}
