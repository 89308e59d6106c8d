/*
 * Shows the personal-document images of the CPF in xNro_CPF_Img and fills the base list's hooks
 * for that family: the CPF is both the list filter and the key of a new scan, and the document
 * scanner is the one opened. AntesDoScanner keeps the current row as a bookmark, and
 * DepoisDoScanner reopens and refilters the shared image table, returning to that row when it
 * still exists. A right click on the grid deletes the current image's row and file, and moving
 * between cells copies the patient's CPF to the clipboard.
 */
#include "imagearchive/ConsImgDoc.h"

#include "datastore/Dados.h"
#include "imagearchive/PrincipalScannerDoc.h"
#include "platform/db/Table.h"
#include "platform/ui/DbGrid.h"
#include "platform/ui/Guard.h"

#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMouseEvent>

TFrmConsImgDoc *FrmConsImgDoc = nullptr;

TFrmConsImgDoc::TFrmConsImgDoc(QWidget *parent)
    : TConsImgBase(imagens::Documentos(), parent)
{
    setObjectName(QStringLiteral("FrmConsImgDoc"));
    xNro_CPF_Img.clear();
    // The filter goes on the viewport because that is the widget that receives the grid's mouse
    // presses.
    dbgImagens->viewport()->installEventFilter(this);
    ui::On(dbgImagens, &ui::TDBGrid::CellChanged, this, &TFrmConsImgDoc::dbgImagensCellChanged);
}

bool TFrmConsImgDoc::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true consumes the press, so the grid never sees it. The deletion therefore acts on
    // the row that is already current, not on the one under the pointer.
    if (watched == dbgImagens->viewport() && event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent *>(event)->button() == Qt::RightButton) {
        ui::Guard([this] { dbgImagensMouseDown(); });
        return true;
    }
    return TConsImgBase::eventFilter(watched, event);
}

QString TFrmConsImgDoc::NumeroDaLista() const
{
    return xNro_CPF_Img;
}

QString TFrmConsImgDoc::NumeroNovoEscaneamento() const
{
    // Always the list's own CPF: the current authorisation's number is no
    // CPF, and with no authorisation stored it would be empty, leaving the
    // scanner a key the naming dialog refuses.
    return xNro_CPF_Img;
}

int TFrmConsImgDoc::SequenciaNovoEscaneamento()
{
    // A sequence left at 0 becomes 1 before it is handed to the scanner; any other value is passed
    // on as set.
    if (xSequencia_Img == 0)
        xSequencia_Img = 1;
    return xSequencia_Img;
}

TScannerImagens *TFrmConsImgDoc::Scanner() const
{
    return frmPrincipalScannerDoc;
}

void TFrmConsImgDoc::AntesDoScanner()
{
    // An empty table leaves an invalid bookmark, which sends DepoisDoScanner to the first row.
    m_marca = Dm->TbImagens->IsEmpty() ? db::TBookmark() : Dm->TbImagens->GetBookmark();
}

void TFrmConsImgDoc::DepoisDoScanner()
{
    db::TTable *t = Dm->TbImagens;
    t->Close();
    t->Open();
    t->EnableControls();
    // The scanner sets its own filter on this same table, so the list's CPF filter is set again
    // after the reopen.
    t->SetFilter(imagens::FiltroLista(xNro_CPF_Img));
    t->SetFiltered(true);
    // A row the scanner deleted meanwhile leaves the list on its first row.
    if (m_marca.IsValid() && t->BookmarkValid(m_marca))
        t->GotoBookmark(m_marca);
    else
        t->First();
    t->Refresh();
    dbgImagens->Invalidate();
    repaint();
    // The bookmark is dropped so that a later return never reuses it.
    m_marca = db::TBookmark();
}

void TFrmConsImgDoc::dbgImagensMouseDown()
{
    if (ui::MessageBox(
            QStringLiteral("Excluir o Endereço desta Imagem da Tabela de Imagens e Também "
                           "Excluir a Imagem Física da Pasta?"),
            QStringLiteral("Confirmação"), ui::Icon::Question, ui::btYes | ui::btNo, ui::mrYes)
        != ui::mrYes)
        return;
    db::TTable *t = Dm->TbImagens;
    const imagens::Familia &f = imagens::Documentos();
    const QDate hoje = imagens::Agora().date(); // no month folder for documents
    imagens::CriaPasta(imagens::PastaRelativa(f, hoje));
    // On an empty table no key or sequence is read, and neither a row nor a file is touched; the
    // table is only reopened.
    const bool vazia = t->IsEmpty();
    const QString chave = vazia ? QString() : Dm->tbImagensNro_Autorizacao_Img->AsString();
    const int sequencia = vazia ? 0 : Dm->tbImagensSequencia_Img->AsInteger();
    // The file removed is the one named from the row's key and sequence under today's folder, not
    // the path stored in the row.
    const QString arquivo = imagens::CaminhoRelativo(f, hoje, chave, sequencia);
    // Nothing is reported: a row or file already gone is no error here.
    try {
        if (!vazia
            && t->Locate(QStringLiteral("Nro_Autorizacao_Img;Sequencia_Img"),
                QVariantList {chave, sequencia})) {
            t->Delete();
            t->Close();
            t->Open();
        }
    } catch (const std::exception &) { }
    const QString local = imagens::CaminhoLocal(arquivo);
    if (!vazia && QFileInfo(local).isFile())
        QFile::remove(local);
    // The table is reopened and moved to its first row in every case, whether or not the deletion
    // ran.
    try {
        t->Close();
        t->Open();
        t->First();
    } catch (const std::exception &) { }
    dbgImagens->Invalidate();
    repaint();
}

void TFrmConsImgDoc::dbgImagensCellChanged()
{
    db::TTable *p = Dm->TbPacientes;
    // Nothing is copied while the patient table is closed or empty; the clipboard then keeps its
    // earlier text.
    if (p->Active() && !p->IsEmpty())
        QGuiApplication::clipboard()->setText(Dm->TbPacientesCPF->AsString());
}
