#pragma once
// Shared by the printer tests: a component on the text driver with a fixed
// clock, printing into a file of a temporary program folder.
#include "platform/ecf/ECF.h"
#include "platform/ecf/TextDriver.h"
#include "platform/sys/Windows1252.h"
#include "tests/support/Fixtures.h"

#include <QDateTime>
#include <QFile>
#include <memory>

namespace ecf_test {

// A clock the test moves by hand.
struct Relogio
{
    QDateTime agora = QDateTime(QDate(2024, 3, 15), QTime(10, 30, 0));
    void Avanca(int segundos) { agora = agora.addSecs(segundos); }
    void ProximoDia() { agora = agora.addDays(1); }
};

// Makes the component build its text driver with the test's clock.
inline void UsaRelogio(ecf::TECF &ecf, std::shared_ptr<Relogio> relogio)
{
    ecf.SetDriverFactory([relogio](ecf::TACBrECFModelo modelo) -> std::unique_ptr<ecf::TECFDriver> {
        auto driver = ecf::TECF::DriverPadrao(modelo);
        if (auto *texto = dynamic_cast<ecf::TTextDriver *>(driver.get()))
            texto->SetRelogio([relogio] { return relogio->agora; });
        return driver;
    });
}

inline QByteArray LeArquivo(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// A 48-column line with `esquerda` at the left margin and `direita` at the
// right one.
inline QString Linha48(const QString &esquerda, const QString &direita)
{
    return esquerda + QString(48 - esquerda.size() - direita.size(), QLatin1Char(' ')) + direita;
}

inline QString Golden(const QString &nome)
{
    return QStringLiteral(TRAMELA_SOURCE_DIR "/tests/ecf/golden/") + nome;
}

} // namespace ecf_test
