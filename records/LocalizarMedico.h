#pragma once
// Find window of the Medicos register: the choice is the current row of
// TbMedicos once the window closes with OK.
#include "records/LocalizarBase.h"

class TFrmLocalizarMedico : public TFrmLocalizarBase
{
    Q_OBJECT
public:
    explicit TFrmLocalizarMedico(QWidget *parent = nullptr);

protected:
    db::TTable *Tabela() const override;
    ui::TDataSource *Fonte() const override;
    QStringList Colunas() const override;
};

extern TFrmLocalizarMedico *FrmLocalizarMedico;
