// The synchronous authorisation request against the fake tax authority on
// 127.0.0.1 (HTTPS, client certificate required): what the service
// receives, its answers (authorised, rejected, refused, fault, broken, late
// processing), and the files left where the counter's road finds them.
#include "platform/nfe/SefazHttp.h"
#include "platform/nfe/Validacao.h"
#include "tests/fakes/FakeSefaz.h"
#include "tests/fakes/SilentPort.h"
#include "tests/nfe/NFeTestSupport.h"
#include "tests/nfe/SefazRoad.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <functional>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace nfe;
using namespace nfetest;
using testing_support::FakeSefaz;
using testing_support::SilentPort;

TEST(Enviar, AuthorisedNoteIsFiledWithItsProtocol)
{
    // Road supplies the station, the component and the fake authority already wired together.
    Road road;
    ASSERT_TRUE(road.sefaz.IsRunning());
    TNotaFiscal &nota = AddSampleNote(road.c.nfe, 42);
    nota.Assinar();
    nota.Validar();
    const bool ok = road.c.nfe.Enviar(QStringLiteral("42"), false, true, false);

    // What the service received and checked.
    ASSERT_EQ(road.sefaz.Count(), 1);
    const auto request = road.sefaz.Requests().first();
    EXPECT_TRUE(request.problems.isEmpty())
        << request.problems.join(QLatin1Char('\n')).toStdString();
    // The component must present its client certificate; its subject carries the name and the CNPJ
    // joined by a colon.
    EXPECT_TRUE(request.clientCertificate);
    EXPECT_TRUE(
        request.clientSubject.contains(QStringLiteral("FARMACIA TESTE LTDA:11222333000181")));
    // Layout 4.00 goes to the 4.00 authorisation service path.
    EXPECT_EQ(request.path, QStringLiteral("/ws/NfeAutorizacao/NFeAutorizacao4.asmx"));
    // The batch number passed as a string becomes the request's idLote unchanged.
    EXPECT_EQ(request.idLote, QStringLiteral("42"));
    EXPECT_EQ(request.chaves, QStringList {nota.Chave()});

    // The answer as the road reads it.
    EXPECT_TRUE(ok);
    // The note's own status, 100, is kept apart from the batch status cStatLote, 104.
    EXPECT_EQ(road.c.nfe.WebServices.Enviar.cStat, 100);
    EXPECT_EQ(road.c.nfe.WebServices.Enviar.xMotivo, QStringLiteral("Autorizado o uso da NF-e"));
    EXPECT_EQ(road.c.nfe.WebServices.Enviar.cStatLote, 104);
    EXPECT_EQ(road.c.nfe.NotasFiscais.Items(0).NFe.procNFe.chNFe, nota.Chave());
    EXPECT_EQ(
        road.c.nfe.NotasFiscais.Items(0).NFe.procNFe.nProt, QStringLiteral("143250000000042"));
    EXPECT_TRUE(nota.NFe.procNFe.dhRecbto.isValid());
    EXPECT_TRUE(nota.Confirmada());

    // The working files, and the authorised note at Xml/NFCe/<key>-nfe.xml.
    const QString key = nota.Chave();
    // Three working files stay directly under Xml: the note by key, and the sent batch and the
    // answer by batch number.
    EXPECT_TRUE(QFileInfo::exists(road.xml(key + QStringLiteral("-nfe.xml"))));
    EXPECT_TRUE(QFileInfo::exists(road.xml(QStringLiteral("42-env-lot.xml"))));
    EXPECT_TRUE(QFileInfo::exists(road.xml(QStringLiteral("42-rec.xml"))));
    const QString filed = road.xml(QStringLiteral("NFCe/") + key + QStringLiteral("-nfe.xml"));
    ASSERT_TRUE(QFileInfo::exists(filed));
    // NomeArq must point at the filed copy, not at the working note.
    EXPECT_EQ(QFileInfo(nota.NomeArq()).canonicalFilePath(), QFileInfo(filed).canonicalFilePath());
    const QByteArray proc = ReadFile(filed);
    EXPECT_TRUE(proc.contains("<nProt>143250000000042</nProt>"));
    // Each saved file must pass its schema; ValidarXMLSchema returns an empty list when nothing
    // fails.
    EXPECT_TRUE(
        ValidarXMLSchema(proc, SchemaDir(ve400) + QStringLiteral("/procNFe_v4.00.xsd")).isEmpty());
    EXPECT_TRUE(ValidarXMLSchema(ReadFile(road.xml(QStringLiteral("42-env-lot.xml"))),
        SchemaDir(ve400) + QStringLiteral("/enviNFe_v4.00.xsd"))
                    .isEmpty());
    EXPECT_TRUE(ValidarXMLSchema(ReadFile(road.xml(QStringLiteral("42-rec.xml"))),
        SchemaDir(ve400) + QStringLiteral("/retEnviNFe_v4.00.xsd"))
                    .isEmpty());
    // Nothing is saved in the component's own folder while Salvar is off.
    EXPECT_FALSE(QFileInfo::exists(road.station.File(QStringLiteral("tmpTramela"))));
}

TEST(Enviar, Layout310GoesToIts310ServiceAndIsFiled)
{
    Road road(ve310);
    TNotaFiscal &nota = AddSampleNote(road.c.nfe, 7);
    road.c.nfe.Enviar(QStringLiteral("7"), false, true, false); // signs and validates by itself
    ASSERT_EQ(road.sefaz.Count(), 1);
    const auto request = road.sefaz.Requests().first();
    EXPECT_TRUE(request.problems.isEmpty())
        << request.problems.join(QLatin1Char('\n')).toStdString();
    // Layout 3.10 uses its own service path, and the message declares its data version.
    EXPECT_EQ(request.path, QStringLiteral("/ws/NfeAutorizacao/NfeAutorizacao.asmx"));
    EXPECT_TRUE(request.body.contains("<versaoDados>3.10</versaoDados>"));
    EXPECT_EQ(road.c.nfe.WebServices.Enviar.cStat, 100);
    const QByteArray proc
        = ReadFile(road.xml(QStringLiteral("NFCe/") + nota.Chave() + QStringLiteral("-nfe.xml")));
    // The filed note must pass the 3.10 procNFe schema, not the 4.00 one.
    EXPECT_TRUE(
        ValidarXMLSchema(proc, SchemaDir(ve310) + QStringLiteral("/procNFe_v3.10.xsd")).isEmpty());
}

TEST(Enviar, RejectionsAreAStatusNotAnError)
{
    struct Case
    {
        FakeSefaz::Answer answer;
        int cStat;
        QString xMotivo;
    };
    // Two note rejections and one refusal of the whole batch, each expected to end as a status.
    const Case cases[] = {
        {FakeSefaz::Answer::Reject, 704,
            QStringLiteral("Rejeição: NFC-e com Data-Hora de emissão atrasada")},
        {FakeSefaz::Answer::Reject, 464,
            QStringLiteral("Rejeição: Código de Hash no QR-Code difere do calculado")},
        {FakeSefaz::Answer::RefuseBatch, 656, QStringLiteral("Rejeição: Consumo Indevido")},
    };
    for (const Case &k : cases) {
        // A fresh Road for each case keeps request counts and files from one case out of the next.
        Road road;
        road.sefaz.SetAnswer(k.answer);
        road.sefaz.SetRejection(k.cStat, k.xMotivo);
        TNotaFiscal &nota = AddSampleNote(road.c.nfe, 43);
        bool ok = true;
        // ok starts true, so only a real false returned by Enviar passes the check below.
        ASSERT_NO_THROW(ok = road.c.nfe.Enviar(QStringLiteral("43"), false, true, false));
        EXPECT_FALSE(ok);
        EXPECT_EQ(road.c.nfe.WebServices.Enviar.cStat, k.cStat);
        EXPECT_EQ(road.c.nfe.WebServices.Enviar.xMotivo, k.xMotivo);
        EXPECT_FALSE(nota.Confirmada());
        // The key is known whatever the answer, so the road can delete the
        // working note; nothing is filed as authorised.
        EXPECT_EQ(nota.NFe.procNFe.chNFe, nota.Chave());
        // With no protocol, nothing marks the note authorised.
        EXPECT_TRUE(nota.NFe.procNFe.nProt.isEmpty());
        // The working files are written even for a rejection, but nothing goes under NFCe/.
        EXPECT_TRUE(QFileInfo::exists(road.xml(nota.Chave() + QStringLiteral("-nfe.xml"))));
        EXPECT_TRUE(QFileInfo::exists(road.xml(QStringLiteral("43-env-lot.xml"))));
        EXPECT_TRUE(QFileInfo::exists(road.xml(QStringLiteral("43-rec.xml"))));
        EXPECT_FALSE(QFileInfo::exists(
            road.xml(QStringLiteral("NFCe/") + nota.Chave() + QStringLiteral("-nfe.xml"))));
    }
}

TEST(Enviar, NoValidAnswerIsAnError)
{
    struct Case
    {
        FakeSefaz::Answer answer;
        QString expected;
    };
    // A SOAP fault and an unreadable body are both errors, not statuses.
    const Case cases[] = {
        {FakeSefaz::Answer::Fault,
            QStringLiteral(
                "O serviço da SEFAZ respondeu com uma falha: Servidor da SEFAZ em manutencao")},
        {FakeSefaz::Answer::Garbage,
            QStringLiteral("Resposta inválida do serviço da SEFAZ (HTTP 200)")},
    };
    for (const Case &k : cases) {
        Road road;
        road.sefaz.SetAnswer(k.answer);
        AddSampleNote(road.c.nfe, 44);
        try {
            road.c.nfe.Enviar(QStringLiteral("44"), false, true, false);
            ADD_FAILURE() << "no error";
        } catch (const ENFeException &e) {
            // Only the start of the message is fixed, so extra detail after it does not break the
            // test.
            EXPECT_TRUE(e.Message().startsWith(k.expected)) << e.Message().toStdString();
        }
        // With no valid answer, cStat stays 0.
        EXPECT_EQ(road.c.nfe.WebServices.Enviar.cStat, 0);
    }
}

// The installation's time-out reaches the call to the authority: against a
// port that never answers, the send ends at its one second; without the key
// it would wait the default 30 seconds for the connection alone.
TEST(Enviar, InstallationTimeOutReachesTheServiceCall)
{
    // Both silent modes of the port are tried, each under its own trace label.
    for (SilentPort::Mode modo : {SilentPort::Connects, SilentPort::Stalled}) {
        SCOPED_TRACE(modo == SilentPort::Connects ? "connects" : "stalled");
        Station station;
        SilentPort porta(modo);
        ASSERT_NE(porta.Port(), 0);
        // TimeOut=1 is read in seconds; the later settings test shows TimeOut=20 becoming 20000.
        testing_support::WriteFile(station.File(QStringLiteral("tramela.ini")),
            "[NFCe]\r\nHostServico=" + porta.Url("https").toUtf8()
                + "\r\nArquivoCA=" + TestPki().caPem().toUtf8() + "\r\nTimeOut=1\r\n");
        // The component reads tramela.ini when it is built, so the file must be written first.
        Component c(station);
        AddSampleNote(c.nfe);
        QElapsedTimer relogio;
        relogio.start();
        try {
            c.nfe.Enviar(QStringLiteral("7"), false, true);
            ADD_FAILURE() << "a silent service was taken for an answer";
        } catch (const ESefazSemResposta &e) {
            EXPECT_TRUE(e.Message().startsWith(
                QStringLiteral("O serviço da SEFAZ não respondeu no tempo limite")))
                << e.Message().toStdString();
        }
        const qint64 ms = relogio.elapsed();
        // The 15-second bound leaves room for a slow machine above the one-second limit while
        // staying well under the 30-second default.
        EXPECT_LT(ms, 15000) << "the send took " << ms << " ms";
    }
}

TEST(Enviar, UnreachableOrUntrustedServiceIsAnError)
{
    Station station;
    {
        // Nobody listens on this port.
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
        socklen_t len = sizeof a;
        ::getsockname(s, reinterpret_cast<sockaddr *>(&a), &len);
        ::close(s);
        const int port = ntohs(a.sin_port);
        Component c(station);
        c.nfe.Configuracoes.WebServices.HostServico
            = QStringLiteral("https://127.0.0.1:%1").arg(port);
        c.nfe.Configuracoes.WebServices.ArquivoCA = TestPki().caPem();
        AddSampleNote(c.nfe);
        try {
            c.nfe.Enviar(QStringLiteral("1"), false, true);
            ADD_FAILURE();
        } catch (const ENFeException &e) {
            EXPECT_TRUE(e.Message().startsWith(
                QStringLiteral("Não foi possível conectar ao serviço da SEFAZ")))
                << e.Message().toStdString();
        }
    }
    {
        // The service's certificate is not trusted without the CA file.
        FakeSefaz sefaz(
            TestPki().serverPem(), TestPki().serverKeyPem(), TestPki().caPem(), SchemaDir(ve400));
        Component c(station);
        c.nfe.Configuracoes.WebServices.HostServico = sefaz.BaseUrl();
        AddSampleNote(c.nfe);
        try {
            c.nfe.Enviar(QStringLiteral("2"), false, true);
            ADD_FAILURE();
        } catch (const ENFeException &e) {
            EXPECT_TRUE(e.Message().startsWith(
                QStringLiteral("Falha na conexão segura com o serviço da SEFAZ")))
                << e.Message().toStdString();
        }
        // The handshake failing means no request reached the fake.
        EXPECT_EQ(sefaz.Count(), 0);
    }
}

TEST(Enviar, BatchProcessedLaterIsAskedForItsResult)
{
    Road road;
    // The fake takes the batch for later processing, so the result must be asked for in separate
    // queries.
    road.LoteProcessadoDepois(FakeSefaz::Answer::Async);
    TNotaFiscal &nota = AddSampleNote(road.c.nfe, 45);
    EXPECT_TRUE(road.c.nfe.Enviar(QStringLiteral("45"), false, false, false));
    const auto requests = road.sefaz.Requests();
    ASSERT_EQ(requests.size(), 3); // batch, "still processing", result
    // The second request is the result query that the fake answers as still processing; the third
    // brings the result.
    EXPECT_EQ(requests[1].operation, QStringLiteral("retAutorizacao"));
    for (const auto &r : requests)
        EXPECT_TRUE(r.problems.isEmpty()) << r.problems.join(QLatin1Char('\n')).toStdString();
    // The receipt returned for the batch is kept for the result query.
    EXPECT_FALSE(road.c.nfe.WebServices.Enviar.Recibo.isEmpty());
    EXPECT_EQ(road.c.nfe.WebServices.Enviar.cStat, 100);
    EXPECT_TRUE(QFileInfo::exists(
        road.xml(QStringLiteral("NFCe/") + nota.Chave() + QStringLiteral("-nfe.xml"))));
}

// The batch was taken for later processing and its result query got no
// answer: the note is asked for by its key, found authorised, and filed as
// if the result had come.
TEST(Enviar, BatchWhoseResultIsLostIsAskedForByKey)
{
    Road road;
    road.LoteProcessadoDepois(FakeSefaz::Answer::AsyncThenDrop);
    TNotaFiscal &nota = AddSampleNote(road.c.nfe, 47);
    EXPECT_TRUE(road.c.nfe.Enviar(QStringLiteral("47"), false, true, false));
    // After the result query goes unanswered, the note is asked for by key with consultaProtocolo.
    EXPECT_EQ(road.Operacoes(), "autorizacao retAutorizacao consultaProtocolo");
    EXPECT_EQ(road.c.nfe.WebServices.Enviar.cStat, 100);
    EXPECT_EQ(nota.NFe.procNFe.nProt, QStringLiteral("143250000000042"));
    EXPECT_TRUE(nota.Confirmada());
    const QByteArray proc
        = ReadFile(road.xml(QStringLiteral("NFCe/") + nota.Chave() + QStringLiteral("-nfe.xml")));
    EXPECT_TRUE(proc.contains("<nProt>143250000000042</nProt>"));
    // The filed file must be byte for byte the note's authorised XML.
    EXPECT_EQ(proc, nota.XMLAutorizado());
}

// A batch the authority took but whose result cannot be learnt (no answer
// to the result query nor to the query by key; or still being processed
// after every try, and not yet known by its key) may yet be authorised:
// the send says the outcome is unknown and names the note's key, never
// that the note was refused.
TEST(Enviar, BatchWhoseResultCannotBeLearntHasAnUnknownOutcome)
{
    struct Caso
    {
        const char *nome;
        FakeSefaz::Answer answer;
        QStringList operacoes;
        QString motivo; // in the error's message
    };
    const QString ret = QStringLiteral("retAutorizacao");
    const QString sit = QStringLiteral("consultaProtocolo");
    // In the second case, with Tentativas 3, the operations are one send, three result queries and
    // one query by key, five in all.
    const Caso casos[] = {
        {"sem resposta", FakeSefaz::Answer::AsyncThenDropAll,
            {QStringLiteral("autorizacao"), ret, sit}, QString()},
        {"sempre em processamento", FakeSefaz::Answer::AsyncNeverDone,
            {QStringLiteral("autorizacao"), ret, ret, ret, sit},
            QStringLiteral("105 - Lote em processamento")},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        Road road;
        road.LoteProcessadoDepois(c.answer);
        // Tentativas caps how many result queries are made before the note is asked for by key.
        road.c.nfe.Configuracoes.WebServices.Tentativas = 3;
        TNotaFiscal &nota = AddSampleNote(road.c.nfe, 48);
        try {
            road.c.nfe.Enviar(QStringLiteral("48"), false, true, false);
            ADD_FAILURE() << "the send ended as if its result were known";
        } catch (const ENFeSituacaoDesconhecida &e) {
            EXPECT_EQ(e.Chaves(), QStringList {nota.Chave()});
            // The first case's empty motivo makes no demand on the message; the second must name
            // the processing status.
            EXPECT_TRUE(e.Message().contains(c.motivo)) << e.Message().toStdString();
        } catch (const std::exception &e) {
            ADD_FAILURE() << "not an unknown outcome: " << e.what();
        }
        EXPECT_EQ(road.Operacoes(), c.operacoes.join(QLatin1Char(' ')).toStdString());
        EXPECT_FALSE(nota.Confirmada());
    }
}

// A batch taken for later processing hands its receipt over before its
// result is first asked for (a program stopped while waiting keeps it),
// and that receipt can be asked for later: still in processing, unknown to
// the authority, or processed with the note authorised or rejected.
TEST(Enviar, ReceiptOfABatchTakenForLaterIsHandedOverAndAskedForLater)
{
    struct Caso
    {
        const char *nome;
        // entre runs on the fake between the failed send and the later receipt query.
        std::function<void(FakeSefaz &)> entre; // what the authority does meanwhile
        int cStat; // of the receipt's query
        bool autorizada;
        // cStatNota 0 means the answer carries no note protocol at all.
        int cStatNota; // of the note's protocol in the result; 0: none
    };
    const Caso casos[] = {
        {"em processamento", [](FakeSefaz &) {}, 105, false, 0},
        {"não localizado", [](FakeSefaz &f) { f.ForgetPending(); }, 106, false, 0},
        {"autorizada", [](FakeSefaz &f) { f.ProcessPending(true); }, 104, true, 100},
        {"rejeitada", [](FakeSefaz &f) { f.ProcessPending(false); }, 104, false, 704},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        Road road;
        road.LoteProcessadoDepois(FakeSefaz::Answer::AsyncNeverDone);
        // Two result queries are tried before the send gives up as unknown.
        road.c.nfe.Configuracoes.WebServices.Tentativas = 2;
        TNotaFiscal &nota = AddSampleNote(road.c.nfe, 49);
        QStringList recebidos;
        int pedidosAoReceber = -1;
        // The callback records each receipt handed over and how many requests the fake had seen at
        // that moment.
        road.c.nfe.AoReceberRecibo = [&](const QString &recibo) {
            recebidos << recibo;
            pedidosAoReceber = road.sefaz.Count();
        };
        EXPECT_THROW(
            road.c.nfe.Enviar(QStringLiteral("49"), false, true, false), ENFeSituacaoDesconhecida);
        const QString recibo = road.c.nfe.WebServices.Enviar.Recibo;
        // The receipt is 15 characters long.
        ASSERT_EQ(recibo.size(), 15);
        EXPECT_EQ(recebidos, QStringList {recibo});
        EXPECT_EQ(pedidosAoReceber, 1); // only the batch: its result not asked for yet

        c.entre(road.sefaz);
        // ConsultarRecibo returns true only when the queried note comes back authorised.
        EXPECT_EQ(road.c.nfe.ConsultarRecibo(recibo, nota.Chave()), c.autorizada);
        const TConsultaReciboRet &ret = road.c.nfe.WebServices.ConsultaRecibo;
        const auto ultimo = road.sefaz.Requests().last();
        EXPECT_EQ(ultimo.operation, QStringLiteral("retAutorizacao"));
        EXPECT_TRUE(ultimo.problems.isEmpty())
            << ultimo.problems.join(QLatin1Char('\n')).toStdString();
        // The query must carry the same receipt in nRec.
        EXPECT_TRUE(ultimo.body.contains("<nRec>" + recibo.toUtf8() + "</nRec>"));
        EXPECT_EQ(ret.nRec, recibo);
        EXPECT_EQ(ret.cStat, c.cStat);
        EXPECT_EQ(ret.procNFe.cStat, c.cStatNota);
        EXPECT_EQ(ret.Protocolo, c.autorizada ? QStringLiteral("143250000000042") : QString());
        // protNFe names the key only when the answer held a note protocol.
        EXPECT_EQ(
            ret.protNFe.contains("<chNFe>" + nota.Chave().toUtf8() + "</chNFe>"), c.cStatNota != 0);
    }
}

TEST(Enviar, CompressedBatchAndSavedMessages)
{
    Road road;
    // Salvar on makes the component keep the SOAP messages in its own folder.
    road.c.nfe.Configuracoes.WebServices.Salvar = true;
    TNotaFiscal &nota = AddSampleNote(road.c.nfe, 46);
    // The last flag set to true sends the batch compressed, seen as nfeDadosMsgZip in the body.
    EXPECT_TRUE(road.c.nfe.Enviar(QStringLiteral("46"), false, true, true));
    const auto request = road.sefaz.Requests().first();
    EXPECT_TRUE(request.problems.isEmpty())
        << request.problems.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(request.body.contains("<nfeDadosMsgZip"));
    EXPECT_EQ(request.chaves, QStringList {nota.Chave()});
    // PathSalvar is "<tmp>Tramela\" (no separator between the two), with
    // month folders.
    const QString saved = road.station.File(QStringLiteral("tmpTramela/"))
        + QDate::currentDate().toString(QStringLiteral("yyyyMM"));
    // The saved messages carry a -soap suffix after the batch number and file kind.
    EXPECT_TRUE(QFileInfo::exists(saved + QStringLiteral("/46-env-lot-soap.xml")));
    EXPECT_TRUE(QFileInfo::exists(saved + QStringLiteral("/46-rec-soap.xml")));
}

TEST(Enviar, BadRequestsFailBeforeAnythingIsSent)
{
    Road road;
    try {
        // An empty list fails with its own message before any connection.
        road.c.nfe.Enviar(QStringLiteral("1"), false, true);
        ADD_FAILURE();
    } catch (const ENFeException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Nenhuma NFC-e na lista para enviar."));
    }
    AddSampleNote(road.c.nfe);
    // A batch number with a letter is refused.
    EXPECT_THROW(road.c.nfe.Enviar(QStringLiteral("12A"), false, true), ENFeException);
    AddSampleNote(road.c.nfe, 43);
    EXPECT_THROW(road.c.nfe.Enviar(QStringLiteral("1"), false, true),
        ENFeException); // two notes, synchronous
    road.c.nfe.NotasFiscais.Clear();
    TNotaFiscal &invalid = AddSampleNote(road.c.nfe);
    // A four-digit NCM fails validation, which fills ErroValidacao and stops the send.
    invalid.NFe.Det[0].Prod.NCM = QStringLiteral("3004");
    EXPECT_THROW(road.c.nfe.Enviar(QStringLiteral("1"), false, true), ENFeException);
    EXPECT_FALSE(invalid.ErroValidacao.isEmpty());
    // None of the bad requests reached the fake.
    EXPECT_EQ(road.sefaz.Count(), 0);
}

TEST(Enviar, InstallationSettingsPointTheServicesAtAnotherHost)
{
    Station station;
    FakeSefaz sefaz(
        TestPki().serverPem(), TestPki().serverKeyPem(), TestPki().caPem(), SchemaDir(ve400));
    // Sistema and Site sit in the same [NFCe] section as the service settings.
    testing_support::WriteFile(station.File(QStringLiteral("tramela.ini")),
        "[NFCe]\r\nHostServico=" + sefaz.BaseUrl().toUtf8()
            + "\r\nArquivoCA=" + TestPki().caPem().toUtf8()
            + "\r\nTimeOut=20\r\nSistema=Tramela Teste\r\n" + "Site=www.exemplo.com.br\r\n");
    Component c(station); // its constructor reads the installation settings
    EXPECT_EQ(c.nfe.Configuracoes.WebServices.HostServico, sefaz.BaseUrl());
    // TimeOut=20 in the file becomes 20000 here.
    EXPECT_EQ(c.nfe.Configuracoes.WebServices.TimeOut, 20000);
    TDANFCe danfe;
    // Even with no component, the design settings give the DANFE the Sistema and Site from the
    // installation file.
    ApplyDesignSettings(nullptr, &danfe);
    EXPECT_EQ(danfe.Sistema, QStringLiteral("Tramela Teste"));
    EXPECT_EQ(danfe.Site, QStringLiteral("www.exemplo.com.br"));
    AddSampleNote(c.nfe);
    // The send goes to the host named in the file, and the fake counts one request.
    EXPECT_TRUE(c.nfe.Enviar(QStringLiteral("5"), false, true));
    EXPECT_EQ(sefaz.Count(), 1);
}
