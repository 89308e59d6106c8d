/*
 * Drives a SANE device like a TWAIN source. TTwain lists the devices and keeps the chosen
 * TTwainSource. The source opens its device, optionally shows the options dialog, and scans one
 * page on a worker std::thread. Progress and the result are posted back to the user-interface
 * thread as queued calls, each checked through a QPointer so that a source deleted meanwhile drops
 * them. finishTransfer joins the thread and hands the page or the error to the owner, which
 * forwards it to its callbacks.
 */
#include "platform/scan/Twain.h"

#include "platform/scan/ScanDialogs.h"
#include "platform/sys/Exception.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Guard.h"
#include "platform/ui/WaitCursor.h"

#include <QApplication>
#include <QTimer>

namespace scan {

TTwainSource::TTwainSource(TTwain *owner, const TSaneDeviceInfo &info)
    : QObject(owner)
    , m_owner(owner)
    , m_info(info)
{ }

TTwainSource::~TTwainSource()
{
    joinWorker();
}

// Cancel is asked before join so that a running Acquire can stop early instead of finishing the
// page first.
void TTwainSource::joinWorker()
{
    if (m_thread.joinable()) {
        m_device.Cancel();
        m_thread.join();
    }
}

void TTwainSource::SetLoaded(bool on)
{
    if (on == Loaded())
        return;
    // Unloading clears the enabled flag first, so a queued finish drops its page. It then stops
    // the worker before closing the device the worker uses.
    if (!on) {
        m_enabled = false;
        joinWorker();
        m_device.Close();
        return;
    }
    try {
        // A device may take seconds to answer (a network scanner, a USB one
        // waking up). The cursor is back before the handler shows why.
        ui::TWaitCursor busy;
        m_device.Open(m_info.Name);
    } catch (const sys::Exception &e) {
        m_owner->failed(e.Message());
    }
}

void TTwainSource::SetEnabled(bool on)
{
    if (on == m_enabled)
        return;
    m_enabled = on;
    if (!on) {
        joinWorker();
        return;
    }
    // Enabling an unloaded source is undone at once, so Enabled() reads false afterwards.
    if (!Loaded()) {
        m_enabled = false;
        return;
    }
    // The caller's command returns first; the device's dialog and the page
    // come through the event loop, as the acquisition event does.
    QPointer<TTwainSource> self(this);
    // The lambda runs on a later pass of the event loop. If the source was destroyed or disabled
    // by then, it does nothing.
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->m_enabled)
            return;
        ui::Guard([&] {
            if (self->m_showUI)
                self->showDeviceDialog();
            else
                self->startTransfer();
        });
    });
}

void TTwainSource::showDeviceDialog()
{
    TSaneDeviceDialog dialog(m_device, ProductName(), QApplication::activeWindow());
    const int result = dialog.ShowModal();
    // SetEnabled(false) can run during the modal loop; in that case the dialog's result is
    // ignored.
    if (!m_enabled)
        return;
    if (result != ui::mrOk) {
        // Closing the device's dialog ends this enabling without a page.
        m_enabled = false;
        return;
    }
    startTransfer();
}

void TTwainSource::startTransfer()
{
    // Only one worker runs at a time; a second start while one is running is ignored.
    if (m_thread.joinable())
        return;
    if (m_owner->OnProgress)
        m_owner->OnProgress(0);
    QPointer<TTwainSource> self(this);
    m_thread = std::thread([this, self] {
        QImage page;
        QString error;
        try {
            // The callback is invoked from Acquire on the worker thread, so each percent is posted
            // to this object's thread and checked against self there.
            page = m_device.Acquire([this, self](int percent) {
                QMetaObject::invokeMethod(
                    this,
                    [self, percent] {
                        if (self)
                            self->m_owner->progress(percent);
                    },
                    Qt::QueuedConnection);
            });
        } catch (const std::exception &e) {
            error = sys::MessageOf(e);
        }
        QMetaObject::invokeMethod(
            this,
            [self, page, error] {
                if (self)
                    self->finishTransfer(page, error);
            },
            Qt::QueuedConnection);
    });
}

void TTwainSource::finishTransfer(const QImage &page, const QString &error)
{
    if (m_thread.joinable())
        m_thread.join();
    // m_enabled is cleared in every case, so each enabling yields at most one page.
    const bool wanted = m_enabled;
    m_enabled = false;
    if (!wanted)
        return; // disabled meanwhile: the page is dropped
    if (!error.isEmpty()) {
        m_owner->failed(error);
        return;
    }
    m_owner->deliver(this, page);
}

TTwain::TTwain(QObject *parent)
    : QObject(parent)
{ }

TTwain::~TTwain()
{
    // Sources are children: their destructors stop running transfers.
    OnTwainAcquire = nullptr;
}

bool TTwain::LoadLibrary()
{
    // The first load initialises every backend the configuration names.
    ui::TWaitCursor busy;
    return LoadSane();
}

void TTwain::SetSourceManagerLoaded(bool on)
{
    ui::TWaitCursor busy;
    m_managerLoaded = on && LoadSane();
}

bool TTwain::SelectSource()
{
    if (!m_managerLoaded)
        return false;
    QList<TSaneDeviceInfo> devices;
    {
        // Backends probe their buses (and the network) while listing.
        ui::TWaitCursor busy;
        devices = SaneDevices();
    }
    TSaneSourceDialog dialog(devices, QApplication::activeWindow());
    // The previously chosen device is preselected when it is still among those found.
    if (m_selected)
        for (int i = 0; i < devices.size(); ++i)
            if (devices.at(i).Name == m_selected->Info().Name)
                dialog.SetSelected(i);
    const int result = dialog.ShowModal();
    const int row = dialog.Selected();
    // Cancelling, or getting a row outside the list, deletes any previous source.
    if (result != ui::mrOk || row < 0 || row >= devices.size()) {
        delete m_selected.data();
        m_selected = nullptr;
        return false;
    }
    // Choosing the same device again keeps the existing source, with its open device and ShowUI
    // setting.
    if (!m_selected || m_selected->Info().Name != devices.at(row).Name) {
        delete m_selected.data();
        m_selected = new TTwainSource(this, devices.at(row));
    }
    return true;
}

void TTwain::progress(int percent)
{
    if (OnProgress)
        OnProgress(percent);
}

void TTwain::deliver(TTwainSource *source, const QImage &page)
{
    // -1 ends the progress display before the page is handed on, and likewise before an error is
    // shown.
    if (OnProgress)
        OnProgress(-1);
    bool cancel = true;
    if (OnTwainAcquire)
        OnTwainAcquire(this, 0, page, cancel);
    Q_UNUSED(source)
}

void TTwain::failed(const QString &message)
{
    if (OnProgress)
        OnProgress(-1);
    if (OnError)
        OnError(message);
    else
        ui::MessageDlg(message, ui::Icon::Error, ui::btOk);
}

} // namespace scan
