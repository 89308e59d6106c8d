// The client through the retry rule against the fake service over loopback
// HTTP; the rule's edge cases; registration, component set-up and ownership.
#include "authorisation/ServicoSolicitacaoWS1.h"
#include "platform/net/Http.h"
#include "platform/sys/Installation.h"
#include "tests/fakes/FakeAuthService.h"
#include "tests/fakes/SilentPort.h"
#include "tests/support/Fixtures.h"

#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// Per-test harness with its own fake service, a THTTPRIO pointed at it, credentials and an empty
// request, so call counts and queued replies start fresh with each instance.
struct Client
{
    FakeAuthService svc;
    soap::THTTPRIO rio;
    UsuarioFarmaciaDTO cred;
    SolicitacaoDTO req;

    Client()
    {
        // Runs on every construction; RegistrationOrderAndIdempotence expects repeated calls to
        // leave each class registered once, so calling it here again and again is part of what is
        // tested.
        RegisterServicoSolicitacaoWS();
        rio.SetURL(svc.Url());
        // Only the seller field is filled; the other credential fields keep their defaults, since
        // these tests look at the answers and not at the credentials on the wire.
        cred.usuarioVendedor = "12345678909";
    }

    // Fetches the proxy at call time rather than in the constructor, so a test that changes rio's
    // URL or timeouts after building the Client still has those changes used; every call goes
    // through CallWithRetry, so the retry rule is always in the path.
    std::unique_ptr<AutorizacaoDTO> solicita()
    {
        auto ws = GetServicoSolicitacaoWS(&rio);
        return CallWithRetry([&] { return ws->executarSolicitacao(req, cred); });
    }
};

// Canned successful answer shared by several tests; AnswerArrivesThroughHttpInBothStyles reads
// back its code, message and number, and both items' barcode and subsidised price (10.47 and 3.5),
// so changing a value here means changing those expectations.
const FakeObject kAutorizada = FakeAutorizacao("00S", "ok", "123456789012345",
    {FakeMedicamentoAutorizado("7891234567895", 2, 10.47, 1.87, "00S"),
        FakeMedicamentoAutorizado("7890000000017", 1, 3.5, 0, "00S")});

// The message of the exception `call` throws (fails when none).
template <class F> QString messageOf(F &&call)
{
    // The typeid check fails on any subclass of sys::Exception, which shows the rule wraps the
    // last failure in a new plain error instead of passing the original on; anything not derived
    // from sys::Exception escapes this catch and gtest reports it as an unexpected exception.
    try {
        call();
    } catch (const sys::Exception &e) {
        EXPECT_EQ(typeid(e), typeid(sys::Exception)) << "the rule raises a plain error";
        return e.Message();
    }
    // The empty string returned next also fails the caller's equality or startsWith check, so a
    // missing error is reported twice.
    ADD_FAILURE() << "no error raised";
    return {};
}

} // namespace

TEST(ServicoSolicitacaoClient, AnswerArrivesThroughHttpInBothStyles)
{
    // The same answer is served in each of the fake's two styles; a fresh Client per style keeps
    // the call count at one for each pass of the loop.
    for (auto style : {FakeAuthService::Style::MultiRef, FakeAuthService::Style::Inline}) {
        Client c;
        c.svc.SetStyle(style);
        c.svc.OnSolicitacao(kAutorizada);
        auto a = c.solicita();
        ASSERT_TRUE(a);
        EXPECT_EQ(a->inAutorizacaoSolicitacao, "00S");
        EXPECT_EQ(a->descMensagemErro, "ok");
        EXPECT_EQ(a->nuAutorizacao, "123456789012345");
        ASSERT_EQ(a->arrMedicamentoDTO.size(), 2u);
        EXPECT_EQ(a->arrMedicamentoDTO[0]->coCodigoBarra, "7891234567895");
        EXPECT_DOUBLE_EQ(a->arrMedicamentoDTO[0]->vlPrecoSubsidiadoMS, 10.47);
        EXPECT_DOUBLE_EQ(a->arrMedicamentoDTO[1]->vlPrecoSubsidiadoMS, 3.5);
        // A single request shows the rule does not repeat an attempt that succeeded.
        EXPECT_EQ(c.svc.Count("executarSolicitacao"), 1);
    }
}

TEST(ServicoSolicitacaoClient, FirstAttemptFailsSecondAnswers)
{
    Client c;
    // Only the first request fails; a count of two shows exactly one retry, and the answer
    // returned is the one from the second attempt.
    c.svc.FailTimes("executarSolicitacao", 1);
    c.svc.OnSolicitacao(kAutorizada);
    auto a = c.solicita();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->nuAutorizacao, "123456789012345");
    EXPECT_EQ(c.svc.Count("executarSolicitacao"), 2);
}

TEST(ServicoSolicitacaoClient, EveryKindOfFailureIsRetriedAndTheThirdMessageIsKept)
{
    // Dropped connection, HTTP error and SOAP fault each count as one
    // failed attempt; the error that reaches the caller carries the last
    // attempt's message and nothing else.
    Client c;
    // The three queued replies are used in order, before the OnSolicitacao default; kAutorizada
    // would be the fourth reply, so a count of three with no answer shows the rule stops after
    // three attempts.
    c.svc.Then("executarSolicitacao", FakeReply::Drop());
    c.svc.Then("executarSolicitacao", FakeReply::HttpStatus(502, "<html>Bad gateway</html>"));
    c.svc.Then("executarSolicitacao", FakeReply::Fault("Usuário ou senha inválidos"));
    c.svc.OnSolicitacao(kAutorizada);
    EXPECT_EQ(messageOf([&] { c.solicita(); }), QStringLiteral("Usuário ou senha inválidos"));
    EXPECT_EQ(c.svc.Count("executarSolicitacao"), 3);
}

TEST(ServicoSolicitacaoClient, HttpStatusAndDropMessages)
{
    struct Case
    {
        FakeReply reply;
        QString expected;
    };
    // Each reply is the default for every attempt, so all three attempts fail the same way: a 500
    // with a body, a bare 404, a dropped connection, and a 200-style body that is not SOAP.
    const QList<Case> cases {
        {FakeReply::HttpStatus(500, "<html>erro</html>"),
            QStringLiteral("O servidor respondeu com o erro HTTP 500 (Internal Server Error).")},
        {FakeReply::HttpStatus(404), QStringLiteral("O servidor respondeu com o erro HTTP 404")},
        {FakeReply::Drop(), QStringLiteral("A conexão com o servidor foi interrompida")},
        {FakeReply::Raw("<html>manutenção</html>"), QStringLiteral("Resposta inválida do serviço")},
    };
    for (const Case &k : cases) {
        Client c;
        c.svc.OnSolicitacao(k.reply);
        const QString message = messageOf([&] { c.solicita(); });
        // Prefix comparison lets the client add detail after the fixed text; the streamed message
        // shows the whole text when it fails.
        EXPECT_TRUE(message.startsWith(k.expected)) << message.toStdString();
        // Three requests per case show that HTTP errors, drops and non-SOAP bodies are each
        // retried rather than ending the call at once.
        EXPECT_EQ(c.svc.Count("executarSolicitacao"), 3);
    }
}

TEST(ServicoSolicitacaoClient, RuleEdgeCasesWithoutTheNetwork)
{
    // Success at once: one call.
    int calls = 0;
    EXPECT_EQ(CallWithRetry([&] { return ++calls; }), 1);
    EXPECT_EQ(calls, 1);

    // Third attempt succeeds: its answer, three calls.
    calls = 0;
    EXPECT_EQ(CallWithRetry([&] {
        if (++calls < 3)
            throw sys::Exception("falha");
        return 7;
    }),
        7);
    EXPECT_EQ(calls, 3);

    // Three failures of different kinds: exactly three calls, the last
    // message alone, in a plain error.
    calls = 0;
    const QString message = messageOf([&] {
        // Every path throws, so without the explicit -> int the lambda's return type would be
        // void.
        CallWithRetry([&]() -> int {
            switch (++calls) {
            case 1:
                throw std::runtime_error("primeira");
            case 2:
                throw net::ENetError("segunda", 7);
            default:
                throw soap::ESOAPFault("terceira", "Server");
            }
        });
    });
    EXPECT_EQ(message, "terceira");
    EXPECT_EQ(calls, 3);

    // Something thrown outside the error family leaves at once.
    struct NotAnError
    {
    };
    calls = 0;
    EXPECT_THROW(CallWithRetry([&]() -> int {
        ++calls;
        throw NotAnError {};
    }),
        NotAnError);
    EXPECT_EQ(calls, 1);
}

TEST(ServicoSolicitacaoClient, ServerThatNeverAnswersTimesOutOnEveryAttempt)
{
    Client c;
    c.svc.OnSolicitacao(FakeReply::Hang());
    // 300 ms per attempt keeps three timed-out attempts near one second against a reply that never
    // comes; set after Client construction, it reaches the call because solicita fetches the proxy
    // afterwards.
    c.rio.HTTPWebNode.ReceiveTimeout = 300;
    const QString message = messageOf([&] { c.solicita(); });
    EXPECT_TRUE(message.startsWith(QStringLiteral("O servidor não respondeu no tempo limite")))
        << message.toStdString();
    // A timeout counts as a failed attempt like any other, so three requests reach the fake.
    EXPECT_EQ(c.svc.Count("executarSolicitacao"), 3);
    // Lets the hung requests go once the checks are done, before c is destroyed.
    c.svc.ReleaseHung();
}

// Each time-out of the installation reaches the call under its own key.
// Against a port that never answers, an attempt ends at its one-second
// limit; under the other key's 30 seconds, or the defaults of 20 and 60,
// the three attempts would take a minute or more.
TEST(ServicoSolicitacaoClient, TimeOutsReachTheCallFromTheirOwnKeys)
{
    struct Caso
    {
        const char *nome;
        const char *ini;
        SilentPort::Mode modo;
    };
    // Each case makes only the key under test short and sets the other to 30 seconds, so if the
    // wrong key governed the wait, three attempts would need 90 seconds.
    const Caso casos[] = {
        // Connected, no answer: only the limit per attempt ends the wait.
        {"limit per attempt", "TempoConexao=30\r\nTempoLimite=1\r\n", SilentPort::Connects},
        // The connection itself never completes.
        {"connection", "TempoConexao=1\r\nTempoLimite=30\r\n", SilentPort::Stalled},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // The installation file must exist before ConfigureHR1 runs, since
        // ComponentSetUpFromTheInstallation shows the values are read at that call.
        TempProgramFolder folder;
        QFile ini(folder.File("tramela.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // Section header followed by the case's two keys, with CRLF line ends like the other
        // installation file in these tests.
        ini.write(QByteArray("[ServicoAutorizacao]\r\n") + c.ini);
        ini.close();
        SilentPort porta(c.modo);
        // A zero port means the silent listener did not get a port, and the URL below would be
        // useless.
        ASSERT_NE(porta.Port(), 0);
        Client cliente;
        // ConfigureHR1 brings in the timeouts; SetURL afterwards replaces only the address, as
        // ComponentSetUpFromTheInstallation shows for the endpoint.
        ConfigureHR1(cliente.rio);
        cliente.rio.SetURL(porta.Url() + "/farmacia/services/ServicoSolicitacaoWS");
        QElapsedTimer relogio;
        relogio.start();
        const QString message = messageOf([&] { cliente.solicita(); });
        const qint64 ms = relogio.elapsed();
        EXPECT_TRUE(message.startsWith(QStringLiteral("O servidor não respondeu no tempo limite")))
            << message.toStdString();
        // 20000 ms lies far above three one-second attempts (about 3000 ms) but below three
        // attempts under 30 s (90000 ms) or the defaults (60000 or 180000 ms), so passing shows
        // the one-second key governed.
        EXPECT_LT(ms, 20000) << "three attempts took " << ms << " ms";
    }
}

TEST(ServicoSolicitacaoClient, UnreachableServiceAndMissingAddress)
{
    // A bare rio with no URL and no service name: the message can only name the interface.
    soap::THTTPRIO rio;
    UsuarioFarmaciaDTO cred;
    SolicitacaoDTO req;
    RegisterServicoSolicitacaoWS();
    auto ws = GetServicoSolicitacaoWS(&rio);
    EXPECT_EQ(messageOf([&] { CallWithRetry([&] { return ws->executarSolicitacao(req, cred); }); }),
        QStringLiteral("O endereço do serviço ServicoSolicitacaoWS não está configurado."));
    // A client that knows its setting names it.
    rio.SetService(QStringLiteral("ServicoSolicitacaoWSService"));
    // Once the service and its setting are known, the message names the service, the section, the
    // key and the installation file to edit.
    rio.SetEndpointSetting(QStringLiteral("ServicoAutorizacao"), QStringLiteral("HostHomologacao33"));
    EXPECT_EQ(messageOf([&] { CallWithRetry([&] { return ws->executarSolicitacao(req, cred); }); }),
        QStringLiteral("O endereço do serviço ServicoSolicitacaoWSService não está configurado: "
                       "falta a chave [ServicoAutorizacao] HostHomologacao33 no arquivo "
                       "tramela.ini."));

    // The fake is destroyed at the end of this block, so the port it held now has no listener and
    // the calls below get a refused connection.
    int port = 0;
    {
        FakeAuthService gone; // a port that was free a moment ago
        port = gone.Port();
    }
    rio.SetURL(QStringLiteral("http://127.0.0.1:%1/x").arg(port));
    EXPECT_TRUE(messageOf([&] {
        CallWithRetry([&] { return ws->executarSolicitacao(req, cred); });
    }).startsWith(QStringLiteral("Não foi possível conectar ao servidor")));

    // A null rio is rejected when the proxy is made, not later at call time.
    EXPECT_THROW(GetServicoSolicitacaoWS(nullptr), sys::Exception);
}

TEST(ServicoSolicitacaoClient, ConfirmationPassesTheAnswerItemsOnShared)
{
    Client c;
    c.svc.OnConfirmacaoAutorizacao(FakeConfirmacaoAutorizacao("123456789012345", "001234",
        {FakeMedicamentoAutorizado("7891234567895", 2, 10.47, 1.87, "00S")}));
    // The reply is built from the request: it echoes the authorisation number and the first item's
    // barcode, so the checks further down prove those values crossed the wire.
    c.svc.OnConfirmacaoRecebimento(FakeReply::Handler([](const FakeRequest &r) -> FakeReply {
        // Echo what arrived, so the test sees the items went through.
        const SoapNode *arr = r.in0.Child("arrMedicamentoDTO");
        return FakeConfirmacaoRecebimento("00R", "OK", r.in0.Text("nuAutorizacao"),
            "CUPOM@LINHA 2@",
            {FakeObject("MedicamentoDTO")
                    .Set("coCodigoBarra", arr->children.value(0).Text("coCodigoBarra"))});
    }));
    auto ws = GetServicoSolicitacaoWS(&c.rio);
    ConfirmacaoDTO conf;
    conf.nuAutorizacao = "123456789012345";
    auto confirmada = CallWithRetry([&] { return ws->confirmarAutorizacao(conf, c.cred); });

    auto rec = std::make_unique<RecebimentoDTO>();
    // Copying the vector of shared_ptr shares the items instead of duplicating them, which the
    // pointer equality below checks.
    rec->nuAutorizacao = confirmada->nuAutorizacao;
    rec->nuCupomFiscal = confirmada->nuCupomFiscal;
    rec->arrMedicamentoDTO = confirmada->arrMedicamentoDTO;
    ASSERT_EQ(rec->arrMedicamentoDTO.size(), 1u);
    EXPECT_EQ(rec->arrMedicamentoDTO[0].get(), confirmada->arrMedicamentoDTO[0].get()); // shared
    // The answer may go before the request that shares its items.
    std::weak_ptr<MedicamentoDTO> item = rec->arrMedicamentoDTO[0];
    // Dropping the answer first shows that rec's copies alone keep the items alive.
    confirmada.reset();
    ASSERT_FALSE(item.expired());

    auto recebido = CallWithRetry([&] { return ws->confirmarRecebimento(*rec, c.cred); });
    EXPECT_EQ(recebido->codigoRetorno, "00R");
    EXPECT_EQ(recebido->cupomVinculado, "CUPOM@LINHA 2@");
    EXPECT_EQ(recebido->nuAutorizacao, "123456789012345");
    ASSERT_EQ(recebido->arrMedicamentoDTO.size(), 1u);
    EXPECT_EQ(recebido->arrMedicamentoDTO[0]->coCodigoBarra, "7891234567895");
    // The receipt number from the confirmation answer reaches the next request.
    EXPECT_EQ(c.svc.LastRequest().in0.Text("nuCupomFiscal"), "001234");

    rec.reset(); // the last holder: the items go with it
    EXPECT_TRUE(item.expired());
}

TEST(ServicoSolicitacaoClient, RegistrationOrderAndIdempotence)
{
    // Two calls in a row; the filtered order below must still list each name once.
    RegisterServicoSolicitacaoWS();
    RegisterServicoSolicitacaoWS();
    // Each ArrayOf entry comes right after its element class, and the order must match exactly.
    const QStringList expected {"C:MedicamentoDTO", "A:ArrayOfMedicamentoDTO", "C:SolicitacaoDTO",
        "C:UsuarioDTO", "C:UsuarioFarmaciaDTO", "C:AutorizacaoDTO", "C:ConfirmacaoDTO",
        "C:ConfirmacaoAutorizacaoDTO", "C:RecebimentoDTO", "C:ConfirmacaoRecebimentoDTO",
        "C:PesquisaDTO", "C:ItemPesquisaDTO", "A:ArrayOfItemPesquisaDTO", "C:RetornoPesquisaDTO",
        "C:EstornoDTO", "C:ConfirmacaoEstornoDTO"};
    const QStringList order = soap::RemClassRegistry().RegistrationOrder();
    // Other test classes may be registered too; ours appear once, in order.
    QStringList ours;
    // Keeps the registry's order while dropping unrelated names; a duplicate registration would
    // show as a repeated name in ours.
    for (const QString &name : order)
        if (expected.contains(name))
            ours.append(name);
    EXPECT_EQ(ours, expected);

    const soap::InterfaceInfo *intf = soap::InvRegistry().FindInterface("ServicoSolicitacaoWS");
    ASSERT_TRUE(intf);
    EXPECT_EQ(intf->guid, "{9218C736-1352-E3E0-A9FF-53914A369AE5}");
    EXPECT_EQ(intf->wsdlEncoding, "UTF-8");
    EXPECT_TRUE(intf->soapAction.isEmpty());
    QStringList operations;
    for (const auto &op : intf->operations) {
        operations.append(op.name);
        // Every operation takes the request as in0 and the credentials as in1; ASSERT stops at the
        // first operation with a different part count.
        ASSERT_EQ(op.parts.size(), 2u);
        EXPECT_EQ(op.parts[0].name, "in0");
        EXPECT_EQ(op.parts[1].name, "in1");
        EXPECT_EQ(op.parts[1].className, "UsuarioFarmaciaDTO");
    }
    EXPECT_EQ(operations,
        QStringList({"executarSolicitacao", "confirmarAutorizacao", "confirmarRecebimento",
            "pesquisarAutorizacoes", "executarEstorno"}));
}

TEST(ServicoSolicitacaoClient, ComponentSetUpFromTheInstallation)
{
    // With no installation file yet, the first ConfigureHR1 gives defaults of 20000 and 60000 ms.
    TempProgramFolder folder;
    soap::THTTPRIO HR1;
    ConfigureHR1(HR1); // no installation file: defaults
    EXPECT_EQ(HR1.Service(), "ServicoSolicitacaoWSService");
    EXPECT_EQ(HR1.Port(), "ServicoSolicitacaoWS");
    EXPECT_TRUE(HR1.WSDLLocation().isEmpty());
    EXPECT_EQ(HR1.HTTPWebNode.ConnectTimeout, 20000);
    EXPECT_EQ(HR1.HTTPWebNode.ReceiveTimeout, 60000);
    EXPECT_TRUE(HR1.HTTPWebNode.CaFile.isEmpty());
    EXPECT_TRUE(HR1.HTTPWebNode.UseUTF8InHeader);

    QFile ini(folder.File("tramela.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(
        "[ServicoAutorizacao]\r\nHostHomologacao33=homologa.exemplo\r\nArquivoCA=certs/ca.pem\r\n"
        "TempoConexao=5\r\nTempoLimite=90\r\n");
    ini.close();
    // Keys in seconds become milliseconds (5 to 5000, 90 to 90000); the host key yields both the
    // WSDL location and the endpoint, and the CA file path is resolved under the program folder.
    ConfigureHR1(HR1);
    EXPECT_EQ(HR1.WSDLLocation(),
        "https://homologa.exemplo:9443/farmaciahomologa/services/ServicoSolicitacaoWS?wsdl");
    EXPECT_EQ(HR1.Endpoint(),
        "https://homologa.exemplo:9443/farmaciahomologa/services/ServicoSolicitacaoWS");
    EXPECT_EQ(HR1.HTTPWebNode.ConnectTimeout, 5000);
    EXPECT_EQ(HR1.HTTPWebNode.ReceiveTimeout, 90000);
    EXPECT_EQ(HR1.HTTPWebNode.CaFile, folder.File("certs/ca.pem"));

    // URL and WSDL location are alternatives; the URL is what is called.
    HR1.SetWSDLLocation("https://a.exemplo/s?wsdl");
    HR1.SetURL("https://b.exemplo/s");
    // Setting the URL clears the WSDL location set just before, so only the URL is left to call.
    EXPECT_TRUE(HR1.WSDLLocation().isEmpty());
    EXPECT_EQ(HR1.Endpoint(), "https://b.exemplo/s");
}

TEST(ServicoSolicitacaoClient, MessagesOwnTheirItemsAndDates)
{
    // The weak_ptr watches the item; after the move the message is its only owner, so expiry at
    // scope end shows the message freed it.
    std::weak_ptr<MedicamentoDTO> item;
    {
        SolicitacaoDTO s;
        auto m = std::make_shared<MedicamentoDTO>();
        item = m;
        s.arrMedicamentoDTO.push_back(std::move(m));
        s.dtEmissaoReceita = std::make_unique<soap::TXSDateTime>();
        EXPECT_FALSE(item.expired());
    }
    EXPECT_TRUE(item.expired());
}
