#pragma once
// Edit window of the doctors' register.
#include "records/CadBase.h"

class TFrmCadMedicos : public TFrmCadBase
{
    Q_OBJECT
public:
    explicit TFrmCadMedicos(QWidget *parent = nullptr);

    ui::TMaskEdit *EdCRM;
    ui::TMaskEdit *EdNome;

    void EdCRMExit() { ChaveExit(); }
};

extern TFrmCadMedicos *FrmCadMedicos;
