// The settings window on the real settings record: the show rules of every
// list, what a save writes back, ENV.INI on every close, OK ending the
// program, the payment-form and certificate buttons.
#include "records/Config.h"
#include "platform/nfe/CertStore.h"
#include "platform/ui/Edit.h"
#include "shell/VekEnterTab.h"
#include "tests/fakes/FakeECF.h"
#include "tests/fakes/TestPki.h"
#include "tests/records/RecordsFixture.h"
#include "tests/support/Pixels.h"

#include <QDir>
#include <QTableWidget>

using namespace records_test;
using namespace testing_support;

namespace {

// The message every save through OK is expected to show, alone, in the tests that press OK and
// save.
const QString kReinicie
    = QStringLiteral("Reinicie o Programa para que as configurações entrem em vigor.");

// Replaces TFrmConfig's two static list providers with lambdas that return this fixture's own
// lists, so each test decides which printers and ports exist. The previous providers are kept so
// they can be put back.
class ConfigTest : public RecordsTest
{
protected:
    // Order matters: the base fixture is set up first, and each provider is saved before it is
    // overwritten. The window is created only after both lambdas are in place.
    void SetUp() override
    {
        RecordsTest::SetUp();
        impressorasAntes = TFrmConfig::ImpressorasInstaladas;
        // The lambda returns the list as it is at call time, not at SetUp. A test can therefore
        // change impressoras between two shows and see the change.
        TFrmConfig::ImpressorasInstaladas = [this] { return impressoras; };
        portasAntes = TFrmConfig::PortasInstaladas;
        TFrmConfig::PortasInstaladas = [this] { return portas; };
        Cria(FrmConfig);
    }
    // Both providers are restored before the base teardown, because the lambdas capture this and
    // must not outlive the fixture.
    void TearDown() override
    {
        TFrmConfig::ImpressorasInstaladas = impressorasAntes;
        TFrmConfig::PortasInstaladas = portasAntes;
        RecordsTest::TearDown();
    }

    // Shows the window as the menu does; `operador` acts while it is shown.
    int Mostra(std::function<void(TFrmConfig &)> operador)
    {
        // The handler for the TFrmConfig class activates the shown window and runs the operator
        // inside the modal loop. It returns mrNone rather than a result of its own, so ShowModal's
        // value comes from what the operator did: the cancel test gets mrCancel after Cancel.
        ModalScript modal;
        modal.When(QStringLiteral("TFrmConfig"), [&](ui::TForm &f) {
            Ativa(&f);
            operador(static_cast<TFrmConfig &>(f));
            return int(ui::mrNone);
        });
        return FrmConfig->ShowModal();
    }

    // Reads a key of the EnviaSMS section of ENV.INI. The default "<ausente>" tells a missing key
    // from one written empty, so an expected QString() means the key exists with no value.
    QString Env(const QString &chave) const
    {
        return sys::TIniFile(ArquivoEnv())
            .ReadString(QStringLiteral("EnviaSMS"), chave, QStringLiteral("<ausente>"));
    }

    // The installed printers the provider reports; tests fill it before the show.
    QStringList impressoras;
    std::function<QStringList()> impressorasAntes;
    // The ports the provider reports, listed after the fixed COM entries.
    QStringList portas;
    std::function<QStringList()> portasAntes;
};

// What the lists show after a show.
struct Listas
{
    // One member per list, filled in the same order as listas' brace list.
    QString ambiente, escanear, ecf, porta, baud, layout, versaoWS, ambienteNFCe;
    // Whether the electronic-receipt checkbox is ticked.
    bool nfce;
};

// Aggregate initialisation fills the members by position, so the brace order here must follow the
// member order of Listas.
Listas listas(const TFrmConfig &f)
{
    return {f.CbAmbiente->currentText(), f.cbEscanear_Receita->currentText(),
        f.CbECF->currentText(), f.CbPortaECF->currentText(), f.CbBaudRate->currentText(),
        f.CbVersaoLayoutNFe->currentText(), f.CbVersaoWS->currentText(),
        f.CbAmbienteNFCe->currentText(), f.chkNFCe->isChecked()};
}

} // namespace

// The show rules and the save at once, case by case.
TEST_F(ConfigTest, ShowRulesAndImmediateSave)
{
    struct Caso
    {
        const char *nome;
        // With an empty list nothing is written, and the window must make the record itself.
        QList<QPair<QString, QVariant>> registro; // empty: no record at all
        Listas mostra;
        // Only the listed fields are checked, each compared as text.
        QList<QPair<QString, QString>> gravado; // fields after OK at once
    };
    // Traces: a lower-case "s" shows "Sim" and saves "S" for scanning, but leaves the checkbox
    // clear and saves "N". Only "S" ticks it. An unknown Versao_WS "5.0", baud 19200 and layout
    // "xyz" show 3.3, 115200 and ve400, while a missing value shows 4.0, 9600 and ve310. "ELGIN"
    // does not match "Elgin", so the model shows empty and saves "". Environments must match case
    // and accents exactly or show empty.
    const std::vector<Caso> casos = {
        {"fresh record", {}, {"", "Não", "", "", "9600", "ve310", "4.0", "", false},
            {{"Ambiente", ""}, {"Escanear_Receita", "N"}, {"Imprimir_Cupom_Eletronico", "N"},
                {"Baud_Rate_ECF", "9600"}, {"Versao_Layout_NFe", "ve310"}, {"Versao_WS", "4.0"},
                {"Modelo_ECF", ""}, {"Porta_ECF", ""}, {"Ambiente_NFCe", ""}, {"NOTA_NFCE", ""}}},
        {"lower-case yes values", {{"Escanear_Receita", "s"}, {"Imprimir_Cupom_Eletronico", "s"}},
            {"", "Sim", "", "", "9600", "ve310", "4.0", "", false},
            {{"Escanear_Receita", "S"}, {"Imprimir_Cupom_Eletronico", "N"}}},
        {"upper-case yes values", {{"Escanear_Receita", "S"}, {"Imprimir_Cupom_Eletronico", "S"}},
            {"", "Sim", "", "", "9600", "ve310", "4.0", "", true},
            {{"Escanear_Receita", "S"}, {"Imprimir_Cupom_Eletronico", "S"}}},
        // A port that is not in the list was typed: it is shown and kept.
        {"model in capitals", {{"Modelo_ECF", "ELGIN"}, {"Porta_ECF", "com2"}},
            {"", "Não", "", "com2", "9600", "ve310", "4.0", "", false},
            {{"Modelo_ECF", ""}, {"Porta_ECF", "com2"}}},
        {"text printer on a typed file", {{"Modelo_ECF", "Não Fiscal"}, {"Porta_ECF", "CUPOM.TXT"}},
            {"", "Não", "Não Fiscal", "CUPOM.TXT", "9600", "ve310", "4.0", "", false},
            {{"Modelo_ECF", "Não Fiscal"}, {"Porta_ECF", "CUPOM.TXT"}}},
        {"known model and port",
            {{"Modelo_ECF", "Elgin"}, {"Porta_ECF", "COM3"}, {"Baud_Rate_ECF", 115200}},
            {"", "Não", "Elgin", "COM3", "115200", "ve310", "4.0", "", false},
            {{"Modelo_ECF", "Elgin"}, {"Porta_ECF", "COM3"}, {"Baud_Rate_ECF", "115200"}}},
        {"unknown service version and odd baud",
            {{"Versao_WS", "5.0"}, {"Baud_Rate_ECF", 19200}, {"Versao_Layout_NFe", "xyz"}},
            {"", "Não", "", "", "115200", "ve400", "3.3", "", false},
            {{"Versao_WS", "3.3"}, {"Baud_Rate_ECF", "115200"}, {"Versao_Layout_NFe", "ve400"}}},
        {"stored versions kept",
            {{"Versao_WS", "3.3"}, {"Baud_Rate_ECF", 9600}, {"Versao_Layout_NFe", "ve400"}},
            {"", "Não", "", "", "9600", "ve400", "3.3", "", false},
            {{"Versao_WS", "3.3"}, {"Baud_Rate_ECF", "9600"}, {"Versao_Layout_NFe", "ve400"}}},
        {"environments exact", {{"Ambiente", "Produção"}, {"Ambiente_NFCe", "Homologação"}},
            {"Produção", "Não", "", "", "9600", "ve310", "4.0", "Homologação", false},
            {{"Ambiente", "Produção"}, {"Ambiente_NFCe", "Homologação"}}},
        {"environments not exact", {{"Ambiente", "producao"}, {"Ambiente_NFCe", "PRODUÇÃO"}},
            {"", "Não", "", "", "9600", "ve310", "4.0", "", false},
            {{"Ambiente", ""}, {"Ambiente_NFCe", ""}}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // Each case on its own record, in a window never shown before.
        Dm->TbConfig->First();
        // Deletes until the table is empty, so no record from an earlier case reaches this one.
        while (!Dm->TbConfig->IsEmpty())
            Dm->TbConfig->Delete();
        // The fresh-record case skips this, and RecordCount must still be 1 after OK.
        if (!c.registro.isEmpty())
            Config(c.registro);
        janelas.clear();
        Cria(FrmConfig);

        DialogScript script;
        script.Ok(); // the restart message
        Listas vistas;
        // The lists are read before OK is clicked, so they hold what the show put there, not what
        // the save left.
        Mostra([&](TFrmConfig &f) {
            vistas = listas(f);
            f.BtnOK->click();
        });
        EXPECT_EQ(vistas.ambiente, c.mostra.ambiente);
        EXPECT_EQ(vistas.escanear, c.mostra.escanear);
        EXPECT_EQ(vistas.ecf, c.mostra.ecf);
        EXPECT_EQ(vistas.porta, c.mostra.porta);
        EXPECT_EQ(vistas.baud, c.mostra.baud);
        EXPECT_EQ(vistas.layout, c.mostra.layout);
        EXPECT_EQ(vistas.versaoWS, c.mostra.versaoWS);
        EXPECT_EQ(vistas.ambienteNFCe, c.mostra.ambienteNFCe);
        EXPECT_EQ(vistas.nfce, c.mostra.nfce);
        // Exactly one message, the restart one, for every case.
        EXPECT_EQ(script.Texts(), QStringList {kReinicie});
        EXPECT_EQ(Dm->TbConfig->RecordCount(), 1);
        // Baud 115200 is stored as an integer and read back as the text "115200".
        for (const auto &[campo, valor] : c.gravado)
            EXPECT_EQ(Campo(campo), valor) << campo.toStdString();
    }
}

TEST_F(ConfigTest, EveryTextFieldIsShownAndSavedBackUnchanged)
{
    // The stored printer "Impressora Removida" is deliberately left out of this list.
    impressoras = {QStringLiteral("Bobina 80mm"), QStringLiteral("Laser Escritório")};
    // NOTA_NFCE and Controle_Interno_FP are integers here; the final loop compares them through
    // toString as "1234" and "77".
    const QList<QPair<QString, QVariant>> registro = {{"CNPJ_Farmacia", kCnpj},
        {"Razao_Social_Farmacia", "Farmácia São João Ltda"}, {"Nome_Fantasia", "Drogaria João"},
        {"Responsavel_Legal", "José da Silva"}, {"Usuario_FP", "12345678"}, {"Senha_FP", "s3nh@"},
        {"Forma_PG_ECF", "07"}, {"Mensagem_Cupom", "Obrigado pela preferência!"},
        {"NUMSERIE_CERTIFICADO", "01AB23"}, {"SENHA_CERTIFICADO", "certpass"}, {"SERIE_NFCE", "1"},
        {"NOTA_NFCE", 1234}, {"IMPRESSORA_CUPOM", "Impressora Removida"}, {"ID_CSC", "000001"},
        {"CSC", "ABCDEF-123456"}, {"UsuarioSMS", "sms.user"}, {"SenhaSMS", "smspass"},
        {"CNPJ_NFCe", "11444777000161"},
        // Fields this window does not show stay as they were.
        {"Controle_Interno_FP", 77}, {"IE", "123456789"}, {"Cod_IBGE", "4314902"}};
    Config(registro);

    DialogScript script;
    script.Ok();
    QStringList itens;
    Mostra([&](TFrmConfig &f) {
        EXPECT_EQ(f.EdCNPJ->Text(), kCnpj);
        // Text gives the stored value, while EditText carries the mask's punctuation.
        EXPECT_EQ(f.EdCNPJ->EditText(), QStringLiteral("11.222.333/0001-81"));
        EXPECT_EQ(f.EdtNOTA_NFCE->Text(), QStringLiteral("1234"));
        // The certificate password is shown only as echo dots.
        EXPECT_EQ(f.EdtSenhaCertificado->echoMode(), QLineEdit::Password);
        for (int i = 0; i < f.CbImpressoraCupom->count(); ++i)
            itens << f.CbImpressoraCupom->itemText(i);
        // A printer no longer installed is still shown as stored.
        EXPECT_EQ(f.CbImpressoraCupom->currentText(), QStringLiteral("Impressora Removida"));
        f.BtnOK->click();
    });
    // The item list equals the installed printers exactly: the stored name is shown as current
    // text but not added as an item.
    EXPECT_EQ(itens, impressoras);
    // Fields the window does not show, such as IE and Cod_IBGE, must also come back unchanged.
    for (const auto &[campo, valor] : registro)
        EXPECT_EQ(Campo(campo), valor.toString()) << campo.toStdString();
}

// Every text typed longer than its field keeps exactly the field's width,
// on screen and in the record: letters and digits lie beyond the cut.
TEST_F(ConfigTest, TypedTextsKeepTheirFieldsWidth)
{
    struct Caso
    {
        // The record field name, also used as the trace label.
        const char *campo;
        // The number of characters the field keeps.
        int largura;
        // Fetches the edit from the shown window, since the widgets are reached through the window
        // passed to the operator.
        std::function<QLineEdit *(TFrmConfig &)> edit;
    };
    const Caso casos[] = {
        {"Razao_Social_Farmacia", 65, [](TFrmConfig &f) { return f.EdRazaoSocial; }},
        {"Nome_Fantasia", 65, [](TFrmConfig &f) { return f.EdNomeFantasia; }},
        {"Responsavel_Legal", 65, [](TFrmConfig &f) { return f.EdRespLegal; }},
        {"Senha_FP", 8, [](TFrmConfig &f) { return f.EdSenhaFP; }},
        {"Mensagem_Cupom", 48, [](TFrmConfig &f) { return f.EdMensagemCupom; }},
        {"NUMSERIE_CERTIFICADO", 100, [](TFrmConfig &f) { return f.EdNUMSERIE_CERTIFICADO; }},
        {"SENHA_CERTIFICADO", 15, [](TFrmConfig &f) { return f.EdtSenhaCertificado; }},
        {"SERIE_NFCE", 5, [](TFrmConfig &f) { return f.EdSERIE_NFCE; }},
        {"IMPRESSORA_CUPOM", 100, [](TFrmConfig &f) { return f.CbImpressoraCupom->lineEdit(); }},
        {"ID_CSC", 10, [](TFrmConfig &f) { return f.EdID_CSC; }},
        {"CSC", 100, [](TFrmConfig &f) { return f.EdCSC; }},
        {"UsuarioSMS", 10, [](TFrmConfig &f) { return f.edUsuarioSMS; }},
        {"SenhaSMS", 20, [](TFrmConfig &f) { return f.edSenhaSMS; }},
    };
    QStringList naTela;
    DialogScript script;
    script.Ok();
    Mostra([&](TFrmConfig &f) {
        Digita(f.EdCNPJ, kCnpj);
        for (const Caso &c : casos) {
            // Six characters past the width. The checks below hold only if TextoLongo(n) is the
            // first n characters of TextoLongo(n + 6).
            Digita(c.edit(f), TextoLongo(c.largura + 6));
            // Read back right after typing, before OK, to see the cut on screen.
            naTela << c.edit(f)->text();
        }
        // The note number: the eleven digits kept are 42, the cut-off ones
        // would make it 429... or 4.
        Digita(f.EdtNOTA_NFCE, QStringLiteral("00000000042999"));
        naTela << f.EdtNOTA_NFCE->Text();
        f.BtnOK->click();
    });
    EXPECT_EQ(script.Texts(), QStringList {kReinicie});
    // ASSERT stops before naTela is indexed past its end.
    ASSERT_EQ(naTela.size(), int(std::size(casos)) + 1);
    for (int i = 0; i < int(std::size(casos)); ++i) {
        SCOPED_TRACE(casos[i].campo);
        EXPECT_EQ(naTela[i], TextoLongo(casos[i].largura));
        EXPECT_EQ(Campo(QLatin1String(casos[i].campo)), TextoLongo(casos[i].largura));
    }
    EXPECT_EQ(naTela.last(), QStringLiteral("00000000042"));
    EXPECT_EQ(Campo("NOTA_NFCE"), QStringLiteral("42"));
}

// A printer port typed longer than its field keeps the field's 20
// characters, on screen and in the record.
TEST_F(ConfigTest, TypedPortKeepsItsFieldsWidth)
{
    // Forty characters long, so the 20 kept are "/dev/serial/by-id/us".
    const QString porta = QStringLiteral("/dev/serial/by-id/usb-PRINTER_0123456789");
    QString naTela;
    DialogScript script;
    script.Ok();
    Mostra([&](TFrmConfig &f) {
        Digita(f.EdCNPJ, kCnpj);
        // The text printer is picked first, as in the test that saves a typed port.
        f.CbECF->setCurrentIndex(f.CbECF->findText(QStringLiteral("Não Fiscal")));
        f.CbPortaECF->setFocus();
        // Selecting all makes the typed characters replace the current text rather than add to it.
        f.CbPortaECF->lineEdit()->selectAll();
        // Typed key by key into the combo's own line edit, as the operator would type it.
        QTest::keyClicks(f.CbPortaECF->lineEdit(), porta);
        naTela = f.CbPortaECF->currentText();
        f.BtnOK->click();
    });
    EXPECT_EQ(script.Texts(), QStringList {kReinicie});
    EXPECT_EQ(naTela, porta.left(20));
    EXPECT_EQ(Campo("Porta_ECF"), porta.left(20));
}

TEST_F(ConfigTest, PrinterListIsReadAgainAtEveryShow)
{
    impressoras = {QStringLiteral("A"), QStringLiteral("B")};
    QStringList primeira, segunda;
    // Copies every item, then cancels, so no save and no restart message happen between the two
    // shows.
    auto le = [](TFrmConfig &f, QStringList &lista) {
        for (int i = 0; i < f.CbImpressoraCupom->count(); ++i)
            lista << f.CbImpressoraCupom->itemText(i);
        f.BtnCancelar->click();
    };
    Mostra([&](TFrmConfig &f) { le(f, primeira); });
    // Changed between shows; the second show must ask the provider again and list C.
    impressoras << QStringLiteral("C");
    Mostra([&](TFrmConfig &f) { le(f, segunda); });
    EXPECT_EQ(primeira, (QStringList {"A", "B"}));
    EXPECT_EQ(segunda, (QStringList {"A", "B", "C"}));
}

TEST_F(ConfigTest, TypedValuesAreSavedAndOkWritesEnvIniAndEndsTheProgram)
{
    DialogScript script;
    script.Ok();
    Mostra([&](TFrmConfig &f) {
        Digita(f.EdCNPJ, kCnpj);
        Digita(f.EdRazaoSocial, QStringLiteral("Nova Razão"));
        // Index 1 is "Produção", as the record check below shows.
        f.CbAmbiente->setCurrentIndex(1);
        f.CbECF->setCurrentIndex(f.CbECF->findText(QStringLiteral("Daruma")));
        f.CbPortaECF->setCurrentIndex(f.CbPortaECF->findText(QStringLiteral("COM9")));
        // A ticked box is saved as "S".
        f.chkNFCe->setChecked(true);
        Digita(f.EdtNOTA_NFCE, QStringLiteral("501"));
        // A printer that is not in the list, set as edit text, is saved as written.
        f.CbImpressoraCupom->setEditText(QStringLiteral("Térmica"));
        Digita(f.edUsuarioSMS, QStringLiteral("usuario1"));
        Digita(f.edSenhaSMS, QStringLiteral("segredo"));
        f.BtnOK->click();
        // Checked inside the operator: the end of the program is counted during the click itself,
        // before ShowModal returns.
        EXPECT_EQ(encerramentos, 1);
    });
    EXPECT_EQ(script.Texts(), QStringList {kReinicie});
    EXPECT_EQ(Campo("CNPJ_Farmacia"), kCnpj);
    EXPECT_EQ(Campo("Razao_Social_Farmacia"), QStringLiteral("Nova Razão"));
    EXPECT_EQ(Campo("Ambiente"), QStringLiteral("Produção"));
    EXPECT_EQ(Campo("Modelo_ECF"), QStringLiteral("Daruma"));
    EXPECT_EQ(Campo("Porta_ECF"), QStringLiteral("COM9"));
    EXPECT_EQ(Campo("Imprimir_Cupom_Eletronico"), QStringLiteral("S"));
    EXPECT_EQ(Campo("NOTA_NFCE"), QStringLiteral("501"));
    EXPECT_EQ(Campo("IMPRESSORA_CUPOM"), QStringLiteral("Térmica"));
    EXPECT_EQ(Campo("UsuarioSMS"), QStringLiteral("usuario1"));
    // The SMS user and password typed are written into the EnviaSMS section of ENV.INI as well as
    // into the record.
    EXPECT_EQ(Env("Usuario"), QStringLiteral("usuario1"));
    EXPECT_EQ(Env("Senha"), QStringLiteral("segredo"));
    EXPECT_EQ(encerramentos, 1);
    // The window leaves the data module's ENV.INI object released once it has written.
    EXPECT_EQ(Dm->IniEnv, nullptr); // released after the writes
}

TEST_F(ConfigTest, CancelWritesTheRecordsSmsCredentialsIntoEnvIniAndNothingElse)
{
    Config({{"UsuarioSMS", "gravado"}, {"SenhaSMS", "senhaGravada"}, {"Nome_Fantasia", "ANTES"}});
    // ENV.INI starts with a user that differs from the record's. This lets the test tell the value
    // read at show ("outro") from the value written at close ("gravado").
    sys::TIniFile(ArquivoEnv()).WriteString("EnviaSMS", "Usuario", "outro");
    // A key the window must not touch: its value must survive the close.
    sys::TIniFile(ArquivoEnv()).WriteString("EnviaSMS", "Mensagem", "texto guardado");

    QString usuarioLido;
    const int r = Mostra([&](TFrmConfig &f) {
        // Read while the window is shown, after the show has loaded it from ENV.INI.
        usuarioLido = Dm->mUsuario;
        Digita(f.EdNomeFantasia, QStringLiteral("DEPOIS"));
        f.BtnCancelar->click();
    });
    EXPECT_EQ(r, ui::mrCancel);
    EXPECT_EQ(usuarioLido, QStringLiteral("outro")); // read from ENV.INI at show
    EXPECT_EQ(Env("Usuario"), QStringLiteral("gravado"));
    EXPECT_EQ(Env("Senha"), QStringLiteral("senhaGravada"));
    EXPECT_EQ(sys::TIniFile(ArquivoEnv()).ReadString("EnviaSMS", "Mensagem"),
        QStringLiteral("texto guardado"));
    // Cancel discards the name typed during the show.
    EXPECT_EQ(Campo("Nome_Fantasia"), QStringLiteral("ANTES"));
    EXPECT_EQ(encerramentos, 0);

    // Esc closes the same way, with empty credentials too.
    Config({{"UsuarioSMS", QVariant()}, {"SenhaSMS", QVariant()}});
    // Escape on the CNPJ edit closes the window like Cancel.
    Mostra([&](TFrmConfig &f) { QTest::keyClick(f.EdCNPJ, Qt::Key_Escape); });
    EXPECT_EQ(Env("Usuario"), QString());
    EXPECT_EQ(Env("Senha"), QString());
}

TEST_F(ConfigTest, NfceNumberThatIsNotAnIntegerSavesNothing)
{
    // Known starting values, so the test can prove that nothing of the failed save was written.
    Config({{"NOTA_NFCE", 10}, {"Nome_Fantasia", "ANTES"}});
    DialogScript script;
    script.Ok(); // the error box
    bool visivel = false;
    Mostra([&](TFrmConfig &f) {
        Digita(f.EdNomeFantasia, QStringLiteral("DEPOIS"));
        // "12a" is not an integer.
        Digita(f.EdtNOTA_NFCE, QStringLiteral("12a"));
        f.BtnOK->click();
        // Read right after OK: the window must still be open after the error box.
        visivel = f.isVisible();
        // Cancel closes it, since OK did not.
        f.BtnCancelar->click();
    });
    EXPECT_TRUE(visivel);
    // Only the error box is shown; the restart message never comes.
    EXPECT_EQ(script.Texts(),
        QStringList {"\"12a\" não é um número inteiro válido para o Número Nota NFC-e."});
    // The table is back in browse state, with no edit left pending.
    EXPECT_EQ(Dm->TbConfig->State(), db::dsBrowse);
    EXPECT_EQ(Campo("Nome_Fantasia"), QStringLiteral("ANTES"));
    EXPECT_EQ(Campo("NOTA_NFCE"), QStringLiteral("10"));
    EXPECT_EQ(encerramentos, 0);
}

TEST_F(ConfigTest, PaymentFormButtonSavesShowsTheProgrammingWindowAndOffersXReading)
{
    // The programming window must exist for its modal hook to run.
    Cria(FrmProgFormaPG);
    int programacoes = 0;
    DialogScript script;
    // Answers No to the X-reading question.
    script.No();
    Mostra([&](TFrmConfig &f) {
        // Counts each show of the programming window and closes it with mrCancel at once.
        ui::SetModalHook(QStringLiteral("TFrmProgFormaPG"), [&](ui::TForm &) {
            ++programacoes;
            return int(ui::mrCancel);
        });
        Digita(f.EdCodFP, QStringLiteral("05"));
        f.BitBtn1->click();
        // The settings window stays open after the button.
        EXPECT_TRUE(f.isVisible());
        f.BtnCancelar->click();
    });
    EXPECT_EQ(programacoes, 1);
    EXPECT_EQ(script.Texts(),
        QStringList {"Imprimir Leitura X para verificar as novas configurações na ECF?"});
    // The question offers Yes and No.
    EXPECT_EQ(script.Last().buttons, unsigned(ui::btYes | ui::btNo));
    // The code is saved by the button itself, and the only message is the question.
    EXPECT_EQ(Campo("Forma_PG_ECF"), QStringLiteral("05")); // saved without the restart message
    EXPECT_EQ(encerramentos, 0);
}

TEST_F(ConfigTest, XReadingOnYesUsesTheSettingsJustSaved)
{
    Cria(FrmProgFormaPG);
    // The fake is attached to the data module's ECF object and records each operation made on it.
    FakeECF impressora(*Dm->ECF);
    DialogScript script;
    // Answers Yes, so the X reading runs.
    script.Yes();
    Mostra([&](TFrmConfig &f) {
        ui::SetModalHook(
            QStringLiteral("TFrmProgFormaPG"), [](ui::TForm &) { return int(ui::mrCancel); });
        // Model and port are changed but never confirmed with OK. The button's own save must still
        // carry them into the reading.
        f.CbECF->setCurrentIndex(f.CbECF->findText(QStringLiteral("Epson")));
        f.CbPortaECF->setCurrentIndex(f.CbPortaECF->findText(QStringLiteral("COM4")));
        f.BitBtn1->click();
        f.BtnCancelar->click();
    });
    // The printer is activated, read and deactivated, in that order.
    EXPECT_EQ(impressora.Operacoes(), (QStringList {"Ativar", "LeituraX", "Desativar"}));
    // ASSERT keeps the index below in range.
    ASSERT_EQ(impressora.Script().modelos.size(), 1);
    EXPECT_EQ(impressora.Script().modelos.at(0), ecf::ecfEpson);
    EXPECT_EQ(impressora.Script().conexoes.at(0).Porta, QStringLiteral("COM4"));
    // The port is released again once the reading ends.
    EXPECT_TRUE(impressora.PortaLivre());
    EXPECT_EQ(Campo("Modelo_ECF"), QStringLiteral("Epson"));
}

TEST_F(ConfigTest, XReadingFailureReachesTheDefaultErrorBox)
{
    Cria(FrmProgFormaPG);
    FakeECF impressora(*Dm->ECF);
    // The fake fails the X reading with this message.
    impressora.FalhaEm(QStringLiteral("LeituraX"), QStringLiteral("Impressora sem papel."));
    DialogScript script;
    // Yes to the question, then OK to the error box that follows.
    script.Yes().Ok();
    Mostra([&](TFrmConfig &f) {
        ui::SetModalHook(
            QStringLiteral("TFrmProgFormaPG"), [](ui::TForm &) { return int(ui::mrCancel); });
        // Index 0 is "Bematech", the first model in the list.
        f.CbECF->setCurrentIndex(0);
        f.BitBtn1->click();
        EXPECT_TRUE(f.isVisible());
        f.BtnCancelar->click();
    });
    // The question and the error message, in that order.
    ASSERT_EQ(script.Texts().size(), 2);
    EXPECT_EQ(script.Texts().at(1), QStringLiteral("Impressora sem papel."));
    EXPECT_EQ(encerramentos, 0);
}

TEST_F(ConfigTest, CertificateButtonPutsThePickedSerialNumber)
{
    // Two certificates in the store beside the program.
    auto ca = MakeTestCA(QStringLiteral("AC Teste"));
    // The two serials, 0x1A2B3C and 0x4D5E6F, are what the picker shows in hex, and the second is
    // expected as "4D5E6F".
    TestCertOptions o1;
    o1.commonName = QStringLiteral("FARMACIA UM:11222333000181");
    o1.serial = 0x1A2B3C;
    TestCertOptions o2;
    o2.commonName = QStringLiteral("FARMACIA DOIS:11444777000161");
    o2.serial = 0x4D5E6F;
    auto c1 = MakeTestCert(*ca, o1);
    auto c2 = MakeTestCert(*ca, o2);
    // The certificate files go in a Certificados folder under the test folder.
    QDir().mkpath(pasta.File(QStringLiteral("Certificados")));
    // Both files use the same password as the one stored in the record below.
    ASSERT_TRUE(WriteFile(pasta.File(QStringLiteral("Certificados/um.pfx")),
        MakePkcs12(*c1, ca.get(), QStringLiteral("1234"))));
    ASSERT_TRUE(WriteFile(pasta.File(QStringLiteral("Certificados/dois.pfx")),
        MakePkcs12(*c2, ca.get(), QStringLiteral("1234"))));
    Config({{"NUMSERIE_CERTIFICADO", "ANTIGO"}, {"SENHA_CERTIFICADO", "1234"}});

    QString escolhido, cancelado;
    Mostra([&](TFrmConfig &f) {
        // Selects the row whose column 1 holds the second certificate's serial and clicks OK.
        // Returning mrNone leaves the result to the picker's own OK.
        ui::SetModalHook(QStringLiteral("nfe::TFrmSelecionarCertificado"), [&](ui::TForm &p) {
            auto &picker = static_cast<nfe::TFrmSelecionarCertificado &>(p);
            for (int row = 0; row < picker.GridCertificados->rowCount(); ++row)
                if (picker.GridCertificados->item(row, 1)->text() == c2->SerialHex())
                    picker.GridCertificados->selectRow(row);
            picker.BtnOK->click();
            return int(ui::mrNone);
        });
        f.btnBtCertificado->click();
        escolhido = f.EdNUMSERIE_CERTIFICADO->Text();

        // The second hook cancels the picker without choosing.
        ui::SetModalHook(QStringLiteral("nfe::TFrmSelecionarCertificado"),
            [&](ui::TForm &) { return int(ui::mrCancel); });
        f.btnBtCertificado->click();
        // After a cancelled pick, the serial field is empty.
        cancelado = f.EdNUMSERIE_CERTIFICADO->Text();
        // The chosen serial is put back, so the record saved by OK holds the pick.
        f.EdNUMSERIE_CERTIFICADO->SetText(escolhido);
        // Set up only now, so it answers just the restart message of this OK.
        DialogScript script;
        script.Ok();
        f.BtnOK->click();
    });
    EXPECT_EQ(escolhido, QStringLiteral("4D5E6F"));
    EXPECT_EQ(cancelado, QString()); // the picker cancelled gives an empty number
    EXPECT_EQ(Campo("NUMSERIE_CERTIFICADO"), QStringLiteral("4D5E6F"));
}

TEST_F(ConfigTest, EnterMovesBetweenEditsButNotFromTheCheckBox)
{
    Mostra([&](TFrmConfig &f) {
        // The window's Enter-as-Tab component is switched on.
        EXPECT_EQ(f.VekEnterTab1->EnterAsTab(), true);
        Entra(f.EdCNPJ);
        QTest::keyClick(f.EdCNPJ, Qt::Key_Return);
        // Pending events are processed before the focus is read.
        ProcessEvents(1);
        EXPECT_EQ(f.focusWidget(), f.EdRazaoSocial);

        Entra(f.chkNFCe);
        const bool marca = f.chkNFCe->isChecked();
        // Return on the checkbox must neither move the focus nor toggle the box.
        QTest::keyClick(f.chkNFCe, Qt::Key_Return);
        ProcessEvents(1);
        EXPECT_EQ(f.focusWidget(), f.chkNFCe);
        EXPECT_EQ(f.chkNFCe->isChecked(), marca);
        // Tab from the checkbox reaches the certificate serial edit.
        QTest::keyClick(f.chkNFCe, Qt::Key_Tab);
        ProcessEvents(1);
        EXPECT_EQ(f.focusWidget(), f.EdNUMSERIE_CERTIFICADO);

        // The payment-form button is not a tab stop.
        Entra(f.EdCodFP);
        // Tab from the payment-form code skips the button and lands on the coupon message.
        QTest::keyClick(f.EdCodFP, Qt::Key_Tab);
        ProcessEvents(1);
        EXPECT_EQ(f.focusWidget(), f.EdMensagemCupom);
        f.BtnCancelar->click();
    });
}

TEST_F(ConfigTest, WindowPng)
{
    impressoras = {QStringLiteral("Bobina 80mm")};
    Config({{"CNPJ_Farmacia", kCnpj}, {"Razao_Social_Farmacia", "FARMÁCIA EXEMPLO LTDA"},
        {"Ambiente", "Homologação"}, {"Modelo_ECF", "Bematech"}, {"Porta_ECF", "COM1"},
        {"Imprimir_Cupom_Eletronico", "S"}, {"IMPRESSORA_CUPOM", "Bobina 80mm"}});
    Mostra([&](TFrmConfig &f) {
        // Events are processed before the capture.
        ProcessEvents();
        const QImage image = ReadPicture(SaveWindowPng(&f, QStringLiteral("TFrmConfig")));
        // The saved picture covers exactly the window.
        ASSERT_EQ(image.size(), f.size());

        // The five groups from top to bottom, each title drawn at its top.
        int acima = -1;
        // Each group's top must lie below the previous group's bottom.
        for (QGroupBox *g : {f.GrpFarmacia, f.GrpFarmaciaPopular, f.GrpECF, f.GrpNFCe, f.GrpSMS}) {
            const QRect caixa = PlaceIn(&f, g, g->rect());
            EXPECT_GT(caixa.top(), acima) << g->title().toStdString();
            acima = caixa.bottom();
            const int largura = TextWidth(g, g->title());
            // The band starts at the box's left edge, one text line high, and spans the title
            // width plus 24 pixels, capped at the box width.
            const QRect faixa(caixa.left(), caixa.top(), std::min(caixa.width(), largura + 24),
                              QFontMetrics(g->font()).height());
            // The background is sampled just inside the box's top-right corner, 2 pixels in each
            // way.
            const QRect tinta = InkBox(image, faixa, image.pixel(caixa.right() - 2, caixa.top() + 2));
            // Measured ink may differ from the title's text width by up to 4 pixels.
            EXPECT_NEAR(tinta.width(), largura, 4) << g->title().toStdString();
        }

        // Each label beside (or over) its control, as the window lists them.
        struct Rotulo
        {
            const char *texto;
            QWidget *controle;
        } rotulos[] = {
            {"CNPJ", f.EdCNPJ}, {"Razão Social", f.EdRazaoSocial}, {"Nome Fantasia", f.EdNomeFantasia},
            {"Reponsável Legal da Empresa", f.EdRespLegal}, {"Usuário", f.EdUsuarioFP}, {"Senha", f.EdSenhaFP},
            {"Ambiente FP", f.CbAmbiente}, {"Versão WebService", f.CbVersaoWS},
            {"Escaneamento de Receitas", f.cbEscanear_Receita}, {"Impressora Fiscal (ECF)", f.CbECF},
            {"Porta ECF", f.CbPortaECF}, {"Baud Rate", f.CbBaudRate}, {"Cód. Forma  Pagamento", f.EdCodFP},
            {"Mensagem Promocional no Cupom Fiscal (Rodapé)", f.EdMensagemCupom},
            {"Número de Série do Certificado", f.EdNUMSERIE_CERTIFICADO},
            {"Senha Certificado", f.EdtSenhaCertificado}, {"Série da NFC-e", f.EdSERIE_NFCE},
            {"Número Nota NFC-e", f.EdtNOTA_NFCE}, {"Impressora para NFC-e", f.CbImpressoraCupom},
            {"ID CSC (Token)", f.EdID_CSC}, {"Código CSC (Token)", f.EdCSC},
            {"Ambiente NFC-e", f.CbAmbienteNFCe}, {"CNPJ Empresa para NFC-e", f.EdCNPJ_NFCe},
            {"Versão Layout NF-e", f.CbVersaoLayoutNFe}, {"Usuário", f.edUsuarioSMS}, {"Senha", f.edSenhaSMS},
        };
        for (const Rotulo &r : rotulos) {
            const QString texto = QString::fromUtf8(r.texto);
            QLabel *rotulo = nullptr;
            // A control may sit in a box with a button of its own: the label
            // names the box.
            for (QLabel *l : f.findChildren<QLabel *>())
                if (l->buddy() && (l->buddy() == r.controle || l->buddy()->isAncestorOf(r.controle)))
                    rotulo = l;
            ASSERT_NE(rotulo, nullptr) << r.texto;
            EXPECT_EQ(rotulo->text(), texto);
            const QRect lr = PlaceIn(&f, rotulo, rotulo->rect());
            const QRect cr = PlaceIn(&f, rotulo->buddy(), rotulo->buddy()->rect());
            // Beside: the label ends left of the control, with vertical centres within 4 pixels.
            // Above: the label ends over the control's top, with left edges within 4 pixels.
            const bool aoLado = lr.right() <= cr.left() && std::abs(lr.center().y() - cr.center().y()) <= 4;
            const bool acimaDele = lr.bottom() <= cr.top() && std::abs(lr.left() - cr.left()) <= 4;
            EXPECT_TRUE(aoLado || acimaDele) << r.texto;
            // The label's background is sampled at its top-right pixel.
            const QRect tinta = ControlInk(image, &f, rotulo, QPoint(rotulo->width() - 1, 1), 0);
            EXPECT_NEAR(tinta.width(), TextWidth(rotulo, texto), 3) << r.texto;
            // Ink starts within 3 pixels of the label's left edge, so the text is drawn from the
            // left.
            EXPECT_LE(tinta.left() - lr.left(), 3) << r.texto << ": from the label's left edge";
        }

        // Stored values shown as the operator reads them.
        struct Valor
        {
            QWidget *controle;
            QString texto;
        } valores[] = {
            {f.EdCNPJ, QStringLiteral("11.222.333/0001-81")},
            {f.EdRazaoSocial, QStringLiteral("FARMÁCIA EXEMPLO LTDA")},
            {f.CbAmbiente, QStringLiteral("Homologação")},
            {f.CbECF, QStringLiteral("Bematech")},
            {f.CbPortaECF, QStringLiteral("COM1")},
            {f.CbImpressoraCupom, QStringLiteral("Bobina 80mm")},
        };
        for (const Valor &v : valores) {
            QWidget *c = v.controle;
            // Combo boxes draw their arrow at the right: read the text part.
            const int seta = qobject_cast<QComboBox *>(c) ? 24 : 0;
            // Text part inset 3 pixels each side. A 100 by 24 combo gives a 70 by 18 area at
            // (3,3): 100 - 6 - 24 wide, 24 - 6 high.
            const QRect area = PlaceIn(&f, c, QRect(3, 3, c->width() - 6 - seta, c->height() - 6));
            // The background is sampled 4 pixels left of the text part's right edge, at
            // mid-height.
            const QRect tinta = InkBox(image, area, image.pixel(c->mapTo(&f, QPoint(c->width() - 4 - seta, c->height() / 2))));
            EXPECT_NEAR(tinta.width(), TextWidth(c, v.texto), 3) << v.texto.toStdString();
        }
        f.BtnCancelar->click();
    });
}

TEST_F(ConfigTest, PrinterModelsAndPortsOfferTheTextPrinterAndTheDevicesPresent)
{
    // Device paths the provider reports; they follow the fixed COM entries in this order.
    portas = {QStringLiteral("/dev/usb/lp0"), QStringLiteral("/dev/ttyUSB0"),
        QStringLiteral("/dev/ttyACM1")};
    DialogScript script;
    script.Ok();
    Mostra([&](TFrmConfig &f) {
        QStringList modelos, listadas;
        for (int i = 0; i < f.CbECF->count(); ++i)
            modelos << f.CbECF->itemText(i);
        for (int i = 0; i < f.CbPortaECF->count(); ++i)
            listadas << f.CbPortaECF->itemText(i);
        // The text printer is offered last, after the five models.
        EXPECT_EQ(
            modelos, (QStringList {"Bematech", "Daruma", "Epson", "Elgin", "Sweda", "Não Fiscal"}));
        // COM1 to COM9 always come first, then the provider's devices in order.
        EXPECT_EQ(listadas,
            (QStringList {"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9",
                "/dev/usb/lp0", "/dev/ttyUSB0", "/dev/ttyACM1"}));
        // On a fresh record no port is chosen.
        EXPECT_EQ(f.CbPortaECF->currentText(), QString());
        // The same 20-character limit that TypedPortKeepsItsFieldsWidth checks.
        EXPECT_EQ(f.CbPortaECF->lineEdit()->maxLength(), 20);

        f.CbECF->setCurrentIndex(f.CbECF->findText(QStringLiteral("Não Fiscal")));
        f.CbPortaECF->setFocus();
        f.CbPortaECF->lineEdit()->selectAll();
        // A path that is not in the list is typed and saved as written.
        QTest::keyClicks(f.CbPortaECF->lineEdit(), QStringLiteral("/dev/lp0"));
        f.BtnOK->click();
    });
    EXPECT_EQ(Campo("Modelo_ECF"), QStringLiteral("Não Fiscal"));
    EXPECT_EQ(Campo("Porta_ECF"), QStringLiteral("/dev/lp0"));

    // A device from the list.
    janelas.clear();
    // A newly created window shows what the last save stored.
    Cria(FrmConfig);
    DialogScript outra;
    outra.Ok();
    Mostra([&](TFrmConfig &f) {
        EXPECT_EQ(f.CbPortaECF->currentText(), QStringLiteral("/dev/lp0"));
        EXPECT_EQ(f.CbECF->currentText(), QStringLiteral("Não Fiscal"));
        // A listed device replaces the typed path.
        f.CbPortaECF->setCurrentIndex(f.CbPortaECF->findText(QStringLiteral("/dev/ttyUSB0")));
        f.BtnOK->click();
    });
    EXPECT_EQ(Campo("Porta_ECF"), QStringLiteral("/dev/ttyUSB0"));
}
