/*
 * Shows every window the program makes, one at a time, and hands each to the caller's check while
 * it is on the screen. PercorreJanelas shows the splash, then runs the start-up with a callback
 * that collects each window as it is created, fills the settings and a patient, and shows the
 * collected windows in creation order. It then shows an alert, the list's dialogs, the certificate
 * picker, the scanner's dialogs and the maintenance window. Each showing adds to g_mostradas,
 * which the walk resets and JanelasPercorridas reads. PercorrePaginas stands apart: it cycles the
 * pages of one window.
 */
#include "tests/shell/TodasAsJanelas.h"

#include "authorisation/FarmaciaPopular.h"
#include "datastore/Dados.h"
#include "platform/nfe/CertStore.h"
#include "platform/report/PrintPreview.h"
#include "platform/scan/Sane.h"
#include "platform/scan/ScanDialogs.h"
#include "platform/ui/Memo.h"
#include "records/Config.h"
#include "records/MntPacientes.h"
#include "shell/Alerta.h"
#include "shell/Splash.h"
#include "shell/Startup.h"
#include "tests/fakes/FakePrinters.h"
#include "tests/support/DialogScript.h"
#include "tests/support/Fixtures.h"
#include "tests/support/SaneTeste.h"

#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <gtest/gtest.h>

#include <vector>

namespace testing_support {

namespace {

// Showings so far in the current walk. mostra, the modal hooks, the maintenance observer and the
// splash all add to it.
int g_mostradas = 0;

// The window is shown and events are processed before the check, so it is laid out and painted
// when confere looks at it. It is hidden afterwards so the next window is shown alone, and
// failures inside confere carry the window's name.
void mostra(QWidget *janela, const QString &nome, const ConfereJanela &confere)
{
    SCOPED_TRACE(nome.toStdString());
    janela->show();
    ProcessEvents();
    ++g_mostradas;
    confere(janela, nome);
    janela->hide();
}

// A modal window met on the way: looked at, then cancelled.
ui::ModalHook olhaECancela(const QString &nome, const ConfereJanela &confere, bool &visto)
{
    // nome is copied, but confere and visto are captured by reference, so both must outlive the
    // hook. The hook returns mrCancel, so the modal call ends as cancelled.
    return [nome, &confere, &visto](ui::TForm &form) {
        SCOPED_TRACE(nome.toStdString());
        ProcessEvents();
        ++g_mostradas;
        visto = true;
        confere(&form, nome);
        return int(ui::mrCancel);
    };
}

// Messages the windows show on the way (the municipality lookup without
// its remote database) are answered OK: the walk is about the windows.
class RespondeOk : public ui::DialogBackend
{
public:
    // Installed as the dialog backend for as long as the object lives. The destructor calls
    // InstallUnscriptedDialogs.
    RespondeOk() { ui::SetDialogBackend(this); }
    ~RespondeOk() override { InstallUnscriptedDialogs(); }
    int message(const ui::MessageRequest &) override { return ui::mrOk; }
    QString file(const ui::FileRequest &) override { return {}; }
};

// The settings a shown window reads: the pharmacy, the text printer on a
// file, the text-message account; and one patient.
void preencheTabelas(const TempProgramFolder &pasta)
{
    db::TTable *c = Dm->TbConfig;
    // Appends when there is no settings record and edits the existing one otherwise, so Post
    // leaves a single record either way.
    if (c->IsEmpty())
        c->Append();
    else
        c->Edit();
    c->FieldByName(QStringLiteral("Razao_Social_Farmacia"))
        ->SetAsString(QStringLiteral("DROGARIA SÃO JOÃO"));
    c->FieldByName(QStringLiteral("Nome_Fantasia"))
        ->SetAsString(QStringLiteral("FARMÁCIA DO POVO"));
    c->FieldByName(QStringLiteral("Modelo_ECF"))->SetAsString(QStringLiteral("Não Fiscal"));
    c->FieldByName(QStringLiteral("Porta_ECF"))
        ->SetAsString(pasta.File(QStringLiteral("CUPOM.TXT")));
    c->FieldByName(QStringLiteral("UsuarioSMS"))->SetAsString(QStringLiteral("farmacia"));
    c->FieldByName(QStringLiteral("SenhaSMS"))->SetAsString(QStringLiteral("segredo"));
    c->Post();
    Dm->TbPacientes->Append();
    Dm->TbPacientesCPF->SetAsString(QStringLiteral("52998224725"));
    Dm->TbPacientesNome->SetAsString(QStringLiteral("ANA MARIA"));
    Dm->TbPacientes->Post();
}

// Stores the given flag in the settings record. The walk stores "N" and then "S" to show the
// counter window in each of its two modes.
void modoDoBalcao(const char *cupomEletronico)
{
    Dm->TbConfig->Edit();
    Dm->TbConfig->FieldByName(QStringLiteral("Imprimir_Cupom_Eletronico"))
        ->SetAsString(QString::fromLatin1(cupomEletronico));
    Dm->TbConfig->Post();
}

// The list's search, filter and printed list (its preview and, from
// there, the print dialog), as its buttons open them.
void janelasDaLista(const ConfereJanela &confere)
{
    FakePrinters impressoras(
        {QStringLiteral("Impressora do Balcão")}, QStringLiteral("Impressora do Balcão"));
    ModalScript modal;
    bool localizar = false, filtro = false, previa = false, impressao = false;
    modal.When(QStringLiteral("ui::TwwLocateDlg"),
        olhaECancela(QStringLiteral("TwwLocateDlg"), confere, localizar));
    modal.When(QStringLiteral("ui::TwwFilterDlg"),
        olhaECancela(QStringLiteral("TwwFilterDlg"), confere, filtro));
    modal.When(QStringLiteral("report::TppPrintDialog"),
        olhaECancela(QStringLiteral("TppPrintDialog"), confere, impressao));
    // Looks at the preview through olhaECancela, which sets previa and counts it, and discards
    // that hook's result. It then presses the preview's print button, so the print dialog opens
    // from inside the preview and is met by its own hook. The preview then ends with mrClose.
    modal.When(QStringLiteral("report::TppPrintPreview"), [&](ui::TForm &form) {
        olhaECancela(QStringLiteral("TppPrintPreview"), confere, previa)(form);
        static_cast<report::TppPrintPreview &>(form).BtnImprimir->click();
        return int(ui::mrClose);
    });
    FrmMntPacientes->show();
    ProcessEvents();
    // Each of the three buttons opens one modal dialog, and the script above answers it. All four
    // flags must end up set.
    FrmMntPacientes->BitBtn5->click();
    FrmMntPacientes->BitBtn6->click();
    FrmMntPacientes->BitBtn7->click();
    FrmMntPacientes->hide();
    EXPECT_TRUE(localizar && filtro && previa && impressao) << "a window of the list did not open";
}

void seletorDeCertificado(const ConfereJanela &confere)
{
    ModalScript modal;
    bool visto = false;
    modal.When(QStringLiteral("nfe::TFrmSelecionarCertificado"),
        olhaECancela(QStringLiteral("TFrmSelecionarCertificado"), confere, visto));
    FrmConfig->show();
    ProcessEvents();
    // Calls the click handler directly instead of clicking a button.
    FrmConfig->btnBtCertificadoClick();
    FrmConfig->hide();
    EXPECT_TRUE(visto) << "the certificate picker did not open";
}

// The choice among the scanners found and the device's own dialog, on
// SANE's test device.
void dialogosDoScanner(const ConfereJanela &confere)
{
    ConfiguraSaneTeste();
    // Two sources that differ only in name, so the choice dialog has two entries to list.
    QList<scan::TSaneDeviceInfo> origens(2);
    origens[0].Name = QStringLiteral("test:0");
    origens[0].Vendor = QStringLiteral("Noname");
    origens[0].Model = QStringLiteral("frontend-tester");
    origens[1] = origens[0];
    origens[1].Name = QStringLiteral("test:1");
    scan::TSaneSourceDialog fontes(origens);
    mostra(&fontes, QStringLiteral("TSaneSourceDialog"), confere);

    scan::TSaneDevice aparelho;
    aparelho.Open(QStringLiteral("test:0"));
    scan::TSaneDeviceDialog dialogo(aparelho, QStringLiteral("Scanner"));
    mostra(&dialogo, QStringLiteral("TSaneDeviceDialog"), confere);
}

// The window the table maintenance shows while it works.
void progressoDaManutencao(const ConfereJanela &confere)
{
    bool visto = false;
    // The maintenance may report more than one window. Only the first is checked and counted, so a
    // walk adds exactly one for it.
    Dm->setMaintenanceObserver([&](QWidget *janela) {
        if (visto)
            return;
        visto = true;
        ++g_mostradas;
        SCOPED_TRACE("FrmProgresso");
        confere(janela, QStringLiteral("FrmProgresso"));
    });
    Dm->FechaTabelas();
    Dm->Reorganiza();
    Dm->AbreTabelas();
    // The observer captures visto by reference, and visto is a local of this function. It is
    // cleared so that later maintenance cannot call into it after the function returns.
    Dm->setMaintenanceObserver({});
    EXPECT_TRUE(visto) << "the maintenance showed no window";
}

} // namespace

void PercorreJanelas(const ConfereJanela &confere, const std::function<void()> &aposCriar)
{
    // Reset so that each walk counts from zero.
    g_mostradas = 0;
    TempProgramFolder pasta;
    RespondeOk mensagens;
    {
        // The splash is in its own scope, so it is destroyed before the start-up runs.
        TFrmSplash splash;
        splash.ShowAndPaint();
        ++g_mostradas;
        confere(&splash, QStringLiteral("TFrmSplash"));
    }
    TDm::SetArguments({});
    // Held as QPointer, so a window destroyed during the walk becomes null and is skipped below.
    std::vector<QPointer<QWidget>> janelas;
    // The callback receives every object created. Only widgets are kept, so the data module is
    // left out.
    CriaJanelas([&](QObject *o) {
        if (o->isWidgetType())
            janelas.push_back(static_cast<QWidget *>(o));
    });
    // Filled after CriaJanelas because Dm exists only from then on.
    preencheTabelas(pasta);
    if (aposCriar)
        aposCriar();
    for (const QPointer<QWidget> &janela : janelas) {
        if (!janela)
            continue;
        const QString nome = QString::fromLatin1(janela->metaObject()->className());
        // The counter window is shown twice: in ECF mode ("N") and in NFC-e mode ("S"), with the
        // mode added to its name. continue skips the plain showing.
        if (janela == FrmFarmaciaPopular) {
            modoDoBalcao("N");
            mostra(janela, nome + QStringLiteral(" (ECF)"), confere);
            modoDoBalcao("S");
            mostra(janela, nome + QStringLiteral(" (NFC-e)"), confere);
            continue;
        }
        mostra(janela, nome, confere);
    }
    {
        // The alert is not made by the start-up, so it is made here and deleted when its scope
        // ends.
        auto alerta = std::make_unique<TfrmAlerta>();
        alerta->mMsgm->AddLine(QStringLiteral("Imagem gravada com sucesso."));
        mostra(alerta.get(), QStringLiteral("TfrmAlerta"), confere);
    }
    janelasDaLista(confere);
    seletorDeCertificado(confere);
    dialogosDoScanner(confere);
    progressoDaManutencao(confere);
    // Undoes CriaJanelas and SetArguments, in reverse order.
    DestroiJanelas();
    TDm::ResetArguments();
}

int JanelasPercorridas()
{
    return g_mostradas;
}

// Only stacks visible to the window are walked, so a stack on a tab page that is not in front is
// skipped. When a stack's parent is a QTabWidget, the tab is switched, so the tab bar follows the
// page. For example, with three pages, page 1 in front and tambemADaFrente false, naPagina is
// called with 0 and then 2, and page 1 is brought back.
void PercorrePaginas(
    QWidget *janela, bool tambemADaFrente, const std::function<void(int pagina)> &naPagina)
{
    for (QStackedWidget *pilha : janela->findChildren<QStackedWidget *>()) {
        if (!pilha->isVisibleTo(janela))
            continue;
        auto *abas = qobject_cast<QTabWidget *>(pilha->parentWidget());
        const auto traz = [&](int i) {
            if (abas)
                abas->setCurrentIndex(i);
            else
                pilha->setCurrentIndex(i);
        };
        const int antes = pilha->currentIndex();
        for (int i = 0; i < pilha->count(); ++i) {
            if (i == antes && !tambemADaFrente)
                continue;
            traz(i);
            naPagina(i);
        }
        traz(antes);
    }
}

} // namespace testing_support
