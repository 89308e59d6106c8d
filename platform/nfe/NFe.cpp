/*
 * Builds, signs and validates NFC-e notes, then sends them in batches to the tax authority's SOAP
 * services and reads the answers into the notes and into WebServices. GerarXML fills the access
 * key and the emission fields and must run before Assinar, which signs the note, adds the QR-code
 * supplement after signing and resets any earlier authorisation. TNFe::Enviar runs its steps in a
 * fixed order: preparaEnvio signs and validates, gravaLote builds and files the batch, and
 * enviaLote posts it. When the batch is taken for later processing, consultaRecibo then polls for
 * the result, and registraProtocolos finally stores each note's protocol and files the authorised
 * ones. When the answer cannot be had, consultaPorChave asks for each note by its key, so an
 * authorised note is not issued twice. The certificate is cached in TNFe and reloaded only when
 * its serial number, password or folder changes.
 */
#include "platform/nfe/NFe.h"

#include "platform/nfe/Assinatura.h"
#include "platform/nfe/CertStore.h"
#include "platform/nfe/ChaveAcesso.h"
#include "platform/nfe/DANFCe.h"
#include "platform/nfe/NFeXml.h"
#include "platform/nfe/QRCode.h"
#include "platform/nfe/SefazHttp.h"
#include "platform/nfe/Servicos.h"
#include "platform/nfe/Validacao.h"
#include "platform/nfe/XmlElemento.h"
#include "platform/sys/DurableFile.h"
#include "platform/sys/Installation.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/ui/WaitCursor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <memory>
#include <zlib.h>

namespace nfe {

namespace {

// Prefixed only to whole documents written to disk or sent. The signed note and the answer
// elements are kept without it so they can be nested inside enviNFe and nfeProc.
const QByteArray kXmlDecl = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");

// The escape replaces &, <, > and the double quote, which is enough for XML text content. For
// example, a QR-code URL "a=1&b=2" becomes "a=1&amp;b=2".
QByteArray escapeXml(const QString &text)
{
    return text.toHtmlEscaped().toUtf8();
}

// The file whole or not at all, with the system's true reason on failure
// (a full disk is "disco cheio", not a missing file).
void writeFile(const QString &path, const QByteArray &data)
{
    // The folders are created first. Every I/O failure comes out as ENFeException, so callers need
    // to catch only that type to treat a write as optional.
    try {
        sys::MakeFolders(QFileInfo(path).absolutePath());
        sys::WriteFileDurably(path, data);
    } catch (const sys::EInOutError &e) {
        throw ENFeException(sys::MessageOf(e));
    }
}

// --- reading the service's answers (namespace prefixes ignored) ---

struct XmlDoc
{
    xmlDocPtr doc = nullptr;
    explicit XmlDoc(const QByteArray &data)
    {
        // The library setup is called before every parse, so a parse never depends on some other
        // code having run first.
        InicializarXmlSec();
        // XML_PARSE_NONET forbids fetching external entities over the network, and the other two
        // flags keep libxml from printing diagnostics. A body that does not parse leaves doc null,
        // so root() returns null.
        doc = xmlReadMemory(data.constData(), data.size(), nullptr, "UTF-8",
            XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    }
    ~XmlDoc()
    {
        if (doc)
            xmlFreeDoc(doc);
    }
    xmlNodePtr root() const { return doc ? xmlDocGetRootElement(doc) : nullptr; }
};

// libxml keeps the prefix out of node->name, so "soap12:Fault" and "Fault" both match "Fault".
bool named(xmlNodePtr node, const char *name)
{
    return node && node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, BAD_CAST name) == 0;
}

// Searches depth-first in document order and returns the first match below `node`. The node itself
// is never tested, which is why lerResposta checks the root separately.
xmlNodePtr findDescendant(xmlNodePtr node, const char *name)
{
    for (xmlNodePtr child = node ? node->children : nullptr; child; child = child->next) {
        if (named(child, name))
            return child;
        if (xmlNodePtr found = findDescendant(child, name))
            return found;
    }
    return nullptr;
}

// Looks at direct children only, unlike findDescendant.
QList<xmlNodePtr> children(xmlNodePtr node, const char *name)
{
    QList<xmlNodePtr> list;
    for (xmlNodePtr child = node ? node->children : nullptr; child; child = child->next)
        if (named(child, name))
            list << child;
    return list;
}

// Returns the trimmed text of the first direct child with that name, including the text of its
// descendants. A missing child and an empty one both give an empty string.
QString childText(xmlNodePtr node, const char *name)
{
    for (xmlNodePtr child = node ? node->children : nullptr; child; child = child->next)
        if (named(child, name)) {
            xmlChar *content = xmlNodeGetContent(child);
            const QString text
                = QString::fromUtf8(reinterpret_cast<const char *>(content)).trimmed();
            xmlFree(content);
            return text;
        }
    return QString();
}

QString nodeText(xmlNodePtr node)
{
    if (!node)
        return QString();
    xmlChar *content = xmlNodeGetContent(node);
    // simplified() also collapses inner runs of whitespace, so a fault text spread over several
    // lines reads as one line.
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(content)).simplified();
    xmlFree(content);
    return text;
}

QDateTime parseDateTime(const QString &text)
{
    // Expects ISO 8601 text, with or without a UTC offset. Empty or malformed text gives an
    // invalid QDateTime, not an exception.
    return QDateTime::fromString(text, Qt::ISODate);
}

QByteArray gzip(const QByteArray &data)
{
    z_stream stream = {};
    // A windowBits of 15 + 16 makes zlib write a gzip header and trailer instead of the zlib
    // wrapper.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY)
        != Z_OK)
        throw ENFeException(QStringLiteral("Não foi possível compactar o lote da NFC-e."));
    // deflateBound plus a margin sizes the output so that a single Z_FINISH call can finish the
    // stream. Anything short of Z_STREAM_END is treated as a failure below.
    QByteArray out(int(deflateBound(&stream, uLong(data.size()))) + 32, Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    const int rc = deflate(&stream, Z_FINISH);
    // total_out is read before deflateEnd releases the stream.
    out.resize(int(stream.total_out));
    deflateEnd(&stream);
    if (rc != Z_STREAM_END)
        throw ENFeException(QStringLiteral("Não foi possível compactar o lote da NFC-e."));
    return out;
}

struct Protocolo
{
    // The parsed protocol fields. The raw protNFe in `xml` is what MontarNFeProc later puts next
    // to the signed note.
    TProcNFe dados;
    QByteArray xml; // protNFe element, standalone
};

// Covers the fields of both retEnviNFe and retConsReciNFe. tMed is in seconds (consultaRecibo
// multiplies it by 1000), and protocolos is empty when the answer carries none.
struct Resposta
{
    int cStat = 0;
    QString xMotivo;
    QString verAplic;
    QDateTime dhRecbto;
    QString nRec;
    int tMed = 0;
    QList<Protocolo> protocolos;
    QByteArray xml; // the answer element, standalone
};

// Reads retEnviNFe / retConsReciNFe out of a SOAP answer; throws on a fault
// or an answer without the expected element.
Resposta lerResposta(const TSefazHttpResposta &http, const char *elemento)
{
    XmlDoc doc(http.body);
    // A body that is not XML is reported with its HTTP status and at most its first 200 bytes.
    if (!doc.root()) {
        const QString snippet = QString::fromUtf8(http.body.left(200)).simplified();
        throw ENFeException(QStringLiteral("Resposta inválida do serviço da SEFAZ (HTTP %1)%2")
                                .arg(http.status)
                                .arg(snippet.isEmpty() ? QStringLiteral(": resposta vazia.")
                                                       : QStringLiteral(": ") + snippet));
    }
    // A fault is checked before the expected element. The SOAP 1.2 Reason/Text is tried first,
    // then the SOAP 1.1 faultstring, then the whole text of the fault.
    if (xmlNodePtr fault = findDescendant(doc.root(), "Fault")) {
        QString reason = nodeText(findDescendant(fault, "Text"));
        if (reason.isEmpty())
            reason = nodeText(findDescendant(fault, "faultstring"));
        if (reason.isEmpty())
            reason = nodeText(fault);
        throw ENFeException(
            QStringLiteral("O serviço da SEFAZ respondeu com uma falha: %1").arg(reason));
    }
    // Accepts the answer element whether it is the root or is wrapped in a SOAP envelope.
    xmlNodePtr ret
        = named(doc.root(), elemento) ? doc.root() : findDescendant(doc.root(), elemento);
    if (!ret)
        throw ENFeException(QStringLiteral(
            "Resposta inesperada do serviço da SEFAZ (HTTP %1): o retorno \"%2\" não veio.")
                                .arg(http.status)
                                .arg(QLatin1String(elemento)));
    Resposta r;
    r.xml = ElementoIsoladoXML(ret);
    bool ok = false;
    // cStat is the only mandatory field: a missing or non-numeric value throws. Every other field
    // just stays empty or zero.
    r.cStat = childText(ret, "cStat").toInt(&ok);
    if (!ok)
        throw ENFeException(QStringLiteral("Resposta da SEFAZ sem código de situação (cStat)."));
    r.xMotivo = childText(ret, "xMotivo");
    r.verAplic = childText(ret, "verAplic");
    r.dhRecbto = parseDateTime(childText(ret, "dhRecbto"));
    r.nRec = childText(ret, "nRec");
    // When infRec is present, its nRec replaces the top-level nRec read just above.
    if (xmlNodePtr infRec = findDescendant(ret, "infRec")) {
        r.nRec = childText(infRec, "nRec");
        r.tMed = childText(infRec, "tMed").toInt();
    }
    // Only protNFe elements directly under the answer are read. A protNFe without infProt is
    // skipped.
    for (xmlNodePtr prot : children(ret, "protNFe")) {
        xmlNodePtr inf = findDescendant(prot, "infProt");
        if (!inf)
            continue;
        Protocolo p;
        // Any tpAmb other than "1", including a missing one, is taken as homologação.
        p.dados.tpAmb = childText(inf, "tpAmb") == QLatin1String("1") ? taProducao : taHomologacao;
        p.dados.verAplic = childText(inf, "verAplic");
        p.dados.chNFe = childText(inf, "chNFe");
        p.dados.dhRecbto = parseDateTime(childText(inf, "dhRecbto"));
        p.dados.nProt = childText(inf, "nProt");
        p.dados.digVal = childText(inf, "digVal");
        // A missing or malformed cStat becomes 0, which autorizada never accepts.
        p.dados.cStat = childText(inf, "cStat").toInt();
        p.dados.xMotivo = childText(inf, "xMotivo");
        p.xml = ElementoIsoladoXML(prot);
        r.protocolos << p;
    }
    return r;
}

// The trust and time limits of every call to the authority's services.
TSefazHttpOpcoes opcoesHttp(const TWebServicesConf &conf)
{
    TSefazHttpOpcoes opcoes;
    opcoes.arquivoCA = conf.ArquivoCA;
    // The total timeout is at least 1000 ms, and the connect timeout is capped at 30000 ms and
    // never exceeds the total. For example, TimeOut 0 gives 1000/1000, 5000 gives 5000/5000, and
    // 60000 gives 60000/30000.
    opcoes.totalTimeoutMs = qMax(1000, conf.TimeOut);
    opcoes.connectTimeoutMs = qMin(30000, opcoes.totalTimeoutMs);
    return opcoes;
}

bool autorizada(int cStat)
{
    // Both codes count as authorised everywhere in this file: Confirmada, consulta and
    // registraProtocolos all rely on this.
    return cStat == 100 || cStat == 150;
}

// The query of the result of the batch of receipt `nRec`.
QByteArray consReciNFe(const QString &versao, TpcnTipoAmbiente ambiente, const QString &nRec)
{
    // The nRec text goes into the query as it stands. ConsultarRecibo checks it for digits first,
    // while Enviar takes it straight from the authority's answer.
    return "<consReciNFe xmlns=\"" + QByteArray(kNFeNamespace) + "\" versao=\"" + versao.toLatin1()
        + "\"><tpAmb>" + QByteArray::number(int(ambiente)) + "</tpAmb><nRec>" + nRec.toLatin1()
        + "</nRec></consReciNFe>";
}

} // namespace

// ---------------------------------------------------------------------------
// TNotaFiscal

TNotaFiscal::TNotaFiscal(TNFe *owner)
    : m_owner(owner)
{ }

QString TNotaFiscal::Chave() const
{
    // The ID is "NFe" followed by the 44-digit key. Before GerarXML has set the ID, the key is
    // empty.
    return NFe.infNFe.ID.startsWith(QLatin1String("NFe")) ? NFe.infNFe.ID.mid(3) : QString();
}

bool TNotaFiscal::Confirmada() const
{
    // Assinar resets procNFe, so signing a note again makes it unconfirmed until a new protocol is
    // registered.
    return autorizada(NFe.procNFe.cStat);
}

void TNotaFiscal::Autorizar(const TProcNFe &protocolo, const QByteArray &xmlAutorizado)
{
    // Both values are stored as given, replacing any earlier protocol and authorised XML.
    NFe.procNFe = protocolo;
    m_xmlAutorizado = xmlAutorizado;
}

QByteArray MontarNFeProc(
    const QByteArray &xmlAssinado, const QByteArray &protNFe, const QString &versao)
{
    // The signed note comes first, then its protocol, under one declaration. Neither input may
    // carry its own XML declaration, since XML allows a declaration only at the very start of a
    // document.
    return kXmlDecl + "<nfeProc xmlns=\"" + QByteArray(kNFeNamespace) + "\" versao=\""
        + versao.toLatin1() + "\">" + xmlAssinado + protNFe + "</nfeProc>";
}

QByteArray TNotaFiscal::GerarXML()
{
    TIde &ide = NFe.Ide;
    // The version is copied from the configuration on every call, so a change there takes effect
    // at the next generation or signing.
    NFe.infNFe.Versao = m_owner->Configuracoes.Geral.VersaoDF;
    // The emission time is set only once. Later calls keep it, and with it the date part of the
    // key.
    if (!ide.dEmi.isValid())
        ide.dEmi = QDateTime::currentDateTime();
    if (CUFtoUF(ide.cUF).isEmpty())
        throw ENFeException(QStringLiteral("Código da UF do emitente inválido (%1): verifique a UF "
                                           "nas configurações da farmácia.")
                                .arg(ide.cUF));
    // The number must fit in 9 digits (1 to 999999999), the series must be 0 to 999, and the
    // random code must be 1 to 99999999; a code outside that range is generated from the number.
    if (ide.nNF <= 0 || ide.nNF > 999999999)
        throw ENFeException(QStringLiteral("Número da NFC-e inválido: %1.").arg(ide.nNF));
    if (ide.serie < 0 || ide.serie > 999)
        throw ENFeException(QStringLiteral("Série da NFC-e inválida: %1.").arg(ide.serie));
    if (NFe.Det.isEmpty())
        throw ENFeException(QStringLiteral("A NFC-e nº %1 não tem itens.").arg(ide.nNF));
    if (ide.cNF <= 0 || ide.cNF > 99999999)
        ide.cNF = GerarCodigoNumerico(ide.nNF);
    const QString chave = MontarChave(
        ide.cUF, ide.dEmi, NFe.Emit.CNPJCPF, ide.modelo, ide.serie, ide.nNF, ide.tpEmis, ide.cNF);
    // The last digit of the key is its check digit.
    ide.cDV = chave.right(1).toInt();
    // The ID and procNFe.chNFe are both set here, which is what Chave() and the protocol matching
    // in registraProtocolos rely on.
    NFe.infNFe.ID = QStringLiteral("NFe") + chave;
    NFe.procNFe.chNFe = chave;
    return GerarXMLNFe(NFe, NFe.infNFe.Versao);
}

void TNotaFiscal::Assinar()
{
    // The store's files are read and their keys derived from the password.
    ui::TWaitCursor ocupado;
    const TConfiguracoes &conf = m_owner->Configuracoes;
    // The certificate is loaded, and checked for expiry, before the XML is built, so an expired
    // certificate throws without touching the note.
    std::shared_ptr<TCertificado> cert = m_owner->Certificado();
    // The XML is always regenerated, so any change to the note since its last signing is included.
    const QByteArray xml = GerarXML();
    QByteArray assinado = AssinarXML(xml, NFe.infNFe.ID, *cert);

    // Only the NFC-e model gets the QR-code supplement. Other models are signed without it.
    if (NFe.Ide.modelo == moNFCe) {
        const QString uf = CUFtoUF(NFe.Ide.cUF);
        const TpcnTipoAmbiente amb = NFe.Ide.tpAmb;
        const TpcnVersaoDF versao = NFe.infNFe.Versao;
        const QString digest = DigestValueXML(assinado);
        const QString chave = Chave();
        const QString urlQR = UrlQRCode(uf, amb, versao);
        TInfNFeSupl &supl = NFe.infNFeSupl;
        if (versao == ve400) {
            // Layout 4.00 has two QR-code forms. The off-line form also carries the day of
            // emission, the note total and the signature digest; the on-line form carries only the
            // key, the environment and the CSC.
            supl.qrCode = NFe.Ide.tpEmis == teOffLine
                ? QRCodeV2Offline(urlQR, chave, amb, NFe.Ide.dEmi.date().day(),
                    NFe.Total.ICMSTot.vNF.ToDouble(), digest, conf.Geral.IdCSC, conf.Geral.CSC)
                : QRCodeV2(urlQR, chave, amb, conf.Geral.IdCSC, conf.Geral.CSC);
            supl.urlChave = UrlConsultaChave(uf, amb);
        } else {
            // The consumer's CNPJ/CPF digits are used when present; otherwise the foreign id is
            // used, which may be empty.
            const QString cDest = OnlyDigits(NFe.Dest.CNPJCPF).isEmpty()
                ? NFe.Dest.idEstrangeiro.trimmed()
                : OnlyDigits(NFe.Dest.CNPJCPF);
            supl.qrCode = QRCodeV1(urlQR, chave, amb, cDest, DateTimeTZ(NFe.Ide.dEmi),
                NFe.Total.ICMSTot.vNF.ToDouble(), NFe.Total.ICMSTot.vICMS.ToDouble(), digest,
                conf.Geral.IdCSC, conf.Geral.CSC);
            supl.urlChave = UrlConsultaChave(uf, amb);
        }
        // The supplement sits outside the signed infNFe, before the signature.
        QByteArray element = "<infNFeSupl><qrCode>" + escapeXml(supl.qrCode) + "</qrCode>";
        // urlChave is filled for both layouts but written only in 4.00.
        if (versao == ve400)
            element += "<urlChave>" + escapeXml(supl.urlChave) + "</urlChave>";
        element += "</infNFeSupl>";
        // The last Signature element is the note's own signature, at the end of the signed XML.
        // The supplement is inserted just before it.
        const int at = assinado.lastIndexOf("<Signature xmlns=");
        if (at < 0)
            throw ENFeException(QStringLiteral("Assinatura não encontrada no XML da NFC-e."));
        assinado.insert(at, element);
    }

    // When enabled, the signature is checked after the insertion, so a supplement that disturbed
    // the signed part is caught here rather than by the authority.
    if (conf.Geral.ValidarDigest) {
        QString erro;
        if (!VerificarAssinaturaXML(assinado, NFe.infNFe.ID, &erro))
            throw ENFeException(QStringLiteral("A assinatura da NFC-e não confere: %1").arg(erro));
    }
    // A new signature invalidates any earlier authorisation, authorised XML and file name. Only
    // the key is kept in procNFe.
    m_xmlAssinado = assinado;
    m_xmlAutorizado.clear();
    m_nomeArq.clear();
    NFe.procNFe = TProcNFe();
    NFe.procNFe.chNFe = Chave();
    if (conf.Geral.Salvar) {
        const QString folder = TNFe::Pasta(conf.Arquivos.PathSalvar);
        // A copy is written only when Salvar is set, in PathSalvar or else in the program folder.
        writeFile(QDir(folder.isEmpty() ? sys::ProgramFolder() : folder)
                      .filePath(Chave() + QStringLiteral("-nfe.xml")),
            kXmlDecl + m_xmlAssinado);
    }
}

void TNotaFiscal::Validar()
{
    // The schemas are large: reading them takes a moment.
    ui::TWaitCursor ocupado;
    const TConfiguracoes &conf = m_owner->Configuracoes;
    // A signed note is validated as it will be sent, with its supplement and signature. An
    // unsigned note is generated afresh, which also sets its key fields.
    const QByteArray xml = Assinada() ? m_xmlAssinado : GerarXML();
    const QString versao = VersaoDFToStr(NFe.infNFe.Versao);
    QString folder = TNFe::Pasta(conf.Arquivos.PathSchemas);
    // With no folder configured, the schemas are looked for in the Schemas subfolder of the
    // program folder.
    if (folder.isEmpty())
        folder = QDir(sys::ProgramFolder()).filePath(QStringLiteral("Schemas"));
    // The name is built from the version text, so "4.00" gives nfe_v4.00.xsd.
    const QString nome = QStringLiteral("nfe_v%1.xsd").arg(versao);
    const QString schema = LocalizarSchema(folder, nome, versao);
    if (schema.isEmpty())
        throw ENFeException(
            QStringLiteral("Arquivo de schema \"%1\" não encontrado na pasta \"%2\".")
                .arg(nome, QDir::toNativeSeparators(folder)));
    const QStringList errors = ValidarXMLSchema(xml, schema, conf.Geral.FormatoAlerta);
    // Set on every run, so a successful validation clears the errors of an earlier one.
    ErroValidacao = errors.join(QLatin1Char('\n'));
    if (!errors.isEmpty())
        throw ENFeException(
            QStringLiteral("Falha na validação dos dados da NFC-e nº %1: %2 erro(s) no schema %3.")
                .arg(NFe.Ide.nNF)
                .arg(errors.size())
                .arg(nome));
}

// ---------------------------------------------------------------------------
// TNotasFiscais

void TNotasFiscais::Clear()
{
    // Destroys every note, so references obtained from Items or Add no longer refer to anything.
    m_items.clear();
}

TNotaFiscal &TNotasFiscais::Add()
{
    // Each note is heap-allocated, so a reference returned here stays valid when the list grows,
    // until Clear.
    auto nota = std::make_unique<TNotaFiscal>(m_owner);
    const TConfiguracoes &conf = m_owner->Configuracoes;
    // The defaults come from the configuration at the time the note is added. Later changes reach
    // an existing note only through the version that GerarXML copies.
    nota->NFe.infNFe.Versao = conf.Geral.VersaoDF;
    nota->NFe.Ide.modelo = conf.Geral.ModeloDF;
    nota->NFe.Ide.tpImp = conf.Geral.ModeloDF == moNFCe ? tiNFCe : tiRetrato;
    nota->NFe.Ide.tpEmis = conf.Geral.FormaEmissao;
    nota->NFe.Ide.tpAmb = conf.WebServices.Ambiente;
    nota->NFe.Ide.cUF = UFtoCUF(conf.WebServices.UF);
    m_items.push_back(std::move(nota));
    return *m_items.back();
}

TNotaFiscal &TNotasFiscais::Items(int index)
{
    // An index outside 0..Count()-1 throws instead of failing on an element that does not exist.
    if (index < 0 || index >= Count())
        throw ENFeException(QStringLiteral("Nota fiscal %1 não existe na lista (%2 nota(s)).")
                                .arg(index)
                                .arg(Count()));
    return *m_items[size_t(index)];
}

void TNotasFiscais::GerarNFe()
{
    // Stops at the first note that throws. The notes before it have already been processed.
    for (auto &nota : m_items)
        nota->GerarXML();
}

void TNotasFiscais::Assinar()
{
    for (auto &nota : m_items)
        nota->Assinar();
}

void TNotasFiscais::Validar()
{
    for (auto &nota : m_items)
        nota->Validar();
}

void TNotasFiscais::ImprimirPDF()
{
    // A printer component must be linked. Otherwise nothing is printed and the call throws.
    if (!m_owner->DANFE)
        throw ENFeException(QStringLiteral("Nenhum componente de impressão do DANFE associado."));
    for (auto &nota : m_items)
        m_owner->DANFE->ImprimirDANFEPDF(nota.get());
}

void TNotasFiscais::Imprimir()
{
    if (!m_owner->DANFE)
        throw ENFeException(QStringLiteral("Nenhum componente de impressão do DANFE associado."));
    for (auto &nota : m_items)
        m_owner->DANFE->ImprimirDANFE(nota.get());
}

// ---------------------------------------------------------------------------
// TSSL

QString TSSL::SelecionarCertificado()
{
    // The password configured for the certificates is passed to the certificate picker.
    return nfe::SelecionarCertificado(m_owner->Configuracoes.Certificados.Senha);
}

// ---------------------------------------------------------------------------
// TNFe

TNFe::TNFe(QObject *parent)
    : QObject(parent)
    , NotasFiscais(this)
    , SSL(this)
{
    // The installation's NFCe section can override the host, the CA file and the timeout. TimeOut
    // is read in seconds and stored in milliseconds, so 30 becomes 30000; a value of 0 or less
    // keeps the default.
    const sys::TInstallation &install = sys::Installation();
    Configuracoes.WebServices.HostServico
        = install.ReadString(QStringLiteral("NFCe"), QStringLiteral("HostServico"));
    Configuracoes.WebServices.ArquivoCA
        = install.ReadString(QStringLiteral("NFCe"), QStringLiteral("ArquivoCA"));
    const int timeout = install.ReadInteger(QStringLiteral("NFCe"), QStringLiteral("TimeOut"), 0);
    if (timeout > 0)
        Configuracoes.WebServices.TimeOut = timeout * 1000;
}

TNFe::~TNFe() = default;

QString TNFe::Pasta(const QString &path)
{
    QString folder = path.trimmed();
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

QString TNFe::PathNFeAutorizadas() const
{
    QString folder = Pasta(Configuracoes.Arquivos.PathNFe);
    if (folder.isEmpty())
        folder = sys::ProgramFolder();
    // With AdicionarLiteral set, an NFCe or NFe subfolder is appended, depending on the configured
    // model.
    if (Configuracoes.Arquivos.AdicionarLiteral)
        folder
            = QDir(folder).filePath(Configuracoes.Geral.ModeloDF == moNFCe ? QStringLiteral("NFCe")
                                                                           : QStringLiteral("NFe"));
    return folder;
}

std::shared_ptr<TCertificado> TNFe::Certificado()
{
    const TCertificadosConf &c = Configuracoes.Certificados;
    // The cache key joins the normalised serial number, the password and the folder, so changing
    // any of them reloads the certificate on the next call.
    const QString key = NormalizarNumeroSerie(c.NumeroSerie) + QLatin1Char('\n') + c.Senha
        + QLatin1Char('\n') + c.PastaCertificados;
    if (!m_certificado || key != m_certificadoChave) {
        // The old store is released before the new one is loaded. If the load throws, the cache
        // stays empty and the key unchanged, so the next call tries again.
        m_certificado.reset();
        m_certificado = CarregarCertificado(c.NumeroSerie, c.Senha, c.PastaCertificados);
        m_certificadoChave = key;
    }
    // Expiry is checked on every call, including calls that use the cached certificate.
    if (m_certificado->Vencido())
        throw ENFeException(
            QStringLiteral("O certificado digital de número de série %1 venceu em %2.")
                .arg(m_certificado->Info().NumeroSerie,
                    m_certificado->Info().ValidoAte.toLocalTime().toString(
                        QStringLiteral("dd/MM/yyyy"))));
    return m_certificado;
}

void TNFe::saveMessage(const QString &name, const QByteArray &data)
{
    // Nothing is written unless Salvar is set. When it is, a failing write throws ENFeException to
    // the caller.
    if (!Configuracoes.WebServices.Salvar)
        return;
    QString folder = Pasta(Configuracoes.Arquivos.PathSalvar);
    if (folder.isEmpty())
        folder = sys::ProgramFolder();
    if (Configuracoes.Arquivos.SepararPorMes)
        folder = QDir(folder).filePath(QDate::currentDate().toString(QStringLiteral("yyyyMM")));
    writeFile(QDir(folder).filePath(name), data);
}

QByteArray TNFe::soap(const QString &ns, const QByteArray &body, bool zip, int cUF) const
{
    QByteArray out = kXmlDecl
        + "<soap12:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
          "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
          "xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\">";
    // The header with cUF and versaoDados is sent only for layout 3.10.
    if (Configuracoes.Geral.VersaoDF == ve310)
        out += "<soap12:Header><nfeCabecMsg xmlns=\"" + ns.toUtf8() + "\"><cUF>"
            + QByteArray::number(cUF) + "</cUF><versaoDados>3.10</versaoDados></nfeCabecMsg>"
            + "</soap12:Header>";
    out += "<soap12:Body>";
    // The compressed form puts the gzip of the body into nfeDadosMsgZip as Base64. Otherwise the
    // body is embedded as raw XML, so it must not carry its own declaration.
    if (zip)
        out += "<nfeDadosMsgZip xmlns=\"" + ns.toUtf8() + "\">" + gzip(body).toBase64()
            + "</nfeDadosMsgZip>";
    else
        out += "<nfeDadosMsg xmlns=\"" + ns.toUtf8() + "\">" + body + "</nfeDadosMsg>";
    out += "</soap12:Body></soap12:Envelope>";
    return out;
}

// One send of a batch: what its steps share, and the answer learnt.
struct TNFe::Envio
{
    // The batch number, at most 15 digits, also prefixes every file of this send.
    QString idLote;
    TpcnVersaoDF versao = ve400;
    QString versaoText;
    QString folder; // of the working files
    QString uf;
    TpcnTipoAmbiente ambiente = taHomologacao;
    std::shared_ptr<TCertificado> cert;
    TSefazHttpOpcoes opcoes;
    // Replaced as each step learns more: first the send's answer, then the result of the receipt
    // query or of the queries by key.
    Resposta resposta;
    // The answer was learnt by asking for each note by its key.
    bool consultada = false;
};

bool TNFe::Enviar(const QString &lote, bool imprimir, bool sincrono, bool zip)
{
    // The tax authority may take its time to answer; printing, with its own
    // dialogs, comes after.
    auto ocupado = std::make_unique<ui::TWaitCursor>();
    // The result of the previous send is cleared first, so a throw partway through leaves no stale
    // result.
    WebServices.Enviar = TEnviarRet();
    Envio envio = preparaEnvio(lote, sincrono, zip);
    const QByteArray envi = gravaLote(envio, sincrono);
    enviaLote(envio, envi, zip);

    // A batch taken for later processing: its receipt is handed over
    // before anything else, then its result is asked for.
    if (!envio.consultada && envio.resposta.cStat == 103 && !envio.resposta.nRec.isEmpty()) {
        WebServices.Enviar.Recibo = envio.resposta.nRec;
        if (AoReceberRecibo)
            AoReceberRecibo(envio.resposta.nRec);
        consultaRecibo(envio);
    }

    // The protocols are registered before anything is printed, so a printing failure cannot lose
    // an authorisation.
    const bool todas = registraProtocolos(envio);

    ocupado.reset();
    // Only confirmed notes are printed, and only when printing was asked for and a printer
    // component is linked.
    if (imprimir && DANFE)
        for (int i = 0; i < NotasFiscais.Count(); ++i)
            if (NotasFiscais.Items(i).Confirmada())
                DANFE->ImprimirDANFE(&NotasFiscais.Items(i));
    return todas;
}

TNFe::Envio TNFe::preparaEnvio(const QString &lote, bool sincrono, bool zip)
{
    if (NotasFiscais.Count() == 0)
        throw ENFeException(QStringLiteral("Nenhuma NFC-e na lista para enviar."));
    Envio envio;
    envio.idLote = lote.trimmed();
    // The batch number must be 1 to 15 digits, with nothing else but surrounding spaces: "000123"
    // passes, "12-3" does not.
    if (envio.idLote.isEmpty() || envio.idLote.size() > 15
        || OnlyDigits(envio.idLote) != envio.idLote)
        throw ENFeException(
            QStringLiteral("Número do lote inválido: \"%1\" (até 15 dígitos).").arg(lote));
    if (sincrono && NotasFiscais.Count() > 1)
        throw ENFeException(QStringLiteral("O envio síncrono aceita uma só nota por lote."));
    envio.versao = Configuracoes.Geral.VersaoDF;
    if (zip && envio.versao != ve400)
        throw ENFeException(QStringLiteral("O envio compactado exige o leiaute 4.00."));
    envio.versaoText = VersaoDFToStr(envio.versao);

    for (int i = 0; i < NotasFiscais.Count(); ++i) {
        TNotaFiscal &nota = NotasFiscais.Items(i);
        // A note is re-signed when it is unsigned or was signed for another layout version. Every
        // note is validated, even one already signed.
        if (!nota.Assinada() || nota.NFe.infNFe.Versao != envio.versao)
            nota.Assinar();
        nota.Validar();
    }
    return envio;
}

QByteArray TNFe::gravaLote(Envio &envio, bool sincrono)
{
    // The working files go to PathNFe itself, without the subfolder that PathNFeAutorizadas may
    // add, or to the program folder when PathNFe is empty.
    envio.folder = Pasta(Configuracoes.Arquivos.PathNFe).isEmpty()
        ? sys::ProgramFolder()
        : Pasta(Configuracoes.Arquivos.PathNFe);
    QByteArray envi = "<enviNFe xmlns=\"" + QByteArray(kNFeNamespace) + "\" versao=\""
        + envio.versaoText.toLatin1() + "\"><idLote>" + envio.idLote.toLatin1()
        + "</idLote><indSinc>" + (sincrono ? "1" : "0") + "</indSinc>";
    for (int i = 0; i < NotasFiscais.Count(); ++i) {
        TNotaFiscal &nota = NotasFiscais.Items(i);
        envi += nota.XMLAssinado();
        // Working copy of the note being sent; removed by the caller after the send.
        writeFile(QDir(envio.folder).filePath(nota.Chave() + QStringLiteral("-nfe.xml")),
            kXmlDecl + nota.XMLAssinado());
    }
    envi += "</enviNFe>";
    writeFile(QDir(envio.folder).filePath(envio.idLote + QStringLiteral("-env-lot.xml")),
        kXmlDecl + envi);
    return envi;
}

void TNFe::enviaLote(Envio &envio, const QByteArray &envi, bool zip)
{
    TEnviarRet &ret = WebServices.Enviar;
    envio.uf = Configuracoes.WebServices.UF;
    envio.ambiente = Configuracoes.WebServices.Ambiente;
    const TEndpoint endpoint = Endpoint(envio.uf, envio.ambiente, envio.versao,
        TServico::Autorizacao, Configuracoes.WebServices.HostServico);
    envio.cert = Certificado();
    envio.opcoes = opcoesHttp(Configuracoes.WebServices);

    // The compressed send uses the service action with "Zip" appended.
    const QString action = zip ? endpoint.action + QStringLiteral("Zip") : endpoint.action;
    const QByteArray contentType
        = "application/soap+xml; charset=utf-8; action=\"" + action.toUtf8() + "\"";
    ret.URL = endpoint.url;
    ret.EnvioWS = soap(endpoint.ns, envi, zip, UFtoCUF(envio.uf));
    saveMessage(envio.idLote + QStringLiteral("-env-lot-soap.xml"), ret.EnvioWS);
    try {
        TSefazHttpResposta http
            = PostSefaz(endpoint.url, ret.EnvioWS, contentType, envio.cert.get(), envio.opcoes);
        ret.RetornoWS = http.body;
        saveMessage(envio.idLote + QStringLiteral("-rec-soap.xml"), http.body);
        // An answer without retEnviNFe, or carrying a fault, throws ENFeException. Only
        // ESefazSemResposta is caught below.
        envio.resposta = lerResposta(http, "retEnviNFe");
        // The answer is in hand: its copy on disk is only a working file,
        // and a failure to write it must not hide an authorised note.
        try {
            writeFile(QDir(envio.folder).filePath(envio.idLote + QStringLiteral("-rec.xml")),
                kXmlDecl + envio.resposta.xml);
        } catch (const ENFeException &e) {
            ret.FalhasGravacao << sys::MessageOf(e);
        }
    } catch (const ESefazSemResposta &semResposta) {
        // If the request never left, nothing can have been authorised, and the error is rethrown
        // as it is.
        if (!semResposta.RequisicaoEnviada())
            throw;
        // The outcome is unknown: a note the authority authorised before the
        // answer was lost must not be issued a second time.
        if (!consultaPorChave(envio, sys::MessageOf(semResposta)))
            throw;
        envio.consultada = true;
    }
}

// The notes' situation asked by their keys when the answer that would have
// told it was not had: the protocols found go into the send's answer. When
// a query is not answered either, whether the authority authorised the note
// is unknown, and that is what is thrown.
bool TNFe::consultaPorChave(Envio &envio, const QString &erro)
{
    Resposta &resposta = envio.resposta;
    QStringList desconhecidas;
    QString erroConsulta;
    for (int i = 0; i < NotasFiscais.Count(); ++i) {
        const QString chave = NotasFiscais.Items(i).Chave();
        try {
            // A note that is not authorised, or has no protocol, is skipped and counts neither as
            // found nor as unknown.
            if (!Consultar(chave))
                continue;
        } catch (const ENFeException &e) {
            // No better knowledge: the note may or may not be authorised.
            desconhecidas << chave;
            erroConsulta = sys::MessageOf(e);
            continue;
        }
        const TConsultaRet &consulta = WebServices.Consulta;
        Protocolo p;
        p.dados = consulta.procNFe;
        p.xml = consulta.protNFe;
        resposta.protocolos << p;
        // Each note found overwrites the answer's status fields, so the last one found supplies
        // them.
        resposta.cStat = consulta.cStat;
        resposta.xMotivo = consulta.xMotivo;
        resposta.dhRecbto = consulta.procNFe.dhRecbto;
        resposta.verAplic = consulta.procNFe.verAplic;
    }
    // The situation counts as unknown only when no protocol was found and at least one query
    // failed. If some protocols were found, the notes whose query failed are left out, and
    // registraProtocolos counts them as not authorised.
    if (resposta.protocolos.isEmpty() && !desconhecidas.isEmpty())
        throw ENFeSituacaoDesconhecida(erro + QStringLiteral(" / ") + erroConsulta, desconhecidas);
    // False when every query answered and no note was authorised. The callers then fall back to
    // their own error.
    return !resposta.protocolos.isEmpty();
}

void TNFe::consultaRecibo(Envio &envio)
{
    TEnviarRet &ret = WebServices.Enviar;
    Resposta &resposta = envio.resposta;
    const TEndpoint consulta = Endpoint(envio.uf, envio.ambiente, envio.versao,
        TServico::RetAutorizacao, Configuracoes.WebServices.HostServico);
    const QByteArray cons = consReciNFe(envio.versaoText, envio.ambiente, resposta.nRec);
    const QByteArray consSoap = soap(consulta.ns, cons, false, UFtoCUF(envio.uf));
    const QByteArray consType
        = "application/soap+xml; charset=utf-8; action=\"" + consulta.action.toUtf8() + "\"";
    // The first wait is AguardarConsultaRet, unless the adjustment is on and the authority gave a
    // tMed. For example, tMed 3 gives 3000 ms.
    int wait = Configuracoes.WebServices.AguardarConsultaRet;
    if (Configuracoes.WebServices.AjustaAguardaConsultaRet && resposta.tMed > 0)
        wait = resposta.tMed * 1000;
    // At least one query is made, even when Tentativas is 0 or negative.
    const int tries = qMax(1, Configuracoes.WebServices.Tentativas);
    // The authority has the batch: from here on its notes may be
    // authorised, so a result that cannot be learnt is not a failure.
    QString semResultado;
    for (int attempt = 0; attempt < tries; ++attempt) {
        // The configured wait comes before the first query, and IntervaloTentativas before each
        // later one. Negative values are treated as 0.
        QThread::msleep(
            ulong(qMax(0, attempt == 0 ? wait : Configuracoes.WebServices.IntervaloTentativas)));
        try {
            TSefazHttpResposta answer
                = PostSefaz(consulta.url, consSoap, consType, envio.cert.get(), envio.opcoes);
            ret.RetornoWS = answer.body;
            saveMessage(envio.idLote + QStringLiteral("-pro-rec-soap.xml"), answer.body);
            resposta = lerResposta(answer, "retConsReciNFe");
        } catch (const ENFeException &e) {
            semResultado = sys::MessageOf(e);
            break;
        }
        try {
            // Each answer overwrites the same -rec.xml file that the send's answer was written to.
            writeFile(QDir(envio.folder).filePath(envio.idLote + QStringLiteral("-rec.xml")),
                kXmlDecl + resposta.xml);
        } catch (const ENFeException &e) {
            ret.FalhasGravacao << sys::MessageOf(e);
        }
        if (resposta.cStat != 105) // 105: still being processed
            break;
    }
    // If the batch is still being processed after the last attempt, that also counts as no result,
    // for example "105 - " followed by the authority's reason.
    if (semResultado.isEmpty() && resposta.cStat == 105)
        semResultado = QStringLiteral("%1 - %2").arg(resposta.cStat).arg(resposta.xMotivo);
    if (!semResultado.isEmpty()) {
        // The receipt answer is dropped, so only the protocols found by key remain.
        resposta = Resposta();
        // When the queries by key find nothing, every note of the batch is reported as unknown. If
        // consultaPorChave throws first, it reports only the notes whose query failed.
        if (!consultaPorChave(envio, semResultado)) {
            QStringList chaves;
            for (int i = 0; i < NotasFiscais.Count(); ++i)
                chaves << NotasFiscais.Items(i).Chave();
            throw ENFeSituacaoDesconhecida(semResultado, chaves);
        }
        envio.consultada = true;
    }
}

// The send's answer in WebServices.Enviar and each note's protocol in the
// note; the authorised notes filed. True when every note was authorised.
bool TNFe::registraProtocolos(const Envio &envio)
{
    TEnviarRet &ret = WebServices.Enviar;
    const Resposta &resposta = envio.resposta;
    // A result learnt by the query has no batch status of its own.
    ret.cStatLote = envio.consultada ? 0 : resposta.cStat;
    ret.xMotivoLote = envio.consultada ? QString() : resposta.xMotivo;
    ret.verAplic = resposta.verAplic;
    ret.dhRecbto = resposta.dhRecbto;
    // These start as the batch's status. The first note's own protocol replaces them below when it
    // has one.
    ret.cStat = resposta.cStat;
    ret.xMotivo = resposta.xMotivo;

    bool todas = true;
    for (int i = 0; i < NotasFiscais.Count(); ++i) {
        TNotaFiscal &nota = NotasFiscais.Items(i);
        const Protocolo *found = nullptr;
        // If the answer holds more than one protocol for the same key, the last one wins.
        for (const Protocolo &p : resposta.protocolos)
            if (p.dados.chNFe == nota.Chave())
                found = &p;
        if (!found) {
            todas = false;
            continue;
        }
        // The protocol is stored even when it rejects the note, so Confirmada then reports false
        // for that note.
        nota.NFe.procNFe = found->dados;
        if (i == 0) {
            ret.cStat = found->dados.cStat;
            ret.xMotivo = found->dados.xMotivo;
            ret.Protocolo = found->dados.nProt;
        }
        if (!autorizada(found->dados.cStat)) {
            todas = false;
            continue;
        }
        // The authorised XML is built in memory before filing, so it exists whether or not the
        // write succeeds.
        nota.m_xmlAutorizado = MontarNFeProc(nota.XMLAssinado(), found->xml, envio.versaoText);
        // Authorised is authorised: a note that cannot be filed here stays
        // in memory (XMLAutorizado) for the caller to file elsewhere.
        const QString arquivo
            = QDir(PathNFeAutorizadas()).filePath(nota.Chave() + QStringLiteral("-nfe.xml"));
        try {
            writeFile(arquivo, nota.m_xmlAutorizado);
            // The file name is recorded only when the write succeeded.
            nota.m_nomeArq = arquivo;
        } catch (const ENFeException &e) {
            ret.FalhasGravacao << sys::MessageOf(e);
        }
    }
    return todas;
}

// Shared by both public queries: `id` prefixes the saved request and answer files, `elemento` is
// the answer element to read, and `chave` selects the protocol to keep.
bool TNFe::consulta(TConsultaRet &ret, TServico servico, const QByteArray &cons, const QString &id,
    const char *pedido, const char *resposta, const char *elemento, const QString &chave)
{
    const QString uf = Configuracoes.WebServices.UF;
    const TEndpoint endpoint = Endpoint(uf, Configuracoes.WebServices.Ambiente,
        Configuracoes.Geral.VersaoDF, servico, Configuracoes.WebServices.HostServico);
    std::shared_ptr<TCertificado> cert = Certificado();
    const TSefazHttpOpcoes opcoes = opcoesHttp(Configuracoes.WebServices);

    const QByteArray contentType
        = "application/soap+xml; charset=utf-8; action=\"" + endpoint.action.toUtf8() + "\"";
    ret.URL = endpoint.url;
    ret.EnvioWS = soap(endpoint.ns, cons, false, UFtoCUF(uf));
    saveMessage(id + QLatin1String(pedido), ret.EnvioWS);
    const TSefazHttpResposta http
        = PostSefaz(endpoint.url, ret.EnvioWS, contentType, cert.get(), opcoes);
    ret.RetornoWS = http.body;
    saveMessage(id + QLatin1String(resposta), http.body);
    // A fault or an unexpected answer throws here, before any field of ret is filled from the
    // answer.
    const Resposta lida = lerResposta(http, elemento);
    ret.cStat = lida.cStat;
    ret.xMotivo = lida.xMotivo;
    // When no protocol carries the key, procNFe and Protocolo keep the empty values they were
    // reset to.
    for (const Protocolo &p : lida.protocolos)
        if (p.dados.chNFe == chave) {
            ret.procNFe = p.dados;
            ret.protNFe = p.xml;
            ret.Protocolo = p.dados.nProt;
        }
    // True only for an authorised protocol that has a protocol number.
    return autorizada(ret.procNFe.cStat) && !ret.Protocolo.isEmpty();
}

bool TNFe::Consultar(const QString &chave)
{
    ui::TWaitCursor ocupado;
    WebServices.Consulta = TConsultaRet();
    TConsultaRet &ret = WebServices.Consulta;
    const QString key = OnlyDigits(chave);
    // The key must be exactly 44 digits with nothing but surrounding spaces, so a value such as
    // the ID, with its "NFe" prefix, is refused.
    if (key.size() != 44 || key != chave.trimmed())
        throw ENFeException(
            QStringLiteral("Chave de acesso inválida para a consulta: \"%1\".").arg(chave));
    ret.chNFe = key;
    const QByteArray cons = "<consSitNFe xmlns=\"" + QByteArray(kNFeNamespace) + "\" versao=\""
        + VersaoDFToStr(Configuracoes.Geral.VersaoDF).toLatin1() + "\"><tpAmb>"
        + QByteArray::number(int(Configuracoes.WebServices.Ambiente))
        + "</tpAmb><xServ>CONSULTAR</xServ><chNFe>" + key.toLatin1() + "</chNFe></consSitNFe>";
    return consulta(ret, TServico::ConsultaProtocolo, cons, key, "-ped-sit-soap.xml",
        "-sit-soap.xml", "retConsSitNFe", key);
}

bool TNFe::ConsultarRecibo(const QString &recibo, const QString &chave)
{
    ui::TWaitCursor ocupado;
    WebServices.ConsultaRecibo = TConsultaReciboRet();
    TConsultaReciboRet &ret = WebServices.ConsultaRecibo;
    const QString nRec = recibo.trimmed();
    // The receipt must be 1 to 15 digits, the same rule as the batch number.
    if (nRec.isEmpty() || nRec.size() > 15 || OnlyDigits(nRec) != nRec)
        throw ENFeException(
            QStringLiteral("Número de recibo inválido para a consulta: \"%1\".").arg(recibo));
    ret.nRec = nRec;
    // An empty key matches no protocol, so the call then returns false even for an authorised
    // batch.
    ret.chNFe = chave.trimmed();
    const QByteArray cons = consReciNFe(
        VersaoDFToStr(Configuracoes.Geral.VersaoDF), Configuracoes.WebServices.Ambiente, nRec);
    return consulta(ret, TServico::RetAutorizacao, cons, nRec, "-ped-rec-soap.xml",
        "-pro-rec-soap.xml", "retConsReciNFe", ret.chNFe);
}

} // namespace nfe
