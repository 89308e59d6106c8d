/*
 * Implements the image-list window shared by both families. It lays out a hint label, a grid on
 * the image table and one button. When shown it filters that table on the subclass's number, and
 * on close it clears the filter. The button, Enter in the grid and a double-click all lead to
 * btn_Imagens_ReceitasClick, which sets fields on the scanner form before running it modally.
 * Closing is held back while the scanning program's window is open, unless the user agrees to
 * close it.
 */
#include "imagearchive/ConsImgBase.h"

#include "datastore/Dados.h"
#include "imagearchive/ScannerImagens.h"
#include "platform/db/Table.h"
#include "platform/sys/Desktop.h"
#include "platform/ui/DbGrid.h"
#include "platform/ui/Edit.h"
#include "platform/ui/Guard.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QVBoxLayout>

namespace {

// A column's width in characters, widened when its title would not fit
// whole: five characters cut "Sequência" short.
int larguraComTitulo(ui::TDBGrid *grade, const QString &titulo, int caracteres)
{
    QHeaderView *cabecalho = grade->horizontalHeader();
    QStyleOptionHeader opcao;
    opcao.initFrom(cabecalho);
    opcao.text = titulo;
    opcao.fontMetrics = cabecalho->fontMetrics();
    // The style is asked for the header section's full size with this title, so its padding is
    // counted.
    const int precisa = cabecalho->style()
                            ->sizeFromContents(QStyle::CT_HeaderSection, &opcao, QSize(), cabecalho)
                            .width();
    // The grid gives a column its characters in digit widths plus 8 pixels.
    const int digito = grade->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    // The title's pixels are turned back into characters, rounded up, plus one. Example: 70 px
    // needed with 7 px digits gives (70-8+6)/7+1 = 10, so a request of 5 becomes 10.
    const int minimo = (precisa - 8 + digito - 1) / digito + 1;
    return qMax(caracteres, minimo);
}

} // namespace

TConsImgBase::TConsImgBase(const imagens::Familia &familia, QWidget *parent)
    : ui::TForm(parent)
    , m_familia(familia)
{
    const bool doc = familia.Documento;
    SetCaption(doc ? QStringLiteral("Consulta Imagens de Documentos")
                   : QStringLiteral("Consulta Imagens de Autorizações"));
    SetKeyPreview(true);
    pnl1 = new QWidget(this);
    pnl1->setObjectName(QStringLiteral("pnl1"));
    lbl1 = new QLabel(doc
            ? QStringLiteral("Selecione o CPF e pressione o botão abaixo :   [Escanear / "
                             "Visualizar]  ou duplo clique na Linha da Imagem Selecionada.")
            : QStringLiteral("Selecione a Autorização e pressione o botão abaixo :   [Escanear / "
                             "Visualizar]  ou duplo clique na Linha da Imagem Selecionada."),
        pnl1);
    lbl1->setObjectName(QStringLiteral("lbl1"));
    lbl1->setWordWrap(true);
    auto *topo = new QHBoxLayout(pnl1);
    topo->addWidget(lbl1);

    dbgImagens = new ui::TDBGrid(this);
    dbgImagens->setObjectName(QStringLiteral("dbgImagens"));
    dbgImagens->SetDataSource(Dm->DsImagens);
    dbgImagens->setToolTip(QStringLiteral("Duplo clique sobre a linha para Abrir a Imagem"));
    dbgImagens->SetShowTitles(true);
    dbgImagens->SetShowIndicator(true);
    dbgImagens->setWordWrap(true);
    dbgImagens->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The width of 19 fits a stored prescription key, which is 19 characters long.
    dbgImagens->AddColumn(QStringLiteral("Nro_Autorizacao_Img"),
        doc ? QStringLiteral("Nº da Imagem") : QStringLiteral("Nº Autorização"), 19);
    dbgImagens->AddColumn(QStringLiteral("Sequencia_Img"), QStringLiteral("Sequência"),
        larguraComTitulo(dbgImagens, QStringLiteral("Sequência"), doc ? 5 : 10));
    dbgImagens->AddColumn(QStringLiteral("Path_Img"), QStringLiteral("Caminho Imagem (Path)"), 200);

    pnl2 = new QWidget(this);
    pnl2->setObjectName(QStringLiteral("pnl2"));
    btn_Imagens_Receitas = new QPushButton(QStringLiteral("Escanear / Visualizar"), pnl2);
    btn_Imagens_Receitas->setObjectName(QStringLiteral("btn_Imagens_Receitas"));
    auto *base = new QHBoxLayout(pnl2);
    base->addStretch();
    base->addWidget(btn_Imagens_Receitas);
    base->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pnl1);
    layout->addWidget(dbgImagens, 1);
    layout->addWidget(pnl2);
    // Starts at 734×441, enlarged if the layout needs more, before the border is fixed.
    resize(QSize(734, 441).expandedTo(sizeHint()));
    SetFixedBorder();

    // FormCreate: the designed place moved 20 right and 25 up.
    move(206 + 20, 225 - 25);
    // Stays 0 until a grid row is double-clicked.
    xSequencia_Img = 0;

    ui::On(btn_Imagens_Receitas, &QPushButton::clicked, this,
        &TConsImgBase::btn_Imagens_ReceitasClick);
    ui::On(dbgImagens, &ui::TDBGrid::DblClick, this, &TConsImgBase::dbgImagensDblClick);
    // Enter is cleared so the grid does not handle it as well, and then it acts like the button.
    dbgImagens->SetOnKeyPress([this](QObject *, QChar &key) {
        if (key == QLatin1Char('\r')) {
            key = QChar();
            btn_Imagens_ReceitasClick();
        }
    });
    // With key preview on, the form sees Esc before any child and closes.
    SetOnKeyPress([this](QObject *, QChar &key) {
        if (key == QChar(27)) {
            key = QChar();
            Close();
        }
    });
}

QString TConsImgBase::NumeroAutorizacaoAtual() const
{
    db::TTable *a = Dm->TbAutorizacoes;
    // A closed or empty authorisation table gives an empty number. The list filter then matches
    // only rows whose key is empty.
    if (!a->Active() || a->IsEmpty())
        return QString();
    return Dm->TbAutorizacoesNro_Autorizacao->AsString();
}

void TConsImgBase::FormShow()
{
    dbgImagens->SetColor(Dm->clrFundo);
    dbgImagens->SetAlternateRowColor(Dm->clrRow);
    btn_Imagens_Receitas->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    db::TTable *t = Dm->TbImagens;
    // Close and Open reload the rows before the filter is set. EnableControls lets the grid follow
    // the table's cursor.
    t->Close();
    t->Open();
    t->EnableControls();
    t->SetFilter(imagens::FiltroLista(NumeroDaLista()));
    t->SetFiltered(true);
    t->First();
    t->Refresh();
    dbgImagens->Invalidate();
    repaint();
}

void TConsImgBase::btn_Imagens_ReceitasClick()
{
    db::TTable *t = Dm->TbImagens;
    // The stored image is shown only when a row exists and its file is found on this computer.
    // Otherwise a new scan is asked for with the subclass's number and sequence.
    const bool mostra = !t->IsEmpty()
        && QFileInfo(imagens::CaminhoLocal(Dm->tbImagensPath_Img->AsString())).isFile();
    TScannerImagens *s = Scanner();
    // The scanner form is reused between calls, so its previous path and edit box are cleared
    // first.
    s->xPathImagemMontada.clear();
    s->edtCaminhoImagem->Clear();
    if (mostra) {
        s->xPar1 = Dm->tbImagensNro_Autorizacao_Img->AsString();
        s->xPar2 = Dm->tbImagensSequencia_Img->AsInteger();
        s->xPar3.clear();
    } else {
        s->xPar1 = NumeroNovoEscaneamento();
        s->xPar2 = SequenciaNovoEscaneamento();
        s->xPar3 = QStringLiteral("Chamar_Dispositivos_Escaneamentos");
    }
    // The hooks run around the modal call, and ShowModal returns only after the scanner form
    // closes.
    AntesDoScanner();
    s->ShowModal();
    DepoisDoScanner();
}

void TConsImgBase::dbgImagensDblClick()
{
    // An empty grid has no row: its sequence reads 0.
    db::TTable *t = Dm->TbImagens;
    // Example: an empty grid sets 0, so a new scan gets sequence 0 from subclasses that return
    // this field.
    xSequencia_Img = t->IsEmpty() ? 0 : Dm->tbImagensSequencia_Img->AsInteger();
    btn_Imagens_ReceitasClick();
}

void TConsImgBase::FormCloseQuery(bool &canClose)
{
    const QString titulo = TituloProgramaEscaneamento();
    // The window is looked up by the scanning program's title. If none is found, closing goes
    // ahead without asking.
    if (!sys::FindTopLevelWindow(titulo))
        return;
    if (ui::MessageBox(
            QStringLiteral("Detectado que o Programa de \"Escaneamento de Imagens\" está "
                           "Aberto!\r\nO Mesmo Será fechado Automaticamente, você Confirma?"),
            QStringLiteral("Confirmação"), ui::Icon::Information, ui::btYes | ui::btNo, ui::mrNo)
        != ui::mrYes) {
        // Any answer but Yes keeps this window open, and No is the default button.
        canClose = false;
        return;
    }
    // A close request is posted and not waited on, so this form closes without knowing whether the
    // other program has ended.
    sys::PostCloseMessage(sys::FindTopLevelWindow(titulo));
}

void TConsImgBase::FormClose()
{
    db::TTable *t = Dm->TbImagens;
    // Clears the filter so that later users of the shared TbImagens see every row.
    t->SetFilter(QString());
    t->SetFiltered(false);
}
