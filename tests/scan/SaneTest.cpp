// The scanning library's statuses reach the operator in Portuguese: a
// device held by another window (on SANE's own "test" device), a jammed or
// empty feeder, an open cover, ...
#include "platform/scan/Sane.h"
#include "platform/sys/Exception.h"
#include "tests/support/SaneTeste.h"

#include <QSize>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sane/sane.h>

namespace {

// Returns the name of the first device the scanning library lists, or an empty string when the
// library does not load or lists no device; the caller asserts the name is not empty.
QString PrimeiroDispositivo()
{
    // Runs before LoadSane so its setup is in place when the library is loaded.
    testing_support::ConfiguraSaneTeste();
    if (!scan::LoadSane())
        return QString();
    const QList<scan::TSaneDeviceInfo> dispositivos = scan::SaneDevices();
    return dispositivos.isEmpty() ? QString() : dispositivos.first().Name;
}

} // namespace

TEST(Sane, ADeviceAlreadyInUseIsToldInPortuguese)
{
    const QString nome = PrimeiroDispositivo();
    ASSERT_FALSE(nome.isEmpty());
    scan::TSaneDevice primeiro;
    // primeiro stays open to the end of the test, so the second Open of the same name meets a
    // device that is already held.
    primeiro.Open(nome);
    scan::TSaneDevice segundo;
    // Stays empty unless Open throws, so a second Open that succeeds fails the comparison.
    QString mensagem;
    try {
        segundo.Open(nome);
    } catch (const sys::Exception &e) {
        mensagem = e.Message();
    }
    EXPECT_EQ(mensagem,
        QStringLiteral("Não foi possível abrir o dispositivo \"%1\": o dispositivo está ocupado "
                       "(em uso por outro programa ou janela); aguarde e tente novamente")
            .arg(nome));
}

// Each status a device may answer as a page starts or is read, through a
// library that answers the status asked for.
TEST(Sane, EveryStatusOfAPageIsToldInPortuguese)
{
    // Opens the SANE_ESTADO library directly to reach sane_estado_define; opening the same path
    // again from the scanning code shares its state, so the statuses set here are the ones its
    // devices answer.
    void *biblioteca = dlopen(SANE_ESTADO, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(biblioteca, nullptr);
    using Define = void (*)(int, int);
    const auto define = reinterpret_cast<Define>(dlsym(biblioteca, "sane_estado_define"));
    ASSERT_NE(define, nullptr);
    // Makes the scanning code load that same library, so each device opened below answers the
    // statuses set through define.
    scan::SetSaneLibraryName(QStringLiteral(SANE_ESTADO));
    const QString ocupado = QStringLiteral(
        "o dispositivo está ocupado (em uso por outro programa ou janela); aguarde e tente "
        "novamente");
    const QString inicio = QStringLiteral("Erro ao iniciar o escaneamento: ");
    const QString leitura = QStringLiteral("Erro durante o escaneamento: ");
    // A start status other than good stops the page before any read, so the message takes the
    // start prefix; with start good, the read status alone decides and the message takes the
    // reading prefix.
    const struct
    {
        SANE_Status start;
        SANE_Status read;
        QString mensagem;
    } casos[] = {
        {SANE_STATUS_DEVICE_BUSY, SANE_STATUS_GOOD, inicio + ocupado},
        {SANE_STATUS_NO_DOCS, SANE_STATUS_GOOD,
            inicio + QStringLiteral("não há papel no alimentador do escâner")},
        {SANE_STATUS_COVER_OPEN, SANE_STATUS_GOOD,
            inicio + QStringLiteral("a tampa do escâner está aberta")},
        {SANE_STATUS_GOOD, SANE_STATUS_DEVICE_BUSY, leitura + ocupado},
        {SANE_STATUS_GOOD, SANE_STATUS_JAMMED,
            leitura + QStringLiteral("o papel enroscou no alimentador do escâner")},
        {SANE_STATUS_GOOD, SANE_STATUS_NO_DOCS,
            leitura + QStringLiteral("não há papel no alimentador do escâner")},
        {SANE_STATUS_GOOD, SANE_STATUS_COVER_OPEN,
            leitura + QStringLiteral("a tampa do escâner está aberta")},
        {SANE_STATUS_GOOD, SANE_STATUS_IO_ERROR,
            leitura + QStringLiteral("erro de comunicação com o dispositivo")},
        {SANE_STATUS_GOOD, SANE_STATUS_NO_MEM, leitura + QStringLiteral("falta memória")},
        {SANE_STATUS_GOOD, SANE_STATUS_ACCESS_DENIED,
            leitura + QStringLiteral("acesso negado ao dispositivo")},
        {SANE_STATUS_GOOD, SANE_STATUS_INVAL,
            leitura + QStringLiteral("o dispositivo recusou o valor pedido")},
        {SANE_STATUS_GOOD, SANE_STATUS_UNSUPPORTED,
            leitura + QStringLiteral("o dispositivo não permite esta operação")},
        // A status of a newer library: its own words only as the detail.
        {SANE_STATUS_GOOD, SANE_Status(99),
            leitura
                + QStringLiteral(
                    "erro 99 do dispositivo (detalhe técnico: Status from the library)")},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.mensagem.toStdString());
        // Set before each Open, so a case never inherits the previous case's statuses.
        define(c.start, c.read);
        scan::TSaneDevice dispositivo;
        // estado:0 is the only device that library lists.
        dispositivo.Open(QStringLiteral("estado:0"));
        QString mensagem;
        try {
            // The message stays empty if Acquire succeeds, which fails the comparison for every
            // case in the table.
            dispositivo.Acquire();
        } catch (const sys::Exception &e) {
            mensagem = e.Message();
        }
        EXPECT_EQ(mensagem, c.mensagem);
    }
    // The library's pages come through when every step goes well.
    define(SANE_STATUS_GOOD, SANE_STATUS_GOOD);
    scan::TSaneDevice dispositivo;
    dispositivo.Open(QStringLiteral("estado:0"));
    // With both steps good, sane_read hands over one grey byte and then EOF, and the parameters
    // give one pixel on one line, so the page is 1 x 1.
    EXPECT_EQ(dispositivo.Acquire().size(), QSize(1, 1));
    dispositivo.Close();
    scan::SetSaneLibraryName(QString());
}
