/*
 * Prescription image list: its numbers come from the current authorisation row, a new scan uses
 * the sequence last picked in the grid, and scans go to frmPrincipalScanner.
 */
#include "imagearchive/ConsImg.h"

#include "imagearchive/PrincipalScanner.h"

TFrmConsImg *FrmConsImg = nullptr;

TFrmConsImg::TFrmConsImg(QWidget *parent)
    : TConsImgBase(imagens::Receitas(), parent)
{
    setObjectName(QStringLiteral("FrmConsImg"));
    xNro_Autorizacao_Img.clear();
}

QString TFrmConsImg::NumeroDaLista() const
{
    return NumeroAutorizacaoAtual();
}

QString TFrmConsImg::NumeroNovoEscaneamento() const
{
    return NumeroAutorizacaoAtual();
}

int TFrmConsImg::SequenciaNovoEscaneamento()
{
    return xSequencia_Img;
}

TScannerImagens *TFrmConsImg::Scanner() const
{
    return frmPrincipalScanner;
}
