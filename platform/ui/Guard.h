#pragma once
// The handler guard: every event handler runs through Guard so that no
// exception crosses the Qt event loop. The silent abort ends the handler
// quietly; anything else is shown in the default error box.
#include "platform/sys/Exception.h"
#include "platform/ui/Dialogs.h"

#include <QObject>
#include <functional>
#include <utility>

namespace ui {

template<class F>
void Guard(F &&handler) noexcept
{
    try {
        std::forward<F>(handler)();
    } catch (const sys::EAbort &) {
    } catch (const std::exception &e) {
        try {
            ShowException(sys::MessageOf(e));
        } catch (...) {
        }
    } catch (...) {
        try {
            ShowException(QStringLiteral("Erro inesperado."));
        } catch (...) {
        }
    }
}

// connect() for handlers: the signal's arguments are dropped and the
// receiver's member runs through the guard.
template<class Sender, class Signal, class Receiver>
QMetaObject::Connection On(Sender *sender, Signal signal, Receiver *receiver,
                           void (Receiver::*handler)())
{
    return QObject::connect(sender, signal, receiver,
                            [receiver, handler] { Guard([&] { (receiver->*handler)(); }); });
}

// Same, with a free callable.
template<class Sender, class Signal, class F>
QMetaObject::Connection OnCall(Sender *sender, Signal signal, QObject *context, F f)
{
    return QObject::connect(sender, signal, context, [f = std::move(f)] { Guard(f); });
}

} // namespace ui
