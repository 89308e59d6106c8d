#pragma once
// Client of the programme's authorisation web service: its remote interface,
// its message classes, their one-time registration, the set-up of the client
// component and the retry rule every call site applies.
//
// Messages are plain objects. A message owns its date-times (unique_ptr) and
// its item arrays; array elements are held by shared pointers, so an array
// handed from one message to another (the confirmation passes the items of
// its answer on to the receipt request) is the same objects in both and
// lives until the last message holding it is gone.
#include "platform/soap/HTTPRIO.h"
#include "platform/soap/Remotable.h"
#include "platform/sys/Exception.h"

#include <QString>

#include <exception>
#include <memory>

// --- Message classes (fields in wire order) ----------------------------------

class MedicamentoDTO : public soap::TRemotable
{
public:
    QString coCodigoBarra;
    QString dsUnidApresentacao;
    QString inAutorizacaoEstorno;
    QString inAutorizacaoMedicamento;
    double qtAutorizada = 0;
    double qtDevolvida = 0;
    double qtEstornada = 0;
    double qtPrescrita = 0;
    double qtSolicitada = 0;
    QString statusTransacao;
    double vlPrecoSubsidiadoMS = 0;
    double vlPrecoSubsidiadoPaciente = 0;
    double vlPrecoSubsidiadoPacientePosEstorno = 0;
    double vlPrecoVenda = 0;
    double vlrSubsidiadoMSPosEstorno = 0;
    double vlrTotalVendaPosEstorno = 0;
};

using ArrayOfMedicamentoDTO = soap::TRemotableArray<MedicamentoDTO>;

class SolicitacaoDTO : public soap::TRemotable
{
public:
    ArrayOfMedicamentoDTO arrMedicamentoDTO;
    QString coSolicitacaoFarmacia;
    QString dnaEstacao;
    std::unique_ptr<soap::TXSDateTime> dtEmissaoReceita;
    QString nuCnpj;
    QString nuCpf;
    QString nuCrm;
    QString sgUfCrm;
};

class UsuarioDTO : public soap::TRemotable
{
public:
    QString senhaFarmacia;
    QString senhaVendedor;
    QString usuarioFarmacia;
    QString usuarioVendedor;
};

class UsuarioFarmaciaDTO : public UsuarioDTO
{
};

class AutorizacaoDTO : public soap::TRemotable
{
public:
    ArrayOfMedicamentoDTO arrMedicamentoDTO;
    QString coSolicitacaoFarmacia;
    QString descMensagemErro;
    QString inAutorizacaoSolicitacao;
    QString noPessoa;
    QString nuAutorizacao;
};

class ConfirmacaoDTO : public soap::TRemotable
{
public:
    QString coSolicitacaoFarmacia;
    QString descMensagem;
    QString nuAutorizacao;
    QString nuCupomFiscal;
};

class ConfirmacaoAutorizacaoDTO : public soap::TRemotable
{
public:
    ArrayOfMedicamentoDTO arrMedicamentoDTO;
    QString coSolicitacaoFarmacia;
    QString descMensagemErro;
    QString inAutorizacaoSolicitacao;
    QString noPessoa;
    QString nuAutorizacao;
    QString nuCupomFiscal;
    QString statusConfirmacao;
};

class RecebimentoDTO : public soap::TRemotable
{
public:
    ArrayOfMedicamentoDTO arrMedicamentoDTO;
    QString nuAutorizacao;
    QString nuCupomFiscal;
};

class ConfirmacaoRecebimentoDTO : public soap::TRemotable
{
public:
    ArrayOfMedicamentoDTO arrMedicamentoDTO;
    QString codigoRetorno;
    QString cupomVinculado;
    QString mensagemRetorno;
    QString nuAutorizacao;
    QString statusRecebimento;
};

class PesquisaDTO : public soap::TRemotable
{
public:
    std::unique_ptr<soap::TXSDateTime> dataFim;
    std::unique_ptr<soap::TXSDateTime> dataInicio;
    QString nuCnpj;
    QString nuCnpjMatriz;
    int numeroPagina = 0;
    QString statusTransacao;
};

class ItemPesquisaDTO : public soap::TRemotable
{
public:
    ArrayOfMedicamentoDTO arrMedicamentoDTO;
    QString coSolicitacaoFarmacia;
    std::unique_ptr<soap::TXSDateTime> dtAutorizacao;
    std::unique_ptr<soap::TXSDateTime> dtRecebimento;
    std::unique_ptr<soap::TXSDateTime> dtSolicitacao;
    QString nuAutorizacao;
    QString nuCpf;
    QString nuCrm;
    QString nuCupomFiscal;
    QString sgUfCrm;
};

using ArrayOfItemPesquisaDTO = soap::TRemotableArray<ItemPesquisaDTO>;

class RetornoPesquisaDTO : public soap::TRemotable
{
public:
    ArrayOfItemPesquisaDTO arrItemPesquisaDTO;
    QString codigoRetorno;
    std::unique_ptr<soap::TXSDateTime> dataFim;
    std::unique_ptr<soap::TXSDateTime> dataInicio;
    QString mensagemRetorno;
    QString nuCnpj;
    QString nuCnpjMatriz;
    int numeroPagina = 0;
    int quantidadePaginas = 0;
    QString statusTransacao;
    int totalTransacoes = 0;
    int totalTransacoesPagina = 0;
};

class EstornoDTO : public soap::TRemotable
{
public:
    ArrayOfMedicamentoDTO arrMedicamentoDTO;
    QString nuAutorizacao;
    QString nuCnpj;
};

class ConfirmacaoEstornoDTO : public soap::TRemotable
{
public:
    ArrayOfMedicamentoDTO arrMedicamentoDTO;
    QString descMensagemErro;
    QString inSituacaoEstorno;
    QString nuEstorno;
};

// --- Remote interface ----------------------------------------------------------

// Each operation sends `in0` (the request) and `in1` (the credentials) and
// returns a new answer object. Failures are exceptions of the sys::Exception
// family (transport, HTTP status, SOAP fault, unreadable answer).
class ServicoSolicitacaoWS
{
public:
    static constexpr const char *IID = "{9218C736-1352-E3E0-A9FF-53914A369AE5}";
    virtual ~ServicoSolicitacaoWS() = default;

    virtual std::unique_ptr<AutorizacaoDTO> executarSolicitacao(
        const SolicitacaoDTO &in0, const UsuarioFarmaciaDTO &in1)
        = 0;
    virtual std::unique_ptr<ConfirmacaoAutorizacaoDTO> confirmarAutorizacao(
        const ConfirmacaoDTO &in0, const UsuarioFarmaciaDTO &in1)
        = 0;
    virtual std::unique_ptr<ConfirmacaoRecebimentoDTO> confirmarRecebimento(
        const RecebimentoDTO &in0, const UsuarioFarmaciaDTO &in1)
        = 0;
    virtual std::unique_ptr<RetornoPesquisaDTO> pesquisarAutorizacoes(
        const PesquisaDTO &in0, const UsuarioFarmaciaDTO &in1)
        = 0;
    virtual std::unique_ptr<ConfirmacaoEstornoDTO> executarEstorno(
        const EstornoDTO &in0, const UsuarioFarmaciaDTO &in1)
        = 0;
};

// The interface of a client component (the "cast" of HR1): calls go through
// `HR1` with the address and transport settings it has at each call. Keep
// the reference only for one call sequence. Throws when HR1 is null.
std::shared_ptr<ServicoSolicitacaoWS> GetServicoSolicitacaoWS(soap::THTTPRIO *HR1);

// --- Registration and client set-up -------------------------------------------

// Installation settings ("tramela.ini") of the service client.
inline constexpr const char *kSecaoServicoAutorizacao = "ServicoAutorizacao";
inline constexpr const char *kChaveNamespace = "Namespace"; // the service's target namespace
inline constexpr const char *kChaveArquivoCA = "ArquivoCA"; // extra trusted CA file (PEM)
inline constexpr const char *kChaveTempoConexao = "TempoConexao"; // seconds, default 20
inline constexpr const char *kChaveTempoLimite = "TempoLimite"; // seconds per attempt, default 60
inline constexpr const char *kChaveHostHomologacao33
    = "HostHomologacao33"; // test host, version 3.3

// The key of [ServicoAutorizacao] holding the service's host for an
// environment ("Homologação", "Produção"; empty is "Homologação") and a
// service version ("4.0", "3.3"; empty is "4.0"): "HostProducao40", ...
// Empty for an environment or version not known.
QString ChaveHostServico(const QString &ambiente, const QString &versaoWS);

// What to tell the operator when the client has no service address: the
// missing key of tramela.ini, before anything is sent.
QString MensagemServicoNaoConfigurado(const QString &ambiente, const QString &versaoWS);

inline constexpr const char *kServicoSolicitacaoWSService = "ServicoSolicitacaoWSService";
inline constexpr const char *kServicoSolicitacaoWSPort = "ServicoSolicitacaoWS";

// The target namespace the registration uses (installation setting, with a
// placeholder default).
QString ServicoSolicitacaoWSNamespace();

// Registers the interface and the fourteen classes with the SOAP runtime.
// Called once by main() before any window exists; later calls do nothing.
void RegisterServicoSolicitacaoWS();

// Gives a client component the values laid out for `HR1` on the counter
// window: service, port, the WSDL location of the version 3.3 test endpoint,
// UTF-8 content type, and the installation's CA file and time-outs.
void ConfigureHR1(soap::THTTPRIO &HR1);

// --- Retry rule -----------------------------------------------------------------

inline constexpr int kTentativasServico = 3;

// Calls `call` up to three times in a row, without a pause. An error of the
// program's error family (any std::exception) is caught and the call made
// again; after the third failure a plain sys::Exception carrying only the
// last failure's message is thrown. Anything thrown that is not a
// std::exception leaves at once, without further attempts.
template <class Call> auto CallWithRetry(Call &&call) -> decltype(call())
{
    for (int attempt = 1;; ++attempt) {
        try {
            return call();
        } catch (const std::exception &e) {
            if (attempt >= kTentativasServico)
                throw sys::Exception(sys::MessageOf(e));
        }
    }
}
