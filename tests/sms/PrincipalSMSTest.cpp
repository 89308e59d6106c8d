// The text-message window and its gateway client, against a fake gateway
// over HTTPS on 127.0.0.1 and real tables in a temporary program folder.
#include "sms/PrincipalSMS.h"
#include "datastore/Dados.h"
#include "platform/db/Table.h"
#include "platform/sys/IniFile.h"
#include "platform/ui/CheckListBox.h"
#include "platform/ui/Edit.h"
#include "platform/ui/Memo.h"
#include "platform/ui/RadioGroup.h"
#include "tests/fakes/FakeSmsGateway.h"
#include "tests/fakes/TestPki.h"
#include "tests/support/DialogScript.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Pixels.h"
#include "tests/support/RegistroUnico.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>
#include <qpa/qwindowsysteminterface.h>

#include <memory>
#include <ostream>

// Lets googletest print QString values as quoted UTF-8 text in failure messages. Googletest finds
// this overload by the argument's type; without it, a QString would fall back to a dump of its raw
// bytes.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

using namespace testing_support;

namespace {

// The success text every number that went out is told; tests compare dialog texts against it.
const QString kEnviado = QStringLiteral("SMS Enviado com Sucesso!");
// The fixed first line of every send failure. falhou() puts the reason after it.
const QString kFalhou = QStringLiteral("Não Foi Possível enviar o SMS!");

// The failure as the operator reads it: the fixed sentence, then why.
QString falhou(const QString &motivo)
{
    // For example, falhou("Usuario ou senha invalidos.") gives kFalhou, then CR LF, then the
    // reason. Tests that read the reason back skip kFalhou.size() + 2 characters.
    return kFalhou + QStringLiteral("\r\n") + motivo;
}

// ASSERT_TRUE in a void helper ends only this helper, not the calling test, so a failed write is
// reported and the test runs on.
void writeFile(const QString &path, const QByteArray &text)
{
    ASSERT_TRUE(WriteFile(path, text)) << path.toStdString();
}

// Each test gets a fresh temporary program folder, a running fake gateway, a data module and the
// window. The members are constructed before SetUp runs.
class SmsTest : public ::testing::Test
{
protected:
    // The order matters. The gateway must be up before its address goes into tramela.ini. The
    // argument list is cleared before TDm is built. The window is created last.
    void SetUp() override
    {
        // A gateway that did not start would make every request fail for an unrelated reason. A
        // fatal failure in SetUp keeps the test body from running.
        ASSERT_TRUE(gateway.IsRunning());
        // The default installation has no extra [SMS] lines. Tests that need time limits or a
        // missing host rewrite tramela.ini later.
        instalacao();
        TDm::SetArguments({});
        dm = std::make_unique<TDm>();
        janela = std::make_unique<TfrmPrincipalSMS>();
    }
    // Teardown runs in reverse order of setup: the window is hidden and destroyed before the data
    // module, then the arguments are cleared for the next test.
    void TearDown() override
    {
        // janela is still null if SetUp stopped before creating it.
        if (janela)
            janela->hide();
        janela.reset();
        dm.reset();
        TDm::ResetArguments();
    }

    // tramela.ini pointing at the fake gateway, with extra lines of [SMS].
    void instalacao(const QByteArray &extra = {})
    {
        // The extra bytes become lines of the [SMS] section, for example "TempoLimite=1\r\n".
        writeFile(folder.File(QStringLiteral("tramela.ini")), gateway.InstallationIni(extra));
    }
    // ENV.INI is where the window reads the credentials and the message text from when it is
    // shown.
    void env(const QByteArray &text) { writeFile(folder.File(QStringLiteral("ENV.INI")), text); }
    // Opens RET.INI anew on each call, so a read after a send sees what that send wrote.
    sys::TIniFile ret() const { return sys::TIniFile(folder.File(QStringLiteral("RET.INI"))); }

    // Stores gateway credentials in the settings record. The window falls back to these when
    // ENV.INI lacks a credential.
    void config(const QString &usuario, const QString &senha)
    {
        db::TTable *t = Dm->TbConfig;
        // Puts the table into editing on its one record, so Post below saves the two fields there.
        testing_support::EditaRegistroUnico(t);
        t->FieldByName(QStringLiteral("UsuarioSMS"))->SetAsString(usuario);
        t->FieldByName(QStringLiteral("SenhaSMS"))->SetAsString(senha);
        t->Post();
    }

    void paciente(const QString &cpf, const QString &celular)
    {
        // Appends a patient whose name is "P " plus the CPF. The cell number goes in exactly as
        // given, formatted or empty, so the "add all" filter can be tested.
        Dm->TbPacientes->Append();
        Dm->TbPacientes->FieldByName(QStringLiteral("CPF"))->SetAsString(cpf);
        Dm->TbPacientes->FieldByName(QStringLiteral("Nome"))
            ->SetAsString(QStringLiteral("P ") + cpf);
        Dm->TbPacientes->FieldByName(QStringLiteral("TelefoneCel"))->SetAsString(celular);
        Dm->TbPacientes->Post();
    }

    // Shows the window as the program does (its show handler runs).
    void abre()
    {
        // Showing the window runs its show handler, which reads ENV.INI and checks the
        // credentials.
        janela->show();
        // Making it the active window lets ActiveControl and key focus behave as on the screen.
        QApplication::setActiveWindow(janela.get());
        // Lets queued work from the show finish before the test looks at the window.
        ProcessEvents();
    }

    // The window shown with gateway credentials in ENV.INI and a text.
    void pronta(const QByteArray &textoEnv = "Olá, João!", const QByteArray &senha = "a&b",
        const QByteArray &extra = {})
    {
        // Writes ENV.INI with CR LF lines. The default password "a&b" holds an "&", so every send
        // also tests its encoding. extra may add whole sections after [EnviaSMS].
        env("[EnviaSMS]\r\nUsuario=loja\r\nSenha=" + senha + "\r\nTextoSMS=" + textoEnv + "\r\n"
            + extra);
        abre();
    }

    // Replaces the list. Each pair is a number and whether it is checked; Add returns the new
    // index, which SetChecked uses.
    void numeros(const QList<QPair<QString, bool>> &lista)
    {
        janela->clbTelefones->Clear();
        for (const auto &[numero, marcado] : lista)
            janela->clbTelefones->SetChecked(janela->clbTelefones->Add(numero), marcado);
    }

    // Presses "Enviar", says Yes and OK to `boxes` result messages.
    QStringList envia(int boxes)
    {
        // The script answers dialogs in order: Yes to the send confirmation, then OK to each of
        // `boxes` result messages. Texts() records every dialog text shown.
        DialogScript script;
        script.Yes();
        for (int i = 0; i < boxes; ++i)
            script.Ok();
        // The tests read requests and RET.INI right after this line, so the whole send run has
        // finished when click() returns.
        janela->btnEnviar->click();
        QStringList t = script.Texts();
        if (!t.isEmpty())
            t.removeFirst(); // the confirmation question
        return t;
    }

    // The expected query of a send, in its key order para, texto, usuario, senha. The password
    // "a&b" from pronta() appears as "a%26b".
    static QByteArray consultaEnvio(const QByteArray &numero, const QByteArray &texto)
    {
        return "para=" + numero + "&texto=" + texto + "&usuario=loja&senha=a%26b";
    }

    // Declared first, so it is destroyed last and outlives the gateway and anything that still
    // names files in it.
    TempProgramFolder folder;
    FakeSmsGateway gateway;
    std::unique_ptr<TDm> dm;
    std::unique_ptr<TfrmPrincipalSMS> janela;
};

} // namespace

// --- URL encoding ------------------------------------------------------------------

TEST(SmsUrlEncode, CodeUnitsAfterAccentRemoval)
{
    struct Case
    {
        QString in, out;
    };
    // The rules, traced. Accents are dropped (á becomes a). A space becomes "+". CR and LF become
    // %0D and %0A. Letters, digits and "-._" stay as they are. Any other UTF-16 unit is written as
    // "%" and its hex value: º is %BA, ÿ is %FF and € is %20AC. Empty input gives empty output.
    const Case cases[] = {
        {QStringLiteral("Olá, João!"), QStringLiteral("Ola%2C+Joao%21")},
        {QStringLiteral("linha 1\r\nlinha 2"), QStringLiteral("linha+1%0D%0Alinha+2")},
        {QStringLiteral("AZaz09-._"), QStringLiteral("AZaz09-._")},
        {QStringLiteral("1º & 100%"), QStringLiteral("1%BA+%26+100%25")},
        {QStringLiteral("€ ~/?="), QStringLiteral("%20AC+%7E%2F%3F%3D")},
        {QStringLiteral("AÇÃO ÿ"), QStringLiteral("ACAO+%FF")},
        {QString(), QString()},
    };
    // The input is streamed into the failure message, so a failing case names itself.
    for (const Case &c : cases)
        EXPECT_EQ(TfrmPrincipalSMS::URLEncode(c.in), c.out) << c.in.toStdString();
    // Values sent as typed keep their accents, encoded the same way.
    EXPECT_EQ(TfrmPrincipalSMS::CodificaValor(QStringLiteral("sé&nha 1")),
        QStringLiteral("s%E9%26nha+1"));
}

// --- Send run -------------------------------------------------------------------------

TEST_F(SmsTest, TwoNumbersWithDifferentRepliesEachGetTheirOwnOutcome)
{
    pronta();
    janela->edTextoSMS->SetText(QStringLiteral("Olá, João!\nSegunda linha"));
    // The second number is unchecked and must be skipped. The third has sixteen digits. The fourth
    // is sixteen characters long and ends in spaces and an X.
    numeros({{QStringLiteral("11987654321"), true}, {QStringLiteral("21912345678"), false},
        {QStringLiteral("4199887766554433"), true}, {QStringLiteral("3199887766     X"), true}});
    // Then() queues one reply per request to that path, used in arrival order. The three checked
    // numbers get OK, OK and -8.
    gateway.Then(QStringLiteral("enviasms"), FakeSmsReply::Text("OK 4711 enviado"));
    gateway.Then(QStringLiteral("enviasms"), FakeSmsReply::Text("OK 4712 enviado"));
    gateway.Then(QStringLiteral("enviasms"), FakeSmsReply::Text("-8"));

    // Each number gets its own message. The third request, for the fourth number, gets the reason
    // for -8.
    EXPECT_EQ(envia(3),
        QStringList({kEnviado, kEnviado, falhou(QStringLiteral("Usuario ou senha invalidos."))}));

    auto pedidos = gateway.Requests();
    ASSERT_EQ(pedidos.size(), 3); // the unchecked number is skipped
    // Sixteen digits: the first fifteen are sent, the sixteenth is cut away.
    EXPECT_EQ(pedidos[1].Param("para"), QByteArray("419988776655443"));
    // Removing the sixteen-digit number's request leaves the first and fourth numbers' requests at
    // indices 0 and 1.
    pedidos.removeAt(1);
    EXPECT_EQ(pedidos[0].path, QStringLiteral("/api/enviasms/"));
    // The memo's "\n" was sent as %0D%0A: a line break goes out as CR LF.
    EXPECT_EQ(pedidos[0].query, consultaEnvio("11987654321", "Ola%2C+Joao%21%0D%0ASegunda+linha"));
    // A 16-character entry is cut to 15 and then trimmed.
    EXPECT_EQ(pedidos[1].query, consultaEnvio("3199887766", "Ola%2C+Joao%21%0D%0ASegunda+linha"));
    // The "&" of the password is encoded: the query keeps its four keys.
    EXPECT_EQ(pedidos[1].Keys(), QList<QByteArray>({"para", "texto", "usuario", "senha"}));

    // RET.INI keeps only the last reply of the run: the -8 of the final request.
    EXPECT_EQ(ret().ReadString(QStringLiteral("EnviaSMS"), QStringLiteral("Retorno")),
        QStringLiteral("-8"));
    EXPECT_EQ(ret().ReadString(QStringLiteral("EnviaSMS"), QStringLiteral("RetornoMsg")),
        QStringLiteral("Usuario ou senha invalidos."));
    EXPECT_EQ(janela->mRet, QStringLiteral("-8"));
}

// One gateway reply, the RetornoMsg it should produce, and whether it counts as sent.
struct ReplyCase
{
    const char *reply;
    const char *retornoMsg; // nullptr: not written
    bool sent;
};

// Names each parameter in failure output by its reply text only.
void PrintTo(const ReplyCase &c, std::ostream *os)
{
    *os << "reply " << c.reply;
}

// Reuses the whole SmsTest setup for each reply in the instantiation below.
class SmsReplyCodes : public SmsTest, public ::testing::WithParamInterface<ReplyCase>
{
};

TEST_P(SmsReplyCodes, ReplyGoesIntoRetIniAndDecidesTheMessage)
{
    const ReplyCase c = GetParam();
    pronta();
    numeros({{QStringLiteral("11987654321"), true}});
    gateway.On(QStringLiteral("enviasms"), FakeSmsReply::Text(c.reply));
    // A code without a known text is told as a generic sentence quoting the reply. For example,
    // "-80" gives: O serviço de SMS respondeu "-80".
    const QString motivo = c.retornoMsg
        ? QString::fromUtf8(c.retornoMsg)
        : QStringLiteral("O serviço de SMS respondeu \"%1\".").arg(QString::fromUtf8(c.reply));
    EXPECT_EQ(envia(1), QStringList({c.sent ? kEnviado : falhou(motivo)}));
    const sys::TIniFile r = ret();
    EXPECT_EQ(r.ReadString(QStringLiteral("EnviaSMS"), QStringLiteral("Retorno")),
        QString::fromUtf8(c.reply));
    // For replies without a known text, RetornoMsg must be absent, not empty.
    if (c.retornoMsg)
        EXPECT_EQ(r.ReadString(QStringLiteral("EnviaSMS"), QStringLiteral("RetornoMsg")),
            QString::fromUtf8(c.retornoMsg));
    else
        EXPECT_FALSE(r.ValueExists(QStringLiteral("EnviaSMS"), QStringLiteral("RetornoMsg")));
    // Without the optional sections only the send is made.
    EXPECT_EQ(gateway.Requests().size(), 1);
}

// "OK", alone or followed by more text, is success. "-1", "-80" and lowercase "ok" fail with no
// known text, so the match is case-sensitive and "-80" is not taken for "-8".
INSTANTIATE_TEST_SUITE_P(Codes, SmsReplyCodes,
    ::testing::Values(ReplyCase {"OK", "OK", true},
        ReplyCase {"OK 123 agendado", "OK 123 agendado", true},
        ReplyCase {"-2", "Formato de numero movel de destintario invalido.", false},
        ReplyCase {"-3", "Texto da mensagem esta vazio.", false},
        ReplyCase {"-4", "Numero movel invalido.", false},
        ReplyCase {"-5", "Sistema indisponivel tente novamente mais tarde.", false},
        ReplyCase {"-7", "Credito insuficiente para realizar o envio.", false},
        ReplyCase {"-8", "Usuario ou senha invalidos.", false},
        ReplyCase {"-9", "Data ou hora de agendamento invalidos.", false},
        ReplyCase {"-1", nullptr, false}, ReplyCase {"-80", nullptr, false},
        ReplyCase {"ok", nullptr, false}));

TEST_F(SmsTest, OptionalRequestsAreSwitchedOnByTheirUsuarioKey)
{
    // Each optional section is switched on by having a Usuario key, even an empty one. Its value
    // is not what is sent: every query below carries usuario=loja.
    pronta("Oi", "a&b",
        "[EnviaSMSAgendamento]\r\nUsuario=\r\nHora=10:30\r\nData=01/02/2027\r\n"
        "[CancelaAgendamento]\r\nUsuario=qualquer\r\nNroPedido=77\r\n"
        "[ConsultaEnvio]\r\nUsuario=\r\nNroPedido=88\r\n"
        "[ConsultaSaldo]\r\nUsuario=\r\n");
    numeros({{QStringLiteral("11987654321"), true}});
    // The plain send and the scheduled send share one path. The presence of "hora" tells them
    // apart, giving each its own reply.
    gateway.On(QStringLiteral("enviasms"), FakeSmsReply::Handler([](const FakeSmsRequest &r) {
        return FakeSmsReply::Text(r.Param("hora").isNull() ? "OK 1" : "OK 2");
    }));
    gateway.On(QStringLiteral("cancelaenvio"), FakeSmsReply::Text("OK cancelado"));
    gateway.On(QStringLiteral("ConsultaEnvio"), FakeSmsReply::Text("OK entregue"));
    gateway.On(QStringLiteral("consultarsaldo"), FakeSmsReply::Text("150"));

    EXPECT_EQ(envia(1), QStringList({kEnviado}));

    const auto p = gateway.Requests();
    // Five requests in this order: the send, the scheduled send, the cancel, the status query and
    // the balance.
    ASSERT_EQ(p.size(), 5);
    EXPECT_EQ(p[0].target, "/api/enviasms/?" + consultaEnvio("11987654321", "Oi"));
    // The scheduled send repeats the send's query and adds hora and data as written in ENV.INI,
    // with ":" and "/" not encoded.
    EXPECT_EQ(p[1].target,
        "/api/enviasms/?" + consultaEnvio("11987654321", "Oi") + "&hora=10:30&data=01/02/2027");
    EXPECT_EQ(p[2].target, QByteArray("/api/cancelaenvio/?usuario=loja&senha=a%26b&nr_pedido=77"));
    // The status query puts nr_pedido before the credentials, unlike the cancel request.
    EXPECT_EQ(p[3].target, QByteArray("/api/ConsultaEnvio/?nr_pedido=88&usuario=loja&senha=a%26b"));
    EXPECT_EQ(p[4].target, QByteArray("/api/consultarsaldo/?usuario=loja&senha=a%26b"));

    const sys::TIniFile r = ret();
    // Each request writes its reply into its own section of RET.INI.
    EXPECT_EQ(r.ReadString(QStringLiteral("EnviaSMS"), QStringLiteral("Retorno")),
        QStringLiteral("OK 1"));
    EXPECT_EQ(r.ReadString(QStringLiteral("EnviaSMSAgendamento"), QStringLiteral("Retorno")),
        QStringLiteral("OK 2"));
    EXPECT_EQ(r.ReadString(QStringLiteral("CancelaAgendamento"), QStringLiteral("Retorno")),
        QStringLiteral("OK cancelado"));
    EXPECT_EQ(r.ReadString(QStringLiteral("ConsultaEnvio"), QStringLiteral("Retorno")),
        QStringLiteral("OK entregue"));
    EXPECT_EQ(r.ReadString(QStringLiteral("ConsultaSaldo"), QStringLiteral("Retorno")),
        QStringLiteral("150"));
    // The balance reply is shown after the label's fixed prefix.
    EXPECT_EQ(janela->lb_Saldo->text(), QStringLiteral("Saldo em Créditos : 150"));
}

TEST_F(SmsTest, TheStatusQueryDecidesTheOutcome)
{
    // The status query is on, so its reply, not the send's, decides each number's outcome.
    pronta("Oi", "a&b", "[ConsultaEnvio]\r\nUsuario=x\r\nNroPedido=5\r\n");
    numeros({{QStringLiteral("11987654321"), true}, {QStringLiteral("11987654322"), true}});
    gateway.On(QStringLiteral("enviasms"), FakeSmsReply::Text("OK 1"));
    // Both sends answer OK. The queued status replies then make the first number fail with -5 and
    // the second succeed.
    gateway.Then(QStringLiteral("ConsultaEnvio"), FakeSmsReply::Text("-5"));
    gateway.Then(QStringLiteral("ConsultaEnvio"), FakeSmsReply::Text("OK entregue"));
    EXPECT_EQ(envia(2),
        QStringList(
            {falhou(QStringLiteral("Sistema indisponivel tente novamente mais tarde.")), kEnviado}));
    // The balance request is not switched on.
    EXPECT_TRUE(gateway.Requests(QStringLiteral("consultarsaldo")).isEmpty());
    // With no balance request made, the label shows only its prefix.
    EXPECT_EQ(janela->lb_Saldo->text(), QStringLiteral("Saldo em Créditos :"));
}

TEST_F(SmsTest, AFailedRequestIsRecordedAndItsNumberToldOfTheFailure)
{
    pronta();
    numeros({{QStringLiteral("11900000001"), true}, {QStringLiteral("11900000002"), true},
        {QStringLiteral("11900000003"), true}});
    gateway.Then(QStringLiteral("enviasms"), FakeSmsReply::Text("OK 1"));
    // Drop() closes the connection without a reply for the second number only.
    gateway.Then(QStringLiteral("enviasms"), FakeSmsReply::Drop());
    gateway.Then(QStringLiteral("enviasms"), FakeSmsReply::Text("OK 3"));
    // The second number's request fails while mRet still holds the first
    // number's "OK": it must not be told its message went.
    const QStringList ditas = envia(3);
    ASSERT_EQ(ditas.size(), 3);
    EXPECT_EQ(ditas[0], kEnviado);
    EXPECT_TRUE(ditas[1].startsWith(
        falhou(QStringLiteral("A conexão com o servidor foi interrompida"))))
        << ditas[1].toStdString();
    EXPECT_EQ(ditas[2], kEnviado);
    // A failed request does not stop the run: the third number is still sent.
    EXPECT_EQ(gateway.Requests().size(), 3); // the run went on
    // A RetornoMsg stays until a later reply writes one.
    EXPECT_EQ(ret().ReadString(QStringLiteral("EnviaSMS"), QStringLiteral("Retorno")),
        QStringLiteral("OK 3"));
}

TEST_F(SmsTest, RequestFailuresWriteMinus999AndTheErrorMessage)
{
    struct Case
    {
        const char *nome;
        FakeSmsReply reply;
        // An extra marker: "untrusted" writes only the host line.
        QByteArray ini; // extra [SMS] lines; "-" drops the host
        QString mensagem; // part of RetornoMsg
    };
    // Each failure not coming from a gateway reply: a dropped connection, an HTTP error status, no
    // answer within a one-second limit, no Host key, and an untrusted certificate.
    const Case cases[] = {
        {"dropped connection", FakeSmsReply::Drop(), {},
            QStringLiteral("A conexão com o servidor foi interrompida")},
        {"http error", FakeSmsReply::Text("erro", 500), {}, QStringLiteral("código HTTP 500")},
        {"no answer", FakeSmsReply::Hang(), "TempoLimite=1\r\n",
            QStringLiteral("O servidor não respondeu no tempo limite")},
        {"no host", FakeSmsReply::Text("OK"), "-", QStringLiteral("O servidor do serviço de SMS não está configurado: falta a chave [SMS] Host "
                           "no arquivo tramela.ini.")},
        {"untrusted", FakeSmsReply::Text("OK"), "untrusted",
            QStringLiteral("O certificado do servidor não é confiável")},
    };
    pronta();
    numeros({{QStringLiteral("11987654321"), true}});
    // One window and fixture serve all cases. Each case rewrites tramela.ini before its send, so
    // the settings are read again on every run.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.nome);
        if (c.ini == "-")
            writeFile(folder.File(QStringLiteral("tramela.ini")), "[SMS]\r\n");
        else if (c.ini == "untrusted")
            writeFile(folder.File(QStringLiteral("tramela.ini")),
                "[SMS]\r\nHost=" + gateway.Host().toUtf8() + "\r\n");
        else
            instalacao(c.ini);
        gateway.Then(QStringLiteral("enviasms"), c.reply);
        const QStringList ditas = envia(1);
        const sys::TIniFile r = ret();
        // -999 is the Retorno written when a request fails without a gateway reply.
        EXPECT_EQ(r.ReadString(QStringLiteral("EnviaSMS"), QStringLiteral("Retorno")),
            QStringLiteral("-999"));
        const QString msg = r.ReadString(QStringLiteral("EnviaSMS"), QStringLiteral("RetornoMsg"));
        EXPECT_TRUE(msg.contains(c.mensagem)) << msg.toStdString();
        // The screen says why, in the words RET.INI keeps on one line.
        ASSERT_EQ(ditas.size(), 1);
        ASSERT_TRUE(ditas[0].startsWith(kFalhou + QStringLiteral("\r\n")));
        // The screen text after the fixed line, with its CR LF turned into spaces, equals
        // RET.INI's one-line message.
        EXPECT_EQ(ditas[0].mid(kFalhou.size() + 2).replace(QStringLiteral("\r\n"), QStringLiteral(" ")),
            msg);
        // The second line of the screen text alone already holds the reason.
        EXPECT_TRUE(ditas[0].section(QStringLiteral("\r\n"), 1, 1).contains(c.mensagem));
        // The message names no credential: the query stays out of RET.INI.
        EXPECT_FALSE(msg.contains(QStringLiteral("senha"))) << msg.toStdString();
        EXPECT_FALSE(msg.contains(QStringLiteral("loja"))) << msg.toStdString();
        // Lets the "no answer" case's hung request end before the next case starts.
        gateway.ReleaseHung();
    }
}

TEST_F(SmsTest, RepliesAreReadInTheWindowsCodePage)
{
    pronta("Oi", "a&b", "[ConsultaSaldo]\r\nUsuario=\r\n");
    numeros({{QStringLiteral("11987654321"), true}});
    // The reply body is bytes read as Windows-1252. The expected text below holds the characters
    // the test requires those bytes to come out as.
    gateway.On(QStringLiteral("enviasms"),
        FakeSmsReply::Text("OK \x93"
                           "entregue\x94 \x96 \xE1\x81"));
    gateway.On(QStringLiteral("consultarsaldo"), FakeSmsReply::Text("\x80 150"));
    EXPECT_EQ(envia(1), QStringList({kEnviado}));
    const QString esperado = QStringLiteral("OK \u201Centregue\u201D \u2013 \u00E1\u0081");
    // mRet holds the reply of the run's last request. Here that is the balance query, made after
    // the send because [ConsultaSaldo] is switched on.
    EXPECT_EQ(janela->mRet, QStringLiteral("\u20AC 150"));
    EXPECT_EQ(ret().ReadString(QStringLiteral("EnviaSMS"), QStringLiteral("Retorno")), esperado);
    EXPECT_EQ(ret().ReadString(QStringLiteral("EnviaSMS"), QStringLiteral("RetornoMsg")), esperado);
    EXPECT_EQ(janela->lb_Saldo->text(), QStringLiteral("Saldo em Créditos : \u20AC 150"));
}

TEST_F(SmsTest, RetIniIsRewrittenByEachRun)
{
    pronta();
    // An older RET.INI with another section and a stale RetornoMsg. A run must leave none of them.
    writeFile(folder.File(QStringLiteral("RET.INI")),
        "[Velho]\r\nRetorno=x\r\n[EnviaSMS]\r\nRetornoMsg=antigo\r\n");
    numeros({{QStringLiteral("11987654321"), true}});
    gateway.On(QStringLiteral("enviasms"), FakeSmsReply::Text("-1"));
    envia(1);
    // Only the section written by this run remains.
    EXPECT_EQ(ret().ReadSections(), QStringList({QStringLiteral("EnviaSMS")}));
    EXPECT_FALSE(ret().ValueExists(QStringLiteral("EnviaSMS"), QStringLiteral("RetornoMsg")));
    QFile retIni(folder.File(QStringLiteral("RET.INI")));
    ASSERT_TRUE(retIni.open(QIODevice::ReadOnly));
    // Byte for byte: one section, CR LF line ends, and no RetornoMsg, since "-1" has no known
    // text.
    EXPECT_EQ(retIni.readAll(), QByteArray("[EnviaSMS]\r\nRetorno=-1\r\n"));
}

// --- Balance --------------------------------------------------------------------------------

TEST_F(SmsTest, BalanceButtonShowsTheReplyOrTheFailure)
{
    pronta();
    // The first click gets a balance, the second a dropped connection.
    gateway.Then(QStringLiteral("consultarsaldo"), FakeSmsReply::Text("42"));
    gateway.Then(QStringLiteral("consultarsaldo"), FakeSmsReply::Drop());
    {
        DialogScript script;
        janela->btnConsultarSaldo->click();
        // A successful balance query shows no dialog, only the label.
        EXPECT_TRUE(script.Shown().empty());
    }
    EXPECT_EQ(janela->lb_Saldo->text(), QStringLiteral("Saldo em Créditos : 42"));
    EXPECT_EQ(
        gateway.Requests()[0].target, QByteArray("/api/consultarsaldo/?usuario=loja&senha=a%26b"));
    EXPECT_EQ(ret().ReadString(QStringLiteral("ConsultaSaldo"), QStringLiteral("Retorno")),
        QStringLiteral("42"));
    {
        DialogScript script;
        // The failure is told in one information box, answered OK.
        script.Ok();
        janela->btnConsultarSaldo->click();
        ASSERT_EQ(script.Texts().size(), 1);
        EXPECT_TRUE(script.Texts()[0].startsWith(
            QStringLiteral("Não Foi Possível Consultar o Saldo!\r\n"
                           "A conexão com o servidor foi interrompida")))
            << script.Texts()[0].toStdString();
        EXPECT_EQ(script.Last().caption, QStringLiteral("Informação"));
    }
    // On failure the label drops the earlier balance and shows only its prefix.
    EXPECT_EQ(janela->lb_Saldo->text(), QStringLiteral("Saldo em Créditos :"));
    EXPECT_EQ(ret().ReadString(QStringLiteral("ConsultaSaldo"), QStringLiteral("Retorno")),
        QStringLiteral("-999"));
    // The failure also writes -999 with a non-empty error message, as a failed send does.
    EXPECT_FALSE(
        ret().ReadString(QStringLiteral("ConsultaSaldo"), QStringLiteral("RetornoMsg")).isEmpty());
}

// A reply of the gateway may be as long as the 1 MiB the client accepts.
// The screen shows at most 200 characters of it on one line, ending in "…";
// the window stays within the screen and still paints, and RET.INI keeps
// the whole (first line of the) reply.
TEST_F(SmsTest, ALongReplyIsShownCutAndTheWindowStaysWithinTheScreen)
{
    struct Caso
    {
        const char *nome;
        QByteArray resposta;
        QString naTela;
    };
    // Short words are repeated until the reply reaches at least 1,000,000 bytes, to test cutting
    // at a word-sized reply.
    QByteArray palavras = "OK ";
    while (palavras.size() < 1'000'000)
        palavras += "saldo ";
    // "OK" plus 999,998 "A"s is 1,000,000 bytes; on screen it is "OK", 198 "A"s and "…", 200
    // characters before the ellipsis. In the last case CR, LF and the tab each become a space, so
    // "150\r\nR$" shows two spaces.
    const Caso casos[] = {
        {"1 MB in one word", "OK" + QByteArray(1'000'000 - 2, 'A'),
            QStringLiteral("OK") + QString(198, QLatin1Char('A')) + QChar(0x2026)},
        {"1 MB of words", palavras, QString::fromLatin1(palavras.left(200)) + QChar(0x2026)},
        {"lines and a tab", "OK 150\r\nR$ 3,00\tok", QStringLiteral("OK 150  R$ 3,00 ok")},
    };
    pronta("Oi", "a&b", "[ConsultaSaldo]\r\nUsuario=\r\n");
    numeros({{QStringLiteral("11987654321"), true}});
    // The limit is the screen area the window manager leaves free.
    const QRect tela = janela->screen()->availableGeometry();
    // Checks that the window fits the screen, now and if laid out again. The balance label must
    // end before the Sair button, and the window must still paint a full-size picture.
    const auto cabeNaTela = [&](const char *quando) {
        SCOPED_TRACE(quando);
        ProcessEvents();
        EXPECT_LE(janela->width(), tela.width());
        EXPECT_LE(janela->minimumSizeHint().width(), tela.width());
        // What the window would grow to when laid out afresh.
        EXPECT_LE(janela->sizeHint().width(), tela.width());
        EXPECT_LE(janela->lb_Saldo->geometry().right(), janela->btnSair->geometry().left());
        // A failed paint would give a null or smaller image.
        const QImage tiro = janela->grab().toImage();
        EXPECT_EQ(tiro.size(), janela->size());
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // The same long reply is used for the balance and for the send that follows.
        gateway.On(QStringLiteral("consultarsaldo"), FakeSmsReply::Text(c.resposta));
        gateway.On(QStringLiteral("enviasms"), FakeSmsReply::Text(c.resposta));
        {
            DialogScript script;
            janela->btnConsultarSaldo->click();
            EXPECT_TRUE(script.Shown().empty());
        }
        // The label text follows the cutting rules traced in the cases above.
        EXPECT_EQ(janela->lb_Saldo->text(), QStringLiteral("Saldo em Créditos : ") + c.naTela);
        // RET.INI keeps the reply as an INI value holds it: its first line.
        EXPECT_EQ(ret().ReadString(QStringLiteral("ConsultaSaldo"), QStringLiteral("Retorno")),
            QString::fromLatin1(c.resposta.split('\r').first()).trimmed());
        // After the balance button, before any send.
        cabeNaTela("after the balance button");

        // A send after it, whose reply and balance are the long reply too.
        EXPECT_EQ(envia(1), QStringList({kEnviado}));
        // The send also asks the balance, since pronta() switched [ConsultaSaldo] on, so the label
        // shows the same cut reply.
        EXPECT_EQ(janela->lb_Saldo->text(), QStringLiteral("Saldo em Créditos : ") + c.naTela);
        cabeNaTela("after a send");
    }

    // A long reply that is not "OK" is told in the failure message, cut the
    // same way.
    gateway.On(QStringLiteral("enviasms"), FakeSmsReply::Text("-" + QByteArray(1'000'000, '7')));
    // "-" and 1,000,000 sevens: the quoted reply is cut to "-" and 199 sevens, 200 characters,
    // then "…".
    EXPECT_EQ(envia(1),
        QStringList({falhou(QStringLiteral("O serviço de SMS respondeu \"-")
            + QString(199, QLatin1Char('7')) + QChar(0x2026) + QStringLiteral("\"."))}));
    cabeNaTela("after a failed send");
}

// --- Credentials ------------------------------------------------------------------------------

TEST_F(SmsTest, WithoutCredentialsTheWindowOpensButNeitherSendsNorAsksTheBalance)
{
    // No ENV.INI and no stored credentials: showing the window gives one error box, answered OK,
    // and the window stays open.
    DialogScript script;
    script.Ok();
    abre();
    ASSERT_EQ(script.Shown().size(), 1u);
    EXPECT_EQ(script.Last().caption, QStringLiteral("Mensagem de Erro"));
    EXPECT_TRUE(script.Last().text.startsWith(
        QStringLiteral("Para usar este Serviço, primeiramente você precisa Cadastrar-se")));
    EXPECT_TRUE(janela->isVisible());

    const QString credenciais
        = QStringLiteral("Verifique a Senha e o Usuário nas Configurações, Qualquer Dúvida, \r\n"
                         "favor entrar em contato com o Suporte da Quorvel, obrigado!");
    numeros({{QStringLiteral("11987654321"), true}});
    janela->edTextoSMS->SetText(QStringLiteral("Oi"));
    // Forgets the dialog shown on opening, so Texts() below holds only what follows.
    script.Clear();
    // Yes to the send question, then OK to each of the two refusals: one from Enviar, one from the
    // balance button.
    script.Yes().Ok().Ok();
    janela->btnEnviar->click();
    janela->btnConsultarSaldo->click();
    EXPECT_EQ(script.Texts(),
        QStringList({QStringLiteral("Confirma o Envio de SMS?"), credenciais, credenciais}));
    EXPECT_EQ(script.Last().caption, QStringLiteral("Mensagem de Erro"));
    // Without credentials no request ever reaches the gateway.
    EXPECT_TRUE(gateway.Requests().isEmpty());
}

TEST_F(SmsTest, MissingEnvCredentialReplacesBothFromTheSettings)
{
    config(QStringLiteral("farmacia"), QStringLiteral("s3 cr&t"));
    // ENV.INI has a password but no user. Both values then come from the settings, so "daenv" is
    // not sent.
    env("[EnviaSMS]\r\nSenha=daenv\r\nTextoSMS=Oi\r\n");
    abre();
    gateway.On(QStringLiteral("consultarsaldo"), FakeSmsReply::Text("1"));
    DialogScript script;
    janela->btnConsultarSaldo->click();
    ASSERT_EQ(gateway.Requests().size(), 1);
    // The stored "s3 cr&t" is encoded: the space as "+", the "&" as "%26".
    EXPECT_EQ(gateway.Requests()[0].query, QByteArray("usuario=farmacia&senha=s3+cr%26t"));
}

// --- The window ------------------------------------------------------------------------------

TEST_F(SmsTest, MasksFollowTheDigitChoiceAndTypedDigitsAreAdded)
{
    pronta();
    auto *ed = janela->edTelefoneAdicionar;
    // The digit choice starts at its first item, the eight-digit mask.
    EXPECT_EQ(janela->rgNumDigitoscel->ItemIndex(), 0);
    EXPECT_EQ(ed->EditMask(), QStringLiteral("!\\(99\\)0000-0000;1;_"));
    ed->setFocus();
    ed->home(false);
    // Ten digits typed from the start of the field fill the area code and the eight-digit number.
    QTest::keyClicks(ed, QStringLiteral("1198765432"));
    EXPECT_EQ(ed->EditText(), QStringLiteral("(11)9876-5432"));
    janela->btnInserirLista->click();
    // The list gets the digits only, without the mask's characters, and the new entry is
    // unchecked.
    EXPECT_EQ(janela->clbTelefones->Items(), QStringList({QStringLiteral("1198765432")}));
    EXPECT_FALSE(janela->clbTelefones->Checked(0));
    EXPECT_EQ(ed->EditText(), QStringLiteral("(11)9876-5432")); // kept
    janela->btnInserirLista->click(); // duplicates are not refused
    EXPECT_EQ(janela->clbTelefones->Count(), 2);

    // The second choice switches to the nine-digit mask and empties the field of digits.
    janela->rgNumDigitoscel->SetItemIndex(1);
    EXPECT_EQ(ed->EditMask(), QStringLiteral("!\\(99\\)00000-0000;1;_"));
    EXPECT_FALSE(ed->Text().contains(QRegularExpression(QStringLiteral("[0-9]"))));
    ed->setFocus();
    ed->home(false);
    QTest::keyClicks(ed, QStringLiteral("11987654321"));
    janela->btnInserirLista->click();
    EXPECT_EQ(janela->clbTelefones->Item(2), QStringLiteral("11987654321"));

    // Only the area code typed: its digits go in; nothing typed: nothing.
    janela->rgNumDigitoscel->SetItemIndex(0);
    ed->setFocus();
    ed->home(false);
    QTest::keyClicks(ed, QStringLiteral("21"));
    janela->btnInserirLista->click();
    EXPECT_EQ(janela->clbTelefones->Item(3), QStringLiteral("21"));
    janela->rgNumDigitoscel->SetItemIndex(1);
    janela->btnInserirLista->click();
    EXPECT_EQ(janela->clbTelefones->Count(), 4);
}

TEST_F(SmsTest, AddAllTakesPatientsWithTenOrElevenDigits)
{
    // Kept: eleven digits, and a formatted number whose digits count ten. Refused: nine digits,
    // twelve digits and no number.
    paciente(QStringLiteral("1"), QStringLiteral("11987654321"));
    paciente(QStringLiteral("2"), QStringLiteral("(51)3333-4444"));
    paciente(QStringLiteral("3"), QStringLiteral("119876543"));
    paciente(QStringLiteral("4"), QStringLiteral("119876543210"));
    paciente(QStringLiteral("5"), QString());
    pronta();
    // An entry already in the list stays first; the patients' numbers are appended after it.
    numeros({{QStringLiteral("999"), true}});
    DialogScript script;
    janela->btnInserirTodosnaLista->click();
    EXPECT_EQ(janela->clbTelefones->Items(),
        QStringList(
            {QStringLiteral("999"), QStringLiteral("11987654321"), QStringLiteral("5133334444")}));
    // Numbers added from the patients come in unchecked.
    EXPECT_FALSE(janela->clbTelefones->Checked(1));
    // The patient table is walked to its end.
    EXPECT_TRUE(Dm->TbPacientes->Eof());
}

TEST_F(SmsTest, DeleteClearMarkAndUnmark)
{
    pronta();
    const QString erro = QStringLiteral("Erro");
    {
        DialogScript script;
        // Delete and Clear on an empty list each refuse with "LISTA VAZIA!", captioned "Erro".
        script.Ok().Ok();
        janela->btnDeletarLista->click();
        janela->BitBtn2->click();
        EXPECT_EQ(script.Texts(),
            QStringList({QStringLiteral("LISTA VAZIA!"), QStringLiteral("LISTA VAZIA!")}));
        EXPECT_EQ(script.Last().caption, erro);
    }
    numeros(
        {{QStringLiteral("1"), false}, {QStringLiteral("2"), false}, {QStringLiteral("3"), false}});
    {
        DialogScript script;
        script.Ok().Ok();
        janela->btnDeletarLista->click();
        // After refusing because nothing is checked, the focus goes to the list.
        EXPECT_EQ(janela->ActiveControl(), janela->clbTelefones);
        janela->btnMarcar->click();
        EXPECT_EQ(janela->clbTelefones->CheckedCount(), 3);
        // With all three checked, deleting is refused: only one number may be deleted at a time.
        janela->btnDeletarLista->click();
        EXPECT_EQ(script.Texts(),
            QStringList({QStringLiteral("MARQUE UM TELEFONE PARA EXCLUIR!"),
                QStringLiteral("SOMENTE É PERMITIDO EXCLUIR UM TELEFONE POR VEZ!")}));
        EXPECT_EQ(janela->clbTelefones->Count(), 3);
    }
    janela->btnDesmarcar->click();
    EXPECT_EQ(janela->clbTelefones->CheckedCount(), 0);
    janela->clbTelefones->SetChecked(1, true);
    {
        DialogScript script;
        // The first No keeps the list. The Yes then deletes the checked entry at index 1, leaving
        // "1" and "3".
        script.No().Yes();
        janela->btnDeletarLista->click();
        EXPECT_EQ(janela->clbTelefones->Count(), 3);
        janela->btnDeletarLista->click();
        EXPECT_EQ(
            janela->clbTelefones->Items(), QStringList({QStringLiteral("1"), QStringLiteral("3")}));
        EXPECT_EQ(script.Last().text, QStringLiteral("Excluir o Telefone Marcado?"));
        EXPECT_EQ(script.Last().caption, QStringLiteral("Confirma Exclusão"));
        EXPECT_EQ(script.Last().icon, ui::Icon::Question);
        EXPECT_EQ(script.Last().buttons, unsigned(ui::btYes | ui::btNo));
        EXPECT_EQ(script.Last().defaultResult, int(ui::mrNo));
    }
    {
        DialogScript script;
        // Clearing asks too: No keeps both entries, Yes empties the list.
        script.No().Yes();
        janela->BitBtn2->click();
        EXPECT_EQ(janela->clbTelefones->Count(), 2);
        janela->BitBtn2->click();
        EXPECT_EQ(janela->clbTelefones->Count(), 0);
        EXPECT_EQ(script.Last().text, QStringLiteral("Confirma a Limpeza?"));
        EXPECT_EQ(script.Last().caption, QStringLiteral("Confirmar Limpeza"));
    }
}

TEST_F(SmsTest, SendRefusalsComeInTheirOrder)
{
    pronta();
    // The only number is unchecked: this refusal comes first, before any question.
    numeros({{QStringLiteral("11987654321"), false}});
    {
        DialogScript script;
        script.Ok();
        janela->btnEnviar->click();
        EXPECT_EQ(script.Texts(),
            QStringList({QStringLiteral("MARQUE PELO MENOS UM TELEFONE PARA ENVIO!")}));
        EXPECT_EQ(script.Last().caption, QStringLiteral("Mensagem de Erro"));
        EXPECT_EQ(janela->ActiveControl(), janela->clbTelefones);
    }
    janela->clbTelefones->SetChecked(0, true);
    janela->edTextoSMS->Clear();
    {
        DialogScript script;
        // The confirmation is asked before the text is checked; answering No ends the run quietly.
        script.No();
        janela->btnEnviar->click();
        EXPECT_EQ(script.Last().caption, QStringLiteral("Confirmação de Envio"));
        EXPECT_EQ(script.Last().defaultResult, int(ui::mrNo));
        // Yes to the question, then OK to the empty-text refusal.
        script.Yes().Ok();
        janela->btnEnviar->click();
        EXPECT_EQ(script.Texts(),
            QStringList({QStringLiteral("Confirma o Envio de SMS?"),
                QStringLiteral("Confirma o Envio de SMS?"),
                QStringLiteral("Atenção:  Favor Informar o Texto do SMS!")}));
    }
    // None of the refused attempts made a request.
    EXPECT_TRUE(gateway.Requests().isEmpty());
}

TEST_F(SmsTest, TheTextIsKeptInEnvIniOnClose)
{
    pronta("Primeiro");
    EXPECT_EQ(janela->edTextoSMS->Text(), QStringLiteral("Primeiro"));
    EXPECT_EQ(janela->ActiveControl(), janela->edTextoSMS);
    // The text has further lines that look like an INI section and key.
    janela->edTextoSMS->SetText(
        QStringLiteral("Promoção de hoje\nSegunda linha\n[ConsultaSaldo]\nUsuario=x"));
    janela->btnSair->click();
    ProcessEvents();
    EXPECT_FALSE(janela->isVisible());
    const sys::TIniFile e(folder.File(QStringLiteral("ENV.INI")));
    // Only the first line of the memo is stored as TextoSMS.
    EXPECT_EQ(e.ReadString(QStringLiteral("EnviaSMS"), QStringLiteral("TextoSMS")),
        QStringLiteral("Promoção de hoje"));
    // The further lines never become sections or keys of the file.
    EXPECT_FALSE(e.SectionExists(QStringLiteral("ConsultaSaldo")));
    // The ENV.INI keys already there are kept.
    EXPECT_EQ(e.ReadString(QStringLiteral("EnviaSMS"), QStringLiteral("Usuario")),
        QStringLiteral("loja"));
    // Byte for byte as Windows writes it: the text replaced in its place,
    // Windows-1252, CR LF.
    QFile envIni(folder.File(QStringLiteral("ENV.INI")));
    ASSERT_TRUE(envIni.open(QIODevice::ReadOnly));
    // The other keys stay as they were. The new text takes the old one's place, written in
    // Windows-1252 with CR LF line ends.
    EXPECT_EQ(envIni.readAll(),
        QByteArray("[EnviaSMS]\r\nUsuario=loja\r\nSenha=a&b\r\nTextoSMS=Promo\xE7\xE3o de hoje\r\n"));
    // The list lives on in the window between showings.
    numeros({{QStringLiteral("11987654321"), true}});
    // Showing the window again rereads the text from ENV.INI, while the phone list is not reset.
    abre();
    EXPECT_EQ(janela->edTextoSMS->Text(), QStringLiteral("Promoção de hoje"));
    EXPECT_EQ(janela->clbTelefones->Count(), 1);
}

TEST_F(SmsTest, KeysMoveTheFocusAndEscInTheTextCloses)
{
    pronta();
    ASSERT_EQ(janela->ActiveControl(), janela->edTextoSMS);
    // Enter in the memo moves the focus to the phone field and adds no line to the text.
    QTest::keyClick(janela->edTextoSMS, Qt::Key_Return);
    EXPECT_EQ(
        janela->edTextoSMS->Text(), QStringLiteral("Olá, João!")); // Enter never reaches the memo
    EXPECT_EQ(janela->ActiveControl(), janela->edTelefoneAdicionar);

    janela->clbTelefones->setFocus();
    ProcessEvents(1);
    // Esc in the list does not close the window; the focus moves away from the list.
    QTest::keyClick(janela->clbTelefones, Qt::Key_Escape);
    EXPECT_TRUE(janela->isVisible());
    EXPECT_NE(janela->ActiveControl(), janela->clbTelefones);

    janela->edTextoSMS->setFocus();
    ProcessEvents(1);
    // Esc in the memo closes the window.
    QTest::keyClick(janela->edTextoSMS, Qt::Key_Escape);
    ProcessEvents();
    EXPECT_FALSE(janela->isVisible());
}

// The picture written for review, read back: the message text in its memo,
// the list's heading above the list, each number on its line and the check
// mark of the checked one only.
TEST_F(SmsTest, Png)
{
    pronta();
    numeros({{QStringLiteral("11987654321"), true}, {QStringLiteral("5133334444"), false}});
    ProcessEvents();
    // The PNG is written, then read back from disk, so the test checks what was saved, not the
    // widget.
    const QImage image = ReadPicture(SaveWindowPng(janela.get(), QStringLiteral("TfrmPrincipalSMS")));
    ASSERT_EQ(image.size(), janela->size());
    // Maps a rectangle given in a child widget's coordinates into the window's, where the grabbed
    // image's pixels are.
    const auto inWindow = [&](QWidget *w, QRect r) { return r.translated(w->mapTo(janela.get(), QPoint(0, 0))); };

    // "Olá, João!" from ENV.INI at the memo's top left.
    QWidget *memo = janela->edTextoSMS->viewport();
    const QRect areaMemo = inWindow(memo, memo->rect());
    // The colour is sampled near the memo's bottom-right corner, away from the short text.
    const QRect texto = InkBox(image, areaMemo, image.pixel(areaMemo.right() - 2, areaMemo.bottom() - 2));
    ASSERT_FALSE(texto.isEmpty());
    EXPECT_LE(texto.top() - areaMemo.top(), 10);
    EXPECT_LE(texto.left() - areaMemo.left(), 10);
    // The ink is at most 4 pixels wider or narrower than the font's advance for the expected text.
    EXPECT_NEAR(texto.width(), QFontMetrics(janela->edTextoSMS->font()).horizontalAdvance(QStringLiteral("Olá, João!")), 4);

    // "Lista de Telefones para o Envio" drawn above the list.
    QWidget *lista = janela->clbTelefones->viewport();
    const QRect areaLista = inWindow(lista, lista->rect());
    const QRect titulo = inWindow(janela->Label2, janela->Label2->rect());
    EXPECT_LE(titulo.bottom(), areaLista.top());
    const QRect tituloTinta = InkBox(image, titulo, image.pixel(titulo.right() - 1, titulo.top() + 1));
    // The heading starts within 3 pixels of the label's left edge.
    EXPECT_LE(tituloTinta.left() - titulo.left(), 3) << "from the label's left edge";
    EXPECT_NEAR(tituloTinta.width(),
                QFontMetrics(janela->Label2->font()).horizontalAdvance(QStringLiteral("Lista de Telefones para o Envio")), 4);

    // One number per line; the first line's box is checked, the second's not.
    QRect linhas[2];
    QRect numeros[2];
    for (int i = 0; i < 2; ++i) {
        linhas[i] = inWindow(lista, janela->clbTelefones->visualItemRect(janela->clbTelefones->item(i)));
        ASSERT_FALSE(linhas[i].isEmpty());
        const QString numero = janela->clbTelefones->Item(i);
        const int largura = QFontMetrics(janela->clbTelefones->font()).horizontalAdvance(numero);
        // Skips the 22 pixels at the left of each line where its check box is drawn. The colour is
        // sampled at the line's right end, beyond the number.
        numeros[i] = InkBox(image, linhas[i].adjusted(22, 0, 0, 0),
                            image.pixel(linhas[i].right() - 2, linhas[i].center().y()));
        EXPECT_NEAR(numeros[i].width(), largura, 4) << numero.toStdString();
    }
    // The second item's rectangle starts on the pixel row right after the first ends.
    EXPECT_EQ(linhas[1].top(), linhas[0].bottom() + 1) << "the second number on the next line";
    // Cuts the 22-pixel check-box area of a line, for comparing the checked box with the unchecked
    // one.
    const auto caixa = [&](int i) { return image.copy(QRect(linhas[i].left(), linhas[i].top(), 22, linhas[i].height())); };
    const QImage marcada = caixa(0);
    const QImage vazia = caixa(1);
    ASSERT_EQ(marcada.size(), vazia.size());
    // Counts pixels whose colour differs beyond a tolerance of 48. More than 8 such pixels means a
    // mark is drawn in the first box only.
    int diferentes = 0;
    for (int y = 0; y < marcada.height(); ++y)
        for (int x = 0; x < marcada.width(); ++x)
            diferentes += !SameColour(marcada.pixel(x, y), vazia.pixel(x, y), 48);
    EXPECT_GT(diferentes, 8) << "the check mark of the first line";
}

// --- The window while the gateway is slow ---------------------------------------------

TEST_F(SmsTest, TheWindowKeepsPaintingWhileTheGatewayDoesNotAnswer)
{
    // TempoLimite is in seconds, so the hung request is given up after one second.
    instalacao("TempoLimite=1\r\n");
    pronta();
    numeros({{QStringLiteral("11987654321"), true}});
    gateway.On(QStringLiteral("enviasms"), FakeSmsReply::Hang());
    // Each 50 ms tick is counted only if the event loop runs while the request waits. A second of
    // waiting allows about 20 ticks; 5 are required.
    int tiques = 0;
    QTimer relogio;
    relogio.setInterval(50);
    QObject::connect(&relogio, &QTimer::timeout, [&] { ++tiques; });
    relogio.start();
    const QStringList ditas = envia(1);
    relogio.stop();
    // Frees the request the gateway held, so the fake gateway does not keep it open.
    gateway.ReleaseHung();
    ASSERT_EQ(ditas.size(), 1);
    EXPECT_TRUE(ditas[0].startsWith(falhou(QStringLiteral("O servidor não respondeu no tempo limite"))))
        << ditas[0].toStdString();
    // The timer ran while the request waited its second out: the event loop
    // was never held.
    EXPECT_GE(tiques, 5);
}

// While the gateway stalls, the operator clicks "Enviar" again and presses
// the space bar on it: the window keeps painting but takes no input, so the
// gateway gets one request and the question is asked once. The click and
// the key come as the window system delivers them (queued, through the
// event loop). They are held back, not lost: once the wait is over they
// reach the button, and the operator is asked again (and says no here).
TEST_F(SmsTest, ClicksAndKeysWhileTheGatewayStallsStartNoSecondRequest)
{
    pronta();
    numeros({{QStringLiteral("11987654321"), true}});
    gateway.On(QStringLiteral("enviasms"), FakeSmsReply::Hang());
    // The native window, which receives the injected mouse and key events as the window system
    // would send them.
    QWindow *tela = janela->windowHandle();
    ASSERT_NE(tela, nullptr);
    QPushButton *enviar = janela->btnEnviar;
    // The button's centre in window coordinates, where the injected click lands.
    const QPointF botao = enviar->mapTo(janela.get(), enviar->rect().center());
    const QString pergunta = QStringLiteral("Confirma o Envio de SMS?");

    DialogScript script;
    script.Yes().Ok(); // the question; the failure once the stalled request ends
    // -1 until measured in phase 1. fase is 0 while waiting for the request to reach the gateway,
    // 1 once the events are queued, and 2 once measured and released.
    int perguntasNaEspera = -1;
    int pedidosNaEspera = -1;
    int fase = 0;
    int voltas = 0;
    QTimer relogio;
    relogio.setInterval(20);
    // This timer runs inside the wait of click() below. It is the only code acting while the
    // request is stalled.
    QObject::connect(&relogio, &QTimer::timeout, [&] {
        using Fila = QWindowSystemInterface::AsynchronousDelivery;
        // The request has reached the gateway, so the send is now stalled. The events are queued
        // for the event loop, not delivered at once.
        if (fase == 0 && gateway.Requests(QStringLiteral("enviasms")).size() == 1) {
            enviar->setFocus();
            QWindowSystemInterface::handleMouseEvent<Fila>(tela, botao, tela->mapToGlobal(botao),
                Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
            QWindowSystemInterface::handleMouseEvent<Fila>(tela, botao, tela->mapToGlobal(botao),
                Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease);
            QWindowSystemInterface::handleKeyEvent<Fila>(
                tela, QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
            QWindowSystemInterface::handleKeyEvent<Fila>(
                tela, QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
            fase = 1;
        } else if (fase == 1 && ++voltas == 10) {
            // The event loop has turned many times since: what got through did so.
            perguntasNaEspera = int(script.Texts().size());
            pedidosNaEspera = int(gateway.Requests(QStringLiteral("enviasms")).size());
            fase = 2;
            // Releasing the hung request lets the send fail, so click() returns.
            gateway.ReleaseHung();
        }
    });
    relogio.start();
    enviar->click();
    relogio.stop();
    // fase 2 shows the timer ran during the stall and the counts were taken.
    ASSERT_EQ(fase, 2) << "the request never stalled at the gateway";
    EXPECT_EQ(pedidosNaEspera, 1);
    EXPECT_EQ(perguntasNaEspera, 1);
    // The question and the failure of the stalled request.
    ASSERT_EQ(script.Texts().size(), 2);
    EXPECT_TRUE(script.Texts().at(1).startsWith(kFalhou)) << script.Texts().at(1).toStdString();

    // The held click and the held space each ask the question again, and both are answered No.
    DialogScript depois;
    depois.No().No();
    // Delivers the events held back during the wait.
    ProcessEvents();
    EXPECT_EQ(depois.Texts(), QStringList({pergunta, pergunta}));
    // The answers were No, so the held input sent nothing.
    EXPECT_EQ(gateway.Requests(QStringLiteral("enviasms")).size(), 1);
}

TEST_F(SmsTest, TimeOutsAreReadFromTheirOwnKeys)
{
    QList<QPair<int, int>> vistos;
    // Replaces the HTTP request with a lambda. It records the connect and total time limits it was
    // given and answers with status 200 and "OK 1".
    TfrmPrincipalSMS::SetRequisicao([&](const QString &, const net::PostOptions &o) {
        vistos << qMakePair(o.connectTimeoutMs, o.totalTimeoutMs);
        net::HttpResponse r;
        r.status = 200;
        r.body = "OK 1";
        return r;
    });
    // Its destructor restores the real request even when a fatal assertion ends the test early.
    struct Restaura
    {
        ~Restaura() { TfrmPrincipalSMS::SetRequisicao({}); }
    } restaura;
    // Keys are in seconds and the limits in milliseconds, so 7 becomes 7000. A key that is
    // missing, zero, negative, empty or not a number gives the default: 20000 ms to connect and
    // 60000 ms in total. Each key falls back on its own.
    const struct
    {
        const char *nome;
        QByteArray ini;
        int conexao;
        int limite;
    } casos[] = {
        {"defaults", {}, 20000, 60000},
        {"both set", "TempoConexao=7\r\nTempoLimite=9\r\n", 7000, 9000},
        {"connect only", "TempoConexao=4\r\n", 4000, 60000},
        {"limit only", "TempoLimite=3\r\n", 20000, 3000},
        {"zero and negative", "TempoConexao=0\r\nTempoLimite=-5\r\n", 20000, 60000},
        {"not a number", "TempoConexao=abc\r\nTempoLimite=\r\n", 20000, 60000},
    };
    pronta();
    numeros({{QStringLiteral("11987654321"), true}});
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nome);
        // tramela.ini is rewritten before each send and read again by it.
        instalacao(c.ini);
        vistos.clear();
        EXPECT_EQ(envia(1), QStringList({kEnviado}));
        // Each send makes exactly one request, carrying this case's two limits.
        EXPECT_EQ(vistos, (QList<QPair<int, int>>({qMakePair(c.conexao, c.limite)})));
    }
}
