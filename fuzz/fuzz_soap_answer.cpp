// Arbitrary bytes as the service's answer: decoding must end in an answer
// object or a sys::Exception, never in a crash, a hang or a leak.
#include "authorisation/ServicoSolicitacaoWS1.h"
#include "platform/soap/Envelope.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const bool registered = [] {
        RegisterServicoSolicitacaoWS();
        return true;
    }();
    (void)registered;
    if (size == 0)
        return 0;
    static const char *const answers[] = {"AutorizacaoDTO", "ConfirmacaoAutorizacaoDTO",
        "ConfirmacaoRecebimentoDTO", "RetornoPesquisaDTO", "ConfirmacaoEstornoDTO"};
    // The first byte picks the expected answer class; the rest is the body.
    const char *className = answers[data[0] % 5];
    const QByteArray body(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const soap::ClassInfo *cls = soap::RemClassRegistry().FindClass(QLatin1String(className));
    try {
        soap::ThrowIfFault(body);
        std::unique_ptr<soap::TRemotable> answer = soap::DecodeResponse(body, *cls);
        (void)answer;
    } catch (const sys::Exception &) { }
    if (size < 80)
        (void)soap::TXSDateTime::FromXS(QString::fromUtf8(body));
    return 0;
}
