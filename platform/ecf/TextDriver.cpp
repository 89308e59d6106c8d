#include "platform/ecf/TextDriver.h"
// Provisional: every command fails until the driver lands.
namespace ecf {
class TPorta {};
struct TTextDriver::Memoria {};
TTextDriver::TTextDriver() = default;
TTextDriver::~TTextDriver() = default;
QStringList TTextDriver::LayoutPadrao() { return {}; }
QString TTextDriver::ArquivoEstadoPadrao() { return {}; }
QString TTextDriver::CaminhoPorta(const QString &p) { return p; }
void TTextDriver::Desativar() noexcept {}
[[noreturn]] static void ni() { throw EECFError(QStringLiteral("Driver de texto ainda não disponível.")); }
void TTextDriver::Ativar(const TConexao &conexao) { ni(); }
TACBrECFEstado TTextDriver::Estado() { ni(); }
void TTextDriver::AbreCupom(const QString &CPF_CNPJ, const QString &Nome, const QString &Endereco,
                   bool ModoPreVenda) { ni(); }
QString TTextDriver::NumCupom() { ni(); }
void TTextDriver::VendeItem(const QString &Codigo, const QString &Descricao, const QString &AliquotaECF, double Qtd,
                   double ValorUnitario, double ValorDescontoAcrescimo, const QString &Unidade,
                   const QString &TipoDescontoAcrescimo, const QString &DescontoAcrescimo,
                   int CodDepartamento) { ni(); }
void TTextDriver::SubtotalizaCupom(double DescontoAcrescimo, const QString &MensagemRodape) { ni(); }
void TTextDriver::EfetuaPagamento(const QString &CodFormaPagto, double Valor, const QString &Observacao,
                         bool ImprimeVinculado, int CodMeioPagamento) { ni(); }
void TTextDriver::FechaCupom(const QString &Observacao, int IndiceBMP) { ni(); }
void TTextDriver::CancelaCupom() { ni(); }
QList<TRelatorioGerencial> TTextDriver::RelatoriosGerenciais() { ni(); }
void TTextDriver::ProgramaRelatoriosGerenciais(const QString &Descricao, const QString &Posicao) { ni(); }
void TTextDriver::AbreRelatorioGerencial(int Indice) { ni(); }
void TTextDriver::LinhaRelatorioGerencial(const QString &Linha, int IndiceBMP) { ni(); }
void TTextDriver::AbreCupomVinculado(const QString &COO, const QString &CodFormaPagto, double Valor) { ni(); }
void TTextDriver::LinhaCupomVinculado(const QString &Linha) { ni(); }
void TTextDriver::CortaPapel(bool CorteParcial) { ni(); }
void TTextDriver::FechaRelatorio() { ni(); }
void TTextDriver::LeituraX() { ni(); }
void TTextDriver::ReducaoZ(const QDateTime &DataHora) { ni(); }
void TTextDriver::ProgramaFormaPagamento(const QString &Descricao, bool PermiteVinculado, const QString &Posicao) { ni(); }
QList<TFormaPagamento> TTextDriver::FormasPagamento() { ni(); }
}
