/*
 * Validates XML bytes against XSD schema files with libxml2 and returns the problems as readable
 * text lines. Each schema file is compiled on first use and kept in a process-wide map guarded by
 * a mutex, keyed by absolute path, and never freed. Parse and validation errors reach the code
 * through libxml's structured error callbacks. Each validation message loses its namespaces and
 * element prefix, is translated into Portuguese by a table of regex rules when one matches, and is
 * placed into the caller's format together with the offending element's path.
 */
#include "platform/nfe/Validacao.h"

#include "platform/nfe/Assinatura.h"
#include "platform/nfe/NFeTypes.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <libxml/parser.h>
#include <libxml/xmlschemas.h>
#include <mutex>

namespace nfe {

namespace {

// Compiled schemas keyed by absolute file path; an entry stays for the life of the process, so
// every later validation of the same file reuses it.
struct SchemaCache
{
    std::mutex mutex;
    QHash<QString, xmlSchemaPtr> schemas;
};

// Function-local static, so it is built on first use.
SchemaCache &cache()
{
    static SchemaCache c;
    return c;
}

// Collects libxml errors into the QStringList passed as context; errors with no message are
// dropped.
void collectParserError(void *context, xmlErrorPtr error)
{
    auto *list = static_cast<QStringList *>(context);
    if (error && error->message)
        *list << QString::fromUtf8(error->message).trimmed();
}

// The mutex is held across the whole compilation, so two threads asking for the same new file
// compile it only once, and a request for any other file waits meanwhile.
xmlSchemaPtr schemaFor(const QString &file)
{
    // Normalises relative paths, so "a.xsd" and "./a.xsd" share one cache entry.
    const QString key = QFileInfo(file).absoluteFilePath();
    auto &c = cache();
    std::lock_guard<std::mutex> lock(c.mutex);
    // QHash::value gives nullptr for a missing key, so a null result means the file is not
    // compiled yet.
    if (xmlSchemaPtr cached = c.schemas.value(key))
        return cached;
    // Checked first so the operator gets a plain "not found" message instead of a libxml parse
    // error.
    if (!QFileInfo::exists(key))
        throw ENFeException(QStringLiteral("Arquivo de schema não encontrado: \"%1\". Verifique a "
                                           "pasta dos schemas da NFC-e.")
                                .arg(QDir::toNativeSeparators(key)));
    QStringList errors;
    const QByteArray path = QFile::encodeName(key);
    xmlSchemaParserCtxtPtr parser = xmlSchemaNewParserCtxt(path.constData());
    // The compiler's messages go into `errors`, so the exception below carries libxml's own text.
    xmlSchemaSetParserStructuredErrors(parser, collectParserError, &errors);
    xmlSchemaPtr schema = xmlSchemaParse(parser);
    xmlSchemaFreeParserCtxt(parser);
    // A failed compilation is not cached, so the next call tries again.
    if (!schema)
        throw ENFeException(QStringLiteral("Não foi possível carregar o schema \"%1\": %2")
                                .arg(QDir::toNativeSeparators(key), errors.join(QLatin1Char(' '))));
    // Inserted under the same lock that guarded the lookup, so the key cannot be added twice.
    c.schemas.insert(key, schema);
    return schema;
}

// Element names from the node up to the root, root first, e.g. "NFe/infNFe/ide/cNF". The walk
// stops at the first non-element ancestor, and a null node gives an empty string.
QString nodePath(xmlNodePtr node)
{
    QStringList parts;
    for (; node && node->type == XML_ELEMENT_NODE; node = node->parent)
        parts.prepend(QString::fromUtf8(reinterpret_cast<const char *>(node->name)));
    return parts.join(QLatin1Char('/'));
}

// libxml2's schema messages in Portuguese, the common ones; the rest keep
// their original words.
QString readable(QString msg)
{
    // The namespaces and the "Element 'x': " prefix are removed because %DESCRICAO% already gives
    // the element's path.
    msg = msg.trimmed();
    msg.remove(QStringLiteral("{http://www.portalfiscal.inf.br/nfe}"));
    msg.remove(QStringLiteral("{http://www.w3.org/2000/09/xmldsig#}"));
    msg.remove(QRegularExpression(QStringLiteral("^Element '[^']*'(, attribute '[^']*')?: ")));
    struct Rule
    {
        const char *pattern;
        const char *replacement;
    };
    // The first rule that matches the whole message wins; each \N in its replacement stands for
    // capture N.
    static const Rule rules[] = {
        {R"(^This element is not expected\. Expected is one of \( (.*) \)\.$)",
            "Elemento inesperado; esperado um de: \\1."},
        {R"(^This element is not expected\. Expected is \( (.*) \)\.$)",
            "Elemento inesperado; esperado: \\1."},
        {R"(^This element is not expected\.$)", "Elemento inesperado."},
        {R"(^Missing child element\(s\)\. Expected is one of \( (.*) \)\.$)",
            "Falta elemento filho; esperado um de: \\1."},
        {R"(^Missing child element\(s\)\. Expected is \( (.*) \)\.$)",
            "Falta elemento filho: \\1."},
        {R"(^\[facet 'pattern'\] The value '(.*)' is not accepted by the pattern '(.*)'\.$)",
            "O valor '\\1' não está no formato exigido (\\2)."},
        {R"(^\[facet 'minLength'\] The value '(.*)' has a length of '(\d+)'; this underruns the allowed minimum length of '(\d+)'\.$)",
            "O valor '\\1' tem \\2 caractere(s); o mínimo é \\3."},
        {R"(^\[facet 'maxLength'\] The value '(.*)' has a length of '(\d+)'; this exceeds the allowed maximum length of '(\d+)'\.$)",
            "O valor '\\1' tem \\2 caracteres; o máximo é \\3."},
        {R"(^\[facet 'enumeration'\] The value '(.*)' is not an element of the set \{(.*)\}\.$)",
            "O valor '\\1' não é um dos valores permitidos {\\2}."},
        {R"(^'(.*)' is not a valid value of the (?:local )?atomic type '?([^']*)'?\.$)",
            "O valor '\\1' não é válido para o tipo \\2."},
        {R"(^The attribute '(.*)' is required but missing\.$)",
            "Falta o atributo obrigatório '\\1'."},
    };
    for (const Rule &rule : rules) {
        const QRegularExpression re(QString::fromUtf8(rule.pattern));
        const auto match = re.match(msg);
        if (match.hasMatch()) {
            QString out = QString::fromUtf8(rule.replacement);
            // Replaces from the highest capture down, so a placeholder like \12 would not be
            // partly consumed by \1.
            for (int i = match.lastCapturedIndex(); i >= 1; --i)
                out.replace(QStringLiteral("\\%1").arg(i), match.captured(i));
            return out;
        }
    }
    // No rule matched: the trimmed English message is returned.
    return msg;
}

// Context of one validation: the errors gathered so far and the line template applied to each.
struct ValidationRun
{
    QStringList errors;
    QString formato;
};

// Turns each error into one line. error->node may be null, which leaves %DESCRICAO% empty.
void collectValidationError(void *context, xmlErrorPtr error)
{
    auto *run = static_cast<ValidationRun *>(context);
    if (!error || !error->message)
        return;
    QString line = run->formato;
    line.replace(QStringLiteral("%DESCRICAO%"), nodePath(static_cast<xmlNodePtr>(error->node)));
    line.replace(QStringLiteral("%MSG%"), readable(QString::fromUtf8(error->message)));
    run->errors << line;
}

} // namespace

// Tries pasta/nome first, then pasta/v<versao>/nome. For example, ("schemas", "nfe_v4.00.xsd",
// "4.00") checks schemas/nfe_v4.00.xsd and then schemas/v4.00/nfe_v4.00.xsd.
QString LocalizarSchema(const QString &pasta, const QString &nome, const QString &versao)
{
    const QDir dir(pasta);
    for (const QString &candidate :
        {dir.filePath(nome), dir.filePath(QStringLiteral("v") + versao + QLatin1Char('/') + nome)})
        if (QFileInfo::exists(candidate))
            return candidate;
    return QString();
}

QStringList ValidarXMLSchema(
    const QByteArray &xml, const QString &arquivoSchema, const QString &formatoAlerta)
{
    InicializarXmlSec();
    // The schema is compiled, and may throw, before the document is parsed.
    xmlSchemaPtr schema = schemaFor(arquivoSchema);
    ValidationRun run;
    // An empty format passed explicitly falls back to the default template.
    run.formato = formatoAlerta.isEmpty() ? QStringLiteral("%DESCRICAO% - %MSG%") : formatoAlerta;
    QStringList parseErrors;
    xmlParserCtxtPtr parser = xmlNewParserCtxt();
    // The handler is installed only for this parse and removed right after it, so later libxml
    // messages do not go to the local list.
    xmlSetStructuredErrorFunc(&parseErrors, collectParserError);
    xmlDocPtr doc
        = xmlCtxtReadMemory(parser, xml.constData(), xml.size(), nullptr, "UTF-8", XML_PARSE_NONET);
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    xmlFreeParserCtxt(parser);
    // A malformed document gives a single error line rather than an exception.
    if (!doc)
        return {QStringLiteral("XML mal formado: %1").arg(parseErrors.join(QLatin1Char(' ')))};
    xmlSchemaValidCtxtPtr ctx = xmlSchemaNewValidCtxt(schema);
    xmlSchemaSetValidStructuredErrors(ctx, collectValidationError, &run);
    const int rc = xmlSchemaValidateDoc(ctx, doc);
    xmlSchemaFreeValidCtxt(ctx);
    xmlFreeDoc(doc);
    // Any non-zero result with no collected message still adds a generic line, so a failed
    // validation never returns an empty list.
    if (rc != 0 && run.errors.isEmpty())
        run.errors << QStringLiteral("Documento inválido para o schema \"%1\".")
                          .arg(QFileInfo(arquivoSchema).fileName());
    return run.errors;
}

} // namespace nfe
