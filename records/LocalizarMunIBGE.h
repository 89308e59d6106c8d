#pragma once
// Municipality lookup: searches the remote database's MUNICIPIOS table by
// name as the operator types and hands back the chosen municipality as the
// current row of qrBusca.
#include "platform/remotedb/Firebird.h"
#include "platform/ui/Form.h"

#include <QLabel>
#include <QPushButton>

namespace ui {
class TDataSource;
class TDBGrid;
class TEdit;
} // namespace ui
class TVekEnterTab;

class TFrmLocalizarMunIBGE : public ui::TForm
{
    Q_OBJECT
public:
    explicit TFrmLocalizarMunIBGE(QWidget *parent = nullptr);

    QLabel *Label1;
    ui::TEdit *EdNome;
    ui::TDBGrid *JvDBGrid1;
    QPushButton *btn1;
    QPushButton *btn2;
    TVekEnterTab *VekEnterTab1;
    remotedb::TQuery *qrBusca;
    db::TField *qrBuscaCOD_IBGE;
    db::TField *qrBuscaMUNICIPIO;
    db::TField *qrBuscaUF;
    ui::TDataSource *dsBusca;

    void EdNomeChange();

protected:
    void FormShow() override;

private:
    // The connection and the statement are ready (the show got that far).
    bool m_pronto = false;
};

extern TFrmLocalizarMunIBGE *FrmLocalizarMunIBGE;
