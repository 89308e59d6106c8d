/*
 * Pauses through a replaceable sleeper kept in one static; an empty sleeper means a real QThread
 * sleep.
 */
#include "platform/sys/Pausa.h"

#include <QThread>

namespace sys {

namespace {

Sleeper &instalado()
{
    static Sleeper sleeper;
    return sleeper;
}

} // namespace

void Pausa(int milliseconds)
{
    if (milliseconds <= 0)
        return;
    // An empty std::function tests false, which selects the real wait.
    if (const Sleeper &s = instalado())
        s(milliseconds);
    else
        QThread::msleep(static_cast<unsigned long>(milliseconds));
}

Sleeper SetSleeper(Sleeper sleeper)
{
    Sleeper anterior = std::move(instalado());
    instalado() = std::move(sleeper);
    return anterior;
}

} // namespace sys
