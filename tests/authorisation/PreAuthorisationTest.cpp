// The pre-authorisation against the fake service: the checks and the
// question, the request counter, what the service receives, and how each
// kind of answer (or failure) is written into the window.
#include "tests/authorisation/CounterFixture.h"

#include "platform/soap/Remotable.h"

#include <QFileInfo>
#include <QScrollBar>

using namespace counter_test;

namespace {

// Each of these texts is compared whole with the dialogs' texts, so changing any character of a
// window message breaks every test that uses it.
const QString kPergunta = QStringLiteral("Confirma o envio da Pré-Autorizaçao?");
const QString kSucesso = QStringLiteral(
    "Pré-Autorização efetivada com sucesso. Para confirmá-la clique em Confirmar Autorização.");
const QString kParcial = QStringLiteral(
    "Solicitação foi Parcialmente Pré-Autorizada. É necessário verificar qual medicamento não "
    "foi pré-autorizado. Clique em CANCELAR e faça a Pré-Autorização novamente sem este "
    "medicamento.");
const QString kRecusa
    = QStringLiteral("SOLICITAÇÃO NÃO FOI PRÉ-AUTORIZADA. Verifique o Status da Transmissão");
// kErro is only a prefix: the failure message adds the service error's own text after it, which
// the failure test checks with startsWith and endsWith.
const QString kErro = QStringLiteral(
    "Ocorreu um Erro na Comunicação com o DataSus.\r\nVerifique se sua conexão com a Internet "
    "está ativa ou Servidor DataSus pode estar fora do ar.\r\nTente comunicar após alguns "
    "instantes.\r\nDescrição do Erro: ");

// Each test starts with the window open, a patient, and a registered medicine for ean1 only. ean2
// has no medicine row, which is why its rows show an empty name and empty trailing code columns.
class PreAuthorisation : public CounterTest
{
protected:
    void SetUp() override
    {
        CounterTest::SetUp();
        ean1 = Ean("789100000101");
        ean2 = Ean("789100000102");
        Medicamento(ean1, "DIPIRONA 500MG", "10", "30049099", "1300100");
        Paciente(kCpfPaciente, "MARIA DA SILVA");
        Abre();
    }

    // Patient, doctor, date, two medicines and the seller.
    void Venda()
    {
        Cabecalho();
        // Item takes the EAN, a price text, the quantity and the prescribed quantity. ean1's empty
        // price takes its registered 10.00, while ean2's typed "25,50" is read with a decimal
        // comma as 25.5.
        Item(ean1, "", "2", "1");
        Item(ean2, "25,50", "1", "3");
        VendedorDigitado();
    }

    void Envia()
    {
        // Focus goes to the button before the click, as with a mouse press. Pending events are
        // processed after it, so the dialogs, the fake call and the window updates have run before
        // the test looks.
        janela->BtnProcessaPreAut->setFocus();
        janela->BtnProcessaPreAut->click();
        ProcessEvents(1);
    }

    bool Habilitados(std::initializer_list<QPushButton *> botoes)
    {
        // True only when every listed button is enabled. The && stops asking buttons after the
        // first disabled one, and an empty list gives true.
        bool todos = true;
        for (QPushButton *b : botoes)
            todos = todos && b->isEnabled();
        return todos;
    }

    QString ean1, ean2;
};

} // namespace

TEST_F(PreAuthorisation, FullAnswerFillsGroupTwoItemsAndTotals)
{
    Venda();
    // Set from inside the fake service's handler, so it records whether FrmAguarde was showing
    // while the call was in progress; after Envia it must be hidden again.
    bool esperaVisivel = false;
    // The answer lists ean2 first, so the rows checked below show that items are matched by EAN,
    // not by position. The totals are the sums 22.95 + 18.0 = 40.95 and 2.55 + 2.0 = 4.55.
    const FakeObject resposta
        = FakeAutorizacao("00S", "Pré-autorização realizada", "201400000012345",
            {FakeMedicamentoAutorizado(ean2, 1, 22.95, 2.55, "00M"),
                FakeMedicamentoAutorizado(ean1, 2, 18.0, 2.0, "00M")});
    svc.OnSolicitacao(FakeReply::Handler([&](const FakeRequest &) {
        esperaVisivel = FrmAguarde->isVisible();
        return FakeReply(resposta);
    }));
    // Yes answers the question and Ok closes the result message; Texts keeps every dialog's text
    // in the order shown.
    DialogScript script;
    script.Yes().Ok();
    Envia();

    EXPECT_EQ(script.Texts(), (QStringList {kPergunta, kSucesso}));
    // ASSERT rather than EXPECT, so LastRequest below is only read when exactly one call reached
    // the service.
    ASSERT_EQ(svc.Count("executarSolicitacao"), 1);
    EXPECT_TRUE(esperaVisivel);
    EXPECT_FALSE(FrmAguarde->isVisible());
    EXPECT_EQ(FrmAguarde->Label1->text(), "Comunicando com DataSus - Farmácia Popular...");

    // The request, as the service received it.
    const FakeRequest r = svc.LastRequest();
    // The fixture's counter starts at 41, as the checks test shows with nothing sent. Sending
    // spends it to 42, which goes out padded to six digits.
    EXPECT_EQ(r.in0.Text("coSolicitacaoFarmacia"), "000042");
    EXPECT_EQ(r.in0.Text("nuCnpj"), kCnpj);
    EXPECT_EQ(r.in0.Text("nuCpf"), kCpfPaciente);
    EXPECT_EQ(r.in0.Text("nuCrm"), "123456");
    EXPECT_EQ(r.in0.Text("sgUfCrm"), "SP");
    EXPECT_EQ(r.in0.Text("dtEmissaoReceita"), "2024-03-05T00:00:00-03:00");
    EXPECT_EQ(r.in0.Text("dnaEstacao"), "DNA-" + kCpfPaciente);
    const SoapNode *itens = r.in0.Child("arrMedicamentoDTO");
    ASSERT_NE(itens, nullptr);
    ASSERT_EQ(itens->children.size(), 2);
    struct Esperado
    {
        QString ean;
        double qtd, preco, presc;
    } esperados[] = {{ean1, 2, 10.0, 1}, {ean2, 1, 25.5, 3}};
    for (int i = 0; i < 2; ++i) {
        const SoapNode &item = itens->children[i];
        EXPECT_EQ(item.Text("coCodigoBarra"), esperados[i].ean);
        EXPECT_EQ(item.Text("qtSolicitada"), soap::FormatDouble(esperados[i].qtd));
        EXPECT_EQ(item.Text("vlPrecoVenda"), soap::FormatDouble(esperados[i].preco));
        EXPECT_EQ(item.Text("qtPrescrita"), soap::FormatDouble(esperados[i].presc));
        EXPECT_EQ(item.Text("qtAutorizada"), soap::FormatDouble(0));
    }
    EXPECT_EQ(r.in1.Text("usuarioFarmacia"), "farm01");
    EXPECT_EQ(r.in1.Text("senhaFarmacia"), "senhaFP");
    EXPECT_EQ(r.in1.Text("usuarioVendedor"), kCpfVendedor); // digits only
    EXPECT_EQ(r.in1.Text("senhaVendedor"), "abc123");

    // The counter was spent and saved.
    EXPECT_EQ(Controle(), 42);

    // The answer in the window.
    EXPECT_EQ(janela->EdStatus1PreAut->Text(), "00S");
    EXPECT_EQ(janela->EdStatus2PreAut->Text(), "Pré-autorização realizada");
    EXPECT_EQ(janela->EdAutCodSolicitacao->Text(), "201400000012345");
    // Both totals add every answer item whose EAN is in the list: 18.0 + 22.95 and 2.0 + 2.55.
    EXPECT_EQ(janela->EdAutVlrMinistSaude->Value(), Currency::FromString("40.95"));
    EXPECT_EQ(janela->EdAutVlrPaciente->Value(), Currency::FromString("4.55"));
    // Itens joins each grid row's columns with '|'. ean1's row takes quantity 2, 18.00, 2.00 and
    // 00M from the answer's second item, and ean2's row keeps its empty name and code columns.
    EXPECT_EQ(Itens(),
        (QStringList {ean1 + "|DIPIRONA 500MG|10.00|2|1|2|18.00|2.00|00M|30049099|1300100",
            ean2 + "||25.50|1|3|1|22.95|2.55|00M||"}));

    // Only the confirmation is left.
    EXPECT_FALSE(janela->BtnRegistraItem->isEnabled());
    // Registering, sending again and clearing the medicines are all disabled, while cancel stays
    // available beside confirm.
    EXPECT_FALSE(janela->BtnProcessaPreAut->isEnabled());
    EXPECT_FALSE(janela->BtnLimpaDadosMedic->isEnabled());
    EXPECT_TRUE(Habilitados({janela->BtnAutConfirma, janela->BtnCancela}));
    EXPECT_EQ(Foco(), janela->BtnAutConfirma);
}

// Status 01S gives the partial message and leaves every button enabled, so the list can be changed
// and sent again, confirmed or cancelled; focus still goes to confirmation.
TEST_F(PreAuthorisation, PartialAnswerKeepsTheEntryOpen)
{
    Venda();
    svc.OnSolicitacao(FakeAutorizacao("01S", "Parcial", "201400000012346",
        {FakeMedicamentoAutorizado(ean1, 2, 18.0, 2.0, "00M"),
            FakeMedicamentoAutorizado(ean2, 0, 0, 0, "05M")}));
    DialogScript script;
    script.Yes().Ok();
    Envia();
    EXPECT_EQ(script.Texts(), (QStringList {kPergunta, kParcial}));
    EXPECT_EQ(janela->EdStatus1PreAut->Text(), "01S");
    // An item the answer authorises with zero writes 0, 0.00, 0.00 and its own status 05M. An item
    // absent from the answer keeps its columns empty instead.
    EXPECT_EQ(Itens()[1], ean2 + "||25.50|1|3|0|0.00|0.00|05M||");
    EXPECT_TRUE(Habilitados({janela->BtnRegistraItem, janela->BtnProcessaPreAut,
        janela->BtnLimpaDadosMedic, janela->BtnAutConfirma, janela->BtnCancela}));
    EXPECT_EQ(Foco(), janela->BtnAutConfirma);
}

// A refusal (14N) carries no request code and names only ean1. Focus returns to the patient's CPF,
// and entry and sending stay open.
TEST_F(PreAuthorisation, RefusalIsShownAndTheRequestCanBeRepeated)
{
    Venda();
    svc.OnSolicitacao(FakeAutorizacao("14N", "CPF com pendências na Receita Federal", "",
        {FakeMedicamentoAutorizado(ean1, 0, 0, 0, "14N")}));
    {
        DialogScript script;
        script.Yes().Ok();
        Envia();
        EXPECT_EQ(script.Texts(), (QStringList {kPergunta, kRecusa}));
    }
    EXPECT_EQ(janela->EdStatus1PreAut->Text(), "14N");
    EXPECT_EQ(janela->EdStatus2PreAut->Text(), "CPF com pendências na Receita Federal");
    EXPECT_EQ(janela->EdAutCodSolicitacao->Text(), "");
    // The item the answer names gets its status; the other keeps empty columns.
    EXPECT_EQ(Itens(),
        (QStringList {ean1 + "|DIPIRONA 500MG|10.00|2|1|0|0.00|0.00|14N|30049099|1300100",
            ean2 + "||25.50|1|3||||||"}));
    EXPECT_EQ(Foco(), janela->EdPreCPFPaciente);
    EXPECT_TRUE(Habilitados(
        {janela->BtnRegistraItem, janela->BtnProcessaPreAut, janela->BtnLimpaDadosMedic}));

    // Each repetition spends a new number.
    Ativa();
    svc.OnSolicitacao(FakeAutorizacao("00S", "", "201400000012347"));
    DialogScript script;
    script.Yes().Ok();
    Envia();
    EXPECT_EQ(script.Texts(), (QStringList {kPergunta, kSucesso}));
    ASSERT_EQ(svc.Count("executarSolicitacao"), 2);
    // Requests keeps both sends in order: 42 for the refused one, 43 for this one.
    EXPECT_EQ(svc.Requests()[0].in0.Text("coSolicitacaoFarmacia"), "000042");
    EXPECT_EQ(svc.Requests()[1].in0.Text("coSolicitacaoFarmacia"), "000043");
    EXPECT_EQ(Controle(), 43);
    // An answer without items changes no row and gives zero totals.
    EXPECT_TRUE(janela->EdAutVlrMinistSaude->Value().IsZero());
    // ean1's row still holds 14N from the refusal, because nothing in the second answer names it.
    EXPECT_EQ(Itens()[0], ean1 + "|DIPIRONA 500MG|10.00|2|1|0|0.00|0.00|14N|30049099|1300100");
}

// An item status longer than its column keeps its first hundred
// characters; digits and letters lie beyond the cut.
TEST_F(PreAuthorisation, ItemStatusKeepsItsFirstHundredCharacters)
{
    // The pieces 14N00, 14N01, ... are five characters each. 22 pieces give 110, too few, so the
    // loop stops at 23 (115) and truncate cuts to 113; the first 100 characters are exactly pieces
    // 14N00 to 14N19.
    QString status;
    for (int i = 0; status.size() < 113; ++i)
        status += QStringLiteral("14N%1").arg(i, 2, 10, QLatin1Char('0'));
    status.truncate(113);
    Venda();
    svc.OnSolicitacao(
        FakeAutorizacao("14N", "Recusado", "", {FakeMedicamentoAutorizado(ean1, 0, 0, 0, status)}));
    DialogScript script;
    script.Yes().Ok();
    Envia();
    EXPECT_EQ(script.Texts(), (QStringList {kPergunta, kRecusa}));
    // First moves to ean1's row, the only row the answer names.
    janela->TbTempMed->First();
    EXPECT_EQ(janela->TbTempMedStatus_Transm_Medic->AsString(), status.left(100));
}

TEST_F(PreAuthorisation, ThreeFailuresGiveOneMessageAndChangeNothingButTheCounter)
{
    Venda();
    // A refusal first, so group 2 and the list hold something to keep.
    svc.OnSolicitacao(
        FakeAutorizacao("14N", "Recusado", "", {FakeMedicamentoAutorizado(ean1, 0, 0, 0, "14N")}));
    {
        DialogScript script;
        script.Yes().Ok();
        Envia();
    }
    // The rows as the refusal left them, to show the failing send writes nothing into them.
    const QStringList antes = Itens();
    Ativa();
    // Cleared so the count below holds only this send's attempts.
    svc.ClearRequests();
    // The fake fails the next three calls: three attempts are made, and the single message ends
    // with the last failure's text.
    svc.FailTimes("executarSolicitacao", 3);
    DialogScript script;
    script.Yes().Ok();
    Envia();
    ASSERT_EQ(script.Texts().size(), 2);
    const QString mensagem = script.Texts()[1];
    EXPECT_TRUE(mensagem.startsWith(kErro)) << mensagem.toStdString();
    EXPECT_TRUE(mensagem.endsWith("Falha simulada 3")) << mensagem.toStdString();
    EXPECT_EQ(svc.Count("executarSolicitacao"), 3);
    // 43: the refusal spent 42 and the failing send spent 43, although no answer came.
    EXPECT_EQ(Controle(), 43);
    EXPECT_FALSE(FrmAguarde->isVisible());
    EXPECT_EQ(janela->EdStatus1PreAut->Text(), "14N");
    EXPECT_EQ(janela->EdStatus2PreAut->Text(), "Recusado");
    EXPECT_EQ(Itens(), antes);
    EXPECT_TRUE(Habilitados({janela->BtnRegistraItem, janela->BtnProcessaPreAut,
        janela->BtnLimpaDadosMedic, janela->BtnAutConfirma, janela->BtnCancela}));
}

// The table maps settings to the missing key. An empty version counts as 4.0 (Homologação, ""
// gives HostHomologacao40), an empty environment as Homologação ("", 3.3 gives HostHomologacao33),
// and an unknown value names both settings instead of a key.
TEST_F(PreAuthorisation, WithoutAServiceAddressTheMissingKeyIsNamedAndNothingSent)
{
    Venda();
    const struct
    {
        const char *ambiente;
        const char *versao;
        const char *mensagem;
    } casos[] = {
        {"Produção", "4.0",
            "O endereço do serviço de autorização não está configurado: falta a chave "
            "[ServicoAutorizacao] HostProducao40 no arquivo tramela.ini. Nada foi enviado."},
        {"Produção", "3.3",
            "O endereço do serviço de autorização não está configurado: falta a chave "
            "[ServicoAutorizacao] HostProducao33 no arquivo tramela.ini. Nada foi enviado."},
        {"Homologação", "",
            "O endereço do serviço de autorização não está configurado: falta a chave "
            "[ServicoAutorizacao] HostHomologacao40 no arquivo tramela.ini. Nada foi enviado."},
        {"", "3.3",
            "O endereço do serviço de autorização não está configurado: falta a chave "
            "[ServicoAutorizacao] HostHomologacao33 no arquivo tramela.ini. Nada foi enviado."},
        {"Teste", "4.0",
            "O endereço do serviço de autorização não está configurado: o Ambiente \"Teste\" ou "
            "a Versão do WebService \"4.0\" das configurações não é reconhecido. Nada foi "
            "enviado."},
    };
    // The client holds no address, as with no tramela.ini.
    janela->HR1->SetURL(QString());
    janela->HR1->SetWSDLLocation(QString());
    for (const auto &c : casos) {
        SCOPED_TRACE(c.mensagem);
        // Each case rewrites the single config row and posts it before the send. It reads the
        // counter first, to show the send leaves it alone.
        EditaRegistroUnico(Dm->TbConfig);
        Dm->TbConfigAmbiente->SetAsString(QString::fromUtf8(c.ambiente));
        Dm->TbConfigVersao_WS->SetAsString(QString::fromUtf8(c.versao));
        Dm->TbConfig->Post();
        const int controle = Controle();
        DialogScript script;
        script.Yes().Ok();
        Envia();
        // The true cause is the whole message: no word of the internet.
        EXPECT_EQ(script.Texts(),
            QStringList({QStringLiteral("Confirma o envio da Pré-Autorizaçao?"),
                QString::fromUtf8(c.mensagem)}));
        // No call, no number spent, FrmAguarde not left open, and the send button still enabled
        // for another try.
        EXPECT_EQ(svc.Count("executarSolicitacao"), 0);
        EXPECT_EQ(Controle(), controle);
        EXPECT_FALSE(FrmAguarde->isVisible());
        EXPECT_TRUE(janela->BtnProcessaPreAut->isEnabled());
    }
}

TEST_F(PreAuthorisation, AFirstFailureIsRetriedSilently)
{
    Venda();
    // Only the first call fails. The second gets the success answer, with no message about the
    // failure.
    svc.FailTimes("executarSolicitacao", 1);
    svc.OnSolicitacao(FakeAutorizacao(
        "00S", "", "201400000012348", {FakeMedicamentoAutorizado(ean1, 2, 18.0, 2.0, "00M")}));
    DialogScript script;
    script.Yes().Ok();
    Envia();
    EXPECT_EQ(script.Texts(), (QStringList {kPergunta, kSucesso}));
    ASSERT_EQ(svc.Count("executarSolicitacao"), 2);
    // Both attempts carry the same request number: it is spent once.
    EXPECT_EQ(svc.Requests()[0].in0.Text("coSolicitacaoFarmacia"), "000042");
    EXPECT_EQ(svc.Requests()[1].in0.Text("coSolicitacaoFarmacia"), "000042");
    EXPECT_EQ(Controle(), 42);
    EXPECT_EQ(janela->EdAutCodSolicitacao->Text(), "201400000012348");
}

TEST_F(PreAuthorisation, RequestNumberIsPaddedToSixDigitsButNeverCut)
{
    // The last argument sets the stored counter: 999999 here, so the next number is 1000000, sent
    // with all seven digits.
    GravaConfig(QStringLiteral("Produção"), QStringLiteral("N"), kCnpj, 999999);
    Venda();
    svc.OnSolicitacao(FakeAutorizacao("00S", "", "1"));
    DialogScript script;
    script.Yes().Ok();
    Envia();
    EXPECT_EQ(svc.LastRequest().in0.Text("coSolicitacaoFarmacia"), "1000000");
    EXPECT_EQ(Controle(), 1000000);
}

TEST_F(PreAuthorisation, AnswerItemsFindTheirRowsByEan)
{
    Cabecalho();
    const QString ean3 = Ean("789100000103");
    Item(ean1, "", "2", "1");
    Item(ean2, "25,50", "1", "3");
    Item(ean1, "", "1", "1"); // the same medicine again
    VendedorDigitado();
    // One item for the first EAN, and one the list does not hold.
    svc.OnSolicitacao(FakeAutorizacao("00S", "", "201400000012349",
        {FakeMedicamentoAutorizado(ean1, 2, 18.0, 2.0, "00M"),
            FakeMedicamentoAutorizado(ean3, 5, 50.0, 5.0, "00M")}));
    DialogScript script;
    script.Yes().Ok();
    Envia();
    // Only the first ean1 row takes the answer. The third row, the same EAN with quantity 1, keeps
    // its answer columns empty like ean2's.
    EXPECT_EQ(Itens(),
        (QStringList {ean1 + "|DIPIRONA 500MG|10.00|2|1|2|18.00|2.00|00M|30049099|1300100",
            ean2 + "||25.50|1|3||||||", ean1 + "|DIPIRONA 500MG|10.00|1|1|||||30049099|1300100"}));
    // The unknown item is written nowhere and counts in no total.
    EXPECT_EQ(janela->EdAutVlrMinistSaude->Value(), Currency::FromString("18"));
    EXPECT_EQ(janela->EdAutVlrPaciente->Value(), Currency::FromString("2"));
}

// Checks run in order, each stopping the send with its message and moving focus to the field to
// fill: no items, then no seller CPF, then no seller password. Only then is the question asked.
TEST_F(PreAuthorisation, ChecksComeBeforeTheQuestionAndNoSendsNothing)
{
    {
        DialogScript script;
        script.Ok();
        Envia();
        EXPECT_EQ(script.Texts(),
            QStringList {"Primeiramente Registre os Medicamentos para fazer a Pré-Autorização."});
        EXPECT_EQ(Foco(), janela->EdPreCodEANMedicamento);
    }
    Cabecalho();
    Item(ean1, "", "2", "1");
    {
        DialogScript script;
        script.Ok();
        Envia();
        EXPECT_EQ(script.Texts(), QStringList {"CPF do Vendedor é Obrigatório."});
        EXPECT_EQ(Foco(), janela->EdCPFVendedor);
    }
    janela->EdCPFVendedor->SetText(kCpfVendedor);
    {
        DialogScript script;
        script.Ok();
        Envia();
        EXPECT_EQ(script.Texts(), QStringList {"Senha do Vendedor é Obrigatória."});
        EXPECT_EQ(Foco(), janela->EdSenhaVendedor);
    }
    janela->EdSenhaVendedor->SetText("abc");
    {
        DialogScript script;
        script.No();
        Envia();
        EXPECT_EQ(script.Texts(), QStringList {kPergunta});
    }
    EXPECT_EQ(svc.Count("executarSolicitacao"), 0);
    EXPECT_EQ(Controle(), 41);
}

TEST_F(PreAuthorisation, MissingSettingsAreOfferedBeforeTheQuestion)
{
    Venda();
    // An empty CNPJ and a counter of 7. The settings warning comes first; once it is refused with
    // No, the question follows and the request goes out with 000008 and an empty nuCnpj.
    GravaConfig(QStringLiteral("Produção"), QStringLiteral("N"), QString(), 7);
    svc.OnSolicitacao(FakeAutorizacao("00S", "", "1"));
    DialogScript script;
    script.No().Yes().Ok();
    Envia();
    ASSERT_EQ(script.Texts().size(), 3);
    EXPECT_TRUE(script.Texts()[0].startsWith("Atenção: É necessário que você configure"));
    EXPECT_EQ(script.Texts()[1], kPergunta);
    EXPECT_EQ(svc.LastRequest().in0.Text("coSolicitacaoFarmacia"), "000008");
    EXPECT_EQ(svc.LastRequest().in0.Text("nuCnpj"), "");
}

TEST_F(PreAuthorisation, DeletingTheLastItemLeavesAListThatIsRefused)
{
    Cabecalho();
    Item(ean1, "", "2", "1");
    VendedorDigitado();
    {
        DialogScript script;
        // Yes confirms the deletion asked by the navigator, which leaves the list empty.
        script.Yes();
        janela->DBNavigator1->Button(ui::nbDelete)->click();
    }
    DialogScript script;
    script.Ok();
    Envia();
    EXPECT_EQ(script.Texts(),
        QStringList {"Primeiramente Registre os Medicamentos para fazer a Pré-Autorização."});
    EXPECT_EQ(svc.Count("executarSolicitacao"), 0);
}

TEST_F(PreAuthorisation, WindowFilledAfterAFullAnswerPng)
{
    Venda();
    svc.OnSolicitacao(
        FakeAutorizacao("00S", "Pré-autorização realizada com sucesso", "201400000012345",
            {FakeMedicamentoAutorizado(ean1, 2, 18.0, 2.0, "00M"),
                FakeMedicamentoAutorizado(ean2, 1, 22.95, 2.55, "00M")}));
    DialogScript script;
    script.Yes().Ok();
    Envia();
    ProcessEvents();
    QWidget *w = janela.get();
    // The saved picture is read back and must match the window's size before fields are measured
    // in it.
    const QImage image = ReadPicture(SaveWindowPng(w, "FarmaciaPopularPreAutorizada"));
    ASSERT_EQ(image.size(), w->size());

    // The answer in its fields, each text drawn whole.
    for (QLineEdit *campo :
        std::initializer_list<QLineEdit *> {janela->EdStatus1PreAut, janela->EdStatus2PreAut,
            janela->EdAutCodSolicitacao, janela->EdAutVlrMinistSaude, janela->EdAutVlrPaciente}) {
        const QString texto = campo->displayText();
        SCOPED_TRACE(texto.toStdString());
        ASSERT_FALSE(texto.isEmpty());
        // The width of ink in each field must be within 3 pixels of the width the text needs, so a
        // text cut off by a narrow field fails.
        EXPECT_NEAR(FieldInk(image, w, campo).width(), TextWidth(campo, texto), 3);
    }
    EXPECT_EQ(janela->EdAutCodSolicitacao->displayText(), "201400000012345");

    // Both items in the grid, every cell's text drawn in its cell: the
    // authorised quantities and values, the items' status.
    ui::TDBGrid *grade = janela->DbGridMedicamentos;
    ASSERT_EQ(grade->RowCount(), 2);
    int celulas = 0;
    // CellsNotDrawn lists the texts of cells it could not find drawn, and none are expected. It
    // also reports how many cells it checked: 18 over the two rows.
    EXPECT_EQ(
        CellsNotDrawn(
            image, w, grade, 2, [&](int r, int c) { return grade->CellText(r, c); }, &celulas),
        QStringList());
    EXPECT_EQ(celulas, 18);
    EXPECT_EQ(grade->CellText(0, 0), ean1);
}

// At its own size the window fits a 1024 x 768 screen and its grid shows
// every column, the item's status and NCM included, without scrolling.
TEST_F(PreAuthorisation, EveryItemColumnIsVisibleOnA1024By768Screen)
{
    Venda();
    ProcessEvents();
    EXPECT_LE(janela->frameGeometry().width(), 1024);
    EXPECT_LE(janela->frameGeometry().height(), 768);
    ui::TDBGrid *grid = janela->DbGridMedicamentos;
    int usado = 0;
    for (int c = 0; c < grid->ColumnCount(); ++c)
        usado += grid->columnWidth(c);
    EXPECT_EQ(grid->ColumnFieldName(grid->ColumnCount() - 1), QStringLiteral("NCM"));
    // The columns' widths added together must fit the viewport, and no horizontal scroll bar may
    // show.
    EXPECT_LE(usado, grid->viewport()->width());
    EXPECT_FALSE(grid->horizontalScrollBar()->isVisible());
}
