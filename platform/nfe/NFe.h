#pragma once
// The NFC-e component: its configuration, the list of notes, and the
// operations on them (XML, access key, signature, schema validation, QR
// code, the synchronous authorisation request to the state's service, the
// authorised note's file) in layouts 3.10 and 4.00. Every failure is an
// ENFeException with a Portuguese message; a rejection by the authority is
// not a failure: it is the status (cStat) of the send.
#include "platform/nfe/NFeDados.h"
#include "platform/nfe/NFeTypes.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace nfe {

class TCertificado;
class TDANFCe;
class TNFe;
enum class TServico;

struct TGeralConf
{
    TpcnModeloDF ModeloDF = moNFe;
    TpcnVersaoDF VersaoDF = ve400;
    TpcnTipoEmissao FormaEmissao = teNormal;
    QString IdCSC;
    QString CSC;
    // Form of each schema message in ErroValidacao: %DESCRICAO% is the
    // element's path, %MSG% the message.
    QString FormatoAlerta = QStringLiteral("TAG:%DESCRICAO% - %MSG%");
    // Checks the signature just made before the note is used.
    bool ValidarDigest = true;
    // Saves each signed note into Arquivos.PathSalvar.
    bool Salvar = false;
};

struct TArquivosConf
{
    QString PathSchemas; // folder of the schema files (or of "v4.00"/"v3.10" subfolders)
    QString PathSalvar; // the component's own save folder (service messages)
    QString PathNFe; // notes: working files here, authorised notes below
    QString PathEvento;
    QString PathInu;
    // Month folders (YYYYMM) under PathSalvar for the saved messages. The
    // authorised notes are never put in month folders by the component:
    // they are filed by month by the program itself.
    bool SepararPorMes = false;
    // The authorised notes go into the subfolder "NFCe" (model 65) or "NFe"
    // (model 55) of PathNFe.
    bool AdicionarLiteral = false;
    // Month folders follow the note's issue date instead of today's.
    bool EmissaoPathNFe = false;
    QString OrdenacaoPath;
};

struct TWebServicesConf
{
    TpcnTipoAmbiente Ambiente = taHomologacao;
    QString UF = QStringLiteral("SP");
    // Saves the SOAP request and answer of each send into PathSalvar.
    bool Salvar = false;
    // Milliseconds to wait before asking for the result of a batch the
    // service took for later processing; then Tentativas tries every
    // IntervaloTentativas milliseconds.
    int AguardarConsultaRet = 0;
    bool AjustaAguardaConsultaRet = false;
    int Tentativas = 5;
    int IntervaloTentativas = 1000;
    // Line-break mark inside the service's texts.
    QString QuebradeLinha = QStringLiteral("|");
    // Time allowed for each request, milliseconds.
    int TimeOut = 90000;
    // Installation settings (tramela.ini, section "NFCe", keys "HostServico"
    // and "ArquivoCA"): another scheme://host:port for every service address,
    // and a PEM file of CAs trusted besides the system's.
    QString HostServico;
    QString ArquivoCA;
};

struct TCertificadosConf
{
    QString NumeroSerie;
    QString Senha;
    // Folder of the certificate store; empty: "Certificados" beside the program.
    QString PastaCertificados;
};

struct TRespTecConf
{
    int IdCSRT = 0;
    QString CSRT;
};

struct TConfiguracoes
{
    TGeralConf Geral;
    TArquivosConf Arquivos;
    TWebServicesConf WebServices;
    TCertificadosConf Certificados;
    TRespTecConf RespTec;
};

// One note of the list.
class TNotaFiscal
{
public:
    explicit TNotaFiscal(TNFe *owner);

    TNFeDados NFe;
    // Readable schema errors of the last Validar, one per line (empty: valid).
    QString ErroValidacao;

    // Builds the note's XML (unsigned), choosing cNF and the key first.
    QByteArray GerarXML();
    // Signs the note with the configured certificate and, for an NFC-e, adds
    // the QR code (infNFeSupl).
    void Assinar();
    // Validates the note (signed, when it was) against the schemas in
    // Arquivos.PathSchemas; throws when invalid, ErroValidacao holding why.
    void Validar();

    // The 44-digit key (empty before the XML was made).
    QString Chave() const;
    bool Assinada() const { return !m_xmlAssinado.isEmpty(); }
    // The signed NFe element.
    QByteArray XMLAssinado() const { return m_xmlAssinado; }
    // The authorised note (nfeProc), once the authority authorised it.
    QByteArray XMLAutorizado() const { return m_xmlAutorizado; }
    // The file the authorised note was saved to (empty when it could not
    // be written).
    QString NomeArq() const { return m_nomeArq; }
    // Authorised (status 100 or 150).
    bool Confirmada() const;
    // The note authorised by a protocol learnt apart from its send (a query
    // of its situation): its protocol data and its authorised XML.
    void Autorizar(const TProcNFe &protocolo, const QByteArray &xmlAutorizado);

private:
    friend class TNFe;
    TNFe *m_owner;
    QByteArray m_xmlAssinado;
    QByteArray m_xmlAutorizado;
    QString m_nomeArq;
};

class TNotasFiscais
{
public:
    explicit TNotasFiscais(TNFe *owner)
        : m_owner(owner)
    { }

    void Clear();
    // Appends a note with the component's defaults (model, layout,
    // environment, emission type) and returns it.
    TNotaFiscal &Add();
    int Count() const { return int(m_items.size()); }
    TNotaFiscal &Items(int index);
    TNotaFiscal &operator[](int index) { return Items(index); }

    void GerarNFe();
    void Assinar();
    void Validar();
    // Through the component's DANFE: the PDF of every note into its
    // PathPDF, or the printout on its printer.
    void ImprimirPDF();
    void Imprimir();

private:
    TNFe *m_owner;
    std::vector<std::unique_ptr<TNotaFiscal>> m_items;
};

// The authorised note (nfeProc, with the XML declaration) made of the signed
// note as it was sent and the authority's protocol (protNFe) in layout
// `versao` ("4.00", "3.10").
QByteArray MontarNFeProc(
    const QByteArray &xmlAssinado, const QByteArray &protNFe, const QString &versao);

// Result of the last send.
struct TEnviarRet
{
    int cStat = 0; // the note's status (the batch's when no note came back)
    QString xMotivo;
    int cStatLote = 0; // the batch's own status (104 processed, 103 received, ...)
    QString xMotivoLote;
    QString Recibo; // nRec of a batch taken for later processing
    QString verAplic;
    QDateTime dhRecbto;
    QString Protocolo; // nProt of the (first) note
    QByteArray EnvioWS; // the SOAP request sent
    QByteArray RetornoWS; // the service's answer, as received
    QString URL;
    // Files of the send that could not be written after the authority
    // answered (the answer and the authorised note), with their reasons;
    // the send itself stands.
    QStringList FalhasGravacao;
};

// Result of the last protocol query (the situation of one note).
struct TConsultaRet
{
    QString chNFe; // the key asked for
    int cStat = 0; // 100/150 authorised, 217 unknown to the authority, ...
    QString xMotivo;
    QString Protocolo; // nProt when the authority holds the note's protocol
    TProcNFe procNFe; // that protocol
    QByteArray protNFe; // the protNFe element, standalone
    QByteArray EnvioWS;
    QByteArray RetornoWS;
    QString URL;
};

// Result of the last receipt query (the result of a batch taken for later
// processing, asked for one of its notes): cStat 104 processed, 105 still
// processing, 106 receipt not found; procNFe the note's protocol in the
// result (cStat 0: none).
struct TConsultaReciboRet : TConsultaRet
{
    QString nRec; // the receipt asked for
};

struct TWebServices
{
    TEnviarRet Enviar;
    TConsultaRet Consulta;
    TConsultaReciboRet ConsultaRecibo;
};

// The certificate picker of the component.
class TSSL
{
public:
    explicit TSSL(TNFe *owner)
        : m_owner(owner)
    { }
    // Lists the store's certificates (read with Certificados.Senha) and
    // returns the chosen serial number, or "" when cancelled.
    QString SelecionarCertificado();

private:
    TNFe *m_owner;
};

class TNFe : public QObject
{
    Q_OBJECT
public:
    explicit TNFe(QObject *parent = nullptr);
    ~TNFe() override;

    TConfiguracoes Configuracoes;
    TNotasFiscais NotasFiscais;
    TWebServices WebServices;
    TSSL SSL;
    // The receipt printer used by Imprimir/ImprimirPDF and by Enviar's print flag.
    TDANFCe *DANFE = nullptr;

    // Sends the notes in batch `lote` (digits) to the authoriser of
    // WebServices.UF, in WebServices.Ambiente: signs and validates notes
    // not yet signed, writes the working files, fills each note's protocol
    // (NFe.procNFe) and saves the authorised notes. `imprimir` prints the
    // authorised notes' DANFE; `zip` sends the batch compressed (4.00).
    // Returns true when every note was authorised. Throws ENFeException
    // when there is no valid answer (the service's fault included).
    //
    // When the request was written but no answer came (time-out, connection
    // closed), the authority may have authorised the notes: each note's
    // situation is then asked once (Consultar), and a note found authorised
    // is taken as the send's answer. Otherwise the send's error is thrown.
    bool Enviar(const QString &lote, bool imprimir = true, bool sincrono = false, bool zip = false);

    // Called by Enviar with the receipt (nRec) of a batch the authority
    // took for later processing, as soon as it is known and before its
    // result is asked for: until that result is learnt the receipt is the
    // one way to ask for it. Must not throw.
    std::function<void(const QString &recibo)> AoReceberRecibo;

    // Asks the authority of WebServices.UF, in WebServices.Ambiente, for the
    // situation of the note with access key `chave` (its protocol-query
    // service); the answer is in WebServices.Consulta. Returns true when the
    // note is authorised. Throws ENFeException when there is no valid answer.
    bool Consultar(const QString &chave);

    // Asks the authority of WebServices.UF, in WebServices.Ambiente, once
    // for the result of the batch of receipt `recibo` (its receipt-query
    // service), and looks in it for the protocol of the note with access
    // key `chave`; the answer is in WebServices.ConsultaRecibo. Returns true
    // when that note is authorised. Throws ENFeException when there is no
    // valid answer.
    bool ConsultarRecibo(const QString &recibo, const QString &chave);

    // The configured certificate (loaded once per serial number and password).
    std::shared_ptr<TCertificado> Certificado();

    // Folder of the authorised notes (PathNFe plus the model's literal).
    QString PathNFeAutorizadas() const;
    // A configured folder with "\" made "/" and no trailing separator.
    static QString Pasta(const QString &path);

private:
    void saveMessage(const QString &name, const QByteArray &data);
    QByteArray soap(const QString &ns, const QByteArray &body, bool zip, int cUF) const;

    // One send of a batch, and the steps of Enviar in their order.
    struct Envio;
    // Checks the batch and signs and validates its notes.
    Envio preparaEnvio(const QString &lote, bool sincrono, bool zip);
    // The batch's message, its notes and itself written as working files.
    QByteArray gravaLote(Envio &envio, bool sincrono);
    // Posts the batch; a lost answer is made up for by asking for each note.
    void enviaLote(Envio &envio, const QByteArray &envi, bool zip);
    bool consultaPorChave(Envio &envio, const QString &erro);
    // The result of a batch taken for later processing, asked for by its receipt.
    void consultaRecibo(Envio &envio);
    bool registraProtocolos(const Envio &envio);
    // One query of the authority of WebServices.UF: posts `cons` to its
    // service `servico`, keeps what went and what came back as the working
    // files `id` + `pedido` and `id` + `resposta`, reads the answer's
    // `elemento` into `ret` and takes from it the protocol of the note of
    // access key `chave`. True when that note is authorised.
    bool consulta(TConsultaRet &ret, TServico servico, const QByteArray &cons, const QString &id,
        const char *pedido, const char *resposta, const char *elemento, const QString &chave);

    std::shared_ptr<TCertificado> m_certificado;
    QString m_certificadoChave;
};

} // namespace nfe
