#include "records/Encerramento.h"

#include <QCoreApplication>

namespace {
std::function<void()> &handler()
{
    static std::function<void()> h;
    return h;
}
} // namespace

void EncerraAplicacao()
{
    if (handler()) {
        handler()();
        return;
    }
    // Ends every running event loop, a modal window's included, so the
    // program stops after the current handler returns.
    QCoreApplication::quit();
}

void SetEncerraAplicacao(std::function<void()> h)
{
    handler() = std::move(h);
}
