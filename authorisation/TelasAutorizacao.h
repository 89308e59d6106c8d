#pragma once
// What the windows that call the authorisation service have in common: the
// way they lay out a labelled field, the seller's fields filled from the
// sellers' table, the pharmacy's and seller's credentials of every call and
// the error text of a refused reversal; the search and filter over the
// authorisations.
#include <QString>
#include <QStringList>

class QObject;
class QToolButton;
class QWidget;
class ConfirmacaoEstornoDTO;
class UsuarioFarmaciaDTO;

namespace db {
class TDataSet;
}
namespace soap {
class THTTPRIO;
}
namespace ui {
class TEdit;
class TMaskEdit;
class TwwFilterDialog;
class TwwLocateDialog;
} // namespace ui

// The wait window's text while the service is called.
inline const QString kComunicandoServico
    = QStringLiteral("Comunicando com DataSus - Farmácia Popular...");

// Pieces of the confirmation's messages.
inline const QString kNaoConfirmada = QStringLiteral("AUTORIZAÇÃO NÃO SERÁ CONFIRMADA.");
inline const QString kDescricaoErro = QStringLiteral("Descrição do Erro: ");
// The line break of the operator's messages and of the sale's records.
inline const QString kQuebra = QStringLiteral("\r\n");

// What the operator is to do after something done at the programme or the
// tax authority is followed by a failure.
enum class Seguimento {
    NaoRefacaVenda, // the programme has confirmed the sale: it must not be sold again
    ConfirmaNormalmente, // the NFC-e is authorised: the sale's confirmation goes on
};

// The one wording of "done, but…": what cannot be undone (`feito`, e.g.
// "A NFC-e nº 42 foi autorizada"), the failure that followed (`falha`,
// ending in ":" or "."), its description, further lines (where a record
// went, what was printed) and what to do, each on a line of its own.
QString MensagemFeitoMas(const QString &feito, const QString &falha, const QString &descricao,
    const QStringList &linhas, Seguimento seguimento);

// Only the letters a to z become capitals; accented letters stay as typed,
// as the programme's rows have always been written.
QString MaiusculasAZ(const QString &texto);

// Leaves a row that failed to post out of the table component, so its next
// insert starts clean.
void DescartaPendente(db::TDataSet *tabela);

template <class W> W *Nomeado(W *widget, const QString &name)
{
    widget->setObjectName(name);
    return widget;
}

// A label above its field; `ao_lado` (a locate button) to the field's right.
QWidget *CampoRotulado(const QString &rotulo, QWidget *controle, QWidget *ao_lado = nullptr);

// The small "..." button beside a field that opens a locate window.
QToolButton *BotaoLocalizar(const QString &name, const QString &hint);

// The seller whose CPF was typed: name and password shown, or both cleared
// when there is no such seller.
void MostraVendedor(const QString &cpf, ui::TEdit *nome, ui::TEdit *senha);

// The sellers' locate window; the chosen seller's CPF, name and password
// are shown and the password field takes the focus. Nothing changes when
// the window is cancelled.
void EscolheVendedor(ui::TMaskEdit *cpf, ui::TEdit *nome, ui::TEdit *senha);

// The credentials every call carries: the pharmacy's from the settings,
// the seller's as typed.
void PreencheUsuario(
    UsuarioFarmaciaDTO &usuario, const QString &cpfVendedor, const QString &senhaVendedor);

// The counter window's client of the service, which the reversal windows
// share; an error when that window does not exist.
soap::THTTPRIO *ClienteServicoAutorizacao();

// Whether `cliente` has the service's address; when it has none, the
// operator is told which key of tramela.ini is missing, in the counter
// window's words, and nothing should be sent.
bool ServicoAutorizacaoConfigurado(soap::THTTPRIO *cliente);

// A reversal the service refused: its code, its message and the first
// item's reason when the answer has an item.
QString MensagemErroEstorno(const ConfirmacaoEstornoDTO &resposta);

// The advanced search and the filter over the authorisations, by the
// patient's name, as the windows that list them set them up; owned by
// `dono`.
ui::TwwLocateDialog *PesquisaAutorizacoes(QObject *dono);
ui::TwwFilterDialog *FiltroAutorizacoes(QObject *dono);
