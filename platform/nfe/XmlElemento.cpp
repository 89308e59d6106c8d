#include "platform/nfe/XmlElemento.h"

namespace nfe {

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
            const QByteArray decl = " xmlns" + prefix + "=\""
                + QByteArray(reinterpret_cast<const char *>(node->ns->href)) + "\"";
            int at = 1;
            while (at < out.size() && out.at(at) != ' ' && out.at(at) != '>' && out.at(at) != '/')
                ++at;
            out.insert(at, decl);
        }
    }
    return out;
}

} // namespace nfe
