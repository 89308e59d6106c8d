/*
 * Sets the wait cursor only on the GUI application's own thread and records this in m_set, so the
 * destructor restores only a cursor it set itself.
 */
#include "platform/ui/WaitCursor.h"

#include <QCursor>
#include <QGuiApplication>
#include <QThread>

namespace ui {

TWaitCursor::TWaitCursor()
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread())
        return;
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    m_set = true;
}

TWaitCursor::~TWaitCursor()
{
    if (m_set)
        QGuiApplication::restoreOverrideCursor();
}

} // namespace ui
