#pragma once
// A component pointed at a fake tax authority of its own on 127.0.0.1
// (HTTPS, the test PKI's server certificate, the layout's schemas), in a
// temporary program folder.
#include "tests/fakes/FakeSefaz.h"
#include "tests/nfe/NFeTestSupport.h"

#include <QString>

namespace nfetest {

inline QString SchemaDir(nfe::TpcnVersaoDF versao)
{
    return SchemasDir()
        + (versao == nfe::ve400 ? QStringLiteral("/v4.00") : QStringLiteral("/v3.10"));
}

struct Road
{
    explicit Road(nfe::TpcnVersaoDF versao = nfe::ve400)
        : c(station, versao)
        , sefaz(
              TestPki().serverPem(), TestPki().serverKeyPem(), TestPki().caPem(), SchemaDir(versao))
    {
        c.nfe.Configuracoes.WebServices.HostServico = sefaz.BaseUrl();
        c.nfe.Configuracoes.WebServices.ArquivoCA = TestPki().caPem();
    }
    QString xml(const QString &name) const { return station.File(QStringLiteral("Xml/") + name); }

    Station station;
    Component c;
    testing_support::FakeSefaz sefaz;
};

} // namespace nfetest
