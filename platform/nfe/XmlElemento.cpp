#include "platform/nfe/XmlElemento.h"

#include <cctype>

namespace nfe {

namespace {

// A reference the parser left in the name as written ("&#38;" for an
// ampersand, since the answers are read without replacing entities).
bool referencia(const xmlChar *c)
{
    const xmlChar *p = c + 1;
    if (*p == '#') {
        ++p;
        const bool hexa = *p == 'x';
        if (hexa)
            ++p;
        const xmlChar *digitos = p;
        while (hexa ? isxdigit(*p) : isdigit(*p))
            ++p;
        return p > digitos && *p == ';';
    }
    if (!(isalpha(*p) || *p == '_' || *p == ':'))
        return false;
    while (isalnum(*p) || *p == '_' || *p == ':' || *p == '.' || *p == '-')
        ++p;
    return *p == ';';
}

// A namespace name as the value of an attribute in double quotes: the
// parsed name holds quotes, "<" and line breaks as themselves, and an
// authority's answer may carry any of them.
QByteArray valorAtributo(const xmlChar *texto)
{
    QByteArray out;
    for (const xmlChar *c = texto; c && *c; ++c) {
        switch (*c) {
        case '&': out += referencia(c) ? "&" : "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        // Kept as themselves: a parser would turn them into blanks.
        case '\t': out += "&#9;"; break;
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        default: out += char(*c);
        }
    }
    return out;
}

} // namespace

QByteArray ElementoIsoladoXML(xmlNodePtr node)
{
    xmlBufferPtr buffer = xmlBufferCreate();
    xmlNodeDump(buffer, node->doc, node, 0, 0);
    QByteArray out(
        reinterpret_cast<const char *>(xmlBufferContent(buffer)), xmlBufferLength(buffer));
    xmlBufferFree(buffer);
    if (node->ns) {
        bool declared = false;
        for (xmlNsPtr ns = node->nsDef; ns; ns = ns->next)
            if (xmlStrEqual(ns->prefix, node->ns->prefix))
                declared = true;
        if (!declared) {
            const QByteArray prefix = node->ns->prefix
                ? QByteArray(":") + reinterpret_cast<const char *>(node->ns->prefix)
                : QByteArray();
            const QByteArray decl
                = " xmlns" + prefix + "=\"" + valorAtributo(node->ns->href) + "\"";
            int at = 1;
            while (at < out.size() && out.at(at) != ' ' && out.at(at) != '>' && out.at(at) != '/')
                ++at;
            out.insert(at, decl);
        }
    }
    return out;
}

} // namespace nfe
