/*
 * Fills the scanner's hooks for prescriptions. The filter key is the current authorisation, each
 * filing opens a fresh naming dialog, and a filed image repaints the prescription list when that
 * list exists.
 */
#include "imagearchive/PrincipalScanner.h"

#include "imagearchive/ConsImg.h"
#include "imagearchive/NomeImagem.h"
#include "platform/ui/DbGrid.h"
#include "platform/ui/Edit.h"

#include <memory>

TfrmPrincipalScanner *frmPrincipalScanner = nullptr;

TfrmPrincipalScanner::TfrmPrincipalScanner(QWidget *parent)
    : TScannerImagens(imagens::Receitas(), parent)
{
    setObjectName(QStringLiteral("frmPrincipalScanner"));
}

QString TfrmPrincipalScanner::NumeroDoFiltro() const
{
    return NumeroAutorizacaoAtual();
}

void TfrmPrincipalScanner::MostraNomeImagem()
{
    // A new dialog for every filing; the one made at start stays the
    // program-wide instance between filings.
    TfrmNomeImagem *anterior = frmNomeImagem;
    // The dialog is destroyed on return. frmNomeImagem points at it only while it is modal, and
    // afterwards gets the earlier instance back.
    auto dialogo = std::make_unique<TfrmNomeImagem>(this);
    frmNomeImagem = dialogo.get();
    dialogo->SetScanner(this);
    dialogo->edtAutorizacaoImagem->SetText(edt1->Text());
    dialogo->ShowModal();
    frmNomeImagem = anterior;
}

void TfrmPrincipalScanner::AtualizaLista()
{
    if (FrmConsImg) {
        FrmConsImg->dbgImagens->Invalidate();
        FrmConsImg->repaint();
    }
}
