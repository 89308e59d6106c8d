// An element taken out of a parsed answer stays well-formed XML and keeps
// the namespace it inherited, whatever characters the namespace name holds.
#include "platform/nfe/XmlElemento.h"

#include <QByteArray>
#include <QString>
#include <gtest/gtest.h>
#include <libxml/parser.h>

namespace {

// The first element named `name` under `node`, depth first.
xmlNodePtr Procura(xmlNodePtr node, const char *name)
{
    for (xmlNodePtr n = node; n; n = n->next) {
        if (n->type == XML_ELEMENT_NODE && xmlStrEqual(n->name, BAD_CAST name))
            return n;
        if (xmlNodePtr found = Procura(n->children, name))
            return found;
    }
    return nullptr;
}

struct Documento
{
    explicit Documento(const QByteArray &xml, int options = 0)
        : doc(xmlReadMemory(
            xml.constData(), int(xml.size()), nullptr, nullptr, XML_PARSE_NONET | options))
    { }
    ~Documento() { xmlFreeDoc(doc); }
    xmlDocPtr doc;
};

QString Href(xmlNodePtr node)
{
    return node && node->ns ? QString::fromUtf8(reinterpret_cast<const char *>(node->ns->href))
                            : QStringLiteral("(sem namespace)");
}

// The element alone must parse strictly and name the namespace its source
// named, read with entities kept (as the answers are read) and replaced.
void ConfereIsolado(const QByteArray &isolado, xmlNodePtr fonte, const QString &texto)
{
    Documento lido(isolado);
    ASSERT_NE(lido.doc, nullptr) << isolado.constData();
    xmlNodePtr raiz = xmlDocGetRootElement(lido.doc);
    ASSERT_NE(raiz, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char *>(raiz->name), "prot");
    EXPECT_EQ(Href(raiz), Href(fonte));
    Documento substituido(isolado, XML_PARSE_NOENT);
    ASSERT_NE(substituido.doc, nullptr);
    EXPECT_EQ(Href(xmlDocGetRootElement(substituido.doc)), texto);
}

TEST(ElementoIsoladoXML, CarriesTheInheritedNamespaceWellFormed)
{
    const struct
    {
        const char *what;
        QByteArray document; // holds one element <prot> to take out
        QByteArray expected; // the element alone, byte for byte
        QString href; // its namespace, entities replaced
    } cases[] = {
        {"plain default namespace",
            "<ret xmlns=\"http://www.portalfiscal.inf.br/nfe\"><prot versao=\"4.00\">ok</prot></ret>",
            "<prot xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">ok</prot>",
            QStringLiteral("http://www.portalfiscal.inf.br/nfe")},
        {"quote, ampersand and less-than in a default namespace",
            "<ret xmlns=\"urn:a&quot;b&amp;c&lt;d&gt;e\"><prot>ok</prot></ret>",
            "<prot xmlns=\"urn:a&quot;b&#38;c&lt;d&gt;e\">ok</prot>",
            QStringLiteral("urn:a\"b&c<d>e")},
        {"prefixed namespace in apostrophes holding a quote",
            "<s:ret xmlns:s='urn:x\"y&amp;z&#60;'><s:prot/></s:ret>",
            "<s:prot xmlns:s=\"urn:x&quot;y&#38;z&lt;\"/>", QStringLiteral("urn:x\"y&z<")},
        {"tab, line feed and carriage return written as references",
            "<ret xmlns=\"urn:a&#9;b&#10;c&#13;d\"><prot>ok</prot></ret>",
            "<prot xmlns=\"urn:a&#9;b&#10;c&#13;d\">ok</prot>", QStringLiteral("urn:a\tb\nc\rd")},
        {"namespace declared on the element itself is left alone",
            "<ret xmlns=\"urn:fora\"><prot xmlns=\"urn:a&amp;b\">ok</prot></ret>",
            "<prot xmlns=\"urn:a&#38;b\">ok</prot>", QStringLiteral("urn:a&b")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Documento fonte(c.document);
        ASSERT_NE(fonte.doc, nullptr);
        xmlNodePtr prot = Procura(xmlDocGetRootElement(fonte.doc), "prot");
        ASSERT_NE(prot, nullptr);

        const QByteArray isolado = nfe::ElementoIsoladoXML(prot);
        EXPECT_EQ(isolado, c.expected);
        ConfereIsolado(isolado, prot, c.href);
    }
}

// A namespace whose name holds the characters themselves (a tree built in
// memory, or read with entities replaced).
TEST(ElementoIsoladoXML, EscapesANamespaceHeldAsPlainCharacters)
{
    xmlDocPtr doc = xmlNewDoc(BAD_CAST "1.0");
    xmlNodePtr ret = xmlNewDocNode(doc, nullptr, BAD_CAST "ret", nullptr);
    xmlDocSetRootElement(doc, ret);
    xmlNsPtr ns = xmlNewNs(ret, BAD_CAST "urn:a\"b&c<d>e & &x", nullptr);
    xmlSetNs(ret, ns);
    xmlNodePtr prot = xmlNewChild(ret, ns, BAD_CAST "prot", BAD_CAST "ok");

    const QByteArray isolado = nfe::ElementoIsoladoXML(prot);
    EXPECT_EQ(isolado, QByteArray("<prot xmlns=\"urn:a&quot;b&amp;c&lt;d&gt;e &amp; &amp;x\">ok</prot>"));
    Documento substituido(isolado, XML_PARSE_NOENT);
    ASSERT_NE(substituido.doc, nullptr) << isolado.constData();
    EXPECT_EQ(Href(xmlDocGetRootElement(substituido.doc)), QStringLiteral("urn:a\"b&c<d>e & &x"));
    xmlFreeDoc(doc);
}

} // namespace
