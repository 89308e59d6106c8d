#pragma once
// The edit pattern shared by the patient, doctor, medicine and seller
// registers. The window's Tag is its mode, set by the list before showing
// it: 1 includes a new row, 2 alters the table's current row, 3 shows the
// current row and writes nothing. OK checks the key and the name, then
// writes every field and posts; a key already stored is refused as soon as
// it is typed in include mode. The four windows differ only by the data in
// TMembroCad.
#include "platform/ui/Form.h"
#include "platform/ui/Validador.h"

#include <QLabel>
#include <QList>
#include <QMap>
#include <QPushButton>
#include <functional>

namespace db {
class TTable;
}
namespace ui {
class TMaskEdit;
class TMemo;
class TNumEdit;
} // namespace ui
class TVekEnterTab;

enum class TTipoControle {
    Texto, // upper case, optional mask
    Email, // lower case
    Senha, // case as typed, shown as "#"
    Memo, // the notes, Ctrl+Enter for a new line
    Preco, // money, two decimals
    Celular, // the patient's mobile number: the window's own rules
};

struct TControleCad
{
    QString nome; // "EdCPF"
    QString rotulo; // "CPF Paciente"
    QString campo; // "CPF"
    TTipoControle tipo = TTipoControle::Texto;
    QString mascara; // masked key and postal-code edits
    int tamanho = 0; // characters of an edit without mask (the field's size)
};

enum class TValidacaoChave { Nenhuma, CPF, GTIN };

struct TMembroCad
{
    QString nomeJanela; // "FrmCadPacientes"
    QString cadastro; // "Cadastro de Pacientes": the captions add the mode
    std::function<db::TTable *()> tabela;
    QList<TControleCad> controles; // screen order; the first is the key
    QStringList ordemGravacao; // the fields written on OK, in order
    QStringList saidasChave; // controls whose exit checks the key
    QString msgDuplicado;
    QString msgChaveObrigatoria;
    TValidacaoChave validacao = TValidacaoChave::Nenhuma;
    QString msgNomeObrigatorio;
    // Controls that consult mode shows empty: it writes nothing and has no
    // reason to show them (the seller's password).
    QStringList naoMostradosNaConsulta;
};

class TFrmCadBase : public ui::TForm
{
    Q_OBJECT
public:
    QPushButton *BtnOK;
    QPushButton *BtnCancelar;
    QLabel *LblCtrlEnter = nullptr; // under the memo, when there is one
    TVekEnterTab *VekEnterTab1;
    ui::TValidador ACBrValidador1;

    const TMembroCad &Membro() const { return m_membro; }
    // A control by its name ("EdNome"), nullptr when the member has none.
    QWidget *Controle(const QString &nome) const { return m_controles.value(nome); }
    ui::TMaskEdit *Edit(const QString &nome) const;
    ui::TMaskEdit *EdChave() const;
    ui::TMaskEdit *EdNomeCad() const { return Edit(QStringLiteral("EdNome")); }

    // The key's exit: in include mode, a key already stored is refused
    // with the member's message and the focus goes back to the key edit.
    void ChaveExit();
    void BtnOKClick();
    void BtnCancelarClick();

protected:
    TFrmCadBase(TMembroCad membro, QWidget *parent);
    void FormShow() override;
    void FormClose() override;

    // The mobile edit of the patient window: filled after the other
    // controls on show, and its stored text.
    virtual void MostraCelular(int tag) { Q_UNUSED(tag) }
    virtual QString TextoCelular() const { return {}; }

private:
    void limpaControle(const TControleCad &c);
    void limpa();
    void preenche(bool consulta);
    void valida();
    void grava();
    void escreveCampo(const TControleCad &c);
    const TControleCad *controlePorCampo(const QString &campo) const;

    TMembroCad m_membro;
    QMap<QString, QWidget *> m_controles;
};

// A text's characters "0" to "9", in order.
QString SoNumeros(const QString &texto);
