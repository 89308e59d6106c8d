#pragma once
// The boundary between the component and one printer model. The component
// checks that it is active and forwards each operation; the driver talks to
// the port, keeps the printer's state and raises ecf::EECFError subclasses.
// A new protocol is one more subclass returned by TECF::DriverPadrao.
#include "platform/ecf/Types.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace ecf {

// What the driver needs to open the port and lay out its documents.
struct TConexao
{
    QString Porta;
    int Baud = 9600;
    THandShake HandShake = hsNenhum;
    bool HardFlow = false;
    int TimeOut = 3; // seconds
    QStringList MemoParams;
    int PaginaDeCodigo = 0;
    bool QuebraLinhaRodape = false;
    TConfigBarras ConfigBarras;
    TInfoRodapeCupom InfoRodapeCupom;
    // Called about once a second while the printer keeps a command
    // waiting, with the seconds waited so far; then once when it ends.
    std::function<void(int seconds)> Aguardando;
    std::function<void()> AguardaTerminado;
};

class TECFDriver
{
public:
    virtual ~TECFDriver() = default;

    virtual void Ativar(const TConexao &conexao) = 0;
    // Releases the port; must not fail.
    virtual void Desativar() noexcept = 0;
    virtual TACBrECFEstado Estado() = 0;

    virtual void AbreCupom(
        const QString &CPF_CNPJ, const QString &Nome, const QString &Endereco, bool ModoPreVenda)
        = 0;
    virtual QString NumCupom() = 0;
    virtual void VendeItem(const QString &Codigo, const QString &Descricao,
        const QString &AliquotaECF, double Qtd, double ValorUnitario, double ValorDescontoAcrescimo,
        const QString &Unidade, const QString &TipoDescontoAcrescimo,
        const QString &DescontoAcrescimo, int CodDepartamento)
        = 0;
    virtual void SubtotalizaCupom(double DescontoAcrescimo, const QString &MensagemRodape) = 0;
    virtual void EfetuaPagamento(const QString &CodFormaPagto, double Valor,
        const QString &Observacao, bool ImprimeVinculado, int CodMeioPagamento)
        = 0;
    virtual void FechaCupom(const QString &Observacao, int IndiceBMP) = 0;
    virtual void CancelaCupom() = 0;

    virtual QList<TRelatorioGerencial> RelatoriosGerenciais() = 0;
    virtual void ProgramaRelatoriosGerenciais(const QString &Descricao, const QString &Posicao) = 0;
    virtual void AbreRelatorioGerencial(int Indice) = 0;
    virtual void LinhaRelatorioGerencial(const QString &Linha, int IndiceBMP) = 0;
    virtual void AbreCupomVinculado(const QString &COO, const QString &CodFormaPagto, double Valor)
        = 0;
    virtual void LinhaCupomVinculado(const QString &Linha) = 0;
    virtual void CortaPapel(bool CorteParcial) = 0;
    virtual void FechaRelatorio() = 0;

    virtual void LeituraX() = 0;
    virtual void ReducaoZ(const QDateTime &DataHora) = 0;

    virtual void ProgramaFormaPagamento(
        const QString &Descricao, bool PermiteVinculado, const QString &Posicao)
        = 0;
    virtual QList<TFormaPagamento> FormasPagamento() = 0;
};

} // namespace ecf
