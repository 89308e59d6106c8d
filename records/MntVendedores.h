#pragma once
// List window of the sellers' register.
#include "records/MntBase.h"

class TFrmMntVendedores : public TFrmMntBase
{
    Q_OBJECT
public:
    explicit TFrmMntVendedores(QWidget *parent = nullptr);
};

extern TFrmMntVendedores *FrmMntVendedores;
