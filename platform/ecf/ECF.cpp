/*
 * Implements the fiscal-printer component. TECF keeps the model, port, device settings, message
 * templates and layout until Ativar, which makes a driver (through the installed factory, or else
 * DriverPadrao) and passes it a TConexao copy of those settings. While a driver is held the
 * component is active: settings guarded by checkInactive raise EECFEstado, and each printer
 * operation goes through driver(), which raises when nothing is active. TDevice calls back into
 * its owning TECF for that check. The report and payment-form lists are cached copies that the
 * Carrega methods fill and Desativar clears.
 */
#include "platform/ecf/ECF.h"

#include "platform/ecf/Driver.h"
#include "platform/ecf/TextDriver.h"

namespace ecf {

// Display name of a model for messages; a value outside the listed cases falls past the switch to
// "Desconhecido".
QString NomeModelo(TACBrECFModelo modelo)
{
    switch (modelo) {
    case ecfNenhum:
        return QStringLiteral("Nenhum");
    case ecfNaoFiscal:
        return QStringLiteral("Não Fiscal");
    case ecfBematech:
        return QStringLiteral("Bematech");
    case ecfSweda:
        return QStringLiteral("Sweda");
    case ecfDaruma:
        return QStringLiteral("Daruma");
    case ecfEpson:
        return QStringLiteral("Epson");
    case ecfFiscNET:
        return QStringLiteral("FiscNET (Elgin)");
    }
    return QStringLiteral("Desconhecido");
}

// --- TDevice ---------------------------------------------------------------

void TDevice::checkInactive() const
{
    // A TDevice built without an owner never refuses a change; with an owner, each setter raises
    // EECFEstado while the component is active.
    if (m_owner)
        m_owner->checkInactive(QStringLiteral("as configurações da porta"));
}

void TDevice::SetBaud(int baud)
{
    // Zero is accepted and means keep the port's current rate (configuraTerminal skips it); a
    // negative rate raises EECFParametro before the stored value changes.
    checkInactive();
    if (baud < 0)
        throw EECFParametro(QStringLiteral("Velocidade da porta inválida: %1.").arg(baud));
    m_baud = baud;
}

void TDevice::SetHandShake(THandShake handShake)
{
    checkInactive();
    m_handShake = handShake;
}

void TDevice::SetHardFlow(bool on)
{
    checkInactive();
    m_hardFlow = on;
}

void TDevice::SetTimeOut(int seconds)
{
    checkInactive();
    // Values below one become one, so 0 or -5 give a one-second time-out.
    m_timeOut = seconds < 1 ? 1 : seconds;
}

// --- TECF ------------------------------------------------------------------

TECF::TECF(QObject *parent)
    : QObject(parent)
    , m_device(this)
{
    // The settings the program relies on before any set-up from Config.
    m_porta = QStringLiteral("C:\\TEMP\\CUPOM.TXT");
    // These go through the device setters and pass their active check, because no driver exists
    // while the constructor runs.
    m_device.SetHandShake(hsRTS_CTS);
    m_device.SetHardFlow(true);
    m_msgAguarde = QStringLiteral("Aguardando a resposta da Impressora: %d segundos");
    m_msgTrabalhando = QStringLiteral("Impressora está trabalhando");
    m_msgRelatorio = QStringLiteral("Imprimindo %s  %dª Via ");
    m_msgPausaRelatorio = QStringLiteral("Destaque a %dª via, <ENTER> proxima, %d seg.");
    m_memoParams = TTextDriver::LayoutPadrao();
    m_configBarras.MostrarCodigo = true;
    m_configBarras.LarguraLinha = 3;
    m_configBarras.Altura = 10;
    m_configBarras.Margem = 0;
    m_infoRodapeCupom.Imposto.ModoCompacto = false;
}

TECF::~TECF()
{
    // Releases the port if the component is still active; otherwise Desativar returns at once.
    Desativar();
}

void TECF::checkInactive(const QString &what) const
{
    if (Ativo())
        throw EECFEstado(QStringLiteral("Não é possível alterar %1 com a impressora fiscal ativa. "
                                        "Desative-a primeiro.")
                             .arg(what));
}

void TECF::SetModelo(TACBrECFModelo modelo)
{
    // Setting the current model again returns before the active check, so it never raises even
    // while active; SetPorta behaves the same way.
    if (modelo == m_modelo)
        return;
    checkInactive(QStringLiteral("o modelo"));
    m_modelo = modelo;
}

void TECF::SetPorta(const QString &porta)
{
    if (porta == m_porta)
        return;
    checkInactive(QStringLiteral("a porta"));
    m_porta = porta;
}

// Replaces the printf-style placeholders in order (%d and %s).
static QString fill(QString text, const QStringList &values)
{
    int next = 0;
    // Scans left to right and uses one value per placeholder; placeholders beyond the values stay
    // as they are, and other % sequences are skipped. Example: "Imprimindo %s  %dª Via " with
    // {"X", "2"} gives "Imprimindo X  2ª Via ".
    for (int i = 0; i + 1 < text.size() && next < values.size(); ++i) {
        if (text[i] == u'%' && (text[i + 1] == u'd' || text[i + 1] == u's')) {
            text.replace(i, 2, values[next]);
            // Moves past the inserted text, so a value that itself holds %d or %s is not filled
            // again; the loop's ++i then lands on the first character after the value.
            i += int(values[next].size()) - 1;
            ++next;
        }
    }
    return text;
}

QString TECF::FormataMsgAguarde(int seconds) const
{
    return fill(m_msgAguarde, {QString::number(seconds)});
}

QString TECF::FormataMsgRelatorio(const QString &report, int copy) const
{
    return fill(m_msgRelatorio, {report, QString::number(copy)});
}

QString TECF::FormataMsgPausaRelatorio(int copy, int seconds) const
{
    return fill(m_msgPausaRelatorio, {QString::number(copy), QString::number(seconds)});
}

std::unique_ptr<TECFDriver> TECF::DriverPadrao(TACBrECFModelo modelo)
{
    switch (modelo) {
    case ecfNaoFiscal:
        return std::make_unique<TTextDriver>();
    case ecfNenhum:
        throw EECFModeloNaoSuportado(
            QStringLiteral("Nenhum modelo de impressora fiscal foi escolhido. "
                           "Escolha o modelo nas configurações."));
    default:
        throw EECFModeloNaoSuportado(QStringLiteral(
            "O modelo de impressora fiscal \"%1\" não é suportado nesta versão do programa. "
            "Use o modelo \"Não Fiscal\" (impressora de texto) ou consulte o suporte.")
                                         .arg(NomeModelo(modelo)));
    }
}

void TECF::SetDriverFactory(DriverFactory factory)
{
    m_factory = std::move(factory);
}

void TECF::Ativar()
{
    if (Ativo())
        return;
    // An installed factory takes precedence over the built-in drivers; DriverPadrao raises for
    // every model except ecfNaoFiscal.
    std::unique_ptr<TECFDriver> made = m_factory ? m_factory(m_modelo) : DriverPadrao(m_modelo);
    // A factory may return nullptr, which is reported as a model without a driver.
    if (!made)
        throw EECFModeloNaoSuportado(
            QStringLiteral("Não há driver para o modelo de impressora fiscal \"%1\".")
                .arg(NomeModelo(m_modelo)));

    // The driver gets a copy of the settings as they are now, so later changes to unguarded
    // settings such as MemoParams reach it only at the next Ativar.
    TConexao conexao;
    conexao.Porta = m_porta;
    conexao.Baud = m_device.Baud();
    conexao.HandShake = m_device.HandShake();
    conexao.HardFlow = m_device.HardFlow();
    conexao.TimeOut = m_device.TimeOut();
    conexao.MemoParams = m_memoParams;
    conexao.PaginaDeCodigo = m_paginaDeCodigo;
    conexao.QuebraLinhaRodape = m_quebraLinhaRodape;
    conexao.ConfigBarras = m_configBarras;
    conexao.InfoRodapeCupom = m_infoRodapeCupom;
    // Aguardando turns the seconds into the filled MsgAguarde text before emitting the signal.
    conexao.Aguardando = [this](int seconds) { emit Aguardando(FormataMsgAguarde(seconds)); };
    conexao.AguardaTerminado = [this] { emit AguardaTerminado(); };
    // A failed activation leaves nothing open: the driver released what it
    // opened before raising, and it is dropped here.
    made->Ativar(conexao);
    // Stored only after the driver's Ativar returned, so Ativo() stays false when activation
    // raises.
    m_driver = std::move(made);
}

void TECF::Desativar()
{
    if (!m_driver)
        return;
    // m_driver is emptied first, so Ativo() is already false while the driver releases the port;
    // the old driver is destroyed when this method returns.
    std::unique_ptr<TECFDriver> old = std::move(m_driver);
    old->Desativar();
    // The cached lists came from this printer and are dropped; they stay empty until the next
    // Carrega call.
    m_formasPagamento.clear();
    m_relatorios.clear();
}

TECFDriver &TECF::driver(const char *operation)
{
    // Each forwarded operation passes its own name, so the message tells which command was tried
    // while inactive.
    if (!m_driver)
        throw EECFEstado(QStringLiteral("A impressora fiscal não está ativa (comando %1).")
                             .arg(QString::fromLatin1(operation)));
    return *m_driver;
}

TACBrECFEstado TECF::Estado()
{
    // Unlike the other operations, asking for the state while inactive returns estNaoInicializada
    // instead of raising.
    if (!m_driver)
        return estNaoInicializada;
    return m_driver->Estado();
}

void TECF::AbreCupom(
    const QString &CPF_CNPJ, const QString &Nome, const QString &Endereco, bool ModoPreVenda)
{
    driver("AbreCupom").AbreCupom(CPF_CNPJ, Nome, Endereco, ModoPreVenda);
}

QString TECF::NumCupom()
{
    return driver("NumCupom").NumCupom();
}

void TECF::VendeItem(const QString &Codigo, const QString &Descricao, const QString &AliquotaECF,
    double Qtd, double ValorUnitario, double ValorDescontoAcrescimo, const QString &Unidade,
    const QString &TipoDescontoAcrescimo, const QString &DescontoAcrescimo, int CodDepartamento)
{
    driver("VendeItem")
        .VendeItem(Codigo, Descricao, AliquotaECF, Qtd, ValorUnitario, ValorDescontoAcrescimo,
            Unidade, TipoDescontoAcrescimo, DescontoAcrescimo, CodDepartamento);
}

void TECF::SubtotalizaCupom(double DescontoAcrescimo, const QString &MensagemRodape)
{
    driver("SubtotalizaCupom").SubtotalizaCupom(DescontoAcrescimo, MensagemRodape);
}

void TECF::EfetuaPagamento(const QString &CodFormaPagto, double Valor, const QString &Observacao,
    bool ImprimeVinculado, int CodMeioPagamento)
{
    driver("EfetuaPagamento")
        .EfetuaPagamento(CodFormaPagto, Valor, Observacao, ImprimeVinculado, CodMeioPagamento);
}

void TECF::FechaCupom(const QString &Observacao, int IndiceBMP)
{
    driver("FechaCupom").FechaCupom(Observacao, IndiceBMP);
}

void TECF::CancelaCupom()
{
    driver("CancelaCupom").CancelaCupom();
}

void TECF::CarregaRelatoriosGerenciais()
{
    // The cache is replaced only when the driver's call returns; if it raises, the previous list
    // stays.
    m_relatorios = driver("CarregaRelatoriosGerenciais").RelatoriosGerenciais();
}

const QList<TRelatorioGerencial> &TECF::RelatoriosGerenciais()
{
    // Returns the cache only; it is empty until CarregaRelatoriosGerenciais has run while active.
    return m_relatorios;
}

const TRelatorioGerencial *TECF::AchaRGDescricao(
    const QString &Descricao, bool BuscaExata, bool IgnorarCase)
{
    // The list is read from the printer each time so a report programmed a
    // moment ago is found.
    CarregaRelatoriosGerenciais();
    // The reload above raises EECFEstado while inactive. Both texts are trimmed, reports with a
    // blank description are skipped, and the first match in the printer's order wins. The pointer
    // refers into m_relatorios and is valid only until the list is reloaded or Desativar clears
    // it.
    const Qt::CaseSensitivity cs = IgnorarCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
    const QString wanted = Descricao.trimmed();
    for (const TRelatorioGerencial &rg : std::as_const(m_relatorios)) {
        const QString have = rg.Descricao.trimmed();
        if (have.isEmpty())
            continue;
        // With BuscaExata false and case ignored, "Sangria" matches a report described as "
        // SANGRIA CAIXA ".
        const bool match = BuscaExata ? have.compare(wanted, cs) == 0 : have.contains(wanted, cs);
        if (match)
            return &rg;
    }
    return nullptr;
}

void TECF::ProgramaRelatoriosGerenciais(const QString &Descricao, const QString &Posicao)
{
    driver("ProgramaRelatoriosGerenciais").ProgramaRelatoriosGerenciais(Descricao, Posicao);
}

void TECF::AbreRelatorioGerencial(int Indice)
{
    driver("AbreRelatorioGerencial").AbreRelatorioGerencial(Indice);
}

void TECF::LinhaRelatorioGerencial(const QString &Linha, int IndiceBMP)
{
    driver("LinhaRelatorioGerencial").LinhaRelatorioGerencial(Linha, IndiceBMP);
}

void TECF::AbreCupomVinculado(const QString &COO, const QString &CodFormaPagto, double Valor)
{
    driver("AbreCupomVinculado").AbreCupomVinculado(COO, CodFormaPagto, Valor);
}

void TECF::LinhaCupomVinculado(const QString &Linha)
{
    driver("LinhaCupomVinculado").LinhaCupomVinculado(Linha);
}

void TECF::CortaPapel(bool CorteParcial)
{
    driver("CortaPapel").CortaPapel(CorteParcial);
}

void TECF::FechaRelatorio()
{
    driver("FechaRelatorio").FechaRelatorio();
}

void TECF::LeituraX()
{
    driver("LeituraX").LeituraX();
}

void TECF::ReducaoZ(const QDateTime &DataHora)
{
    driver("ReducaoZ").ReducaoZ(DataHora);
}

void TECF::ProgramaFormaPagamento(
    const QString &Descricao, bool PermiteVinculado, const QString &Posicao)
{
    driver("ProgramaFormaPagamento").ProgramaFormaPagamento(Descricao, PermiteVinculado, Posicao);
}

void TECF::CarregaFormasPagamento()
{
    // As with the report list, the cache changes only when the driver answers.
    m_formasPagamento = driver("CarregaFormasPagamento").FormasPagamento();
}

const QList<TFormaPagamento> &TECF::FormasPagamento()
{
    return m_formasPagamento;
}

} // namespace ecf
