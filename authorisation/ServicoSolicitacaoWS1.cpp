/*
 * Registers the authorisation service with the SOAP runtime and gives callers a typed client for
 * it. RegisterServicoSolicitacaoWS runs once per process and records the five operations, each
 * taking a request as in0 and UsuarioFarmaciaDTO credentials as in1, plus the message classes and
 * their arrays. All of them go under the namespace read from [ServicoAutorizacao].
 * GetServicoSolicitacaoWS ensures that registration and wraps a THTTPRIO in a proxy. The proxy
 * invokes each operation by name and hands back the answer as its expected class. The remaining
 * functions map environment and version to a host key, build the operator's message when no
 * address is configured, and apply the installation's transport settings to a client.
 */
#include "authorisation/ServicoSolicitacaoWS1.h"

#include "platform/sys/Installation.h"
#include "platform/sys/ProgramFolder.h"

#include <QDir>
#include <QPointer>

#include <mutex>

namespace {

// The same text names the interface when it is registered and when Invoke is called. Both uses
// must stay identical.
const QString kInterfaceName = QStringLiteral("ServicoSolicitacaoWS");
// Array and element type names are referenced by the element registration, by RegisterArray and by
// every Array field. A typo breaks only the one link that uses it.
const QString kArrayOfMedicamentoDTO = QStringLiteral("ArrayOfMedicamentoDTO");
const QString kArrayOfItemPesquisaDTO = QStringLiteral("ArrayOfItemPesquisaDTO");
const QString kMedicamentoDTO = QStringLiteral("MedicamentoDTO");
const QString kItemPesquisaDTO = QStringLiteral("ItemPesquisaDTO");

// Stand-in until the installation names the service's real namespace.
const QString kNamespacePadrao = QStringLiteral("urn:ServicoSolicitacaoWS");

// Reads a value of [ServicoAutorizacao] with surrounding blanks removed, so a value made only of
// blanks counts as empty.
QString setting(const char *key, const QString &defaultValue = QString())
{
    return sys::Installation()
        .ReadString(QLatin1String(kSecaoServicoAutorizacao), QLatin1String(key), defaultValue)
        .trimmed();
}

// The prescription item every request and answer carries, and its array.
void registerMedicamento(const QString &ns)
{
    using soap::ClassBuilder;
    // The quoted names are the wire names. The C++ member each one maps to is given beside it.
    ClassBuilder<MedicamentoDTO>(kMedicamentoDTO, ns)
        .String("coCodigoBarra", &MedicamentoDTO::coCodigoBarra)
        .String("dsUnidApresentacao", &MedicamentoDTO::dsUnidApresentacao)
        .String("inAutorizacaoEstorno", &MedicamentoDTO::inAutorizacaoEstorno)
        .String("inAutorizacaoMedicamento", &MedicamentoDTO::inAutorizacaoMedicamento)
        .Double("qtAutorizada", &MedicamentoDTO::qtAutorizada)
        .Double("qtDevolvida", &MedicamentoDTO::qtDevolvida)
        .Double("qtEstornada", &MedicamentoDTO::qtEstornada)
        .Double("qtPrescrita", &MedicamentoDTO::qtPrescrita)
        .Double("qtSolicitada", &MedicamentoDTO::qtSolicitada)
        .String("statusTransacao", &MedicamentoDTO::statusTransacao)
        .Double("vlPrecoSubsidiadoMS", &MedicamentoDTO::vlPrecoSubsidiadoMS)
        .Double("vlPrecoSubsidiadoPaciente", &MedicamentoDTO::vlPrecoSubsidiadoPaciente)
        .Double("vlPrecoSubsidiadoPacientePosEstorno",
            &MedicamentoDTO::vlPrecoSubsidiadoPacientePosEstorno)
        .Double("vlPrecoVenda", &MedicamentoDTO::vlPrecoVenda)
        .Double("vlrSubsidiadoMSPosEstorno", &MedicamentoDTO::vlrSubsidiadoMSPosEstorno)
        .Double("vlrTotalVendaPosEstorno", &MedicamentoDTO::vlrTotalVendaPosEstorno)
        .Register();
    // The array type is recorded after its element class and before any class that holds it.
    soap::RemClassRegistry().RegisterArray({kArrayOfMedicamentoDTO, ns, kMedicamentoDTO});
}

// The request of an authorisation, the pharmacy's credentials and the
// answer.
void registerSolicitacao(const QString &ns)
{
    using soap::ClassBuilder;
    ClassBuilder<SolicitacaoDTO>(QStringLiteral("SolicitacaoDTO"), ns)
        .Array("arrMedicamentoDTO", &SolicitacaoDTO::arrMedicamentoDTO, kArrayOfMedicamentoDTO,
            kMedicamentoDTO)
        .String("coSolicitacaoFarmacia", &SolicitacaoDTO::coSolicitacaoFarmacia)
        .String("dnaEstacao", &SolicitacaoDTO::dnaEstacao)
        .DateTime("dtEmissaoReceita", &SolicitacaoDTO::dtEmissaoReceita)
        .String("nuCnpj", &SolicitacaoDTO::nuCnpj)
        .String("nuCpf", &SolicitacaoDTO::nuCpf)
        .String("nuCrm", &SolicitacaoDTO::nuCrm)
        .String("sgUfCrm", &SolicitacaoDTO::sgUfCrm)
        .Register();

    ClassBuilder<UsuarioDTO>(QStringLiteral("UsuarioDTO"), ns)
        .String("senhaFarmacia", &UsuarioDTO::senhaFarmacia)
        .String("senhaVendedor", &UsuarioDTO::senhaVendedor)
        .String("usuarioFarmacia", &UsuarioDTO::usuarioFarmacia)
        .String("usuarioVendedor", &UsuarioDTO::usuarioVendedor)
        .Register();

    // Registers no fields of its own. It takes over UsuarioDTO's four fields, so it must follow
    // UsuarioDTO.
    ClassBuilder<UsuarioFarmaciaDTO>(QStringLiteral("UsuarioFarmaciaDTO"), ns)
        .Inherit(QStringLiteral("UsuarioDTO"))
        .Register();

    // The answer to executarSolicitacao.
    ClassBuilder<AutorizacaoDTO>(QStringLiteral("AutorizacaoDTO"), ns)
        .Array("arrMedicamentoDTO", &AutorizacaoDTO::arrMedicamentoDTO, kArrayOfMedicamentoDTO,
            kMedicamentoDTO)
        .String("coSolicitacaoFarmacia", &AutorizacaoDTO::coSolicitacaoFarmacia)
        .String("descMensagemErro", &AutorizacaoDTO::descMensagemErro)
        .String("inAutorizacaoSolicitacao", &AutorizacaoDTO::inAutorizacaoSolicitacao)
        .String("noPessoa", &AutorizacaoDTO::noPessoa)
        .String("nuAutorizacao", &AutorizacaoDTO::nuAutorizacao)
        .Register();
}

// The confirmation of an authorisation and of its receipt, and their
// answers.
void registerConfirmacoes(const QString &ns)
{
    using soap::ClassBuilder;
    ClassBuilder<ConfirmacaoDTO>(QStringLiteral("ConfirmacaoDTO"), ns)
        .String("coSolicitacaoFarmacia", &ConfirmacaoDTO::coSolicitacaoFarmacia)
        .String("descMensagem", &ConfirmacaoDTO::descMensagem)
        .String("nuAutorizacao", &ConfirmacaoDTO::nuAutorizacao)
        .String("nuCupomFiscal", &ConfirmacaoDTO::nuCupomFiscal)
        .Register();

    ClassBuilder<ConfirmacaoAutorizacaoDTO>(QStringLiteral("ConfirmacaoAutorizacaoDTO"), ns)
        .Array("arrMedicamentoDTO", &ConfirmacaoAutorizacaoDTO::arrMedicamentoDTO,
            kArrayOfMedicamentoDTO, kMedicamentoDTO)
        .String("coSolicitacaoFarmacia", &ConfirmacaoAutorizacaoDTO::coSolicitacaoFarmacia)
        .String("descMensagemErro", &ConfirmacaoAutorizacaoDTO::descMensagemErro)
        .String("inAutorizacaoSolicitacao", &ConfirmacaoAutorizacaoDTO::inAutorizacaoSolicitacao)
        .String("noPessoa", &ConfirmacaoAutorizacaoDTO::noPessoa)
        .String("nuAutorizacao", &ConfirmacaoAutorizacaoDTO::nuAutorizacao)
        .String("nuCupomFiscal", &ConfirmacaoAutorizacaoDTO::nuCupomFiscal)
        .String("statusConfirmacao", &ConfirmacaoAutorizacaoDTO::statusConfirmacao)
        .Register();

    // The receipt request. Its items can be the very array objects of a confirmation answer, since
    // array elements are shared.
    ClassBuilder<RecebimentoDTO>(QStringLiteral("RecebimentoDTO"), ns)
        .Array("arrMedicamentoDTO", &RecebimentoDTO::arrMedicamentoDTO, kArrayOfMedicamentoDTO,
            kMedicamentoDTO)
        .String("nuAutorizacao", &RecebimentoDTO::nuAutorizacao)
        .String("nuCupomFiscal", &RecebimentoDTO::nuCupomFiscal)
        .Register();

    ClassBuilder<ConfirmacaoRecebimentoDTO>(QStringLiteral("ConfirmacaoRecebimentoDTO"), ns)
        .Array("arrMedicamentoDTO", &ConfirmacaoRecebimentoDTO::arrMedicamentoDTO,
            kArrayOfMedicamentoDTO, kMedicamentoDTO)
        .String("codigoRetorno", &ConfirmacaoRecebimentoDTO::codigoRetorno)
        .String("cupomVinculado", &ConfirmacaoRecebimentoDTO::cupomVinculado)
        .String("mensagemRetorno", &ConfirmacaoRecebimentoDTO::mensagemRetorno)
        .String("nuAutorizacao", &ConfirmacaoRecebimentoDTO::nuAutorizacao)
        .String("statusRecebimento", &ConfirmacaoRecebimentoDTO::statusRecebimento)
        .Register();
}

// The search of past authorisations: the query, one found item (and its
// array) and the answer.
void registerPesquisa(const QString &ns)
{
    using soap::ClassBuilder;
    ClassBuilder<PesquisaDTO>(QStringLiteral("PesquisaDTO"), ns)
        .DateTime("dataFim", &PesquisaDTO::dataFim)
        .DateTime("dataInicio", &PesquisaDTO::dataInicio)
        .String("nuCnpj", &PesquisaDTO::nuCnpj)
        .String("nuCnpjMatriz", &PesquisaDTO::nuCnpjMatriz)
        .Int("numeroPagina", &PesquisaDTO::numeroPagina)
        .String("statusTransacao", &PesquisaDTO::statusTransacao)
        .Register();

    // ItemPesquisaDTO and then its array must both exist before RetornoPesquisaDTO declares
    // arrItemPesquisaDTO.
    ClassBuilder<ItemPesquisaDTO>(kItemPesquisaDTO, ns)
        .Array("arrMedicamentoDTO", &ItemPesquisaDTO::arrMedicamentoDTO, kArrayOfMedicamentoDTO,
            kMedicamentoDTO)
        .String("coSolicitacaoFarmacia", &ItemPesquisaDTO::coSolicitacaoFarmacia)
        .DateTime("dtAutorizacao", &ItemPesquisaDTO::dtAutorizacao)
        .DateTime("dtRecebimento", &ItemPesquisaDTO::dtRecebimento)
        .DateTime("dtSolicitacao", &ItemPesquisaDTO::dtSolicitacao)
        .String("nuAutorizacao", &ItemPesquisaDTO::nuAutorizacao)
        .String("nuCpf", &ItemPesquisaDTO::nuCpf)
        .String("nuCrm", &ItemPesquisaDTO::nuCrm)
        .String("nuCupomFiscal", &ItemPesquisaDTO::nuCupomFiscal)
        .String("sgUfCrm", &ItemPesquisaDTO::sgUfCrm)
        .Register();
    soap::RemClassRegistry().RegisterArray({kArrayOfItemPesquisaDTO, ns, kItemPesquisaDTO});

    ClassBuilder<RetornoPesquisaDTO>(QStringLiteral("RetornoPesquisaDTO"), ns)
        .Array("arrItemPesquisaDTO", &RetornoPesquisaDTO::arrItemPesquisaDTO,
            kArrayOfItemPesquisaDTO, kItemPesquisaDTO)
        .String("codigoRetorno", &RetornoPesquisaDTO::codigoRetorno)
        .DateTime("dataFim", &RetornoPesquisaDTO::dataFim)
        .DateTime("dataInicio", &RetornoPesquisaDTO::dataInicio)
        .String("mensagemRetorno", &RetornoPesquisaDTO::mensagemRetorno)
        .String("nuCnpj", &RetornoPesquisaDTO::nuCnpj)
        .String("nuCnpjMatriz", &RetornoPesquisaDTO::nuCnpjMatriz)
        .Int("numeroPagina", &RetornoPesquisaDTO::numeroPagina)
        .Int("quantidadePaginas", &RetornoPesquisaDTO::quantidadePaginas)
        .String("statusTransacao", &RetornoPesquisaDTO::statusTransacao)
        .Int("totalTransacoes", &RetornoPesquisaDTO::totalTransacoes)
        .Int("totalTransacoesPagina", &RetornoPesquisaDTO::totalTransacoesPagina)
        .Register();
}

// The reversal of an authorisation and its answer.
void registerEstorno(const QString &ns)
{
    using soap::ClassBuilder;
    ClassBuilder<EstornoDTO>(QStringLiteral("EstornoDTO"), ns)
        .Array("arrMedicamentoDTO", &EstornoDTO::arrMedicamentoDTO, kArrayOfMedicamentoDTO,
            kMedicamentoDTO)
        .String("nuAutorizacao", &EstornoDTO::nuAutorizacao)
        .String("nuCnpj", &EstornoDTO::nuCnpj)
        .Register();

    ClassBuilder<ConfirmacaoEstornoDTO>(QStringLiteral("ConfirmacaoEstornoDTO"), ns)
        .Array("arrMedicamentoDTO", &ConfirmacaoEstornoDTO::arrMedicamentoDTO,
            kArrayOfMedicamentoDTO, kMedicamentoDTO)
        .String("descMensagemErro", &ConfirmacaoEstornoDTO::descMensagemErro)
        .String("inSituacaoEstorno", &ConfirmacaoEstornoDTO::inSituacaoEstorno)
        .String("nuEstorno", &ConfirmacaoEstornoDTO::nuEstorno)
        .Register();
}

// In this order: a class that takes over another's fields, or holds an
// array of another, comes after it.
void registerClasses(const QString &ns)
{
    // Medicamento comes first because the later groups hold its array.
    registerMedicamento(ns);
    registerSolicitacao(ns);
    registerConfirmacoes(ns);
    registerPesquisa(ns);
    registerEstorno(ns);
}

void registerInterface(const QString &ns)
{
    soap::InterfaceInfo intf;
    intf.name = kInterfaceName;
    intf.guid = QLatin1String(ServicoSolicitacaoWS::IID);
    intf.nameSpace = ns;
    intf.wsdlEncoding = QStringLiteral("UTF-8");
    intf.soapAction = QString(); // the empty default SOAPAction
    const QString usuario = QStringLiteral("UsuarioFarmaciaDTO");
    // Captures intf by reference. Every operation gets the same two parameters, in0 with the given
    // request type and in1 as UsuarioFarmaciaDTO, and names its answer type.
    const auto op = [&](const char *name, const char *request, const char *answer) {
        intf.operations.push_back({QLatin1String(name),
            {{QStringLiteral("in0"), QLatin1String(request)}, {QStringLiteral("in1"), usuario}},
            QLatin1String(answer)});
    };
    op("executarSolicitacao", "SolicitacaoDTO", "AutorizacaoDTO");
    op("confirmarAutorizacao", "ConfirmacaoDTO", "ConfirmacaoAutorizacaoDTO");
    op("confirmarRecebimento", "RecebimentoDTO", "ConfirmacaoRecebimentoDTO");
    op("pesquisarAutorizacoes", "PesquisaDTO", "RetornoPesquisaDTO");
    op("executarEstorno", "EstornoDTO", "ConfirmacaoEstornoDTO");
    // intf is moved into the registry and must not be used after this line.
    soap::InvRegistry().RegisterInterface(std::move(intf));
}

// Holds the client component through a QPointer. If that component is destroyed, m_rio reads as
// null and each call throws instead of touching freed memory.
class ServicoSolicitacaoWSProxy final : public ServicoSolicitacaoWS
{
public:
    explicit ServicoSolicitacaoWSProxy(soap::THTTPRIO *rio)
        : m_rio(rio)
    { }

    std::unique_ptr<AutorizacaoDTO> executarSolicitacao(
        const SolicitacaoDTO &in0, const UsuarioFarmaciaDTO &in1) override
    {
        return call<AutorizacaoDTO>("executarSolicitacao", in0, in1);
    }
    std::unique_ptr<ConfirmacaoAutorizacaoDTO> confirmarAutorizacao(
        const ConfirmacaoDTO &in0, const UsuarioFarmaciaDTO &in1) override
    {
        return call<ConfirmacaoAutorizacaoDTO>("confirmarAutorizacao", in0, in1);
    }
    std::unique_ptr<ConfirmacaoRecebimentoDTO> confirmarRecebimento(
        const RecebimentoDTO &in0, const UsuarioFarmaciaDTO &in1) override
    {
        return call<ConfirmacaoRecebimentoDTO>("confirmarRecebimento", in0, in1);
    }
    std::unique_ptr<RetornoPesquisaDTO> pesquisarAutorizacoes(
        const PesquisaDTO &in0, const UsuarioFarmaciaDTO &in1) override
    {
        return call<RetornoPesquisaDTO>("pesquisarAutorizacoes", in0, in1);
    }
    std::unique_ptr<ConfirmacaoEstornoDTO> executarEstorno(
        const EstornoDTO &in0, const UsuarioFarmaciaDTO &in1) override
    {
        return call<ConfirmacaoEstornoDTO>("executarEstorno", in0, in1);
    }

private:
    // Invokes the operation with its two parameters by name. It then checks that the answer really
    // is the class expected for the operation. On a mismatch the exception leaves while answer
    // still owns the object, so it is freed.
    template <class Answer>
    std::unique_ptr<Answer> call(
        const char *operation, const soap::TRemotable &in0, const soap::TRemotable &in1)
    {
        if (!m_rio)
            throw sys::Exception(
                QStringLiteral("O cliente do serviço de autorização não está disponível."));
        std::unique_ptr<soap::TRemotable> answer
            = m_rio->Invoke(kInterfaceName, QLatin1String(operation),
                {{QStringLiteral("in0"), &in0}, {QStringLiteral("in1"), &in1}});
        auto *typed = dynamic_cast<Answer *>(answer.get());
        if (!typed)
            throw sys::Exception(QStringLiteral("Resposta inesperada do serviço para %1.")
                                     .arg(QLatin1String(operation)));
        // Ownership passes from answer to the typed pointer. Releasing first keeps the object from
        // being freed twice.
        answer.release();
        return std::unique_ptr<Answer>(typed);
    }

    QPointer<soap::THTTPRIO> m_rio;
};

} // namespace

// An empty or blank setting falls back to the default namespace.
QString ServicoSolicitacaoWSNamespace()
{
    const QString ns = setting(kChaveNamespace);
    return ns.isEmpty() ? kNamespacePadrao : ns;
}

void RegisterServicoSolicitacaoWS()
{
    // std::call_once runs the lambda once even when several threads call at the same time. If the
    // lambda throws, the flag stays unset and the next call tries again. The namespace is read
    // only at that first run, so later changes to the setting do not reach the registry.
    static std::once_flag once;
    std::call_once(once, [] {
        const QString ns = ServicoSolicitacaoWSNamespace();
        registerInterface(ns);
        registerClasses(ns);
    });
}

// The null check comes before registration, so a null component registers nothing. Registering
// here covers callers that run before main has done it. Later calls cost only the once-flag check.
std::shared_ptr<ServicoSolicitacaoWS> GetServicoSolicitacaoWS(soap::THTTPRIO *HR1)
{
    if (!HR1)
        throw sys::Exception(
            QStringLiteral("O cliente do serviço de autorização não está disponível."));
    RegisterServicoSolicitacaoWS();
    return std::make_shared<ServicoSolicitacaoWSProxy>(HR1);
}

// For example, empty and empty give HostHomologacao40, "Produção" and "3.3" give HostProducao33,
// while "producao" or "4" give an empty key.
QString ChaveHostServico(const QString &ambiente, const QString &versaoWS)
{
    // Exact comparisons: accents, case and blanks count.
    const bool teste = ambiente.isEmpty() || ambiente == QStringLiteral("Homologação");
    const bool producao = ambiente == QStringLiteral("Produção");
    const bool v40 = versaoWS.isEmpty() || versaoWS == QStringLiteral("4.0");
    const bool v33 = versaoWS == QStringLiteral("3.3");
    // Either part unrecognised means no key at all, never a partial one.
    if ((!teste && !producao) || (!v40 && !v33))
        return {};
    return (teste ? QStringLiteral("HostHomologacao") : QStringLiteral("HostProducao"))
        + (v40 ? QStringLiteral("40") : QStringLiteral("33"));
}

QString MensagemServicoNaoConfigurado(const QString &ambiente, const QString &versaoWS)
{
    const QString chave = ChaveHostServico(ambiente, versaoWS);
    // For an unknown environment or version, the message quotes both values as given, since there
    // is no key to name.
    if (chave.isEmpty())
        return QStringLiteral("O endereço do serviço de autorização não está configurado: o "
                              "Ambiente \"%1\" ou a Versão do WebService \"%2\" das "
                              "configurações não é reconhecido. Nada foi enviado.")
            .arg(ambiente, versaoWS);
    return sys::NotConfiguredText(QStringLiteral("O endereço do serviço de autorização"),
               QLatin1String(kSecaoServicoAutorizacao), chave)
        + QStringLiteral(" Nada foi enviado.");
}

// The host is read only from HostHomologacao33, whatever the environment or version. The endpoint
// setting names that same key.
void ConfigureHR1(soap::THTTPRIO &HR1)
{
    HR1.SetService(QLatin1String(kServicoSolicitacaoWSService));
    HR1.SetPort(QLatin1String(kServicoSolicitacaoWSPort));
    const QString host = setting(kChaveHostHomologacao33);
    HR1.SetEndpointSetting(
        QLatin1String(kSecaoServicoAutorizacao), QLatin1String(kChaveHostHomologacao33));
    // With no host configured the WSDL location is left empty rather than built around a blank
    // host.
    HR1.SetWSDLLocation(host.isEmpty()
            ? QString()
            : QStringLiteral("https://%1:9443/farmaciahomologa/services/ServicoSolicitacaoWS?wsdl")
                  .arg(host));

    HR1.HTTPWebNode.UseUTF8InHeader = true;
    const auto &ini = sys::Installation();
    const QString section = QLatin1String(kSecaoServicoAutorizacao);
    const int connectSeconds = ini.ReadInteger(section, QLatin1String(kChaveTempoConexao), 20);
    const int totalSeconds = ini.ReadInteger(section, QLatin1String(kChaveTempoLimite), 60);
    // Seconds become milliseconds. A zero or negative setting falls back to the default, so
    // TempoConexao=0 gives 20000 and TempoConexao=15 gives 15000.
    HR1.HTTPWebNode.ConnectTimeout = (connectSeconds > 0 ? connectSeconds : 20) * 1000;
    HR1.HTTPWebNode.ReceiveTimeout = (totalSeconds > 0 ? totalSeconds : 60) * 1000;
    const QString caFile = setting(kChaveArquivoCA);
    // A relative CA path is resolved against the program folder, and an absolute one is kept as it
    // is. An empty setting leaves CaFile empty.
    HR1.HTTPWebNode.CaFile
        = caFile.isEmpty() ? QString() : QDir(sys::ProgramFolder()).absoluteFilePath(caFile);
}
