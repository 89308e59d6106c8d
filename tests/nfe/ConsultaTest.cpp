// The protocol query (the situation of one note by its key), the send
// whose answer is lost (the note found authorised by the query, or the
// send's error when it is not), its endpoint table checked against the
// published service lists, and texts longer than the layout allows.
#include "platform/nfe/NFeXml.h"
#include "platform/nfe/SefazHttp.h"
#include "platform/nfe/Servicos.h"
#include "platform/nfe/Validacao.h"
#include "tests/fakes/FakeSefaz.h"
#include "tests/nfe/NFeTestSupport.h"
#include "tests/nfe/SefazRoad.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <gtest/gtest.h>

using namespace nfe;
using namespace nfetest;
using testing_support::FakeSefaz;

namespace {

// Joins every problem the fake recorded for one request into a single newline-separated string, so
// a failed expectation prints them all; it is empty when the fake found nothing wrong with the
// request.
QString problems(const testing_support::FakeSefazRequest &r)
{
    return r.problems.join(QLatin1Char('\n'));
}

} // namespace

// Each layout gets the same two queries after one send: the authorised note's own key must come
// back with status 100 and its protocol, and a key changed in its number must come back as
// rejection 217.
TEST(Consultar, AuthorisedAndUnknownNotesInBothLayouts)
{
    // A fresh Road per layout gives each pass its own fake, which is why the request count checked
    // below is exactly three in both passes.
    for (TpcnVersaoDF versao : {ve400, ve310}) {
        Road road(versao);
        TNotaFiscal &nota = AddSampleNote(road.c.nfe, 50);
        // This is an assertion rather than an expectation because the queries that follow only
        // make sense for a note the fake has already authorised.
        ASSERT_TRUE(road.c.nfe.Enviar(QStringLiteral("50"), false, true));
        const QString key = nota.Chave();

        // The call returns true for an authorised note and leaves the answer in
        // WebServices.Consulta, which the next lines read back.
        EXPECT_TRUE(road.c.nfe.Consultar(key));
        const TConsultaRet &ret = road.c.nfe.WebServices.Consulta;
        // The top-level answer and the processed note nested in procNFe must agree on both the key
        // and the status.
        EXPECT_EQ(ret.cStat, 100);
        EXPECT_EQ(ret.chNFe, key);
        EXPECT_EQ(ret.Protocolo, QStringLiteral("143250000000042"));
        EXPECT_EQ(ret.procNFe.chNFe, key);
        EXPECT_EQ(ret.procNFe.cStat, 100);

        // A key the authority never saw (same note, other number).
        QString other = key;
        // Replaces the nine characters starting at index 25 with 000000051, so the new key differs
        // from the authorised one only there; the request count below shows that this key still
        // reaches the fake instead of being refused locally.
        other.replace(25, 9, QStringLiteral("000000051"));
        EXPECT_FALSE(road.c.nfe.Consultar(other));
        // A false return still fills in the answer, so the rejection code and its exact reason
        // text can be checked.
        EXPECT_EQ(road.c.nfe.WebServices.Consulta.cStat, 217);
        EXPECT_EQ(road.c.nfe.WebServices.Consulta.xMotivo,
            QStringLiteral("Rejeição: NF-e não consta na base de dados da SEFAZ"));
        // The same WebServices.Consulta object held the earlier status-100 answer; an empty
        // protocol here shows that the earlier answer's protocol is not carried over into a
        // rejected query.
        EXPECT_TRUE(road.c.nfe.WebServices.Consulta.Protocolo.isEmpty());

        // Request 0 is the send, and requests 1 and 2 are the two queries, which is why the loop
        // starts at 1.
        const auto requests = road.sefaz.Requests();
        ASSERT_EQ(requests.size(), 3);
        for (int i = 1; i < 3; ++i) {
            EXPECT_EQ(requests[i].operation, QStringLiteral("consultaProtocolo"));
            EXPECT_TRUE(requests[i].problems.isEmpty()) << problems(requests[i]).toStdString();
            // Queries must travel over the channel that presents the client certificate, the same
            // as the send.
            EXPECT_TRUE(requests[i].clientCertificate);
        }
        // The query path depends on the layout: layout 4.00 uses NfeConsulta4.asmx and layout 3.10
        // uses NfeConsulta2.asmx.
        EXPECT_EQ(requests[1].path,
            versao == ve400 ? QStringLiteral("/ws/NfeConsulta/NfeConsulta4.asmx")
                            : QStringLiteral("/ws/NfeConsulta/NfeConsulta2.asmx"));
        // The query carries the key of the one note and nothing else.
        EXPECT_EQ(requests[1].chaves, QStringList {key});
    }
}

// A key that is too short (4 characters) and a key of the right length, 44, made of non-digits are
// both refused with ENFeException. The request count of zero shows the refusal happens before any
// connection is made.
TEST(Consultar, BadKeyIsRefusedBeforeAnythingIsSent)
{
    Road road;
    EXPECT_THROW(road.c.nfe.Consultar(QStringLiteral("4325")), ENFeException);
    EXPECT_THROW(road.c.nfe.Consultar(QString(44, QLatin1Char('x'))), ENFeException);
    EXPECT_EQ(road.sefaz.Count(), 0);
}

// In both layouts the fake authorises the note and then drops its answer. The send must still
// succeed by learning the outcome from a single protocol query.
TEST(Enviar, LostAnswerOfAnAuthorisedNoteIsRecoveredByOneQuery)
{
    for (TpcnVersaoDF versao : {ve400, ve310}) {
        Road road(versao);
        // AuthorizeThenDrop makes the fake record the authorisation but close the exchange without
        // answering the send.
        road.sefaz.SetAnswer(FakeSefaz::Answer::AuthorizeThenDrop);
        // A distinct protocol number lets the checks below trace it from the query's answer into
        // the send's result, the note, and the filed XML.
        road.sefaz.SetProtocol(QStringLiteral("143250000000777"));
        TNotaFiscal &nota = AddSampleNote(road.c.nfe, 60);
        bool ok = false;
        // The assignment is wrapped in ASSERT_NO_THROW so that an exception becomes a reported
        // failure, and ok is only read when the call returned normally.
        ASSERT_NO_THROW(ok = road.c.nfe.Enviar(QStringLiteral("60"), false, true));
        EXPECT_TRUE(ok);
        // The send's own result is filled from the query's answer, with status 100 and the fake's
        // protocol, exactly as if the send had been answered.
        const TEnviarRet &ret = road.c.nfe.WebServices.Enviar;
        EXPECT_EQ(ret.cStat, 100);
        EXPECT_EQ(ret.Protocolo, QStringLiteral("143250000000777"));
        // The note is marked confirmed and its procNFe gets the recovered protocol number.
        EXPECT_TRUE(nota.Confirmada());
        EXPECT_EQ(nota.NFe.procNFe.nProt, QStringLiteral("143250000000777"));

        const auto requests = road.sefaz.Requests();
        // Exactly two requests means the send is not repeated after the lost answer, and only one
        // query is made.
        ASSERT_EQ(requests.size(), 2); // the send, then one query
        EXPECT_EQ(requests[0].operation, QStringLiteral("autorizacao"));
        EXPECT_EQ(requests[1].operation, QStringLiteral("consultaProtocolo"));
        EXPECT_EQ(requests[1].chaves, QStringList {nota.Chave()});
        EXPECT_TRUE(requests[1].problems.isEmpty()) << problems(requests[1]).toStdString();

        // Filed as any authorised note, valid against the schema.
        const QString filed
            = road.xml(QStringLiteral("NFCe/") + nota.Chave() + QStringLiteral("-nfe.xml"));
        ASSERT_TRUE(QFileInfo::exists(filed));
        // The processed-note schema is picked to match the layout under test, so each pass checks
        // the filed file against its own layout's rules.
        const QString proc = versao == ve400 ? QStringLiteral("/procNFe_v4.00.xsd")
                                             : QStringLiteral("/procNFe_v3.10.xsd");
        const QStringList errors = ValidarXMLSchema(ReadFile(filed), SchemaDir(versao) + proc);
        EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
        // The recovered protocol number must appear in the filed document itself, not only in
        // memory.
        EXPECT_TRUE(ReadFile(filed).contains("<nProt>143250000000777</nProt>"));
        // No answer, so no receipt file.
        EXPECT_FALSE(QFileInfo::exists(road.xml(QStringLiteral("60-rec.xml"))));
    }
}

// Here the fake drops the answer and does not authorise the note. The query finds nothing, so the
// send's own no-answer error has to reach the caller.
TEST(Enviar, LostAnswerOfANoteNotAuthorisedKeepsTheSendError)
{
    Road road;
    // With Drop, the send reaches the fake but no authorisation is recorded, so the follow-up
    // query cannot confirm the note.
    road.sefaz.SetAnswer(FakeSefaz::Answer::Drop);
    TNotaFiscal &nota = AddSampleNote(road.c.nfe, 61);
    try {
        road.c.nfe.Enviar(QStringLiteral("61"), false, true);
        // This line runs only if Enviar returns normally, which would mean a missing answer was
        // treated as a real one.
        ADD_FAILURE() << "a lost answer was taken for an answer";
    } catch (const ESefazSemResposta &e) {
        // The error reports that the request was sent, so the outcome at the authority is unknown.
        // Its message names the fake's base URL so the failing service can be identified.
        EXPECT_TRUE(e.RequisicaoEnviada());
        EXPECT_TRUE(e.Message().contains(road.sefaz.BaseUrl())) << e.Message().toStdString();
    }
    // The send's status stays at 0 because no answer was ever received, the note stays
    // unconfirmed, and no authorised-note file is written for its key.
    EXPECT_EQ(road.c.nfe.WebServices.Enviar.cStat, 0);
    EXPECT_FALSE(nota.Confirmada());
    const auto requests = road.sefaz.Requests();
    // The query is still made after the error (request 1); it is the query's empty result that
    // leaves the send's error in place.
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[1].operation, QStringLiteral("consultaProtocolo"));
    EXPECT_FALSE(QFileInfo::exists(
        road.xml(QStringLiteral("NFCe/") + nota.Chave() + QStringLiteral("-nfe.xml"))));
}

TEST(Enviar, AServiceThatNeverGotTheRequestIsNotQueried)
{
    // The CA file is missing from the trust: the secure channel fails before
    // anything is written, so the outcome is known and no query is made.
    Station station;
    // This fake is built directly rather than through Road, from the test PKI's server
    // certificate, server key, CA and the 4.00 schema directory, so the client side gets a plain
    // Station.
    FakeSefaz sefaz(
        TestPki().serverPem(), TestPki().serverKeyPem(), TestPki().caPem(), SchemaDir(ve400));
    Component c(station);
    // The component is pointed at this fake by hand, so its requests go to this fake's base URL.
    c.nfe.Configuracoes.WebServices.HostServico = sefaz.BaseUrl();
    AddSampleNote(c.nfe);
    try {
        c.nfe.Enviar(QStringLiteral("3"), false, true);
        ADD_FAILURE();
    } catch (const ESefazSemResposta &e) {
        // Unlike the dropped answer in the previous test, this error reports that the request was
        // never sent. The zero count confirms that no query followed it either.
        EXPECT_FALSE(e.RequisicaoEnviada());
    }
    EXPECT_EQ(sefaz.Count(), 0);
}

// The protocol-query address of every state, both environments and both
// layouts, as the national portal publishes them (the model-65 service
// lists of layouts 3.10 and 4.00): the state's own entry, or the shared
// authoriser's (SVRS) when the state has none.
TEST(Servicos, ProtocolQueryAddressesFollowThePublishedLists)
{
    // Each row pairs a state, a layout and an environment with the expected URL. It also holds the
    // operation name, which is the last segment of the namespace, and the method name, which is
    // appended to the namespace to form the SOAP action.
    struct Published
    {
        const char *uf;
        TpcnVersaoDF versao;
        TpcnTipoAmbiente amb;
        const char *url;
        const char *operation;
        const char *method;
    };
    // clang-format off
    static const Published published[] = {
        {"RO", ve310, taHomologacao, "https://nfce-homologacao.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta2.asmx", "NfeConsulta2", "nfeConsultaNF2"},
        {"RO", ve310, taProducao, "https://nfce.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta2.asmx", "NfeConsulta2", "nfeConsultaNF2"},
        {"RO", ve400, taHomologacao, "https://nfce-homologacao.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta4.asmx", "NFeConsultaProtocolo4", "nfeConsultaNF"},
        {"RO", ve400, taProducao, "https://nfce.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta4.asmx", "NFeConsultaProtocolo4", "nfeConsultaNF"},
        {"AC", ve310, taHomologacao, "https://nfce-homologacao.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta2.asmx", "NfeConsulta2", "nfeConsultaNF2"},
        {"AC", ve310, taProducao, "https://nfce.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta2.asmx", "NfeConsulta2", "nfeConsultaNF2"},
        {"AC", ve400, taHomologacao, "https://nfce-homologacao.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta4.asmx", "NFeConsultaProtocolo4", "nfeConsultaNF"},
        {"AC", ve400, taProducao, "https://nfce.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta4.asmx", "NFeConsultaProtocolo4", "nfeConsultaNF"},
        {"AM", ve310, taHomologacao, "https://homnfce.sefaz.am.gov.br/nfce-services/services/NfeConsulta2", "NfeConsulta2", "nfeConsultaNF2"},
        {"AM", ve310, taProducao, "https://nfce.sefaz.am.gov.br/nfce-services/services/NfeConsulta2", "NfeConsulta2", "nfeConsultaNF2"},
        {"AM", ve400, taHomologacao, "https://homnfce.sefaz.am.gov.br/nfce-services/services/NfeConsulta4", "NFeConsultaProtocolo4", "nfeConsultaNF"},
        {"AM", ve400, taProducao, "https://nfce.sefaz.am.gov.br/nfce-services/services/NfeConsulta4", "NFeConsultaProtocolo4", "nfeConsultaNF"},
        {"RR", ve310, taHomologacao, "https://nfce-homologacao.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta2.asmx", "NfeConsulta2", "nfeConsultaNF2"},
        {"RR", ve310, taProducao, "https://nfce.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta2.asmx", "NfeConsulta2", "nfeConsultaNF2"},
        {"RR", ve400, taHomologacao, "https://nfce-homologacao.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta4.asmx", "NFeConsultaProtocolo4", "nfeConsultaNF"},
        {"RR", ve400, taProducao, "https://nfce.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta4.asmx", "NFeConsultaProtocolo4", "nfeConsultaNF"},
        {"PA", ve310, taHomologacao, "https://nfce-homologacao.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta2.asmx", "NfeConsulta2", "nfeConsultaNF2"},
        {"PA", ve310, taProducao, "https://nfce.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta2.asmx", "NfeConsulta2", "nfeConsultaNF2"},
        {"PA", ve400, taHomologacao, "https://nfce-homologacao.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta4.asmx", "NFeConsultaProtocolo4", "nfeConsultaNF"},
        {"PA", ve400, taProducao, "https://nfce.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta4.asmx", "NFeConsultaProtocolo4", "nfeConsultaNF"},
        {"AP", ve310, taHomologacao, "https://nfce-homologacao.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta2.asmx", "NfeConsulta2", "nfeConsultaNF2"},
        {"AP", ve310, taProducao, "https://nfce.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta2.asmx", "NfeConsulta2", "nfeConsultaNF2"},
        {"AP", ve400, taHomologacao, "https://nfce-homologacao.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta4.asmx", "NFeConsultaProtocolo4", "nfeConsultaNF"},
        {"AP", ve400, taProducao, "https://nfce.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta4.asmx", "NFeConsultaProtocolo4", "nfeConsultaNF"},
        {"TO", ve310, taHomologacao, "https://nfce-homologacao.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta2.asmx", "NfeConsulta2", "nfeConsultaNF2"},
        {"TO", ve310, taProducao, "https://nfce.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta2.asmx", "NfeConsulta2", "nfeConsultaNF2"},
        {"TO", ve400, taHomologacao, "https://nfce-homologacao.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta4.asmx", "NFeConsultaProtocolo4", "nfeConsultaNF"},
        {"TO", ve400, taProducao, "https://nfce.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta4.asmx", "NFeConsultaProtocolo4", "nfeConsultaNF"},
        {"MA", ve310, taHomologacao, "https://nfce-homologacao.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta2.asmx", "NfeConsulta2", "nfeConsultaNF2"},
        {"MA", ve310, taProducao, "https://nfce.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta2.asmx", "NfeConsulta2", "nfeConsultaNF2"},
        {"MA", ve400, taHomologacao, "https://nfce-homologacao.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta4.asmx", "NFeConsultaProtocolo4", "nfeConsultaNF"},
        {"MA", ve400, taProducao, "https://nfce.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta4.asmx", "NFeConsultaProtocolo4", "nfeConsultaNF"},
        {"PI", ve310, taHomologacao, "https://nfce-homologacao.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta2.asmx", "NfeConsulta2", "nfeConsultaNF2"},
        {"PI", ve310, taProducao, "https://nfce.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta2.asmx", "NfeConsulta2", "nfeConsultaNF2"},
        {"PI", ve400, taHomologacao, "https://nfce-homologacao.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta4.asmx", "NFeConsultaProtocolo4", "nfeConsultaNF"},
        {"PI", ve400, taProducao, "https://nfce.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta4.asmx", "NFeConsultaProtocolo4", "nfeConsultaNF"},
        {"CE", ve310, taHomologacao, "https://nfceh.sefaz.ce.gov.br/nfce/services/NfeConsulta2", "NfeConsulta2", "nfeConsultaNF2"},
        {"CE", ve310, taProducao, "https://nfce.sefaz.ce.gov.br/nfce/services/NfeConsulta2", "NfeConsulta2", "nfeConsultaNF2"},
        {"CE", ve400, taHomologacao, "https://nfce-homologacao.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta4.asmx", "NFeConsultaProtocolo4", "nfeConsultaNF"},
        {"CE", ve400, taProducao, "https://nfce.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta4.asmx", "NFeConsultaProtocolo4", "nfeConsultaNF"},
        {"RN", ve310, taHomologacao, "https://nfce-homologacao.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta2.asmx", "NfeConsulta2", "nfeConsultaNF2"},
        {"RN", ve310, taProducao, "https://nfce.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta2.asmx", "NfeConsulta2", "nfeConsultaNF2"},
        {"RN", ve400, taHomologacao, "https://nfce-homologacao.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta4.asmx", "NFeConsultaProtocolo4", "nfeConsultaNF"},
        {"RN", ve400, taProducao, "https://nfce.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta4.asmx", "NFeConsultaProtocolo4", "nfeConsultaNF"},
        {"PB", ve310, taHomologacao, "https://nfce-homologacao.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta2.asmx", "NfeConsulta2", "nfeConsultaNF2"},
        {"PB", ve310, taProducao, "https://nfce.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta2.asmx", "NfeConsulta2", "nfeConsultaNF2"},
        {"PB", ve400, taHomologacao, "https://nfce-homologacao.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta4.asmx", "NFeConsultaProtocolo4", "nfeConsultaNF"},
        {"PB", ve400, taProducao, "https://nfce.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta4.asmx", "NFeConsultaProtocolo4", "nfeConsultaNF"},
        {"PE", ve310, taHomologacao, "https://nfce-homologacao.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta2.asmx", "NfeConsulta2", "nfeConsultaNF2"},
        {"PE", ve310, taProducao, "https://nfce.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta2.asmx", "NfeConsulta2", "nfeConsultaNF2"},
        {"PE", ve400, taHomologacao, "https://nfce-homologacao.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta4.asmx", "NFeConsultaProtocolo4", "nfeConsultaNF"},
        {"PE", ve400, taProducao, "https://nfce.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta4.asmx", "NFeConsultaProtocolo4", "nfeConsultaNF"},
        {"AL", ve310, taHomologacao, "https://nfce-homologacao.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta2.asmx", "NfeConsulta2", "nfeConsultaNF2"},
        {"AL", ve310, taProducao, "https://nfce.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta2.asmx", "NfeConsulta2", "nfeConsultaNF2"},
        {"AL", ve400, taHomologacao, "https://nfce-homologacao.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta4.asmx", "NFeConsultaProtocolo4", "nfeConsultaNF"},
        {"AL", ve400, taProducao, "https://nfce.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta4.asmx", "NFeConsultaProtocolo4", "nfeConsultaNF"},
        {"SE", ve310, taHomologacao, "https://nfce-homologacao.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta2.asmx", "NfeConsulta2", "nfeConsultaNF2"},
        {"SE", ve310, taProducao, "https://nfce.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta2.asmx", "NfeConsulta2", "nfeConsultaNF2"},
        {"SE", ve400, taHomologacao, "https://nfce-homologacao.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta4.asmx", "NFeConsultaProtocolo4", "nfeConsultaNF"},
        {"SE", ve400, taProducao, "https://nfce.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta4.asmx", "NFeConsultaProtocolo4", "nfeConsultaNF"},
        {"BA", ve310, taHomologacao, "https://nfce-homologacao.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta2.asmx", "NfeConsulta2", "nfeConsultaNF2"},
        {"BA", ve310, taProducao, "https://nfce.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta2.asmx", "NfeConsulta2", "nfeConsultaNF2"},
        {"BA", ve400, taHomologacao, "https://nfce-homologacao.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta4.asmx", "NFeConsultaProtocolo4", "nfeConsultaNF"},
        {"BA", ve400, taProducao, "https://nfce.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta4.asmx", "NFeConsultaProtocolo4", "nfeConsultaNF"},
        {"MG", ve310, taHomologacao, "https://nfce-homologacao.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta2.asmx", "NfeConsulta2", "nfeConsultaNF2"},
        {"MG", ve310, taProducao, "https://nfce.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta2.asmx", "NfeConsulta2", "nfeConsultaNF2"},
        {"MG", ve400, taHomologacao, "https://hnfce.fazenda.mg.gov.br/nfce/services/NFeConsultaProtocolo4", "NFeConsultaProtocolo4", "nfeConsultaNF"},
        {"MG", ve400, taProducao, "https://nfce.fazenda.mg.gov.br/nfce/services/NFeConsultaProtocolo4", "NFeConsultaProtocolo4", "nfeConsultaNF"},
        {"ES", ve310, taHomologacao, "https://nfce-homologacao.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta2.asmx", "NfeConsulta2", "nfeConsultaNF2"},
        {"ES", ve310, taProducao, "https://nfce.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta2.asmx", "NfeConsulta2", "nfeConsultaNF2"},
        {"ES", ve400, taHomologacao, "https://nfce-homologacao.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta4.asmx", "NFeConsultaProtocolo4", "nfeConsultaNF"},
        {"ES", ve400, taProducao, "https://nfce.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta4.asmx", "NFeConsultaProtocolo4", "nfeConsultaNF"},
        {"RJ", ve310, taHomologacao, "https://nfce-homologacao.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta2.asmx", "NfeConsulta2", "nfeConsultaNF2"},
        {"RJ", ve310, taProducao, "https://nfce.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta2.asmx", "NfeConsulta2", "nfeConsultaNF2"},
        {"RJ", ve400, taHomologacao, "https://nfce-homologacao.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta4.asmx", "NFeConsultaProtocolo4", "nfeConsultaNF"},
        {"RJ", ve400, taProducao, "https://nfce.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta4.asmx", "NFeConsultaProtocolo4", "nfeConsultaNF"},
        {"SP", ve310, taHomologacao, "https://homologacao.nfce.fazenda.sp.gov.br/ws/nfeconsulta2.asmx", "NfeConsulta2", "nfeConsultaNF2"},
        {"SP", ve310, taProducao, "https://nfce.fazenda.sp.gov.br/ws/nfeconsulta2.asmx", "NfeConsulta2", "nfeConsultaNF2"},
        {"SP", ve400, taHomologacao, "https://homologacao.nfce.fazenda.sp.gov.br/ws/NFeConsultaProtocolo4.asmx", "NFeConsultaProtocolo4", "nfeConsultaNF"},
        {"SP", ve400, taProducao, "https://nfce.fazenda.sp.gov.br/ws/NFeConsultaProtocolo4.asmx", "NFeConsultaProtocolo4", "nfeConsultaNF"},
        {"PR", ve310, taHomologacao, "https://homologacao.nfce.fazenda.pr.gov.br/nfce/NFeConsulta3", "NfeConsulta3", "nfeConsultaNF"},
        {"PR", ve310, taProducao, "https://nfce.fazenda.pr.gov.br/nfce/NFeConsulta3", "NfeConsulta3", "nfeConsultaNF"},
        {"PR", ve400, taHomologacao, "https://homologacao.nfce.sefa.pr.gov.br/nfce/NFeConsultaProtocolo4", "NFeConsultaProtocolo4", "nfeConsultaNF"},
        {"PR", ve400, taProducao, "https://nfce.sefa.pr.gov.br/nfce/NFeConsultaProtocolo4", "NFeConsultaProtocolo4", "nfeConsultaNF"},
        {"SC", ve310, taHomologacao, "https://nfce-homologacao.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta2.asmx", "NfeConsulta2", "nfeConsultaNF2"},
        {"SC", ve310, taProducao, "https://nfce.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta2.asmx", "NfeConsulta2", "nfeConsultaNF2"},
        {"SC", ve400, taHomologacao, "https://nfce-homologacao.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta4.asmx", "NFeConsultaProtocolo4", "nfeConsultaNF"},
        {"SC", ve400, taProducao, "https://nfce.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta4.asmx", "NFeConsultaProtocolo4", "nfeConsultaNF"},
        {"RS", ve310, taHomologacao, "https://nfce-homologacao.sefazrs.rs.gov.br/ws/NfeConsulta/NfeConsulta2.asmx", "NfeConsulta2", "nfeConsultaNF2"},
        {"RS", ve310, taProducao, "https://nfce.sefazrs.rs.gov.br/ws/NfeConsulta/NfeConsulta2.asmx", "NfeConsulta2", "nfeConsultaNF2"},
        {"RS", ve400, taHomologacao, "https://nfce-homologacao.sefazrs.rs.gov.br/ws/NfeConsulta/NfeConsulta4.asmx", "NFeConsultaProtocolo4", "nfeConsultaNF"},
        {"RS", ve400, taProducao, "https://nfce.sefazrs.rs.gov.br/ws/NfeConsulta/NfeConsulta4.asmx", "NFeConsultaProtocolo4", "nfeConsultaNF"},
        {"MS", ve310, taHomologacao, "https://nfce-homologacao.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta2.asmx", "NfeConsulta2", "nfeConsultaNF2"},
        {"MS", ve310, taProducao, "https://nfce.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta2.asmx", "NfeConsulta2", "nfeConsultaNF2"},
        {"MS", ve400, taHomologacao, "https://hom.nfce.sefaz.ms.gov.br/ws/NFeConsultaProtocolo4", "NFeConsultaProtocolo4", "nfeConsultaNF"},
        {"MS", ve400, taProducao, "https://nfce.sefaz.ms.gov.br/ws/NFeConsultaProtocolo4", "NFeConsultaProtocolo4", "nfeConsultaNF"},
        {"MT", ve310, taHomologacao, "https://homologacao.sefaz.mt.gov.br/nfcews/services/NfeConsulta2", "NfeConsulta2", "nfeConsultaNF2"},
        {"MT", ve310, taProducao, "https://nfce.sefaz.mt.gov.br/nfcews/services/NfeConsulta2", "NfeConsulta2", "nfeConsultaNF2"},
        {"MT", ve400, taHomologacao, "https://homologacao.sefaz.mt.gov.br/nfcews/services/NfeConsulta4", "NFeConsultaProtocolo4", "nfeConsultaNF"},
        {"MT", ve400, taProducao, "https://nfce.sefaz.mt.gov.br/nfcews/services/NfeConsulta4", "NFeConsultaProtocolo4", "nfeConsultaNF"},
        {"GO", ve310, taHomologacao, "https://homolog.sefaz.go.gov.br/nfe/services/v2/NfeConsulta2", "NfeConsultaProtocolo", "nfeConsulta2"},
        {"GO", ve310, taProducao, "https://nfe.sefaz.go.gov.br/nfe/services/v2/NfeConsulta2", "NfeConsultaProtocolo", "nfeConsulta2"},
        {"GO", ve400, taHomologacao, "https://homolog.sefaz.go.gov.br/nfe/services/NFeConsultaProtocolo4", "NFeConsultaProtocolo4", "nfeConsultaNF"},
        {"GO", ve400, taProducao, "https://nfe.sefaz.go.gov.br/nfe/services/NFeConsultaProtocolo4", "NFeConsultaProtocolo4", "nfeConsultaNF"},
        {"DF", ve310, taHomologacao, "https://nfce-homologacao.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta2.asmx", "NfeConsulta2", "nfeConsultaNF2"},
        {"DF", ve310, taProducao, "https://nfce.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta2.asmx", "NfeConsulta2", "nfeConsultaNF2"},
        {"DF", ve400, taHomologacao, "https://nfce-homologacao.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta4.asmx", "NFeConsultaProtocolo4", "nfeConsultaNF"},
        {"DF", ve400, taProducao, "https://nfce.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta4.asmx", "NFeConsultaProtocolo4", "nfeConsultaNF"},
    };
    // clang-format on
    QSet<QString> states;
    // Every row is looked up through Endpoint for the protocol-query service. Its URL, namespace
    // and action are compared exactly, so the table catches both a host change and a path change.
    for (const Published &p : published) {
        const QString uf = QString::fromLatin1(p.uf);
        states.insert(uf);
        const TEndpoint e = Endpoint(uf, p.amb, p.versao, TServico::ConsultaProtocolo);
        // Each failure is labelled with the state, the layout's numeric value and the
        // environment's numeric value, so a mismatch points straight at one row.
        const std::string where = std::string(p.uf) + " " + std::to_string(int(p.versao)) + " "
            + std::to_string(int(p.amb));
        EXPECT_EQ(e.url, QString::fromLatin1(p.url)) << where;
        // For example, the RO 4.00 row gives the namespace prefix plus NFeConsultaProtocolo4, and
        // the action is that namespace plus /nfeConsultaNF.
        const QString ns = QStringLiteral("http://www.portalfiscal.inf.br/nfe/wsdl/")
            + QString::fromLatin1(p.operation);
        EXPECT_EQ(e.ns, ns) << where;
        EXPECT_EQ(e.action, ns + QLatin1Char('/') + QString::fromLatin1(p.method)) << where;
    }
    // The table must name 27 distinct states and hold 108 rows, which is four rows per state when
    // no row repeats: two layouts times two environments.
    EXPECT_EQ(states.size(), 27);
    EXPECT_EQ(std::size(published), std::size_t(27 * 2 * 2));
}

// Settings fields are wider than the layout's texts: every text is cut to
// the layout's maximum after trimming, so the note still validates.
TEST(NFeXml, LongTextsAreCutToTheLayoutMaximum)
{
    // The name is 65 characters long, 5 more than the 60-character limit that the expectations
    // below apply to names, the trade name and natOp.
    const QString nome65
        = QStringLiteral("DROGARIA E FARMACIA POPULAR DO POVO BRASILEIRO LTDA ME FILIAL 001");
    ASSERT_EQ(nome65.size(), 65);
    // The 60th character is a blank: the cut text must not end with it.
    const QString rua80
        = QStringLiteral("AVENIDA PRESIDENTE JUSCELINO KUBITSCHEK DE OLIVEIRA ESQUINA C")
        + QStringLiteral("OM RUA DAS FLORES 1");
    // An 80-character street, also used for the district and city, is cut at 60. Because its 60th
    // character is a blank, the expected result is 59 characters.
    ASSERT_EQ(rua80.size(), 80);
    for (TpcnVersaoDF versao : {ve400, ve310}) {
        Station station;
        Component c(station, versao);
        TNotaFiscal &nota = AddSampleNote(c.nfe, 70);
        TNFeDados &n = nota.NFe;
        n.Ide.tpAmb = taProducao; // the consumer's name is written as given
        // The two blanks on each side are trimmed before the cut, so the 69-character input ends
        // up as nome65.left(60), the same as the untrimmed trade name.
        n.Emit.xNome = QStringLiteral("  ") + nome65 + QStringLiteral("  ");
        n.Emit.xFant = nome65;
        n.Emit.EnderEmit.xLgr = rua80;
        n.Emit.EnderEmit.xBairro = rua80;
        n.Emit.EnderEmit.xMun = rua80;
        // The expected value keeps only the digits, 5551322233334455, cut to the first 14, which
        // gives 55513222333344.
        n.Emit.EnderEmit.fone = QStringLiteral("+55 (51) 3222-3333 ramal 4455");
        // The 130-character consumer name is cut to 60 like the emitter's name.
        n.Dest.xNome = nome65 + nome65;
        // Det[1] is the second item, written with nItem="2". Its 130-character product text is cut
        // to 120, a wider limit than the names.
        n.Det[1].Prod.xProd = QString(130, QLatin1Char('X'));
        n.Ide.natOp = nome65;
        // The note is signed before validation, and the assertion prints ErroValidacao so a schema
        // complaint about an over-long text is visible when the test fails.
        nota.Assinar();
        ASSERT_NO_THROW(nota.Validar()) << nota.ErroValidacao.toStdString();

        const QByteArray xml = nota.XMLAssinado();
        // Finds the first opening tag with no attributes at or after from, and returns the text up
        // to the next matching closing tag. It returns an empty QString when the opening tag is
        // absent.
        auto element = [&](const char *name, int from = 0) {
            const QByteArray open = QByteArray("<") + name + ">";
            const int at = xml.indexOf(open, from);
            return at < 0 ? QString()
                          : QString::fromUtf8(xml.mid(at + open.size(),
                              xml.indexOf(QByteArray("</") + name + ">", at) - at - open.size()));
        };
        // The first xNome in the document is taken as the emitter's name; the consumer's name is
        // searched for starting at the dest tag below.
        EXPECT_EQ(element("xNome"), nome65.left(60));
        EXPECT_EQ(element("xFant"), nome65.left(60));
        EXPECT_EQ(element("natOp"), nome65.left(60));
        // rua80.left(60) would end in the blank, and trimming after the cut drops it.
        EXPECT_EQ(element("xLgr"), rua80.left(59)); // the blank at 60 dropped
        EXPECT_EQ(element("fone"), QStringLiteral("55513222333344"));
        // Searching from the dest tag skips the emitter's xNome, so this checks the consumer's
        // name and not the emitter's a second time.
        EXPECT_EQ(element("xNome", xml.indexOf("<dest>")), (nome65 + nome65).left(60));
        // The search starts at the second item's nItem attribute so that the first item's xProd is
        // skipped.
        EXPECT_EQ(element("xProd", xml.indexOf("nItem=\"2\"")), QString(120, QLatin1Char('X')));
    }
    // Worked example: "  AB  CD  " is trimmed to "AB  CD", cut to 3 as "AB ", and its trailing
    // blank is trimmed again, leaving "AB".
    EXPECT_EQ(TextoLayout(QStringLiteral("  AB  CD  "), 3), QStringLiteral("AB"));
    // A maximum of 0 leaves the text unchanged instead of cutting it to nothing.
    EXPECT_EQ(TextoLayout(QStringLiteral("ABC"), 0), QStringLiteral("ABC"));
}
