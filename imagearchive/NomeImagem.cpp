/*
 * Binds the naming dialog to the prescription family and to the global prescription scanner, and
 * exposes its key field as edtAutorizacaoImagem.
 */
#include "imagearchive/NomeImagem.h"

#include "imagearchive/PrincipalScanner.h"

TfrmNomeImagem *frmNomeImagem = nullptr;

TfrmNomeImagem::TfrmNomeImagem(QWidget *parent)
    : TNomeImagemBase(imagens::Receitas(), parent)
    , edtAutorizacaoImagem(m_numero)
{
    setObjectName(QStringLiteral("frmNomeImagem"));
    SetScanner(frmPrincipalScanner);
}
