#pragma once
// List window of the medicines' register; its consult button is `btn1`.
#include "records/MntBase.h"

class TFrmMntMedicamentos : public TFrmMntBase
{
    Q_OBJECT
public:
    explicit TFrmMntMedicamentos(QWidget *parent = nullptr);

    QPushButton *btn1; // "&Consultar"
    void btn1Click() { BitBtn8Click(); }
};

extern TFrmMntMedicamentos *FrmMntMedicamentos;
