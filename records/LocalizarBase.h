#pragma once
// The find-by-name pattern shared by the patient, doctor, medicine and
// seller find windows: a name edit, a grid on the register's data source
// and OK/Cancel. The choice is the current row of the register's table.
#include "platform/ui/Form.h"

#include <QLabel>
#include <QPushButton>

namespace db {
class TTable;
}
namespace ui {
class TDataSource;
class TDBGrid;
class TEdit;
class TMaskEdit;
} // namespace ui
class TVekEnterTab;

// The controls every find window shares, laid out and chained: the
// "Pesquisar Nome" caption over the name edit (made by the caller, as its
// kind differs; named "EdNome" here and kept in capitals), the grid "JvDBGrid1",
// OK and Cancelar at the bottom right under the given names, and Enter
// moving on like Tab.
struct TControlesLocalizar
{
    QLabel *Label1;
    ui::TDBGrid *JvDBGrid1;
    QPushButton *ok;
    QPushButton *cancelar;
    TVekEnterTab *VekEnterTab1;
};
TControlesLocalizar MontaLocalizar(ui::TForm *form, ui::TEdit *edNome, const QString &nomeOk,
    const QString &nomeCancelar, const QSize &tamanho);

class TFrmLocalizarBase : public ui::TForm
{
    Q_OBJECT
public:
    QLabel *Label1;
    ui::TMaskEdit *EdNome;
    ui::TDBGrid *JvDBGrid1;
    QPushButton *BitBtn1;
    QPushButton *BitBtn2;
    TVekEnterTab *VekEnterTab1;

    // Locates the first row, in name order, whose name begins with the
    // edit's text; no match leaves the cursor where it was.
    void EdNomeExit();

protected:
    TFrmLocalizarBase(const QString &formName, const QString &caption, QWidget *parent);
    // The register's table and data source on the data module.
    virtual db::TTable *Tabela() const = 0;
    virtual ui::TDataSource *Fonte() const = 0;
    // Field names of the grid's columns, in order.
    virtual QStringList Colunas() const = 0;

    void FormShow() override;

private:
    void ligaGrade();
};
