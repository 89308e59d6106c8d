/*
 * Runs the scanner window that both families share; they differ through the family data and the
 * hooks NumeroDoFiltro, MostraNomeImagem and AtualizaLista. FormShow takes the opener's key xPar1,
 * sequence xPar2 and request xPar3, then shows a filed image or offers a new scan.
 * btnDispositivosClick chooses a TWAIN source, whose page arrives in TwainAcquire and goes
 * straight to btnArquivarClick. Filing gets the key (xEdtNumAut) and the add-or-replace choice
 * from the naming dialog, picks the sequence and path, writes the JPEG, and records or repoints
 * the row in the shared image table.
 */
#include "imagearchive/ScannerImagens.h"

#include "datastore/Dados.h"
#include "imagearchive/ExibeAlerta.h"
#include "platform/db/Table.h"
#include "platform/report/Image.h"
#include "platform/report/Label.h"
#include "platform/report/Report.h"
#include "platform/scan/Jpeg.h"
#include "platform/scan/Twain.h"
#include "platform/sys/DurableFile.h"
#include "platform/ui/Edit.h"
#include "platform/ui/Guard.h"
#include "platform/ui/ThemeColors.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// An xPar3 equal to this text makes FormShow open the device selection straight away, and close
// the window when no source is chosen.
const QString kChamar = QStringLiteral("Chamar_Dispositivos_Escaneamentos");
const QString kConfirmacao = QStringLiteral("Confirmação");

bool perguntaNao(const QString &texto)
{
    // The question opens with No as the default button; only an explicit Yes returns true.
    return ui::MessageBox(texto, kConfirmacao, ui::Icon::Question, ui::btYes | ui::btNo, ui::mrNo)
        == ui::mrYes;
}

// The run-time library's message for a text that is not a whole number.
int inteiro(const QString &texto)
{
    bool ok = false;
    // Surrounding blanks are ignored, so " 3 " gives 3, while an empty text or "3a" throws.
    // Callers of SequenciaMostrada therefore need a number in edt2.
    const int n = texto.trimmed().toInt(&ok);
    if (!ok)
        throw sys::Exception(QStringLiteral("'%1' não é um valor inteiro válido").arg(texto));
    return n;
}

// The row of an image filed under its key and sequence.
void novaLinhaImagem(const QString &chave, int sequencia, const QString &caminho)
{
    db::TTable *t = Dm->TbImagens;
    // The new row carries the key, the sequence and the stored path, and it is posted at once.
    t->Append();
    Dm->tbImagensNro_Autorizacao_Img->SetValue(chave);
    Dm->tbImagensSequencia_Img->SetValue(sequencia);
    Dm->tbImagensPath_Img->SetValue(caminho);
    t->Post();
}

bool temDigito(const QString &texto)
{
    // Returns true as soon as one character is a digit. Callers treat edt1 without any digit as no
    // key entered.
    for (QChar c : texto)
        if (c.isDigit())
            return true;
    return false;
}

} // namespace

TImagemView::TImagemView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("imgHolder"));
}

void TImagemView::SetPicture(const QImage &picture)
{
    m_picture = picture;
    update();
}

void TImagemView::paintEvent(QPaintEvent *)
{
    // With no picture nothing is drawn, and the widget's background shows.
    if (m_picture.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The picture is stretched over the whole widget without keeping its aspect, so zooming works
    // by resizing the view in RecriaImagem.
    p.drawImage(rect(), m_picture);
}

TScannerImagens::TScannerImagens(const imagens::Familia &familia, QWidget *parent)
    : ui::TForm(parent)
    , m_familia(familia)
{
    const bool doc = familia.Documento;
    SetCaption(doc ? QStringLiteral("Escaneamento de Imagens de Documentos da Pessoa")
                   : QStringLiteral("Escaneamento de Imagens "));
    resize(682, 650);
    SetKeyPreview(true);

    // Each button is created with its name and parent here; its click is connected further down.
    auto botao = [this](QWidget *pai, const char *nome, const QString &texto) {
        auto *b = new QPushButton(texto, pai);
        b->setObjectName(QString::fromLatin1(nome));
        return b;
    };
    pnlTitulo = new QWidget(this);
    pnlTitulo->setObjectName(QStringLiteral("pnlTitulo"));
    btnDispositivos = botao(pnlTitulo, "btnDispositivos",
        doc ? QStringLiteral("Escanear Documento") : QStringLiteral("Escanear Receita"));
    btnImprimir = botao(pnlTitulo, "btnImprimir", QStringLiteral("Imprimir"));
    btnArquivar = botao(pnlTitulo, "btnArquivar", QStringLiteral("Arquivar"));
    btnCancelar = botao(pnlTitulo, "btnCancelar", QStringLiteral("Cancelar"));
    btnExcluir = botao(pnlTitulo, "btnExcluir", QStringLiteral("Excluir"));
    btnSair = botao(pnlTitulo, "btnSair", QStringLiteral("Sair"));
    auto *titulo = new QHBoxLayout(pnlTitulo);
    for (QPushButton *b :
        {btnDispositivos, btnImprimir, btnArquivar, btnCancelar, btnExcluir, btnSair})
        titulo->addWidget(b);
    titulo->addStretch();

    scrlbxImagem1 = new QScrollArea(this);
    scrlbxImagem1->setObjectName(QStringLiteral("scrlbxImagem1"));
    // The content keeps the size RecriaImagem gives it, so scroll bars appear when the enlarged
    // image outgrows the window.
    scrlbxImagem1->setWidgetResizable(false);
    auto *conteudo = new QWidget;
    conteudo->setObjectName(QStringLiteral("scrlbxConteudo"));
    edt1 = new ui::TMaskEdit(conteudo);
    edt1->setObjectName(QStringLiteral("edt1"));
    edt1->SetEditMask(familia.Mascara);
    edt1->setMaxLength(familia.TamanhoChave);
    edt2 = new ui::TEdit(conteudo);
    edt2->setObjectName(QStringLiteral("edt2"));
    for (ui::TEdit *e : {static_cast<ui::TEdit *>(edt1), edt2}) {
        e->setFrame(false);
        QFont f = e->font();
        f.setBold(true);
        e->setFont(f);
        // Blue, or the lighter blue that reads on a dark theme's field.
        ui::SetFixedTextColour(e, QColor(0, 0, 255), {QPalette::Text});
    }
    // The key and sequence fields sit on the top strip of the content, and the image starts at y
    // 17 below them.
    edt1->setGeometry(3, 0, 160, 16);
    edt2->setGeometry(168, 0, 40, 16);
    scrlbxImagem1->setWidget(conteudo);

    pnlRodape = new QWidget(this);
    pnlRodape->setObjectName(QStringLiteral("pnlRodape"));
    lblCaminhoImagem = new QLabel(QStringLiteral("Caminho da Imagem"), pnlRodape);
    lblCaminhoImagem->setObjectName(QStringLiteral("lblCaminhoImagem"));
    edtCaminhoImagem = new ui::TEdit(pnlRodape);
    edtCaminhoImagem->setObjectName(QStringLiteral("edtCaminhoImagem"));
    btnDiminuir = botao(pnlRodape, "btnDiminuir", QStringLiteral("Diminuir"));
    btnAmpliar = botao(pnlRodape, "btnAmpliar", QStringLiteral("Ampliar"));
    pbEscaneamento = new QProgressBar(pnlRodape);
    pbEscaneamento->setObjectName(QStringLiteral("pbEscaneamento"));
    pbEscaneamento->setRange(0, 100);
    pbEscaneamento->setFormat(QStringLiteral("Escaneando... %p%"));
    pbEscaneamento->hide();
    auto *rodape = new QHBoxLayout(pnlRodape);
    rodape->addWidget(lblCaminhoImagem);
    rodape->addWidget(edtCaminhoImagem, 1);
    rodape->addWidget(pbEscaneamento);
    rodape->addWidget(btnDiminuir);
    rodape->addWidget(btnAmpliar);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pnlTitulo);
    layout->addWidget(scrlbxImagem1, 1);
    layout->addWidget(pnlRodape);

    // These stay off until an image is shown; FormShow switches Ampliar on.
    for (QPushButton *b :
        {btnImprimir, btnArquivar, btnCancelar, btnExcluir, btnDiminuir, btnAmpliar})
        b->setEnabled(false);

    // The print of one image on one page, through the preview.
    ppRImagem = new report::TppReport(this);
    ppRImagem->DeviceType = report::dtScreen;
    ppRImagem->PreviewMaximized = true;
    ppRImagem->PreviewZoomSetting = report::zsPercentage; // the image at its real size
    ppRImagem->PrinterSetup.DocumentName = QStringLiteral("Imagem");
    if (doc) {
        ppRImagem->PrinterSetup.PaperName = QStringLiteral("Custom");
        ppRImagem->PrinterSetup.PaperSize = 256;
    }
    ppRImagem->PrinterSetup.SetMargins(6.35);
    ppRImagem->HeaderBand()->Visible = false;
    ppRImagem->FooterBand()->Visible = false;
    ppRImagem->DetailBand()->SetHeight(189.177);
    pmg1 = new report::TppImage(ppRImagem->DetailBand());
    pmg1->setObjectName(QStringLiteral("pmg1"));
    pmg1->SetLeft(0);
    pmg1->SetTop(6.085);
    pmg1->SetWidth(194.469);
    pmg1->SetHeight(179.917);
    pmg1->Center = true;
    pmg1->Stretch = true;
    pmg1->MaintainAspectRatio = false;
    ppLabel1 = new report::TppLabel(ppRImagem->DetailBand());
    ppLabel1->setObjectName(QStringLiteral("ppLabel1"));
    ppLabel1->SetLeft(0);
    ppLabel1->SetTop(1.323);
    ppLabel1->Font = QFont(QStringLiteral("Arial"), 10);
    ppLabel1->FontColor = Qt::black;
    ppLabel1->Transparent = true;

    // FormCreate
    xOrigem.clear();
    xSubstituirImagem_Hoje = false;
    // The window is centred on the primary screen's free area, then moved 175 to the right and 74
    // up, but never above 0.
    if (QScreen *s = QGuiApplication::primaryScreen()) {
        const QRect area = s->availableGeometry();
        xLeftOrigem = area.left() + (area.width() - width()) / 2;
        xTopOrigem = area.top() + (area.height() - height()) / 2;
    }
    move(xLeftOrigem + 175, qMax(0, xTopOrigem - 74));
    QStyle *st = style();
    btnDiminuir->setIcon(st->standardIcon(QStyle::SP_ArrowDown));
    btnAmpliar->setIcon(st->standardIcon(QStyle::SP_ArrowUp));
    btnDispositivos->setIcon(st->standardIcon(QStyle::SP_DriveHDIcon));
    btnImprimir->setIcon(st->standardIcon(QStyle::SP_FileDialogDetailedView));
    btnArquivar->setIcon(st->standardIcon(QStyle::SP_DialogSaveButton));
    btnCancelar->setIcon(st->standardIcon(QStyle::SP_DialogCancelButton));
    btnExcluir->setIcon(st->standardIcon(QStyle::SP_TrashIcon));
    btnSair->setIcon(st->standardIcon(QStyle::SP_DialogCloseButton));
    // 330 by 477 is the unzoomed view size that every reset returns to. Diminuir stops at width
    // 330, and Ampliar grows the view in steps of 30.
    RecriaImagem(330, 477);

    ui::On(btnDispositivos, &QPushButton::clicked, this, &TScannerImagens::btnDispositivosClick);
    ui::On(btnArquivar, &QPushButton::clicked, this, &TScannerImagens::btnArquivarClick);
    ui::On(btnCancelar, &QPushButton::clicked, this, &TScannerImagens::btnCancelarClick);
    ui::On(btnSair, &QPushButton::clicked, this, &TScannerImagens::btnSairClick);
    ui::On(btnAmpliar, &QPushButton::clicked, this, &TScannerImagens::btnAmpliarClick);
    ui::On(btnDiminuir, &QPushButton::clicked, this, &TScannerImagens::btnDiminuirClick);
    ui::On(btnImprimir, &QPushButton::clicked, this, &TScannerImagens::btnImprimirClick);
    ui::On(btnExcluir, &QPushButton::clicked, this, &TScannerImagens::btnExcluirClick);
    // Escape is swallowed and closes the window without the unsaved-page question that Sair asks.
    SetOnKeyPress([this](QObject *, QChar &key) {
        if (key == QChar(27)) {
            key = QChar();
            Close();
        }
    });
}

TScannerImagens::~TScannerImagens()
{
    // The acquisition component goes with the window; a transfer under way
    // is stopped first.
    delete Twain;
    Twain = nullptr;
    // The temporary copy is removed as the window goes.
    DescartaCopiaTemporaria();
}

QString TScannerImagens::NumeroAutorizacaoAtual() const
{
    db::TTable *a = Dm->TbAutorizacoes;
    // A closed or empty authorisation table gives an empty number.
    if (!a->Active() || a->IsEmpty())
        return QString();
    return Dm->TbAutorizacoesNro_Autorizacao->AsString();
}

QString TScannerImagens::ChaveMostrada() const
{
    // A shown key that contains its dots is taken as it stands; otherwise the key is rebuilt from
    // the bare digits through ChaveDosDigitos.
    const QString shown = edt1->EditText();
    if (shown.contains(QLatin1Char('.')))
        return shown;
    return imagens::ChaveDosDigitos(m_familia, edt1->Text());
}

int TScannerImagens::SequenciaMostrada() const
{
    // Throws through inteiro when edt2 holds no whole number.
    return inteiro(edt2->Text());
}

bool TScannerImagens::LocalizaImagem(const QString &chave, const QVariant &sequencia)
{
    // The row is found on key and sequence together in the shared image table and becomes its
    // current row.
    return Dm->TbImagens->Locate(
        QStringLiteral("Nro_Autorizacao_Img;Sequencia_Img;"), QVariantList {chave, sequencia});
}

void TScannerImagens::FiltraNoNumero()
{
    // The filter key comes from the subclass: the current authorisation for prescriptions, the
    // shown key for documents.
    imagens::FiltraImagens(Dm->TbImagens, imagens::FiltroChave(NumeroDoFiltro()));
}

void TScannerImagens::EncerraPorSiMesma()
{
    // The close is posted to the event loop with a zero timer, so FormShow finishes before the
    // window closes.
    QTimer::singleShot(0, this, [this] { Close(); });
}

void TScannerImagens::RecriaImagem(int w, int h)
{
    QWidget *conteudo = scrlbxImagem1->widget();
    // The old view goes along with its picture. Every caller either loads a picture again
    // afterwards or leaves the view blank.
    delete imgHolder;
    imgHolder = new TImagemView(conteudo);
    imgHolder->setGeometry(3, 17, w, h);
    // The content is at least 220 wide, so the sequence field, which ends at x 208, stays in view.
    // Its height adds the 17 above the image and 3 below it.
    conteudo->resize(qMax(w + 6, 220), h + 20);
    imgHolder->show();
}

void TScannerImagens::HabilitaBotoes(bool on)
{
    // The zoom buttons are left alone here; callers set them separately.
    for (QPushButton *b : {btnImprimir, btnArquivar, btnCancelar, btnExcluir})
        b->setEnabled(on);
}

void TScannerImagens::MontaPastaImagens()
{
    // The family's root folder is made relative to the working directory. xDirAux then gets
    // today's folder, which is created only for prescriptions, since documents have no month
    // folder.
    imagens::CriaPasta(QStringLiteral(".\\") + m_familia.Pasta);
    xDirAux = imagens::PastaRelativa(m_familia, imagens::Agora().date());
    if (!m_familia.Documento)
        imagens::CriaPasta(xDirAux);
}

QString TScannerImagens::PastaTemporaria() const
{
    return sys::PrivateTempFolder();
}

void TScannerImagens::DescartaCopiaTemporaria()
{
    // A patient's page is not left behind in the temporary folder.
    if (!edtCaminhoTemp.isEmpty())
        QFile::remove(edtCaminhoTemp);
    edtCaminhoTemp.clear();
}

void TScannerImagens::LeArquivo(const QString &caminhoArmazenado)
{
    // The stored path is resolved to a local file first. A file that cannot be read ends in an
    // exception, which FormShow catches.
    imgHolder->SetPicture(scan::LoadJpeg(imagens::CaminhoLocal(caminhoArmazenado)));
    imgHolder->repaint();
}

QString TScannerImagens::erroComMensagem(const QString &texto, const std::exception &e) const
{
    // Only the document family's messages carry this detail.
    return texto + QStringLiteral(" Erro: ") + sys::MessageOf(e);
}

void TScannerImagens::FormShow()
{
    // Each showing starts at the unzoomed size with nothing in hand: no scanned page and no
    // replacement.
    btnDiminuir->setEnabled(false);
    btnAmpliar->setEnabled(true);
    xOrigem.clear();
    xSubstituirImagem_Hoje = false;
    // A temporary copy printed in an earlier showing holds that showing's
    // page: zoom and filing would take it for the image of this one.
    DescartaCopiaTemporaria();
    if (!xPar1.isEmpty()) {
        // A key that the mask does not keep as given, such as bare digits, is set again as digits.
        edt1->SetEditText(xPar1);
        if (edt1->EditText() != xPar1)
            edt1->SetText(imagens::DigitosChave(m_familia, xPar1));
        edt2->SetText(QString::number(xPar2));
        // A row for the key and sequence supplies the stored path of the image to show.
        if (LocalizaImagem(xPar1, xPar2))
            xPathImagemMontada = Dm->tbImagensPath_Img->AsString();
    }
    MontaPastaImagens();
    // Both flags start clear, and the catch below sets them for the naming dialog.
    // Deleted-and-adding makes the next filing add an image; deleted-without-adding makes it
    // replace one.
    xImagemApagada = false;
    xAcrescentar = false;

    // A path that contains the family's prefix is taken as a filed image to show.
    if (xPathImagemMontada.contains(m_familia.Prefixo)) {
        edtCaminhoImagem->SetText(xPathImagemMontada);
        RecriaImagem(330, 477);
        try {
            LeArquivo(xPathImagemMontada);
            HabilitaBotoes(true);
        } catch (const std::exception &e) {
            // A file that is there but cannot be shown is damaged, not
            // deleted: the operator is told so, and the file and its row
            // are kept for a new scan to replace.
            const bool danificada = QFileInfo(imagens::CaminhoLocal(xPathImagemMontada)).isFile();
            if (danificada)
                ui::MessageDlg(sys::MessageOf(e)
                        + QStringLiteral("\rO arquivo e o seu endereço na Tabela de Imagens "
                                         "foram mantidos."),
                    ui::Icon::Warning, ui::btOk);
            db::TTable *t = Dm->TbImagens;
            FiltraNoNumero();
            // With no row left for the key there is nothing to show or replace, so the window
            // closes itself.
            if (t->IsEmpty()) {
                FiltraNoNumero();
                EncerraPorSiMesma();
                return;
            }
            xAcrescentar = false;
            xImagemApagada = true;
            LocalizaImagem(ChaveMostrada(), SequenciaMostrada());
            t->Refresh();
            const QString primeira = QStringLiteral(
                "A Imagem pode ter sido \"Apagada\", o endereço desta Imagem será    \r"
                "Excluído e o Programa Chamará os Dispositivos para você escaneá-la\r"
                "novamente ou substituí-la, você confirma a Exclusão?");
            // Yes deletes the missing image's row with the filter off and sets adding, so the next
            // filing gets a new sequence. No keeps the row, and the next filing replaces it under
            // the same sequence. A damaged file skips this question and goes straight to the one
            // about scanning again.
            if (!danificada && perguntaNao(primeira)) {
                xAcrescentar = true;
                t->DisableControls();
                try {
                    t->Close();
                    t->Open();
                    // The filter is dropped so the row is found whatever filter the table had;
                    // FiltraNoNumero then sets the list's filter again.
                    t->SetFiltered(false);
                    if (LocalizaImagem(ChaveMostrada(), SequenciaMostrada()))
                        t->Delete();
                } catch (...) {
                    t->EnableControls();
                    throw;
                }
                t->EnableControls();
                FiltraNoNumero();
            } else {
                const QString segunda = m_familia.Documento
                    ? QStringLiteral("Você Deseja Escanear um Documento?")
                    : QStringLiteral("Você Deseja Escanear uma Receita?");
                if (!perguntaNao(segunda)) {
                    EncerraPorSiMesma();
                    return;
                }
            }
        }
    } else {
        edtCaminhoImagem->Clear();
    }
    // With no image path the view is blank and the action buttons are off.
    if (edtCaminhoImagem->Text().isEmpty()) {
        HabilitaBotoes(false);
        RecriaImagem(330, 477);
    }
    if (xPar3 == kChamar) {
        btnDispositivosClick();
        // When no source is selected after the device dialog, the window closes itself.
        if (!Twain || !Twain->SelectedSource()) {
            FiltraNoNumero();
            EncerraPorSiMesma();
        }
    }
}

void TScannerImagens::FormClose()
{
    // A transfer under way ends with the window (its page would arrive
    // into a closed window), and the device is let go: the other scanner
    // window may want it next.
    if (Twain && Twain->SelectedSource()) {
        Twain->SelectedSource()->SetEnabled(false);
        Twain->SelectedSource()->SetLoaded(false);
    }
    // The progress bar is hidden for the next showing.
    pbEscaneamento->hide();
    // Whatever way the window closes (filed, not filed, cancelled), the
    // printed copy of the page goes with it.
    DescartaCopiaTemporaria();
}

void TScannerImagens::btnDispositivosClick()
{
    // The flag turns on only when the shown key and sequence already have a row. A document window
    // with no key in edt1 skips this check.
    xSubs_Gravada_Outro_Dia = false;
    if (!m_familia.Documento || temDigito(edt1->Text())) {
        // A key shown as bare digits is written back with its dots before the lookup.
        if (!edt1->EditText().contains(QLatin1Char('.')))
            edt1->SetEditText(ChaveMostrada());
        if (LocalizaImagem(ChaveMostrada(), SequenciaMostrada()))
            xSubs_Gravada_Outro_Dia = true;
    }
    // While the scan is under way, the path field holds today's folder rather than a file;
    // btnSairClick recognises an unfiled page by that.
    edtCaminhoImagem->SetText(imagens::PastaRelativa(m_familia, imagens::Agora().date()));
    HabilitaBotoes(false);
    btnAmpliar->setEnabled(false);
    RecriaImagem(330, 477);

    // Builds the TWAIN component with its page and progress handlers; the page handler runs
    // TwainAcquire inside ui::Guard.
    auto novo = [this] {
        Twain = new scan::TTwain(this);
        Twain->OnTwainAcquire = [this](QObject *s, int i, const QImage &img, bool &c) {
            ui::Guard([&] { TwainAcquire(s, i, img, c); });
        };
        Twain->OnProgress = [this](int p) { acquireProgress(p); };
    };
    if (!Twain)
        novo();
    // Without the TWAIN library the action buttons stay off and nothing more happens.
    if (!Twain->LoadLibrary()) {
        ui::ShowMessage(QStringLiteral("O Componente Twain não foi encontrado!"));
        return;
    }
    Twain->SetSourceManagerLoaded(true);
    // A source kept from an earlier scan is unloaded and the component is rebuilt, so each scan
    // starts with a fresh selection.
    if (scan::TTwainSource *s = Twain->SelectedSource()) {
        s->SetLoaded(false);
        s->SetShowUI(false);
        s->SetEnabled(false);
        delete Twain;
        Twain = nullptr;
        novo();
        if (Twain->LoadLibrary())
            Twain->SetSourceManagerLoaded(true);
    }
    // A chosen source is loaded, shows its own dialog and is enabled; its page then arrives
    // through OnTwainAcquire.
    Twain->SelectSource();
    if (scan::TTwainSource *s = Twain->SelectedSource()) {
        s->SetLoaded(true);
        s->SetShowUI(true);
        s->SetEnabled(true);
    }
}

void TScannerImagens::acquireProgress(int percent)
{
    // A negative value hides the bar. A value from 0 to 100 shows that percentage; for example, 40
    // reads "Escaneando... 40%".
    if (percent < 0) {
        pbEscaneamento->hide();
        return;
    }
    pbEscaneamento->setValue(percent);
    pbEscaneamento->show();
}

void TScannerImagens::TwainAcquire(QObject *, int, const QImage &image, bool &cancel)
{
    // The page is copied into the view before the handler returns, and cancel is then set after
    // this one page.
    imgHolder->SetPicture(image.copy());
    imgHolder->repaint();
    cancel = true;
    HabilitaBotoes(true);
    // Marks the shown picture as a scanned page that is not yet filed; each successful write
    // clears the mark.
    xOrigem = QStringLiteral("Escaneada");
    // A document key cannot take an authorisation number: the document
    // window leaves an empty key to the naming dialog, which refuses it.
    if (!temDigito(edt1->Text()) && !m_familia.Documento) {
        edt1->SetText(imagens::DigitosChave(m_familia, NumeroAutorizacaoAtual()));
        edt2->SetText(QStringLiteral("1"));
    }
    // Filing begins as soon as the page arrives.
    btnArquivarClick();
}

void TScannerImagens::btnArquivarClick()
{
    m_arquivamentoCancelado = false;
    // Diminuir stays usable only while the view is wider than the unzoomed 330.
    btnDiminuir->setEnabled(imgHolder->width() > 330);
    // Cleared so that only an accepted naming dialog fills it. If it is still empty after the
    // dialog, the filing was cancelled, and the set flag also stops btnSairClick from closing.
    xEdtNumAut.clear();
    MostraNomeImagem();
    if (xEdtNumAut.isEmpty()) {
        btnDiminuir->setEnabled(false);
        btnAmpliar->setEnabled(false);
        btnExcluir->setEnabled(false);
        m_arquivamentoCancelado = true;
        return;
    }
    const int n = SequenciaDoArquivo();
    const QString caminho = CaminhoDoArquivo(n);
    edtCaminhoImagem->SetText(caminho);
    const QString local = imagens::CaminhoLocal(caminho);
    // True means the file already at the path got its missing row and filing is complete. False
    // means the file is written over.
    if (QFileInfo::exists(local) && RegistraArquivoExistente(caminho, n))
        return;
    // A scanned page is written from the view; otherwise the official write runs, which prefers
    // the temporary copy.
    const bool gravada = PaginaEscaneada() ? GravaPaginaEscaneada(caminho, local)
                                           : GravaImagemOficial(caminho, local);
    // The row is touched only after a successful write, so a failed write leaves the table as it
    // was.
    if (gravada)
        RegistraCaminho(caminho, n);
}

// The sequence the image is filed under: the one typed when today's image
// is replaced, else one past the key's last filed image.
int TScannerImagens::SequenciaDoArquivo()
{
    db::TTable *t = Dm->TbImagens;
    int n = 1;
    // The table is reopened and filtered on the dialog's key with the grid's controls off, so the
    // last row read belongs to that key.
    t->DisableControls();
    try {
        t->Close();
        t->Open();
        t->SetFilter(imagens::FiltroChave(xEdtNumAut));
        t->SetFiltered(true);
        // For example, if the key's rows end at sequence 4 the result is 5, and no rows give 1.
        // When replacing, an edt2 of "2" gives 2, and a non-number falls back to 1.
        t->Last();
        if (xSubstituirImagem_Hoje) {
            bool ok = false;
            n = edt2->Text().trimmed().toInt(&ok);
            if (!ok)
                n = 1;
        } else {
            n = (t->IsEmpty() ? 0 : Dm->tbImagensSequencia_Img->AsInteger()) + 1;
        }
    } catch (...) {
        t->EnableControls();
        throw;
    }
    t->EnableControls();
    return n;
}

// The stored path of the key's image number n, in the family's folder.
QString TScannerImagens::CaminhoDoArquivo(int n)
{
    xDirAux.clear();
    MontaPastaImagens();
    // For example, for sequence 5 the path is today's folder, a backslash, the family prefix, the
    // key's digits, "_5" and ".jpg".
    return xDirAux + QLatin1Char('\\') + m_familia.Prefixo
        + imagens::DigitosChave(m_familia, xEdtNumAut) + QLatin1Char('_') + QString::number(n)
        + QStringLiteral(".jpg");
}

void TScannerImagens::AvisaSalvo(const QString &chave)
{
    const QString rotulo
        = m_familia.Documento ? QStringLiteral("Documento : ") : QStringLiteral("Receita : ");
    const QString salvo = m_familia.Documento ? QStringLiteral("\n\r Salvo Com Sucesso!")
                                              : QStringLiteral("\n\r Salva Com Sucesso!");
    // ExibeAlerta turns the "\n\r" in the text into one line break, which gives the alert its two
    // lines; the call returns only after the alert is gone.
    ExibeAlerta(rotulo + chave + QLatin1Char(' ') + edt2->Text() + salvo);
}

// A file already at the path: without a row it gets one and filing is
// done (true); when today's image is replaced its row takes the path.
bool TScannerImagens::RegistraArquivoExistente(const QString &caminho, int n)
{
    // With no row for the key and sequence, the file found is filed as it is, with a new row and
    // the success alert.
    if (!LocalizaImagem(xEdtNumAut, n)) {
        novaLinhaImagem(xEdtNumAut, n, caminho);
        RecriaImagem(330, 477);
        LeArquivo(caminho);
        HabilitaBotoes(true);
        xImagemApagada = false;
        xAcrescentar = false;
        AvisaSalvo(xEdtNumAut);
        return true;
    }
    // A replaced image's row takes the path, but false still follows, so the file is written over
    // afterwards.
    if (xSubstituirImagem_Hoje) {
        db::TTable *t = Dm->TbImagens;
        t->Edit();
        Dm->tbImagensPath_Img->SetValue(caminho);
        t->Post();
        if (!PaginaEscaneada()) {
            RecriaImagem(330, 477);
            LeArquivo(caminho);
            HabilitaBotoes(true);
        }
    }
    return false;
}

// Writes the scanned page to the file; false (the operator told) when it
// could not.
bool TScannerImagens::GravaPaginaEscaneada(const QString &caminho, const QString &local)
{
    try {
        // The file already at the path is replaced only by a whole new
        // one: a failed write leaves it, and the row naming it, as they
        // were.
        scan::SaveJpeg(imgHolder->Picture(), local, 90);
        RecriaImagem(330, 477);
        xOrigem.clear();
        LeArquivo(caminho);
        HabilitaBotoes(true);
        // After writing, the view shows the file as stored, read back from disk.
        btnAmpliar->setEnabled(true);
    } catch (const std::exception &e) {
        const QString texto = QStringLiteral("Erro no Salvamento da Última Imagem Escaneada!");
        // Only the document family's message carries the error text.
        ui::ShowMessage(
            m_familia.Documento ? texto + QStringLiteral(" Erro: ") + sys::MessageOf(e) : texto);
        return false;
    }
    return true;
}

// Writes the image shown (or the one kept in the temporary file) to the
// file; false (the operator told) when it could not.
bool TScannerImagens::GravaImagemOficial(const QString &caminho, const QString &local)
{
    try {
        const QString temp = edtCaminhoTemp;
        // A page printed before filing lives in the temporary copy, which is written to the file
        // and then removed.
        if (!temp.isEmpty()) {
            RecriaImagem(330, 477);
            xOrigem.clear();
            imgHolder->SetPicture(scan::LoadJpeg(temp));
            imgHolder->repaint();
            scan::SaveJpeg(imgHolder->Picture(), local, 90);
            DescartaCopiaTemporaria();
        } else {
            // With no temporary copy, an existing file is read into the view first, so the write
            // puts that file's own picture back.
            if (QFileInfo::exists(local)) {
                RecriaImagem(330, 477);
                xOrigem.clear();
                LeArquivo(caminho);
            }
            scan::SaveJpeg(imgHolder->Picture(), local, 90);
        }
        RecriaImagem(330, 477);
        // The view is rebuilt and read back from the written file.
        LeArquivo(caminho);
        HabilitaBotoes(true);
        xOrigem.clear();
    } catch (const std::exception &e) {
        ui::ShowMessage(m_familia.Documento
                ? QStringLiteral("Erro no Salvamento Oficial da Imagem. Erro: ") + sys::MessageOf(e)
                : QStringLiteral("Erro no Salvamento Oficial da Imagem"));
        return false;
    }
    return true;
}

// The written file's row: a new one, or today's replaced image's row
// pointed at it; then the list shows it.
void TScannerImagens::RegistraCaminho(const QString &caminho, int n)
{
    db::TTable *t = Dm->TbImagens;
    try {
        // A new row gets the path. The key and sequence read back from the path go into edt1 and
        // edt2, so the fields show what was filed.
        if (!LocalizaImagem(xEdtNumAut, n)) {
            novaLinhaImagem(xEdtNumAut, n, caminho);
            QString digitos, sequencia;
            if (imagens::LeCaminho(m_familia, caminho, digitos, sequencia)) {
                edt1->SetText(digitos);
                edt2->SetText(sequencia);
            }
            LeArquivo(caminho);
            HabilitaBotoes(true);
            DescartaCopiaTemporaria();
        } else if (xSubstituirImagem_Hoje) {
            t->Edit();
            Dm->tbImagensPath_Img->SetValue(caminho);
            t->Post();
        }
        xImagemApagada = false;
        xAcrescentar = false;
        // The table is filtered on the shown key and moved to the shown sequence. Here a
        // non-number in edt2 gives 0 rather than an exception.
        imagens::FiltraImagens(t, imagens::FiltroChave(ChaveMostrada()));
        LocalizaImagem(ChaveMostrada(), edt2->Text().trimmed().toInt());
        t->Refresh();
        // The list window repaints through the subclass, and the success alert runs last.
        AtualizaLista();
        AvisaSalvo(ChaveMostrada());
    } catch (const std::exception &e) {
        const QString texto = QStringLiteral(
            "Erro durante processo de salvamento do Caminho da Imagem na \"Tabela de Nomes das "
            "Imagens\"! Consulte o Analista da QuorVel, Obrigado.");
        ui::ShowMessage(m_familia.Documento ? erroComMensagem(texto, e) : texto);
    }
}

void TScannerImagens::btnCancelarClick()
{
    // Only the view and the buttons are reset; no file or row is touched.
    HabilitaBotoes(false);
    RecriaImagem(330, 477);
    btnDiminuir->setEnabled(false);
}

void TScannerImagens::btnSairClick()
{
    // Cleared so that a cancel from an earlier filing does not keep the window open.
    m_arquivamentoCancelado = false;
    // During a scan the path field holds the family folder: a folder is no
    // filed image.
    if (PaginaEscaneada() && !QFileInfo(imagens::CaminhoLocal(edtCaminhoImagem->Text())).isFile()) {
        if (ui::MessageBox(QStringLiteral("Atenção: Esta imagem ainda não foi Salva!  Deseja "
                                          "Salvá-la antes de Sair?"),
                kConfirmacao, ui::Icon::Question, ui::btYes | ui::btNo)
            == ui::mrYes)
            btnArquivarClick();
    }
    // A filing cancelled in the naming dialog keeps the window open with the page still unfiled.
    if (m_arquivamentoCancelado)
        return;
    Close();
}

QString TScannerImagens::CaminhoZoom() const
{
    // The temporary copy, when it exists on disk, is what zoom shows; otherwise the stored image
    // is used.
    if (!edtCaminhoTemp.isEmpty() && QFileInfo::exists(edtCaminhoTemp))
        return edtCaminhoTemp;
    return imagens::CaminhoLocal(edtCaminhoImagem->Text());
}

void TScannerImagens::btnAmpliarClick()
{
    xTelaMax = isMaximized();
    // At 630 or wider the view is held at 630 and not reloaded. A maximised window goes to 800 by
    // 800 instead.
    if (imgHolder->width() >= 630 && !xTelaMax) {
        imgHolder->resize(630, imgHolder->height());
        return;
    }
    HabilitaBotoes(true);
    btnDiminuir->setEnabled(true);
    if (xTelaMax)
        RecriaImagem(800, 800);
    else
        RecriaImagem(imgHolder->width() + 30, 477);
    imgHolder->SetPicture(scan::LoadJpeg(CaminhoZoom()));
    imgHolder->repaint();
}

void TScannerImagens::btnDiminuirClick()
{
    // At 330 or narrower the view stays at 330 and Diminuir turns off.
    if (imgHolder->width() <= 330) {
        btnDiminuir->setEnabled(false);
        imgHolder->resize(330, imgHolder->height());
        return;
    }
    HabilitaBotoes(true);
    // A maximised window drops straight back to 330 by 477 instead of shrinking in steps of 30.
    if (isMaximized()) {
        RecriaImagem(330, 477);
        btnDiminuir->setEnabled(false);
        xTelaMax = false;
    } else {
        RecriaImagem(imgHolder->width() - 30, 477);
    }
    imgHolder->SetPicture(scan::LoadJpeg(CaminhoZoom()));
    imgHolder->repaint();
}

bool TScannerImagens::SalvaImagemTemporaria()
{
    // The copy holds the patient's page: only the user's private folder
    // takes it. When that folder cannot be had (a link, another user's),
    // nothing is written anywhere and nothing is printed.
    QString caminho;
    try {
        // The temporary path is named from the key's digits. When no private folder can be had,
        // the error is shown and nothing is printed.
        caminho = imagens::CaminhoTemporario(
            m_familia, imagens::DigitosChave(m_familia, ChaveMostrada()));
    } catch (const std::exception &e) {
        ui::ShowMessage(sys::MessageOf(e));
        return false;
    }
    try {
        // An earlier copy (of another page, or left by an earlier run) is
        // never printed in this page's place.
        DescartaCopiaTemporaria();
        // Any file already at that path is removed before the write.
        QFile::remove(caminho);
        edtCaminhoTemp = caminho;
        // Written at quality 90, the same as filed images, then read back into the view.
        scan::SaveJpegPrivate(imgHolder->Picture(), edtCaminhoTemp, 90);
        RecriaImagem(330, 477);
        imgHolder->SetPicture(scan::LoadJpeg(edtCaminhoTemp));
        xOrigem.clear();
        // The key is kept for a filing chosen later from this page.
        xEdtNumAut = ChaveMostrada();
    } catch (const std::exception &e) {
        ui::ShowMessage(m_familia.Documento
                ? QStringLiteral("Erro no Salvamento da Imagem Temp! Favor Repetir o processo a "
                                 "partir do Escaneamento, Obrigado. Erro: ")
                    + sys::MessageOf(e)
                : QStringLiteral("Erro no Salvamento da Imagem Temporária! Favor Repetir o "
                                 "processo a partir do Escaneamento, Obrigado."));
    }
    return true;
}

void TScannerImagens::ppRImagemPreviewFormCreate(ui::TForm &preview)
{
    // 100 per cent is the preview's own scale; it opens maximised.
    preview.setWindowState(preview.windowState() | Qt::WindowMaximized);
}

void TScannerImagens::btnImprimirClick()
{
    // The picture goes to the report through the viewer's own checked
    // reader: a file too large, cut short or corrupt is refused with the
    // same message as on screen, and nothing is printed.
    auto imprime = [this](const QString &arquivo) {
        // Each print loads the file afresh, and the label above the picture shows the key and the
        // sequence.
        pmg1->Picture = scan::LoadJpeg(arquivo);
        ppLabel1->Caption = ChaveMostrada() + QLatin1Char(' ') + edt2->Text();
        ppRImagem->Print();
    };
    // A scanned page is printed from its temporary copy, and the operator then chooses to file it
    // now or keep it unfiled.
    if (PaginaEscaneada()) {
        if (!SalvaImagemTemporaria())
            return;
        imprime(edtCaminhoTemp);
        const QString pergunta = m_familia.Documento
            ? QStringLiteral(
                "Esta Imagem do Documento ainda \"Não foi Salva Oficialmente\", Deseja Salvá-la?")
            : QStringLiteral(
                "Esta Imagem da receita ainda \"Não foi Salva Oficialmente\", Deseja Salvá-la?");
        if (ui::MessageBox(
                pergunta, kConfirmacao, ui::Icon::Question, ui::btYes | ui::btNo, ui::mrYes)
            == ui::mrYes) {
            HabilitaBotoes(true);
            xOrigem.clear();
            btnArquivarClick();
        } else {
            // When not filed, the view shows the temporary copy, which a later official write
            // takes when it is present.
            RecriaImagem(330, 477);
            xOrigem.clear();
            imgHolder->SetPicture(scan::LoadJpeg(edtCaminhoTemp));
            imgHolder->repaint();
            xEdtNumAut = ChaveMostrada();
            HabilitaBotoes(true);
            btnAmpliar->setEnabled(true);
        }
        return;
    }
    // A path naming a .jpg is printed from the filed file, and the view then shows the printed
    // picture.
    if (edtCaminhoImagem->Text().contains(QStringLiteral(".jpg"))) {
        const QString arquivo = imagens::CaminhoLocal(edtCaminhoImagem->Text());
        imprime(arquivo);
        imgHolder->SetPicture(pmg1->Picture);
        imgHolder->repaint();
        btnAmpliar->setEnabled(true);
        return;
    }
    // Failing both, a temporary copy still on disk is printed; with neither, nothing happens.
    if (!edtCaminhoTemp.isEmpty() && QFileInfo::exists(edtCaminhoTemp)) {
        imprime(edtCaminhoTemp);
        imgHolder->SetPicture(pmg1->Picture);
        imgHolder->repaint();
        btnAmpliar->setEnabled(true);
    }
}

void TScannerImagens::btnExcluirClick()
{
    if (!perguntaNao(QStringLiteral("Confirma a Exclusão da Imagem?")))
        return;
    db::TTable *t = Dm->TbImagens;
    try {
        t->DisableControls();
        try {
            t->Close();
            t->Open();
            // The filter is dropped so the row is found on key and sequence alone.
            t->SetFiltered(false);
            const QString chave = ChaveMostrada();
            const int sequencia = SequenciaMostrada();
            if (t->Locate(QStringLiteral("Nro_Autorizacao_Img;Sequencia_Img"),
                    QVariantList {chave, sequencia}))
                t->Delete();
            const QString local = imagens::CaminhoLocal(edtCaminhoImagem->Text());
            // The file removed is the one in the path field, and only when it is a file rather
            // than a folder.
            if (!edtCaminhoImagem->Text().isEmpty() && QFileInfo(local).isFile())
                QFile::remove(local);
            t->Close();
            t->Open();
        } catch (...) {
            t->EnableControls();
            throw;
        }
        t->EnableControls();
        // After the table is reopened, the filter is set again on the subclass's key.
        t->SetFilter(imagens::FiltroChave(NumeroDoFiltro()));
        t->SetFiltered(true);
    } catch (const std::exception &e) {
        const QString texto = QStringLiteral(
            "Atenção:  Erro na tentativa de Exclusão da Imagem!    \r Por favor clique em "
            "Cancelar, abra a Imagem novamente\r e tente excluí-la.");
        ui::ShowMessage(m_familia.Documento ? erroComMensagem(texto, e) : texto);
    }
    // Whether or not the deletion succeeded, the view is cleared and the window closes.
    btnCancelarClick();
    Close();
}

void TScannerImagens::ExibeAlerta(const QString &texto)
{
    // The alert is shown with this window as its owner.
    imagens::ExibeAlerta(this, texto);
}
