#pragma once
// One element of a parsed document as text of its own, as the answers of
// the tax authority are kept (and as the test authority reads what it gets).
#include <QByteArray>
#include <libxml/tree.h>

namespace nfe {

// The element serialised on its own, without reformatting: the namespace of
// its name is declared on it when it came from an ancestor (a copy plus
// xmlReconciliateNs would invent prefixes for nested default namespaces and
// so break signatures).
QByteArray ElementoIsoladoXML(xmlNodePtr node);

} // namespace nfe
