#pragma once
// Find window of the Medicamentos register: the choice is the current row of
// TbMedicamentos once the window closes with OK.
#include "records/LocalizarBase.h"

class TFrmLocalizarMedicamentos : public TFrmLocalizarBase
{
    Q_OBJECT
public:
    explicit TFrmLocalizarMedicamentos(QWidget *parent = nullptr);

protected:
    db::TTable *Tabela() const override;
    ui::TDataSource *Fonte() const override;
    QStringList Colunas() const override;
};

extern TFrmLocalizarMedicamentos *FrmLocalizarMedicamentos;
