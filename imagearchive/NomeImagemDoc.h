#pragma once
// Naming dialog of a personal-document image (key: the CPF).
#include "imagearchive/NomeImagemBase.h"

class TfrmNomeImagemDoc : public TNomeImagemBase
{
    Q_OBJECT
public:
    explicit TfrmNomeImagemDoc(QWidget *parent = nullptr);
    ui::TMaskEdit *edtCPFImagem;
};

extern TfrmNomeImagemDoc *frmNomeImagemDoc;
