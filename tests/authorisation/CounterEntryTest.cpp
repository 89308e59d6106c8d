// The counter window's entry: the reset at show, the field exits with the
// check digits and register look-ups, the find windows, the item
// registration with its checks, deleting and clearing items, Cancel.
#include "tests/authorisation/CounterFixture.h"

#include "platform/sys/IniFile.h"

#include <QLabel>
#include <QToolButton>

using namespace counter_test;

namespace {

// Start of the information message that the window shows when the settings select homologation.
// One case checks only that the shown text begins with it. Another checks that a support sentence
// is appended when the ini file holds a telephone.
const QString kMsgHomologacao = QStringLiteral(
    "Atenção: Você está no conectado ao Ambiente de Homologação da Farmácia Popular, somente "
    "Autorizações para TESTES serão registradas.");

// Exact question asked before an item is registered in the test that writes the CNPJ empty into
// the settings record. Answering No skips the settings window; answering Yes opens it once.
const QString kPerguntaConfig = QStringLiteral(
    "Atenção: É necessário que você configure as opções iniciais do programa para o seu correto "
    "funcionamento. Deseja configurar agora?\r\nCaso clique em não as configurações estarão "
    "disponíveis em Sistema|Configurações do Programa, no menu principal.");

} // namespace

// Checks the static layout: captions, tooltips, edit masks, which controls take Tab focus, and the
// grid's column order. No settings or data are involved.
TEST_F(CounterTest, LayoutHasTheNamedControlsTextsAndHints)
{
    EXPECT_EQ(janela->windowTitle(), QStringLiteral("Farmácia Popular - Fazer Autorização"));
    EXPECT_EQ(janela->GroupBox1->title(), QStringLiteral("1) Informações Pré-Autorização"));
    EXPECT_EQ(janela->GroupBox2->title(),
        QStringLiteral("2) Retorno Servidor DataSus - Farmácia Popular"));
    // Each entry holds an object name, the expected caption (with '&' mnemonics left in) and the
    // expected tooltip. An empty tooltip means the button must have none.
    struct Botao
    {
        const char *nome;
        QString texto, dica;
    } botoes[] = {
        {"BtnRegistraItem", "Registrar!", "Registrar os medicamentos"},
        {"BtnProcessaPreAut", "&Processar Pré-Autorização", "Processar a Pré-Autorização"},
        {"BtnLimpaDadosMedic", "Limpar Dados", "Limpar os dados dos Medicamentos registrados"},
        {"BtnAutConfirma", "Confirmar &Autorização e Efetuar Venda",
            "Confirma Autorização e Imprime o Cupom Fiscal"},
        {"BtnCancela", "&Cancelar", "Cancela a transação e limpa todos os dados"},
        {"BitBtn1", "Fe&char", ""},
    };
    // ASSERT_NE leaves the test at the first missing button, so the text checks never run on a
    // null pointer.
    for (const Botao &b : botoes) {
        auto *w = janela->findChild<QPushButton *>(QLatin1String(b.nome));
        ASSERT_NE(w, nullptr) << b.nome;
        EXPECT_EQ(w->text(), b.texto) << b.nome;
        EXPECT_EQ(w->toolTip(), b.dica) << b.nome;
    }
    // The find buttons are tool buttons with NoFocus, so Tab skips them; that is why none appear
    // in TabOrderFollowsTheEntry.
    struct Localizar
    {
        const char *nome;
        QString dica;
    } locs[] = {{"BtnLocPacientes", "Clique aqui para localizar um Paciente"},
        {"SpeedButton1", "Clique aqui para localizar um Médico"},
        {"BtnLocMedicamentos", "Clique aqui para localizar um Medicamento"},
        {"BtnLocVendedor", "Clique aqui para localizar um Vendedor"}};
    for (const Localizar &l : locs) {
        auto *w = janela->findChild<QToolButton *>(QLatin1String(l.nome));
        ASSERT_NE(w, nullptr) << l.nome;
        EXPECT_EQ(w->toolTip(), l.dica);
        EXPECT_EQ(w->focusPolicy(), Qt::NoFocus);
    }
    // Masks are compared as exact strings, so any change to a field's mask must be matched here.
    // The digit slots are 11 for a CPF, 10 for the CRM, 13 for the EAN, 8 for the NCM and 3 for
    // the quantity.
    EXPECT_EQ(janela->EdPreCPFPaciente->EditMask(), QStringLiteral("999\\.999\\.999\\-99;0;_"));
    EXPECT_EQ(janela->EdCPFVendedor->EditMask(), QStringLiteral("999\\.999\\.999\\-99;0;_"));
    EXPECT_EQ(janela->EdPreCRMMedico->EditMask(), QStringLiteral("9999999999;0;_"));
    EXPECT_EQ(janela->EdPreCodEANMedicamento->EditMask(), QStringLiteral("9999999999999;0;_"));
    EXPECT_EQ(janela->EdNCM->EditMask(), QStringLiteral("99999999;0;_"));
    EXPECT_EQ(janela->EdPreQtdSol->EditMask(), QStringLiteral("999;0;_"));
    EXPECT_EQ(janela->EdSenhaVendedor->PasswordChar(), QLatin1Char('#'));
    EXPECT_EQ(janela->EdPreUFMedico->CharCase(), ui::ecUpperCase);
    // Display-only fields and the grid must not be reachable by Tab. The check tests the TabFocus
    // bit because StrongFocus also contains it.
    for (QWidget *w : std::initializer_list<QWidget *> {janela->EdPreNomePaciente,
             janela->EdPreNomeMedico, janela->EdPreMedicamento, janela->EdPreNomeVendedor,
             janela->EdStatus1PreAut, janela->EdStatus2PreAut, janela->EdAutCodSolicitacao,
             janela->EdAutVlrMinistSaude, janela->EdAutVlrPaciente, janela->DbGridMedicamentos})
        EXPECT_FALSE(w->focusPolicy() & Qt::TabFocus) << w->objectName().toStdString();
    // Reads the grid's field names in column order and compares them with the space-split list, so
    // both the order and the count of columns matter.
    QStringList colunas;
    for (int i = 0; i < janela->DbGridMedicamentos->ColumnCount(); ++i)
        colunas << janela->DbGridMedicamentos->ColumnFieldName(i);
    EXPECT_EQ(colunas,
        QString("EAN Nome_Medicamento Valor_Apresentacao Qtd_Solicitada "
                "Qtd_Diaria_Presc Qtd_Autorizada Valor_MS Valor_Paciente "
                "Status_Transm_Medic NCM")
            .split(' '));
}

// Walks the focus chain from the patient CPF field and records each stop. This shows which fields
// an operator reaches by Tab and in what order.
TEST_F(CounterTest, TabOrderFollowsTheEntry)
{
    // NCM is reachable here because the NFC-e setting is "S"; the next test shows that with "N"
    // the field is disabled and out of the Tab chain.
    GravaConfig(QStringLiteral("Produção"), QStringLiteral("S"), kCnpj, 1); // NCM reachable
    Abre();
    QStringList ordem;
    QWidget *w = janela->EdPreCPFPaciente;
    Entra(w);
    // Sixteen steps match the sixteen expected names. The focus left after the last step is
    // checked afterwards to prove the chain closes. ProcessEvents lets each focus change land
    // before Foco() is read.
    for (int i = 0; i < 16; ++i) {
        ordem << Foco()->objectName();
        janela->SelectNext(Foco());
        ProcessEvents(1);
    }
    EXPECT_EQ(ordem,
        QString("EdPreCPFPaciente EdPreCRMMedico EdPreUFMedico EdPreDtPrescricao "
                "EdPreCodEANMedicamento EdPrePrecoVenda EdNCM EdPreQtdSol "
                "EdPreQtdPrescrita BtnRegistraItem EdCPFVendedor EdSenhaVendedor "
                "BtnProcessaPreAut BtnAutConfirma BtnCancela BitBtn1")
            .split(' '));
    EXPECT_EQ(Foco(), janela->EdPreCPFPaciente); // wraps around
}

// Each show re-reads the settings record, sets both labels and the NCM field, and may warn about
// homologation. Focus always ends on the patient CPF field.
TEST_F(CounterTest, ShowResetsTheWindowFromTheSettings)
{
    // Each case holds the two setting strings, the two expected label texts, whether NCM is
    // enabled and tab-reachable, and whether the warning box appears.
    struct Caso
    {
        QString ambiente, nfce;
        QString rotuloAmbiente, rotuloEmissao;
        bool ncm, aviso;
    } casos[] = {
        {"Produção", "N", "Conectado ao Ambiente de PRODUÇÃO da Farmácia Popular",
            "Emissão da Autorização em ECF", false, false},
        {"Homologação", "S", "Conectado ao Ambiente de HOMOLOGAÇÃO da Farmácia Popular",
            "Emissão da Autorização em NFC-e", true, true},
        // Empty: the homologation label without the warning.
        {"", "", "Conectado ao Ambiente de HOMOLOGAÇÃO da Farmácia Popular",
            "Emissão da Autorização em ECF", false, false},
        // Comparisons are exact.
        {"produção", "s", "Conectado ao Ambiente de HOMOLOGAÇÃO da Farmácia Popular",
            "Emissão da Autorização em ECF", false, false},
    };
    // Each case rewrites the settings and shows the window again after hiding it. This proves the
    // reset happens on every show, not only on the first.
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.ambiente.toStdString() + "/" + c.nfce.toStdString());
        GravaConfig(c.ambiente, c.nfce, kCnpj, 1);
        // The queued Ok answers the warning box, which the show raises. Cases without a warning
        // queue no answer.
        DialogScript script;
        if (c.aviso)
            script.Ok();
        Abre();
        EXPECT_EQ(janela->LblAmbiente->text(), c.rotuloAmbiente);
        EXPECT_EQ(janela->LblEmissaoAut->text(), c.rotuloEmissao);
        EXPECT_EQ(janela->EdNCM->isEnabled(), c.ncm);
        EXPECT_EQ(bool(janela->EdNCM->focusPolicy() & Qt::TabFocus), c.ncm);
        if (c.aviso) {
            // Exactly one box is shown, so the warning is not repeated within one show.
            ASSERT_EQ(script.Shown().size(), 1u);
            EXPECT_TRUE(script.Last().text.startsWith(kMsgHomologacao));
            EXPECT_EQ(script.Last().icon, ui::Icon::Information);
        }
        EXPECT_EQ(Foco(), janela->EdPreCPFPaciente);
        // Hiding the window lets the next Abre trigger a fresh show.
        janela->hide();
    }
}

TEST_F(CounterTest, HomologationWarningNamesTheSupportTelephone)
{
    // Written into the program folder's ini file before the show, so the warning built at show
    // time can read the telephone and append the support sentence.
    sys::TIniFile(pasta.File("tramela.ini"))
        .WriteString(kSecaoSuporte, kChaveTelefoneSuporte, "(11) 4002-8922");
    GravaConfig(QStringLiteral("Homologação"), QStringLiteral("N"), kCnpj, 1);
    DialogScript script;
    script.Ok();
    Abre();
    EXPECT_EQ(script.Last().text,
        kMsgHomologacao
            + " Em caso de dúvidas, entre em contato com o Suporte Técnico do Tramela pelo "
              "telefone (11) 4002-8922.");
}

// Reopening empties the entry and status fields but keeps the NCM typed before. NFC-e is "S" so
// that the NCM field is enabled and can take typing.
TEST_F(CounterTest, EveryShowClearsTheEntryButKeepsTheNcm)
{
    GravaConfig(QStringLiteral("Produção"), QStringLiteral("S"), kCnpj, 1);
    Paciente(kCpfPaciente, "MARIA DA SILVA");
    Abre();
    Digita(janela->EdPreCPFPaciente, kCpfPaciente);
    Digita(janela->EdNCM, "30049099");
    Digita(janela->EdPreQtdSol, "2");
    // The status is set directly because this test calls no service.
    janela->EdStatus1PreAut->SetText("00S");
    janela->hide();
    Abre();
    EXPECT_EQ(janela->EdPreCPFPaciente->Text(), "");
    EXPECT_EQ(janela->EdPreNomePaciente->Text(), "");
    EXPECT_EQ(janela->EdPreQtdSol->Text(), "");
    EXPECT_EQ(janela->EdStatus1PreAut->Text(), "");
    EXPECT_EQ(janela->EdNCM->Text(), "30049099");
}

// A CPF with wrong check digits brings up an error and keeps the focus in the field. A registered
// CPF fills the name. An unknown or empty CPF changes nothing.
TEST_F(CounterTest, PatientCpfExitChecksDigitsAndLooksUpTheName)
{
    Paciente(kCpfPaciente, "MARIA DA SILVA");
    Medico("999", "DR. QUEM", "RJ");
    Abre();
    {
        DialogScript script;
        script.Ok();
        // The CRM of a registered doctor is set without leaving its field. If the doctor field's
        // exit ran, the doctor's name would appear, so an empty name proves that the exit did not
        // run.
        janela->EdPreCRMMedico->SetText("999");
        // Same first nine digits as the valid kCpfPaciente, but the check digits are 00 instead of
        // 09.
        Digita(janela->EdPreCPFPaciente, "12345678900");
        EXPECT_EQ(script.Texts(), QStringList {"CPF do Paciente é Inválido."});
        EXPECT_EQ(Foco(), janela->EdPreCPFPaciente);
        EXPECT_EQ(janela->EdPreCPFPaciente->Text(), "12345678900");
        // The field the focus was going to did not run its own exit.
        EXPECT_EQ(janela->EdPreNomeMedico->Text(), "");
    }
    {
        DialogScript script; // nothing shown: no stored authorisations
        Digita(janela->EdPreCPFPaciente, kCpfPaciente);
        EXPECT_EQ(janela->EdPreNomePaciente->Text(), "MARIA DA SILVA");
        EXPECT_EQ(Foco(), janela->EdPreCRMMedico);
        // A valid CPF not in the register leaves the name as it was.
        Digita(janela->EdPreCPFPaciente, kCpfPaciente2);
        EXPECT_EQ(janela->EdPreNomePaciente->Text(), "MARIA DA SILVA");
        // Empty: no message.
        Digita(janela->EdPreCPFPaciente, "");
        EXPECT_TRUE(script.Shown().empty());
    }
}

// A registered CRM fills both name and UF when the field is left. An unknown CRM leaves the name
// as it was.
TEST_F(CounterTest, DoctorExitFillsNameAndState)
{
    Medico("123456", "DR. JOSE PEREIRA", "MG");
    Abre();
    Digita(janela->EdPreCRMMedico, "123456");
    EXPECT_EQ(janela->EdPreNomeMedico->Text(), "DR. JOSE PEREIRA");
    EXPECT_EQ(janela->EdPreUFMedico->Text(), "MG");
    Digita(janela->EdPreCRMMedico, "777");
    EXPECT_EQ(janela->EdPreNomeMedico->Text(), "DR. JOSE PEREIRA");
}

// Uses NFC-e "S" so the NCM field is enabled and can be compared after the EAN lookup.
TEST_F(CounterTest, EanExitChecksDigitAndFillsPriceOnlyWhenZero)
{
    GravaConfig(QStringLiteral("Produção"), QStringLiteral("S"), kCnpj, 1);
    const QString ean = Ean("789100000001");
    Medicamento(ean, "DIPIRONA 500MG", "12.34", "30049099", "1300100");
    Abre();
    {
        DialogScript script;
        script.Ok();
        // Bumps the last digit modulo 10, so the check digit is always wrong. For example, a valid
        // digit 7 becomes 8, and 9 becomes 0.
        const QString errado = ean.left(12) + QString::number((ean.right(1).toInt() + 1) % 10);
        Digita(janela->EdPreCodEANMedicamento, errado);
        EXPECT_EQ(script.Texts(), QStringList {"Código EAN do Medicamento é Inválido."});
        EXPECT_EQ(Foco(), janela->EdPreCodEANMedicamento);
        EXPECT_EQ(janela->EdPreCodEANMedicamento->Text(), errado);
    }
    DialogScript script;
    Digita(janela->EdPreCodEANMedicamento, ean);
    EXPECT_EQ(janela->EdPreMedicamento->Text(), "DIPIRONA 500MG");
    // The register's price lands in the field because the field was still empty (zero) when the
    // EAN was left.
    EXPECT_EQ(janela->EdPrePrecoVenda->Value(), Currency::FromString("12.34"));
    EXPECT_EQ(janela->EdNCM->Text(), "30049099");
    // A price typed first stays.
    Digita(janela->EdPrePrecoVenda, "9,90");
    // The same EAN is left again after the price was typed. The expected 9.90 shows that the
    // lookup does not overwrite a non-zero price.
    Digita(janela->EdPreCodEANMedicamento, ean);
    EXPECT_EQ(janela->EdPrePrecoVenda->Value(), Currency::FromString("9.90"));
    // An empty EAN: no message.
    Digita(janela->EdPreCodEANMedicamento, "");
    EXPECT_TRUE(script.Shown().empty());
}

// Unlike the patient and doctor fields, a CPF that passes the digit check but is not in the seller
// register empties both the seller name and the password.
TEST_F(CounterTest, SellerExitFillsOrEmptiesNameAndPassword)
{
    Vendedor(kCpfVendedor, "JOAO BALCONISTA", "segredo");
    Abre();
    {
        DialogScript script;
        script.Ok();
        // Same first nine digits as kCpfVendedor; only the check digits differ (00 instead of 25).
        Digita(janela->EdCPFVendedor, "52998224700");
        EXPECT_EQ(script.Texts(), QStringList {"CPF do Vendedor é Inválido."});
        EXPECT_EQ(Foco(), janela->EdCPFVendedor);
    }
    DialogScript script;
    Digita(janela->EdCPFVendedor, kCpfVendedor);
    EXPECT_EQ(janela->EdPreNomeVendedor->Text(), "JOAO BALCONISTA");
    EXPECT_EQ(janela->EdSenhaVendedor->Text(), "segredo");
    // A valid CPF taken from the patient constants, which is not in the seller register.
    Digita(janela->EdCPFVendedor, kCpfPaciente);
    EXPECT_EQ(janela->EdPreNomeVendedor->Text(), "");
    EXPECT_EQ(janela->EdSenhaVendedor->Text(), "");
}

// Return acts like Tab: focus moves on and the field's exit fills the patient name.
TEST_F(CounterTest, EnterMovesToTheNextFieldAndRunsTheExit)
{
    Paciente(kCpfPaciente, "MARIA DA SILVA");
    Abre();
    Entra(janela->EdPreCPFPaciente);
    QTest::keyClicks(janela->EdPreCPFPaciente, kCpfPaciente);
    QTest::keyClick(janela->EdPreCPFPaciente, Qt::Key_Return);
    ProcessEvents(1);
    EXPECT_EQ(Foco(), janela->EdPreCRMMedico);
    EXPECT_EQ(janela->EdPreNomePaciente->Text(), "MARIA DA SILVA");
}

// Each find window is scripted to move its table onto a record and return the current result. The
// fields are expected to change only when the result is mrOk.
TEST_F(CounterTest, FindWindowsFillTheFieldsOnlyOnOk)
{
    GravaConfig(QStringLiteral("Produção"), QStringLiteral("N"), kCnpj, 1);
    Paciente(kCpfPaciente2, "ANA SOUZA");
    Paciente(kCpfPaciente, "BRUNO LIMA");
    Medico("4321", "DRA. CLARA", "BA");
    const QString ean = Ean("789100000002");
    Medicamento(ean, "LOSARTANA 50MG", "7.5", "30049069", "1300300");
    Vendedor(kCpfVendedor, "JOAO BALCONISTA", "segredo");
    Abre();
    ModalScript modal;
    // Captured by reference in the handlers below, so changing it later changes what every find
    // window returns.
    int resultado = ui::mrOk;
    // Builds one handler per find window. The table, field and value are captured by copy because
    // escolhe's parameters end when it returns, while resultado is reached by reference.
    auto escolhe = [&](db::TTable *tabela, const QString &campo, const QString &valor) {
        return [&, tabela, campo, valor](ui::TForm &) {
            EXPECT_TRUE(tabela->Locate(campo, valor));
            return resultado;
        };
    };
    // Handlers are keyed by the modal window's class name.
    modal.When("TFrmLocalizarPaciente", escolhe(Dm->TbPacientes, "CPF", kCpfPaciente))
        .When("TFrmLocalizarMedico", escolhe(Dm->TbMedicos, "CRM", "4321"))
        .When("TFrmLocalizarMedicamentos", escolhe(Dm->TbMedicamentos, "EAN", ean))
        .When("TFrmLocalizarVendedor", escolhe(Dm->TbVendedores, "CPF", kCpfVendedor));

    // Cancel: nothing changes.
    resultado = ui::mrCancel;
    // Every find window runs with mrCancel. Locate still moves the register's cursor, yet no field
    // may change.
    for (QToolButton *b : {janela->BtnLocPacientes, janela->SpeedButton1,
             janela->BtnLocMedicamentos, janela->BtnLocVendedor})
        b->click();
    // Makes the counter window active again after the modal find windows, so the focus checks read
    // its own focus widget.
    Ativa();
    EXPECT_EQ(janela->EdPreCPFPaciente->Text(), "");
    EXPECT_EQ(janela->EdPreCRMMedico->Text(), "");
    EXPECT_EQ(janela->EdPreCodEANMedicamento->Text(), "");
    EXPECT_EQ(janela->EdCPFVendedor->Text(), "");

    resultado = ui::mrOk;
    // With mrOk, the patient find fills both the CPF and the name, then puts the focus back on the
    // CPF field.
    janela->BtnLocPacientes->click();
    Ativa();
    EXPECT_EQ(janela->EdPreCPFPaciente->Text(), kCpfPaciente);
    EXPECT_EQ(janela->EdPreNomePaciente->Text(), "BRUNO LIMA");
    EXPECT_EQ(Foco(), janela->EdPreCPFPaciente);

    // The doctor find fills CRM, name and UF, and leaves the focus in the CRM field.
    janela->SpeedButton1->click();
    Ativa();
    EXPECT_EQ(janela->EdPreCRMMedico->Text(), "4321");
    EXPECT_EQ(janela->EdPreNomeMedico->Text(), "DRA. CLARA");
    EXPECT_EQ(janela->EdPreUFMedico->Text(), "BA");
    EXPECT_EQ(Foco(), janela->EdPreCRMMedico);

    // The medicine's price is always overwritten.
    janela->EdPrePrecoVenda->SetText("99,00");
    // With NFC-e "N" the NCM field is disabled, but the find still writes the register's NCM into
    // it.
    janela->BtnLocMedicamentos->click();
    Ativa();
    EXPECT_EQ(janela->EdPreCodEANMedicamento->Text(), ean);
    EXPECT_EQ(janela->EdPreMedicamento->Text(), "LOSARTANA 50MG");
    EXPECT_EQ(janela->EdPrePrecoVenda->Value(), Currency::FromString("7.5"));
    EXPECT_EQ(janela->EdNCM->Text(), "30049069"); // filled although the field is disabled
    EXPECT_EQ(Foco(), janela->EdPreCodEANMedicamento);

    // After the seller find, the focus goes to the password field, which the find has already
    // filled from the register.
    janela->BtnLocVendedor->click();
    Ativa();
    EXPECT_EQ(janela->EdCPFVendedor->Text(), kCpfVendedor);
    EXPECT_EQ(janela->EdPreNomeVendedor->Text(), "JOAO BALCONISTA");
    EXPECT_EQ(janela->EdSenhaVendedor->Text(), "segredo");
    EXPECT_EQ(Foco(), janela->EdSenhaVendedor);

    // The NCM of the look-up goes into the row even in fiscal-printer mode.
    Digita(janela->EdPreDtPrescricao, "05/03/2024");
    Digita(janela->EdPreQtdSol, "1");
    Digita(janela->EdPreQtdPrescrita, "1");
    janela->BtnRegistraItem->click();
    // The price 7.5 appears as 7.50 because Itens formats money with two decimals. The NCM and
    // CEST come from the medicine register.
    EXPECT_EQ(Itens(), QStringList {ean + "|LOSARTANA 50MG|7.50|1|1|||||30049069|1300300"});
}

// Pressing Registrar with fields missing shows one message per press, in a fixed order. Each press
// moves the focus to the failing field and adds no row.
TEST_F(CounterTest, RegistrationChecksTheFieldsInOrder)
{
    Abre();
    const QString ean = Ean("789100000003");
    // Each step holds the expected message, the field that should receive the focus, and a filler
    // that sets just enough text to pass that check. SetText is used so that no field exit runs.
    struct Passo
    {
        QString mensagem;
        QWidget *campo;
        std::function<void()> preenche;
    } passos[] = {
        {"CPF do Paciente é Obrigatório.", janela->EdPreCPFPaciente,
            [&] { janela->EdPreCPFPaciente->SetText(kCpfPaciente); }},
        {"CRM do Médico é Obrigatório.", janela->EdPreCRMMedico,
            [&] { janela->EdPreCRMMedico->SetText("1234"); }},
        {"UF do Médico é Obrigatório.", janela->EdPreUFMedico,
            [&] { janela->EdPreUFMedico->SetText(" "); }}, // blanks are empty too
        {"UF do Médico é Obrigatório.", janela->EdPreUFMedico,
            [&] { janela->EdPreUFMedico->SetText("PR"); }},
        {"Data da Prescrição é Obrigatória.", janela->EdPreDtPrescricao,
            [&] { janela->EdPreDtPrescricao->SetText("31/02/2024"); }},
        // A text that is no date is refused before it reaches the service.
        {"Data da Prescrição é Inválida.", janela->EdPreDtPrescricao,
            [&] { janela->EdPreDtPrescricao->SetText("29/02/2024"); }},
        {"Código de Barras EAN do Medicamento é Obrigatório.", janela->EdPreCodEANMedicamento,
            [&] { janela->EdPreCodEANMedicamento->SetText(ean); }},
        {"Valor de Venda do Medicamento precisa ser maior que Zero.", janela->EdPrePrecoVenda,
            [&] { janela->EdPrePrecoVenda->SetText("-1,00"); }},
        {"Valor de Venda do Medicamento precisa ser maior que Zero.", janela->EdPrePrecoVenda,
            [&] { janela->EdPrePrecoVenda->SetText("3,25"); }},
        {"Qtd. Solicitada do Medicamento é Obrigatória.", janela->EdPreQtdSol,
            [&] { janela->EdPreQtdSol->SetText("30"); }},
        {"Qtd. Diária Prescrita do Medicamento é Obrigatória.", janela->EdPreQtdPrescrita,
            [&] { janela->EdPreQtdPrescrita->SetText("2"); }},
    };
    // The steps run in order, and each filler makes the next press fail on the following check. A
    // repeated message shows that a blank UF and a negative price are still refused.
    for (const Passo &p : passos) {
        SCOPED_TRACE(p.mensagem.toStdString());
        DialogScript script;
        script.Ok();
        // The focus starts on the button, so the later focus check can only pass if the window
        // itself moves the focus to the failing field.
        janela->BtnRegistraItem->setFocus();
        janela->BtnRegistraItem->click();
        EXPECT_EQ(script.Texts(), QStringList {p.mensagem});
        EXPECT_EQ(Foco(), p.campo);
        EXPECT_TRUE(Itens().isEmpty());
        p.preenche();
    }
    // With every field filled, nothing is asked. The row has no name, NCM or CEST because this EAN
    // is not in the register.
    DialogScript script;
    janela->BtnRegistraItem->click();
    EXPECT_TRUE(script.Shown().empty());
    EXPECT_EQ(Itens(), QStringList {ean + "||3.25|30|2||||||"});
}

// Each registered item adds a row and clears the medicine part of the entry. Row codes count from
// 1.
TEST_F(CounterTest, RegisteredItemsGoIntoTheListAndTheEntryIsCleared)
{
    GravaConfig(QStringLiteral("Produção"), QStringLiteral("S"), kCnpj, 1);
    const QString ean1 = Ean("789100000004");
    const QString ean2 = Ean("789100000005");
    Medicamento(ean1, "AMOXICILINA 500MG", "15.9", "30041011", "1300200");
    Abre();
    Cabecalho();
    // The empty price means only the EAN's exit fills it, from the register's 15.9.
    Item(ean1, "", "2", "3");
    // After registering, the medicine fields are empty and the focus is back on the EAN, ready for
    // the next item.
    EXPECT_EQ(janela->EdPreCodEANMedicamento->Text(), "");
    EXPECT_EQ(janela->EdPreMedicamento->Text(), "");
    EXPECT_TRUE(janela->EdPrePrecoVenda->IsEmpty());
    EXPECT_EQ(janela->EdPreQtdSol->Text(), "");
    EXPECT_EQ(janela->EdPreQtdPrescrita->Text(), "");
    EXPECT_EQ(janela->EdNCM->Text(), "");
    EXPECT_EQ(Foco(), janela->EdPreCodEANMedicamento);
    // The same medicine again, then one that is not in the register: it
    // takes no CEST from whatever medicine the register was left on.
    Item(ean1, "", "1", "1");
    // An EAN outside the register, so the price must be typed; name, NCM and CEST stay null in its
    // row.
    Item(ean2, "4,99", "10", "1");
    EXPECT_EQ(Itens(),
        (QStringList {ean1 + "|AMOXICILINA 500MG|15.90|2|3|||||30041011|1300200",
            ean1 + "|AMOXICILINA 500MG|15.90|1|1|||||30041011|1300200",
            ean2 + "||4.99|10|1||||||"}));
    // Codes follow the order of registration: 1, 2, 3 for the three rows, including the repeated
    // medicine.
    EXPECT_EQ(Codigos(), (QList<int> {1, 2, 3}));
    EXPECT_EQ(janela->DbGridMedicamentos->RowCount(), 3);
}

// The settings are written with an empty CNPJ. Each registration asks whether to configure first,
// and the item is registered whatever the answer.
TEST_F(CounterTest, MissingSettingsAreOfferedBeforeRegistering)
{
    GravaConfig(QStringLiteral("Produção"), QStringLiteral("N"), QString(), 1);
    Abre();
    Cabecalho();
    int configuracoes = 0;
    ModalScript modal;
    // Counts the openings of the settings window; returning mrCancel means the settings are not
    // changed.
    modal.When("TFrmConfig", [&](ui::TForm &) {
        ++configuracoes;
        return int(ui::mrCancel);
    });
    {
        DialogScript script;
        // No keeps the settings window closed, and the registration goes on.
        script.No();
        Item(Ean("789100000006"), "1,00", "1", "1");
        EXPECT_EQ(script.Texts(), QStringList {kPerguntaConfig});
        EXPECT_EQ(configuracoes, 0);
    }
    {
        DialogScript script;
        // Yes opens the settings window once; after it is cancelled, the item is still registered.
        script.Yes();
        Item(Ean("789100000007"), "1,00", "1", "1");
        EXPECT_EQ(configuracoes, 1);
    }
    EXPECT_EQ(Itens().size(), 2);
}

// The navigator's delete button asks first. No keeps every row; Yes deletes the current row.
TEST_F(CounterTest, DeletingAnItemAsksFirst)
{
    Abre();
    Cabecalho();
    Item(Ean("789100000008"), "1,00", "1", "1");
    Item(Ean("789100000009"), "2,00", "1", "1");
    // Delete is visible and Insert hidden, so rows can be added only through Registrar.
    QToolButton *apagar = janela->DBNavigator1->Button(ui::nbDelete);
    ASSERT_TRUE(apagar->isVisible());
    EXPECT_FALSE(janela->DBNavigator1->Button(ui::nbInsert)->isVisible());
    {
        DialogScript script;
        script.No();
        apagar->click();
        EXPECT_EQ(script.Texts(), QStringList {"Apagar Registro?"});
        EXPECT_EQ(Itens().size(), 2);
    }
    {
        DialogScript script;
        script.Yes();
        // Moves to the second row so that Yes deletes it. The remaining row must be the first
        // item.
        janela->TbTempMed->Last();
        apagar->click();
        EXPECT_EQ(script.Texts(), QStringList {"Apagar Registro?"});
        ASSERT_EQ(Itens().size(), 1);
        EXPECT_TRUE(Itens().first().startsWith(Ean("789100000008")));
    }
}

// Clearing the items asks first. After Yes the list is empty, and the next item gets code 1 again.
TEST_F(CounterTest, ClearingTheItemsAsksAndRestartsTheRowNumbers)
{
    Abre();
    Cabecalho();
    Item(Ean("789100000010"), "1,00", "1", "1");
    Item(Ean("789100000011"), "1,00", "1", "1");
    {
        DialogScript script;
        script.No();
        janela->BtnLimpaDadosMedic->click();
        EXPECT_EQ(script.Texts(), QStringList {"Apagar todos os Medicamentos Registrados?"});
        EXPECT_EQ(Itens().size(), 2);
    }
    {
        DialogScript script;
        script.Yes();
        janela->BtnLimpaDadosMedic->click();
        EXPECT_TRUE(Itens().isEmpty());
    }
    // A new item after clearing starts at code 1, so the numbering restarts rather than going on
    // from 3.
    Item(Ean("789100000012"), "1,00", "1", "1");
    EXPECT_EQ(Codigos(), QList<int> {1});
}

// Cancel asks first. No changes nothing; Yes empties the header, seller, status, value and item
// list, re-enables the buttons and puts the focus in the patient CPF field.
TEST_F(CounterTest, CancelAsksAndThenClearsEverything)
{
    Vendedor(kCpfVendedor, "JOAO BALCONISTA", "segredo");
    Abre();
    Cabecalho();
    Item(Ean("789100000013"), "1,00", "1", "1");
    VendedorDigitado();
    // Imitates a processed pre-authorisation: status and value set and two buttons disabled. This
    // lets the test check that Cancel undoes each of them.
    janela->EdStatus1PreAut->SetText("00S");
    janela->EdAutVlrPaciente->SetText("1,00");
    janela->BtnProcessaPreAut->setEnabled(false);
    janela->BtnRegistraItem->setEnabled(false);
    {
        DialogScript script;
        script.No();
        janela->BtnCancela->click();
        EXPECT_EQ(script.Texts(), QStringList {"Cancelar Informações e Limpar Dados?"});
        EXPECT_EQ(janela->EdPreCPFPaciente->Text(), kCpfPaciente);
        EXPECT_EQ(Itens().size(), 1);
    }
    DialogScript script;
    script.Yes();
    janela->BtnCancela->click();
    // Every listed text field must be empty; the object name in the failure output tells which
    // field kept text.
    for (ui::TEdit *e :
        std::initializer_list<ui::TEdit *> {janela->EdPreCPFPaciente, janela->EdPreCRMMedico,
            janela->EdPreUFMedico, janela->EdPreNomeMedico, janela->EdCPFVendedor,
            janela->EdSenhaVendedor, janela->EdPreNomeVendedor, janela->EdStatus1PreAut})
        EXPECT_EQ(e->Text(), "") << e->objectName().toStdString();
    EXPECT_EQ(janela->EdPreDtPrescricao->Text(), "");
    // The value field is numeric, so it is checked with IsEmpty rather than by its text.
    EXPECT_TRUE(janela->EdAutVlrPaciente->IsEmpty());
    EXPECT_TRUE(Itens().isEmpty());
    // All five buttons must be enabled again, including the two that were disabled above.
    for (QPushButton *b : {janela->BtnProcessaPreAut, janela->BtnRegistraItem,
             janela->BtnLimpaDadosMedic, janela->BtnAutConfirma, janela->BtnCancela})
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_EQ(Foco(), janela->EdPreCPFPaciente);
}

// The close button ends the modal window with mrCancel.
TEST_F(CounterTest, CloseButtonEndsTheWindowWithCancel)
{
    ModalScript modal;
    // Runs while the window itself is modal: it clicks the close button and processes events. The
    // mrCancel expected below is the window's result after that click.
    modal.When("TFrmFarmaciaPopular", [](ui::TForm &f) {
        static_cast<TFrmFarmaciaPopular &>(f).BitBtn1->click();
        ProcessEvents();
        return int(ui::mrNone);
    });
    EXPECT_EQ(janela->ShowModal(), ui::mrCancel);
}
