/*
 * Tests of the main window and the start-up around it. Each test works in a temporary program
 * folder, with the windows built from the tables and the tramela.ini written there. MainWindowTest
 * writes the authoriser hosts before CriaJanelas, so the windows see them, and destroys the
 * windows after each test. Modal windows are answered through ModalScript and message boxes
 * through DialogScript, so triggering a menu item or clicking a tool button runs to completion
 * without a user. Whatever the program asks the desktop to open is captured in a list, and the
 * remote-support download is served by a local fake https site.
 */
#include "authorisation/FarmaciaPopular.h"
#include "datastore/Dados.h"
#include "platform/ecf/ECF.h"
#include "platform/soap/HTTPRIO.h"
#include "platform/sys/Shell.h"
#include "platform/sys/Version.h"
#include "platform/sys/Windows1252.h"
#include "shell/Aguarde.h"
#include "shell/Principal.h"
#include "shell/Startup.h"
#include "sms/PrincipalSMS.h"
#include "tests/fakes/FakeDownloadSite.h"
#include "tests/support/DialogScript.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Pixels.h"
#include "shell/ImagemProduto.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QSet>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace testing_support;

// The main window reads the version of the running program file.
TRAMELA_EMBED_VERSION(3, 0, 39, 1)

namespace {

// Opens with Truncate, so each call replaces the whole file. A failed ASSERT here leaves only this
// helper, and the calling test goes on with the file unwritten.
void writeFile(const QString &path, const QByteArray &text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

const QByteArray kHosts = "[ServicoAutorizacao]\r\n"
                          "HostHomologacao40=t40.example\r\n"
                          "HostHomologacao33=t33.example\r\n"
                          "HostProducao40=p40.example\r\n"
                          "HostProducao33=p33.example\r\n";

// The program's windows on tables in a temporary program folder.
class MainWindowTest : public ::testing::Test
{
protected:
    // The hosts must be on disk before CriaJanelas, because the counter window's client URL is
    // already set when the windows exist (the start-up test expects the t40 address). The member
    // folder is constructed before SetUp runs, so its files can be written here.
    void SetUp() override
    {
        writeFile(folder.File(QStringLiteral("tramela.ini")), kHosts);
        TDm::SetArguments({});
        CriaJanelas();
    }
    // Clearing the shell handler matters: AbreNoDesktop's lambda refers to a list local to the
    // test body, and that list is gone once the test returns.
    void TearDown() override
    {
        DestroiJanelas();
        TDm::ResetArguments();
        sys::SetShellOpenHandler({});
    }
    // What the program asks the desktop to open goes into `opened`
    // instead, and counts as opened.
    static void AbreNoDesktop(QStringList &opened)
    {
        // Returning true makes the program treat each open as a success. The list is captured by
        // reference, so it must outlive every call until TearDown removes the handler.
        sys::SetShellOpenHandler([&opened](const QString &t) {
            opened << t;
            return true;
        });
    }
    void setConfig(const QMap<QString, QString> &values)
    {
        // TbConfig is used as a single row. A fresh folder has no row, so the first call appends
        // one, and later calls edit the current row. Each key must be a field name of the table.
        db::TTable *t = Dm->TbConfig;
        if (t->IsEmpty())
            t->Append();
        else
            t->Edit();
        for (auto it = values.begin(); it != values.end(); ++it)
            t->FieldByName(it.key())->SetAsString(it.value());
        // Post writes all the fields at once, so the window reads a consistent row the next time
        // it looks.
        t->Post();
    }
    TempProgramFolder folder;
};

} // namespace

// One row of the endpoint choice. ambiente and versao are the stored settings; endpoint and status
// are the expected client URL and status-bar text. An empty endpoint means no URL is chosen, and
// an empty status means the environment was not recognised.
struct EndpointCase
{
    const char *ambiente;
    const char *versao;
    const char *endpoint;
    const char *status;
};

class EndpointTable : public ::testing::TestWithParam<EndpointCase>
{
};

// Each case gets a fresh folder holding only the host keys, so no setting left over from another
// case takes part.
TEST_P(EndpointTable, ChoosesEndpointAndEnvironment)
{
    TempProgramFolder folder;
    writeFile(folder.File(QStringLiteral("tramela.ini")), kHosts);
    // The fresh folder is already the program folder when EscolheEndpoint runs, so the hosts it
    // reads are the ones just written.
    const auto c = GetParam();
    const EscolhaEndpoint e = EscolheEndpoint(QString::fromUtf8(c.ambiente), QString::fromUtf8(c.versao));
    EXPECT_EQ(e.endpoint, QString::fromUtf8(c.endpoint));
    EXPECT_EQ(e.ambiente, QString::fromUtf8(c.status));
}

// The matching is exact. An empty environment counts as Homologação and an empty version as 4.0.
// An unknown version such as 3.4, or "4.0 " with a trailing blank, keeps the status but gives no
// URL. An environment without accents, in lower case or with a trailing blank gives neither a URL
// nor a status.
INSTANTIATE_TEST_SUITE_P(
    Settings, EndpointTable,
    ::testing::Values(
        EndpointCase{"", "", "https://t40.example/farmaciapopular-autorizador/services/ServicoSolicitacaoWS", "HOMOLOGAÇÃO"},
        EndpointCase{"Homologação", "4.0", "https://t40.example/farmaciapopular-autorizador/services/ServicoSolicitacaoWS", "HOMOLOGAÇÃO"},
        EndpointCase{"Homologação", "3.3", "https://t33.example:9443/farmaciahomologa/services/ServicoSolicitacaoWS", "HOMOLOGAÇÃO"},
        EndpointCase{"", "3.3", "https://t33.example:9443/farmaciahomologa/services/ServicoSolicitacaoWS", "HOMOLOGAÇÃO"},
        EndpointCase{"Homologação", "3.4", "", "HOMOLOGAÇÃO"},
        EndpointCase{"Produção", "", "https://p40.example/farmaciapopular-autorizador/services/ServicoSolicitacaoWS", "PRODUÇÃO"},
        EndpointCase{"Produção", "4.0", "https://p40.example/farmaciapopular-autorizador/services/ServicoSolicitacaoWS", "PRODUÇÃO"},
        EndpointCase{"Produção", "3.3", "https://p33.example:9443/farmaciapopular/services/ServicoSolicitacaoWS", "PRODUÇÃO"},
        EndpointCase{"Produção", "4.0 ", "", "PRODUÇÃO"},
        EndpointCase{"PRODUCAO", "4.0", "", ""},
        EndpointCase{"produção", "", "", ""},
        EndpointCase{"Homologação ", "", "", ""}));

// With no tramela.ini at all there is no host to build a URL from, yet the default environment is
// still reported.
TEST(EndpointTableWithoutHosts, UnconfiguredHostKeepsTheClientButSetsTheStatus)
{
    TempProgramFolder folder; // no tramela.ini at all
    const EscolhaEndpoint e = EscolheEndpoint(QString(), QString());
    EXPECT_TRUE(e.endpoint.isEmpty());
    EXPECT_EQ(e.ambiente, QStringLiteral("HOMOLOGAÇÃO"));
}

// VersaoArquivo returns only the first three of the four numbers embedded by
// TRAMELA_EMBED_VERSION. A program without the block, /bin/true here, gives an empty string.
TEST(VersaoArquivo, ThreeNumbersOfTheFileVersion)
{
    EXPECT_EQ(VersaoArquivo(QCoreApplication::applicationFilePath()), QStringLiteral("3.0.39"));
    EXPECT_EQ(VersaoArquivo(QStringLiteral("/bin/true")), QString());

    // A file version 10.2.0.7 gives 10.2.0: patch a copy of this program.
    QTemporaryDir dir;
    // The test reads its own executable and patches a copy, so the embedded block it searches for
    // is the one set at the top of this file.
    QFile self(QCoreApplication::applicationFilePath());
    ASSERT_TRUE(self.open(QIODevice::ReadOnly));
    QByteArray bytes = self.readAll();
    const quint16 embedded[4] = {3, 0, 39, 1};
    // The search looks for the 16-byte marker (its NUL included) followed by the eight bytes of 3,
    // 0, 39, 1 in native byte order. A copy of the marker text that is not followed by those
    // numbers does not match.
    const qsizetype at = bytes.indexOf(QByteArray("TRAMELA-VERSION\0", 16)
                                       + QByteArray(reinterpret_cast<const char *>(embedded), 8));
    ASSERT_GE(at, 0);
    const quint16 numbers[4] = {10, 2, 0, 7};
    // The numbers start right after the 16-byte marker. If the match is at offset N, bytes N+16 to
    // N+23 become 10, 2, 0, 7, and the copy should read 10.2.0.
    bytes.replace(at + 16, 8, QByteArray(reinterpret_cast<const char *>(numbers), 8));
    writeFile(dir.filePath(QStringLiteral("copia")), bytes);
    EXPECT_EQ(VersaoArquivo(dir.filePath(QStringLiteral("copia"))), QStringLiteral("10.2.0"));
}

// The default settings count as homologation with version 4.0, so the client gets the t40 URL and
// the status shows HOMOLOGAÇÃO. The caption carries the embedded version. An empty pharmacy name
// still leaves the five trailing blanks on the label.
TEST_F(MainWindowTest, StartUpInAnEmptyFolderCreatesTheTablesAndShowsTheTestEnvironment)
{
    EXPECT_TRUE(QDir(folder.File(QStringLiteral("Dados"))).exists());
    for (db::TTable *t : Dm->Tables())
        EXPECT_TRUE(t->Active()) << t->TableName().toStdString();
    FrmPrincipal->show();
    EXPECT_EQ(FrmPrincipal->Caption(),
              QStringLiteral("Tramela - Software Autorizador da Farmácia Popular - versão 3.0.39"));
    EXPECT_EQ(FrmPrincipal->LblNomeFarmacia->text(), QStringLiteral("     "));
    EXPECT_EQ(FrmPrincipal->StatusPanel0->text(), QStringLiteral("HOMOLOGAÇÃO"));
    EXPECT_EQ(FrmFarmaciaPopular->HR1->URL(),
              QStringLiteral("https://t40.example/farmaciapopular-autorizador/services/ServicoSolicitacaoWS"));
    EXPECT_EQ(FrmFarmaciaPopular->HR1->Service(), QStringLiteral("ServicoSolicitacaoWSService"));
    EXPECT_EQ(FrmFarmaciaPopular->HR1->Port(), QStringLiteral("ServicoSolicitacaoWS"));
    // ENV.INI absent: empty credentials and no file created.
    EXPECT_TRUE(Dm->mUsuario.isEmpty());
    EXPECT_TRUE(Dm->mSenha.isEmpty());
    EXPECT_FALSE(QFile::exists(folder.File(QStringLiteral("ENV.INI"))));
    FrmPrincipal->hide();
}

// Each show rereads the settings. The label is the company name, then " - " and the trade name
// when there is one, then five blanks. "PRODUCAO" is not a recognised environment, so the status
// goes empty and the URL keeps the value it already had.
TEST_F(MainWindowTest, ShowReadsPharmacyNameCredentialsAndEndpoint)
{
    struct Case
    {
        QString razao, fantasia, ambiente, versao, label, status, url;
    };
    const QString before = FrmFarmaciaPopular->HR1->URL();
    const Case cases[] = {
        {"FARMACIA X", "", "Produção", "3.3", "FARMACIA X     ", "PRODUÇÃO",
         "https://p33.example:9443/farmaciapopular/services/ServicoSolicitacaoWS"},
        {"FARMACIA X", "X POPULAR", "PRODUCAO", "4.0", "FARMACIA X - X POPULAR     ", "", before},
    };
    // ENV.INI is written after start-up, and the credentials are checked once the loop has shown
    // the window, so they are read on show.
    writeFile(folder.File(QStringLiteral("ENV.INI")), "[EnviaSMS]\r\nUsuario=loja\r\nSenha=segredo\r\n");
    for (const Case &c : cases) {
        // The URL and the status are reset before each round, so what the round checks can only
        // come from its own show.
        FrmFarmaciaPopular->HR1->SetURL(before);
        FrmPrincipal->StatusPanel0->clear();
        setConfig({{"Razao_Social_Farmacia", c.razao}, {"Nome_Fantasia", c.fantasia},
                   {"Ambiente", c.ambiente}, {"Versao_WS", c.versao}});
        FrmPrincipal->show();
        EXPECT_EQ(FrmPrincipal->LblNomeFarmacia->text(), c.label);
        EXPECT_EQ(FrmPrincipal->StatusPanel0->text(), c.status);
        EXPECT_EQ(FrmFarmaciaPopular->HR1->URL(), c.url);
        FrmPrincipal->hide();
    }
    EXPECT_EQ(Dm->mUsuario, QStringLiteral("loja"));
    EXPECT_EQ(Dm->mSenha, QStringLiteral("segredo"));
}

TEST_F(MainWindowTest, MenuAndToolBarCarryTheirNamesAndCaptions)
{
    struct Item
    {
        const char *name;
        const char *caption;
    };
    const Item items[] = {{"Pacientes1", "Pacientes"},
                          {"FazerAutorizaoFarmciaPopular1", "Fazer Autorização Farmácia Popular"},
                          {"AmbientedePRODUOFarmciaPopular1", "Ambiente de PRODUÇÃO Farmácia Popular"},
                          {"ConfiguraesdoPrograma1", "Configurações do Programa"},
                          {"IdentificaoTerminal1", "Cadastro do Computador"},
                          {"ImprimirReduoZ1", "Imprimir Redução Z"},
                          {"RestauraodeCpia1", "Restauração de Cópia de Seg."},
                          {"ermoseCondiesdeUsodoPrograma1", "Termos e Condições de Uso do Programa"},
                          {"Sobre1", "Sobre.."},
                          {"ManualdoTramela1", "Manual do Tramela"}};
    // ASSERT stops at the first item that cannot be found by its object name, and the message
    // names that item.
    for (const Item &i : items) {
        auto *a = FrmPrincipal->findChild<QAction *>(QString::fromLatin1(i.name));
        ASSERT_NE(a, nullptr) << i.name;
        EXPECT_EQ(a->text(), QString::fromUtf8(i.caption));
    }
    auto *b = FrmPrincipal->findChild<QToolButton *>(QStringLiteral("ToolButton6"));
    ASSERT_NE(b, nullptr);
    // The trailing blank is part of the expected tooltip.
    EXPECT_EQ(b->toolTip(), QStringLiteral("Clique aqui para Enviar SMS "));
}

// Without a CNPJ, neither the menu item nor ToolButton5 opens the counter window. Once a CNPJ is
// saved, one click opens it once. The script answers mrCancel, so the modal run returns at once.
TEST_F(MainWindowTest, CounterWindowOpensOnlyWithTheCnpj)
{
    ModalScript modal;
    int shown = 0;
    modal.When(QStringLiteral("TFrmFarmaciaPopular"), [&](ui::TForm &) {
        ++shown;
        return int(ui::mrCancel);
    });
    FrmPrincipal->FazerAutorizaoFarmciaPopular1->trigger();
    FrmPrincipal->ToolButton5->click();
    EXPECT_EQ(shown, 0);
    setConfig({{"CNPJ_Farmacia", "11222333000181"}});
    FrmPrincipal->ToolButton5->click();
    EXPECT_EQ(shown, 1);
}

// The class names are recorded in the order the windows were shown. The expected list therefore
// also checks that each menu item opens its own window, in trigger order.
TEST_F(MainWindowTest, ReversalWindowsOpenFromTheMenu)
{
    ModalScript modal;
    QStringList shown;
    for (const char *name : {"TFrmEstornoAut", "TFrmEstornoManual"})
        modal.When(QLatin1String(name), [&shown](ui::TForm &form) {
            shown << QString::fromLatin1(form.metaObject()->className());
            return int(ui::mrCancel);
        });
    for (QAction *a : {FrmPrincipal->EstornodeAutorizaes1, FrmPrincipal->EstornoManual1}) {
        ASSERT_TRUE(a->isEnabled()) << a->objectName().toStdString();
        a->trigger();
    }
    EXPECT_EQ(shown, QStringList({"TFrmEstornoAut", "TFrmEstornoManual"}));
    EXPECT_EQ(FrmPrincipal->EstornodeAutorizaes1->text(), QStringLiteral("Estorno de Autorizações"));
    EXPECT_EQ(FrmPrincipal->EstornoManual1->text(), QStringLiteral("Estorno Manual de Autorização"));
}

TEST_F(MainWindowTest, RegisterListsOpenFromTheMenuAndTheToolBar)
{
    struct Opener
    {
        QAction *item;
        QToolButton *button;
        const char *window;
    };
    const Opener openers[] = {
        {FrmPrincipal->Pacientes1, FrmPrincipal->ToolButton1, "TFrmMntPacientes"},
        {FrmPrincipal->Mdicos1, FrmPrincipal->ToolButton2, "TFrmMntMedicos"},
        {FrmPrincipal->Vendedores1, FrmPrincipal->ToolButton4, "TFrmMntVendedores"},
        {FrmPrincipal->Medicamentos1, FrmPrincipal->ToolButton3, "TFrmMntMedicamentos"},
    };
    // A new ModalScript on each round keeps the earlier windows' handlers out of the count. The
    // menu item and the tool button open the same window class, so each round expects exactly two
    // showings.
    for (const Opener &o : openers) {
        SCOPED_TRACE(o.window);
        ModalScript modal;
        QStringList shown;
        modal.When(QString::fromLatin1(o.window), [&](ui::TForm &f) {
            shown << f.Caption();
            return int(ui::mrCancel);
        });
        EXPECT_TRUE(o.item->isEnabled());
        EXPECT_TRUE(o.button->isEnabled());
        o.item->trigger();
        o.button->click();
        EXPECT_EQ(shown.size(), 2);
    }
}

// An empty password alone is enough to refuse. The refusal is a single OK message with no icon,
// four lines separated by CRLF, and the first line asks the user to register.
TEST_F(MainWindowTest, SmsButtonNeedsBothCredentials)
{
    setConfig({{"UsuarioSMS", "loja"}, {"SenhaSMS", ""}});
    DialogScript script;
    script.Ok();
    FrmPrincipal->ToolButton6->click();
    ASSERT_EQ(script.Shown().size(), 1u);
    EXPECT_EQ(script.Last().caption, QStringLiteral("Mensagem de Erro"));
    EXPECT_EQ(script.Last().buttons, unsigned(ui::btOk));
    EXPECT_EQ(script.Last().icon, ui::Icon::None);
    const QStringList lines = script.Last().text.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], QStringLiteral("Para usar este Serviço, primeiramente você precisa Cadastrar-se"));
}

// With both credentials set, no message is expected. Both clicks show the same global
// frmPrincipalSMS instance instead of a new window each time.
TEST_F(MainWindowTest, SmsButtonOpensTheOneTextMessageWindowWithBothCredentials)
{
    setConfig({{"UsuarioSMS", "loja"}, {"SenhaSMS", "segredo"}});
    ModalScript modal;
    QList<ui::TForm *> shown;
    modal.When(QStringLiteral("TfrmPrincipalSMS"), [&](ui::TForm &f) {
        shown.append(&f);
        EXPECT_EQ(f.Caption(), QStringLiteral("Envio de SMS "));
        return int(ui::mrCancel);
    });
    // An empty DialogScript records any message that might appear, and the check at the end
    // expects none.
    DialogScript script; // no message: the settings hold both credentials
    FrmPrincipal->ToolButton6->click();
    FrmPrincipal->ToolButton6->click();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0], static_cast<ui::TForm *>(frmPrincipalSMS));
    EXPECT_EQ(shown[1], shown[0]);
    EXPECT_TRUE(script.Shown().empty());
}

// Answering No to any of the four maintenance questions shows only the question, with the question
// icon. Every table stays open and the stored company name is untouched.
TEST_F(MainWindowTest, NoToMaintenanceQuestionsChangesNothing)
{
    setConfig({{"Razao_Social_Farmacia", "FARMACIA X"}});
    struct Case
    {
        QAction *action;
        QString question;
    };
    const Case cases[] = {
        {FrmPrincipal->CpiadeSegurana1, QStringLiteral("Confirma a Gravação da Cópia de Segurança?")},
        {FrmPrincipal->RestauraodeCpia1, QStringLiteral("Confirma a Restauração da Cópia de Segurança?")},
        {FrmPrincipal->ReorganizarBancodeDados1,
         QStringLiteral("Este procedimento irá fazer uma Reorganização no Banco de Dados do Programa.\r\nDeseja continuar?")},
        {FrmPrincipal->AtualizarBancodeDados1,
         QStringLiteral("Este procedimento irá fazer uma Atualização no Banco de Dados do Programa.\r\nDeseja continuar?")},
    };
    // A new DialogScript on each round makes Texts() hold only that command's question.
    for (const Case &c : cases) {
        DialogScript script;
        script.No();
        c.action->trigger();
        EXPECT_EQ(script.Texts(), QStringList{c.question});
        EXPECT_EQ(script.Last().icon, ui::Icon::Question);
        for (db::TTable *t : Dm->Tables())
            EXPECT_TRUE(t->Active());
        EXPECT_EQ(Dm->TbConfigRazao_Social_Farmacia->AsString(), QStringLiteral("FARMACIA X"));
    }
}

// After Yes, the update restructures the tables. The company name must survive, and every table
// must be open again.
TEST_F(MainWindowTest, UpdateRestructuresAndReopensTheTables)
{
    setConfig({{"Razao_Social_Farmacia", "FARMACIA X"}});
    DialogScript script;
    script.Yes();
    // The maintenance observer is given a callback that does nothing with the widget it receives,
    // so the update needs nothing from the screen.
    Dm->setMaintenanceObserver([](QWidget *) {});
    FrmPrincipal->AtualizarBancodeDados1->trigger();
    for (db::TTable *t : Dm->Tables())
        EXPECT_TRUE(t->Active()) << t->TableName().toStdString();
    // First moves the cursor back onto the config row after the tables were reopened, before the
    // field is read.
    Dm->TbConfig->First();
    EXPECT_EQ(Dm->TbConfigRazao_Social_Farmacia->AsString(), QStringLiteral("FARMACIA X"));
}

// A failed print must still leave the printer inactive, and No must not even start it.
TEST_F(MainWindowTest, ReadingsAskFirstAndReleaseAFailingPrinter)
{
    // A port in a folder that does not exist (relative names are in the
    // program folder): the printer cannot be reached.
    setConfig({{"Modelo_ECF", "Não Fiscal"}, {"Porta_ECF", "nada/porta"}});
    {
        DialogScript script;
        script.No();
        FrmPrincipal->ImprimirLeituraX1->trigger();
        EXPECT_EQ(script.Texts(), QStringList{QStringLiteral("Confirma a Impressão da Leitura X")});
        EXPECT_FALSE(Dm->ECF->Ativo());
    }
    {
        DialogScript script;
        // Yes answers the confirmation and Ok answers the error message that follows, so two texts
        // are expected.
        script.Yes().Ok();
        FrmPrincipal->ImprimirLeituraX1->trigger();
        ASSERT_EQ(script.Texts().size(), 2);
        EXPECT_TRUE(script.Texts()[1].startsWith(QStringLiteral("Ocorreu um Erro na Impressora Fiscal.\r\nErro: ")));
        // The message must be longer than its fixed prefix, so the printer's own cause follows
        // "Erro: ".
        EXPECT_GT(script.Texts()[1].size(), QStringLiteral("Ocorreu um Erro na Impressora Fiscal.\r\nErro: ").size());
        EXPECT_FALSE(Dm->ECF->Ativo());
    }
    {
        DialogScript script;
        script.No();
        FrmPrincipal->ImprimirReduoZ1->trigger();
        EXPECT_EQ(script.Texts(),
                  QStringList{QStringLiteral("Confirma a Impressão da Redução Z?\r\nUMA REDUÇÃO Z FEITA NO "
                                             "MOMENTO ERRADO PODERÁ BLOQUEAR A ECF DURANTE TODO O DIA.")});
    }
}

// A port given by a relative name is a file in the program folder. printed reads it as
// Windows-1252 and gives an empty string when the file does not exist yet.
TEST_F(MainWindowTest, XReadingZReductionAndStateOnTheTextPrinter)
{
    // Each command must print its own document: a Z reduction printed for
    // an X reading closes the printer's day.
    const QString port = folder.File(QStringLiteral("impressora.txt"));
    setConfig({{"Modelo_ECF", "Não Fiscal"}, {"Porta_ECF", "impressora.txt"}});
    const auto printed = [&] {
        QFile f(port);
        return f.open(QIODevice::ReadOnly) ? sys::FromWindows1252(f.readAll()) : QString();
    };
    DialogScript script;
    script.Yes().Ok();
    FrmPrincipal->ImprimirLeituraX1->trigger();
    FrmPrincipal->EstadodaECF1->trigger();
    EXPECT_EQ(script.Texts(), QStringList({QStringLiteral("Confirma a Impressão da Leitura X"),
                                  QStringLiteral("Estado Atual da ECF: Livre")}));
    EXPECT_FALSE(Dm->ECF->Ativo());
    EXPECT_TRUE(printed().contains(QStringLiteral("LEITURA X")));
    EXPECT_FALSE(printed().contains(QStringLiteral("REDUÇÃO Z")));

    // Clear starts a fresh record, so the size check below counts only the Z reduction's
    // confirmation and the state message.
    script.Clear();
    script.Yes().Ok();
    FrmPrincipal->ImprimirReduoZ1->trigger();
    FrmPrincipal->EstadodaECF1->trigger();
    ASSERT_EQ(script.Texts().size(), 2);
    // The state follows the printer: its day is closed now.
    EXPECT_EQ(script.Texts()[1], QStringLiteral("Estado Atual da ECF: Bloqueada"));
    EXPECT_FALSE(Dm->ECF->Ativo());
    // The X reading is still in the file after the Z reduction, one of each, so the second
    // document is added after the first instead of replacing it.
    EXPECT_EQ(printed().count(QStringLiteral("LEITURA X")), 1);
    EXPECT_EQ(printed().count(QStringLiteral("REDUÇÃO Z")), 1);
}

namespace {

// The remote-support tool lands in the current folder: each test gets its
// own (test programs run side by side in one build folder).
struct CurrentFolder
{
    // Saves the current folder and switches to path. The destructor switches back, so the change
    // lasts only for the scope of the object.
    explicit CurrentFolder(const QString &path)
        : previous(QDir::currentPath())
    {
        QDir::setCurrent(path);
    }
    ~CurrentFolder() { QDir::setCurrent(previous); }
    QString previous;
};

QByteArray supportIni(const QString &download)
{
    return "[Suporte]\r\nTelefone=(11) 4000-0000\r\nArquivoCA=ca-suporte.pem\r\nDownload="
        + download.toUtf8() + "\r\n";
}

// A missing file and an empty file both give empty bytes.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The notice and the failure are compared by prefix only, since more text may follow each.
const QString kAvisoSuporte = QStringLiteral(
    "Atenção: Antes de solicitar suporte é necessário entrar em contato com a Quorvel pelo fone");
const QString kFalhaSuporte = QStringLiteral(
    "Ocorreu um erro para baixar o arquivo VekSuporte_SC.exe. Verifique sua conexão com a internet e "
    "tente novmente.");
const QString kCertificadoRecusado = QStringLiteral("o certificado do servidor não é confiável");

// The failure message, then the download's cause on lines of its own.
QString FalhaSuporteComCausa(const QString &url, const QString &causa)
{
    // For example, a URL ending in /nao-existe and the cause "o servidor respondeu com o código
    // HTTP 404" give the failure text, a blank line, then the URL in quotes followed by the cause.
    return kFalhaSuporte + QStringLiteral("\r\n\r\nNão foi possível baixar \"%1\": %2").arg(url, causa);
}

} // namespace

// The one https request must reach the missing path. Afterwards the old copy is deleted, the wait
// window is hidden and nothing is started. The two Oks answer the support notice and the failure
// message.
TEST_F(MainWindowTest, RemoteSupportDownloadFailureDeletesTheOldCopyAndSaysSo)
{
    // A trusted https server that has no such file.
    FakeDownloadSite site;
    ASSERT_TRUE(site.IsRunning());
    // The CA is copied under the name that ArquivoCA gives, so the fake site's certificate is
    // accepted.
    ASSERT_TRUE(QFile::copy(FakeDownloadSite::CaPem(), folder.File(QStringLiteral("ca-suporte.pem"))));
    writeFile(folder.File(QStringLiteral("tramela.ini")), kHosts + supportIni(site.HttpsUrl("/nao-existe")));
    // The download lands in the current folder, so the current folder is switched to this test's
    // folder.
    const CurrentFolder here(folder.Path());
    const QString old = QDir::current().filePath(QStringLiteral("VekSuporte_SC.exe"));
    writeFile(old, "old copy");
    QStringList opened;
    AbreNoDesktop(opened);
    DialogScript script;
    script.Ok().Ok();
    FrmPrincipal->SuporteRemoto1->trigger();
    EXPECT_EQ(site.HttpsRequests(), QStringList{QStringLiteral("/nao-existe")});
    ASSERT_EQ(script.Texts().size(), 2);
    EXPECT_TRUE(script.Texts()[0].startsWith(kAvisoSuporte));
    EXPECT_TRUE(script.Texts()[0].contains(QStringLiteral("(11) 4000-0000")));
    EXPECT_TRUE(script.Texts()[1].startsWith(
        FalhaSuporteComCausa(site.HttpsUrl(QStringLiteral("/nao-existe")),
            QStringLiteral("o servidor respondeu com o código HTTP 404"))))
        << script.Texts()[1].toStdString();
    EXPECT_FALSE(QFile::exists(old));
    EXPECT_FALSE(FrmAguarde->isVisible());
    EXPECT_TRUE(opened.isEmpty());
}

// The downloaded tool is started at once, so it is fetched only over https
// with the server's certificate and name checked, and never through a
// redirect to plain http. An old copy never survives a refused download.
TEST_F(MainWindowTest, RemoteSupportIsFetchedOnlyOverVerifiedHttps)
{
    using Cert = FakeDownloadSite::Certificate;
    // The expected message when the address in tramela.ini is plain http. For such an address it
    // is the only message shown.
    const QString recusaHttp = QStringLiteral(
        "O endereço da chave [Suporte] Download do arquivo tramela.ini não é https: o suporte remoto só "
        "é baixado por https.");
    const QString exe = QStringLiteral("/VekSuporte_SC.exe");
    // One download scenario per row. texts holds the messages after the support notice (for an
    // http address, the whole list). causa is a failed download's cause. started says whether the
    // file was opened on the desktop. The two lists are the paths the site must have received on
    // each scheme.
    const struct
    {
        const char *what;
        Cert certificate;
        bool plainHttp; // the configured address is http://
        QString path;
        QStringList texts; // after the notice (the whole list for an http address)
        QString causa; // a failed download's cause, after the failure message
        bool started;
        QStringList httpsRequests, httpRequests;
    } casos[] = {
        {"endereço http", Cert::Trusted, true, exe, {recusaHttp}, {}, false, {}, {}},
        {"certificado de AC desconhecida", Cert::UnknownCa, false, exe, {}, kCertificadoRecusado, false, {}, {}},
        {"certificado de outro servidor", Cert::OtherHost, false, exe, {}, kCertificadoRecusado, false, {}, {}},
        {"redirecionamento para http", Cert::Trusted, false, QStringLiteral("/para-http"), {},
            QStringLiteral("o servidor redirecionou para um endereço que não é https"), false,
            {QStringLiteral("/para-http")}, {}},
        {"https", Cert::Trusted, false, exe, {}, {}, true, {exe}, {}},
        {"redirecionamento para https", Cert::Trusted, false, QStringLiteral("/para-https"), {}, {}, true,
            {QStringLiteral("/para-https"), exe}, {}},
    };
    ASSERT_TRUE(QFile::copy(FakeDownloadSite::CaPem(), folder.File(QStringLiteral("ca-suporte.pem"))));
    const CurrentFolder here(folder.Path());
    const QString arquivo = QDir::current().filePath(QStringLiteral("VekSuporte_SC.exe"));
    for (const auto &c : casos) {
        SCOPED_TRACE(c.what);
        FakeDownloadSite site(c.certificate);
        ASSERT_TRUE(site.IsRunning());
        // The address is built on the plain scheme only for the http row, so every other row goes
        // through certificate checks.
        const QString url = c.plainHttp ? site.HttpUrl(c.path) : site.HttpsUrl(c.path);
        writeFile(folder.File(QStringLiteral("tramela.ini")), kHosts + supportIni(url));
        // A fresh old copy each round shows that every refusal deletes it and every success
        // replaces it.
        writeFile(arquivo, "old copy");
        QStringList opened;
        AbreNoDesktop(opened);
        DialogScript script;
        // One Ok per message expected. For example, an unknown CA gives 0 texts + 1 cause + 1
        // notice = 2, the http address gives 1 + 0 + 0 = 1, and a plain https success gives 0 + 0
        // + 1 = 1.
        for (qsizetype i = 0; i < c.texts.size() + (c.causa.isEmpty() ? 0 : 1) + (c.plainHttp ? 0 : 1); ++i)
            script.Ok();
        FrmPrincipal->SuporteRemoto1->trigger();
        QStringList texts = script.Texts();
        // The support notice comes first only when the address is https. takeFirst removes it so
        // the rest can be compared.
        if (!c.plainHttp) {
            ASSERT_FALSE(texts.isEmpty());
            EXPECT_TRUE(texts.takeFirst().startsWith(kAvisoSuporte));
        }
        if (!c.causa.isEmpty()) {
            ASSERT_EQ(texts.size(), 1);
            // A failed download shows exactly one message after the notice, and it starts with the
            // failure text and the cause.
            EXPECT_TRUE(texts.takeFirst().startsWith(FalhaSuporteComCausa(url, c.causa))) << script.Texts().last().toStdString();
        }
        EXPECT_EQ(texts, c.texts);
        // The redirect to http shows one https request and no http request, so the redirect is
        // refused without being followed. The redirect to https shows both paths on https.
        EXPECT_EQ(site.HttpsRequests(), c.httpsRequests);
        EXPECT_EQ(site.HttpRequests(), c.httpRequests);
        EXPECT_FALSE(FrmAguarde->isVisible());
        // When the download succeeds, the path handed to the desktop is the downloaded file, and
        // its contents equal the site's body.
        if (c.started) {
            EXPECT_EQ(opened, QStringList{arquivo});
            EXPECT_EQ(readAll(arquivo), FakeDownloadSite::Body());
        } else {
            EXPECT_TRUE(opened.isEmpty());
            EXPECT_FALSE(QFile::exists(arquivo));
        }
    }
}

// Bare host names become full addresses: the production portal goes to https with the
// /farmaciapopular-portal path, and the ministry page goes to http with its own path. The manual
// is opened by its path in the program folder. The order of the list follows the order of the
// triggers.
TEST_F(MainWindowTest, PagesAndManualOpenThroughTheDesktop)
{
    writeFile(folder.File(QStringLiteral("tramela.ini")),
              kHosts + "[Sites]\r\nPortalProducao=portal.example\r\nMinisterio=saude.example\r\n");
    QStringList opened;
    AbreNoDesktop(opened);
    writeFile(folder.File(QStringLiteral("Manual Tramela.pdf")), "%PDF-1.4");
    FrmPrincipal->AmbientedePRODUOFarmciaPopular1->trigger();
    FrmPrincipal->InformaesFarmciaPopularMinistriodaSade1->trigger();
    FrmPrincipal->ToolButton8->click();
    EXPECT_EQ(opened, (QStringList{QStringLiteral("https://portal.example/farmaciapopular-portal"),
                                   QStringLiteral("http://saude.example/acoes-e-programas/farmacia-popular"),
                                   folder.File(QStringLiteral("Manual Tramela.pdf"))}));
}

// A command whose address, file or program is not configured opens nothing
// and says, in one line, what is missing.
TEST_F(MainWindowTest, UnconfiguredPagesToolsAndSupportSayWhatIsMissing)
{
    // IdentificacaoTerminal names a program that is not in the program folder, and there is
    // neither [Sites] nor a telephone.
    writeFile(folder.File(QStringLiteral("tramela.ini")),
              kHosts + "[Suporte]\r\nIdentificacaoTerminal=nao-existe-identificacao\r\n");
    QStringList opened;
    AbreNoDesktop(opened);
    // Builds the one-line message for a page whose [Sites] key is missing. For example, "Caixa"
    // names the key [Sites] Caixa.
    const auto pagina = [](const char *chave) {
        return QStringLiteral("O endereço desta página não está configurado: falta a chave [Sites] %1 "
                              "no arquivo tramela.ini.")
            .arg(QLatin1String(chave));
    };
    const struct
    {
        QAction *item;
        QString mensagem;
    } casos[] = {
        {FrmPrincipal->AmbientedePRODUOFarmciaPopular1, pagina("PortalProducao")},
        {FrmPrincipal->AmbientedeHOMOLOGAOFarmciaPopular1, pagina("PortalHomologacao")},
        {FrmPrincipal->InformaesFarmciaPopularMinistriodaSade1, pagina("Ministerio")},
        {FrmPrincipal->InformaesFarmciaPopularCaixaFederal1, pagina("Caixa")},
        {FrmPrincipal->TramelaQuorvelInformtica1, pagina("Fabricante")},
        {FrmPrincipal->ManualdoTramela1,
            QStringLiteral("O manual não está instalado: o arquivo \"%1\" não foi encontrado.")
                .arg(folder.File(QStringLiteral("Manual Tramela.pdf")))},
        {FrmPrincipal->IdentificaoTerminal1,
            QStringLiteral("O programa de identificação do terminal \"nao-existe-identificacao\" não "
                           "está instalado na pasta do programa (chave [Suporte] IdentificacaoTerminal "
                           "do arquivo tramela.ini).")},
        {FrmPrincipal->SuporteRemoto1,
            QStringLiteral("O suporte remoto não está configurado: falta a chave [Suporte] Telefone no "
                           "arquivo tramela.ini.")},
    };
    // Each command must show exactly its own message, and the Ok answers it.
    for (const auto &c : casos) {
        SCOPED_TRACE(c.item->objectName().toStdString());
        DialogScript script;
        script.Ok();
        c.item->trigger();
        EXPECT_EQ(script.Texts(), QStringList({c.mensagem}));
    }
    // A telephone without a download address.
    writeFile(folder.File(QStringLiteral("tramela.ini")),
              kHosts + "[Suporte]\r\nTelefone=(11) 4000-0000\r\n");
    DialogScript script;
    script.Ok();
    FrmPrincipal->SuporteRemoto1->trigger();
    EXPECT_EQ(script.Texts(), QStringList({QStringLiteral(
                                  "O suporte remoto não está configurado: falta a chave [Suporte] Download "
                                  "no arquivo tramela.ini.")}));
    // No command in this test reached the desktop.
    EXPECT_TRUE(opened.isEmpty());
}

// Sair must leave the window hidden.
TEST_F(MainWindowTest, SairClosesTheWindow)
{
    FrmPrincipal->show();
    FrmPrincipal->Sair1->trigger();
    EXPECT_FALSE(FrmPrincipal->isVisible());
}

// The picture written for review, read back: tool bar, panel and status bar
// from top to bottom, the product picture centred in the panel, the
// pharmacy's name right-aligned five blanks from the edge, and the
// environment centred in the first status panel.
TEST_F(MainWindowTest, Png)
{
    // Names with accented letters check that the label text and its measured width use the same
    // characters.
    setConfig({{"Razao_Social_Farmacia", "DROGARIA SÃO JOÃO"}, {"Nome_Fantasia", "FARMÁCIA DO POVO"}});
    FrmPrincipal->resize(1024, 700);
    FrmPrincipal->show();
    ProcessEvents();
    // The window is saved as a PNG and read back, so the checks below look at the written pixels.
    const QImage image = ReadPicture(SaveWindowPng(FrmPrincipal, QStringLiteral("TFrmPrincipal")));
    ASSERT_EQ(image.size(), QSize(1024, 700));
    // Gives a widget's rectangle in window coordinates, the frame the saved picture uses.
    const auto inWindow = [](QWidget *w) { return QRect(w->mapTo(FrmPrincipal, QPoint(0, 0)), w->size()); };

    const QRect barra = inWindow(FrmPrincipal->ToolBar1);
    const QRect painel = inWindow(FrmPrincipal->Panel2);
    const QRect status = inWindow(FrmPrincipal->StatusBar1);
    EXPECT_LE(barra.bottom(), painel.top());
    EXPECT_LE(painel.bottom(), status.top());
    // QRect's bottom is top + height − 1, so in a 700-pixel window the last row is 699.
    EXPECT_EQ(status.bottom(), 699) << "the status bar closes the window";
    EXPECT_EQ(painel.width(), 1024) << "the panel fills the client area";

    // Each tool button, 65 x 57 on the bar, shows its picture in its middle.
    const auto botoes = FrmPrincipal->ToolBar1->findChildren<QToolButton *>(
        QRegularExpression(QStringLiteral("^ToolButton\\d$")));
    ASSERT_EQ(botoes.size(), 8);
    for (QToolButton *b : botoes) {
        const QRect r = inWindow(b);
        EXPECT_EQ(r.size(), QSize(65, 57)) << b->objectName().toStdString();
        EXPECT_TRUE(barra.contains(r)) << b->objectName().toStdString();
        // The background is sampled 2 pixels inside the button's corner. The ink is searched 3
        // pixels in from each edge, so the button's border is not taken for part of the picture.
        const QRect ink = InkBox(image, r.adjusted(3, 3, -3, -3), image.pixel(r.left() + 2, r.top() + 2));
        ASSERT_FALSE(ink.isEmpty()) << b->objectName().toStdString();
        EXPECT_LE(std::abs(OffCentre(ink, r).x()), 4) << b->objectName().toStdString();
        EXPECT_LE(std::abs(OffCentre(ink, r).y()), 4) << b->objectName().toStdString();
    }

    // The product picture, centred in the picture's part of the panel.
    const QRect imagem = inWindow(FrmPrincipal->Image1);
    // The 380 x 475 figure is centred in Image1's contents rectangle, then moved into window
    // coordinates. Only its overlap with the image widget is visible, and at least 300 rows of it
    // must show.
    const QRect figura = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, QSize(380, 475),
                                             FrmPrincipal->Image1->contentsRect())
                             .translated(imagem.topLeft());
    const QRect visivel = figura & imagem;
    ASSERT_GT(visivel.height(), 300);
    // The reference is the same product picture at full size, cropped to the visible part and
    // shifted into the figure's own coordinates.
    const QImage esperada
        = ImagemProduto(QSize(380, 475)).toImage().copy(visivel.translated(-figura.topLeft()));
    EXPECT_GT(Likeness(image, visivel, esperada), 0.97);

    // "DROGARIA SÃO JOÃO - FARMÁCIA DO POVO" and five blanks, right-aligned.
    const QRect rotulo = inWindow(FrmPrincipal->LblNomeFarmacia);
    EXPECT_GT(rotulo.top(), imagem.top()) << "the name sits under the picture";
    EXPECT_GE(rotulo.bottom(), painel.bottom() - 12) << "docked to the panel's bottom edge";
    // The background is sampled 2 pixels in from the label's left edge at mid height, where no
    // letters fall because the text is right-aligned.
    const QRect nome = InkBox(image, rotulo, image.pixel(rotulo.left() + 2, rotulo.center().y()));
    const QFontMetrics fm(FrmPrincipal->LblNomeFarmacia->font());
    EXPECT_NEAR(nome.width(), fm.horizontalAdvance(QStringLiteral("DROGARIA SÃO JOÃO - FARMÁCIA DO POVO")), 4);
    // The gap between the ink's right edge and the label's right edge must match five blanks in
    // the label's font, within 6 pixels.
    EXPECT_NEAR(rotulo.right() - nome.right(), fm.horizontalAdvance(QStringLiteral("     ")), 6);

    // "HOMOLOGAÇÃO" centred in the first panel, 150 pixels wide.
    const QRect painel0 = inWindow(FrmPrincipal->StatusPanel0);
    EXPECT_EQ(painel0.width(), 150);
    EXPECT_LE(painel0.left(), status.left() + 8) << "the first panel";
    // The background is sampled 4 pixels inside the panel's left edge at mid height, left of the
    // centred text.
    const QRect ambiente = InkBox(image, painel0.adjusted(3, 3, -3, -3),
                                  image.pixel(painel0.left() + 4, painel0.center().y()));
    ASSERT_FALSE(ambiente.isEmpty());
    EXPECT_LE(std::abs(OffCentre(ambiente, painel0).x()), 4);
    EXPECT_NEAR(ambiente.width(),
                QFontMetrics(FrmPrincipal->StatusPanel0->font()).horizontalAdvance(QStringLiteral("HOMOLOGAÇÃO")), 4);
    FrmPrincipal->hide();
}

// 4096 bytes of 'x' in place of Config.tdb make CriaJanelas throw. The message must name the
// table, and DestroiJanelas must leave both globals null even though start-up failed.
TEST(StartUp, ADamagedTableEndsStartUpWithAClearError)
{
    TempProgramFolder folder;
    QDir().mkpath(folder.File(QStringLiteral("Dados")));
    // The Dados folder exists and holds only the damaged config file, so the damaged config table
    // is what makes start-up fail.
    writeFile(folder.File(QStringLiteral("Dados/Config.tdb")), QByteArray(4096, 'x'));
    TDm::SetArguments({});
    QString message;
    try {
        CriaJanelas();
    } catch (const sys::Exception &e) {
        message = e.Message();
    }
    // The cleanup runs after the throw, and before the checks, so a failed check still leaves the
    // arguments reset.
    DestroiJanelas();
    TDm::ResetArguments();
    EXPECT_TRUE(message.contains(QStringLiteral("Config"))) << message.toStdString();
    EXPECT_EQ(FrmPrincipal, nullptr);
    EXPECT_EQ(Dm, nullptr);
}

// Every tool button carries a picture of its own from inside the program,
// whatever icon theme the desktop has (or none).
TEST_F(MainWindowTest, ToolButtonsCarryDistinctPicturesFromTheProgram)
{
    // Each icon is drawn at 40 x 40. A picture counts as drawn when any pixel has nonzero alpha.
    // Hashing the raw bytes makes two identical pictures fall on one entry, so eight distinct
    // entries means eight distinct pictures.
    QSet<qint64> pictures;
    const auto buttons = FrmPrincipal->findChildren<QToolButton *>(QRegularExpression(QStringLiteral("^ToolButton\\d$")));
    ASSERT_EQ(buttons.size(), 8);
    for (QToolButton *b : buttons) {
        const QImage image = b->icon().pixmap(40, 40).toImage();
        ASSERT_FALSE(image.isNull()) << b->objectName().toStdString();
        bool drawn = false;
        for (int y = 0; y < image.height() && !drawn; ++y)
            for (int x = 0; x < image.width() && !drawn; ++x)
                drawn = qAlpha(image.pixel(x, y)) > 0;
        EXPECT_TRUE(drawn) << b->objectName().toStdString();
        pictures.insert(qHash(QByteArray(reinterpret_cast<const char *>(image.constBits()), int(image.sizeInBytes()))));
    }
    EXPECT_EQ(pictures.size(), 8) << "two commands share one picture";
}

// Every command the menu and the tool bar offer can be used: nothing is left
// disabled for a window that does not exist.
TEST_F(MainWindowTest, NoMenuItemOrToolButtonIsDisabled)
{
    // Unnamed actions and separators are skipped, and at least 30 named ones must be counted, so
    // the loop really covers the menu.
    const auto actions = FrmPrincipal->findChildren<QAction *>();
    int items = 0;
    for (QAction *a : actions) {
        if (a->objectName().isEmpty() || a->isSeparator())
            continue;
        ++items;
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    }
    EXPECT_GE(items, 30);
    for (QToolButton *b : FrmPrincipal->findChildren<QToolButton *>(QRegularExpression(QStringLiteral("^ToolButton\\d$"))))
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
}
