// The reversal of a stored item, driven for real: real tables in a
// temporary program folder, the fake authorisation service, the dialog
// script. The new row is read back field by field, from the window's table
// and from a second connection to the file.
#include "authorisation/EstornoAut.h"
#include "platform/db/Table.h"
#include "platform/ui/FilterDialog.h"
#include "platform/ui/LocateDialog.h"
#include "platform/ui/RadioGroup.h"
#include "tests/authorisation/CounterFixture.h"
#include "tests/support/Pixels.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QRadioButton>

using namespace counter_test;
using namespace testing_support;

namespace {

// The sold row every reversal test works on; its date, 2024-03-05, is the oldest of the three
// stored rows, so it is the grid's first line.
const QString kNroA = QStringLiteral("111.222.333.444.555");
// Number of the newest stored row (2024-04-10), where the window stands right after it is shown.
const QString kNroB = QStringLiteral("222.333.444.555.666");
// Number of a stored row whose Tipo is already "Estorno"; dated 2024-03-06, it sits between the
// other two in date order.
const QString kNroEstornoAntigo = QStringLiteral("900000000000007");
// Number the fake service hands back for an accepted reversal; the new row is expected to be
// stored under it.
const QString kNuEstorno = QStringLiteral("987654321000111");
// CPF of the second registered seller, typed in as the one doing the reversal, so the request and
// the new row can be told apart from the sold rows' seller.
const QString kCpfReversor = QStringLiteral("39053344705");
// Text the wait window must show while the service call is running.
const QString kComunicando = QStringLiteral("Comunicando com DataSus - Farmácia Popular...");
// Marker that valores writes for a null field, so a null and an empty string compare as different.
const QString kNull = QStringLiteral("<null>");

// Builds the confirmation question expected from the window; with an empty number and name, as on
// an empty table, only the fixed words remain.
QString pergunta(const QString &nro, const QString &nome)
{
    return QStringLiteral("Confirma o Estorno da Autorizacao ") + nro
        + QStringLiteral(" do Paciente ") + nome + QStringLiteral("?");
}

// The row a table stands on, field by field: money with four decimals,
// dates in ISO form, "<null>" for a null field.
QMap<QString, QString> valores(db::TDataSet *t)
{
    // A QMap keyed by field name, so two rows compare equal whatever order the fields are listed
    // in.
    QMap<QString, QString> v;
    // Reads the current record only; callers choose the row by moving the table first.
    for (db::TField *f : t->Fields()) {
        // Null is tested before the type, so a null field of any type reads as kNull rather than
        // as a formatted value.
        if (f->IsNull())
            v[f->FieldName()] = kNull;
        else if (f->DataType() == db::ftCurrency)
            v[f->FieldName()] = f->AsCurrency().ToString(4);
        else if (f->DataType() == db::ftDate)
            v[f->FieldName()] = f->AsDate().toString(Qt::ISODate);
        else
            v[f->FieldName()] = f->AsString();
    }
    // Four decimals keep values such as 12.3456 whole, which the tests use to show that no digit
    // was lost on the way.
    return v;
}

// Fixture that fills the authorisations table with three rows and two sellers, then creates the
// reversal window on top of the base counter fixture.
class Reversal : public CounterTest
{
protected:
    // The base set-up runs first, before anything here writes rows or registers sellers.
    void SetUp() override
    {
        CounterTest::SetUp();
        // Two EANs: A belongs to the sold row being reversed and to the old reversal row, B to the
        // newest row.
        eanA = Ean(QStringLiteral("789100000001"));
        eanB = Ean(QStringLiteral("789100000002"));
        // Two sellers with CPF, name and password; the second's password, "pw9", is what the
        // request and the new row are expected to carry.
        Vendedor(kCpfVendedor, QStringLiteral("JOAO VENDEDOR"), QStringLiteral("abc123"));
        Vendedor(kCpfReversor, QStringLiteral("PEDRO REVERSOR"), QStringLiteral("pw9"));
        // Stored in another order than the dates: the window orders them.
        Linha(kNroB, kCpfPaciente2, QStringLiteral("ANA SOUZA"), QDate(2024, 4, 10),
            QStringLiteral("Autorização"), eanB, 1, QStringLiteral("5.5078"));
        // Row A: quantity 3 and a ministry share of 12.3456, the values an accepted reversal
        // copies.
        Linha(kNroA, kCpfPaciente, QStringLiteral("MARIA DA SILVA"), QDate(2024, 3, 5),
            QStringLiteral("Autorização"), eanA, 3, QStringLiteral("12.3456"));
        // An empty valorMS leaves Valor_MS null on this reversal row.
        Linha(kNroEstornoAntigo, kCpfPaciente, QStringLiteral("MARIANA LIMA"), QDate(2024, 3, 6),
            QStringLiteral("Estorno"), eanA, 2, QString());

        // The window is built only after the rows exist, and the global FrmEstornoAut points at
        // this instance so that code using the global finds it.
        estorno = std::make_unique<TFrmEstornoAut>();
        FrmEstornoAut = estorno.get();
    }

    void TearDown() override
    {
        // Hidden before it is destroyed; the global is cleared so no later test can reach a freed
        // window, and the base tear-down runs last.
        if (estorno)
            estorno->hide();
        estorno.reset();
        FrmEstornoAut = nullptr;
        CounterTest::TearDown();
    }

    // Appends and posts one complete row; Valor_Estorno_MS is never set here, and Valor_MS is set
    // only when valorMS is not empty.
    void Linha(const QString &nro, const QString &cpf, const QString &nome, const QDate &data,
        const QString &tipo, const QString &ean, int qtd, const QString &valorMS)
    {
        // Appended through the data module's table, the same one the window's grid shows.
        db::TTable *t = Dm->TbAutorizacoes;
        t->Append();
        Dm->TbAutorizacoesNro_Autorizacao->SetAsString(nro);
        Dm->TbAutorizacoesCupom_Fiscal->SetAsString(QStringLiteral("000123"));
        Dm->TbAutorizacoesCPF_Paciente->SetAsString(cpf);
        Dm->TbAutorizacoesNome_Paciente->SetAsString(nome);
        Dm->TbAutorizacoesData_Autorizacao->SetAsDate(data);
        Dm->TbAutorizacoesTipo->SetAsString(tipo);
        Dm->TbAutorizacoesEAN->SetAsString(ean);
        Dm->TbAutorizacoesMedicamento->SetAsString(QStringLiteral("LOSARTANA 50MG"));
        Dm->TbAutorizacoesQtd_Autorizada->SetAsInteger(qtd);
        // Presentation and patient values carry four decimals on every row, so a rounded copy
        // would show up in the comparisons.
        Dm->TbAutorizacoesValor_Apresentacao->SetAsCurrency(Currency::FromString("17.8901"));
        if (!valorMS.isEmpty())
            Dm->TbAutorizacoesValor_MS->SetAsCurrency(Currency::FromString(valorMS));
        Dm->TbAutorizacoesValor_Paciente->SetAsCurrency(Currency::FromString("5.5445"));
        Dm->TbAutorizacoesCRM_Medico->SetAsString(QStringLiteral("123456"));
        Dm->TbAutorizacoesNome_Medico->SetAsString(QStringLiteral("DR. JOSE"));
        Dm->TbAutorizacoesUF_Medico->SetAsString(QStringLiteral("SP"));
        Dm->TbAutorizacoesData_Prescricao->SetAsDate(QDate(2024, 3, 1));
        Dm->TbAutorizacoesQtd_Solicitada->SetAsInteger(qtd);
        Dm->TbAutorizacoesQtd_Diaria_Presc->SetAsInteger(1);
        // Every stored row names the first seller, whatever CPF is typed into the window later.
        Dm->TbAutorizacoesCPF_Vendedor->SetAsString(kCpfVendedor);
        Dm->TbAutorizacoesSenha_Vendedor->SetAsString(QStringLiteral("abc123"));
        Dm->TbAutorizacoesNome_Vendedor->SetAsString(QStringLiteral("JOAO VENDEDOR"));
        Dm->TbAutorizacoesChave->SetAsString(QStringLiteral("35240311222333000181650010000001231"));
        Dm->TbAutorizacoesProtocolo->SetAsString(QStringLiteral("135240000000001"));
        // The post writes the row; nothing here cancels the append if the post fails.
        t->Post();
    }

    // Shows the window and makes it active, so key presses and typing reach it.
    void AbreEstorno()
    {
        estorno->show();
        QApplication::setActiveWindow(estorno.get());
        // Lets the show handling run, including the ordering by date, before any check.
        ProcessEvents();
    }

    // Moves to the stored row with that number (the grid follows).
    void Seleciona(const QString &nro)
    {
        // Moves the table's current record; the ASSERT ends the test if that number is not stored.
        ASSERT_TRUE(Dm->TbAutorizacoes->Locate(QStringLiteral("Nro_Autorizacao"), nro));
        // Gives the grid a turn of the event loop to follow the table.
        ProcessEvents(1);
    }

    // Every row of the table, in the window's order, by number and type.
    QMap<QString, QMap<QString, QString>> Linhas()
    {
        // Keyed by Nro_Autorizacao, so two rows with the same number would fold into one entry;
        // the tests give each new reversal its own number.
        QMap<QString, QMap<QString, QString>> linhas;
        db::TTable *t = Dm->TbAutorizacoes;
        // The bookmark puts the table back on the row it stood on, so reading every row does not
        // move the window's selection.
        const db::TBookmark marca = t->GetBookmark();
        for (t->First(); !t->Eof(); t->Next())
            linhas[Dm->TbAutorizacoesNro_Autorizacao->AsString()] = valores(t);
        t->GotoBookmark(marca);
        return linhas;
    }

    void Reversor()
    {
        // Typing a registered CPF makes the window look it up and fill in the name; the ASSERT
        // stops the test if that did not happen.
        Digita(estorno->EdCPFVendedor, kCpfReversor);
        ASSERT_EQ(estorno->EdNomeVendedor->Text(), QStringLiteral("PEDRO REVERSOR"));
    }

    QString eanA, eanB;
    // Owns the window; TearDown releases it.
    std::unique_ptr<TFrmEstornoAut> estorno;
};

} // namespace

TEST_F(Reversal, ShowOrdersByDateOnTheNewestRowWithTheLaidOutControls)
{
    // The window orders the table by date and stands on the newest row.
    AbreEstorno();
    EXPECT_EQ(estorno->Caption(), QStringLiteral("Estorno de Autorizações Farmácia Popular"));
    EXPECT_EQ(Dm->TbAutorizacoes->IndexFieldNames(), QStringLiteral("Data_Autorizacao"));
    EXPECT_EQ(Dm->TbAutorizacoesNro_Autorizacao->AsString(), kNroB);
    // Zero-based grid row: in date order A is 0, the old reversal 1 and B 2.
    EXPECT_EQ(estorno->JvDBGrid1->CurrentRow(), 2);
    // The first line of the grid is the oldest row, A.
    EXPECT_EQ(estorno->JvDBGrid1->CellText(0, 0), kNroA);

    QStringList colunas;
    for (int c = 0; c < estorno->JvDBGrid1->ColumnCount(); ++c)
        colunas << estorno->JvDBGrid1->ColumnFieldName(c);
    EXPECT_EQ(colunas,
        QStringList({"Nro_Autorizacao", "CPF_Paciente", "Nome_Paciente", "Data_Autorizacao", "Tipo",
            "Cupom_Fiscal", "EAN", "Medicamento", "Qtd_Autorizada", "Valor_Apresentacao",
            "Valor_MS", "Valor_Paciente", "Valor_Estorno_MS", "CRM_Medico", "Nome_Medico",
            "CPF_Vendedor", "Nome_Vendedor"}));
    EXPECT_EQ(estorno->DBNavigator1->VisibleButtons(),
        QList<ui::TNavigateBtn>({ui::nbFirst, ui::nbPrior, ui::nbNext, ui::nbLast}));
    EXPECT_EQ(estorno->BitBtn4->text(), QStringLiteral("&Estornar Autorização"));
    EXPECT_EQ(estorno->BitBtn5->text(), QStringLiteral("&Pesquisa Avançada"));
    EXPECT_EQ(estorno->BitBtn6->text(), QStringLiteral("&Filtrar"));
    EXPECT_EQ(estorno->BitBtn1->text(), QStringLiteral("Fecha&r"));
    EXPECT_EQ(estorno->BtnLocVendedor->toolTip(), QStringLiteral("Clique aqui para localizar um Vendedor"));
    // The name field is left out of the Tab order, and the password field hides what is typed.
    EXPECT_FALSE(estorno->EdNomeVendedor->focusPolicy() & Qt::TabFocus);
    EXPECT_EQ(estorno->EdSenhaVendedor->echoMode(), QLineEdit::Password);

    // Esc closes.
    QTest::keyClick(estorno->EdCPFVendedor, Qt::Key_Escape);
    // One pass of the event loop lets the Esc key close the window.
    ProcessEvents(1);
    EXPECT_FALSE(estorno->isVisible());
}

TEST_F(Reversal, AcceptedReversalAppendsTheReversalRowAndLeavesTheSoldRow)
{
    // Reverses row A with the second seller, against a service that fails twice and then accepts.
    AbreEstorno();
    Seleciona(kNroA);
    Reversor();
    const auto antes = Linhas();

    // Set inside the handler, so they record the wait window's state while the call is running,
    // not after it.
    bool esperaVisivel = false;
    QString textoEspera;
    svc.OnEstorno(FakeReply::Handler([&](const FakeRequest &) {
        esperaVisivel = FrmAguarde->isVisible();
        textoEspera = FrmAguarde->Label1->text();
        return FakeReply(FakeConfirmacaoEstorno(QStringLiteral("00E"), QStringLiteral("Estorno realizado"),
            kNuEstorno, {FakeMedicamentoEstornado(eanA, 2.6, QStringLiteral("00E"))}));
    }));
    // The first two calls fail; the third reaches the handler, so the count is 2 + 1 = 3.
    svc.FailTimes(QStringLiteral("executarEstorno"), 2);
    // Answers the question with Yes and the success message with Ok; Texts records both in that
    // order.
    DialogScript script;
    script.Yes().Ok();
    estorno->BitBtn4->click();
    ProcessEvents(1);

    EXPECT_EQ(script.Texts(),
        QStringList({pergunta(kNroA, QStringLiteral("MARIA DA SILVA")),
            QStringLiteral("Estorno Efetuado com Sucesso. ") + kNuEstorno}));
    // Three calls show that the window retries after a failure.
    EXPECT_EQ(svc.Count(QStringLiteral("executarEstorno")), 3);
    EXPECT_TRUE(esperaVisivel);
    EXPECT_EQ(textoEspera, kComunicando);
    EXPECT_FALSE(FrmAguarde->isVisible());

    // The request: the whole authorised quantity of the row, nothing else.
    const FakeRequest r = svc.LastRequest();
    // The CNPJ and the number identify the sold row being reversed.
    EXPECT_EQ(r.in0.Text("nuCnpj"), kCnpj);
    EXPECT_EQ(r.in0.Text("nuAutorizacao"), kNroA);
    const SoapNode *itens = r.in0.Child("arrMedicamentoDTO");
    ASSERT_NE(itens, nullptr);
    ASSERT_EQ(itens->children.size(), 1);
    const SoapNode &item = itens->children[0];
    EXPECT_EQ(item.Text("coCodigoBarra"), eanA);
    // The returned quantity is A's whole Qtd_Autorizada, 3, while the reply's own item says 2.6.
    EXPECT_EQ(item.Text("qtDevolvida"), "3");
    // Every other numeric item field is sent as "0".
    for (const char *zero : {"qtAutorizada", "qtEstornada", "qtPrescrita", "qtSolicitada",
             "vlPrecoSubsidiadoMS", "vlPrecoVenda"})
        EXPECT_EQ(item.Text(zero), "0") << zero;
    EXPECT_EQ(item.Text("inAutorizacaoEstorno"), "");
    // The pharmacy's credentials come from the fixture; the seller's are the ones typed into the
    // window.
    EXPECT_EQ(r.in1.Text("usuarioFarmacia"), "farm01");
    EXPECT_EQ(r.in1.Text("senhaFarmacia"), "senhaFP");
    EXPECT_EQ(r.in1.Text("usuarioVendedor"), kCpfReversor);
    EXPECT_EQ(r.in1.Text("senhaVendedor"), "pw9");

    // The grid stands on the new row.
    EXPECT_EQ(Dm->TbAutorizacoesNro_Autorizacao->AsString(), kNuEstorno);
    // The grid row is zero-based and RecNo one-based, hence the minus one.
    EXPECT_EQ(estorno->JvDBGrid1->CurrentRow(), Dm->TbAutorizacoes->RecNo() - 1);
    EXPECT_EQ(estorno->JvDBGrid1->CellText(estorno->JvDBGrid1->CurrentRow(), 0), kNuEstorno);

    // The new row copies patient, drug, doctor and quantity 3 from A, takes A's Valor_MS as
    // Valor_Estorno_MS, today's date and the reversing seller's CPF and password, keeps A's seller
    // name, and leaves the money, receipt, key and protocol fields null.
    const QMap<QString, QString> esperado {
        {"Nro_Autorizacao", kNuEstorno},
        {"Cupom_Fiscal", kNull},
        {"CPF_Paciente", kCpfPaciente},
        {"Nome_Paciente", "MARIA DA SILVA"},
        {"Data_Autorizacao", QDate::currentDate().toString(Qt::ISODate)},
        {"Tipo", "Estorno"},
        {"EAN", eanA},
        {"Medicamento", "LOSARTANA 50MG"},
        {"Qtd_Autorizada", "3"},
        {"Valor_Apresentacao", kNull},
        {"Valor_MS", kNull},
        {"Valor_Paciente", kNull},
        {"Valor_Estorno_MS", "12.3456"},
        {"CRM_Medico", "123456"},
        {"Nome_Medico", "DR. JOSE"},
        {"UF_Medico", kNull},
        {"Data_Prescricao", kNull},
        {"Qtd_Solicitada", kNull},
        {"Qtd_Diaria_Presc", kNull},
        {"CPF_Vendedor", kCpfReversor},
        {"Senha_Vendedor", "pw9"},
        {"Nome_Vendedor", "JOAO VENDEDOR"},
        {"Chave", kNull},
        {"Protocolo", kNull},
    };
    // Compared while the table still stands on the new row.
    EXPECT_EQ(valores(Dm->TbAutorizacoes), esperado);

    // The sold row did not change; nothing else was written.
    auto depois = Linhas();
    // Checked before removing, so a missing new row fails here and not in the comparison below.
    ASSERT_TRUE(depois.contains(kNuEstorno));
    // With the new row taken out, what remains must match the snapshot taken before the click.
    depois.remove(kNuEstorno);
    // Equality shows that no stored row changed and no other row was added.
    EXPECT_EQ(depois, antes);
    // ... and still holds every digit it was sold with.
    EXPECT_EQ(depois.value(kNroA).value("Valor_Apresentacao"), "17.8901");
    EXPECT_EQ(depois.value(kNroA).value("Valor_MS"), "12.3456");
    EXPECT_EQ(depois.value(kNroA).value("Valor_Paciente"), "5.5445");

    // A second connection to the file reads the row the post wrote.
    db::TTable outra;
    // A second table object on the same database, opened afresh, reads what the post stored rather
    // than the window's buffer.
    outra.SetDatabase(Dm->Db);
    outra.SetTableName(QStringLiteral("Autorizacoes"));
    outra.Open();
    ASSERT_TRUE(outra.Locate(QStringLiteral("Nro_Autorizacao"), kNuEstorno));
    EXPECT_EQ(valores(&outra), esperado);
    // Three rows from SetUp plus the one reversal make 4.
    EXPECT_EQ(outra.RecordCount(), 4);
}

TEST_F(Reversal, RefusalShowsStatusMessageAndItemStatusAndWritesNothing)
{
    // Two refusals of A in a row; each must leave the table exactly as the snapshot.
    AbreEstorno();
    Seleciona(kNroA);
    Reversor();
    const auto antes = Linhas();
    struct Caso
    {
        // Items the service returns, and the whole message expected for them.
        QList<FakeObject> itens;
        QString mensagem;
    } casos[] = {
        {{FakeMedicamentoEstornado(eanA, 0, QStringLiteral("Item já estornado"))},
            "Ocorreu um Erro no Estorno.\r\n01E Autorização já estornada\r\nItem já estornado"},
        // No item in the answer: no third line, nothing read past the list.
        {{}, "Ocorreu um Erro no Estorno.\r\n01E Autorização já estornada"},
    };
    // Both cases run on the same window and row, so the first case must leave everything as it
    // found it.
    for (const Caso &c : casos) {
        // Status 01E with its message and no new number.
        svc.OnEstorno(FakeConfirmacaoEstorno(
            QStringLiteral("01E"), QStringLiteral("Autorização já estornada"), QString(), c.itens));
        DialogScript script;
        script.Yes().Ok();
        estorno->BitBtn4->click();
        ProcessEvents(1);
        // Lines are joined with CR LF: the fixed heading, then the code with its message, then the
        // item's status when an item is returned.
        EXPECT_EQ(script.Texts(),
            QStringList({pergunta(kNroA, QStringLiteral("MARIA DA SILVA")), c.mensagem}));
        EXPECT_FALSE(FrmAguarde->isVisible());
        EXPECT_EQ(Linhas(), antes);
        // After a refusal the table still stands on A.
        EXPECT_EQ(Dm->TbAutorizacoesNro_Autorizacao->AsString(), kNroA);
    }
}

TEST_F(Reversal, AcceptedAnswerWithoutItemsTakesEanAndQuantityFromTheSoldRow)
{
    AbreEstorno();
    Seleciona(kNroA);
    Reversor();
    // Accepted with an empty message and no items, so EAN and quantity can only come from A.
    svc.OnEstorno(FakeConfirmacaoEstorno(QStringLiteral("00E"), QString(), kNuEstorno, {}));
    DialogScript script;
    script.Yes().Ok();
    estorno->BitBtn4->click();
    ProcessEvents(1);
    // The second dialog is the success message with the new number.
    EXPECT_EQ(script.Texts().value(1), QStringLiteral("Estorno Efetuado com Sucesso. ") + kNuEstorno);
    ASSERT_EQ(Dm->TbAutorizacoesNro_Autorizacao->AsString(), kNuEstorno);
    EXPECT_EQ(Dm->TbAutorizacoesEAN->AsString(), eanA);
    EXPECT_EQ(Dm->TbAutorizacoesQtd_Autorizada->AsInteger(), 3);
    EXPECT_EQ(Dm->TbAutorizacoesTipo->AsString(), QStringLiteral("Estorno"));
    // The ministry share is again A's Valor_MS, to four decimals.
    EXPECT_EQ(Dm->TbAutorizacoesValor_Estorno_MS->AsCurrency(), Currency::FromString("12.3456"));
}

TEST_F(Reversal, ServiceOutOfReachShowsTheErrorAloneAndWritesNothing)
{
    AbreEstorno();
    Seleciona(kNroA);
    Reversor();
    const auto antes = Linhas();
    // All three calls fail, the same number of tries that succeeded on the third when two failed.
    svc.FailTimes(QStringLiteral("executarEstorno"), 3);
    DialogScript script;
    script.Yes().Ok();
    estorno->BitBtn4->click();
    ProcessEvents(1);
    // Three calls: after the third failure the window does not try again.
    EXPECT_EQ(svc.Count(QStringLiteral("executarEstorno")), 3);
    // Only the question and one error: the first two failures are not shown to the user.
    ASSERT_EQ(script.Shown().size(), 2u);
    // The text of the third simulated failure, so the error shown comes from the last try.
    EXPECT_EQ(script.Last().text, QStringLiteral("Falha simulada 3"));
    EXPECT_EQ(script.Last().icon, ui::Icon::Error);
    EXPECT_FALSE(FrmAguarde->isVisible());
    // Browse state: no append was left open by the failed call.
    EXPECT_EQ(Dm->TbAutorizacoes->State(), db::dsBrowse);
    EXPECT_EQ(Linhas(), antes);
}

TEST_F(Reversal, WithoutAServiceAddressTheMissingKeyIsNamedAndNothingIsSent)
{
    AbreEstorno();
    Seleciona(kNroA);
    Reversor();
    const auto antes = Linhas();
    // The shared client holds no address, as with no tramela.ini.
    janela->HR1->SetURL(QString());
    janela->HR1->SetWSDLLocation(QString());
    DialogScript script;
    script.Yes().Ok();
    estorno->BitBtn4->click();
    ProcessEvents(1);
    // The message names the missing ini section and key and says that nothing was sent.
    EXPECT_EQ(script.Texts(),
        QStringList({pergunta(kNroA, QStringLiteral("MARIA DA SILVA")),
            QStringLiteral("O endereço do serviço de autorização não está configurado: falta a "
                           "chave [ServicoAutorizacao] HostProducao40 no arquivo tramela.ini. "
                           "Nada foi enviado.")}));
    // No call reached the service.
    EXPECT_EQ(svc.Count(QStringLiteral("executarEstorno")), 0);
    EXPECT_FALSE(FrmAguarde->isVisible());
    EXPECT_EQ(Linhas(), antes);
}

TEST_F(Reversal, AReversalRowIsRefusedBeforeAnyQuestion)
{
    AbreEstorno();
    // Selects the old reversal row; no seller is typed in this test.
    Seleciona(kNroEstornoAntigo);
    DialogScript script;
    // Only an Ok: the refusal comes before the confirmation question.
    script.Ok();
    estorno->BitBtn4->click();
    ProcessEvents(1);
    EXPECT_EQ(script.Texts(),
        QStringList {QStringLiteral("O registro selecionado já é um ESTORNO. Não é possível estornar")});
    // No call was made.
    EXPECT_EQ(svc.Count(QStringLiteral("executarEstorno")), 0);
}

TEST_F(Reversal, NoToTheQuestionSendsNothing)
{
    AbreEstorno();
    Seleciona(kNroA);
    DialogScript script;
    // One answer, No; the script records only the question.
    script.No();
    estorno->BitBtn4->click();
    ProcessEvents(1);
    EXPECT_EQ(script.Texts(), QStringList {pergunta(kNroA, QStringLiteral("MARIA DA SILVA"))});
    // Nothing sent.
    EXPECT_EQ(svc.Count(QStringLiteral("executarEstorno")), 0);
}

TEST_F(Reversal, TheSameAuthorisationCanBeSentAgain)
{
    AbreEstorno();
    Reversor();
    // Then queues one reply per call, in order, each with its own new number.
    svc.Then(QStringLiteral("executarEstorno"),
        FakeConfirmacaoEstorno(QStringLiteral("00E"), QString(), QStringLiteral("900000000000001"),
            {FakeMedicamentoEstornado(eanA, 3, QStringLiteral("00E"))}));
    svc.Then(QStringLiteral("executarEstorno"),
        FakeConfirmacaoEstorno(QStringLiteral("00E"), QString(), QStringLiteral("900000000000002"),
            {FakeMedicamentoEstornado(eanA, 3, QStringLiteral("00E"))}));
    // Reselects A on each pass, since after a success the table stands on the new row.
    for (int vez = 0; vez < 2; ++vez) {
        Seleciona(kNroA);
        DialogScript script;
        script.Yes().Ok();
        estorno->BitBtn4->click();
        ProcessEvents(1);
    }
    // Both requests name A again: an authorisation already reversed is not held back.
    const QList<FakeRequest> pedidos = svc.Requests(QStringLiteral("executarEstorno"));
    ASSERT_EQ(pedidos.size(), 2);
    for (const FakeRequest &r : pedidos)
        EXPECT_EQ(r.in0.Text("nuAutorizacao"), kNroA);
    const auto linhas = Linhas();
    // Three rows from SetUp plus two reversals make 5; their different numbers keep both in the
    // map.
    EXPECT_EQ(linhas.size(), 5);
    EXPECT_EQ(linhas.value("900000000000001").value("Tipo"), "Estorno");
    EXPECT_EQ(linhas.value("900000000000002").value("Tipo"), "Estorno");
    // Each reversal carries the sold row's ministry share, all four decimals.
    EXPECT_EQ(linhas.value("900000000000001").value("Valor_Estorno_MS"), "12.3456");
    EXPECT_EQ(linhas.value("900000000000002").value("Valor_Estorno_MS"), "12.3456");
}

TEST_F(Reversal, EmptyTableAsksWithEmptyValuesAndSendsThem)
{
    // Emptied and then refreshed, so the open table shows no rows before the window appears.
    Dm->TbAutorizacoes->EmptyTable();
    Dm->TbAutorizacoes->Refresh();
    AbreEstorno();
    // The service refuses with 02E and no items.
    svc.OnEstorno(FakeConfirmacaoEstorno(
        QStringLiteral("02E"), QStringLiteral("Autorização inexistente"), QString(), {}));
    DialogScript script;
    script.Yes().Ok();
    estorno->BitBtn4->click();
    ProcessEvents(1);
    // The question is still asked, with an empty number and name.
    EXPECT_EQ(script.Texts(),
        QStringList({pergunta(QString(), QString()),
            QStringLiteral("Ocorreu um Erro no Estorno.\r\n02E Autorização inexistente")}));
    ASSERT_EQ(svc.Count(QStringLiteral("executarEstorno")), 1);
    const FakeRequest r = svc.LastRequest();
    // An empty number is sent, with one item holding an empty barcode and a quantity of "0".
    EXPECT_EQ(r.in0.Text("nuAutorizacao"), "");
    EXPECT_EQ(r.in0.Child("arrMedicamentoDTO")->children.value(0).Text("coCodigoBarra"), "");
    EXPECT_EQ(r.in0.Child("arrMedicamentoDTO")->children.value(0).Text("qtDevolvida"), "0");
    // Nothing was appended.
    EXPECT_TRUE(Dm->TbAutorizacoes->IsEmpty());
}

TEST_F(Reversal, SellerFieldsFollowTheRegisterAndStayBetweenShows)
{
    AbreEstorno();
    // A registered CPF fills both the name and the password.
    Digita(estorno->EdCPFVendedor, kCpfVendedor);
    EXPECT_EQ(estorno->EdNomeVendedor->Text(), QStringLiteral("JOAO VENDEDOR"));
    EXPECT_EQ(estorno->EdSenhaVendedor->Text(), QStringLiteral("abc123"));
    // Not registered (checked by nothing else): both emptied.
    Digita(estorno->EdCPFVendedor, QStringLiteral("12312312312"));
    EXPECT_EQ(estorno->EdNomeVendedor->Text(), QString());
    EXPECT_EQ(estorno->EdSenhaVendedor->Text(), QString());

    // The find window: a cancel changes nothing, a choice fills all three.
    ModalScript modal;
    // Starts as a cancel; the handler moves the sellers table to the second seller either way.
    int resultado = ui::mrCancel;
    modal.When(QStringLiteral("TFrmLocalizarVendedor"), [&](ui::TForm &) {
        // The table is moved even on a cancel, so the cancel case shows the window ignores its
        // position.
        EXPECT_TRUE(Dm->TbVendedores->Locate(QStringLiteral("CPF"), kCpfReversor));
        return resultado;
    });
    estorno->BtnLocVendedor->click();
    // Made active again once the modal window has closed, before the checks.
    QApplication::setActiveWindow(estorno.get());
    ProcessEvents();
    // After the cancel the unknown CPF is still there.
    EXPECT_EQ(estorno->EdCPFVendedor->Text(), QStringLiteral("12312312312"));
    resultado = ui::mrOk;
    estorno->BtnLocVendedor->click();
    QApplication::setActiveWindow(estorno.get());
    ProcessEvents();
    EXPECT_EQ(estorno->EdCPFVendedor->Text(), kCpfReversor);
    EXPECT_EQ(estorno->EdNomeVendedor->Text(), QStringLiteral("PEDRO REVERSOR"));
    EXPECT_EQ(estorno->EdSenhaVendedor->Text(), QStringLiteral("pw9"));
    // After a choice, focus moves to the password field.
    EXPECT_EQ(estorno->focusWidget(), estorno->EdSenhaVendedor);

    // Close hides the window; reopening the same instance shows that the seller fields keep their
    // values.
    estorno->BitBtn1->click();
    ProcessEvents(1);
    EXPECT_FALSE(estorno->isVisible());
    AbreEstorno();
    EXPECT_EQ(estorno->EdCPFVendedor->Text(), kCpfReversor);
    EXPECT_EQ(estorno->EdNomeVendedor->Text(), QStringLiteral("PEDRO REVERSOR"));
    EXPECT_EQ(estorno->EdSenhaVendedor->Text(), QStringLiteral("pw9"));
}

TEST_F(Reversal, AFilterNeverOutlivesTheWindow)
{
    AbreEstorno();
    ModalScript modal;
    // Checks the filter dialog's defaults: caption, field Nome_Paciente, filtering by value, match
    // at the start.
    modal.When(QStringLiteral("ui::TwwFilterDlg"), [&](ui::TForm &form) {
        auto &dlg = static_cast<ui::TwwFilterDlg &>(form);
        EXPECT_EQ(dlg.Caption(), QStringLiteral("Filtrar"));
        EXPECT_EQ(dlg.CurrentField(), QStringLiteral("Nome_Paciente"));
        EXPECT_TRUE(dlg.ByValueButton->isChecked());
        EXPECT_TRUE(dlg.SearchTypeGroup->Button(ui::mtPartialMatchStart)->isChecked());
        // Fields by their number in the table.
        EXPECT_EQ(dlg.FieldsListBox->item(0)->text(), QStringLiteral("Nº Autorização"));
        EXPECT_EQ(dlg.FieldsListBox->count(), Dm->TbAutorizacoes->FieldCount());
        // "mari" starts MARIA DA SILVA and MARIANA LIMA but not ANA SOUZA, so 2 rows remain.
        QTest::keyClicks(dlg.FieldValueEdit, QStringLiteral("mari"));
        dlg.BtnOK->click();
        return int(ui::mrNone);
    });
    // The filter button opens the dialog that the handler above drives.
    estorno->BitBtn6->click();
    ProcessEvents(1);
    EXPECT_TRUE(Dm->TbAutorizacoes->Filtered());
    EXPECT_EQ(Dm->TbAutorizacoes->RecordCount(), 2); // MARIA and MARIANA
    EXPECT_EQ(estorno->JvDBGrid1->RowCount(), 2);

    // Closing the window drops the filter and its text but keeps the date order.
    estorno->BitBtn1->click();
    ProcessEvents(1);
    EXPECT_FALSE(Dm->TbAutorizacoes->Filtered());
    EXPECT_TRUE(Dm->TbAutorizacoes->Filter().isEmpty());
    EXPECT_EQ(Dm->TbAutorizacoes->IndexFieldNames(), QStringLiteral("Data_Autorizacao"));

    // Reopened: all 3 rows are back and the table stands on the newest, B.
    AbreEstorno();
    EXPECT_EQ(Dm->TbAutorizacoes->RecordCount(), 3);
    EXPECT_EQ(estorno->JvDBGrid1->RowCount(), 3);
    EXPECT_EQ(Dm->TbAutorizacoesNro_Autorizacao->AsString(), kNroB);
}

TEST_F(Reversal, TheLocateDialogFindsAPatientByTheStartOfTheName)
{
    // Starts on B, the newest row.
    AbreEstorno();
    ASSERT_EQ(Dm->TbAutorizacoesNro_Autorizacao->AsString(), kNroB);
    DialogScript script;
    ModalScript modal;
    // Checks the locate dialog's defaults before searching: focus on the value, Nome Paciente,
    // start match, case ignored, Next as the default button.
    modal.When(QStringLiteral("ui::TwwLocateDlg"), [&](ui::TForm &form) {
        auto &dlg = static_cast<ui::TwwLocateDlg &>(form);
        EXPECT_EQ(dlg.Caption(), QStringLiteral("Pesquisar"));
        EXPECT_EQ(dlg.focusWidget(), dlg.SearchValue);
        EXPECT_EQ(dlg.FieldNameComboBox->currentText(), QStringLiteral("Nome Paciente"));
        EXPECT_EQ(dlg.FieldNameComboBox->count(), Dm->TbAutorizacoes->FieldCount());
        EXPECT_TRUE(dlg.SearchTypeGroup->Button(ui::mtPartialMatchStart)->isChecked());
        EXPECT_FALSE(dlg.CaseSensitiveCheckBox->isChecked());
        EXPECT_TRUE(dlg.NextButton->isDefault());
        // Lower case, start of the name; Enter finds the next one.
        QTest::keyClicks(dlg.SearchValue, QStringLiteral("maria"));
        // From the top, in date order, the first name that starts with "maria" is A (03-05), ahead
        // of MARIANA (03-06).
        dlg.FirstButton->click();
        EXPECT_EQ(Dm->TbAutorizacoesNro_Autorizacao->AsString(), kNroA);
        // Enter presses the default Next button and reaches MARIANA LIMA, the old reversal row.
        QTest::keyClick(dlg.SearchValue, Qt::Key_Return);
        EXPECT_EQ(Dm->TbAutorizacoesNro_Autorizacao->AsString(), kNroEstornoAntigo);
        // "ana" is inside MARIANA but starts only ANA SOUZA.
        dlg.SearchValue->setText(QStringLiteral("ana"));
        // Searching again from the top for "ana" finds only ANA SOUZA, row B.
        dlg.FirstButton->click();
        EXPECT_EQ(Dm->TbAutorizacoesNro_Autorizacao->AsString(), kNroB);
        // Cancel closes the dialog; the row found last stays selected.
        dlg.CancelButton->click();
        return int(ui::mrNone);
    });
    estorno->BitBtn5->click();
    ProcessEvents(1);
    // No message box came up during the search.
    EXPECT_TRUE(script.Texts().isEmpty());
    EXPECT_EQ(Dm->TbAutorizacoesNro_Autorizacao->AsString(), kNroB);
    // B is grid row 2 in date order.
    EXPECT_EQ(estorno->JvDBGrid1->CurrentRow(), 2);
}

// The picture written for review, read back: the seller's fields under
// their labels with what was typed and found (the password as "#"), the
// grid's first line and the buttons' captions.
TEST_F(Reversal, WindowPng)
{
    // Types the second seller's CPF so that all three seller fields have text to measure.
    AbreEstorno();
    Reversor();
    ProcessEvents();
    QWidget *janela = estorno.get();
    // Saves the window as a PNG and reads it back; the size must equal the window's, so it is not
    // scaled.
    const QImage image = ReadPicture(SaveWindowPng(janela, QStringLiteral("TFrmEstornoAut")));
    ASSERT_EQ(image.size(), janela->size());

    struct Campo
    {
        // Label text, its control, and the text expected in the control: the CPF shown formatted,
        // the three-character password as three "#".
        QString rotulo;
        QWidget *campo;
        QString texto;
    } campos[] = {
        {QStringLiteral("CPF Vendedor"), estorno->EdCPFVendedor, QStringLiteral("390.533.447-05")},
        {QStringLiteral("Nome Vendedor"), estorno->EdNomeVendedor, QStringLiteral("PEDRO REVERSOR")},
        {QStringLiteral("Senha Vendedor"), estorno->EdSenhaVendedor, QStringLiteral("###")},
    };
    for (const Campo &c : campos) {
        // The field's rectangle, placed in the window as the picture is.
        const QRect campo = PlaceIn(janela, c.campo, c.campo->rect());
        QLabel *rotulo = nullptr;
        // When several labels have this text, the last one found is used.
        for (QLabel *l : janela->findChildren<QLabel *>())
            if (l->text() == c.rotulo)
                rotulo = l;
        ASSERT_NE(rotulo, nullptr) << c.rotulo.toStdString();
        const QRect r = PlaceIn(janela, rotulo, rotulo->rect());
        // The label sits above its field, with left edges within 4 pixels.
        EXPECT_LE(r.bottom(), campo.top()) << c.rotulo.toStdString() << " above its field";
        EXPECT_LE(std::abs(r.left() - campo.left()), 4) << c.rotulo.toStdString();
        // The label's ink must be as wide as its text, within 3 pixels, and start within 3 pixels
        // of its left edge.
        const QRect tinta = ControlInk(image, janela, rotulo, QPoint(rotulo->width() - 2, 1), 0);
        EXPECT_NEAR(tinta.width(), TextWidth(rotulo, c.rotulo), 3) << c.rotulo.toStdString();
        EXPECT_LE(tinta.left() - r.left(), 3) << c.rotulo.toStdString() << " left-aligned";
        // The field's ink must be as wide as the expected text, within 3 pixels.
        const QRect texto = ControlInk(image, janela, c.campo, QPoint(c.campo->width() - 5, c.campo->height() / 2));
        EXPECT_NEAR(texto.width(), TextWidth(c.campo, c.texto), 3) << c.texto.toStdString();
    }
    // The found name on grey.
    const QRect nome = PlaceIn(janela, estorno->EdNomeVendedor, estorno->EdNomeVendedor->rect().adjusted(3, 3, -3, -3));
    // More than half of the inner pixels must match the grey for the field to pass.
    EXPECT_GT(CountColour(image, nome, QColor(0xC0, 0xC0, 0xC0), 8), nome.width() * nome.height() / 2);

    // The grid's first line starts with the oldest authorisation's number.
    ui::TDBGrid *grade = estorno->JvDBGrid1;
    // Cell (0,0) in viewport coordinates, shrunk by 2 and 1 pixels off the grid lines.
    const QRect celula = grade->visualRect(grade->model()->index(0, 0));
    // The background is sampled near the cell's top-right corner, where no text falls.
    const QRect tinta = InkBox(image, PlaceIn(janela, grade->viewport(), celula.adjusted(2, 1, -2, -1)),
                               image.pixel(grade->viewport()->mapTo(janela, QPoint(celula.right() - 2, celula.top() + 2))));
    // The ink is as wide as A's number, the oldest row's, within 3 pixels.
    EXPECT_NEAR(tinta.width(), TextWidth(grade, kNroA), 3);

    // Each button's picture and caption centred on it.
    BotoesCentrados(image, janela, {estorno->BitBtn4, estorno->BitBtn5, estorno->BitBtn6, estorno->BitBtn1});
}
