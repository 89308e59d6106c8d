#pragma once
// XML of a note (the NFe element with its infNFe, unsigned) in layout 3.10
// or 4.00, elements in the order of the official schemas. The key fields
// (infNFe.ID, Ide.cNF, Ide.cDV) must be set before.
#include "platform/nfe/NFeDados.h"

#include <QByteArray>

namespace nfe {

inline constexpr const char *kNFeNamespace = "http://www.portalfiscal.inf.br/nfe";

QByteArray GerarXMLNFe(const TNFeDados &nfe, TpcnVersaoDF versao);

// A text made fit for the layout's string type: trimmed, line breaks and
// tabs as blanks, characters beyond Latin-1 replaced by their base letter
// (or dropped).
QString TextoLayout(const QString &text);
// The same, cut to at most `maximo` characters (the layout's maximum for
// the field) with no blank left at the end.
QString TextoLayout(const QString &text, int maximo);

} // namespace nfe
