/*
 * Loads the SANE library at run time with dlopen and keeps its entry points in an Api record, one
 * record per library name, calling sane_init once. It also lists devices and wraps one open device
 * handle. LoadSane must succeed before any other function of the library is called. The library
 * name and the loading are guarded by loadMutex, and each TSaneDevice reaches the functions
 * through api(). A device is opened, its options are read or set by name, and then Acquire runs
 * start, get_parameters and read for each frame until the last one, builds a grey or RGB QImage,
 * and cancels so the backend is ready for the next page.
 */
#include "platform/scan/Sane.h"

#include "platform/sys/Exception.h"
#include "platform/sys/WriteError.h"

#include <QByteArray>
#include <QMutex>
#include <cstring>
#include <dlfcn.h>
#include <map>
#include <sane/sane.h>
#include <sane/saneopts.h>
#include <vector>

namespace scan {

namespace {

// Entry points resolved from one loaded library. Every pointer stays null until LoadSane has
// resolved all of them, and `initialised` turns true only after sane_init has returned GOOD.
struct Api
{
    void *lib = nullptr;
    bool initialised = false;
    SANE_Status (*init)(SANE_Int *, SANE_Auth_Callback) = nullptr;
    SANE_Status (*get_devices)(const SANE_Device ***, SANE_Bool) = nullptr;
    SANE_Status (*open)(SANE_String_Const, SANE_Handle *) = nullptr;
    void (*close)(SANE_Handle) = nullptr;
    const SANE_Option_Descriptor *(*get_option_descriptor)(SANE_Handle, SANE_Int) = nullptr;
    SANE_Status (*control_option)(SANE_Handle, SANE_Int, SANE_Action, void *, SANE_Int *) = nullptr;
    SANE_Status (*get_parameters)(SANE_Handle, SANE_Parameters *) = nullptr;
    SANE_Status (*start)(SANE_Handle) = nullptr;
    SANE_Status (*read)(SANE_Handle, SANE_Byte *, SANE_Int, SANE_Int *) = nullptr;
    void (*cancel)(SANE_Handle) = nullptr;
    SANE_String_Const (*strstatus)(SANE_Status) = nullptr;
};

// The process-wide library name. It is changed only by SetSaneLibraryName under loadMutex, and it
// picks which map entry api() returns.
QString &libraryName()
{
    static QString name = QStringLiteral("libsane.so.1");
    return name;
}

// One loaded library per name: switching names never unloads one (its
// backends may keep threads), and an initialised one stays so.
Api &api()
{
    // operator[] makes an empty Api (lib null) for a name not seen yet. Entries are never erased,
    // so a reference returned here stays valid after the name changes.
    static std::map<QString, Api> loaded;
    return loaded[libraryName()];
}

QMutex &loadMutex()
{
    static QMutex m;
    return m;
}

// dlsym gives a void pointer that is cast to the exact function type; false when the library lacks
// the symbol.
template <class F> bool resolve(void *lib, const char *symbol, F &target)
{
    target = reinterpret_cast<F>(dlsym(lib, symbol));
    return target != nullptr;
}

// SANE's status in the operator's words; a status the table does not know
// keeps the library's own (English) text as the technical detail.
QString statusText(SANE_Status status)
{
    switch (status) {
    case SANE_STATUS_UNSUPPORTED:
        return QStringLiteral("o dispositivo não permite esta operação");
    case SANE_STATUS_CANCELLED:
        return QStringLiteral("a operação foi cancelada");
    case SANE_STATUS_DEVICE_BUSY:
        return QStringLiteral("o dispositivo está ocupado (em uso por outro programa ou janela); "
                              "aguarde e tente novamente");
    case SANE_STATUS_INVAL:
        return QStringLiteral("o dispositivo recusou o valor pedido");
    case SANE_STATUS_EOF:
        return QStringLiteral("o dispositivo não tem mais dados a entregar");
    case SANE_STATUS_JAMMED:
        return QStringLiteral("o papel enroscou no alimentador do escâner");
    case SANE_STATUS_NO_DOCS:
        return QStringLiteral("não há papel no alimentador do escâner");
    case SANE_STATUS_COVER_OPEN:
        return QStringLiteral("a tampa do escâner está aberta");
    case SANE_STATUS_IO_ERROR:
        return QStringLiteral("erro de comunicação com o dispositivo");
    case SANE_STATUS_NO_MEM:
        return QStringLiteral("falta memória");
    case SANE_STATUS_ACCESS_DENIED:
        return QStringLiteral("acesso negado ao dispositivo");
    default:
        break;
    }
    // Reached only for statuses not listed above. The detail comes from the current library's
    // sane_strstatus, or is empty when that was never resolved.
    const Api &a = api();
    return sys::WithTechnicalDetail(QStringLiteral("erro %1 do dispositivo").arg(int(status)),
        a.strstatus ? QString::fromUtf8(a.strstatus(status)) : QString());
}

// Joins the caller's context and the status, e.g. "Erro ao iniciar o escaneamento: a tampa do
// escâner está aberta".
[[noreturn]] void fail(const QString &what, SANE_Status status)
{
    throw sys::Exception(QStringLiteral("%1: %2").arg(what, statusText(status)));
}

QString unitText(SANE_Unit unit)
{
    switch (unit) {
    case SANE_UNIT_PIXEL:
        return QStringLiteral("pixel");
    case SANE_UNIT_BIT:
        return QStringLiteral("bit");
    case SANE_UNIT_MM:
        return QStringLiteral("mm");
    case SANE_UNIT_DPI:
        return QStringLiteral("dpi");
    case SANE_UNIT_PERCENT:
        return QStringLiteral("%");
    case SANE_UNIT_MICROSECOND:
        return QStringLiteral("µs");
    default:
        return QString();
    }
}

// The options the device dialog offers: the resolution, the mode and the
// scan area, as far as the device has them.
bool offered(const char *name)
{
    // A descriptor may carry no name, and strcmp must not be given a null pointer.
    if (!name)
        return false;
    for (const char *n : {SANE_NAME_SCAN_RESOLUTION, SANE_NAME_SCAN_MODE, SANE_NAME_SCAN_TL_X,
             SANE_NAME_SCAN_TL_Y, SANE_NAME_SCAN_BR_X, SANE_NAME_SCAN_BR_Y})
        if (std::strcmp(n, name) == 0)
            return true;
    return false;
}

} // namespace

// Vendor and model are joined and trimmed. With an empty vendor and model "M1", the text is "M1
// (test:0)"; with both empty, it is the bare name.
QString TSaneDeviceInfo::Description() const
{
    const QString who = (Vendor + QLatin1Char(' ') + Model).trimmed();
    return who.isEmpty() ? Name : QStringLiteral("%1 (%2)").arg(who, Name);
}

// An empty name restores the default. Nothing is unloaded: the next api() call simply looks up the
// record for the new name.
void SetSaneLibraryName(const QString &name)
{
    QMutexLocker lock(&loadMutex());
    libraryName() = name.isEmpty() ? QStringLiteral("libsane.so.1") : name;
}

QString SaneLibraryName()
{
    QMutexLocker lock(&loadMutex());
    return libraryName();
}

// A record whose library is open but not initialised (an earlier sane_init failed) retries
// sane_init without reopening. The symbols go into a local Api that is copied into the map only
// when all eleven resolve, so a half-filled record is never kept. RTLD_NOW makes a missing
// dependency fail at dlopen, not at a later call.
bool LoadSane()
{
    QMutexLocker lock(&loadMutex());
    Api &a = api();
    if (a.initialised)
        return true;
    if (!a.lib) {
        void *lib = dlopen(libraryName().toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
        if (!lib)
            return false;
        Api loaded;
        loaded.lib = lib;
        const bool ok = resolve(lib, "sane_init", loaded.init)
            && resolve(lib, "sane_get_devices", loaded.get_devices)
            && resolve(lib, "sane_open", loaded.open) && resolve(lib, "sane_close", loaded.close)
            && resolve(lib, "sane_get_option_descriptor", loaded.get_option_descriptor)
            && resolve(lib, "sane_control_option", loaded.control_option)
            && resolve(lib, "sane_get_parameters", loaded.get_parameters)
            && resolve(lib, "sane_start", loaded.start) && resolve(lib, "sane_read", loaded.read)
            && resolve(lib, "sane_cancel", loaded.cancel)
            && resolve(lib, "sane_strstatus", loaded.strstatus);
        if (!ok) {
            dlclose(lib);
            return false;
        }
        a = loaded;
    }
    // The version reported by sane_init is not checked.
    SANE_Int version = 0;
    if (a.init(&version, nullptr) != SANE_STATUS_GOOD)
        return false;
    // sane_exit is never called: backends may keep threads and handles
    // that the process end releases anyway, and a second sane_init after
    // an exit is not reliable with every backend.
    a.initialised = true;
    return true;
}

bool SaneLoaded()
{
    QMutexLocker lock(&loadMutex());
    return api().initialised;
}

// An empty list stands both for a library that cannot load and for a failed device query;
// SaneLoaded tells the two apart. SANE_FALSE asks for network devices as well as local ones. The
// device array ends at a null pointer.
QList<TSaneDeviceInfo> SaneDevices()
{
    QList<TSaneDeviceInfo> list;
    if (!LoadSane())
        return list;
    const SANE_Device **devices = nullptr;
    if (api().get_devices(&devices, SANE_FALSE) != SANE_STATUS_GOOD || !devices)
        return list;
    for (int i = 0; devices[i]; ++i) {
        TSaneDeviceInfo d;
        d.Name = QString::fromUtf8(devices[i]->name);
        d.Vendor = QString::fromUtf8(devices[i]->vendor);
        d.Model = QString::fromUtf8(devices[i]->model);
        d.Type = QString::fromUtf8(devices[i]->type);
        list.append(d);
    }
    return list;
}

// Any handle still open is cancelled and closed.
TSaneDevice::~TSaneDevice()
{
    Close();
}

// The old handle is closed first, so reopening never leaks one. The handle and name are stored
// only after sane_open succeeds; on failure the device is left closed, but m_name keeps its
// earlier value.
void TSaneDevice::Open(const QString &name)
{
    Close();
    if (!LoadSane())
        throw sys::Exception(QStringLiteral("A biblioteca de escaneamento não foi carregada."));
    SANE_Handle h = nullptr;
    const SANE_Status st = api().open(name.toUtf8().constData(), &h);
    if (st != SANE_STATUS_GOOD)
        fail(QStringLiteral("Não foi possível abrir o dispositivo \"%1\"").arg(name), st);
    m_handle = h;
    m_name = name;
}

// Cancelling before closing stops a read still in progress. Nulling the handle makes a second
// Close do nothing.
void TSaneDevice::Close()
{
    if (m_handle) {
        api().cancel(m_handle);
        api().close(m_handle);
        m_handle = nullptr;
    }
}

// Option 0 holds the number of options, itself included, so the descriptors start at index 1. Only
// offered, active and settable options of non-zero size are kept, and an option whose value cannot
// be read is left out.
QList<TSaneOption> TSaneDevice::Options() const
{
    QList<TSaneOption> list;
    if (!m_handle)
        return list;
    const Api &a = api();
    SANE_Int count = 0;
    if (a.control_option(m_handle, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD)
        return list;
    for (int i = 1; i < count; ++i) {
        const SANE_Option_Descriptor *d = a.get_option_descriptor(m_handle, i);
        if (!d || !offered(d->name) || !SANE_OPTION_IS_ACTIVE(d->cap)
            || !SANE_OPTION_IS_SETTABLE(d->cap) || d->size <= 0)
            continue;
        TSaneOption o;
        o.Index = i;
        o.Name = QString::fromUtf8(d->name);
        o.Title = QString::fromUtf8(d->title ? d->title : d->name);
        o.Unit = unitText(d->unit);
        // Max below Min (0) marks a number with no range until the range constraint sets both.
        o.Max = -1;
        // One spare zero byte keeps a string the backend fills to its full size terminated.
        std::vector<char> buf(size_t(d->size) + 1, 0);
        if (a.control_option(m_handle, i, SANE_ACTION_GET_VALUE, buf.data(), nullptr)
            != SANE_STATUS_GOOD)
            continue;
        if (d->type == SANE_TYPE_STRING) {
            o.Type = TSaneOption::Kind::Text;
            o.Value = QString::fromUtf8(buf.data());
            if (d->constraint_type == SANE_CONSTRAINT_STRING_LIST)
                for (const SANE_String_Const *s = d->constraint.string_list; *s; ++s)
                    o.Texts << QString::fromUtf8(*s);
        } else if (d->type == SANE_TYPE_INT || d->type == SANE_TYPE_FIXED) {
            o.Fixed = d->type == SANE_TYPE_FIXED;
            // A SANE fixed number is a 16.16 word, so 25 * 65536 becomes 25.0 and a plain integer
            // word is taken as it is.
            auto number = [&](SANE_Word w) { return o.Fixed ? SANE_UNFIX(w) : double(w); };
            SANE_Word w = 0;
            // Only the first word is read, even for an option that holds several. memcpy avoids
            // reading a word from the unaligned char buffer.
            std::memcpy(&w, buf.data(), sizeof w);
            o.Value = number(w);
            if (d->constraint_type == SANE_CONSTRAINT_RANGE) {
                o.Min = number(d->constraint.range->min);
                o.Max = number(d->constraint.range->max);
                o.Step = number(d->constraint.range->quant);
            } else if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST) {
                // The first word of a word list is its length; the values follow at 1..n.
                for (int k = 1; k <= d->constraint.word_list[0]; ++k)
                    o.Numbers << number(d->constraint.word_list[k]);
            }
        } else {
            // Bool, button and group options are not offered.
            continue;
        }
        list.append(o);
    }
    return list;
}

// Matches any option with the name, even one Options hides; the backend decides whether to accept
// it. If reading the count fails, count stays 0 and the option is reported as missing.
void TSaneDevice::SetOption(const QString &name, const QVariant &value)
{
    if (!m_handle)
        throw sys::Exception(QStringLiteral("Nenhum dispositivo de escaneamento aberto."));
    const Api &a = api();
    SANE_Int count = 0;
    a.control_option(m_handle, 0, SANE_ACTION_GET_VALUE, &count, nullptr);
    const QByteArray wanted = name.toUtf8();
    for (int i = 1; i < count; ++i) {
        const SANE_Option_Descriptor *d = a.get_option_descriptor(m_handle, i);
        if (!d || !d->name || wanted != d->name)
            continue;
        SANE_Status st = SANE_STATUS_INVAL;
        if (d->type == SANE_TYPE_STRING) {
            // At least one byte, and the text is cut to size-1 bytes so the last zero stays: with
            // size 8, "Lineart" fits whole and a longer mode is cut to 7 bytes.
            std::vector<char> buf(size_t(qMax<SANE_Int>(d->size, 1)), 0);
            const QByteArray text = value.toString().toUtf8();
            std::memcpy(buf.data(), text.constData(), qMin<size_t>(text.size(), buf.size() - 1));
            st = a.control_option(m_handle, i, SANE_ACTION_SET_VALUE, buf.data(), nullptr);
        } else if (d->type == SANE_TYPE_INT || d->type == SANE_TYPE_FIXED
            || d->type == SANE_TYPE_BOOL) {
            // Fixed values are scaled by 65536 and the rest are rounded, so 299.6 gives 300 and a
            // boolean true gives 1. Any other type keeps INVAL and is reported as refused.
            SANE_Word w = d->type == SANE_TYPE_FIXED ? SANE_FIX(value.toDouble())
                                                     : SANE_Word(qRound(value.toDouble()));
            st = a.control_option(m_handle, i, SANE_ACTION_SET_VALUE, &w, nullptr);
        }
        if (st != SANE_STATUS_GOOD)
            fail(QStringLiteral("O dispositivo recusou a opção \"%1\"").arg(name), st);
        return;
    }
    throw sys::Exception(QStringLiteral("O dispositivo não tem a opção \"%1\".").arg(name));
}

// Only reads the handle and asks the backend to stop; a running read then returns CANCELLED.
void TSaneDevice::Cancel()
{
    if (m_handle)
        api().cancel(m_handle);
}

// One pass of the loop per frame. Single-pass grey or RGB pages end after the first frame, while
// separate red, green and blue frames fill one channel each of the same image. Each failure
// cancels before throwing, so the device can start again.
QImage TSaneDevice::Acquire(const std::function<void(int)> &progress)
{
    if (!m_handle)
        throw sys::Exception(QStringLiteral("Nenhum dispositivo de escaneamento aberto."));
    const Api &a = api();
    QImage image;
    int channel = -1; // which colour a separate-frame pass fills
    for (;;) {
        SANE_Status st = a.start(m_handle);
        if (st != SANE_STATUS_GOOD) {
            a.cancel(m_handle);
            fail(QStringLiteral("Erro ao iniciar o escaneamento"), st);
        }
        SANE_Parameters p;
        st = a.get_parameters(m_handle, &p);
        if (st != SANE_STATUS_GOOD) {
            a.cancel(m_handle);
            fail(QStringLiteral("Erro ao ler os parâmetros da página"), st);
        }
        if (p.depth != 1 && p.depth != 8 && p.depth != 16) {
            a.cancel(m_handle);
            throw sys::Exception(
                QStringLiteral("Profundidade de cor não suportada: %1 bits.").arg(p.depth));
        }
        // Read the frame whole: the length may be unknown (-1) until the end.
        QByteArray data;
        if (p.lines > 0)
            data.reserve(qsizetype(p.lines) * p.bytes_per_line);
        // Zero when the backend does not know the line count, which turns progress reports off.
        const qint64 expected = p.lines > 0 ? qint64(p.lines) * p.bytes_per_line : 0;
        std::vector<SANE_Byte> chunk(256 * 1024);
        int lastPercent = -1;
        for (;;) {
            SANE_Int got = 0;
            st = a.read(m_handle, chunk.data(), SANE_Int(chunk.size()), &got);
            if (st == SANE_STATUS_EOF)
                break;
            if (st != SANE_STATUS_GOOD) {
                a.cancel(m_handle);
                if (st == SANE_STATUS_CANCELLED)
                    throw sys::Exception(QStringLiteral("Escaneamento cancelado."));
                fail(QStringLiteral("Erro durante o escaneamento"), st);
            }
            data.append(reinterpret_cast<const char *>(chunk.data()), got);
            // Percentages are capped at 100 and sent only when they change. lastPercent is reset
            // for each frame, so a three-pass scan counts to 100 three times.
            if (progress && expected > 0) {
                const int percent = int(qMin<qint64>(100, data.size() * 100 / expected));
                if (percent != lastPercent)
                    progress(lastPercent = percent);
            }
        }
        const int bpl = p.bytes_per_line;
        // The row count comes from the bytes received, not from p.lines: with 300 bytes per line
        // and 1050 bytes, 3 rows are kept and the partial one is dropped.
        const int lines = bpl > 0 ? int(data.size() / bpl) : 0;
        const int width = p.pixels_per_line;
        if (lines <= 0 || width <= 0) {
            a.cancel(m_handle);
            throw sys::Exception(QStringLiteral("O dispositivo não entregou nenhuma imagem."));
        }
        const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
        auto sample = [&](const uchar *row, int index) -> uchar {
            // 16-bit samples come in the machine's byte order: keep the high byte.
            if (p.depth == 16) {
                quint16 v;
                std::memcpy(&v, row + 2 * index, 2);
                return uchar(v >> 8);
            }
            if (p.depth == 1) // a set bit is black
                return (row[index / 8] & (0x80 >> (index % 8))) ? 0 : 255;
            return row[index];
        };
        switch (p.format) {
        case SANE_FRAME_GRAY:
            image = QImage(width, lines, QImage::Format_Grayscale8);
            for (int y = 0; y < lines; ++y) {
                uchar *out = image.scanLine(y);
                for (int x = 0; x < width; ++x)
                    out[x] = sample(bytes + qsizetype(y) * bpl, x);
            }
            break;
        case SANE_FRAME_RGB:
            image = QImage(width, lines, QImage::Format_RGB888);
            for (int y = 0; y < lines; ++y) {
                uchar *out = image.scanLine(y);
                const uchar *row = bytes + qsizetype(y) * bpl;
                // The samples are interleaved R, G, B, which is the byte order RGB888 keeps.
                for (int x = 0; x < 3 * width; ++x)
                    out[x] = sample(row, x);
            }
            break;
        case SANE_FRAME_RED:
        case SANE_FRAME_GREEN:
        case SANE_FRAME_BLUE:
            channel = p.format == SANE_FRAME_RED ? 0 : p.format == SANE_FRAME_GREEN ? 1 : 2;
            // The first separate frame creates the image and the later ones reuse it. The loops
            // clamp to its size in case a later frame reports other dimensions.
            if (image.isNull() || image.format() != QImage::Format_RGB888)
                image = QImage(width, lines, QImage::Format_RGB888);
            for (int y = 0; y < qMin(lines, image.height()); ++y) {
                uchar *out = image.scanLine(y);
                const uchar *row = bytes + qsizetype(y) * bpl;
                for (int x = 0; x < qMin(width, image.width()); ++x)
                    out[3 * x + channel] = sample(row, x);
            }
            break;
        default:
            a.cancel(m_handle);
            throw sys::Exception(QStringLiteral("Formato de página não suportado."));
        }
        if (p.last_frame)
            break;
    }
    // Ends the page: the backend is ready for the next sane_start.
    a.cancel(m_handle);
    if (progress)
        progress(100);
    return image;
}

} // namespace scan
