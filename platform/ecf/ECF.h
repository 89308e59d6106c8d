#pragma once
// The fiscal-printer component: one printer model behind a driver, set up
// with a model, a port and the serial device settings, then activated,
// driven through the coupon, linked-coupon, report and programming
// operations, and deactivated. Every failure is an ecf::EECFError (a
// sys::Exception) with a Portuguese message.
#include "platform/ecf/Types.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace ecf {

class TECF;
class TECFDriver;

// Serial device settings of the printer's port.
class TDevice
{
public:
    explicit TDevice(TECF *owner)
        : m_owner(owner)
    { }

    // 0 keeps the port's current rate (a file port ignores it).
    int Baud() const { return m_baud; }
    void SetBaud(int baud);
    THandShake HandShake() const { return m_handShake; }
    void SetHandShake(THandShake handShake);
    bool HardFlow() const { return m_hardFlow; }
    void SetHardFlow(bool on);
    // Seconds the printer may take to accept a command before it is
    // reported as not answering.
    int TimeOut() const { return m_timeOut; }
    void SetTimeOut(int seconds);

private:
    void checkInactive() const;

    TECF *m_owner;
    int m_baud = 9600;
    THandShake m_handShake = hsNenhum;
    bool m_hardFlow = false;
    int m_timeOut = 3;
};

// Makes the driver of a model when the component is activated; a test
// installs one that returns a scripted driver.
using DriverFactory = std::function<std::unique_ptr<TECFDriver>(TACBrECFModelo modelo)>;

class TECF : public QObject
{
    Q_OBJECT
public:
    explicit TECF(QObject *parent = nullptr);
    ~TECF() override;

    // Model and port can change only while the component is not active.
    TACBrECFModelo Modelo() const { return m_modelo; }
    void SetModelo(TACBrECFModelo modelo);
    QString Porta() const { return m_porta; }
    void SetPorta(const QString &porta);
    TDevice &Device() { return m_device; }
    const TDevice &Device() const { return m_device; }

    // Texts shown while the printer works: MsgAguarde takes the seconds
    // waited so far (%d); MsgRelatorio the report name (%s) and the copy
    // number (%d); MsgPausaRelatorio the copy number and the seconds.
    QString MsgAguarde() const { return m_msgAguarde; }
    void SetMsgAguarde(const QString &text) { m_msgAguarde = text; }
    QString MsgTrabalhando() const { return m_msgTrabalhando; }
    void SetMsgTrabalhando(const QString &text) { m_msgTrabalhando = text; }
    QString MsgRelatorio() const { return m_msgRelatorio; }
    void SetMsgRelatorio(const QString &text) { m_msgRelatorio = text; }
    QString MsgPausaRelatorio() const { return m_msgPausaRelatorio; }
    void SetMsgPausaRelatorio(const QString &text) { m_msgPausaRelatorio = text; }
    // The waiting text with its placeholder filled.
    QString FormataMsgAguarde(int seconds) const;
    QString FormataMsgRelatorio(const QString &report, int copy) const;
    QString FormataMsgPausaRelatorio(int copy, int seconds) const;

    // Page layout of the non-fiscal text model (INI text: sections
    // [Cabecalho], [Rodape], [Formato] with Colunas=...).
    QStringList MemoParams() const { return m_memoParams; }
    void SetMemoParams(const QStringList &lines) { m_memoParams = lines; }
    int PaginaDeCodigo() const { return m_paginaDeCodigo; }
    void SetPaginaDeCodigo(int page) { m_paginaDeCodigo = page; }
    bool QuebraLinhaRodape() const { return m_quebraLinhaRodape; }
    void SetQuebraLinhaRodape(bool on) { m_quebraLinhaRodape = on; }
    // Bar-code and footer settings; the driver receives them at Ativar.
    TConfigBarras &ConfigBarras() { return m_configBarras; }
    const TConfigBarras &ConfigBarras() const { return m_configBarras; }
    TInfoRodapeCupom &InfoRodapeCupom() { return m_infoRodapeCupom; }
    const TInfoRodapeCupom &InfoRodapeCupom() const { return m_infoRodapeCupom; }

    // Connection. Ativar opens the port through the model's driver;
    // Desativar releases it and never fails.
    bool Ativo() const { return m_driver != nullptr; }
    void Ativar();
    void Desativar();

    // The printer's state; estNaoInicializada while not active.
    TACBrECFEstado Estado();

    // Sale coupon.
    void AbreCupom(const QString &CPF_CNPJ = QString(), const QString &Nome = QString(),
        const QString &Endereco = QString(), bool ModoPreVenda = false);
    QString NumCupom();
    void VendeItem(const QString &Codigo, const QString &Descricao, const QString &AliquotaECF,
        double Qtd, double ValorUnitario, double ValorDescontoAcrescimo = 0,
        const QString &Unidade = QString(),
        const QString &TipoDescontoAcrescimo = QStringLiteral("%"),
        const QString &DescontoAcrescimo = QStringLiteral("D"), int CodDepartamento = -1);
    void SubtotalizaCupom(double DescontoAcrescimo = 0, const QString &MensagemRodape = QString());
    void EfetuaPagamento(const QString &CodFormaPagto, double Valor,
        const QString &Observacao = QString(), bool ImprimeVinculado = false,
        int CodMeioPagamento = 0);
    void FechaCupom(const QString &Observacao = QString(), int IndiceBMP = 0);
    // Cancels the open coupon, or else the last coupon when nothing but its
    // linked documents came after it.
    void CancelaCupom();

    // Managerial reports and linked coupons.
    void CarregaRelatoriosGerenciais();
    const QList<TRelatorioGerencial> &RelatoriosGerenciais();
    // The report whose description holds (or, with BuscaExata, equals) the
    // text; nullptr when there is none.
    const TRelatorioGerencial *AchaRGDescricao(
        const QString &Descricao, bool BuscaExata = false, bool IgnorarCase = true);
    void ProgramaRelatoriosGerenciais(const QString &Descricao, const QString &Posicao = QString());
    void AbreRelatorioGerencial(int Indice = 0);
    void LinhaRelatorioGerencial(const QString &Linha, int IndiceBMP = 0);
    void AbreCupomVinculado(const QString &COO, const QString &CodFormaPagto, double Valor);
    void LinhaCupomVinculado(const QString &Linha);
    void CortaPapel(bool CorteParcial = false);
    // Closes the open managerial report or linked coupon.
    void FechaRelatorio();

    // Readings.
    void LeituraX();
    // An invalid date-time (the default) lets the printer use its clock.
    void ReducaoZ(const QDateTime &DataHora = QDateTime());

    // Payment forms.
    void ProgramaFormaPagamento(
        const QString &Descricao, bool PermiteVinculado = true, const QString &Posicao = QString());
    void CarregaFormasPagamento();
    const QList<TFormaPagamento> &FormasPagamento();

    // Tests (and future protocols) choose how a model's driver is made;
    // nullptr restores the built-in drivers.
    void SetDriverFactory(DriverFactory factory);
    // The built-in driver of a model (text driver for ecfNaoFiscal; the
    // fiscal models raise EECFModeloNaoSuportado).
    static std::unique_ptr<TECFDriver> DriverPadrao(TACBrECFModelo modelo);

    // The active driver, or nullptr.
    TECFDriver *Driver() const { return m_driver.get(); }

signals:
    // The printer is slow to accept a command: MsgAguarde with the seconds
    // waited so far. A wait window may show it.
    void Aguardando(const QString &texto);
    // The wait is over (the command went through or failed).
    void AguardaTerminado();

private:
    TECFDriver &driver(const char *operation);
    void checkInactive(const QString &what) const;

    friend class TDevice;

    TACBrECFModelo m_modelo = ecfNaoFiscal;
    QString m_porta;
    TDevice m_device;
    QString m_msgAguarde;
    QString m_msgTrabalhando;
    QString m_msgRelatorio;
    QString m_msgPausaRelatorio;
    QStringList m_memoParams;
    int m_paginaDeCodigo = 0;
    bool m_quebraLinhaRodape = false;
    TConfigBarras m_configBarras;
    TInfoRodapeCupom m_infoRodapeCupom;
    DriverFactory m_factory;
    std::unique_ptr<TECFDriver> m_driver;
    QList<TFormaPagamento> m_formasPagamento;
    QList<TRelatorioGerencial> m_relatorios;
};

} // namespace ecf
