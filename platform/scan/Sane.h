#pragma once
// The SANE library, loaded at run time the way a scanner source manager is:
// when the library or its initialisation is missing, loading fails and the
// caller says so, instead of the program refusing to start.
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

namespace scan {

struct TSaneDeviceInfo
{
    QString Name; // what sane_open takes ("test:0")
    QString Vendor;
    QString Model;
    QString Type;
    // "Vendor Model (name)" for lists.
    QString Description() const;
};

// A device option the device dialog offers (resolution, mode, area).
struct TSaneOption
{
    enum class Kind { Number, Text };
    int Index = 0;
    QString Name; // "resolution", "mode", "tl-x", ...
    QString Title; // the backend's own title
    Kind Type = Kind::Number;
    bool Fixed = false; // a SANE fixed-point number
    QString Unit; // "dpi", "mm", ...
    double Min = 0, Max = 0, Step = 0; // range (Max < Min: none)
    QList<double> Numbers; // word list
    QStringList Texts; // string list
    QVariant Value;
};

// File name of the library dlopen()ed by Load() (default "libsane.so.1").
void SetSaneLibraryName(const QString &name);
QString SaneLibraryName();

// Loads the library and runs sane_init once per process; false when either
// fails. Safe to call again.
bool LoadSane();
bool SaneLoaded();

// Devices the backends find now (may take a moment: backends probe).
QList<TSaneDeviceInfo> SaneDevices();

// One open device. Options are read and set on the user-interface thread;
// Acquire may run on a worker thread while only Cancel is called from
// elsewhere.
class TSaneDevice
{
public:
    TSaneDevice() = default;
    ~TSaneDevice();
    TSaneDevice(const TSaneDevice &) = delete;
    TSaneDevice &operator=(const TSaneDevice &) = delete;

    // Throws sys::Exception with the backend's reason when it cannot open.
    void Open(const QString &name);
    void Close();
    bool IsOpen() const { return m_handle != nullptr; }
    QString Name() const { return m_name; }

    // The options the device dialog shows, as the device has them now.
    QList<TSaneOption> Options() const;
    // Sets an option by name; throws when the device refuses.
    void SetOption(const QString &name, const QVariant &value);

    // Scans one page: every frame read and assembled into a grey or RGB
    // image. `progress` gets 0..100 when the page length is known. Throws
    // sys::Exception on a device error or when cancelled.
    QImage Acquire(const std::function<void(int)> &progress = {});
    // Asks a running Acquire to stop (any thread).
    void Cancel();

private:
    void *m_handle = nullptr;
    QString m_name;
};

} // namespace scan
