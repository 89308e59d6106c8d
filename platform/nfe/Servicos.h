#pragma once
// The tax authorities' NFC-e (model 65) web services: which authoriser
// serves each state, its addresses per environment and layout, and the
// state's consultation addresses printed on the receipt and put in the QR
// code. The table is ours; the addresses change from time to time and an
// installation can point the services at another host.
#include "platform/nfe/NFeTypes.h"

#include <QString>

namespace nfe {

enum class TServico {
    Autorizacao,
    RetAutorizacao,
    StatusServico,
    // The situation of one note by its access key ("consulta protocolo").
    ConsultaProtocolo
};

struct TEndpoint
{
    QString url; // https address of the service
    QString ns; // WSDL namespace (the nfeDadosMsg element's namespace)
    QString action; // SOAP 1.2 action
    QString autorizador; // "SVRS", "SP", ...
};

// The service of state `uf` in environment `ambiente` for layout `versao`.
// `hostOverride` ("https://127.0.0.1:8443"), when not empty, replaces the
// scheme, host and port of the address and keeps its path. Throws
// ENFeException for an unknown state or a service the state lacks.
TEndpoint Endpoint(const QString &uf, TpcnTipoAmbiente ambiente, TpcnVersaoDF versao,
    TServico servico, const QString &hostOverride = QString());

// Address the QR code of a note of `uf` opens (without "?p=" / "?chNFe=").
QString UrlQRCode(const QString &uf, TpcnTipoAmbiente ambiente, TpcnVersaoDF versao);

// "Consulta por chave de acesso" address of `uf`, printed on the receipt and
// written in infNFeSupl/urlChave.
QString UrlConsultaChave(const QString &uf, TpcnTipoAmbiente ambiente);

} // namespace nfe
