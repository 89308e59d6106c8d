/*
 * Binds the naming dialog to the document family and to the global document scanner, and exposes
 * its key field as edtCPFImagem.
 */
#include "imagearchive/NomeImagemDoc.h"

#include "imagearchive/PrincipalScannerDoc.h"

TfrmNomeImagemDoc *frmNomeImagemDoc = nullptr;

TfrmNomeImagemDoc::TfrmNomeImagemDoc(QWidget *parent)
    : TNomeImagemBase(imagens::Documentos(), parent)
    , edtCPFImagem(m_numero)
{
    setObjectName(QStringLiteral("frmNomeImagemDoc"));
    SetScanner(frmPrincipalScannerDoc);
}
