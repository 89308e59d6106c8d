#pragma once
// The prescription image list of the current authorisation.
#include "imagearchive/ConsImgBase.h"

class TFrmConsImg : public TConsImgBase
{
    Q_OBJECT
public:
    explicit TFrmConsImg(QWidget *parent = nullptr);

    // Set by the opener; the list itself takes its number from the current
    // authorisation row.
    QString xNro_Autorizacao_Img;

protected:
    QString NumeroDaLista() const override;
    QString NumeroNovoEscaneamento() const override;
    int SequenciaNovoEscaneamento() override;
    TScannerImagens *Scanner() const override;
};

extern TFrmConsImg *FrmConsImg;
