#pragma once
// Edit window of the sellers' register, with the seller's programme
// password.
#include "records/CadBase.h"

class TFrmCadVendedores : public TFrmCadBase
{
    Q_OBJECT
public:
    explicit TFrmCadVendedores(QWidget *parent = nullptr);

    ui::TMaskEdit *EdCPF;
    ui::TMaskEdit *EdNome;
    ui::TMaskEdit *EdSenha;

    void EdCPFExit() { ChaveExit(); }
};

extern TFrmCadVendedores *FrmCadVendedores;
