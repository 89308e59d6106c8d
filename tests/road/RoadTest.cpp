// The whole program driven as an operator drives it, from an empty program
// folder: the windows the start-up makes, opened from the main window's
// menu and tool bar, typed into, answered, closed; the program ended and
// started again where a window says so. The programme's service, the tax
// authority and the printers are fakes on this machine. Every step checks
// the texts shown and the rows stored.
#include "platform/sys/Windows1252.h"
#include "tests/authorisation/CounterFixture.h"
#include "tests/authorisation/NFCeFixture.h"
#include "tests/ecf/EcfTestSupport.h"
#include "tests/fakes/FakeAuthService.h"
#include "tests/fakes/FakePrinters.h"
#include "tests/fakes/FakeSefaz.h"
#include "tests/support/DialogScript.h"
#include "tests/support/Fixtures.h"

#include "authorisation/ConsAut.h"
#include "authorisation/EstornoAut.h"
#include "authorisation/FarmaciaPopular.h"
#include "authorisation/RelAutorizacoes.h"
#include "authorisation/ServicoSolicitacaoWS1.h"
#include "datastore/Dados.h"
#include "platform/db/Table.h"
#include "platform/nfe/CertStore.h"
#include "platform/report/PrintDialog.h"
#include "platform/report/PrintPreview.h"
#include "platform/sys/Exception.h"
#include "platform/sys/IniFile.h"
#include "platform/sys/Pausa.h"
#include "platform/ui/DateEdit.h"
#include "platform/ui/DbControls.h"
#include "platform/ui/DbGrid.h"
#include "platform/ui/DbLookupCombo.h"
#include "platform/ui/Edit.h"
#include "platform/ui/RadioGroup.h"
#include "records/CadBase.h"
#include "records/CadFarmacia.h"
#include "records/Config.h"
#include "records/Encerramento.h"
#include "records/LocalizarMedicamentos.h"
#include "records/MntBase.h"
#include "records/ProgFormaPG.h"
#include "shell/Aguarde.h"
#include "shell/Principal.h"
#include "shell/Startup.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace testing_support;
using counter_test::Ean;
using counter_test::kCnpj;
using counter_test::kCpfPaciente;
using counter_test::kCpfVendedor;

namespace {

// The only printer installed in this run. SetUp puts it in the settings window's printer list and
// makes it the fake queues' only printer and their default. So the print dialogs offer it and
// every job lands on it.
const QString kImpressora = QStringLiteral("Balcao");
// Shown after each settings save that asks the program to end. Every time it appears,
// encerramentos rises by one and the step restarts the program.
const QString kReinicie
    = QStringLiteral("Reinicie o Programa para que as configurações entrem em vigor.");
const QString kHomologacao = QStringLiteral(
    "Atenção: Você está no conectado ao Ambiente de Homologação da Farmácia Popular, somente "
    "Autorizações para TESTES serão registradas. Em caso de dúvidas, entre em contato com o "
    "Suporte Técnico do Tramela.");
// The message texts are compared character for character with what the message boxes show,
// spelling and spacing included.
const QString kEnviaPreAut = QStringLiteral("Confirma o envio da Pré-Autorizaçao?");
const QString kPreAutOk = QStringLiteral(
    "Pré-Autorização efetivada com sucesso. Para confirmá-la clique em Confirmar Autorização.");
const QString kConfirma = QStringLiteral("Confirmar Autorização e Efetivar Venda?");
// Shown only when the patient already has stored rows, so it appears in the second sale and not in
// the first.
const QString kCarrega = QStringLiteral(
    "Paciente já fez Autorizações anteriormente. Deseja carregar a última Autorização realizada?");
// Ends with a blank because the message shows the authorisation number right after it, as kSucesso
// + kNuEcf in the checks.
const QString kSucesso = QStringLiteral("Autorização Confirmada com Sucesso! ");

// What the operator types.
const QString kRazao = QStringLiteral("FARMÁCIA EXEMPLO LTDA");
const QString kFantasia = QStringLiteral("DROGARIA EXEMPLO");
const QString kSenhaVendedor = QStringLiteral("abc123");
const QString kCrm = QStringLiteral("123456");
const QString kMensagemCupom = QStringLiteral("Obrigado pela preferência!");
const QString kVendedor = QStringLiteral("ANA SOUZA");
const QString kMedico = QStringLiteral("DR. JOSÉ PEREIRA");
const QString kPaciente = QStringLiteral("MARIA DA SILVA");
const QString kDipirona = QStringLiteral("DIPIRONA 500MG");
const QString kLosartana = QStringLiteral("LOSARTANA 50MG");

// The programme's numbers for the two sales and the reversal.
const QString kNuEcf = QStringLiteral("201400000011111");
// Authorisation numbers the fake service hands out: one for each sale and one for the reversal.
// The steps look for them in the messages, the stored rows, the export and the printed report.
const QString kNuNfce = QStringLiteral("201400000022222");
const QString kNuEstorno = QStringLiteral("987650000033333");
// The protocol the fake tax authority puts on the authorised note. It must appear in the note's
// XML, in the DANFC-e and in the stored NFC-e rows.
const QString kProtocolo = QStringLiteral("143250000000777");

// One fixture holds the whole run. The steps are member functions called in order by the single
// test, and each builds on what earlier ones stored. Members carry that state between steps:
// vendasGravadas collects the expected authorisation rows, chaveNFCe keeps the note's key, and
// encerramentos counts the end requests.
class Road : public ::testing::Test
{
protected:
    // Sleeps become a no-op, so retries and printer waits cost no time. The program's request to
    // end itself only raises encerramentos, and the steps restart it themselves. The
    // installed-printer and port lists are replaced by fixed ones after their originals are saved;
    // TearDown puts them back.
    void SetUp() override
    {
        RegisterServicoSolicitacaoWS();
        TDm::SetArguments({});
        // The program's pauses (retries, printer waits) take no time here.
        sys::SetSleeper([](int) {});
        SetEncerraAplicacao([this] { ++encerramentos; });
        impressorasAntes = TFrmConfig::ImpressorasInstaladas;
        portasAntes = TFrmConfig::PortasInstaladas;
        TFrmConfig::ImpressorasInstaladas = [] { return QStringList {kImpressora}; };
        TFrmConfig::PortasInstaladas = [] { return QStringList(); };
        // Fake queues holding the one printer, which is also the default. Jobs sent to it are
        // recorded in impressoras->jobs for the checks.
        impressoras = std::make_unique<FakePrinters>(QStringList {kImpressora}, kImpressora);

        // The fake tax authority runs with the test PKI and checks against the v4.00 schemas. It
        // must be running before Instala, which writes its base URL into the installation
        // settings.
        sefaz = std::make_unique<FakeSefaz>(nfce_test::pki().serverPem,
            nfce_test::pki().serverKeyPem, nfce_test::pki().caPem, nfce_test::schemas("v4.00"));
        ASSERT_TRUE(sefaz->IsRunning());
        sefaz->SetProtocol(kProtocolo);
        Instala();

        // The full codes come from counter_test::Ean. The register entries, the service's answers,
        // the grid searches and the stored rows all use these two values.
        eanDipirona = Ean(QStringLiteral("789100000301"));
        eanLosartana = Ean(QStringLiteral("789100000302"));
    }

    // The main window still exists only if a step stopped before the program was ended; in that
    // case it is ended the normal way. The hooks go first, then the fakes, then the swapped
    // functions are restored, leaving the process as SetUp found it.
    void TearDown() override
    {
        if (FrmPrincipal)
            Encerra();
        modal.reset();
        impressoras.reset();
        sefaz.reset();
        TFrmConfig::ImpressorasInstaladas = impressorasAntes;
        TFrmConfig::PortasInstaladas = portasAntes;
        SetEncerraAplicacao({});
        sys::SetSleeper({});
        TDm::ResetArguments();
    }

    // What an installation puts in the program folder: the installation
    // settings (the tax authority's address and its CA), the station
    // fingerprint tool, the certificate store and the NF-e schemas.
    void Instala()
    {
        // The CA is copied into the program folder. Its absolute path is written, next to the
        // fake's base URL, in the NFCe section of tramela.ini.
        const QString ca = pasta.File(QStringLiteral("sefaz-ca.pem"));
        ASSERT_TRUE(QFile::copy(nfce_test::pki().caPem, ca));
        {
            sys::TIniFile ini(pasta.File(QStringLiteral("tramela.ini")));
            ini.WriteString(
                QStringLiteral("NFCe"), QStringLiteral("HostServico"), sefaz->BaseUrl());
            ini.WriteString(QStringLiteral("NFCe"), QStringLiteral("ArquivoCA"), ca);
        }
        // The fingerprint tool is a shell script that prints DNA- followed by its second argument.
        // It must be executable by its owner for the program to run it.
        const QString ferramenta = pasta.File(QStringLiteral("vazavez"));
        ASSERT_TRUE(WriteFile(ferramenta, "#!/bin/sh\nprintf 'DNA-%s' \"$2\"\n"));
        QFile::setPermissions(ferramenta, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The certificate container goes under Certificados. The selection window later lists it
        // there as farmacia.pfx.
        QDir(pasta.Path()).mkpath(QStringLiteral("Certificados"));
        ASSERT_TRUE(WriteFile(
            pasta.File(QStringLiteral("Certificados/farmacia.pfx")), nfce_test::pki().pfx));
        nfce_test::copiaPasta(
            nfce_test::schemas("v4.00"), pasta.File(QStringLiteral("Schemas/v4.00")));
    }

    // ---- the program ----

    // Starts the program as its main routine does, and shows the main window.
    void Inicia()
    {
        // CriaJanelas sets the globals FrmPrincipal and Dm, so starting over a live program is
        // refused by the first check. After every start the counter window is new, and its service
        // address is pointed at the fake again.
        ASSERT_EQ(FrmPrincipal, nullptr);
        CriaJanelas();
        ASSERT_NE(FrmPrincipal, nullptr);
        // The text printer stamps its documents with this clock.
        ecf_test::UsaRelogio(*Dm->ECF, relogio);
        // A new script for each program run. Hooks registered through Quando last until Encerra
        // drops this object, so each restart needs its hooks set again.
        modal = std::make_unique<ModalScript>();
        vistas.clear();
        FrmPrincipal->show();
        // The fake service speaks plain HTTP on a port of its own, which no
        // installation setting can name (they give HTTPS hosts).
        FrmFarmaciaPopular->HR1->SetURL(svc.Url());
        Ativa(FrmPrincipal);
    }

    // Ends the program as its main routine does.
    void Encerra()
    {
        // The hooks are dropped before the windows, so none answers a dialog shown while the
        // program is being taken down. DestroiJanelas must clear both globals, which Inicia's
        // first check depends on.
        modal.reset();
        FrmPrincipal->hide();
        DestroiJanelas();
        ASSERT_EQ(FrmPrincipal, nullptr);
        ASSERT_EQ(Dm, nullptr);
    }

    // ASSERT_NO_FATAL_FAILURE stops at a failed end, so a start is never tried over a half-ended
    // program.
    void Reinicia()
    {
        ASSERT_NO_FATAL_FAILURE(Encerra());
        ASSERT_NO_FATAL_FAILURE(Inicia());
    }

    static void Ativa(QWidget *janela)
    {
        // Processing events after the activation lets the activation and focus handlers run before
        // the next step acts on the window.
        QApplication::setActiveWindow(janela);
        ProcessEvents();
    }

    // ---- the operator's hands ----

    // Triggers a menu item of the main window, found by its name.
    void Menu(const char *nome)
    {
        // Items are found by object name among the main window's children. A disabled item fails
        // the step rather than being triggered, since the operator could not choose it.
        auto *item = FrmPrincipal->findChild<QAction *>(QLatin1String(nome));
        ASSERT_NE(item, nullptr) << nome;
        ASSERT_TRUE(item->isEnabled()) << nome;
        item->trigger();
        ProcessEvents(1);
    }

    // Clicks a tool button of the main window, found by its name.
    void Ferramenta(const char *nome)
    {
        // A tool button must also be visible, because it receives a real mouse click, as the
        // operator would give it.
        auto *botao = FrmPrincipal->findChild<QToolButton *>(QLatin1String(nome));
        ASSERT_NE(botao, nullptr) << nome;
        ASSERT_TRUE(botao->isEnabled()) << nome;
        ASSERT_TRUE(botao->isVisible()) << nome;
        QTest::mouseClick(botao, Qt::LeftButton);
        ProcessEvents(1);
    }

    // What the operator does in a window of that class when it shows
    // modally (registered for the rest of this program run).
    template <class W> void Quando(const char *classe, std::function<void(W &)> operador)
    {
        // Hooks need a running program, since Inicia creates modal. W must be the class registered
        // under classe, because the cast to it is unchecked. The class name enters vistas before
        // the operator acts, so windows are listed in the order they opened, each nested one after
        // its opener. The hook returns mrNone and leaves it to the window's own buttons to close
        // it.
        ASSERT_TRUE(modal);
        modal->When(QLatin1String(classe), [this, classe, operador](ui::TForm &f) {
            vistas << QLatin1String(classe);
            Ativa(&f);
            operador(static_cast<W &>(f));
            return int(ui::mrNone);
        });
    }

    // Puts the focus in the field, replaces its text by typing, and leaves
    // it with Tab (its exit handler runs).
    static void Digita(QWidget *campo, const QString &texto)
    {
        // Only line edits are emptied first, by select-all and Delete; other controls get the keys
        // added to what they hold. home moves the cursor to the start of the emptied field. The
        // final Tab moves focus on, so the field's exit handler runs as if the operator had left
        // it.
        ASSERT_TRUE(campo->isVisible()) << campo->objectName().toStdString();
        ASSERT_TRUE(campo->isEnabled()) << campo->objectName().toStdString();
        campo->setFocus(Qt::MouseFocusReason);
        ProcessEvents(1);
        if (auto *e = qobject_cast<QLineEdit *>(campo)) {
            e->selectAll();
            QTest::keyClick(e, Qt::Key_Delete);
            e->home(false);
        }
        Teclas(campo, texto);
        QTest::keyClick(campo, Qt::Key_Tab);
        ProcessEvents(1);
    }

    // Types the text key by key; letters with no key code of their own
    // (lower-case accented ones) arrive as key events carrying the letter.
    static void Teclas(QWidget *campo, const QString &texto)
    {
        for (const QChar c : texto) {
            // Characters below 0x80 go through keyClick as plain keys. Any other character is sent
            // as a press and a release of Key_unknown carrying the character as text.
            if (c.unicode() < 0x80) {
                QTest::keyClick(campo, c.toLatin1());
            } else {
                QTest::sendKeyEvent(
                    QTest::Press, campo, Qt::Key_unknown, QString(c), Qt::NoModifier);
                QTest::sendKeyEvent(
                    QTest::Release, campo, Qt::Key_unknown, QString(c), Qt::NoModifier);
            }
        }
    }

    static void Aperta(QAbstractButton *botao)
    {
        ASSERT_TRUE(botao->isVisible()) << botao->objectName().toStdString();
        ASSERT_TRUE(botao->isEnabled()) << botao->objectName().toStdString();
        // The window is held by a QPointer because the click may close and destroy it. It is
        // activated again only if it still exists, is visible, and lost activation to a window the
        // click opened.
        QPointer<QWidget> janela = botao->window();
        QTest::mouseClick(botao, Qt::LeftButton);
        ProcessEvents(1);
        // A window the click opened and closed again gives the activation
        // back, as the desktop does.
        if (janela && janela->isVisible() && QApplication::activeWindow() != janela)
            Ativa(janela);
    }

    // Ticks or clears a check box, or picks a radio button, from the
    // keyboard.
    static void Marca(QAbstractButton *caixa)
    {
        ASSERT_TRUE(caixa->isVisible()) << caixa->objectName().toStdString();
        ASSERT_TRUE(caixa->isEnabled()) << caixa->objectName().toStdString();
        // Space ticks or clears a check box and selects a radio button, as the keyboard would.
        // Focus is given first, with a Tab reason.
        caixa->setFocus(Qt::TabFocusReason);
        QTest::keyClick(caixa, Qt::Key_Space);
        ProcessEvents(1);
    }

    // Picks an item of a drop-down list by its text.
    static void Escolhe(QComboBox *lista, const QString &texto)
    {
        ASSERT_TRUE(lista->isEnabled()) << lista->objectName().toStdString();
        // The match must be exact and case sensitive, so an accent difference fails with the
        // list's name and the text. Tab then leaves the list, so its exit handler runs after the
        // choice.
        const int i = lista->findText(texto, Qt::MatchExactly | Qt::MatchCaseSensitive);
        ASSERT_GE(i, 0) << lista->objectName().toStdString() << ": " << texto.toStdString();
        lista->setFocus(Qt::MouseFocusReason);
        lista->setCurrentIndex(i);
        QTest::keyClick(lista, Qt::Key_Tab);
        ProcessEvents(1);
    }

    // Clicks the first cell of a grid row.
    static void Seleciona(QTableView *grade, int linha)
    {
        // The view scrolls first so the row's rectangle is on screen; then the centre of its first
        // cell is clicked. That moves the table's current record, which the steps then check
        // through Dm's fields.
        ASSERT_LT(linha, grade->model()->rowCount());
        const QModelIndex i = grade->model()->index(linha, 0);
        grade->scrollTo(i);
        QTest::mouseClick(grade->viewport(), Qt::LeftButton, {}, grade->visualRect(i).center());
        ProcessEvents(1);
    }

    // ---- what the tables hold ----

    // Fields of the settings record, by name.
    QString Config(const char *campo)
    {
        // The settings table holds a single record, which DadosDaFarmacia checks. First makes it
        // the current record before the field is read.
        Dm->TbConfig->First();
        return Dm->TbConfig->FieldByName(QLatin1String(campo))->AsString();
    }

    // Every stored authorisation row, in the table's order, as
    // "number|sale document|patient CPF|patient|date|type|EAN|medicine|
    // authorised qtd|price|ministry's share|patient's share|reversed value|
    // CRM|doctor|doctor's state|prescription date|requested|daily|
    // seller CPF|seller password|seller|NFC-e key|protocol"; money with two
    // decimals, "-" for a null field.
    QStringList Autorizacoes()
    {
        // The names are in the same order as the fields in the row string described above, and
        // each expected row in the steps is built in that order.
        static const char *const campos[] = {"Nro_Autorizacao", "Cupom_Fiscal", "CPF_Paciente",
            "Nome_Paciente", "Data_Autorizacao", "Tipo", "EAN", "Medicamento", "Qtd_Autorizada",
            "Valor_Apresentacao", "Valor_MS", "Valor_Paciente", "Valor_Estorno_MS", "CRM_Medico",
            "Nome_Medico", "UF_Medico", "Data_Prescricao", "Qtd_Solicitada", "Qtd_Diaria_Presc",
            "CPF_Vendedor", "Senha_Vendedor", "Nome_Vendedor", "Chave", "Protocolo"};
        QStringList linhas;
        db::TTable *t = Dm->TbAutorizacoes;
        // 24 names are listed. If the table gains a field this list does not read, the count check
        // fails rather than letting the field go unchecked.
        EXPECT_EQ(t->Fields().size(), int(std::size(campos))) << "a field the road does not read";
        // The index is cleared so rows come in the table's stored order, and the old index is
        // restored afterwards. The second sale's rows, stored losartan first, depend on this order
        // in the expected list.
        const QString indice = t->IndexFieldNames();
        t->SetIndexFieldNames(QString());
        for (t->First(); !t->Eof(); t->Next()) {
            QStringList v;
            for (const char *campo : campos) {
                db::TField *f = t->FieldByName(QLatin1String(campo));
                // A null field shows as "-". A date equal to today shows as hoje, so the expected
                // rows do not depend on the day the test runs; other dates are ISO. Money has two
                // decimals with a point.
                if (f->IsNull())
                    v << QStringLiteral("-");
                else if (f->DataType() == db::ftCurrency)
                    v << f->AsCurrency().ToString(2);
                else if (f->DataType() == db::ftDate)
                    v << (f->AsDate() == QDate::currentDate() ? QStringLiteral("hoje")
                                                              : f->AsDate().toString(Qt::ISODate));
                else
                    v << f->AsString();
            }
            linhas << v.join(QLatin1Char('|'));
        }
        t->SetIndexFieldNames(indice);
        return linhas;
    }

    // The fields of every row of a register table, as "name=value" joined
    // by "|", empty fields left out.
    static QStringList Linhas(db::TTable *t)
    {
        // Fields come in the table's field order, and null or empty ones are left out. So each
        // expected string lists only the fields typed, in stored order, whatever order they were
        // typed in. The table is left at its end.
        QStringList linhas;
        for (t->First(); !t->Eof(); t->Next()) {
            QStringList v;
            for (db::TField *f : t->Fields())
                if (!f->IsNull() && !f->AsString().isEmpty())
                    v << f->FieldName() + QLatin1Char('=')
                            + (f->DataType() == db::ftCurrency ? f->AsCurrency().ToString(2)
                                                               : f->AsString());
            linhas << v.join(QLatin1Char('|'));
        }
        return linhas;
    }

    QString Impresso() const
    {
        // CUPOM.TXT is the text printer's port as set in the settings, a file in the program
        // folder. Its bytes are read as Windows-1252 so accented letters compare as text.
        return sys::FromWindows1252(ecf_test::LeArquivo(pasta.File(QStringLiteral("CUPOM.TXT"))));
    }

    // ---- the steps ----

    void ProgramaVazio();
    void DadosDaFarmacia();
    void Configuracoes();
    // A row included through a register's list and edit window; `campos`
    // are the edit window's controls and what is typed into each.
    void Inclui(const std::function<void()> &abre, const char *lista, const char *edicao,
        const QString &cadastro, const QList<QPair<QString, QString>> &campos);
    void Cadastros();
    // The service authorises and confirms the two-item sale `nu`, documented
    // by `cupom`.
    void ServicoAutorizaVenda(const QString &nu, const QString &cupom);
    void VendaCupomFiscal();
    void VendaNFCe();
    void Estorno();
    void Consulta();
    void Relatorio();
    void CopiaTabelaDanificadaRestauracao();

    TempProgramFolder pasta;
    // A plain member, so it lives for the whole fixture. Its queued answers and recorded requests
    // carry across steps and restarts until ClearRequests.
    FakeAuthService svc;
    std::unique_ptr<FakeSefaz> sefaz;
    std::unique_ptr<FakePrinters> impressoras;
    std::unique_ptr<ModalScript> modal;
    // Passed to the text printer by UsaRelogio at every start. The coupon check expects the time
    // it gives.
    std::shared_ptr<ecf_test::Relogio> relogio = std::make_shared<ecf_test::Relogio>();
    std::function<QStringList()> impressorasAntes, portasAntes;
    // Counts the program's requests to end. Each settings save that shows kReinicie adds one: 1
    // after the pharmacy data, 2 after the settings, 3 after ticking NFC-e.
    int encerramentos = 0;
    QStringList vistas; // classes of the windows shown modally, in order
    QString eanDipirona, eanLosartana;
    // Grows as the sales and the reversal store rows. Later steps compare the table, the export
    // and the restored table against it.
    QStringList vendasGravadas; // the authorisation rows stored so far
    QString chaveNFCe;
};

// Starts over the folder Instala prepared. Every table must be open and empty, the status panel
// shows the test environment, and the pharmacy label shows only its five blanks.
void Road::ProgramaVazio()
{
    SCOPED_TRACE("empty program folder");
    ASSERT_NO_FATAL_FAILURE(Inicia());
    for (db::TTable *t : Dm->Tables()) {
        EXPECT_TRUE(t->Active()) << t->TableName().toStdString();
        EXPECT_TRUE(t->IsEmpty()) << t->TableName().toStdString();
    }
    EXPECT_TRUE(FrmPrincipal->Caption().startsWith(
        QStringLiteral("Tramela - Software Autorizador da Farmácia Popular - versão ")));
    EXPECT_EQ(FrmPrincipal->StatusPanel0->text(), QStringLiteral("HOMOLOGAÇÃO"));
    EXPECT_EQ(FrmPrincipal->LblNomeFarmacia->text(), QStringLiteral("     "));

    // Without the pharmacy's CNPJ the counter does not open.
    Quando<TFrmFarmaciaPopular>("TFrmFarmaciaPopular", [](TFrmFarmaciaPopular &) {
        ADD_FAILURE() << "the counter opened without the pharmacy's CNPJ";
    });
    // No answers are queued, and any message box shown would be recorded. The counter's hook fails
    // the test if that window ever opens.
    DialogScript script;
    // ToolButton5 opens the counter. Both sales use the same button once the pharmacy's CNPJ is
    // stored.
    ASSERT_NO_FATAL_FAILURE(Ferramenta("ToolButton5"));
    EXPECT_TRUE(vistas.isEmpty());
    EXPECT_TRUE(script.Shown().empty());
}

void Road::DadosDaFarmacia()
{
    SCOPED_TRACE("pharmacy data");
    vistas.clear();
    DialogScript script;
    // Two message boxes come up in this step: the empty-CNPJ error inside the window and the
    // restart notice after it closes. One Ok is queued here and one inside the hook. Clear after
    // the error leaves only the restart notice among the recorded texts.
    script.Ok();
    Quando<TFrmCadFarmacia>("TFrmCadFarmacia", [&](TFrmCadFarmacia &f) {
        EXPECT_EQ(f.Caption(), QStringLiteral("Cadastro da Farmácia"));
        // Nothing is stored yet: the first check stops at the empty CNPJ.
        script.Ok();
        Aperta(f.BtnOK);
        EXPECT_EQ(script.Texts().value(0), QStringLiteral("CNPJ da Farmácia é obrigatório."));
        // After the CNPJ error the focus goes back to the CNPJ field, where the operator types
        // next.
        EXPECT_EQ(f.focusWidget(), f.EdCNPJ);
        script.Clear();

        Digita(f.EdCNPJ, kCnpj);
        Digita(f.EdIE, QStringLiteral("0960123456"));
        Digita(f.EdRazaoSocial, kRazao);
        Digita(f.EdNomeFantasia, kFantasia);
        Digita(f.EdEndereco, QStringLiteral("RUA DOS ANDRADAS 1234"));
        Digita(f.EdBairro, QStringLiteral("CENTRO HISTÓRICO"));
        Digita(f.EdCidade, QStringLiteral("PORTO ALEGRE"));
        Digita(f.EdUF, QStringLiteral("RS"));
        Digita(f.EdCEP, QStringLiteral("90020000"));
        Digita(f.EdTelefone, QStringLiteral("5132223333"));
        Digita(f.EdMunIBGE, QStringLiteral("4314902"));
        Digita(f.EdEmail, QStringLiteral("contato@exemplo.com.br"));
        Digita(f.EdResponsavel, QStringLiteral("JOSÉ DA SILVA"));
        // The edit shows the CNPJ through its mask, while the stored field holds kCnpj exactly as
        // typed.
        EXPECT_EQ(f.EdCNPJ->EditText(), QStringLiteral("11.222.333/0001-81"));
        Aperta(f.BtnOK);
    });
    ASSERT_NO_FATAL_FAILURE(Menu("mniCadastrodaFarmcia1"));
    EXPECT_EQ(vistas, QStringList {"TFrmCadFarmacia"});
    EXPECT_EQ(script.Texts(), QStringList {kReinicie});
    // The program asked once to end after saving, and only the counter rose. Reinicia then ends it
    // and starts it again.
    EXPECT_EQ(encerramentos, 1);

    EXPECT_EQ(Dm->TbConfig->RecordCount(), 1);
    const std::pair<const char *, QString> esperado[]
        = {{"CNPJ_Farmacia", kCnpj}, {"IE", "0960123456"}, {"Razao_Social_Farmacia", kRazao},
            {"Nome_Fantasia", kFantasia}, {"Endereco", "RUA DOS ANDRADAS 1234"},
            {"Bairro", "CENTRO HISTÓRICO"}, {"Cidade", "PORTO ALEGRE"}, {"UF", "RS"},
            {"CEP", "90020000"}, {"Fone", "5132223333"}, {"Cod_IBGE", "4314902"},
            {"E_Mail", "contato@exemplo.com.br"}, {"Responsavel_Legal", "JOSÉ DA SILVA"}};
    for (const auto &[campo, valor] : esperado)
        EXPECT_EQ(Config(campo), valor) << campo;

    // The program asked to be started again: the main window names the pharmacy.
    ASSERT_NO_FATAL_FAILURE(Reinicia());
    // The label is the company name, a dash, the trade name, and the same five blanks the empty
    // program showed.
    EXPECT_EQ(FrmPrincipal->LblNomeFarmacia->text(), kRazao + " - " + kFantasia + "     ");
}

void Road::Configuracoes()
{
    SCOPED_TRACE("settings");
    vistas.clear();
    DialogScript script;
    // Three hooks are set before the menu opens the settings: the window itself and the two
    // windows it opens, the payment-form programming and the certificate selection. vistas must
    // list them in that order.
    Quando<TFrmProgFormaPG>("TFrmProgFormaPG", [&](TFrmProgFormaPG &f) {
        Digita(f.EdForma, QStringLiteral("FARMACIA POPULAR"));
        Aperta(f.OK);
        // OK must close the programming window, not just store the payment form.
        EXPECT_FALSE(f.isVisible());
    });
    Quando<nfe::TFrmSelecionarCertificado>(
        "nfe::TFrmSelecionarCertificado", [&](nfe::TFrmSelecionarCertificado &f) {
            // The container's password was typed in the settings first.
            EXPECT_EQ(f.EdSenha->text(), nfce_test::kSenhaCertificado);
            // Only the container Instala placed under Certificados is listed, and its name appears
            // in the fifth column.
            ASSERT_EQ(f.GridCertificados->rowCount(), 1);
            EXPECT_EQ(f.GridCertificados->item(0, 0)->text(),
                QStringLiteral("FARMACIA TESTE LTDA:11222333000181"));
            EXPECT_EQ(f.GridCertificados->item(0, 4)->text(), QStringLiteral("farmacia.pfx"));
            Aperta(f.BtnOK);
        });
    Quando<TFrmConfig>("TFrmConfig", [&](TFrmConfig &f) {
        EXPECT_EQ(f.Caption(), QStringLiteral("Configurações do Programa - Tramela"));
        // The pharmacy's data typed before are shown.
        EXPECT_EQ(f.EdCNPJ->Text(), kCnpj);
        EXPECT_EQ(f.EdRazaoSocial->Text(), kRazao);
        EXPECT_EQ(f.EdNomeFantasia->Text(), kFantasia);

        Digita(f.EdUsuarioFP, QStringLiteral("12345678"));
        Digita(f.EdSenhaFP, QStringLiteral("senha123"));
        Escolhe(f.CbAmbiente, QStringLiteral("Homologação"));
        Escolhe(f.CbVersaoWS, QStringLiteral("4.0"));
        Escolhe(f.cbEscanear_Receita, QStringLiteral("Não"));
        Escolhe(f.CbECF, QStringLiteral("Não Fiscal"));
        // A relative port name is a file in the program folder.
        Digita(f.CbPortaECF, QStringLiteral("CUPOM.TXT"));
        Digita(f.EdCodFP, QStringLiteral("02"));
        Digita(f.EdMensagemCupom, kMensagemCupom);

        // The payment form of the programme's sales is programmed into the
        // printer from here; no X reading afterwards.
        script.Yes().Ok().No();
        Aperta(f.BitBtn1);
        EXPECT_EQ(script.Texts(),
            (QStringList {QStringLiteral("Confirma a Programação da Forma de Pagamento?"),
                QStringLiteral("Forma de Pagamento Programada"),
                QStringLiteral(
                    "Imprimir Leitura X para verificar as novas configurações na ECF?")}));
        script.Clear();

        // The NFC-e settings, for the second sale.
        Digita(f.EdtSenhaCertificado, nfce_test::kSenhaCertificado);
        // The certificate button opens the selection window. After that window's OK, the chosen
        // certificate's serial fills the serial-number field.
        Aperta(f.btnBtCertificado);
        EXPECT_EQ(f.EdNUMSERIE_CERTIFICADO->Text(), nfce_test::pki().signer->SerialHex());
        Digita(f.EdSERIE_NFCE, QStringLiteral("1"));
        Digita(f.EdtNOTA_NFCE, QStringLiteral("41"));
        Escolhe(f.CbImpressoraCupom, kImpressora);
        Digita(f.EdID_CSC, QStringLiteral("000001"));
        Digita(f.EdCSC, QStringLiteral("0123456789ABCDEF0123456789ABCDEF0123"));
        Escolhe(f.CbAmbienteNFCe, QStringLiteral("Homologação"));
        Escolhe(f.CbVersaoLayoutNFe, QStringLiteral("ve400"));
        // Left unticked, so the first sale goes through the text printer. VendaNFCe ticks it
        // later.
        EXPECT_FALSE(f.chkNFCe->isChecked());

        script.Ok();
        Aperta(f.BtnOK);
    });
    ASSERT_NO_FATAL_FAILURE(Menu("ConfiguraesdoPrograma1"));
    EXPECT_EQ(
        vistas, (QStringList {"TFrmConfig", "TFrmProgFormaPG", "nfe::TFrmSelecionarCertificado"}));
    EXPECT_EQ(script.Texts(), QStringList {kReinicie});
    // The second end request, one for each settings window saved so far.
    EXPECT_EQ(encerramentos, 2);

    // The stored values of what was typed or chosen. The scan choice is kept as N, the NFC-e flag
    // as N, and Controle_Interno_FP is still empty because no sale has been made.
    const std::pair<const char *, QString> esperado[] = {{"CNPJ_Farmacia", kCnpj},
        {"Razao_Social_Farmacia", kRazao}, {"Usuario_FP", "12345678"}, {"Senha_FP", "senha123"},
        {"Ambiente", "Homologação"}, {"Versao_WS", "4.0"}, {"Escanear_Receita", "N"},
        {"Modelo_ECF", "Não Fiscal"}, {"Porta_ECF", "CUPOM.TXT"}, {"Forma_PG_ECF", "02"},
        {"Mensagem_Cupom", kMensagemCupom}, {"Imprimir_Cupom_Eletronico", "N"},
        {"NUMSERIE_CERTIFICADO", nfce_test::pki().signer->SerialHex()},
        {"SENHA_CERTIFICADO", nfce_test::kSenhaCertificado}, {"SERIE_NFCE", "1"},
        {"NOTA_NFCE", "41"}, {"IMPRESSORA_CUPOM", kImpressora}, {"ID_CSC", "000001"},
        {"CSC", "0123456789ABCDEF0123456789ABCDEF0123"}, {"Ambiente_NFCe", "Homologação"},
        {"Versao_Layout_NFe", "ve400"}, {"Controle_Interno_FP", ""},
        // The pharmacy's data are kept.
        {"Cidade", "PORTO ALEGRE"}, {"Cod_IBGE", "4314902"}};
    for (const auto &[campo, valor] : esperado)
        EXPECT_EQ(Config(campo), valor) << campo;
    // The payment form went to the printer's memory.
    EXPECT_TRUE(QFile::exists(pasta.File(QStringLiteral("ECFNaoFiscal.json"))));

    ASSERT_NO_FATAL_FAILURE(Reinicia());
    EXPECT_EQ(FrmPrincipal->StatusPanel0->text(), QStringLiteral("HOMOLOGAÇÃO"));
}

void Road::Inclui(const std::function<void()> &abre, const char *lista, const char *edicao,
    const QString &cadastro, const QList<QPair<QString, QString>> &campos)
{
    SCOPED_TRACE(cadastro.toStdString());
    vistas.clear();
    DialogScript script; // a sound row is included without a message
    // The list window's hook, registered below, presses the include button, which opens this edit
    // window. Here each control named in campos is typed into in turn, and then OK is pressed.
    Quando<TFrmCadBase>(edicao, [&](TFrmCadBase &f) {
        EXPECT_EQ(f.Caption(), cadastro + QStringLiteral(" - Inclusão"));
        for (const auto &[nome, texto] : campos) {
            // A control named in campos that the window lacks stops the step and reports its name.
            QWidget *controle = f.Controle(nome);
            ASSERT_NE(controle, nullptr) << nome.toStdString();
            Digita(controle, texto);
        }
        Aperta(f.BtnOK);
        // OK on a sound row must close the edit window.
        EXPECT_FALSE(f.isVisible());
    });
    Quando<TFrmMntBase>(lista, [&](TFrmMntBase &l) {
        const int antes = l.JvDBGrid1->model()->rowCount();
        Aperta(l.BitBtn2);
        // The list shows the new row.
        EXPECT_EQ(l.JvDBGrid1->model()->rowCount(), antes + 1);
        Aperta(l.BitBtn1);
    });
    // abre opens the list window, by tool button or by menu. After that, vistas must show the list
    // first and the edit window second.
    ASSERT_NO_FATAL_FAILURE(abre());
    EXPECT_EQ(vistas, (QStringList {QLatin1String(lista), QLatin1String(edicao)}));
    EXPECT_TRUE(script.Shown().empty()) << Describe(script.Last()).toStdString();
}

void Road::Cadastros()
{
    SCOPED_TRACE("registers");
    ASSERT_NO_FATAL_FAILURE(Inclui([this] { Ferramenta("ToolButton4"); }, "TFrmMntVendedores",
        "TFrmCadVendedores", QStringLiteral("Cadastro de Vendedores"),
        {{"EdCPF", kCpfVendedor}, {"EdNome", kVendedor}, {"EdSenha", kSenhaVendedor},
            {"EdCidade", "PORTO ALEGRE"}, {"EdUF", "RS"}}));
    // Typed as CPF, name, password, city and state, but stored in field order: CPF, name, city,
    // state and password.
    EXPECT_EQ(Linhas(Dm->TbVendedores),
        QStringList {"CPF=" + kCpfVendedor + "|Nome=" + kVendedor
            + "|Cidade=PORTO ALEGRE|UF=RS|Senha_Vendedor=" + kSenhaVendedor});

    ASSERT_NO_FATAL_FAILURE(Inclui([this] { Ferramenta("ToolButton2"); }, "TFrmMntMedicos",
        "TFrmCadMedicos", QStringLiteral("Cadastro de Médicos"),
        {{"EdCRM", kCrm}, {"EdNome", kMedico}, {"EdUF", "SP"}}));
    EXPECT_EQ(Linhas(Dm->TbMedicos), QStringList {"CRM=" + kCrm + "|Nome=" + kMedico + "|UF=SP"});

    ASSERT_NO_FATAL_FAILURE(Inclui([this] { Ferramenta("ToolButton1"); }, "TFrmMntPacientes",
        "TFrmCadPacientes", QStringLiteral("Cadastro de Pacientes"),
        {{"EdCPF", kCpfPaciente}, {"EdNome", kPaciente}, {"EdEndereco", "RUA DA PRAIA 10"},
            {"EdCidade", "PORTO ALEGRE"}, {"EdUF", "RS"}, {"EdCEP", "90010000"}}));
    EXPECT_EQ(Linhas(Dm->TbPacientes),
        QStringList {"CPF=" + kCpfPaciente + "|Nome=" + kPaciente
            + "|Endereco=RUA DA PRAIA 10|Cidade=PORTO ALEGRE|UF=RS|CEP=90010000"});

    // Each medicine carries its EAN, name, price (typed with a decimal comma), NCM and CEST.
    for (const auto &m : {std::tuple(eanDipirona, kDipirona, QStringLiteral("10,00"),
                              QStringLiteral("30049099"), QStringLiteral("1300100")),
             std::tuple(eanLosartana, kLosartana, QStringLiteral("13,00"),
                 QStringLiteral("30049069"), QStringLiteral("1300400"))}) {
        const auto &[ean, nome, preco, ncm, cest] = m;
        // One from the tool bar, the other from the menu.
        const bool primeiro = ean == eanDipirona;
        ASSERT_NO_FATAL_FAILURE(Inclui(
            [this, primeiro] {
                if (primeiro)
                    Ferramenta("ToolButton3");
                else
                    Menu("Medicamentos1");
            },
            "TFrmMntMedicamentos", "TFrmCadMedicamentos",
            QStringLiteral("Cadastro de Medicamentos"),
            {{"EdEAN", ean}, {"EdNome", nome}, {"EdValorVenda", preco}, {"EdNCM", ncm},
                {"edCEST", cest}}));
    }
    // Prices typed as 10,00 and 13,00 are stored as currency, and Linhas reads them back with a
    // decimal point.
    EXPECT_EQ(Linhas(Dm->TbMedicamentos),
        (QStringList {"EAN=" + eanDipirona + "|Nome=" + kDipirona
                + "|Valor_Venda=10.00|NCM=30049099|CEST=1300100",
            "EAN=" + eanLosartana + "|Nome=" + kLosartana
                + "|Valor_Venda=13.00|NCM=30049069|CEST=1300400"}));
}

// Queues the three answers one sale takes: the authorisation, its confirmation and the receipt
// confirmation. The first item has 2 units, with 18.00 from the ministry and 2.00 from the
// patient; the second has 1 unit with 12.50 and 0.50. That makes 30.50 and 2.50, the shares on the
// coupon, which total its 33.00. The receipt text separates its lines with @, and the checks
// expect them as separate lines.
void Road::ServicoAutorizaVenda(const QString &nu, const QString &cupom)
{
    svc.OnSolicitacao(FakeAutorizacao("00S", "", nu,
        {FakeMedicamentoAutorizado(eanDipirona, 2, 18.0, 2.0, "00M"),
            FakeMedicamentoAutorizado(eanLosartana, 1, 12.5, 0.5, "00M")}));
    svc.OnConfirmacaoAutorizacao(FakeConfirmacaoAutorizacao(nu, cupom,
        {FakeMedicamentoAutorizado(eanDipirona, 2, 18.0, 2.0, "00C"),
            FakeMedicamentoAutorizado(eanLosartana, 1, 12.5, 0.5, "00C")}));
    svc.OnConfirmacaoRecebimento(
        FakeConfirmacaoRecebimento(QStringLiteral("00R"), QStringLiteral("Recebimento registrado"),
            nu, QStringLiteral("FARMACIA POPULAR DO BRASIL@AUTORIZACAO: %1@").arg(nu)));
}

void Road::VendaCupomFiscal()
{
    SCOPED_TRACE("sale on the fiscal printer");
    vistas.clear();
    // The document number the service echoes back is the COO of the coupon the text printer prints
    // first.
    ServicoAutorizaVenda(kNuEcf, QStringLiteral("000001"));

    DialogScript script;
    script.Ok(); // the test environment's notice when the window shows
    Quando<TFrmLocalizarMedicamentos>(
        "TFrmLocalizarMedicamentos", [&](TFrmLocalizarMedicamentos &l) {
            // Typing the start of the name moves the medicines table to the losartan row. BitBtn1
            // takes that row back to the counter.
            Digita(l.EdNome, QStringLiteral("LOS"));
            EXPECT_EQ(Dm->TbMedicamentosNome->AsString(), kLosartana);
            Aperta(l.BitBtn1);
        });
    Quando<TFrmFarmaciaPopular>("TFrmFarmaciaPopular", [&](TFrmFarmaciaPopular &f) {
        EXPECT_EQ(f.LblEmissaoAut->text(), QStringLiteral("Emissão da Autorização em ECF"));
        EXPECT_EQ(f.LblAmbiente->text(),
            QStringLiteral("Conectado ao Ambiente de HOMOLOGAÇÃO da Farmácia Popular"));
        // The registers give the names, the doctor's state, the prices and
        // the seller's password.
        Digita(f.EdPreCPFPaciente, kCpfPaciente);
        EXPECT_EQ(f.EdPreNomePaciente->Text(), kPaciente);
        Digita(f.EdPreCRMMedico, kCrm);
        EXPECT_EQ(f.EdPreNomeMedico->Text(), kMedico);
        EXPECT_EQ(f.EdPreUFMedico->Text(), QStringLiteral("SP"));
        Digita(f.EdPreDtPrescricao, QStringLiteral("05/03/2024"));
        const struct
        {
            QString ean, nome, preco, qtd, presc;
        } itens[] = {{eanDipirona, kDipirona, "10.00", "2", "1"},
            {eanLosartana, kLosartana, "13.00", "1", "1"}};
        for (const auto &i : itens) {
            // The first item goes in by its EAN typed, the second through the search window, so
            // both ways of filling the code are driven.
            if (i.ean == eanDipirona) {
                Digita(f.EdPreCodEANMedicamento, i.ean);
            } else {
                // The second one is found by its name.
                Aperta(f.BtnLocMedicamentos);
                EXPECT_EQ(f.EdPreCodEANMedicamento->Text(), i.ean);
            }
            EXPECT_EQ(f.EdPreMedicamento->Text(), i.nome);
            // The price comes from the register, read back with two decimals.
            EXPECT_EQ(f.EdPrePrecoVenda->Value().ToString(2), i.preco);
            Digita(f.EdPreQtdSol, i.qtd);
            Digita(f.EdPreQtdPrescrita, i.presc);
            Aperta(f.BtnRegistraItem);
        }
        EXPECT_EQ(f.TbTempMed->RecordCount(), 2);
        Digita(f.EdCPFVendedor, kCpfVendedor);
        EXPECT_EQ(f.EdPreNomeVendedor->Text(), kVendedor);
        // The seller's name and password are filled from the register when the CPF field is left,
        // not typed.
        EXPECT_EQ(f.EdSenhaVendedor->Text(), kSenhaVendedor);

        // Yes sends the request and Ok acknowledges the success message. The status field then
        // holds the service's code, and the code field the authorisation number.
        script.Yes().Ok();
        Aperta(f.BtnProcessaPreAut);
        EXPECT_EQ(f.EdStatus1PreAut->Text(), QStringLiteral("00S"));
        EXPECT_EQ(f.EdAutCodSolicitacao->Text(), kNuEcf);

        // The window is made ready for the next sale, with the notice again.
        script.Yes().Ok().Ok();
        Aperta(f.BtnAutConfirma);
        EXPECT_EQ(f.EdStatus1PreAut->Text(), QString());
        EXPECT_EQ(f.TbTempMed->RecordCount(), 0);
        Aperta(f.BitBtn1);
    });
    ASSERT_NO_FATAL_FAILURE(Ferramenta("ToolButton5"));
    EXPECT_EQ(vistas, (QStringList {"TFrmFarmaciaPopular", "TFrmLocalizarMedicamentos"}));
    // The notice appears twice: when the counter opens and again when it is reset for the next
    // sale.
    EXPECT_EQ(script.Texts(),
        (QStringList {
            kHomologacao, kEnviaPreAut, kPreAutOk, kConfirma, kSucesso + kNuEcf, kHomologacao}));

    // What the service received.
    const QList<FakeRequest> pedidos = svc.Requests();
    // Three requests, in order: the authorisation, its confirmation carrying the coupon's number,
    // and the receipt confirmation.
    ASSERT_EQ(pedidos.size(), 3);
    EXPECT_EQ(pedidos[0].operation, QStringLiteral("executarSolicitacao"));
    EXPECT_EQ(pedidos[0].in0.Text("nuCnpj"), kCnpj);
    EXPECT_EQ(pedidos[0].in0.Text("nuCpf"), kCpfPaciente);
    // The internal control gives 000001 here. Afterwards the settings show it as 1.
    EXPECT_EQ(pedidos[0].in0.Text("coSolicitacaoFarmacia"), QStringLiteral("000001"));
    EXPECT_EQ(pedidos[0].in1.Text("usuarioFarmacia"), QStringLiteral("12345678"));
    EXPECT_EQ(pedidos[0].in1.Text("senhaFarmacia"), QStringLiteral("senha123"));
    EXPECT_EQ(pedidos[0].in1.Text("usuarioVendedor"), kCpfVendedor);
    EXPECT_EQ(pedidos[1].operation, QStringLiteral("confirmarAutorizacao"));
    EXPECT_EQ(pedidos[1].in0.Text("nuCupomFiscal"), QStringLiteral("000001"));
    EXPECT_EQ(pedidos[2].operation, QStringLiteral("confirmarRecebimento"));
    svc.ClearRequests();

    // The coupon and the receipt as the text printer wrote them, headed by
    // the pharmacy the data window stored.
    const QString linha(48, QLatin1Char('-'));
    // The CNPJ is printed in slices of 2, 3, 3, 4 and 2 digits, with dots, a slash and a dash
    // between them.
    const QStringList cabecalho = {kRazao, kFantasia,
        QStringLiteral("RUA DOS ANDRADAS 1234  -  CENTRO HISTÓRICO"),
        QStringLiteral("PORTO ALEGRE  -  RS  -  90020-000"),
        QStringLiteral("CNPJ: %1.%2.%3/%4-%5  IE: 0960123456")
            .arg(kCnpj.left(2), kCnpj.mid(2, 3), kCnpj.mid(5, 3), kCnpj.mid(8, 4), kCnpj.mid(12)),
        linha};
    const QString hora = QStringLiteral("15/03/2024 10:30:00");
    const QString comprovante
        = QStringLiteral("FARMACIA POPULAR DO BRASIL\nAUTORIZACAO: ") + kNuEcf;
    QStringList cupom = cabecalho;
    // Each item is printed as one unit at the line's whole price. The 2 units at 10,00 appear as
    // 1,000 × 20,00, and the losartan as 1,000 × 13,00, adding up to the 33,00 subtotal.
    cupom << ecf_test::Linha48(hora, QStringLiteral("COO: 000001"))
          << QStringLiteral("                CUPOM NÃO FISCAL")
          << QStringLiteral("ITEM CÓDIGO DESCRIÇÃO")
          << QStringLiteral("     QTD UN x VL UNIT ALÍQ               VL ITEM") << linha
          << QStringLiteral("001 %1 %2").arg(eanDipirona, kDipirona)
          << QStringLiteral("     1,000 UN x 20,00 FF                   20,00")
          << QStringLiteral("002 %1 %2").arg(eanLosartana, kLosartana)
          << QStringLiteral("     1,000 UN x 13,00 FF                   13,00") << linha
          << ecf_test::Linha48(QStringLiteral("SUBTOTAL R$"), QStringLiteral("33,00"))
          << ecf_test::Linha48(QStringLiteral("TOTAL R$"), QStringLiteral("33,00"))
          << ecf_test::Linha48(QStringLiteral("FARMACIA POPULAR"), QStringLiteral("33,00")) << linha
          << QStringLiteral("VENDA FARMACIA POPULAR")
          << QStringLiteral("Vlr. Participacao Min.Saude: R$ 30,50")
          << QStringLiteral("Vlr. Participacao Paciente : R$ 2,50") << kMensagemCupom << hora
          << QStringLiteral("Obrigado Volte Sempre") << QString();
    // The linked document gets the next COO, names the coupon's COO and the payment form 02
    // programmed in the settings. It then prints the receipt twice, around a partial cut.
    cupom << cabecalho << ecf_test::Linha48(hora, QStringLiteral("COO: 000002"))
          << QStringLiteral("                CUPOM VINCULADO")
          << ecf_test::Linha48(QStringLiteral("COO do cupom:"), QStringLiteral("000001"))
          << ecf_test::Linha48(
                 QStringLiteral("Forma de pagamento:"), QStringLiteral("02 FARMACIA POPULAR"))
          << ecf_test::Linha48(QStringLiteral("VALOR R$"), QStringLiteral("33,00")) << linha
          << comprovante << QString() << QString() << QString() << QString() << QString()
          << QStringLiteral("================ CORTE PARCIAL =================") << comprovante
          << linha << hora << QStringLiteral("Obrigado Volte Sempre") << QString() << QString();
    // The texts are compared as std::string so a failure prints both texts in full.
    EXPECT_EQ(Impresso().toStdString(), cupom.join(QLatin1Char('\n')).toStdString());

    // The stored rows, one per item.
    EXPECT_EQ(Config("Controle_Interno_FP"), QStringLiteral("1"));
    // Rows share the number, the coupon, the patient, today and the type. fim fills in the doctor,
    // the prescription date, the requested quantity at %1, a daily quantity of 1 and the seller. A
    // coupon sale has no key or protocol, and its reversed value is null.
    const QString comum
        = kNuEcf + "|000001|" + kCpfPaciente + "|" + kPaciente + "|hoje|Autorização|";
    const QString fim = "|-|" + kCrm + "|" + kMedico + "|SP|2024-03-05|%1|1|" + kCpfVendedor + "|"
        + kSenhaVendedor + "|" + kVendedor + "|-|-";
    // Items are stored in the order they were registered, the dipirona first.
    vendasGravadas = {
        comum + eanDipirona + "|" + kDipirona + "|2|10.00|18.00|2.00" + fim.arg(2),
        comum + eanLosartana + "|" + kLosartana + "|1|13.00|12.50|0.50" + fim.arg(1),
    };
    EXPECT_EQ(Autorizacoes(), vendasGravadas);
}

void Road::VendaNFCe()
{
    SCOPED_TRACE("sale as an NFC-e");
    vistas.clear();
    {
        // The settings say the sales are documented as NFC-e from now on.
        DialogScript script;
        Quando<TFrmConfig>("TFrmConfig", [&](TFrmConfig &f) {
            EXPECT_EQ(f.EdNUMSERIE_CERTIFICADO->Text(), nfce_test::pki().signer->SerialHex());
            EXPECT_EQ(f.EdtNOTA_NFCE->Text(), QStringLiteral("41"));
            EXPECT_EQ(f.CbImpressoraCupom->currentText(), kImpressora);
            // Ticking the NFC-e box is the only change made. Its stored flag becomes S, while the
            // port and the internal control stay as they were.
            Marca(f.chkNFCe);
            EXPECT_TRUE(f.chkNFCe->isChecked());
            script.Ok();
            Aperta(f.BtnOK);
        });
        ASSERT_NO_FATAL_FAILURE(Menu("ConfiguraesdoPrograma1"));
        EXPECT_EQ(script.Texts(), QStringList {kReinicie});
        // The third end request. The restart below lets the new flag take effect.
        EXPECT_EQ(encerramentos, 3);
        EXPECT_EQ(Config("Imprimir_Cupom_Eletronico"), QStringLiteral("S"));
        // Nothing else changed.
        EXPECT_EQ(Config("Porta_ECF"), QStringLiteral("CUPOM.TXT"));
        EXPECT_EQ(Config("Controle_Interno_FP"), QStringLiteral("1"));
        ASSERT_NO_FATAL_FAILURE(Reinicia());
    }

    ServicoAutorizaVenda(kNuNfce, QStringLiteral("42"));
    // The text printer's file before the sale. It must be unchanged afterwards, since this sale's
    // documents go to the receipt printer.
    const QString cupomAntes = Impresso();

    DialogScript script;
    script.Ok();
    Quando<TFrmFarmaciaPopular>("TFrmFarmaciaPopular", [&](TFrmFarmaciaPopular &f) {
        EXPECT_EQ(f.LblEmissaoAut->text(), QStringLiteral("Emissão da Autorização em NFC-e"));
        // The same patient a month later: the last sale is loaded again.
        script.Yes();
        // The Yes answers the load question raised when the CPF field is left. The doctor, the
        // prescription, the seller and both items come back from the earlier sale.
        Digita(f.EdPreCPFPaciente, kCpfPaciente);
        EXPECT_EQ(f.EdPreCRMMedico->Text(), kCrm);
        EXPECT_EQ(f.EdPreUFMedico->Text(), QStringLiteral("SP"));
        EXPECT_EQ(f.EdPreDtPrescricao->Text(), QStringLiteral("05/03/2024"));
        EXPECT_EQ(f.EdCPFVendedor->Text(), kCpfVendedor);
        EXPECT_EQ(f.EdSenhaVendedor->Text(), kSenhaVendedor);
        EXPECT_EQ(f.TbTempMed->RecordCount(), 2);

        script.Yes().Ok();
        Aperta(f.BtnProcessaPreAut);
        EXPECT_EQ(f.EdStatus1PreAut->Text(), QStringLiteral("00S"));
        script.Yes().Ok().Ok();
        Aperta(f.BtnAutConfirma);
        EXPECT_EQ(f.EdStatus1PreAut->Text(), QString());
        Aperta(f.BitBtn1);
    });
    ASSERT_NO_FATAL_FAILURE(Ferramenta("ToolButton5"));
    EXPECT_EQ(vistas, QStringList {"TFrmFarmaciaPopular"});
    EXPECT_EQ(script.Texts(),
        (QStringList {kHomologacao, kCarrega, kEnviaPreAut, kPreAutOk, kConfirma,
            kSucesso + kNuNfce, kHomologacao}));

    // The programme was told the NFC-e number as the sale's document.
    const QList<FakeRequest> pedidos = svc.Requests();
    ASSERT_EQ(pedidos.size(), 3);
    // The internal control has moved to 000002. The sale's document is the note number 42, one
    // past the 41 set in the settings.
    EXPECT_EQ(pedidos[0].in0.Text("coSolicitacaoFarmacia"), QStringLiteral("000002"));
    EXPECT_EQ(pedidos[1].in0.Text("nuCupomFiscal"), QStringLiteral("42"));
    svc.ClearRequests();

    // The tax authority received one sound note signed by the pharmacy.
    ASSERT_EQ(sefaz->Count(), 1);
    const FakeSefazRequest envio = sefaz->Requests().first();
    EXPECT_TRUE(envio.problems.isEmpty()) << envio.problems.join('\n').toStdString();
    EXPECT_TRUE(envio.clientSubject.contains(QStringLiteral("FARMACIA TESTE LTDA")));
    // The batch id sent equals the note number.
    EXPECT_EQ(envio.idLote, QStringLiteral("42"));
    ASSERT_EQ(envio.chaves.size(), 1);
    chaveNFCe = envio.chaves.first();
    // Characters 7 to 20 of the access key hold the issuer's CNPJ.
    EXPECT_EQ(chaveNFCe.mid(6, 14), kCnpj);
    // The next-note setting has moved from 41 to the 42 just used.
    EXPECT_EQ(Config("NOTA_NFCE"), QStringLiteral("42"));

    // Filed by month, with its PDF; the DANFC-e on the receipt printer;
    // nothing on the text printer.
    const QString mes = QDate::currentDate().toString(QStringLiteral("yyyyMM"));
    // The authorised XML is filed under Xml, in a yyyyMM folder, named by the key. It must carry
    // the note number, the protocol and the company name.
    const QString xml = pasta.File(QStringLiteral("Xml/%1/%2-nfe.xml").arg(mes, chaveNFCe));
    ASSERT_TRUE(QFile::exists(xml));
    const QByteArray nota = ecf_test::LeArquivo(xml);
    EXPECT_TRUE(nota.contains("<nNF>42</nNF>"));
    EXPECT_TRUE(nota.contains("<nProt>" + kProtocolo.toUtf8() + "</nProt>"));
    EXPECT_TRUE(nota.contains("<xNome>" + kRazao.toUtf8() + "</xNome>"));
    EXPECT_TRUE(QFile::exists(pasta.File(QStringLiteral("PDF/%1/%2-nfe.pdf").arg(mes, chaveNFCe))));
    // Two jobs in order: the DANFC-e first, then the receipt.
    ASSERT_EQ(impressoras->jobs.size(), 2);
    const FakePrinters::Job &danfce = impressoras->jobs[0];
    EXPECT_EQ(danfce.printer, kImpressora);
    EXPECT_EQ(danfce.document, QStringLiteral("DANFC-e ") + chaveNFCe);
    // Read as one text: where a long line wraps depends on the fonts.
    const QString danfceTexto = danfce.lines.join(QLatin1Char(' '));
    for (const QString &trecho : {kRazao, QStringLiteral("CNPJ: 11.222.333/0001-81 IE: 0960123456"),
             QStringLiteral("%1 %2 %3").arg(QStringLiteral("001"), eanLosartana, kLosartana),
             QStringLiteral("%1 %2 %3").arg(QStringLiteral("002"), eanDipirona, kDipirona),
             QStringLiteral("Valor total R$ 33,00"),
             QStringLiteral("CONSUMIDOR - CPF 123.456.789-09 - ") + kPaciente,
             QStringLiteral("NFC-e nº 000000042 Série 001"),
             QStringLiteral("Protocolo de autorização: ") + kProtocolo,
             QStringLiteral("EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL")})
        EXPECT_TRUE(danfceTexto.contains(trecho)) << trecho.toStdString() << "\n"
                                                  << danfce.lines.join('\n').toStdString();
    // Then the programme's receipt, two copies on one sheet.
    const FakePrinters::Job &comprovante = impressoras->jobs[1];
    EXPECT_EQ(comprovante.printer, kImpressora);
    // The receipt's authorisation line appears once in each of the two copies.
    EXPECT_EQ(comprovante.lines.count(QStringLiteral("AUTORIZACAO: ") + kNuNfce), 2)
        << comprovante.lines.join('\n').toStdString();
    EXPECT_EQ(Impresso(), cupomAntes);

    // Stored after the first sale's rows, with the note's key and protocol.
    const QString comum = kNuNfce + "|42|" + kCpfPaciente + "|" + kPaciente + "|hoje|Autorização|";
    // For NFC-e rows the note number 42 fills the coupon field, and fim ends with the key and the
    // protocol, not with nulls.
    const QString fim = "|-|" + kCrm + "|" + kMedico + "|SP|2024-03-05|%1|1|" + kCpfVendedor + "|"
        + kSenhaVendedor + "|" + kVendedor + "|" + chaveNFCe + "|" + kProtocolo;
    // The items were loaded again last stored first, and are stored so.
    vendasGravadas << comum + eanLosartana + "|" + kLosartana + "|1|13.00|12.50|0.50" + fim.arg(1)
                   << comum + eanDipirona + "|" + kDipirona + "|2|10.00|18.00|2.00" + fim.arg(2);
    EXPECT_EQ(Autorizacoes(), vendasGravadas);
}

void Road::Estorno()
{
    SCOPED_TRACE("reversal");
    vistas.clear();
    // The reversal answer covers only the losartan, one unit.
    svc.OnEstorno(FakeConfirmacaoEstorno(QStringLiteral("00E"), QStringLiteral("Estorno realizado"),
        kNuEstorno, {FakeMedicamentoEstornado(eanLosartana, 1, QStringLiteral("00E"))}));
    DialogScript script;
    Quando<TFrmEstornoAut>("TFrmEstornoAut", [&](TFrmEstornoAut &f) {
        EXPECT_EQ(f.Caption(), QStringLiteral("Estorno de Autorizações Farmácia Popular"));
        // The losartan of the sale on the fiscal printer.
        int linha = -1;
        // Looks for the row whose number is the coupon sale's and whose EAN is losartan's. The
        // NFC-e sale has a losartan row too, so both columns are needed; the loop keeps the last
        // match.
        for (int r = 0; r < f.JvDBGrid1->model()->rowCount(); ++r)
            if (f.JvDBGrid1->CellText(r, 0) == kNuEcf
                && f.JvDBGrid1->CellText(r, 6) == eanLosartana)
                linha = r;
        ASSERT_GE(linha, 0);
        Seleciona(f.JvDBGrid1, linha);
        // The click moves the table's current record to the chosen row, which the reversal then
        // acts on.
        EXPECT_EQ(Dm->TbAutorizacoesNro_Autorizacao->AsString(), kNuEcf);
        EXPECT_EQ(Dm->TbAutorizacoesEAN->AsString(), eanLosartana);
        Digita(f.EdCPFVendedor, kCpfVendedor);
        EXPECT_EQ(f.EdNomeVendedor->Text(), kVendedor);
        EXPECT_EQ(f.EdSenhaVendedor->Text(), kSenhaVendedor);
        script.Yes().Ok();
        Aperta(f.BitBtn4);
        // After the reversal, the table's current record is the new reversal row.
        EXPECT_EQ(Dm->TbAutorizacoesNro_Autorizacao->AsString(), kNuEstorno);
        Aperta(f.BitBtn1);
    });
    ASSERT_NO_FATAL_FAILURE(Menu("EstornodeAutorizaes1"));
    EXPECT_EQ(vistas, QStringList {"TFrmEstornoAut"});
    EXPECT_EQ(script.Texts(),
        (QStringList {QStringLiteral("Confirma o Estorno da Autorizacao %1 do Paciente %2?")
                          .arg(kNuEcf, kPaciente),
            QStringLiteral("Estorno Efetuado com Sucesso. ") + kNuEstorno}));

    // Only executarEstorno requests are taken. They must carry the sale's number and the seller's
    // CPF and password as filled from the register.
    const QList<FakeRequest> pedidos = svc.Requests(QStringLiteral("executarEstorno"));
    ASSERT_EQ(pedidos.size(), 1);
    EXPECT_EQ(pedidos[0].in0.Text("nuCnpj"), kCnpj);
    EXPECT_EQ(pedidos[0].in0.Text("nuAutorizacao"), kNuEcf);
    EXPECT_EQ(pedidos[0].in1.Text("usuarioVendedor"), kCpfVendedor);
    EXPECT_EQ(pedidos[0].in1.Text("senhaVendedor"), kSenhaVendedor);
    svc.ClearRequests();

    // A new row; the sold rows stay as they were.
    vendasGravadas << kNuEstorno + "|-|" + kCpfPaciente + "|" + kPaciente + "|hoje|Estorno|"
            + eanLosartana + "|" + kLosartana + "|1|-|-|-|12.50|" + kCrm + "|" + kMedico
            + "|-|-|-|-|" + kCpfVendedor + "|" + kSenhaVendedor + "|" + kVendedor + "|-|-";
    // The reversal row has no coupon and no prices, and 12.50 reversed, which is the losartan's
    // ministry share. It keeps the doctor's CRM and name but not the state or prescription data,
    // and no key or protocol. The sale rows are unchanged.
    EXPECT_EQ(Autorizacoes(), vendasGravadas);
}

void Road::Consulta()
{
    SCOPED_TRACE("consultation, reprint, export");
    vistas.clear();
    const QString exportado = pasta.File(QStringLiteral("Autorizacoes.txt"));
    // Two print dialogs come up in this step: one for the reprint and one from the preview's print
    // button. Each takes the receipt printer it offers.
    DialogScript script;
    // The receipt printer is offered by the print dialog; the operator
    // takes it.
    Quando<report::TppPrintDialog>("report::TppPrintDialog", [&](report::TppPrintDialog &d) {
        EXPECT_EQ(d.PrinterName(), kImpressora);
        Aperta(d.BtnOK);
    });
    // The printed list: looked at, printed, closed.
    int paginasLista = 0;
    // The preview of the printed list records its page count, prints, and is closed by its own
    // button.
    Quando<report::TppPrintPreview>("report::TppPrintPreview", [&](report::TppPrintPreview &p) {
        paginasLista = p.PageCount();
        Aperta(p.BtnImprimir);
        Aperta(p.BtnFechar);
    });
    Quando<TFrmConsAut>("TFrmConsAut", [&](TFrmConsAut &f) {
        EXPECT_EQ(f.Caption(),
            QStringLiteral("Consultar Autorizações e Escanear Receitas da Farmácia Popular"));
        // The search by the patient's name.
        Digita(f.EdNome, QStringLiteral("MARIA"));
        // Typing part of the patient's name searches by name and moves both the table and the grid
        // to that patient.
        EXPECT_EQ(Dm->TbAutorizacoesNome_Paciente->AsString(), kPaciente);
        EXPECT_EQ(f.JvDBGrid1->CellText(f.JvDBGrid1->CurrentRow(), 2), kPaciente);
        // A row of the sale on the fiscal printer: its receipt was printed
        // there and not kept.
        const auto pega = [&](const QString &nro) {
            // Selects the first grid row whose first column is the given number, then checks that
            // the table followed.
            int linha = -1;
            for (int r = 0; r < f.JvDBGrid1->model()->rowCount() && linha < 0; ++r)
                if (f.JvDBGrid1->CellText(r, 0) == nro)
                    linha = r;
            ASSERT_GE(linha, 0) << nro.toStdString();
            Seleciona(f.JvDBGrid1, linha);
            EXPECT_EQ(Dm->TbAutorizacoesNro_Autorizacao->AsString(), nro);
        };
        pega(kNuEcf);
        EXPECT_EQ(f.DBMemo1->Text(), QString());
        // A row of the NFC-e sale: the prescription's details and the
        // receipt as kept.
        pega(kNuNfce);
        EXPECT_EQ(f.DBEdit1->Text(), kCrm);
        EXPECT_EQ(f.DBEdit4->Text(), QStringLiteral("SP"));
        EXPECT_EQ(f.DBEdit3->Text(), QStringLiteral("05/03/2024"));
        // The kept receipt ends with a line break after the authorisation line.
        EXPECT_EQ(f.DBMemo1->Text(),
            QStringLiteral("FARMACIA POPULAR DO BRASIL\nAUTORIZACAO: ") + kNuNfce + "\n");

        // Reprint of the receipt, two copies around the cut line.
        Aperta(f.BtnImprimirComprovanteFP);
        // Export of every row.
        script.File(exportado).Ok();
        // The queued file answer gives the save dialog the export path; the Ok answers the success
        // message.
        Aperta(f.BitBtn3);
        // The printed list.
        Aperta(f.BitBtn2);
        Aperta(f.BitBtn1);
    });
    // Jobs before this step are the DANFC-e and the receipt. The reprint and the list must add
    // exactly two more.
    const int trabalhos = impressoras->jobs.size();
    ASSERT_NO_FATAL_FAILURE(Ferramenta("ToolButton7"));
    // The consultation window, the reprint's print dialog, the list's preview, and the print
    // dialog opened from that preview.
    EXPECT_EQ(vistas,
        (QStringList {"TFrmConsAut", "report::TppPrintDialog", "report::TppPrintPreview",
            "report::TppPrintDialog"}));
    EXPECT_EQ(script.Texts(),
        QStringList {QStringLiteral("Arquivo gravado com sucesso em ") + exportado});

    ASSERT_EQ(impressoras->jobs.size(), trabalhos + 2);
    const FakePrinters::Job &reimpresso = impressoras->jobs[trabalhos];
    EXPECT_EQ(reimpresso.printer, kImpressora);
    // Each copy is the two kept lines. Between the copies come four empty lines, the cut line and
    // two more; two empty lines close the job.
    EXPECT_EQ(reimpresso.lines,
        (QStringList {"FARMACIA POPULAR DO BRASIL", "AUTORIZACAO: " + kNuNfce, "", "", "", "",
            "-------------- CORTE AQUI --------------", "", "", "FARMACIA POPULAR DO BRASIL",
            "AUTORIZACAO: " + kNuNfce, "", ""}));
    const FakePrinters::Job &lista = impressoras->jobs[trabalhos + 1];
    EXPECT_EQ(paginasLista, 1);
    EXPECT_EQ(lista.pages, 1);
    const QString textoLista = lista.lines.join(QLatin1Char('\n'));
    for (const QString &nro : {kNuEcf, kNuNfce})
        EXPECT_TRUE(textoLista.contains(nro)) << textoLista.toStdString();

    // The exported file: every row, every field in the table's order.
    const QStringList exportadas = QString::fromUtf8(ecf_test::LeArquivo(exportado))
                                       .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // The same rows as stored, dates as yyyymmdd, empty fields empty.
    QStringList esperadas;
    // Each expected row becomes an export line: "-" becomes an empty field, hoje becomes today as
    // yyyyMMdd, and an ISO date is rewritten as yyyyMMdd. Lines in the file end with CRLF, and
    // empty pieces are dropped when splitting.
    for (const QString &linha : std::as_const(vendasGravadas)) {
        QStringList v = linha.split(QLatin1Char('|'));
        for (QString &campo : v) {
            if (campo == QLatin1String("-"))
                campo.clear();
            else if (campo == QLatin1String("hoje"))
                campo = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
            else if (QDate::fromString(campo, Qt::ISODate).isValid())
                campo = QDate::fromString(campo, Qt::ISODate).toString(QStringLiteral("yyyyMMdd"));
        }
        esperadas << v.join(QLatin1Char('|'));
    }
    EXPECT_EQ(exportadas, esperadas);
}

void Road::Relatorio()
{
    SCOPED_TRACE("report");
    vistas.clear();
    DialogScript script;
    Quando<report::TppPrintDialog>(
        "report::TppPrintDialog", [&](report::TppPrintDialog &d) { Aperta(d.BtnOK); });
    int paginas = 0;
    Quando<report::TppPrintPreview>("report::TppPrintPreview", [&](report::TppPrintPreview &p) {
        paginas = p.PageCount();
        Aperta(p.BtnImprimir);
        Aperta(p.BtnFechar);
    });
    const QString hoje = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
    Quando<TFrmRelAutorizacoes>("TFrmRelAutorizacoes", [&](TFrmRelAutorizacoes &f) {
        EXPECT_EQ(f.Caption(), QStringLiteral("Relatório de Autorizações"));
        // Both dates are today, so every row stored in this run falls in the period.
        Digita(f.EdDataInicial, hoje);
        Digita(f.EdDataFinal, hoje);
        // The patient's: the sales and the reversal.
        Escolhe(f.DblPaciente, kPaciente);
        // Selects the third option of the type group, so ItemIndex must be 2.
        Marca(f.RdTipo->Button(2));
        EXPECT_EQ(f.RdTipo->ItemIndex(), 2);
        Aperta(f.BtnImprimir);
        // The operator closes the window after printing. Its hook then returns, and the menu call
        // ends.
        f.Close();
    });
    const int trabalhos = impressoras->jobs.size();
    ASSERT_NO_FATAL_FAILURE(Menu("Autorizaes1"));
    // Printing goes through the preview, and the preview's print button opens the print dialog.
    EXPECT_EQ(vistas,
        (QStringList {"TFrmRelAutorizacoes", "report::TppPrintPreview", "report::TppPrintDialog"}));
    EXPECT_TRUE(script.Shown().empty()) << Describe(script.Last()).toStdString();
    EXPECT_EQ(paginas, 1);
    ASSERT_EQ(impressoras->jobs.size(), trabalhos + 1);
    const QStringList linhas = impressoras->jobs.last().lines;
    const QString texto = linhas.join(QLatin1Char('\n'));
    EXPECT_EQ(linhas.value(0), QStringLiteral("Tramela")) << texto.toStdString();
    EXPECT_EQ(linhas.value(1), QStringLiteral("Relatório de Autorizações"));
    EXPECT_EQ(
        linhas.value(3), QStringLiteral("Período: %1 até %1 - Paciente: %2").arg(hoje, kPaciente));
    // Each sale's items and the reversal, one line each.
    EXPECT_EQ(linhas.count(kNuEcf), 2) << texto.toStdString();
    // Four sale rows and one reversal row: each sale number appears twice, the reversal number
    // once.
    EXPECT_EQ(linhas.count(kNuNfce), 2);
    EXPECT_EQ(linhas.count(kNuEstorno), 1);
    EXPECT_EQ(linhas.count(QStringLiteral("Estorno")), 1);
    // Presented, ministry's, patient's and reversed sums, each once, and
    // the page count last.
    EXPECT_TRUE(linhas.contains(QStringLiteral("TOTAIS:"))) << texto.toStdString();
    // Sums over the four sale rows. Presented: 10 + 13 + 13 + 10 = 46,00. Ministry: 18 + 12,50 +
    // 12,50 + 18 = 61,00. Patient: 2 + 0,50 + 0,50 + 2 = 5,00. The reversal gives 12,50. Each sum
    // must appear exactly once.
    for (const QString &soma : {QStringLiteral("R$ 46,00"), QStringLiteral("R$ 61,00"),
             QStringLiteral("R$ 5,00"), QStringLiteral("R$ 12,50")})
        EXPECT_EQ(linhas.count(soma), 1) << soma.toStdString() << "\n" << texto.toStdString();
    EXPECT_EQ(linhas.value(linhas.size() - 1), QStringLiteral("Página 1 de 1"));
    // The table is left unfiltered.
    EXPECT_FALSE(Dm->TbAutorizacoes->Filtered());
}

void Road::CopiaTabelaDanificadaRestauracao()
{
    SCOPED_TRACE("backup, damaged table, restore");
    vistas.clear();
    const QString copia = pasta.File(QStringLiteral("Tramela.bkp"));
    const auto registros = [this] {
        return Linhas(Dm->TbPacientes) + Linhas(Dm->TbMedicos) + Linhas(Dm->TbVendedores)
            + Linhas(Dm->TbMedicamentos);
    };
    const QStringList registrosAntes = registros();
    // One patient, one doctor, one seller and two medicines make 5 register rows.
    ASSERT_EQ(registrosAntes.size(), 5);
    {
        DialogScript script;
        // Yes confirms the backup, the file answer gives the backup path, and Ok answers the
        // success message.
        script.Yes().File(copia).Ok();
        ASSERT_NO_FATAL_FAILURE(Menu("CpiadeSegurana1"));
        EXPECT_EQ(script.Texts(),
            (QStringList {QStringLiteral("Confirma a Gravação da Cópia de Segurança?"),
                QStringLiteral("Copia de Segurança gravada com sucesso em ") + copia}));
        EXPECT_TRUE(QFileInfo(copia).size() > 0);
        EXPECT_EQ(Autorizacoes(), vendasGravadas);
    }

    // The program ends and the sales table's file is damaged.
    ASSERT_NO_FATAL_FAILURE(Encerra());
    // Only the sales table's file is damaged; the register tables stay readable.
    const QString tabela = pasta.File(QStringLiteral("Dados/Autorizacoes.tdb"));
    {
        QFile f(tabela);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Opening in ReadWrite mode does not truncate, and the file is longer than 4096 bytes. So
        // writing over its start damages it while its size and the rest of its bytes stay as they
        // were.
        ASSERT_GT(f.size(), 4096);
        f.write(QByteArray(4096, 'x'));
    }
    // It does not start with the damaged table, and says which.
    QString erro;
    // CriaJanelas must throw, and its message is read through sys::MessageOf. DestroiJanelas then
    // clears whatever was created before the failure, so no main window remains.
    try {
        CriaJanelas();
    } catch (const std::exception &e) {
        erro = sys::MessageOf(e);
    }
    DestroiJanelas();
    EXPECT_EQ(erro,
        QStringLiteral("A tabela Autorizacoes não pôde ser aberta: o arquivo \"%1\" não é uma "
                       "tabela criptografada do Tramela, está danificado ou a senha não confere "
                       "(detalhe técnico: file is encrypted or is not a database, código 26).")
            .arg(tabela));
    EXPECT_EQ(FrmPrincipal, nullptr);

    // With the damaged file set aside the program starts with the table
    // empty, and the restore brings every table back.
    ASSERT_TRUE(QFile::rename(tabela, tabela + QStringLiteral(".danificada")));
    // With the damaged file renamed aside, the program starts again and its sales table is empty.
    ASSERT_NO_FATAL_FAILURE(Inicia());
    EXPECT_EQ(Autorizacoes(), QStringList());
    {
        DialogScript script;
        script.Yes().File(copia).Ok();
        ASSERT_NO_FATAL_FAILURE(Menu("RestauraodeCpia1"));
        EXPECT_EQ(script.Texts(),
            (QStringList {QStringLiteral("Confirma a Restauração da Cópia de Segurança?"),
                QStringLiteral("Restauração da Copia de Segurança concluida.")}));
    }
    EXPECT_EQ(Autorizacoes(), vendasGravadas);
    EXPECT_EQ(registros(), registrosAntes);
    EXPECT_EQ(Config("NOTA_NFCE"), QStringLiteral("42"));
    // The two sales raised the internal control to 2. The restore brings back the settings record
    // too, with the note number.
    EXPECT_EQ(Config("Controle_Interno_FP"), QStringLiteral("2"));

    // And so after the next start.
    ASSERT_NO_FATAL_FAILURE(Reinicia());
    EXPECT_EQ(Autorizacoes(), vendasGravadas);
    EXPECT_EQ(registros(), registrosAntes);

    // The day ends: the operator leaves the program from its menu.
    ASSERT_NO_FATAL_FAILURE(Menu("Sair1"));
    EXPECT_FALSE(FrmPrincipal->isVisible());
}

} // namespace

// The steps run in this order, and each stops the test on a fatal failure, since every later step
// relies on what was stored before it. Consulta runs before Estorno, so the export holds the four
// sale rows. Relatorio runs after Estorno, so the report includes the reversal.
TEST_F(Road, AnOperatorRunsThePharmacyFromAnEmptyFolder)
{
    ASSERT_NO_FATAL_FAILURE(ProgramaVazio());
    ASSERT_NO_FATAL_FAILURE(DadosDaFarmacia());
    ASSERT_NO_FATAL_FAILURE(Configuracoes());
    ASSERT_NO_FATAL_FAILURE(Cadastros());
    ASSERT_NO_FATAL_FAILURE(VendaCupomFiscal());
    ASSERT_NO_FATAL_FAILURE(VendaNFCe());
    ASSERT_NO_FATAL_FAILURE(Consulta());
    ASSERT_NO_FATAL_FAILURE(Estorno());
    ASSERT_NO_FATAL_FAILURE(Relatorio());
    ASSERT_NO_FATAL_FAILURE(CopiaTabelaDanificadaRestauracao());
}
