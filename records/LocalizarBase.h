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
class TMaskEdit;
} // namespace ui
class TVekEnterTab;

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
