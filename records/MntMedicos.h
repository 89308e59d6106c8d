#pragma once
// List window of the doctors' register.
#include "records/MntBase.h"

class TFrmMntMedicos : public TFrmMntBase
{
    Q_OBJECT
public:
    explicit TFrmMntMedicos(QWidget *parent = nullptr);
};

extern TFrmMntMedicos *FrmMntMedicos;
