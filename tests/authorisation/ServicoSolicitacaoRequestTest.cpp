// The requests of the five operations as the service receives them: element
// names, order, types, part names, references and header values.
#include "authorisation/ServicoSolicitacaoWS1.h"
#include "tests/fakes/FakeAuthService.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// Namespace expected on the xsi:type of every plain field.
const QString kXsd = QStringLiteral("http://www.w3.org/2001/XMLSchema");
// Expected as the envelope's encodingStyle and as the xsi:type namespace of each array.
const QString kEncoding = QStringLiteral("http://schemas.xmlsoap.org/soap/encoding/");

// Every MedicamentoDTO is expected with all sixteen fields in this alphabetical order, including
// those the test never sets, such as qtAutorizada sent as "0" and statusTransacao as an empty
// string.
const QStringList kMedicamentoFields {"coCodigoBarra", "dsUnidApresentacao", "inAutorizacaoEstorno",
    "inAutorizacaoMedicamento", "qtAutorizada", "qtDevolvida", "qtEstornada", "qtPrescrita",
    "qtSolicitada", "statusTransacao", "vlPrecoSubsidiadoMS", "vlPrecoSubsidiadoPaciente",
    "vlPrecoSubsidiadoPacientePosEstorno", "vlPrecoVenda", "vlrSubsidiadoMSPosEstorno",
    "vlrTotalVendaPosEstorno"};

// The XML Schema type each field is sent with.
QString expectedType(const QString &field)
{
    // Prefix rules decide the type: "vlrTotalVendaPosEstorno" starts with "vl" and is a double,
    // "dataInicio" a dateTime, while "nuCnpj" matches nothing and is a string.
    if (field.startsWith("qt") || field.startsWith("vl"))
        return "double";
    if (field.startsWith("dt") || field.startsWith("data"))
        return "dateTime";
    if (field == "numeroPagina")
        return "int";
    return "string";
}

// The proxy is made once per Client and shared by all calls in a test, so Requests() collects
// every operation in call order.
struct Client
{
    FakeAuthService svc;
    soap::THTTPRIO rio;
    std::shared_ptr<ServicoSolicitacaoWS> ws;
    UsuarioFarmaciaDTO credenciais;

    Client()
    {
        RegisterServicoSolicitacaoWS();
        rio.SetURL(svc.Url());
        ws = GetServicoSolicitacaoWS(&rio);
        credenciais.usuarioFarmacia = "farmacia01";
        // The value contains <, & and >, so it only reads back unchanged if escaping on the wire
        // round-trips.
        credenciais.senhaFarmacia = "s3nh@<&>";
        credenciais.usuarioVendedor = "12345678909";
        credenciais.senhaVendedor = "vend";
    }
};

// Checks an object sent by reference: a multi-reference element under the
// body, typed with its class in the service namespace, with these fields in
// this order, each with its XML Schema type.
void expectObject(const SoapNode &node, const QString &className, const QStringList &fields)
{
    SCOPED_TRACE(className.toStdString());
    EXPECT_TRUE(node.byReference);
    EXPECT_TRUE(node.referenceInBody);
    EXPECT_EQ(node.xsiTypeLocal, className);
    EXPECT_EQ(node.xsiTypeNs, ServicoSolicitacaoWSNamespace());
    EXPECT_EQ(node.ChildNames(), fields);
    for (const SoapNode &f : node.children) {
        SCOPED_TRACE(f.name.toStdString());
        EXPECT_TRUE(f.nameNs.isEmpty()) << "accessors are unqualified";
        // Arrays are checked as SOAP-encoded Array elements whose item type lies in the service
        // namespace; their items are checked separately by the callers.
        if (f.name.startsWith("arr")) {
            EXPECT_EQ(f.xsiTypeNs, kEncoding);
            EXPECT_EQ(f.xsiTypeLocal, "Array");
            EXPECT_EQ(f.arrayTypeNs, ServicoSolicitacaoWSNamespace());
            continue;
        }
        EXPECT_FALSE(f.byReference);
        // A nil field carries no value type to compare.
        if (f.nil)
            continue;
        EXPECT_EQ(f.xsiTypeNs, kXsd);
        EXPECT_EQ(f.xsiTypeLocal, expectedType(f.name));
    }
}

// ASSERT in a void helper only returns from the helper; the calling test goes on, with the failure
// recorded.
void expectCredentials(const FakeRequest &r)
{
    ASSERT_EQ(r.parts.size(), 2);
    EXPECT_EQ(r.parts[0].name, "in0");
    EXPECT_EQ(r.parts[1].name, "in1");
    EXPECT_TRUE(r.parts[0].nameNs.isEmpty());
    EXPECT_TRUE(r.parts[1].nameNs.isEmpty());
    expectObject(r.in1, "UsuarioFarmaciaDTO",
        {"senhaFarmacia", "senhaVendedor", "usuarioFarmacia", "usuarioVendedor"});
    EXPECT_EQ(r.in1.Text("usuarioFarmacia"), "farmacia01");
    EXPECT_EQ(r.in1.Text("senhaFarmacia"), "s3nh@<&>");
    EXPECT_EQ(r.in1.Text("usuarioVendedor"), "12345678909");
    EXPECT_EQ(r.in1.Text("senhaVendedor"), "vend");
}

// The SOAPAction header must be a pair of quotes, an empty quoted value, not a missing header.
void expectEnvelope(const FakeRequest &r, const QString &operation)
{
    EXPECT_TRUE(r.decodeError.isEmpty()) << r.decodeError.toStdString();
    EXPECT_EQ(r.operation, operation);
    EXPECT_EQ(r.operationNs, ServicoSolicitacaoWSNamespace());
    EXPECT_EQ(r.encodingStyle, kEncoding);
    EXPECT_EQ(r.soapAction, "\"\"");
    EXPECT_EQ(r.contentType, "text/xml; charset=utf-8");
    EXPECT_EQ(r.path, "/farmaciapopular-autorizador/services/ServicoSolicitacaoWS");
    EXPECT_TRUE(r.rawXml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
}

// Only four fields are set; the rest keep their defaults and are still sent.
std::shared_ptr<MedicamentoDTO> item(
    const QString &ean, double qtSolicitada, double preco, double qtPrescrita)
{
    auto m = std::make_shared<MedicamentoDTO>();
    m->coCodigoBarra = ean;
    m->qtSolicitada = qtSolicitada;
    m->vlPrecoVenda = preco;
    m->qtPrescrita = qtPrescrita;
    return m;
}

} // namespace

TEST(ServicoSolicitacaoRequest, ExecutarSolicitacaoElementByElement)
{
    Client c;
    // A minimal answer only lets the call succeed; the test looks at the request alone.
    c.svc.OnSolicitacao(FakeAutorizacao("00S", "", "1"));

    SolicitacaoDTO req;
    req.coSolicitacaoFarmacia = "000042";
    req.nuCnpj = "11222333000181";
    req.nuCpf = "52998224725";
    req.nuCrm = "123456";
    req.sgUfCrm = "SP";
    req.dnaEstacao = "abc\r\n";
    req.dtEmissaoReceita = std::make_unique<soap::TXSDateTime>();
    req.dtEmissaoReceita->SetAsDateTime(QDateTime(QDate(2024, 3, 15), QTime(9, 5, 7)));
    req.dtEmissaoReceita->SetHourOffset(-3);
    // Whole quantities 2 and 30 check that doubles go out without a decimal part, and prices 12.34
    // and 5.5 that they go out in shortest form.
    req.arrMedicamentoDTO = {item("7891234567895", 2, 12.34, 1), item("7890000000017", 30, 5.5, 3)};

    auto answer = c.ws->executarSolicitacao(req, c.credenciais);
    ASSERT_TRUE(answer);
    ASSERT_EQ(c.svc.Count("executarSolicitacao"), 1);
    const FakeRequest r = c.svc.LastRequest();
    expectEnvelope(r, "executarSolicitacao");
    expectCredentials(r);
    expectObject(r.in0, "SolicitacaoDTO",
        {"arrMedicamentoDTO", "coSolicitacaoFarmacia", "dnaEstacao", "dtEmissaoReceita", "nuCnpj",
            "nuCpf", "nuCrm", "sgUfCrm"});
    EXPECT_EQ(r.in0.Text("coSolicitacaoFarmacia"), "000042");
    EXPECT_EQ(r.in0.Text("nuCnpj"), "11222333000181");
    EXPECT_EQ(r.in0.Text("nuCpf"), "52998224725");
    EXPECT_EQ(r.in0.Text("nuCrm"), "123456");
    EXPECT_EQ(r.in0.Text("sgUfCrm"), "SP");
    EXPECT_EQ(r.in0.Text("dnaEstacao"), "abc\r\n"); // the tool's output as it came
    // Clock time as typed, with the service's offset whatever the machine's zone.
    EXPECT_EQ(r.in0.Text("dtEmissaoReceita"), "2024-03-15T09:05:07-03:00");

    const SoapNode *arr = r.in0.Child("arrMedicamentoDTO");
    ASSERT_TRUE(arr);
    // The array sits inline in its parent, while expectObject requires each item in it to be a
    // multi-reference element.
    EXPECT_FALSE(arr->byReference);
    // The part after the colon is compared, so whichever namespace prefix the writer chose does
    // not matter.
    EXPECT_EQ(arr->arrayType.section(':', 1), "MedicamentoDTO[2]");
    ASSERT_EQ(arr->children.size(), 2);
    EXPECT_TRUE(arr->children[0].nameNs.isEmpty());
    expectObject(arr->children[0], "MedicamentoDTO", kMedicamentoFields);
    expectObject(arr->children[1], "MedicamentoDTO", kMedicamentoFields);
    EXPECT_EQ(arr->children[0].Text("coCodigoBarra"), "7891234567895");
    EXPECT_EQ(arr->children[0].Text("qtSolicitada"), "2");
    EXPECT_EQ(arr->children[0].Text("vlPrecoVenda"), "12.34");
    EXPECT_EQ(arr->children[0].Text("qtPrescrita"), "1");
    EXPECT_EQ(arr->children[0].Text("qtAutorizada"), "0");
    EXPECT_EQ(arr->children[0].Text("statusTransacao"), "");
    EXPECT_EQ(arr->children[1].Text("coCodigoBarra"), "7890000000017");
    EXPECT_EQ(arr->children[1].Text("vlPrecoVenda"), "5.5");
    EXPECT_EQ(arr->children[1].Text("qtSolicitada"), "30");
}

TEST(ServicoSolicitacaoRequest, OtherOperationsElementByElement)
{
    Client c;
    // Each operation gets a canned reply so all four calls succeed and are recorded.
    c.svc.OnConfirmacaoAutorizacao(FakeConfirmacaoAutorizacao("1", "2"));
    c.svc.OnConfirmacaoRecebimento(FakeConfirmacaoRecebimento("00R", "", "1", ""));
    c.svc.OnPesquisa(FakeObject());
    c.svc.OnEstorno(FakeConfirmacaoEstorno("00E", "", "9"));

    ConfirmacaoDTO conf;
    conf.coSolicitacaoFarmacia = "000042";
    conf.nuAutorizacao = "123456789012345";
    conf.nuCupomFiscal = "001234";
    c.ws->confirmarAutorizacao(conf, c.credenciais);

    RecebimentoDTO rec;
    rec.nuAutorizacao = "123456789012345";
    rec.nuCupomFiscal = "001234";
    rec.arrMedicamentoDTO = {item("7891234567895", 0, 0, 0)};
    c.ws->confirmarRecebimento(rec, c.credenciais);

    PesquisaDTO pes;
    pes.dataInicio = std::make_unique<soap::TXSDateTime>();
    pes.dataInicio->SetAsDateTime(QDateTime(QDate(2024, 1, 1), QTime(0, 0)));
    pes.dataInicio->SetHourOffset(-3);
    pes.numeroPagina = 7; // dataFim stays unset: sent as nil
    c.ws->pesquisarAutorizacoes(pes, c.credenciais);

    EstornoDTO est;
    // A dotted authorisation number goes out unchanged.
    est.nuAutorizacao = "123.456.789.012.345";
    est.nuCnpj = "11222333000181";
    auto devolvido = std::make_shared<MedicamentoDTO>();
    devolvido->coCodigoBarra = "7891234567895";
    devolvido->qtDevolvida = 2;
    est.arrMedicamentoDTO = {devolvido};
    c.ws->executarEstorno(est, c.credenciais);

    // Requests come back in call order, which the cases below follow by index.
    const QList<FakeRequest> all = c.svc.Requests();
    ASSERT_EQ(all.size(), 4);
    struct Case
    {
        QString operation, className;
        QStringList fields;
    };
    // The fields include ones never set in the calls above, such as descMensagem, which must still
    // be sent, here as an empty string.
    const QList<Case> cases {
        {"confirmarAutorizacao", "ConfirmacaoDTO",
            {"coSolicitacaoFarmacia", "descMensagem", "nuAutorizacao", "nuCupomFiscal"}},
        {"confirmarRecebimento", "RecebimentoDTO",
            {"arrMedicamentoDTO", "nuAutorizacao", "nuCupomFiscal"}},
        {"pesquisarAutorizacoes", "PesquisaDTO",
            {"dataFim", "dataInicio", "nuCnpj", "nuCnpjMatriz", "numeroPagina", "statusTransacao"}},
        {"executarEstorno", "EstornoDTO", {"arrMedicamentoDTO", "nuAutorizacao", "nuCnpj"}},
    };
    for (int i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].operation.toStdString());
        expectEnvelope(all[i], cases[i].operation);
        expectCredentials(all[i]);
        expectObject(all[i].in0, cases[i].className, cases[i].fields);
    }
    EXPECT_EQ(all[0].in0.Text("coSolicitacaoFarmacia"), "000042");
    EXPECT_EQ(all[0].in0.Text("descMensagem"), "");
    EXPECT_EQ(all[0].in0.Text("nuCupomFiscal"), "001234");
    EXPECT_EQ(all[1].in0.Child("arrMedicamentoDTO")->children.size(), 1);
    // The unset end date is sent as nil, which expectObject exempts from the type check.
    EXPECT_TRUE(all[2].in0.Child("dataFim")->nil);
    EXPECT_EQ(all[2].in0.Text("dataInicio"), "2024-01-01T00:00:00-03:00");
    EXPECT_EQ(all[2].in0.Text("numeroPagina"), "7");
    const SoapNode *estornados = all[3].in0.Child("arrMedicamentoDTO");
    ASSERT_EQ(estornados->children.size(), 1);
    EXPECT_EQ(estornados->children[0].Text("coCodigoBarra"), "7891234567895");
    EXPECT_EQ(estornados->children[0].Text("qtDevolvida"), "2");
    EXPECT_EQ(all[3].in0.Text("nuAutorizacao"), "123.456.789.012.345");
}

TEST(ServicoSolicitacaoRequest, EmptyItemArrayIsSentAsEmptyEncodedArray)
{
    Client c;
    c.svc.OnEstorno(FakeConfirmacaoEstorno("00E", "", "9"));
    EstornoDTO est;
    c.ws->executarEstorno(est, c.credenciais);
    // An empty vector still produces the array element, with a count of zero in its type.
    const SoapNode *arr = c.svc.LastRequest().in0.Child("arrMedicamentoDTO");
    ASSERT_TRUE(arr);
    EXPECT_EQ(arr->arrayType.section(':', 1), "MedicamentoDTO[0]");
    EXPECT_TRUE(arr->children.isEmpty());
}

TEST(ServicoSolicitacaoRequest, TextsTravelAsUtf8AndControlCharactersAreLeftOut)
{
    Client c;
    c.svc.OnSolicitacao(FakeAutorizacao("00S", "", "1"));
    SolicitacaoDTO req;
    req.nuCrm = QStringLiteral("São João & <Ação>");
    // The literal is split so the hex escapes stop where intended; written as one, "\x01b" would
    // read as the single character 0x1b.
    req.dnaEstacao = QStringLiteral("a\x01"
                                    "b\x1b"
                                    "c\td");
    c.ws->executarSolicitacao(req, c.credenciais);
    const FakeRequest r = c.svc.LastRequest();
    EXPECT_TRUE(r.decodeError.isEmpty());
    EXPECT_EQ(r.in0.Text("nuCrm"), QStringLiteral("São João & <Ação>"));
    // The two control characters 0x01 and 0x1b are dropped while the tab stays, giving "abc\td".
    EXPECT_EQ(r.in0.Text("dnaEstacao"), "abc\td");
    // The raw bytes hold the UTF-8 encoding of the accented text, not character references.
    EXPECT_TRUE(r.rawXml.contains(QStringLiteral("São João").toUtf8()));
    // No date was given: the element is present and nil, never left out.
    EXPECT_TRUE(r.in0.Child("dtEmissaoReceita")->nil);
}
