#pragma once
// A component pointed at a fake tax authority of its own on 127.0.0.1
// (HTTPS, the test PKI's server certificate, the layout's schemas), in a
// temporary program folder.
#include "tests/fakes/FakeSefaz.h"
#include "tests/nfe/NFeTestSupport.h"

#include <QString>
#include <QStringList>
#include <string>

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

    // The authority answers as `answer` says and takes a batch for later:
    // the component asks for its result after 10 ms, every 10 ms.
    void LoteProcessadoDepois(testing_support::FakeSefaz::Answer answer)
    {
        sefaz.SetAnswer(answer);
        c.nfe.Configuracoes.WebServices.AguardarConsultaRet = 10;
        c.nfe.Configuracoes.WebServices.AjustaAguardaConsultaRet = false;
        c.nfe.Configuracoes.WebServices.IntervaloTentativas = 10;
    }

    // The operations the authority was asked for, in order, blank-separated.
    std::string Operacoes() const
    {
        QStringList operacoes;
        for (const auto &r : sefaz.Requests())
            operacoes << r.operation;
        return operacoes.join(QLatin1Char(' ')).toStdString();
    }

    Station station;
    Component c;
    testing_support::FakeSefaz sefaz;
};

} // namespace nfetest
