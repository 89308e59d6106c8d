// The manual reversal, driven for real against the fake authorisation
// service: what the service receives for each way of filling the pairs,
// the one error message, and that the window keeps what was typed.
#include "authorisation/EstornoAutManual.h"
#include "platform/ui/Memo.h"
#include "tests/authorisation/CounterFixture.h"
#include "tests/support/Pixels.h"

using namespace counter_test;

namespace {

// Prefix the form puts before the cause of a failed reversal. The bad-quantity and three-failure
// tests compare against this prefix followed directly by the cause, so nothing may come between
// them.
const QString kErroComunicacao
    = QStringLiteral("Ocorreu um Erro na Comunicação com o DataSus.\r\nDescrição do Erro: ");
// Every click on BitBtn4 raises this question first. Each test's DialogScript answers it before
// any other step runs.
const QString kPergunta = QStringLiteral("Confirma o Estorno?");

// Each test gets a fresh manual-reversal window on top of the counter fixture. The global
// FrmEstornoManual points at that same instance, so code that reaches the form through the global
// sees the window under test.
class ManualReversal : public CounterTest
{
protected:
    void SetUp() override
    {
        // The base setup must run first, because svc, janela, FrmAguarde and Dm used below all
        // come from the counter fixture.
        CounterTest::SetUp();
        // The fixture's Ean helper builds both EANs. The same strings are typed into the pairs and
        // then compared with what the service received.
        ean1 = Ean(QStringLiteral("789100000001"));
        ean3 = Ean(QStringLiteral("789100000003"));
        manual = std::make_unique<TFrmEstornoManual>();
        FrmEstornoManual = manual.get();
    }

    void TearDown() override
    {
        // The form is hidden, destroyed and removed from the global in that order, before the base
        // teardown, so FrmEstornoManual never points at a freed form.
        if (manual)
            manual->hide();
        manual.reset();
        FrmEstornoManual = nullptr;
        CounterTest::TearDown();
    }

    // Shows the window, makes it active and processes events. The form's show handling, which
    // clears every field and focuses the number, has then run before anything is typed.
    void AbreManual()
    {
        manual->show();
        QApplication::setActiveWindow(manual.get());
        ProcessEvents();
    }

    // Number, pairs 1 and 3, seller, as typed by the operator.
    void Preenche()
    {
        // These 15 digits fill the number mask completely, so the field reads
        // "123.456.789.012.345".
        Digita(manual->EdAutorizacao, QStringLiteral("123456789012345"));
        Digita(manual->EdEAN, ean1);
        Digita(manual->EdQtAut, QStringLiteral("2"));
        Digita(manual->EdEAN3, ean3);
        // Pair 2 is left untouched, so the filled pairs have a blank pair between them.
        Digita(manual->EdQtAut3, QStringLiteral("30"));
        Digita(manual->EdCPFVendedor, kCpfVendedor);
        Digita(manual->EdSenhaVendedor, QStringLiteral("abc123"));
    }

    // EAN and quantity of each item the service received.
    QStringList Itens(const FakeRequest &r)
    {
        QStringList itens;
        // If there is no arrMedicamentoDTO node, the list stays empty. Each item becomes
        // "EAN|quantity", so an item with an empty EAN shows as "|1".
        if (const SoapNode *arr = r.in0.Child(QStringLiteral("arrMedicamentoDTO")))
            for (const SoapNode &item : arr->children)
                itens << item.Text(QStringLiteral("coCodigoBarra")) + QLatin1Char('|')
                        + item.Text(QStringLiteral("qtDevolvida"));
        return itens;
    }

    QString ean1, ean3;
    std::unique_ptr<TFrmEstornoManual> manual;
};

} // namespace

TEST_F(ManualReversal, ShowEmptiesEveryFieldAndStartsOnTheNumber)
{
    AbreManual();
    EXPECT_EQ(manual->Caption(), QStringLiteral("Estorno Manual de Autorização"));
    EXPECT_EQ(manual->Memo1->Lines(),
        QStringList({"Atenção: Usar este estorno somente se ocorreu um erro na Autorização do ",
            "Medicamento, onde o cupom fiscal foi cancelado e não foi registrado no programa, ",
            "mas a autorização está registrada no site da Farmácia Popular.", "",
            "Os dados a ser informados devem ser consultados no site da Farmácia Popular, em ",
            "\"Consulta das Autorizações Consolidadas\"."}));
    EXPECT_TRUE(manual->Memo1->isReadOnly());
    EXPECT_EQ(manual->EdSenhaVendedor->echoMode(), QLineEdit::Password);
    // Pair 1's widgets have no suffix and the others end in their number (EdEAN, EdEAN2 …
    // EdEAN10). This checks that EAN(n) and QtAut(n) map each index to the right widget.
    for (int n = 1; n <= TFrmEstornoManual::kPares; ++n) {
        const QString sufixo = n == 1 ? QString() : QString::number(n);
        EXPECT_EQ(manual->EAN(n)->objectName(), QStringLiteral("EdEAN") + sufixo);
        EXPECT_EQ(manual->QtAut(n)->objectName(), QStringLiteral("EdQtAut") + sufixo);
    }

    // Every kind of field is filled, including pair 10, so that hiding and reopening can show that
    // showing the window clears them all.
    Preenche();
    Digita(manual->EdEAN10, QStringLiteral("x"));
    Digita(manual->EdQtAut10, QStringLiteral("1"));
    manual->hide();
    AbreManual();
    // An empty number field reads as the mask's blanks and dots, not as an empty string.
    EXPECT_EQ(manual->EdAutorizacao->Text(), QStringLiteral("   .   .   .   .   "));
    for (int n = 1; n <= TFrmEstornoManual::kPares; ++n) {
        EXPECT_EQ(manual->EAN(n)->Text(), QString()) << n;
        EXPECT_EQ(manual->QtAut(n)->Text(), QString()) << n;
    }
    EXPECT_EQ(manual->EdCPFVendedor->Text(), QString());
    EXPECT_EQ(manual->EdSenhaVendedor->Text(), QString());
    EXPECT_EQ(manual->focusWidget(), manual->EdAutorizacao);
}

TEST_F(ManualReversal, PairsOneAndThreeGoOutInPairOrderAndTheFieldsStay)
{
    AbreManual();
    Preenche();
    // Set inside the handler, so it records whether the waiting window was up while the request
    // was being served.
    bool esperaVisivel = false;
    svc.OnEstorno(FakeReply::Handler([&](const FakeRequest &) {
        esperaVisivel = FrmAguarde->isVisible();
        return FakeReply(FakeConfirmacaoEstorno(QStringLiteral("00E"), QString(),
            QStringLiteral("555000111"),
            {FakeMedicamentoEstornado(ean1, 2, QStringLiteral("00E")),
                FakeMedicamentoEstornado(ean3, 30, QStringLiteral("00E"))}));
    }));
    DialogScript script;
    // Yes to the question, then Ok to the result message.
    script.Yes().Ok();
    manual->BitBtn4->click();
    ProcessEvents(1);

    // The success text is the fixed sentence followed by the third value given to
    // FakeConfirmacaoEstorno.
    EXPECT_EQ(script.Texts(),
        QStringList({kPergunta, QStringLiteral("Estorno Efetuado com Sucesso. 555000111")}));
    EXPECT_EQ(script.Shown().front().message.icon, ui::Icon::Question);
    EXPECT_TRUE(esperaVisivel);
    EXPECT_FALSE(FrmAguarde->isVisible());
    ASSERT_EQ(svc.Count(QStringLiteral("executarEstorno")), 1);
    const FakeRequest r = svc.LastRequest();
    // in0 carries the CNPJ, the number and the items. in1 carries the credentials: the pharmacy
    // login from the fixture, plus the seller CPF and password as typed.
    EXPECT_EQ(r.in0.Text("nuCnpj"), kCnpj);
    EXPECT_EQ(r.in0.Text("nuAutorizacao"), "123.456.789.012.345");
    // Pair 2 was left blank and produced no item. Pairs 1 and 3 follow in pair order with their
    // typed quantities.
    EXPECT_EQ(Itens(r), QStringList({ean1 + "|2", ean3 + "|30"}));
    EXPECT_EQ(r.in1.Text("usuarioFarmacia"), "farm01");
    EXPECT_EQ(r.in1.Text("senhaFarmacia"), "senhaFP");
    EXPECT_EQ(r.in1.Text("usuarioVendedor"), kCpfVendedor);
    EXPECT_EQ(r.in1.Text("senhaVendedor"), "abc123");

    // Nothing was emptied: the same reversal can be sent again as it stands.
    EXPECT_EQ(manual->EdAutorizacao->Text(), "123.456.789.012.345");
    EXPECT_EQ(manual->EdEAN3->Text(), ean3);
    EXPECT_EQ(manual->EdQtAut3->Text(), "30");
    EXPECT_EQ(manual->EdCPFVendedor->Text(), kCpfVendedor);
    EXPECT_EQ(manual->EdSenhaVendedor->Text(), "abc123");
    // No table was written.
    EXPECT_TRUE(Dm->TbAutorizacoes->IsEmpty());
}

TEST_F(ManualReversal, AnUnfinishedNumberGoesWithBlanksAndAnEmptyFirstEanIsSent)
{
    AbreManual();
    // Only seven digits are typed, so the mask keeps blanks where digits are missing and the
    // request carries "123.456.7  .   .   ".
    Digita(manual->EdAutorizacao, QStringLiteral("1234567"));
    Digita(manual->EdQtAut, QStringLiteral("1"));
    svc.OnEstorno(FakeConfirmacaoEstorno(QStringLiteral("00E"), QString(), QStringLiteral("7"), {}));
    DialogScript script;
    // Only No stops: a dialog closed without an answer goes on.
    script.Cancel().Ok();
    manual->BitBtn4->click();
    ProcessEvents(1);
    ASSERT_EQ(svc.Count(QStringLiteral("executarEstorno")), 1);
    EXPECT_EQ(svc.LastRequest().in0.Text("nuAutorizacao"), "123.456.7  .   .   ");
    // Pair 1 goes out with an empty EAN and quantity 1, and the other blank pairs are skipped.
    EXPECT_EQ(Itens(svc.LastRequest()), QStringList {"|1"});
    // The untouched seller field is sent as an empty string, not left out.
    EXPECT_EQ(svc.LastRequest().in1.Text("usuarioVendedor"), "");
}

TEST_F(ManualReversal, ABadQuantityStopsTheWholeRequest)
{
    AbreManual();
    struct Caso
    {
        const char *nome;
        std::function<void()> preenche;
        QString erro;
    };
    // The message quotes the raw text and names the pair. Pair 1 is checked even when every field
    // is empty. In the "letters in pair 3" case, the typed "3a" shows as "3A", so the value
    // reaches the message upper-cased.
    const Caso casos[] = {
        {"all empty", [] {}, "\"\" não é um número inteiro válido (Qtd. Autorizada do 1º) medicamento)."},
        {"letters in pair 3",
            [&] {
                Preenche();
                Digita(manual->EdQtAut3, QStringLiteral("3a"));
            },
            "\"3A\" não é um número inteiro válido (Qtd. Autorizada do 3º) medicamento)."},
        {"pair 10 with an EAN and no quantity",
            [&] {
                Preenche();
                Digita(manual->EdEAN10, ean1);
            },
            "\"\" não é um número inteiro válido (Qtd. Autorizada do 10º) medicamento)."},
        {"a fraction",
            [&] {
                Preenche();
                Digita(manual->EdQtAut, QStringLiteral("1,5"));
            },
            "\"1,5\" não é um número inteiro válido (Qtd. Autorizada do 1º) medicamento)."},
    };
    // Each case hides and reopens the window, so the previous case's typing is cleared before the
    // next case fills it.
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        manual->hide();
        AbreManual();
        c.preenche();
        DialogScript script;
        script.Yes().Ok();
        manual->BitBtn4->click();
        ProcessEvents(1);
        // The error uses the communication prefix, and no request is sent, so a bad quantity in
        // any one pair blocks all the items.
        EXPECT_EQ(script.Texts(), QStringList({kPergunta, kErroComunicacao + c.erro}));
        EXPECT_EQ(svc.Count(QStringLiteral("executarEstorno")), 0);
        EXPECT_FALSE(FrmAguarde->isVisible());
    }
}

TEST_F(ManualReversal, RefusalShowsStatusAndMessageAndTheFirstItemsStatus)
{
    AbreManual();
    Preenche();
    struct Caso
    {
        // The first item's status text is added to the code and message, and the second item's
        // "outro" never appears. With no items, only the code and message are shown.
        QList<FakeObject> itens;
        QString mensagem;
    } casos[] = {
        {{FakeMedicamentoEstornado(ean1, 0, QStringLiteral("Quantidade maior que a autorizada")),
             FakeMedicamentoEstornado(ean3, 0, QStringLiteral("outro"))},
            "Ocorreu um Erro no Estorno.\r\n03E Estorno recusado\r\nQuantidade maior que a "
            "autorizada"},
        {{}, "Ocorreu um Erro no Estorno.\r\n03E Estorno recusado"},
    };
    // The same window and typed fields are reused across both cases; only the fake reply changes.
    for (const Caso &c : casos) {
        svc.OnEstorno(FakeConfirmacaoEstorno(
            QStringLiteral("03E"), QStringLiteral("Estorno recusado"), QString(), c.itens));
        DialogScript script;
        script.Yes().Ok();
        manual->BitBtn4->click();
        ProcessEvents(1);
        EXPECT_EQ(script.Texts(), QStringList({kPergunta, c.mensagem}));
        EXPECT_FALSE(FrmAguarde->isVisible());
    }
}

TEST_F(ManualReversal, ThreeFailuresShowTheCommunicationMessage)
{
    AbreManual();
    Preenche();
    // The fake fails the first three calls. The form tries exactly three times and then shows the
    // last failure's text after the prefix, without an icon, and keeps the typed fields.
    svc.FailTimes(QStringLiteral("executarEstorno"), 3);
    DialogScript script;
    script.Yes().Ok();
    manual->BitBtn4->click();
    ProcessEvents(1);
    EXPECT_EQ(svc.Count(QStringLiteral("executarEstorno")), 3);
    EXPECT_EQ(script.Texts(), QStringList({kPergunta, kErroComunicacao + "Falha simulada 3"}));
    EXPECT_EQ(script.Last().icon, ui::Icon::None);
    EXPECT_FALSE(FrmAguarde->isVisible());
    EXPECT_EQ(manual->EdEAN3->Text(), ean3);
}

TEST_F(ManualReversal, WithoutAServiceAddressTheMissingKeyIsNamedAndNothingIsSent)
{
    AbreManual();
    Preenche();
    // The shared client holds no address, as with no tramela.ini.
    janela->HR1->SetURL(QString());
    janela->HR1->SetWSDLLocation(QString());
    DialogScript script;
    script.Yes().Ok();
    manual->BitBtn4->click();
    ProcessEvents(1);
    // The whole message is the cause: not a failure to reach the service.
    EXPECT_EQ(script.Texts(),
        QStringList({kPergunta,
            QStringLiteral("O endereço do serviço de autorização não está configurado: falta a "
                           "chave [ServicoAutorizacao] HostProducao40 no arquivo tramela.ini. "
                           "Nada foi enviado.")}));
    // The missing address is caught before the service is called, so no request reaches it.
    EXPECT_EQ(svc.Count(QStringLiteral("executarEstorno")), 0);
    EXPECT_FALSE(FrmAguarde->isVisible());
    EXPECT_EQ(manual->EdEAN3->Text(), ean3);
}

TEST_F(ManualReversal, NoSendsNothing)
{
    AbreManual();
    Preenche();
    DialogScript script;
    // Only the No answer is scripted: the test expects the question alone, with nothing shown and
    // nothing sent after it.
    script.No();
    manual->BitBtn4->click();
    ProcessEvents(1);
    EXPECT_EQ(script.Texts(), QStringList {kPergunta});
    EXPECT_EQ(svc.Count(QStringLiteral("executarEstorno")), 0);
}

// The picture written for review, read back: the note at the top, each typed value in its field (the number with its dots, the CPF
// masked, the password as "#"), an untouched pair empty, each pair's
// number label on its EAN's line, and the buttons' captions.
TEST_F(ManualReversal, WindowPng)
{
    AbreManual();
    Preenche();
    ProcessEvents();
    QWidget *janela = manual.get();
    const QImage image = ReadPicture(SaveWindowPng(janela, QStringLiteral("TFrmEstornoManual")));
    ASSERT_EQ(image.size(), janela->size());

    // The note: bold, from the top left of its memo.
    QWidget *nota = manual->Memo1->viewport();
    const QRect areaNota = PlaceIn(janela, nota, nota->rect());
    // InkBox receives the memo's area and the pixel 3 px in from the viewport's bottom-right
    // corner. The test then requires the note's ink to start within 10 px of the top left.
    const QRect texto = InkBox(image, areaNota, image.pixel(nota->mapTo(janela, QPoint(nota->width() - 3, nota->height() - 3))));
    ASSERT_FALSE(texto.isEmpty());
    EXPECT_LE(texto.top() - areaNota.top(), 10);
    EXPECT_LE(texto.left() - areaNota.left(), 10);
    // The expected width is that of the widest trimmed line, measured with the memo's own font,
    // with 4 px of tolerance.
    int larguraNota = 0;
    for (const QString &linha : manual->Memo1->Lines())
        larguraNota = std::max(larguraNota, TextWidth(manual->Memo1, linha.trimmed()));
    EXPECT_NEAR(texto.width(), larguraNota, 4) << "as wide as its widest line";

    struct Campo
    {
        QWidget *campo;
        QString texto; // empty: nothing drawn
    } campos[] = {
        {manual->EdAutorizacao, QStringLiteral("123.456.789.012.345")},
        {manual->EdEAN, ean1},
        {manual->EdQtAut, QStringLiteral("2")},
        {manual->EdEAN2, QString()},
        {manual->EdQtAut2, QString()},
        {manual->EdEAN3, ean3},
        {manual->EdQtAut3, QStringLiteral("30")},
        {manual->EdCPFVendedor, QStringLiteral("529.982.247-25")},
        {manual->EdSenhaVendedor, QStringLiteral("######")},
    };
    for (const Campo &c : campos) {
        // Ink is sampled inside each field, using the point 5 px from its right edge at half its
        // height. An empty expected text requires no ink at all.
        const QRect tinta = ControlInk(image, janela, c.campo, QPoint(c.campo->width() - 5, c.campo->height() / 2));
        if (c.texto.isEmpty())
            EXPECT_TRUE(tinta.isEmpty()) << c.campo->objectName().toStdString();
        else
            EXPECT_NEAR(tinta.width(), TextWidth(c.campo, c.texto), 3) << c.texto.toStdString();
    }

    // "1º)" ... "10º)" on the line of their EAN, to its left.
    const QList<QLabel *> rotulos = janela->findChildren<QLabel *>();
    // Looks up the ten pair labels by their exact text. If two labels share a text, the last one
    // found is checked.
    for (int i = 0; i < 10; ++i) {
        const QString texto = QStringLiteral("%1º)").arg(i + 1);
        QWidget *ean = janela->findChild<QWidget *>(i == 0 ? QStringLiteral("EdEAN") : QStringLiteral("EdEAN%1").arg(i + 1));
        ASSERT_NE(ean, nullptr);
        QLabel *rotulo = nullptr;
        for (QLabel *l : rotulos)
            if (l->text() == texto)
                rotulo = l;
        ASSERT_NE(rotulo, nullptr) << texto.toStdString();
        const QRect r = PlaceIn(janela, rotulo, rotulo->rect());
        const QRect e = PlaceIn(janela, ean, ean->rect());
        // The label must end at or before the EAN's left edge, with the two vertical centres
        // within 3 px of each other.
        EXPECT_LE(r.right(), e.left()) << texto.toStdString();
        EXPECT_LE(std::abs(r.center().y() - e.center().y()), 3) << texto.toStdString();
        const QRect tinta = ControlInk(image, janela, rotulo, QPoint(rotulo->width() - 1, 1), 0);
        EXPECT_NEAR(tinta.width(), TextWidth(rotulo, texto), 3) << texto.toStdString();
    }

    BotoesCentrados(image, janela, {manual->BitBtn4, manual->BitBtn1});
}
