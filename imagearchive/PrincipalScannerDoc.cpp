/*
 * Fills the scanner's hooks for documents. The filter key is the one shown in edt1, each filing
 * opens a fresh document naming dialog, and a filed image repaints the document list when that
 * list exists.
 */
#include "imagearchive/PrincipalScannerDoc.h"

#include "imagearchive/ConsImgDoc.h"
#include "imagearchive/NomeImagemDoc.h"
#include "platform/ui/DbGrid.h"
#include "platform/ui/Edit.h"

#include <memory>

TfrmPrincipalScannerDoc *frmPrincipalScannerDoc = nullptr;

TfrmPrincipalScannerDoc::TfrmPrincipalScannerDoc(QWidget *parent)
    : TScannerImagens(imagens::Documentos(), parent)
{
    setObjectName(QStringLiteral("frmPrincipalScannerDoc"));
}

QString TfrmPrincipalScannerDoc::NumeroDoFiltro() const
{
    // No authorisation row is read here; the key comes from the scanner's own fields.
    return ChaveMostrada();
}

void TfrmPrincipalScannerDoc::MostraNomeImagem()
{
    TfrmNomeImagemDoc *anterior = frmNomeImagemDoc;
    auto dialogo = std::make_unique<TfrmNomeImagemDoc>(this);
    frmNomeImagemDoc = dialogo.get();
    dialogo->SetScanner(this);
    dialogo->edtCPFImagem->SetText(edt1->Text());
    dialogo->ShowModal();
    frmNomeImagemDoc = anterior;
}

void TfrmPrincipalScannerDoc::AtualizaLista()
{
    if (FrmConsImgDoc) {
        FrmConsImgDoc->dbgImagens->Invalidate();
        FrmConsImgDoc->repaint();
    }
}
