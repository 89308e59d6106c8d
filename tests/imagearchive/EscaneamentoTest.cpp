// The scanner windows: a whole scan on SANE's test device, filing with its
// sequence rules, the naming dialogs' questions, a missing file on open,
// zoom, print and delete.
#include "platform/report/Image.h"
#include "platform/report/Label.h"
#include "platform/report/PrintPreview.h"
#include "platform/report/Report.h"
#include "platform/scan/Sane.h"
#include "platform/scan/Twain.h"
#include "tests/imagearchive/ImagensFixture.h"

#include <QGuiApplication>
#include <QProgressBar>
#include <QTest>
#include <dlfcn.h>

using namespace imagens_teste;

namespace {

// The alert's text as its memo shows it: the line feed and carriage
// return of the success text end one line.
QString alertaReceita(const QString &chave, const QString &seq)
{
    // Concatenates key, a space, the sequence and the success text. For example, sequence "1"
    // gives "Receita : " + key + " 1", a line feed, then " Salva Com Sucesso!", which is what the
    // filing tests compare each alert against.
    return QStringLiteral("Receita : ") + chave + QLatin1Char(' ') + seq
        + QStringLiteral("\n Salva Com Sucesso!");
}

class EscaneamentoTest : public ImagensTest
{
protected:
    // Opens the scanner as its openers do; `enquanto` runs while it shows.
    int Abre(TScannerImagens *s, const QString &chave, int seq, bool escanear,
        std::function<void(TScannerImagens &)> enquanto, ModalScript &modal)
    {
        // The same window object is shown again across tests and loop cases, so the path fields
        // are emptied first; a path left from an earlier showing would otherwise be read as this
        // showing's image.
        s->xPathImagemMontada.clear();
        s->edtCaminhoImagem->Clear();
        s->xPar1 = chave;
        s->xPar2 = seq;
        // Only a scanning opening gets kChamar; with an empty third parameter the window opens
        // without starting the device, and the tests deliver pages themselves through Entrega.
        s->xPar3 = escanear ? kChamar : QString();
        // The class is read at run time, so the handler is keyed to whichever scanner window is
        // passed, the receipt window or the document window.
        const QString classe = QString::fromLatin1(s->metaObject()->className());
        // The handler runs while the window is modal; the callback is skipped when none is given
        // or the window is not yet visible.
        modal.When(classe, [enquanto](ui::TForm &f) {
            if (f.isVisible() && enquanto)
                enquanto(static_cast<TScannerImagens &>(f));
            // Returns mrNone as every handler here does when it works through the window's own
            // controls, leaving the closing to the window.
            return int(ui::mrNone);
        });
        return s->ShowModal();
    }

    // A page as the acquisition event delivers it.
    static QImage Pagina(int tom = 60)
    {
        // A fixed 120 x 170 page: the filing tests check that the stored JPEG keeps exactly this
        // size, and the tone argument lets a test tell its page from others.
        QImage page(120, 170, QImage::Format_RGB888);
        page.fill(QColor(tom, 100, 200));
        return page;
    }

    static void Entrega(TScannerImagens &s, const QImage &page)
    {
        bool cancel = false;
        // No sender, index 0, and a cancel flag left false, so the window takes the page as if the
        // device had just delivered it.
        s.TwainAcquire(nullptr, 0, page, cancel);
    }

    // Maps a stored relative path, written with backslashes, to the file in the test folder.
    QString Local(const QString &rel) const { return imagens::CaminhoLocal(rel); }
};

} // namespace

TEST_F(EscaneamentoTest, WholeScanOnTheSaneTestDeviceFilesTheFirstImage)
{
    Autorizacao(kAut);
    DialogScript script;
    ModalScript modal;
    // Installs the handlers for the source, device and naming dialogs; they count the source
    // choices and device dialogs and record the numbers shown in the naming dialog, which are
    // checked below.
    HooksDeEscaneamento(modal);
    bool janelaResponde = false;
    bool progresso = false;
    // A real scan: escanear is true, so the window drives SANE's test device itself and the page
    // arrives through the event loop, not through Entrega.
    Abre(
        frmPrincipalScanner, kAut, 1, true,
        [&](TScannerImagens &s) {
            // The scan command has returned: the device dialog and the page
            // still come through the event loop.
            janelaResponde = s.isVisible()
                && s.edtCaminhoImagem->Text() == QStringLiteral(".\\Imagens_Receitas\\2024_05");
            // Polls until the success alert appears, noting whether the progress bar was seen on
            // any poll along the way.
            EXPECT_TRUE(Espera([&] {
                progresso = progresso || s.pbEscaneamento->isVisible();
                return !alertas.isEmpty();
            }));
        },
        modal);

    // The stored name is the month folder, then "Receita_", the key's digits without separators,
    // then "_" and the sequence; key 123.456.789.012.345 with sequence 1 gives
    // Receita_123456789012345_1.jpg.
    const QString rel
        = QStringLiteral(".\\Imagens_Receitas\\2024_05\\Receita_123456789012345_1.jpg");
    EXPECT_TRUE(janelaResponde);
    EXPECT_GE(origens, 1);
    EXPECT_EQ(dialogosDispositivo, 1);
    EXPECT_EQ(numerosNoDialogo, QStringList {kAut});
    ASSERT_EQ(alertas.size(), 1);
    EXPECT_EQ(alertas.first(), alertaReceita(kAut, QStringLiteral("1")));
    // Each row from Linhas reads "key|sequence|relative path".
    EXPECT_EQ(Linhas(), QStringList {kAut + QStringLiteral("|1|") + rel});
    const QImage arquivo = scan::LoadJpeg(
        pasta.File(QStringLiteral("Imagens_Receitas/2024_05/Receita_123456789012345_1.jpg")));
    EXPECT_EQ(arquivo.size(), QSize(157, 196)); // the test device's default page at 50 dpi
    EXPECT_EQ(frmPrincipalScanner->edtCaminhoImagem->Text(), rel);
    // Once filed, the page no longer counts as scanned and unfiled, so leaving the window asks
    // nothing.
    EXPECT_FALSE(frmPrincipalScanner->PaginaEscaneada());
    // Delete becomes available because the window now shows a filed image.
    EXPECT_TRUE(frmPrincipalScanner->btnExcluir->isEnabled());
    // The table stays on the filed row, filtered on its key.
    EXPECT_TRUE(Dm->TbImagens->Filtered());
    // The filter holds the key with its dots, quoted, just as the row stores it.
    EXPECT_EQ(
        Dm->TbImagens->Filter(), QStringLiteral("(Nro_Autorizacao_Img = '123.456.789.012.345')"));
    EXPECT_EQ(Dm->tbImagensSequencia_Img->AsInteger(), 1);
    EXPECT_EQ(script.Texts(), QStringList());
}

TEST_F(EscaneamentoTest, DeviceDialogOptionsReachTheDevice)
{
    Autorizacao(kAut);
    DialogScript script;
    ModalScript modal;
    // The third hook receives the device dialog; the options are set before the scan starts, so
    // the page must come back in colour at the new resolution and width.
    HooksDeEscaneamento(modal, [](scan::TSaneDeviceDialog &d) {
        ASSERT_NE(d.Control(QStringLiteral("mode")), nullptr);
        ASSERT_NE(d.Control(QStringLiteral("resolution")), nullptr);
        ASSERT_NE(d.Control(QStringLiteral("br-x")), nullptr);
        d.SetValue(QStringLiteral("mode"), QStringLiteral("Color"));
        d.SetValue(QStringLiteral("resolution"), 100.0);
        d.SetValue(QStringLiteral("br-x"), 40.0);
    });
    Abre(
        frmPrincipalScanner, kAut, 1, true,
        [&](TScannerImagens &) { EXPECT_TRUE(Espera([&] { return !alertas.isEmpty(); })); }, modal);
    const QImage arquivo = scan::LoadJpeg(
        pasta.File(QStringLiteral("Imagens_Receitas/2024_05/Receita_123456789012345_1.jpg")));
    EXPECT_EQ(arquivo.format(), QImage::Format_RGB888);
    // 40 / 25.4 * 100 is about 157.5 pixels; the tolerance of 2 absorbs the device's rounding.
    EXPECT_NEAR(arquivo.width(), 157, 2); // 40 mm at 100 dpi
    EXPECT_NEAR(arquivo.height(), 394, 2); // 100 mm at 100 dpi
}

TEST_F(EscaneamentoTest, CancelledSourceChoiceClosesTheWindowFilteredOnTheAuthorisation)
{
    Autorizacao(kAut);
    DialogScript script;
    ModalScript modal;
    // Cancelling the source choice means no device is ever opened.
    modal.When(QStringLiteral("scan::TSaneSourceDialog"), [](ui::TForm &f) {
        static_cast<scan::TSaneSourceDialog &>(f).btnCancelar->click();
        return int(ui::mrNone);
    });
    bool fechou = false;
    Abre(
        frmPrincipalScanner, kAut, 1, true,
        [&](TScannerImagens &s) { fechou = Espera([&] { return !s.isVisible(); }, 10000); }, modal);
    EXPECT_TRUE(fechou);
    EXPECT_TRUE(Dm->TbImagens->Filtered());
    EXPECT_EQ(
        Dm->TbImagens->Filter(), QStringLiteral("(Nro_Autorizacao_Img = '123.456.789.012.345')"));
    // The filter is left on the key even though nothing was filed, and no row exists.
    EXPECT_TRUE(Linhas().isEmpty());
}

TEST_F(EscaneamentoTest, SecondScanAsksForTheSourceAgainWithANewAcquisitionObject)
{
    Autorizacao(kAut);
    DialogScript script;
    // The second page finds sequence 1 already filed; Yes adds it as sequence 2 instead of
    // replacing sequence 1.
    script.Yes(); // "Acrescentar esta Imagem?" at the second filing
    ModalScript modal;
    int escolhas = 0;
    HooksDeEscaneamento(modal);
    // Chooses the first device each time and counts how often the source dialog is shown.
    auto origem = [&](ui::TForm &f) {
        ++escolhas;
        auto &d = static_cast<scan::TSaneSourceDialog &>(f);
        d.SetSelected(0);
        d.btnSelecionar->click();
        return int(ui::mrNone);
    };
    modal.When(QStringLiteral("scan::TSaneSourceDialog"), origem);
    QList<QObject *> objetos;
    Abre(
        frmPrincipalScanner, kAut, 1, true,
        [&](TScannerImagens &s) {
            ASSERT_TRUE(Espera([&] { return alertas.size() == 1; }));
            objetos << s.TwainObject();
            // QPointer becomes null once its object is deleted, so it shows whether clicking
            // btnDispositivos disposed of the first acquisition object before the new scan.
            QPointer<QObject> primeiro = s.TwainObject();
            s.btnDispositivos->click();
            EXPECT_TRUE(primeiro.isNull()); // thrown away before the new one
            objetos << s.TwainObject();
            // The second scan runs through the source choice again, so a second alert proves a
            // full second acquisition.
            ASSERT_TRUE(Espera([&] { return alertas.size() == 2; }));
        },
        modal);
    EXPECT_EQ(escolhas, 2);
    EXPECT_EQ(dialogosDispositivo, 2);
    EXPECT_EQ(alertas.value(1), alertaReceita(kAut, QStringLiteral("2")));
    EXPECT_EQ(Linhas().size(), 2);
}

TEST_F(EscaneamentoTest, MissingSaneLibraryIsReportedAndNothingIsScanned)
{
    // A library name that cannot be loaded, so the window has to report the missing component
    // instead of scanning.
    scan::SetSaneLibraryName(QStringLiteral("libsane-que-nao-existe.so.9"));
    Autorizacao(kAut);
    DialogScript script;
    // Acknowledges the single "not found" message.
    script.Ok();
    ModalScript modal;
    Abre(
        frmPrincipalScanner, kAut, 1, true, [](TScannerImagens &) {}, modal);
    // Undoes the name set above as soon as the showing ends.
    scan::SetSaneLibraryName(QString());
    EXPECT_EQ(
        script.Texts(), QStringList {QStringLiteral("O Componente Twain não foi encontrado!")});
    EXPECT_TRUE(Linhas().isEmpty());
}

namespace {

// The override cursor's shape, or -1 with none (the window's own arrow).
int formaDoCursor()
{
    // Only the override cursor is read; a test passes when the wait cursor has been taken off
    // before any window or message appears.
    const QCursor *c = QGuiApplication::overrideCursor();
    return c ? int(c->shape()) : -1;
}

// Each step of the slow SANE library with the cursor shown meanwhile.
QStringList g_etapas;

// A plain function pointer carries no context, so each step is written to the global list as "step
// cursor-shape".
void observaEtapa(const char *etapa)
{
    g_etapas << QStringLiteral("%1 %2").arg(QString::fromLatin1(etapa)).arg(formaDoCursor());
}

// The script of the dialogs, noting the cursor each message found.
class ScriptComCursor : public DialogScript
{
public:
    // Records the cursor at the moment each message is requested, before the scripted answer is
    // given.
    int message(const ui::MessageRequest &request) override
    {
        cursores << formaDoCursor();
        return DialogScript::message(request);
    }
    QList<int> cursores;
};

} // namespace

TEST_F(EscaneamentoTest, TheWaitCursorShowsWhileTheScannerIsLookedForAndGoesBeforeAnyWindow)
{
    // The library the program will load by the same name: its watcher is
    // set before the program's first call.
    void *lento = dlopen(SANE_LENTO, RTLD_NOW | RTLD_LOCAL);
    // dlerror's text explains a failed load in the test's output.
    ASSERT_NE(lento, nullptr) << dlerror();
    using Observa = void (*)(void (*)(const char *), int);
    // The hook takes the step callback and the number of devices the slow library will report.
    const auto observa = reinterpret_cast<Observa>(dlsym(lento, "sane_lento_observa"));
    ASSERT_NE(observa, nullptr);
    scan::SetSaneLibraryName(QStringLiteral(SANE_LENTO));
    Autorizacao(kAut);

    // Steps are compared as text, so the wait cursor's shape is written as a number string to
    // match observaEtapa's output.
    const QString espera = QString::number(int(Qt::WaitCursor));
    const struct
    {
        const char *caso;
        int dispositivos;
        QStringList etapas; // each step with the cursor it found
        QStringList mensagens;
    } casos[] = {
        {"a device found, busy when opened", 1,
            {QStringLiteral("init ") + espera, QStringLiteral("get_devices ") + espera,
                QStringLiteral("open ") + espera},
            {QStringLiteral("Não foi possível abrir o dispositivo \"lento:0\": o dispositivo está "
                            "ocupado (em uso por outro programa ou janela); aguarde e tente "
                            "novamente")}},
        // The library stays initialised: only the search runs again.
        {"no device", 0, {QStringLiteral("get_devices ") + espera}, {}},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.caso);
        g_etapas.clear();
        // Sets how many devices this case reports; the watcher records every library call that
        // follows.
        observa(&observaEtapa, c.dispositivos);
        ScriptComCursor script;
        // One Ok per expected message, so a busy device's error is acknowledged rather than left
        // open.
        for (int i = 0; i < c.mensagens.size(); ++i)
            script.Ok();
        ModalScript modal;
        int cursorNaEscolha = 0;
        int dispositivosNaEscolha = -1;
        modal.When(QStringLiteral("scan::TSaneSourceDialog"), [&](ui::TForm &f) {
            auto &d = static_cast<scan::TSaneSourceDialog &>(f);
            cursorNaEscolha = formaDoCursor();
            dispositivosNaEscolha = int(d.Devices().size());
            // With no devices the dialog is cancelled, so no open step is expected in that case.
            if (d.Devices().isEmpty())
                return int(ui::mrCancel);
            d.SetSelected(0);
            d.btnSelecionar->click();
            return int(ui::mrNone);
        });
        Abre(
            frmPrincipalScanner, kAut, 1, true, [](TScannerImagens &) {}, modal);
        // Each step must have run under the wait cursor, and only the steps listed: the first case
        // initialises, lists and opens, the second only lists.
        EXPECT_EQ(g_etapas, c.etapas);
        EXPECT_EQ(dispositivosNaEscolha, c.dispositivos);
        // The choice and the messages come with the usual cursor.
        EXPECT_EQ(cursorNaEscolha, -1);
        EXPECT_EQ(script.Texts(), c.mensagens);
        // Every message found no override cursor, one entry per message.
        EXPECT_EQ(script.cursores, QList<int>(c.mensagens.size(), -1));
        // After the window closes no override cursor is left behind.
        EXPECT_EQ(formaDoCursor(), -1);
    }
    // Removes the watcher so later library calls no longer write to g_etapas.
    observa(nullptr, 0);
    scan::SetSaneLibraryName(QString());
    EXPECT_TRUE(Linhas().isEmpty());
}

TEST_F(EscaneamentoTest, SequenceRulesOfFiling)
{
    struct Caso
    {
        const char *nome;
        QList<int> antes; // sequences filed before (with files, in April)
        int seqAberta; // the sequence the scanner is opened on
        QList<int> respostas; // to the naming dialog's questions
        QString esperado; // the row filed or rewritten, "sequence|path"
    };
    // April and May prefixes: the earlier rows are filed in April and the new page arrives in May.
    const QString abr = QStringLiteral(".\\Imagens_Receitas\\2024_04\\Receita_123456789012345_");
    const QString mai = QStringLiteral(".\\Imagens_Receitas\\2024_05\\Receita_123456789012345_");
    // With 1 and 3 filed, the new image takes 4, one above the highest, not the free 2; opening on
    // 2 and answering No to adding replaces 2, and its new file goes into the May folder.
    const Caso casos[] = {
        {"first image", {}, 1, {}, QStringLiteral("1|") + mai + QStringLiteral("1.jpg")},
        {"1 and 3 give 4", {1, 3}, 1, {ui::mrYes},
            QStringLiteral("4|") + mai + QStringLiteral("4.jpg")},
        {"replace 2 in a later month", {1, 2}, 2, {ui::mrNo, ui::mrYes},
            QStringLiteral("2|") + mai + QStringLiteral("2.jpg")},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        SemImagens();
        alertas.clear();
        // The clock is moved to April so that Imagem files the earlier sequences in that month's
        // folder.
        agora = QDateTime(QDate(2024, 4, 20), QTime(9, 0));
        for (int s : c.antes)
            Imagem(kAut, s);
        // The filing itself happens in May.
        agora = QDateTime(QDate(2024, 5, 3), QTime(9, 0));
        DialogScript script;
        for (int r : c.respostas)
            script.Answer(r);
        ModalScript modal;
        HooksDeEscaneamento(modal);
        Abre(
            frmPrincipalScanner, kAut, c.seqAberta, false,
            [&](TScannerImagens &s) { Entrega(s, Pagina()); }, modal);
        // Splits the expected "sequence|path" into its parts: for "4|...4.jpg" seq is "4" and rel
        // is the May path.
        const QString seq = c.esperado.section(QLatin1Char('|'), 0, 0);
        const QString rel = c.esperado.section(QLatin1Char('|'), 1);
        EXPECT_TRUE(Linhas().contains(kAut + QLatin1Char('|') + c.esperado))
            << Linhas().join(QLatin1Char('\n')).toStdString();
        // One row more than before unless the first answer was No, which rewrites an existing row;
        // never fewer than 1. Cases: none before gives 1, {1,3} with Yes gives 3, {1,2} with No
        // gives 2.
        EXPECT_EQ(Linhas().size(),
            qMax<qsizetype>(c.antes.size() + (c.respostas.value(0) == ui::mrNo ? 0 : 1), 1));
        const QImage filed = scan::LoadJpeg(Local(rel));
        // The filed JPEG keeps the delivered page's 120 x 170.
        EXPECT_EQ(filed.size(), QSize(120, 170));
        EXPECT_EQ(alertas, QStringList {alertaReceita(kAut, seq)});
        // Replacing rewrites the row but leaves the April file on disk.
        if (c.respostas.value(0) == ui::mrNo) { // the April file stays on disk
            EXPECT_TRUE(QFileInfo::exists(Local(abr + seq + QStringLiteral(".jpg"))));
        }
    }
}

TEST_F(EscaneamentoTest, DocumentWindowFilesUnderTheCpf)
{
    DialogScript script;
    ModalScript modal;
    HooksDeEscaneamento(modal);
    // The document window files under the CPF in a folder with no month level, and its alert says
    // "Salvo" instead of "Salva".
    Abre(
        frmPrincipalScannerDoc, kCpf, 1, false, [&](TScannerImagens &s) { Entrega(s, Pagina()); },
        modal);
    const QString rel = QStringLiteral(".\\Imagens_Documentos\\Documento_12345678901_1.jpg");
    EXPECT_EQ(Linhas(), QStringList {kCpf + QStringLiteral("|1|") + rel});
    EXPECT_TRUE(
        QFileInfo(pasta.File(QStringLiteral("Imagens_Documentos/Documento_12345678901_1.jpg")))
            .isFile());
    EXPECT_EQ(numerosNoDialogo, QStringList {kCpf});
    EXPECT_EQ(
        alertas, QStringList {QStringLiteral("Documento : 123.456.789-01 1\n Salvo Com Sucesso!")});
    EXPECT_EQ(frmPrincipalScannerDoc->Caption(),
        QStringLiteral("Escaneamento de Imagens de Documentos da Pessoa"));
    EXPECT_EQ(
        frmPrincipalScannerDoc->btnDispositivos->text(), QStringLiteral("Escanear Documento"));
}

TEST_F(EscaneamentoTest, FilePresentWithoutARowGetsItsRowAndIsNotRewritten)
{
    // The path the first filing of this key would use in the current month.
    const QString rel = imagens::CaminhoRelativo(imagens::Receitas(), agora.date(), kAut, 1);
    QDir().mkpath(QFileInfo(Local(rel)).absolutePath());
    QImage antiga(30, 30, QImage::Format_Grayscale8);
    antiga.fill(10);
    // A 30 x 30 grayscale file already sits at that path with no row pointing to it.
    scan::SaveJpeg(antiga, Local(rel));
    QFile f(Local(rel));
    f.open(QIODevice::ReadOnly);
    // The file's bytes are kept, so the check below can show that filing did not write over it.
    const QByteArray bytes = f.readAll();
    f.close();
    DialogScript script;
    ModalScript modal;
    HooksDeEscaneamento(modal);
    Abre(
        frmPrincipalScanner, kAut, 1, false,
        [&](TScannerImagens &s) {
            Entrega(s, Pagina());
            // The window shows the file it found, not the 120 x 170 page that was delivered.
            EXPECT_EQ(s.imgHolder->Picture().size(), QSize(30, 30)); // the file found is shown
        },
        modal);
    EXPECT_EQ(Linhas(), QStringList {kAut + QStringLiteral("|1|") + rel});
    // Reopened after the showing to compare the bytes on disk with those read before.
    f.open(QIODevice::ReadOnly);
    EXPECT_EQ(f.readAll(), bytes);
    EXPECT_EQ(alertas, QStringList {alertaReceita(kAut, QStringLiteral("1"))});
}

TEST_F(EscaneamentoTest, NamingDialogCancelledKeepsThePage)
{
    // Three ways the naming can end without filing: its Cancel button, Escape, or Save with
    // sequence 1 already filed and No given to both questions that follow.
    for (const QString &como :
        {QStringLiteral("Cancelar"), QStringLiteral("Esc"), QStringLiteral("No No")}) {
        SCOPED_TRACE(como.toStdString());
        SemImagens();
        if (como == QStringLiteral("No No"))
            Imagem(kAut, 1);
        DialogScript script;
        if (como == QStringLiteral("No No"))
            script.No().No();
        ModalScript modal;
        HooksDeEscaneamento(modal, {}, [&](TNomeImagemBase &d) {
            if (como == QStringLiteral("Cancelar"))
                d.btnCancelar->click();
            else if (como == QStringLiteral("Esc"))
                QTest::keyClick(&d, Qt::Key_Escape);
            else
                d.btnSalvar->click();
            return int(ui::mrNone);
        });
        // Rows are taken after the setup, so the check below shows that the cancelled naming
        // changed nothing.
        const QStringList antes = Linhas();
        Abre(
            frmPrincipalScanner, kAut, 1, false,
            [&](TScannerImagens &s) {
                Entrega(s, Pagina(77));
                // The page stays in the view, unfiled, with only Arquivar enabled so it can still
                // be filed.
                EXPECT_TRUE(s.PaginaEscaneada());
                EXPECT_EQ(s.imgHolder->Picture().size(), QSize(120, 170));
                EXPECT_TRUE(s.btnArquivar->isEnabled());
                EXPECT_FALSE(s.btnExcluir->isEnabled());
                EXPECT_FALSE(s.btnAmpliar->isEnabled());
                EXPECT_FALSE(s.btnDiminuir->isEnabled());
                EXPECT_TRUE(s.xEdtNumAut.isEmpty());
            },
            modal);
        EXPECT_EQ(Linhas(), antes);
        EXPECT_TRUE(alertas.isEmpty());
    }
}

TEST_F(EscaneamentoTest, NamingDialogRefusesAKeyWithPlaceholders)
{
    DialogScript script;
    script.Ok(); // "Somente Números!"
    ModalScript modal;
    bool ficouAberto = false;
    HooksDeEscaneamento(modal, {}, [&](TNomeImagemBase &d) {
        d.btnSalvar->click();
        // Lets the refusal message and its scripted Ok run before the dialog's visibility is read.
        ProcessEvents();
        ficouAberto = d.isVisible();
        // The provisional name was read back into the scanner's fields.
        EXPECT_TRUE(d.Scanner()->edtCaminhoImagem->Text().endsWith(
            QStringLiteral("/Receita_") + QString(15, QLatin1Char('_')) + QStringLiteral("_1.jpg")))
            << d.Scanner()->edtCaminhoImagem->Text().toStdString();
        // Opened on sequence 0, the sequence field still reads 1.
        EXPECT_EQ(d.Scanner()->edt2->Text(), QStringLiteral("1"));
        d.btnCancelar->click();
        return int(ui::mrNone);
    });
    // No authorisation row: the empty key stays empty at the page's arrival.
    Abre(
        frmPrincipalScanner, QString(), 0, false, [&](TScannerImagens &s) { Entrega(s, Pagina()); },
        modal);
    EXPECT_TRUE(ficouAberto);
    EXPECT_EQ(script.Texts(), QStringList {QStringLiteral("Somente Números!")});
    EXPECT_TRUE(Linhas().isEmpty());
}

TEST_F(EscaneamentoTest, MissingFileOnOpenAsksBothQuestions)
{
    struct Caso
    {
        const char *nome;
        QList<int> respostas;
        bool fecha;
        bool linhaFica;
    };
    // Row 1 has no file: Yes to the deletion question drops that row; No keeps it and asks whether
    // to scan; a second No closes the window.
    const Caso casos[] = {
        {"Yes drops the row", {ui::mrYes}, false, false},
        {"No then Yes keeps it", {ui::mrNo, ui::mrYes}, false, true},
        {"No then No closes", {ui::mrNo, ui::mrNo}, true, true},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        SoAutorizacao(kAut);
        // The third argument false files the row without its file; sequence 2 has a file and keeps
        // its row in every case.
        Imagem(kAut, 1, false);
        Imagem(kAut, 2);
        DialogScript script;
        for (int r : c.respostas)
            script.Answer(r);
        ModalScript modal;
        bool fechou = false;
        bool apagada = false, acrescentar = false;
        Abre(
            frmPrincipalScanner, kAut, 1, false,
            [&](TScannerImagens &s) {
                apagada = s.xImagemApagada;
                acrescentar = s.xAcrescentar;
                // Waits only 300 ms: in the cases that stay open the window is still showing when
                // the wait ends.
                fechou = Espera([&] { return !s.isVisible(); }, 300);
            },
            modal);
        EXPECT_EQ(fechou, c.fecha);
        // Every case marks the image as deleted, whatever the answers.
        EXPECT_TRUE(apagada);
        // Adding is chosen only when the first answer was Yes.
        EXPECT_EQ(acrescentar, c.respostas.first() == ui::mrYes);
        QStringList esperadas {
            QStringLiteral("A Imagem pode ter sido \"Apagada\", o endereço desta Imagem será    "
                           "\rExcluído e o Programa "
                           "Chamará os Dispositivos para você escaneá-la\rnovamente ou "
                           "substituí-la, você confirma a Exclusão?")};
        if (c.respostas.size() > 1)
            esperadas << QStringLiteral("Você Deseja Escanear uma Receita?");
        EXPECT_EQ(script.Texts(), esperadas);
        // The deletion question has the caption "Confirmação" and No as its default answer.
        EXPECT_EQ(script.Shown().front().message.caption, QStringLiteral("Confirmação"));
        EXPECT_EQ(script.Shown().front().message.defaultResult, int(ui::mrNo));
        EXPECT_EQ(Linhas().size(), c.linhaFica ? 2 : 1);
    }
}

TEST_F(EscaneamentoTest, StaleRowKeptMeansTheNextFilingReplacesWithoutAsking)
{
    Autorizacao(kAut);
    // A row for sequence 1 whose file is missing, so the deletion question comes first.
    Imagem(kAut, 1, false);
    DialogScript script;
    script.No().Yes(); // keep the row, scan again
    ModalScript modal;
    HooksDeEscaneamento(modal);
    Abre(
        frmPrincipalScanner, kAut, 1, false, [&](TScannerImagens &s) { Entrega(s, Pagina()); },
        modal);
    // Only the two questions at opening: the kept row is replaced without asking whether to add.
    EXPECT_EQ(script.Texts().size(), 2); // no add-or-replace question
    EXPECT_EQ(Linhas(),
        QStringList {kAut
            + QStringLiteral("|1|.\\Imagens_Receitas\\2024_05\\Receita_123456789012345_1.jpg")});
    EXPECT_TRUE(QFileInfo::exists(
        pasta.File(QStringLiteral("Imagens_Receitas/2024_05/Receita_123456789012345_1.jpg"))));
}

TEST_F(EscaneamentoTest, ZoomStepsAndLimits)
{
    Autorizacao(kAut);
    Imagem(kAut, 1);
    DialogScript script;
    ModalScript modal;
    Abre(
        frmPrincipalScanner, kAut, 1, false,
        [&](TScannerImagens &s) {
            // The image starts at 330 wide, the smallest step, so Diminuir begins disabled.
            EXPECT_EQ(s.imgHolder->width(), 330);
            EXPECT_FALSE(s.btnDiminuir->isEnabled());
            QList<int> larguras;
            // Eleven clicks in steps of 30: 330 reaches 630 on the tenth, and the eleventh stays
            // at 630.
            for (int i = 0; i < 11; ++i) {
                s.btnAmpliar->click();
                larguras << s.imgHolder->width();
            }
            EXPECT_EQ(
                larguras, (QList<int> {360, 390, 420, 450, 480, 510, 540, 570, 600, 630, 630}));
            // The height reads 477 at 630 wide and again at 330 wide further down.
            EXPECT_EQ(s.imgHolder->height(), 477);
            EXPECT_FALSE(s.imgHolder->Vazia());
            larguras.clear();
            // The loop stops as soon as Diminuir turns off: from 630 the tenth click gives 330,
            // but the button turns off only on the eleventh, which stays at 330.
            for (int i = 0; i < 11; ++i) {
                s.btnDiminuir->click();
                larguras << s.imgHolder->width();
                if (!s.btnDiminuir->isEnabled())
                    break;
            }
            EXPECT_EQ(
                larguras, (QList<int> {600, 570, 540, 510, 480, 450, 420, 390, 360, 330, 330}));
            EXPECT_FALSE(s.btnDiminuir->isEnabled());
            // Maximised: 800 x 800, and one step back to 330 x 477.
            s.setWindowState(Qt::WindowMaximized);
            // Maximised, a single click jumps straight to 800 x 800 and a second click stays
            // there.
            s.btnAmpliar->click();
            EXPECT_EQ(s.imgHolder->size(), QSize(800, 800));
            s.btnAmpliar->click();
            EXPECT_EQ(s.imgHolder->size(), QSize(800, 800));
            s.btnDiminuir->click();
            // One step back from the maximised size returns to the smallest size, not to 770.
            EXPECT_EQ(s.imgHolder->size(), QSize(330, 477));
            EXPECT_FALSE(s.btnDiminuir->isEnabled());
            // The window state is restored so later showings start unmaximised.
            s.setWindowState(Qt::WindowNoState);
        },
        modal);
    EXPECT_EQ(script.Texts(), QStringList());
}

TEST_F(EscaneamentoTest, PrintOfAFiledImageThroughThePreview)
{
    Autorizacao(kAut);
    // A filed image at sequence 3; the window opens on that sequence to show it.
    Imagem(kAut, 3);
    DialogScript script;
    ModalScript modal;
    const QString pdf = pasta.File(QStringLiteral("imagem.pdf"));
    bool maximizada = false;
    modal.When(QStringLiteral("report::TppPrintPreview"), [&](ui::TForm &f) {
        // The preview must come up maximised; while it is showing, the report is written to a PDF
        // instead of a printer.
        maximizada = f.windowState() & Qt::WindowMaximized;
        frmPrincipalScanner->ppRImagem->PrintToPdf(pdf);
        return int(ui::mrClose);
    });
    Abre(
        frmPrincipalScanner, kAut, 3, false,
        [&](TScannerImagens &s) {
            s.btnImprimir->click();
            EXPECT_FALSE(s.imgHolder->Vazia());
        },
        modal);
    EXPECT_TRUE(maximizada);
    // The printed page carries the key with the sequence after it, one image, and A4 paper, all
    // read back with the Poppler tools.
    EXPECT_TRUE(RunTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")})
                    .contains(QStringLiteral("123.456.789.012.345 3")));
    const QString imagens = RunTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
    EXPECT_EQ(imagens.count(QStringLiteral(" image ")), 1) << imagens.toStdString();
    const QString info = RunTool(QStringLiteral("pdfinfo"), {pdf});
    EXPECT_TRUE(info.contains(QStringLiteral("(A4)"))) << info.toStdString();
}

TEST_F(EscaneamentoTest, PrintOfAScannedPageAnsweredNoKeepsTheTemporaryCopyUntilFiled)
{
    Autorizacao(kAut);
    DialogScript script;
    script.No(); // "... Não foi Salva Oficialmente", Deseja Salvá-la?"
    ModalScript modal;
    modal.When(
        QStringLiteral("report::TppPrintPreview"), [](ui::TForm &) { return int(ui::mrClose); });
    // The temporary copy takes the name the filed file would have, in the private folder.
    const QString temp = QDir(Privada()).filePath(QStringLiteral("Receita_123456789012345_1.jpg"));
    HooksDeEscaneamento(modal, {}, [](TNomeImagemBase &d) {
        d.btnCancelar->click();
        return int(ui::mrNone);
    });
    Abre(
        frmPrincipalScanner, kAut, 3, false,
        [&](TScannerImagens &s) {
            // Naming is cancelled, so printing finds a page that has not been filed.
            Entrega(s, Pagina()); // naming cancelled: the page waits in the view
            s.btnImprimir->click();
            EXPECT_TRUE(QFileInfo::exists(temp));
            EXPECT_EQ(s.edtCaminhoTemp, temp);
            // After printing, the page no longer counts as scanned, yet it is still shown and can
            // be filed.
            EXPECT_FALSE(s.PaginaEscaneada());
            EXPECT_FALSE(s.imgHolder->Vazia());
            // Hooks are installed again without the cancelling naming handler, so the next naming
            // saves.
            HooksDeEscaneamento(modal); // Salvar from now on
            s.btnArquivar->click();
            // Filing removes the temporary copy and clears its path.
            EXPECT_FALSE(QFileInfo::exists(temp));
            EXPECT_TRUE(s.edtCaminhoTemp.isEmpty());
        },
        modal);
    EXPECT_EQ(script.Texts().value(0),
        QStringLiteral(
            "Esta Imagem da receita ainda \"Não foi Salva Oficialmente\", Deseja Salvá-la?"));
    // Filed as sequence 1 even though the window was opened on 3.
    EXPECT_EQ(Linhas(),
        QStringList {kAut
            + QStringLiteral("|1|.\\Imagens_Receitas\\2024_05\\Receita_123456789012345_1.jpg")});
}

// The temporary copy belongs to the showing that printed it: a later
// showing on another key neither zooms into it nor files it under that key.
TEST_F(EscaneamentoTest, ATemporaryCopyLeftBehindIsForgottenAtTheNextShowing)
{
    Autorizacao(kAut);
    const QString outra = QStringLiteral("987.654.321.098.765");
    // The other key has its own filed image, which is 40 x 60, so it can be told apart from the
    // 120 x 170 page that was printed.
    Imagem(outra, 1);
    DialogScript script;
    script.No(); // "... Não foi Salva Oficialmente", Deseja Salvá-la?"
    ModalScript modal;
    modal.When(
        QStringLiteral("report::TppPrintPreview"), [](ui::TForm &) { return int(ui::mrClose); });
    HooksDeEscaneamento(modal, {}, [](TNomeImagemBase &d) {
        d.btnCancelar->click();
        return int(ui::mrNone);
    });
    Abre(
        frmPrincipalScanner, kAut, 1, false,
        [&](TScannerImagens &s) {
            Entrega(s, Pagina());
            s.btnImprimir->click();
            ASSERT_FALSE(s.edtCaminhoTemp.isEmpty());
            // The window is left with the temporary copy still in place.
            s.btnSair->click();
        },
        modal);

    // Yes to adding, so the other key's image is filed again as sequence 2.
    script.Yes(); // "Acrescentar esta Imagem?"
    HooksDeEscaneamento(modal);
    QSize ampliada;
    Abre(
        frmPrincipalScanner, outra, 1, false,
        [&](TScannerImagens &s) {
            EXPECT_TRUE(s.edtCaminhoTemp.isEmpty());
            s.btnAmpliar->click();
            // Zooming works on the other key's filed image, not on the copy left by the previous
            // showing.
            ampliada = s.imgHolder->Picture().size();
            s.btnArquivar->click();
            s.Close();
        },
        modal);
    EXPECT_EQ(ampliada, QSize(40, 60));
    const QImage arquivada = scan::LoadJpeg(
        pasta.File(QStringLiteral("Imagens_Receitas/2024_05/Receita_987654321098765_2.jpg")));
    // What is filed is the other key's 40 x 60 image, not the page printed under the first key.
    EXPECT_EQ(arquivada.size(), QSize(40, 60));
    EXPECT_EQ(Linhas().size(), 2);
}

TEST_F(EscaneamentoTest, DeleteRemovesRowAndFileAndCloses)
{
    // No keeps everything and leaves the window open; Yes removes the row and its file and closes
    // the window.
    for (const bool sim : {false, true}) {
        SCOPED_TRACE(sim ? "Yes" : "No");
        SoAutorizacao(kAut);
        // Sequence 3 remains in both cases, so a deletion leaves exactly one row.
        const QString rel = Imagem(kAut, 2);
        Imagem(kAut, 3);
        DialogScript script;
        script.Answer(sim ? ui::mrYes : ui::mrNo);
        ModalScript modal;
        bool aberta = false;
        Abre(
            frmPrincipalScanner, kAut, 2, false,
            [&](TScannerImagens &s) {
                s.btnExcluir->click();
                // Lets the question and any closing run before visibility is read.
                ProcessEvents();
                aberta = s.isVisible();
            },
            modal);
        EXPECT_EQ(script.Texts(), QStringList {QStringLiteral("Confirma a Exclusão da Imagem?")});
        EXPECT_EQ(aberta, !sim);
        EXPECT_EQ(QFileInfo::exists(Local(rel)), !sim);
        EXPECT_EQ(Linhas().size(), sim ? 1 : 2);
        if (sim) {
            EXPECT_TRUE(Dm->TbImagens->Filtered());
            // After a deletion the table is filtered again on the key.
            EXPECT_EQ(Dm->TbImagens->Filter(),
                QStringLiteral("(Nro_Autorizacao_Img = '123.456.789.012.345')"));
        }
    }
}

TEST_F(EscaneamentoTest, LeavingWithAnUnfiledPageAsksAndStaysWhenNamingIsCancelled)
{
    Autorizacao(kAut);
    DialogScript script;
    ModalScript modal;
    int nomes = 0;
    // Counts the namings: one when the page arrives and one when the window is being left.
    HooksDeEscaneamento(modal, {}, [&](TNomeImagemBase &d) {
        ++nomes;
        d.btnCancelar->click();
        return int(ui::mrNone);
    });
    bool aberta = false;
    Abre(
        frmPrincipalScanner, kAut, 1, false,
        [&](TScannerImagens &s) {
            Entrega(s, Pagina());
            // Yes to saving before leaving opens the naming again; cancelling it keeps the window
            // open with the page still unfiled.
            script.Yes();
            s.btnSair->click();
            ProcessEvents();
            aberta = s.isVisible();
            EXPECT_TRUE(s.PaginaEscaneada());
        },
        modal);
    EXPECT_TRUE(aberta);
    // The page's arrival and the leaving each open the naming once.
    EXPECT_EQ(nomes, 2);
    EXPECT_EQ(script.Texts(),
        QStringList {QStringLiteral(
            "Atenção: Esta imagem ainda não foi Salva!  Deseja Salvá-la antes de Sair?")});
}

// While a scan is under way the path field holds the family folder, which
// exists: it is no image file, so a page scanned and not filed is still
// offered for filing when the window is left.
TEST_F(EscaneamentoTest, LeavingAfterAScanWhoseNamingWasCancelledAsks)
{
    Autorizacao(kAut);
    struct Caso
    {
        TScannerImagens *janela;
        QString chave;
        QString pasta;
    };
    // Both windows in turn: the receipt window holds the month folder and the document window its
    // fixed folder.
    for (const Caso &c : {Caso {frmPrincipalScanner, kAut, QStringLiteral(".\\Imagens_Receitas\\2024_05")},
             Caso {frmPrincipalScannerDoc, kCpf, QStringLiteral(".\\Imagens_Documentos")}}) {
        SCOPED_TRACE(c.pasta.toStdString());
        DialogScript script;
        // No to saving before leaving, so the window closes without filing.
        script.No();
        ModalScript modal;
        HooksDeEscaneamento(modal, {}, [&](TNomeImagemBase &d) {
            d.btnCancelar->click();
            return int(ui::mrNone);
        });
        bool aberta = true;
        Abre(
            c.janela, c.chave, 1, true,
            [&](TScannerImagens &s) {
                // Waits for the scanned page and its one naming; the dialog count is cleared at
                // the end of each case so the second window also waits for exactly one.
                ASSERT_TRUE(Espera([&] { return s.PaginaEscaneada() && numerosNoDialogo.size() == 1; }));
                EXPECT_EQ(s.edtCaminhoImagem->Text(), c.pasta);
                EXPECT_TRUE(QFileInfo(Local(c.pasta)).isDir());
                s.btnSair->click();
                ProcessEvents();
                aberta = s.isVisible();
            },
            modal);
        // Answered No, the window closes and no row is written.
        EXPECT_FALSE(aberta);
        EXPECT_EQ(script.Texts(),
            QStringList {QStringLiteral(
                "Atenção: Esta imagem ainda não foi Salva!  Deseja Salvá-la antes de Sair?")});
        EXPECT_TRUE(Linhas().isEmpty());
        numerosNoDialogo.clear();
    }
}

TEST_F(EscaneamentoTest, DocumentNamingDialogRefusesAnIncompleteCpf)
{
    DialogScript script;
    script.Ok(); // the refusal
    ModalScript modal;
    HooksDeEscaneamento(modal, {}, [&](TNomeImagemBase &d) {
        EXPECT_EQ(d.Caption(), QStringLiteral("Nome Imagem do Documento"));
        // The 11-digit mask shows the eight digits given, with placeholders for the rest.
        EXPECT_EQ(d.CampoNumero()->EditText(), QStringLiteral("123.456.78_-__"));
        d.btnSalvar->click();
        ProcessEvents();
        // The refusal keeps the naming dialog open until it is cancelled.
        EXPECT_TRUE(d.isVisible());
        d.btnCancelar->click();
        return int(ui::mrNone);
    });
    Abre(
        frmPrincipalScannerDoc, QStringLiteral("123.456.78"), 1, false,
        [&](TScannerImagens &s) {
            Entrega(s, Pagina());
            EXPECT_TRUE(s.PaginaEscaneada());
        },
        modal);
    EXPECT_EQ(script.Texts(),
        QStringList {
            QStringLiteral("Caractere Inválido no Nome da Imagem do Documento da Pessoa!")});
    EXPECT_TRUE(Linhas().isEmpty());
}

// Closing a scanner window lets the device go: while the window holds it a
// second opening is refused, afterwards it opens, and the other scanner
// window scans on it next.
TEST_F(EscaneamentoTest, ClosingTheWindowReleasesTheSaneDevice)
{
    Autorizacao(kAut);
    DialogScript script;
    ModalScript modal;
    HooksDeEscaneamento(modal);
    QString dispositivo;
    bool aberto = false;
    QString recusa;
    Abre(
        frmPrincipalScanner, kAut, 1, true,
        [&](TScannerImagens &s) {
            ASSERT_TRUE(Espera([&] { return !alertas.isEmpty(); }));
            // The source used by the finished scan; it must still be holding its device.
            scan::TTwainSource *fonte = s.TwainObject()->SelectedSource();
            ASSERT_NE(fonte, nullptr);
            dispositivo = fonte->Info().Name;
            aberto = fonte->Loaded();
            // A second device object on the same name has to fail while the window holds the
            // device.
            scan::TSaneDevice outro;
            try {
                outro.Open(dispositivo);
                outro.Close();
            } catch (const std::exception &e) {
                recusa = sys::MessageOf(e);
            }
            // Closing the window must release the device.
            s.Close();
        },
        modal);
    EXPECT_TRUE(aberto);
    EXPECT_FALSE(recusa.isEmpty()) << "the device opened twice";
    ASSERT_NE(frmPrincipalScanner->TwainObject(), nullptr);
    ASSERT_NE(frmPrincipalScanner->TwainObject()->SelectedSource(), nullptr);
    // The source object outlives the window's closing but no longer has the device loaded.
    EXPECT_FALSE(frmPrincipalScanner->TwainObject()->SelectedSource()->Loaded());
    {
        scan::TSaneDevice outro;
        // With the window closed, the same device now opens elsewhere.
        EXPECT_NO_THROW(outro.Open(dispositivo));
        outro.Close();
    }
    // The document window then scans on the same device, giving the second alert with no messages.
    Abre(
        frmPrincipalScannerDoc, kCpf, 1, true,
        [&](TScannerImagens &) { EXPECT_TRUE(Espera([&] { return alertas.size() == 2; })); },
        modal);
    EXPECT_EQ(alertas.size(), 2);
    EXPECT_TRUE(script.Texts().isEmpty()) << script.Texts().join(QLatin1Char('|')).toStdString();
}
