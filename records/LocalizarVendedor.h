#pragma once
// Find window of the Vendedores register: the choice is the current row of
// TbVendedores once the window closes with OK.
#include "records/LocalizarBase.h"

class TFrmLocalizarVendedor : public TFrmLocalizarBase
{
    Q_OBJECT
public:
    explicit TFrmLocalizarVendedor(QWidget *parent = nullptr);

protected:
    db::TTable *Tabela() const override;
    ui::TDataSource *Fonte() const override;
    QStringList Colunas() const override;
};

extern TFrmLocalizarVendedor *FrmLocalizarVendedor;
