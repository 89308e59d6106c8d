#pragma once
// Find window of the Pacientes register: the choice is the current row of
// TbPacientes once the window closes with OK.
#include "records/LocalizarBase.h"

class TFrmLocalizarPaciente : public TFrmLocalizarBase
{
    Q_OBJECT
public:
    explicit TFrmLocalizarPaciente(QWidget *parent = nullptr);

protected:
    db::TTable *Tabela() const override;
    ui::TDataSource *Fonte() const override;
    QStringList Colunas() const override;
};

extern TFrmLocalizarPaciente *FrmLocalizarPaciente;
