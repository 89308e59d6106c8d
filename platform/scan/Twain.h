#pragma once
// Page acquisition over SANE, driven the way a TWAIN acquisition component
// is: load the source manager, choose a source in a dialog at every scan,
// load it, show its own dialog, enable it; the page then arrives through
// the event loop (OnTwainAcquire) while the window stays responsive. The
// transfer itself runs in a worker thread.
#include "platform/scan/Sane.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <thread>

namespace scan {

class TTwain;

class TTwainSource : public QObject
{
    Q_OBJECT
public:
    TTwainSource(TTwain *owner, const TSaneDeviceInfo &info);
    ~TTwainSource() override;

    const TSaneDeviceInfo &Info() const { return m_info; }
    QString ProductName() const { return m_info.Description(); }

    // Loaded: the device is open. A device that cannot open shows why and
    // stays unloaded.
    bool Loaded() const { return m_device.IsOpen(); }
    void SetLoaded(bool on);
    // Whether enabling shows the device's own dialog (options and a scan
    // button) before the transfer.
    bool ShowUI() const { return m_showUI; }
    void SetShowUI(bool on) { m_showUI = on; }
    // Enabling starts the acquisition (after the device's dialog, when
    // shown) and returns at once; disabling stops a running transfer.
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool on);

    // True from the start of a transfer to the delivery of its page.
    bool Transferring() const { return m_thread.joinable(); }
    TSaneDevice &Device() { return m_device; }

private:
    void showDeviceDialog();
    void startTransfer();
    void finishTransfer(const QImage &page, const QString &error);
    void joinWorker();

    TTwain *m_owner;
    TSaneDeviceInfo m_info;
    TSaneDevice m_device;
    bool m_showUI = false;
    bool m_enabled = false;
    std::thread m_thread;
};

class TTwain : public QObject
{
    Q_OBJECT
public:
    // The page of an acquisition (index counts pages from 0); setting
    // `cancel` stops further pages of the same enabling.
    using TAcquireEvent
        = std::function<void(QObject *sender, int index, const QImage &image, bool &cancel)>;

    explicit TTwain(QObject *parent = nullptr);
    ~TTwain() override;

    TAcquireEvent OnTwainAcquire;
    // 0..100 while a page is transferred (on the user-interface thread).
    std::function<void(int percent)> OnProgress;
    // A transfer failed; the default shows the message in a box.
    std::function<void(const QString &message)> OnError;

    // Loads the source manager (the SANE library); false when missing.
    bool LoadLibrary();
    bool SourceManagerLoaded() const { return m_managerLoaded; }
    void SetSourceManagerLoaded(bool on);

    // The source chosen in the last SelectSource, or nullptr.
    TTwainSource *SelectedSource() const { return m_selected; }
    // The source-choice dialog listing every device found; cancelling
    // leaves no source selected. Returns whether one is selected.
    bool SelectSource();

private:
    friend class TTwainSource;
    void progress(int percent);
    void deliver(TTwainSource *source, const QImage &page);
    void failed(const QString &message);

    bool m_managerLoaded = false;
    QPointer<TTwainSource> m_selected;
};

} // namespace scan
