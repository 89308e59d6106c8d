// Every free text of the note is cut to its layout maximum: letters and
// digits fill the characters beyond the cut, so a cut one character early
// or late shows in the written element.
#include "platform/nfe/NFeXml.h"
#include "tests/nfe/NFeTestSupport.h"

#include <functional>
#include <gtest/gtest.h>

using namespace nfe;
using namespace nfetest;

namespace {

// `n` characters, no blank among them, none repeated within 36.
QString Texto(int n)
{
    // The pool holds no blank, so trimming in the writer cannot shorten a text and hide a wrong
    // cut. No character repeats within 36, so the kept prefix and the dropped tail differ where
    // they meet. For example, a maximum of 22 makes a 29-character text "A…Z012", of which only
    // "A…V" may be written.
    static const QString alfabeto = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    QString t;
    // Whole copies of the pool are appended until there are at least n characters, and left(n)
    // drops the surplus. For example, n = 67 builds 72 characters and keeps 67. Zero or a negative
    // n returns an empty string.
    while (t.size() < n)
        t += alfabeto;
    return t.left(n);
}

// The text of the first element `name` after the first `depois` tag (the
// whole document when empty); a null text when there is none.
QString Elemento(const QByteArray &xml, const char *name, const char *depois = "")
{
    // An empty depois starts the search at the beginning of the document. Otherwise it starts at
    // the first tag that begins with "<" followed by depois. A missing group gives a null text,
    // which a comparison with a written value tells apart.
    const qsizetype inicio = *depois ? xml.indexOf(QByteArray("<") + depois) : 0;
    if (inicio < 0)
        return QString();
    const QByteArray abre = QByteArray("<") + name + ">";
    // Only an opening tag with no attributes, written exactly as "<name>", is found.
    const qsizetype at = xml.indexOf(abre, inicio);
    if (at < 0)
        return QString();
    const qsizetype fim = xml.indexOf(QByteArray("</") + name + ">", at);
    // The bytes between the opening and closing tags are decoded as UTF-8, with any entity
    // references left as written.
    return QString::fromUtf8(xml.mid(at + abre.size(), fim - at - abre.size()));
}

} // namespace

TEST(NFeLayoutText, EveryFreeTextIsCutAtItsOwnMaximum)
{
    // Each case holds the element to read, the group to search after, the layout maximum, and a
    // setter that puts a text into the note together with whatever else the element needs in order
    // to be written.
    struct Caso
    {
        const char *elemento;
        const char *depois; // the group it lies in
        int maximo;
        std::function<void(TNFeDados &, const QString &)> poe;
    };
    const Caso casos[] = {
        {"natOp", "ide", 60, [](TNFeDados &n, const QString &t) { n.Ide.natOp = t; }},
        {"verProc", "ide", 20, [](TNFeDados &n, const QString &t) { n.Ide.verProc = t; }},
        {"xJust", "ide", 256,
            [](TNFeDados &n, const QString &t) {
                // The justification is set together with an offline emission type and a
                // contingency time, which is the state in which this case expects xJust to be
                // written.
                n.Ide.tpEmis = teOffLine;
                n.Ide.dhCont = QDateTime::currentDateTime();
                n.Ide.xJust = t;
            }},
        {"xNome", "emit", 60, [](TNFeDados &n, const QString &t) { n.Emit.xNome = t; }},
        {"xFant", "emit", 60, [](TNFeDados &n, const QString &t) { n.Emit.xFant = t; }},
        {"xLgr", "enderEmit", 60,
            [](TNFeDados &n, const QString &t) { n.Emit.EnderEmit.xLgr = t; }},
        {"nro", "enderEmit", 60, [](TNFeDados &n, const QString &t) { n.Emit.EnderEmit.nro = t; }},
        {"xCpl", "enderEmit", 60,
            [](TNFeDados &n, const QString &t) { n.Emit.EnderEmit.xCpl = t; }},
        {"xBairro", "enderEmit", 60,
            [](TNFeDados &n, const QString &t) { n.Emit.EnderEmit.xBairro = t; }},
        {"xMun", "enderEmit", 60,
            [](TNFeDados &n, const QString &t) { n.Emit.EnderEmit.xMun = t; }},
        {"xPais", "enderEmit", 60,
            [](TNFeDados &n, const QString &t) { n.Emit.EnderEmit.xPais = t; }},
        {"IM", "emit", 15, [](TNFeDados &n, const QString &t) { n.Emit.IM = t; }},
        {"xNome", "dest", 60,
            [](TNFeDados &n, const QString &t) {
                n.Ide.tpAmb = taProducao; // homologation writes a fixed name
                n.Dest.xNome = t;
            }},
        {"IM", "dest", 15, [](TNFeDados &n, const QString &t) { n.Dest.IM = t; }},
        {"email", "dest", 60, [](TNFeDados &n, const QString &t) { n.Dest.email = t; }},
        {"cProd", "det", 60, [](TNFeDados &n, const QString &t) { n.Det[0].Prod.cProd = t; }},
        {"xProd", "det", 120,
            [](TNFeDados &n, const QString &t) {
                n.Ide.tpAmb = taProducao; // homologation writes a fixed first name
                n.Det[0].Prod.xProd = t;
            }},
        {"uCom", "det", 6, [](TNFeDados &n, const QString &t) { n.Det[0].Prod.uCom = t; }},
        {"uTrib", "det", 6, [](TNFeDados &n, const QString &t) { n.Det[0].Prod.uTrib = t; }},
        {"infAdProd", "det", 500, [](TNFeDados &n, const QString &t) { n.Det[0].infAdProd = t; }},
        {"nFat", "cobr", 60, [](TNFeDados &n, const QString &t) { n.Cobr.Fat.nFat = t; }},
        {"infAdFisco", "infAdic", 2000,
            [](TNFeDados &n, const QString &t) { n.InfAdic.infAdFisco = t; }},
        {"infCpl", "infAdic", 5000, [](TNFeDados &n, const QString &t) { n.InfAdic.infCpl = t; }},
        {"xLocExporta", "exporta", 60,
            [](TNFeDados &n, const QString &t) {
                // The text goes in the field xLocEmbarq and is read back from the element
                // xLocExporta. The state of shipment is filled alongside it.
                n.exporta.UFembarq = QStringLiteral("RS");
                n.exporta.xLocEmbarq = t;
            }},
        {"xLocDespacho", "exporta", 60,
            [](TNFeDados &n, const QString &t) {
                // The shipment place gets a short fixed value, so only the dispatch text is longer
                // than its maximum.
                n.exporta.UFembarq = QStringLiteral("RS");
                n.exporta.xLocEmbarq = QStringLiteral("PORTO");
                n.exporta.xLocDespacho = t;
            }},
        {"xNEmp", "compra", 22, [](TNFeDados &n, const QString &t) { n.compra.xNEmp = t; }},
        {"xPed", "compra", 60, [](TNFeDados &n, const QString &t) { n.compra.xPed = t; }},
        {"xCont", "compra", 60, [](TNFeDados &n, const QString &t) { n.compra.xCont = t; }},
    };
    // One station serves every case. Each case builds its own component, so notes from earlier
    // cases do not pile up in the component under test.
    Station station;
    // Every case runs under both layouts. The trace names the group, the element and the version,
    // so a failure shows which text and which layout broke.
    for (TpcnVersaoDF versao : {ve400, ve310}) {
        for (const Caso &c : casos) {
            SCOPED_TRACE(
                std::string(c.depois) + "/" + c.elemento + (versao == ve400 ? " 4.00" : " 3.10"));
            Component componente(station, versao);
            TNotaFiscal &nota = AddSampleNote(componente.nfe, 70);
            // The text is seven characters longer than the maximum, so a cut that is too short,
            // too long or missing all show in the comparison.
            const QString longo = Texto(c.maximo + 7);
            c.poe(nota.NFe, longo);
            const QByteArray xml = GerarXMLNFe(nota.NFe, versao);
            EXPECT_EQ(Elemento(xml, c.elemento, c.depois).toStdString(),
                longo.left(c.maximo).toStdString());
            // A text that fits is written whole.
            TNotaFiscal &cabe = AddSampleNote(componente.nfe, 71);
            // A text of exactly the maximum must come back whole. It is made lowercase so that it
            // differs from the long case in its letters, while its digits stay the same.
            const QString justo = Texto(c.maximo).toLower();
            c.poe(cabe.NFe, justo);
            EXPECT_EQ(Elemento(GerarXMLNFe(cabe.NFe, versao), c.elemento, c.depois).toStdString(),
                justo.toStdString());
        }
    }
}

// The telephone keeps its first 14 digits, whatever is typed between them.
TEST(NFeLayoutText, TelephoneKeepsItsFirstFourteenDigits)
{
    // Each case pairs what is typed with what must be written. For example, "(51) 3222-3333 ramal
    // 45678" has 15 digits, and its first 14 give "51322233334567".
    const struct
    {
        const char *digitado;
        const char *escrito; // null: no element
    } casos[] = {
        {"(51) 3222-3333 ramal 45678", "51322233334567"},
        {"+55 51 99876-5432 / 0", "55519987654320"}, {"51 3222-3333", "5132223333"},
        {"12345", nullptr}, // fewer than six digits is left out
    };
    Station station;
    Component componente(station, ve400);
    for (const auto &c : casos) {
        SCOPED_TRACE(c.digitado);
        // Every case adds another note to the same component, and only that note's XML is read.
        TNotaFiscal &nota = AddSampleNote(componente.nfe, 72);
        nota.NFe.Emit.EnderEmit.fone = QString::fromUtf8(c.digitado);
        // A null result means the element is absent. The isNull check relies on Elemento returning
        // a null text rather than an empty one.
        const QString escrito = Elemento(GerarXMLNFe(nota.NFe, ve400), "fone", "enderEmit");
        if (c.escrito)
            EXPECT_EQ(escrito.toStdString(), std::string(c.escrito));
        else
            EXPECT_TRUE(escrito.isNull()) << escrito.toStdString();
    }
}
