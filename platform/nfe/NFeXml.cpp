/*
 * Serialises a TNFeDados into the NFe XML document of the 3.10 or 4.00 layout. GerarXMLNFe builds
 * a one-shot Writer. Its run() opens the root and then calls one private method per group, in the
 * layout's element order, each streaming into the same QXmlStreamWriter that fills the Writer's
 * byte array. Free texts pass through TextoLayout, which keeps printable Latin-1-range characters
 * and collapses blanks. Optional groups are skipped when all their fields are empty or zero, and
 * the version flag decides which elements exist. Homologation notes carry fixed texts in place of
 * the consumer name and the first item's description.
 */
#include "platform/nfe/NFeXml.h"

#include <QXmlStreamWriter>

namespace nfe {

// Line breaks and tabs become blanks, and other C0 and C1 control characters are dropped. Latin-1
// characters pass through. A character above U+00FF is replaced by the first character of its
// compatibility decomposition when that is printable Latin-1, and dropped otherwise: "ā" (U+0101)
// decomposes to "a" plus a combining macron, so "a" is kept. simplified() then trims the ends and
// collapses inner whitespace runs to one blank.
QString TextoLayout(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char('\t')) {
            out.append(QLatin1Char(' '));
        } else if (c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() < 0xa0)) {
            continue;
        } else if (c.unicode() > 0xff) {
            const QString base = QString(c).normalized(QString::NormalizationForm_KD);
            if (!base.isEmpty() && base.at(0).unicode() <= 0xff && base.at(0).unicode() >= 0x20)
                out.append(base.at(0));
        } else {
            out.append(c);
        }
    }
    return out.simplified();
}

// Cuts the cleaned text to maximo characters; a maximo of zero or less means no limit. The text is
// already simplified, so only the cut can leave a trailing blank.
QString TextoLayout(const QString &text, int maximo)
{
    QString out = TextoLayout(text);
    if (maximo > 0 && out.size() > maximo) {
        out.truncate(maximo);
        // The layout allows no blank at either end.
        while (!out.isEmpty() && out.back() == QLatin1Char(' '))
            out.chop(1);
    }
    return out;
}

namespace {

const QString kHomologacaoDest
    = QStringLiteral("NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL");
const QString kHomologacaoItem
    = QStringLiteral("NOTA FISCAL EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL");

class Writer
{
public:
    // Keeps a reference to the data, so the TNFeDados must outlive the Writer. Any version other
    // than ve400 is written as 3.10. out is declared before w, so it is built first and w can
    // already target it here.
    Writer(const TNFeDados &nfe, TpcnVersaoDF versao)
        : n(nfe)
        , v4(versao == ve400)
        , w(&out)
    {
        // Writes no indentation or newlines between elements.
        w.setAutoFormatting(false);
    }

    // No XML declaration is written. The default namespace is declared on the root only and is
    // inherited by every child. The Id attribute is written as stored in infNFe.
    QByteArray run()
    {
        w.writeStartElement(QStringLiteral("NFe"));
        w.writeDefaultNamespace(QLatin1String(kNFeNamespace));
        w.writeStartElement(QStringLiteral("infNFe"));
        w.writeAttribute(
            QStringLiteral("versao"), v4 ? QStringLiteral("4.00") : QStringLiteral("3.10"));
        w.writeAttribute(QStringLiteral("Id"), n.infNFe.ID);
        ide();
        emitente();
        dest();
        entrega();
        // One det per item, in list order; the nItem attribute comes from each item, not from this
        // loop.
        for (const TDetItem &item : n.Det)
            det(item);
        total();
        transp();
        cobr();
        pag();
        infAdic();
        exporta();
        compra();
        w.writeEndElement(); // infNFe
        w.writeEndElement(); // NFe
        return out;
    }

private:
    // Always writes the element, even when the cleaned value is empty.
    void text(const QString &name, const QString &value)
    {
        w.writeTextElement(name, TextoLayout(value));
    }
    // Tests the cleaned text, so a value made only of blanks or control characters is left out
    // rather than written empty.
    void textOpt(const QString &name, const QString &value)
    {
        if (!TextoLayout(value).isEmpty())
            text(name, value);
    }
    // Free texts are cut to the layout's maximum: a settings field wider
    // than the layout's (a 65-character company name) must not make every
    // note invalid.
    void text(const QString &name, const QString &value, int maximo)
    {
        w.writeTextElement(name, TextoLayout(value, maximo));
    }
    void textOpt(const QString &name, const QString &value, int maximo)
    {
        if (!TextoLayout(value).isEmpty())
            text(name, value, maximo);
    }
    void num(const QString &name, qint64 value)
    {
        w.writeTextElement(name, QString::number(value));
    }
    // Zero-padded to width: a cNF of 1234 with width 8 writes 00001234. A wider value is not cut.
    void code(const QString &name, int value, int width)
    {
        w.writeTextElement(name, QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0')));
    }
    void money(const QString &name, Currency value) { w.writeTextElement(name, value.ToString(2)); }
    // Leaves the element out when the value is zero.
    void moneyOpt(const QString &name, Currency value)
    {
        if (!value.IsZero())
            money(name, value);
    }
    bool homologacao() const { return n.Ide.tpAmb == taHomologacao; }

    // Eleven digits after dropping punctuation make a CPF. Any other count is written as a CNPJ,
    // left-padded with zeros to 14 ("1222333000181" becomes "01222333000181"). With no digits at
    // all, the raw text is written as CNPJ.
    void doc(const QString &digitsOrText)
    {
        const QString digits = OnlyDigits(digitsOrText);
        if (digits.size() == 11)
            text(QStringLiteral("CPF"), digits);
        else
            text(QStringLiteral("CNPJ"),
                digits.isEmpty() ? digitsOrText : digits.rightJustified(14, QLatin1Char('0')));
    }

    void ide()
    {
        const TIde &i = n.Ide;
        w.writeStartElement(QStringLiteral("ide"));
        num(QStringLiteral("cUF"), i.cUF);
        code(QStringLiteral("cNF"), i.cNF, 8);
        text(QStringLiteral("natOp"), i.natOp, 60);
        // indPag exists only in the 3.10 ide group. An unset indicator (ipNenhum) is written as
        // ipOutras, 2.
        if (!v4)
            num(QStringLiteral("indPag"), i.indPag == ipNenhum ? int(ipOutras) : int(i.indPag));
        num(QStringLiteral("mod"), i.modelo);
        num(QStringLiteral("serie"), i.serie);
        num(QStringLiteral("nNF"), i.nNF);
        text(QStringLiteral("dhEmi"), DateTimeTZ(i.dEmi));
        // The exit/entry time is written only for models other than NFC-e, and only when it is
        // set.
        if (i.modelo != moNFCe && i.dSaiEnt.isValid())
            text(QStringLiteral("dhSaiEnt"), DateTimeTZ(i.dSaiEnt));
        num(QStringLiteral("tpNF"), i.tpNF);
        num(QStringLiteral("idDest"), i.idDest);
        code(QStringLiteral("cMunFG"), i.cMunFG, 7);
        num(QStringLiteral("tpImp"), i.tpImp);
        num(QStringLiteral("tpEmis"), i.tpEmis);
        num(QStringLiteral("cDV"), i.cDV);
        num(QStringLiteral("tpAmb"), i.tpAmb);
        num(QStringLiteral("finNFe"), i.finNFe);
        num(QStringLiteral("indFinal"), i.indFinal);
        num(QStringLiteral("indPres"), i.indPres);
        num(QStringLiteral("procEmi"), i.procEmi);
        text(QStringLiteral("verProc"), i.verProc, 20);
        // The contingency time and justification are written only for a non-normal emission type
        // with a time set.
        if (i.tpEmis != teNormal && i.dhCont.isValid()) {
            text(QStringLiteral("dhCont"), DateTimeTZ(i.dhCont));
            text(QStringLiteral("xJust"), i.xJust, 256);
        }
        w.writeEndElement();
    }

    // The street-to-state part every address of the layout begins with.
    template <class Endereco> void logradouro(const Endereco &e)
    {
        text(QStringLiteral("xLgr"), e.xLgr, 60);
        text(QStringLiteral("nro"), e.nro, 60);
        textOpt(QStringLiteral("xCpl"), e.xCpl, 60);
        text(QStringLiteral("xBairro"), e.xBairro, 60);
        code(QStringLiteral("cMun"), e.cMun, 7);
        text(QStringLiteral("xMun"), e.xMun, 60);
        // The state abbreviation is trimmed and upper-cased but neither cut nor checked against
        // the state table.
        text(QStringLiteral("UF"), e.UF.trimmed().toUpper());
    }

    void endereco(const QString &name, const TEndereco &e, bool emitente)
    {
        w.writeStartElement(name);
        logradouro(e);
        // The issuer's address always carries CEP, padded to 8 digits even when zero. Other
        // addresses carry it only when it is positive.
        if (emitente || e.CEP > 0)
            code(QStringLiteral("CEP"), e.CEP, 8);
        if (e.cPais > 0)
            num(QStringLiteral("cPais"), e.cPais);
        textOpt(QStringLiteral("xPais"), e.xPais, 60);
        // The layout takes 6 to 14 digits: a longer number (an extension
        // typed after it) is cut, a shorter one left out (it is optional).
        const QString fone = OnlyDigits(e.fone).left(14);
        // "(51) 3333-4444 r. 12345" has 15 digits and keeps the first 14, "51333344441234". Five
        // digits or fewer leave the element out.
        if (fone.size() >= 6)
            text(QStringLiteral("fone"), fone);
        w.writeEndElement();
    }

    void emitente()
    {
        const TEmit &e = n.Emit;
        w.writeStartElement(QStringLiteral("emit"));
        doc(e.CNPJCPF);
        text(QStringLiteral("xNome"), e.xNome, 60);
        textOpt(QStringLiteral("xFant"), e.xFant, 60);
        endereco(QStringLiteral("enderEmit"), e.EnderEmit, true);
        // IE is written as the literal ISENTO when typed so in any case or spacing, and otherwise
        // as its digits only. A blank IE leaves the element out.
        if (!e.IE.trimmed().isEmpty()) {
            const QString ie = e.IE.trimmed().toUpper() == QLatin1String("ISENTO")
                ? QStringLiteral("ISENTO")
                : OnlyDigits(e.IE);
            text(QStringLiteral("IE"), ie);
        }
        textOpt(QStringLiteral("IEST"), OnlyDigits(e.IEST));
        // CNAE is written only together with IM, and only when IM has text after cleaning.
        if (!TextoLayout(e.IM).isEmpty()) {
            text(QStringLiteral("IM"), e.IM, 15);
            textOpt(QStringLiteral("CNAE"), OnlyDigits(e.CNAE));
        }
        num(QStringLiteral("CRT"), e.CRT);
        w.writeEndElement();
    }

    void dest()
    {
        const TDest &d = n.Dest;
        // No dest group is written when there is neither a document with digits nor a foreign id.
        if (OnlyDigits(d.CNPJCPF).isEmpty() && d.idEstrangeiro.trimmed().isEmpty())
            return;
        w.writeStartElement(QStringLiteral("dest"));
        // A document with digits wins over the foreign id; only one of them is written.
        if (!OnlyDigits(d.CNPJCPF).isEmpty())
            doc(d.CNPJCPF);
        else
            text(QStringLiteral("idEstrangeiro"), d.idEstrangeiro);
        if (!TextoLayout(d.xNome).isEmpty())
            // The authorities accept, in homologation, only this text as
            // the consumer's name.
            text(QStringLiteral("xNome"), homologacao() ? kHomologacaoDest : d.xNome, 60);
        // The consumer's address is written only when it has a street.
        if (!TextoLayout(d.EnderDest.xLgr).isEmpty())
            endereco(QStringLiteral("enderDest"), d.EnderDest, false);
        num(QStringLiteral("indIEDest"), d.indIEDest);
        textOpt(QStringLiteral("IE"), OnlyDigits(d.IE));
        textOpt(QStringLiteral("ISUF"), OnlyDigits(d.ISUF));
        textOpt(QStringLiteral("IM"), d.IM, 15);
        textOpt(QStringLiteral("email"), d.email, 60);
        w.writeEndElement();
    }

    void entrega()
    {
        const TEntrega &e = n.Entrega;
        // The delivery group depends on its street alone.
        if (TextoLayout(e.xLgr).isEmpty())
            return;
        w.writeStartElement(QStringLiteral("entrega"));
        doc(e.CNPJCPF);
        logradouro(e);
        w.writeEndElement();
    }

    // An empty code becomes "SEM GTIN" in 4.00 but stays empty in 3.10, where the element is still
    // written. The code bypasses TextoLayout and is only trimmed.
    QString gtin(const QString &ean) const
    {
        const QString value = ean.trimmed();
        if (value.isEmpty() && v4)
            return QStringLiteral("SEM GTIN");
        return value;
    }

    void det(const TDetItem &item)
    {
        const TProd &p = item.Prod;
        w.writeStartElement(QStringLiteral("det"));
        w.writeAttribute(QStringLiteral("nItem"), QString::number(p.nItem));
        w.writeStartElement(QStringLiteral("prod"));
        text(QStringLiteral("cProd"), p.cProd, 60);
        w.writeTextElement(QStringLiteral("cEAN"), gtin(p.cEAN));
        // Only the item with nItem 1, not the first in the list, of an NFC-e in homologation gets
        // the fixed description.
        const bool firstOfHomologacao = homologacao() && n.Ide.modelo == moNFCe && p.nItem == 1;
        text(QStringLiteral("xProd"), firstOfHomologacao ? kHomologacaoItem : p.xProd, 120);
        text(QStringLiteral("NCM"), OnlyDigits(p.NCM));
        textOpt(QStringLiteral("CEST"), OnlyDigits(p.CEST));
        textOpt(QStringLiteral("EXTIPI"), OnlyDigits(p.EXTIPI));
        text(QStringLiteral("CFOP"), OnlyDigits(p.CFOP));
        text(QStringLiteral("uCom"), p.uCom, 6);
        // Quantities get exactly 4 places and unit prices 2 to 10: 3.5 gives qCom "3.5000" and
        // vUnCom "3.50".
        w.writeTextElement(QStringLiteral("qCom"), FormatDec(p.qCom, 4));
        w.writeTextElement(QStringLiteral("vUnCom"), FormatDecVar(p.vUnCom, 2, 10));
        money(QStringLiteral("vProd"), p.vProd);
        w.writeTextElement(QStringLiteral("cEANTrib"), gtin(p.cEANTrib));
        text(QStringLiteral("uTrib"), p.uTrib, 6);
        w.writeTextElement(QStringLiteral("qTrib"), FormatDec(p.qTrib, 4));
        w.writeTextElement(QStringLiteral("vUnTrib"), FormatDecVar(p.vUnTrib, 2, 10));
        moneyOpt(QStringLiteral("vFrete"), p.vFrete);
        moneyOpt(QStringLiteral("vSeg"), p.vSeg);
        moneyOpt(QStringLiteral("vDesc"), p.vDesc);
        moneyOpt(QStringLiteral("vOutro"), p.vOutro);
        num(QStringLiteral("indTot"), p.IndTot);
        w.writeEndElement(); // prod
        imposto(item.Imposto);
        textOpt(QStringLiteral("infAdProd"), item.infAdProd, 500);
        w.writeEndElement(); // det
    }

    void imposto(const TImposto &i)
    {
        w.writeStartElement(QStringLiteral("imposto"));
        moneyOpt(QStringLiteral("vTotTrib"), i.vTotTrib);
        w.writeStartElement(QStringLiteral("ICMS"));
        const TICMS &icms = i.ICMS;
        // CSOSN 102, 103, 300 and 400 share the ICMSSN102 group. 500 and any other value,
        // csosnVazio included, fall to ICMSSN500 with CSOSN written as 500.
        switch (icms.CSOSN) {
        case csosn102:
        case csosn103:
        case csosn300:
        case csosn400:
            w.writeStartElement(QStringLiteral("ICMSSN102"));
            num(QStringLiteral("orig"), icms.orig);
            num(QStringLiteral("CSOSN"), icms.CSOSN);
            w.writeEndElement();
            break;
        case csosn500:
        default:
            w.writeStartElement(QStringLiteral("ICMSSN500"));
            num(QStringLiteral("orig"), icms.orig);
            num(QStringLiteral("CSOSN"), 500);
            // 3.10 always carries the retained values; 4.00 only when
            // there is something retained (then with the rate).
            if (!v4) {
                money(QStringLiteral("vBCSTRet"), icms.vBCSTRet);
                money(QStringLiteral("vICMSSTRet"), icms.vICMSSTRet);
            } else if (!icms.vBCSTRet.IsZero() || !icms.vICMSSTRet.IsZero()) {
                money(QStringLiteral("vBCSTRet"), icms.vBCSTRet);
                // The rate gets 2 to 4 places: 18 gives "18.00" and 17.125 gives "17.125".
                w.writeTextElement(QStringLiteral("pST"), FormatDecVar(icms.pST, 2, 4));
                money(QStringLiteral("vICMSSTRet"), icms.vICMSSTRet);
            }
            w.writeEndElement();
            break;
        }
        w.writeEndElement(); // ICMS
        w.writeStartElement(QStringLiteral("PIS"));
        w.writeStartElement(QStringLiteral("PISNT"));
        // PIS and COFINS are always written in their not-taxed groups, with the CST padded to two
        // digits (4 gives "04").
        code(QStringLiteral("CST"), i.PIS.CST, 2);
        w.writeEndElement();
        w.writeEndElement();
        w.writeStartElement(QStringLiteral("COFINS"));
        w.writeStartElement(QStringLiteral("COFINSNT"));
        code(QStringLiteral("CST"), i.COFINS.CST, 2);
        w.writeEndElement();
        w.writeEndElement();
        w.writeEndElement(); // imposto
    }

    void total()
    {
        const TICMSTot &t = n.Total.ICMSTot;
        w.writeStartElement(QStringLiteral("total"));
        w.writeStartElement(QStringLiteral("ICMSTot"));
        money(QStringLiteral("vBC"), t.vBC);
        money(QStringLiteral("vICMS"), t.vICMS);
        money(QStringLiteral("vICMSDeson"), t.vICMSDeson);
        // vFCP, vFCPST, vFCPSTRet and vIPIDevol exist only in 4.00, each at its fixed place. The
        // other totals are written even when zero, and vTotTrib only when non-zero.
        if (v4)
            money(QStringLiteral("vFCP"), t.vFCP);
        money(QStringLiteral("vBCST"), t.vBCST);
        money(QStringLiteral("vST"), t.vST);
        if (v4) {
            money(QStringLiteral("vFCPST"), t.vFCPST);
            money(QStringLiteral("vFCPSTRet"), t.vFCPSTRet);
        }
        money(QStringLiteral("vProd"), t.vProd);
        money(QStringLiteral("vFrete"), t.vFrete);
        money(QStringLiteral("vSeg"), t.vSeg);
        money(QStringLiteral("vDesc"), t.vDesc);
        money(QStringLiteral("vII"), t.vII);
        money(QStringLiteral("vIPI"), t.vIPI);
        if (v4)
            money(QStringLiteral("vIPIDevol"), t.vIPIDevol);
        money(QStringLiteral("vPIS"), t.vPIS);
        money(QStringLiteral("vCOFINS"), t.vCOFINS);
        money(QStringLiteral("vOutro"), t.vOutro);
        money(QStringLiteral("vNF"), t.vNF);
        moneyOpt(QStringLiteral("vTotTrib"), t.vTotTrib);
        w.writeEndElement();

        const TISSQNtot &s = n.Total.ISSQNtot;
        // ISSQNtot appears only when one of its values is non-zero. Its competence date is the
        // emission date.
        if (!(s.vServ.IsZero() && s.vBC.IsZero() && s.vISS.IsZero() && s.vPIS.IsZero()
                && s.vCOFINS.IsZero())) {
            w.writeStartElement(QStringLiteral("ISSQNtot"));
            moneyOpt(QStringLiteral("vServ"), s.vServ);
            moneyOpt(QStringLiteral("vBC"), s.vBC);
            moneyOpt(QStringLiteral("vISS"), s.vISS);
            moneyOpt(QStringLiteral("vPIS"), s.vPIS);
            moneyOpt(QStringLiteral("vCOFINS"), s.vCOFINS);
            text(QStringLiteral("dCompet"),
                n.Ide.dEmi.date().toString(QStringLiteral("yyyy-MM-dd")));
            w.writeEndElement();
        }
        const TRetTrib &r = n.Total.retTrib;
        // retTrib likewise appears only when some retained value or base is non-zero.
        if (!(r.vRetPIS.IsZero() && r.vRetCOFINS.IsZero() && r.vRetCSLL.IsZero()
                && r.vBCIRRF.IsZero() && r.vIRRF.IsZero() && r.vBCRetPrev.IsZero()
                && r.vRetPrev.IsZero())) {
            w.writeStartElement(QStringLiteral("retTrib"));
            moneyOpt(QStringLiteral("vRetPIS"), r.vRetPIS);
            moneyOpt(QStringLiteral("vRetCOFINS"), r.vRetCOFINS);
            moneyOpt(QStringLiteral("vRetCSLL"), r.vRetCSLL);
            moneyOpt(QStringLiteral("vBCIRRF"), r.vBCIRRF);
            moneyOpt(QStringLiteral("vIRRF"), r.vIRRF);
            moneyOpt(QStringLiteral("vBCRetPrev"), r.vBCRetPrev);
            moneyOpt(QStringLiteral("vRetPrev"), r.vRetPrev);
            w.writeEndElement();
        }
        w.writeEndElement(); // total
    }

    void transp()
    {
        w.writeStartElement(QStringLiteral("transp"));
        // Only the freight mode is written; no carrier or volume data.
        num(QStringLiteral("modFrete"), n.Transp.modFrete);
        w.writeEndElement();
    }

    void cobr()
    {
        const TFat &f = n.Cobr.Fat;
        // cobr is written when the invoice number has text or any value is non-zero. All three
        // values are then written, zeros included.
        if (TextoLayout(f.nFat).isEmpty() && f.vOrig.IsZero() && f.vDesc.IsZero()
            && f.vLiq.IsZero())
            return;
        w.writeStartElement(QStringLiteral("cobr"));
        w.writeStartElement(QStringLiteral("fat"));
        textOpt(QStringLiteral("nFat"), f.nFat, 60);
        money(QStringLiteral("vOrig"), f.vOrig);
        money(QStringLiteral("vDesc"), f.vDesc);
        money(QStringLiteral("vLiq"), f.vLiq);
        w.writeEndElement();
        w.writeEndElement();
    }

    void pag()
    {
        // 4.00 wraps all payments in one pag group of detPag entries plus the change. With no
        // payments it writes one entry of tPag 90 and a zero vPag, so the group is never empty.
        if (v4) {
            w.writeStartElement(QStringLiteral("pag"));
            if (n.pag.isEmpty()) {
                w.writeStartElement(QStringLiteral("detPag"));
                code(QStringLiteral("tPag"), fpSemPagamento, 2);
                money(QStringLiteral("vPag"), Currency());
                w.writeEndElement();
            }
            for (const TPagItem &p : n.pag) {
                w.writeStartElement(QStringLiteral("detPag"));
                // indPag is written only for cash or term payments; ipOutras and ipNenhum leave it
                // out.
                if (p.indPag == ipVista || p.indPag == ipPrazo)
                    num(QStringLiteral("indPag"), p.indPag);
                code(QStringLiteral("tPag"), p.tPag, 2);
                money(QStringLiteral("vPag"), p.vPag);
                w.writeEndElement();
            }
            moneyOpt(QStringLiteral("vTroco"), n.vTroco);
            w.writeEndElement();
        } else {
            // 3.10 writes one pag group per payment and nothing when there are none. vTroco and
            // indPag are not written there.
            for (const TPagItem &p : n.pag) {
                w.writeStartElement(QStringLiteral("pag"));
                code(QStringLiteral("tPag"), p.tPag, 2);
                money(QStringLiteral("vPag"), p.vPag);
                w.writeEndElement();
            }
        }
    }

    void infAdic()
    {
        const TInfAdic &i = n.InfAdic;
        // infAdic is written only when one of its two texts has content after cleaning.
        if (TextoLayout(i.infAdFisco).isEmpty() && TextoLayout(i.infCpl).isEmpty())
            return;
        w.writeStartElement(QStringLiteral("infAdic"));
        textOpt(QStringLiteral("infAdFisco"), i.infAdFisco, 2000);
        textOpt(QStringLiteral("infCpl"), i.infCpl, 5000);
        w.writeEndElement();
    }

    void exporta()
    {
        const TExporta &e = n.exporta;
        // The group depends on the state of embarkation alone. xLocExporta is then written even if
        // empty.
        if (e.UFembarq.trimmed().isEmpty())
            return;
        w.writeStartElement(QStringLiteral("exporta"));
        text(QStringLiteral("UFSaidaPais"), e.UFembarq.trimmed().toUpper());
        text(QStringLiteral("xLocExporta"), e.xLocEmbarq, 60);
        textOpt(QStringLiteral("xLocDespacho"), e.xLocDespacho, 60);
        w.writeEndElement();
    }

    void compra()
    {
        const TCompra &c = n.compra;
        // compra is written only when one of its three texts has content after cleaning.
        if (TextoLayout(c.xNEmp).isEmpty() && TextoLayout(c.xPed).isEmpty()
            && TextoLayout(c.xCont).isEmpty())
            return;
        w.writeStartElement(QStringLiteral("compra"));
        textOpt(QStringLiteral("xNEmp"), c.xNEmp, 22);
        textOpt(QStringLiteral("xPed"), c.xPed, 60);
        textOpt(QStringLiteral("xCont"), c.xCont, 60);
        w.writeEndElement();
    }

    // n is borrowed from the caller, and v4 is fixed at construction. out receives every byte w
    // writes and is returned by value from run().
    const TNFeDados &n;
    const bool v4;
    QByteArray out;
    QXmlStreamWriter w;
};

} // namespace

QByteArray GerarXMLNFe(const TNFeDados &nfe, TpcnVersaoDF versao)
{
    // The temporary Writer lives only until run() returns, so the reference to nfe is held only
    // during this call.
    return Writer(nfe, versao).run();
}

} // namespace nfe
