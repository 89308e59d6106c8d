// Answers decoded from envelopes written the way SOAP services write them:
// multi-reference (Axis), inline, nil values, fields in any order, older
// XML Schema namespaces, faults, and answers that must be refused.
#include "authorisation/ServicoSolicitacaoWS1.h"
#include "platform/soap/Envelope.h"

#include <gtest/gtest.h>

namespace {

// Registers the service's classes, finds the class by name in the remotable registry and decodes
// the envelope against that class, handing back an owning pointer to the result. A name that is
// not registered throws a runtime_error here, before any decoding.
std::unique_ptr<soap::TRemotable> decode(const QByteArray &xml, const char *className)
{
    // Registration runs on every decode, so a test run alone still finds its classes.
    RegisterServicoSolicitacaoWS();
    const soap::ClassInfo *cls = soap::RemClassRegistry().FindClass(QLatin1String(className));
    if (!cls)
        throw std::runtime_error("class not registered");
    return soap::DecodeResponse(xml, *cls);
}

// Picks the registered class name for T at compile time, decodes with it, then downcasts the
// result to T.
template <class T> std::unique_ptr<T> decodeAs(const QByteArray &xml)
{
    // Stays null for any T outside the four listed types.
    const char *name = nullptr;
    if constexpr (std::is_same_v<T, AutorizacaoDTO>)
        name = "AutorizacaoDTO";
    else if constexpr (std::is_same_v<T, ConfirmacaoRecebimentoDTO>)
        name = "ConfirmacaoRecebimentoDTO";
    else if constexpr (std::is_same_v<T, ConfirmacaoEstornoDTO>)
        name = "ConfirmacaoEstornoDTO";
    else if constexpr (std::is_same_v<T, RetornoPesquisaDTO>)
        name = "RetornoPesquisaDTO";
    auto any = decode(xml, name);
    // The cast yields null when the decoded object is not a T. EXPECT_TRUE records that failure
    // without stopping the test.
    auto *typed = dynamic_cast<T *>(any.get());
    EXPECT_TRUE(typed);
    // Ownership moves from `any` to the returned pointer. Releasing first keeps the object from
    // being deleted by both smart pointers.
    any.release();
    return std::unique_ptr<T>(typed);
}

// As an Axis 1 service answers: the return value and every item as multiRef
// elements, strings typed soapenc:string, nil fields, fields out of order,
// items named after the array, a field this program does not know.
const QByteArray kAxisAnswer = R"(<?xml version="1.0" encoding="utf-8"?>
<soapenv:Envelope xmlns:soapenv="http://schemas.xmlsoap.org/soap/envelope/"
    xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
 <soapenv:Body>
  <ns1:executarSolicitacaoResponse soapenv:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/"
      xmlns:ns1="http://servico.exemplo">
   <executarSolicitacaoReturn href="#id0"/>
  </ns1:executarSolicitacaoResponse>
  <multiRef id="id0" soapenc:root="0" soapenv:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/"
      xsi:type="ns2:AutorizacaoDTO" xmlns:soapenc="http://schemas.xmlsoap.org/soap/encoding/"
      xmlns:ns2="http://servico.exemplo">
   <nuAutorizacao xsi:type="soapenc:string">123456789012345</nuAutorizacao>
   <noPessoa xsi:type="soapenc:string" xsi:nil="true"/>
   <inAutorizacaoSolicitacao xsi:type="soapenc:string">00S</inAutorizacaoSolicitacao>
   <campoNovo xsi:type="soapenc:string">ignorado</campoNovo>
   <descMensagemErro xsi:type="soapenc:string">Solicitação pré-autorizada &amp; ok</descMensagemErro>
   <arrMedicamentoDTO soapenc:arrayType="ns2:MedicamentoDTO[2]" xsi:type="soapenc:Array">
    <arrMedicamentoDTO href="#id1"/>
    <arrMedicamentoDTO href="#id2"/>
   </arrMedicamentoDTO>
   <coSolicitacaoFarmacia xsi:type="soapenc:string">000042</coSolicitacaoFarmacia>
  </multiRef>
  <multiRef id="id2" soapenc:root="0" soapenv:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/"
      xsi:type="ns3:MedicamentoDTO" xmlns:ns3="http://servico.exemplo"
      xmlns:soapenc="http://schemas.xmlsoap.org/soap/encoding/">
   <vlPrecoSubsidiadoPaciente xsi:type="xsd:double">0.0</vlPrecoSubsidiadoPaciente>
   <coCodigoBarra xsi:type="soapenc:string">7890000000017</coCodigoBarra>
   <qtAutorizada xsi:type="xsd:double">30.0</qtAutorizada>
   <vlPrecoSubsidiadoMS xsi:type="xsd:double">1.5E1</vlPrecoSubsidiadoMS>
   <inAutorizacaoMedicamento xsi:type="soapenc:string">00S</inAutorizacaoMedicamento>
  </multiRef>
  <multiRef id="id1" soapenc:root="0" soapenv:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/"
      xsi:type="ns4:MedicamentoDTO" xmlns:ns4="http://servico.exemplo"
      xmlns:soapenc="http://schemas.xmlsoap.org/soap/encoding/">
   <coCodigoBarra xsi:type="soapenc:string">7891234567895</coCodigoBarra>
   <qtAutorizada xsi:type="xsd:double">2.0</qtAutorizada>
   <vlPrecoSubsidiadoMS xsi:type="xsd:double">10.47</vlPrecoSubsidiadoMS>
   <vlPrecoSubsidiadoPaciente xsi:type="xsd:double">1.87</vlPrecoSubsidiadoPaciente>
   <inAutorizacaoMedicamento xsi:type="soapenc:string">00S</inAutorizacaoMedicamento>
   <qtEstornada xsi:type="xsd:double" xsi:nil="true"/>
  </multiRef>
 </soapenv:Body>
</soapenv:Envelope>)";

// Everything inline under the return accessor, with the 1999 schema
// namespaces and a CDATA section.
const QByteArray kInlineAnswer = R"(<?xml version="1.0" encoding="UTF-8"?>
<SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/"
    xmlns:xsd="http://www.w3.org/1999/XMLSchema" xmlns:xsi="http://www.w3.org/1999/XMLSchema-instance"
    xmlns:SOAP-ENC="http://schemas.xmlsoap.org/soap/encoding/">
 <SOAP-ENV:Body SOAP-ENV:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/">
  <NS1:confirmarRecebimentoResponse xmlns:NS1="http://servico.exemplo">
   <return xsi:type="NS1:ConfirmacaoRecebimentoDTO">
    <statusRecebimento xsi:type="xsd:string">RECEBIMENTO CONFIRMADO</statusRecebimento>
    <codigoRetorno xsi:type="xsd:string">00R</codigoRetorno>
    <cupomVinculado xsi:type="xsd:string"><![CDATA[FARMACIA POPULAR@Vlr: 10,47@]]></cupomVinculado>
    <mensagemRetorno xsi:type="xsd:string" xsi:null="1"/>
    <nuAutorizacao xsi:type="xsd:string">123456789012345</nuAutorizacao>
    <arrMedicamentoDTO xsi:type="SOAP-ENC:Array" SOAP-ENC:arrayType="NS1:MedicamentoDTO[1]">
     <item xsi:type="NS1:MedicamentoDTO">
      <coCodigoBarra xsi:type="xsd:string">7891234567895</coCodigoBarra>
      <qtAutorizada xsi:type="xsd:double">2</qtAutorizada>
     </item>
    </arrMedicamentoDTO>
   </return>
  </NS1:confirmarRecebimentoResponse>
 </SOAP-ENV:Body>
</SOAP-ENV:Envelope>)";

// Builds a multi-reference answer for ConfirmacaoEstornoDTO with fixed inSituacaoEstorno "00E" and
// nuEstorno "987". It splices `array` in just before the multiRef closes, so the callers vary only
// the item array. An empty `array` leaves the field out of the answer altogether.
QByteArray estornoAnswer(const QByteArray &array)
{
    return R"(<soapenv:Envelope xmlns:soapenv="http://schemas.xmlsoap.org/soap/envelope/"
    xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"
    xmlns:soapenc="http://schemas.xmlsoap.org/soap/encoding/"><soapenv:Body>
  <ns1:executarEstornoResponse xmlns:ns1="urn:x"><executarEstornoReturn href="#id0"/></ns1:executarEstornoResponse>
  <multiRef id="id0" xsi:type="ns1:ConfirmacaoEstornoDTO" xmlns:ns1="urn:x">
   <inSituacaoEstorno xsi:type="soapenc:string">00E</inSituacaoEstorno>
   <nuEstorno xsi:type="soapenc:string">987</nuEstorno>)"
        + array + R"(</multiRef></soapenv:Body></soapenv:Envelope>)";
}

} // namespace

// The return value is reached through href "#id0". Its array items point to id1 and id2, which
// appear in the body as id2 first. The unknown field campoNovo must be skipped without error.
TEST(AnswerDecode, AxisMultiRefAnswer)
{
    auto a = decodeAs<AutorizacaoDTO>(kAxisAnswer);
    EXPECT_EQ(a->inAutorizacaoSolicitacao, "00S");
    EXPECT_EQ(a->nuAutorizacao, "123456789012345");
    EXPECT_EQ(a->coSolicitacaoFarmacia, "000042");
    // The &amp; entity comes back as "&", and the accented UTF-8 text is kept.
    EXPECT_EQ(a->descMensagemErro, QStringLiteral("Solicitação pré-autorizada & ok"));
    // A string marked xsi:nil decodes to the empty string.
    EXPECT_EQ(a->noPessoa, "");
    // Both hrefs of the array resolve: one item for each of "#id1" and "#id2".
    ASSERT_EQ(a->arrMedicamentoDTO.size(), 2u);
    // Items in array order, not in the order of the multiRef elements.
    const MedicamentoDTO &m1 = *a->arrMedicamentoDTO[0];
    // m2 comes from the id2 element, whose fields are written in yet another order.
    const MedicamentoDTO &m2 = *a->arrMedicamentoDTO[1];
    EXPECT_EQ(m1.coCodigoBarra, "7891234567895");
    EXPECT_DOUBLE_EQ(m1.qtAutorizada, 2.0);
    EXPECT_DOUBLE_EQ(m1.vlPrecoSubsidiadoMS, 10.47);
    EXPECT_DOUBLE_EQ(m1.vlPrecoSubsidiadoPaciente, 1.87);
    // qtEstornada is xsi:nil in id1 and reads as 0.
    EXPECT_DOUBLE_EQ(m1.qtEstornada, 0);
    EXPECT_EQ(m1.inAutorizacaoMedicamento, "00S");
    EXPECT_EQ(m2.coCodigoBarra, "7890000000017");
    // The text "30.0" reads as 30.
    EXPECT_DOUBLE_EQ(m2.qtAutorizada, 30);
    // The exponent form "1.5E1" reads as 15.
    EXPECT_DOUBLE_EQ(m2.vlPrecoSubsidiadoMS, 15);
}

// Items here are written inline under the accessor `return`, with no hrefs, and use the 1999
// xsd/xsi namespaces.
TEST(AnswerDecode, InlineAnswerWithOlderSchemaNamespaces)
{
    auto r = decodeAs<ConfirmacaoRecebimentoDTO>(kInlineAnswer);
    EXPECT_EQ(r->codigoRetorno, "00R");
    EXPECT_EQ(r->statusRecebimento, "RECEBIMENTO CONFIRMADO");
    // CDATA content is taken verbatim, including the "@" separators and the comma.
    EXPECT_EQ(r->cupomVinculado, "FARMACIA POPULAR@Vlr: 10,47@");
    // The 1999 schema's xsi:null="1" counts as nil, giving an empty string.
    EXPECT_EQ(r->mensagemRetorno, "");
    EXPECT_EQ(r->nuAutorizacao, "123456789012345");
    ASSERT_EQ(r->arrMedicamentoDTO.size(), 1u);
    // Array items named "item" are accepted as well as items named after the array.
    EXPECT_EQ(r->arrMedicamentoDTO[0]->coCodigoBarra, "7891234567895");
    // An integer text "2" in a double field reads as 2.
    EXPECT_DOUBLE_EQ(r->arrMedicamentoDTO[0]->qtAutorizada, 2);
}

// Four ways of sending no items: a declared zero-length array, a nil array, no array element at
// all, and an array holding one nil item. Each must give an empty list while the scalar fields
// still decode.
TEST(AnswerDecode, EmptyMissingAndNilItemArraysAreValidAnswers)
{
    const QList<QByteArray> arrays {
        R"(<arrMedicamentoDTO soapenc:arrayType="ns1:MedicamentoDTO[0]" xsi:type="soapenc:Array"/>)",
        R"(<arrMedicamentoDTO xsi:type="soapenc:Array" xsi:nil="true"/>)",
        "",
        // A nil element inside the array names no item.
        R"(<arrMedicamentoDTO xsi:type="soapenc:Array"><item xsi:nil="true"/></arrMedicamentoDTO>)",
    };
    for (const QByteArray &array : arrays) {
        // Labels any failure inside the loop with the array text being tried.
        SCOPED_TRACE(array.toStdString());
        // The second case is a nil array.
        auto e = decodeAs<ConfirmacaoEstornoDTO>(estornoAnswer(array));
        // The third case has no array element.
        EXPECT_EQ(e->inSituacaoEstorno, "00E");
        EXPECT_EQ(e->nuEstorno, "987");
        EXPECT_TRUE(e->arrMedicamentoDTO.empty());
    }
}

// No element in this answer carries xsi:type, so each value is typed by the field it lands in.
// Elements named r, i and m show that item and wrapper names are not checked.
TEST(AnswerDecode, DatesAndIntegersOfTheSearchAnswer)
{
    const QByteArray xml = R"(<e:Envelope xmlns:e="http://schemas.xmlsoap.org/soap/envelope/"
      xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"><e:Body>
      <r><return><numeroPagina>2</numeroPagina><totalTransacoes> 15 </totalTransacoes>
        <dataInicio>2024-03-15T10:20:30.5-03:00</dataInicio><dataFim>2024-03-16T00:00:00Z</dataFim>
        <arrItemPesquisaDTO><i><nuCpf>52998224725</nuCpf><dtSolicitacao>2024-03-15</dtSolicitacao>
          <arrMedicamentoDTO><m><coCodigoBarra>789</coCodigoBarra></m></arrMedicamentoDTO></i>
        </arrItemPesquisaDTO></return></r></e:Body></e:Envelope>)";
    auto p = decodeAs<RetornoPesquisaDTO>(xml);
    EXPECT_EQ(p->numeroPagina, 2);
    // The text " 15 " with surrounding spaces reads as the integer 15.
    EXPECT_EQ(p->totalTransacoes, 15);
    ASSERT_TRUE(p->dataInicio);
    // AsDateTime keeps the clock fields as written. The fraction ".5" becomes 500 ms.
    EXPECT_EQ(p->dataInicio->AsDateTime(), QDateTime(QDate(2024, 3, 15), QTime(10, 20, 30, 500)));
    // The offset "-03:00" gives -3 × 60 = -180 minutes.
    EXPECT_EQ(p->dataInicio->OffsetMinutes(), -180);
    EXPECT_EQ(
        p->dataInicio->ToUtc(), QDateTime(QDate(2024, 3, 15), QTime(13, 20, 30, 500), Qt::UTC));
    ASSERT_TRUE(p->dataFim);
    // The suffix "Z" gives an offset of 0 minutes.
    EXPECT_EQ(p->dataFim->OffsetMinutes(), 0);
    ASSERT_EQ(p->arrItemPesquisaDTO.size(), 1u);
    EXPECT_EQ(p->arrItemPesquisaDTO[0]->nuCpf, "52998224725");
    ASSERT_TRUE(p->arrItemPesquisaDTO[0]->dtSolicitacao);
    // A date without a time part reads as that date.
    EXPECT_EQ(p->arrItemPesquisaDTO[0]->dtSolicitacao->AsDateTime().date(), QDate(2024, 3, 15));
    // An item array nested inside an array item decodes too.
    ASSERT_EQ(p->arrItemPesquisaDTO[0]->arrMedicamentoDTO.size(), 1u);
}

// A Fault body must raise ESOAPFault rather than produce a DTO.
TEST(AnswerDecode, FaultCarriesTheFaultString)
{
    const QByteArray xml
        = R"(<soapenv:Envelope xmlns:soapenv="http://schemas.xmlsoap.org/soap/envelope/">
      <soapenv:Body><soapenv:Fault><faultcode>soapenv:Server.userException</faultcode>
      <faultstring>java.lang.NullPointerException: usuário inválido</faultstring>
      <detail><ns1:hostname xmlns:ns1="http://xml.apache.org/axis/">srv01</ns1:hostname></detail>
      </soapenv:Fault></soapenv:Body></soapenv:Envelope>)";
    try {
        decode(xml, "AutorizacaoDTO");
        // FAIL returns from the test, so the catch below is never skipped silently.
        FAIL() << "no fault raised";
    } catch (const soap::ESOAPFault &f) {
        EXPECT_EQ(f.Message(), QStringLiteral("java.lang.NullPointerException: usuário inválido"));
        // The faultcode is kept as written, namespace prefix included.
        EXPECT_EQ(f.FaultCode(), "soapenv:Server.userException");
    }
}

// Each unreadable answer must raise a sys::Exception that is not an ESOAPFault. Its message must
// contain messagePart, compared case-insensitively, and a mismatch prints the full message.
TEST(AnswerDecode, UnreadableAnswersAreErrorsWithAReason)
{
    struct Case
    {
        const char *name;
        QByteArray xml;
        const char *messagePart;
    };
    const QByteArray env
        = R"(<e:Envelope xmlns:e="http://schemas.xmlsoap.org/soap/envelope/" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"><e:Body>)";
    // The dangling-reference case expects the message to name the missing "#x". In the cycle case,
    // element "a" refers to itself through a field. A comma as decimal separator must be refused
    // with the field named. A document type declaration is refused.
    const QList<Case> cases {
        {"empty", "", "resposta vazia"},
        {"html", "<html><body>Service Unavailable</body></html>", "não é um envelope SOAP"},
        {"not xml", "Internal error", "XML mal formado"},
        {"no answer element", env + "</e:Body></e:Envelope>", "sem resposta"},
        {"no return value", env + "<r/></e:Body></e:Envelope>", "sem valor de retorno"},
        {"nil return", env + R"(<r><return xsi:nil="true"/></r></e:Body></e:Envelope>)", "nulo"},
        {"dangling reference", env + R"(<r><return href="#x"/></r></e:Body></e:Envelope>)", "#x"},
        {"cycle",
            env + R"(<r><return href="#a"/></r><m id="a"><arrMedicamentoDTO href="#a"/></m></e:Body></e:Envelope>)",
            "circular"},
        {"bad number",
            env + R"(<r><return><arrMedicamentoDTO><i><qtAutorizada>2,5</qtAutorizada></i></arrMedicamentoDTO></return></r></e:Body></e:Envelope>)",
            "qtAutorizada"},
        {"dtd",
            R"(<!DOCTYPE e:Envelope [<!ENTITY a "x">]>)" + env
                + "<r><return/></r></e:Body></e:Envelope>",
            "DTD"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            decode(c.xml, "AutorizacaoDTO");
            // ADD_FAILURE, unlike FAIL, lets the loop go on to the other cases.
            ADD_FAILURE() << "accepted";
        } catch (const soap::ESOAPFault &) {
            // A fault here would mean a plain error was reported as a service fault.
            ADD_FAILURE() << "taken for a fault";
        } catch (const sys::Exception &e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.messagePart), Qt::CaseInsensitive))
                << e.Message().toStdString();
        }
    }
}
