#pragma once
// The list pattern shared by the patient, doctor, medicine and seller
// registers: a read-only grid over the register's table, commands that
// open the register's edit window in include, alter or consult mode,
// delete, search, filter and print, and a close that always drops the
// filter. The four lists differ only by the data in TMembroMnt.
#include "platform/ui/Form.h"

#include <QPushButton>
#include <QStringList>
#include <QWidget>
#include <functional>

namespace db {
class TTable;
}
namespace ui {
class TDataSource;
class TDBGrid;
class TDBNavigator;
class TwwLocateDialog;
class TwwFilterDialog;
class TwwLocateDlg;
} // namespace ui
class TFrmCadBase;
struct TModeloRelatorio;
namespace report {
class TppDBPipeline;
class TppReport;
} // namespace report

struct TMembroMnt
{
    QString nomeJanela; // "FrmMntPacientes"
    QString caption;
    std::function<db::TTable *()> tabela;
    std::function<ui::TDataSource *()> fonte;
    std::function<TFrmCadBase *()> cadastro;
    QStringList colunas;
    QString perguntaExclusao;
    // The search dialog opens with the focus on its value edit.
    bool focoNoValor = true;
    // Name of the consult button ("BitBtn8"; the medicines' is "btn1").
    QString nomeConsultar = QStringLiteral("BitBtn8");
    // Tool tips of Incluir, Alterar, Excluir, Consultar, Pesquisar,
    // Filtrar, Imprimir (empty: none).
    QStringList dicas;
    std::function<TModeloRelatorio()> relatorio;
};

class TFrmMntBase : public ui::TForm
{
    Q_OBJECT
public:
    QWidget *Panel1;
    QWidget *Panel2;
    QWidget *Panel3;
    ui::TDBGrid *JvDBGrid1;
    ui::TDBNavigator *DBNavigator1;
    QPushButton *BitBtn2; // &Incluir
    QPushButton *BitBtn3; // &Alterar
    QPushButton *BitBtn4; // &Excluir
    QPushButton *BitBtn8; // &Consultar (named btn1 on the medicines' list)
    QPushButton *BitBtn5; // &Pesquisar
    QPushButton *BitBtn6; // &Filtrar
    QPushButton *BitBtn7; // I&mprimir
    QPushButton *BitBtn1; // Fecha&r
    ui::TwwLocateDialog *wwLocateDialog1;
    ui::TwwFilterDialog *wwFilterDialog1;
    report::TppDBPipeline *ppDBPipeline1;
    report::TppReport *ppReport1;

    const TMembroMnt &Membro() const { return m_membro; }

    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn4Click();
    void BitBtn8Click();
    void BitBtn5Click();
    void BitBtn6Click();
    void BitBtn7Click();
    void BitBtn1Click();
    void wwLocateDialog1InitDialog(ui::TwwLocateDlg *dialog);

protected:
    TFrmMntBase(TMembroMnt membro, QWidget *parent);
    void FormShow() override;
    void FormClose() override;
    // Buttons a member adds after "I&mprimir".
    void AdicionaBotao(QPushButton *button);
    // True when the table has a current row; otherwise says so.
    bool TemLinha();

private:
    void ligaDados();
    void mostraCadastro(int tag);
    void fixaTamanho();

    TMembroMnt m_membro;
    QWidget *m_botoes;
    bool m_ligado = false;
};

// The text shown when a command needs a row and the list has none.
QString TextoSemRegistro();
