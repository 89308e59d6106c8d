#pragma once
// The non-fiscal text printer: prints coupons, linked coupons, managerial
// reports, X readings and Z reductions as plain text lines to the port (a
// file or a serial device) and keeps the printer's memory (coupon counter,
// open document, payment forms, managerial reports, daily totals) in a
// small state file, so documents and their cancellation behave like a
// printer's across program runs.
#include "platform/ecf/Driver.h"
#include "platform/sys/DurableFile.h"

#include <QDate>
#include <QDateTime>
#include <functional>
#include <memory>

namespace ecf {

class TPorta;

class TTextDriver : public TECFDriver
{
public:
    // The printer's clock; tests fix it.
    using Relogio = std::function<QDateTime()>;

    TTextDriver();
    ~TTextDriver() override;

    // The page layout, headed by the owner's lines (name, address, CNPJ);
    // with none the heading is only the date, time and coupon number.
    static QStringList LayoutPadrao(const QStringList &empresa = {});
    // Where the printer's memory is kept: "ECFNaoFiscal.json" in the
    // program's folder.
    static QString ArquivoEstadoPadrao();
    // The device a port name stands for: "COM1".."COM9" are /dev/ttyS0..8;
    // anything else is a path.
    static QString CaminhoPorta(const QString &porta);

    void SetArquivoEstado(const QString &path) { m_arquivoEstado = path; }
    QString ArquivoEstado() const { return m_arquivoEstado; }
    void SetRelogio(Relogio relogio) { m_relogio = std::move(relogio); }
    // Told of each piece of the memory file written (tests stop a write
    // half-way through with it).
    void SetProgressoGravacao(sys::WriteProgress progresso) { m_progressoGravacao = std::move(progresso); }

    void Ativar(const TConexao &conexao) override;
    void Desativar() noexcept override;
    TACBrECFEstado Estado() override;

    void AbreCupom(const QString &CPF_CNPJ, const QString &Nome, const QString &Endereco,
        bool ModoPreVenda) override;
    QString NumCupom() override;
    void VendeItem(const QString &Codigo, const QString &Descricao, const QString &AliquotaECF,
        double Qtd, double ValorUnitario, double ValorDescontoAcrescimo, const QString &Unidade,
        const QString &TipoDescontoAcrescimo, const QString &DescontoAcrescimo,
        int CodDepartamento) override;
    void SubtotalizaCupom(double DescontoAcrescimo, const QString &MensagemRodape) override;
    void EfetuaPagamento(const QString &CodFormaPagto, double Valor, const QString &Observacao,
        bool ImprimeVinculado, int CodMeioPagamento) override;
    void FechaCupom(const QString &Observacao, int IndiceBMP) override;
    void CancelaCupom() override;

    QList<TRelatorioGerencial> RelatoriosGerenciais() override;
    void ProgramaRelatoriosGerenciais(const QString &Descricao, const QString &Posicao) override;
    void AbreRelatorioGerencial(int Indice) override;
    void LinhaRelatorioGerencial(const QString &Linha, int IndiceBMP) override;
    void AbreCupomVinculado(
        const QString &COO, const QString &CodFormaPagto, double Valor) override;
    void LinhaCupomVinculado(const QString &Linha) override;
    void CortaPapel(bool CorteParcial) override;
    void FechaRelatorio() override;

    void LeituraX() override;
    void ReducaoZ(const QDateTime &DataHora) override;

    void ProgramaFormaPagamento(
        const QString &Descricao, bool PermiteVinculado, const QString &Posicao) override;
    QList<TFormaPagamento> FormasPagamento() override;

    struct Memoria; // the persistent state (defined in the source)

private:
    QDateTime agora() const;
    void carrega();
    void grava();
    void imprime(const QStringList &linhas);
    void checkAtivo() const;

    QString m_arquivoEstado;
    Relogio m_relogio;
    sys::WriteProgress m_progressoGravacao;
    TConexao m_conexao;
    std::unique_ptr<TPorta> m_porta;
    std::unique_ptr<Memoria> m_mem;
};

} // namespace ecf
