#pragma once
// Edit window of the medicines' register: the EAN checked by its check
// digit, the sale price, NCM and CEST.
#include "records/CadBase.h"

class TFrmCadMedicamentos : public TFrmCadBase
{
    Q_OBJECT
public:
    explicit TFrmCadMedicamentos(QWidget *parent = nullptr);

    ui::TMaskEdit *EdEAN;
    ui::TMaskEdit *EdNome;
    ui::TNumEdit *EdValorVenda;
    ui::TMaskEdit *EdNCM;
    ui::TMaskEdit *edCEST;

    // Also runs when the focus leaves EdNCM or edCEST.
    void EdEANExit() { ChaveExit(); }
};

extern TFrmCadMedicamentos *FrmCadMedicamentos;
