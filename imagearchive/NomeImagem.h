#pragma once
// Naming dialog of a prescription image (key: the authorisation number).
#include "imagearchive/NomeImagemBase.h"

class TfrmNomeImagem : public TNomeImagemBase
{
    Q_OBJECT
public:
    explicit TfrmNomeImagem(QWidget *parent = nullptr);
    ui::TMaskEdit *edtAutorizacaoImagem;
};

extern TfrmNomeImagem *frmNomeImagem;
