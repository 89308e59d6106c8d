#include "platform/db/Backup.h"

#include "platform/db/Database.h"
#include "platform/db/PageCipher.h"
#include "platform/db/Sql.h"
#include "platform/db/Table.h"
#include "platform/sys/DurableFile.h"
#include "platform/sys/Exception.h"
#include "platform/sys/WriteError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <zlib.h>

// File layout (integers little-endian):
//   heading, in the clear:
//     "TRAMELA-BKP\0"  u32 version  u32+utf8 description  i64 created (ms)
//     u32 table count
//     per table: u32+utf8 name  u64 size of its file  16 bytes: the file's salt
//     u32 pages per block  16 bytes: salt of this backup  16 bytes: key check
//   then per table, per block of its pages, in order:
//     u32 n, n bytes: the block's pages in the clear, deflated (one zlib
//     stream per block) and encrypted with AES-256-GCM, then its 16-byte tag
//   and a closing record: u32 16, the tag of an empty text.
// The backup key comes from the table password and the backup's salt; every
// block's nonce is its table and block number, and every tag also covers a
// hash of the heading, so no block can be changed, moved, dropped or taken
// from another file, and a file cut short misses its closing record. The
// key check tells a wrong password from damage.
// The pages go in decrypted so they compress; they never reach the disk in
// the clear: the restore encrypts them again, page by page, as the engine
// would, before writing them.

namespace db {

namespace {

constexpr char Magic[12] = {'T', 'R', 'A', 'M', 'E', 'L', 'A', '-', 'B', 'K', 'P', '\0'};
constexpr quint32 Version = 2;
constexpr int PageSize = detail::CipherPageSize;
constexpr quint32 PagesPerBlock = 256; // 1 MiB of pages
constexpr int TagSize = 16;
constexpr int SaltSize = 16;
constexpr quint32 MaxRecord = PagesPerBlock * PageSize + PagesPerBlock * PageSize / 8 + 4096;

[[noreturn]] void Fail(const QString &message)
{
    throw EDatabaseError(message);
}

// A table the backup cannot take as it is; `what` says where it is damaged.
[[noreturn]] void FailDamagedTable(const QString &table, const QString &what)
{
    Fail(QStringLiteral("A tabela %1 está danificada (%2). Use \"Reorganizar Banco de Dados\" "
                        "antes da cópia de segurança.")
             .arg(table, what));
}

QString NoChange()
{
    return QStringLiteral(" Nenhuma tabela foi alterada.");
}

QByteArray Le32(quint32 v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char((v >> (8 * i)) & 0xff);
    return b;
}

QByteArray Le64(quint64 v)
{
    QByteArray b(8, '\0');
    for (int i = 0; i < 8; ++i)
        b[i] = char((v >> (8 * i)) & 0xff);
    return b;
}

QByteArray Text(const QString &s)
{
    const QByteArray u = s.toUtf8();
    return Le32(quint32(u.size())) + u;
}

QByteArray Sha256(const QByteArray &data)
{
    QByteArray out(32, '\0');
    unsigned int n = 0;
    EVP_Digest(data.constData(), size_t(data.size()), reinterpret_cast<unsigned char *>(out.data()),
        &n, EVP_sha256(), nullptr);
    return out;
}

QByteArray HmacSha256(const QByteArray &key, const QByteArray &data)
{
    QByteArray out(32, '\0');
    unsigned int n = 0;
    HMAC(EVP_sha256(), key.constData(), int(key.size()),
        reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()),
        reinterpret_cast<unsigned char *>(out.data()), &n);
    return out;
}

struct Keys
{
    QByteArray backup; // AES-256-GCM key of the blocks
    QByteArray check; // 16 bytes kept in the heading
};

Keys BackupKeys(const QString &password, const QByteArray &salt)
{
    const QByteArray master = detail::DeriveKey(password);
    Keys k;
    k.backup = HmacSha256(master, QByteArray("Tramela/copia/v2/chave") + salt);
    k.check = HmacSha256(master, QByteArray("Tramela/copia/v2/verificacao") + salt).left(16);
    return k;
}

QByteArray Nonce(quint32 table, quint64 block)
{
    return Le32(table) + Le64(block);
}

// Encrypts `plain` with the nonce and the associated data; the tag follows.
QByteArray Seal(const QByteArray &key, const QByteArray &nonce, const QByteArray &aad,
    const unsigned char *plain, int size)
{
    QByteArray out(size + TagSize, '\0');
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    int n = 0;
    int m = 0;
    auto *o = reinterpret_cast<unsigned char *>(out.data());
    const bool ok = ctx && EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr)
        && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, int(nonce.size()), nullptr)
        && EVP_EncryptInit_ex(ctx, nullptr, nullptr,
            reinterpret_cast<const unsigned char *>(key.constData()),
            reinterpret_cast<const unsigned char *>(nonce.constData()))
        && EVP_EncryptUpdate(ctx, nullptr, &n,
            reinterpret_cast<const unsigned char *>(aad.constData()), int(aad.size()))
        && (size == 0 || EVP_EncryptUpdate(ctx, o, &n, plain, size))
        && EVP_EncryptFinal_ex(ctx, o + (size == 0 ? 0 : n), &m)
        && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, TagSize, o + size);
    EVP_CIPHER_CTX_free(ctx);
    if (!ok)
        Fail(QStringLiteral("Falha ao criptografar a cópia de segurança."));
    return out;
}

// Decrypts a sealed record; false when its tag does not match.
bool Open(const QByteArray &key, const QByteArray &nonce, const QByteArray &aad,
    const QByteArray &sealed, QByteArray &plain)
{
    if (sealed.size() < TagSize)
        return false;
    const int size = int(sealed.size()) - TagSize;
    plain.resize(size);
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    int n = 0;
    int m = 0;
    auto *o = reinterpret_cast<unsigned char *>(plain.data());
    const auto *in = reinterpret_cast<const unsigned char *>(sealed.constData());
    QByteArray tag = sealed.right(TagSize);
    const bool ok = ctx && EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr)
        && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, int(nonce.size()), nullptr)
        && EVP_DecryptInit_ex(ctx, nullptr, nullptr,
            reinterpret_cast<const unsigned char *>(key.constData()),
            reinterpret_cast<const unsigned char *>(nonce.constData()))
        && EVP_DecryptUpdate(ctx, nullptr, &n,
            reinterpret_cast<const unsigned char *>(aad.constData()), int(aad.size()))
        && (size == 0 || EVP_DecryptUpdate(ctx, o, &n, in, size))
        && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, TagSize, tag.data())
        && EVP_DecryptFinal_ex(ctx, o + (size == 0 ? 0 : n), &m) > 0;
    EVP_CIPHER_CTX_free(ctx);
    return ok;
}

QByteArray BlockAad(const QByteArray &headingHash, quint32 table, quint64 block)
{
    return headingHash + Le32(table) + Le64(block);
}

QByteArray ClosingAad(const QByteArray &headingHash, quint64 blocks)
{
    return headingHash + QByteArray("FIM") + Le64(blocks);
}

std::atomic<int> g_workers {0};

unsigned Workers()
{
    if (g_workers > 0)
        return unsigned(g_workers);
    const unsigned n = std::thread::hardware_concurrency();
    return std::clamp(n, 1u, 8u);
}

bool SyncFd(int fd)
{
    return ::fsync(fd) == 0;
}

// Lets the disk start writing what the file holds so far (every 8 MiB),
// so the sync at the end waits only for the last part instead of the
// whole file. The sync itself is unchanged.
void StartWriting(QFileDevice &file, qint64 &sent)
{
#ifdef __linux__
    constexpr qint64 Step = qint64(8) << 20;
    const qint64 at = file.pos();
    if (at - sent < Step || !file.flush())
        return;
    ::sync_file_range(file.handle(), sent, at - sent, SYNC_FILE_RANGE_WRITE);
    sent = at;
#else
    (void)file;
    (void)sent;
#endif
}

// Why the backup file could not be made or written: the disk's state when
// its folder takes no write, else what the file layer said.
QString BackupWriteError(const QString &fileName, const QString &otherwise)
{
    const QString problem = WriteProblem(QFileInfo(fileName).absolutePath());
    return problem.isEmpty() ? otherwise : problem;
}

// A backup file that could not be opened for reading, with the cause.
[[noreturn]] void FailOpening(const QFile &file, int error)
{
    Fail(QStringLiteral("Não foi possível abrir a cópia de segurança \"%1\": %2.")
             .arg(QDir::toNativeSeparators(file.fileName()),
                 sys::FileErrorText(file, error, sys::FileUse::Read)));
}

void RequireClosed(const TDatabase &database, const QStringList &tables)
{
    for (TTable *t : database.Tables())
        if (t->Active() && tables.contains(t->TableName(), Qt::CaseInsensitive))
            Fail(QStringLiteral("A tabela %1 precisa estar fechada para a cópia de segurança.")
                     .arg(t->TableName()));
}

// Opens and closes a table file with the key: its write-ahead log goes into
// the file, and a table that does not open is reported before anything else.
void Settle(const TDatabase &database, const QString &table)
{
    sqlite3 *h = database.OpenFile(table, false);
    sqlite3_exec(h, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    sqlite3_close_v2(h);
}

// Runs jobs on a fixed set of worker threads (Workers() of them), at most
// `window` jobs ahead of the oldest result not handed over yet, and hands
// the results over in the order the jobs were given, on the calling
// thread: memory stays bounded however large the tables are, and no more
// threads compete for the processors than asked for.
template <typename Result> class Pipeline
{
public:
    explicit Pipeline(std::function<void(Result &)> consume)
        : m_consume(std::move(consume))
        , m_threads(Workers())
        , m_window(m_threads == 1 ? 1 : 2 * m_threads)
    { }
    ~Pipeline()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
            m_queue.clear();
        }
        m_wake.notify_all();
        for (std::thread &t : m_pool)
            t.join();
    }
    void Add(std::function<Result()> job)
    {
        while (m_added - m_taken >= m_window)
            takeOne();
        if (m_pool.size() < m_threads)
            m_pool.emplace_back([this] { work(); });
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_queue.push_back({m_added, std::move(job)});
        }
        ++m_added;
        m_wake.notify_one();
    }
    void Finish()
    {
        while (m_taken < m_added)
            takeOne();
    }

private:
    struct Done
    {
        Result result {};
        std::exception_ptr error;
    };

    void work()
    {
        for (;;) {
            std::pair<size_t, std::function<Result()>> job;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
                if (m_stop)
                    return;
                job = std::move(m_queue.front());
                m_queue.pop_front();
            }
            Done d;
            try {
                d.result = job.second();
            } catch (...) {
                d.error = std::current_exception();
            }
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_done.emplace(job.first, std::move(d));
            }
            m_finished.notify_all();
        }
    }

    void takeOne()
    {
        Done d;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_finished.wait(lock, [this] { return m_done.count(m_taken) > 0; });
            auto it = m_done.find(m_taken);
            d = std::move(it->second);
            m_done.erase(it);
        }
        ++m_taken;
        if (d.error)
            std::rethrow_exception(d.error); // a job's exception comes out here
        m_consume(d.result);
    }

    std::function<void(Result &)> m_consume;
    size_t m_threads;
    size_t m_window;
    size_t m_added = 0;
    size_t m_taken = 0;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_finished;
    bool m_stop = false;
    std::deque<std::pair<size_t, std::function<Result()>>> m_queue;
    std::map<size_t, Done> m_done;
    std::vector<std::thread> m_pool;
};

struct TableEntry
{
    QString name;
    quint64 size = 0;
    QByteArray salt;
};

struct Heading
{
    QString description;
    qint64 created = 0;
    QList<TableEntry> tables;
    quint32 pagesPerBlock = 0;
    QByteArray salt;
    QByteArray check;
    QByteArray hash; // SHA-256 of the heading's bytes
};

QByteArray HeadingBytes(const Heading &h)
{
    QByteArray b(Magic, sizeof Magic);
    b += Le32(Version);
    b += Text(h.description);
    b += Le64(quint64(h.created));
    b += Le32(quint32(h.tables.size()));
    for (const TableEntry &t : h.tables) {
        b += Text(t.name);
        b += Le64(t.size);
        b += t.salt;
    }
    b += Le32(h.pagesPerBlock);
    b += h.salt;
    b += h.check;
    return b;
}

class Reader
{
public:
    Reader(QFile &file, const QString &name)
        : m_file(file)
        , m_name(name)
    { }
    QByteArray Bytes(qint64 n)
    {
        QByteArray b = m_file.read(n);
        if (b.size() != n)
            damaged(QStringLiteral("o arquivo termina antes do fim"));
        if (m_summing)
            m_crc
                = crc32_z(m_crc, reinterpret_cast<const Bytef *>(b.constData()), size_t(b.size()));
        return b;
    }
    // From here on every byte read also goes into a CRC-32 that starts over
    // `before`, the bytes already read.
    void StartCrc(const QByteArray &before)
    {
        m_crc = crc32_z(crc32_z(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(before.constData()),
            size_t(before.size()));
        m_summing = true;
    }
    uLong Crc() const { return m_crc; }
    quint32 U32()
    {
        const QByteArray b = Bytes(4);
        quint32 v = 0;
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | quint8(b[i]);
        return v;
    }
    quint64 U64()
    {
        const QByteArray b = Bytes(8);
        quint64 v = 0;
        for (int i = 7; i >= 0; --i)
            v = (v << 8) | quint8(b[i]);
        return v;
    }
    QString Text(quint32 limit = 65536)
    {
        const quint32 n = U32();
        if (n > limit)
            damaged(QStringLiteral("cabeçalho inválido"));
        return QString::fromUtf8(Bytes(n));
    }
    [[noreturn]] void damaged(const QString &why) const
    {
        Fail(QStringLiteral(
                 "O arquivo \"%1\" não é uma cópia de segurança válida do Tramela ou está "
                 "danificado (%2).")
                 .arg(QDir::toNativeSeparators(m_name), why)
            + NoChange());
    }

private:
    QFile &m_file;
    QString m_name;
    bool m_summing = false;
    uLong m_crc = 0;
};

// The magic and the version number that open every backup file.
quint32 ReadVersion(Reader &r)
{
    if (r.Bytes(sizeof Magic) != QByteArray(Magic, sizeof Magic))
        r.damaged(QStringLiteral("não começa como uma cópia do Tramela"));
    return r.U32();
}

bool BadTableName(const QString &name)
{
    return name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name.contains(QLatin1String(".."));
}

// The rest of the heading, after the version.
Heading ReadHeading(Reader &r)
{
    Heading h;
    h.description = r.Text();
    h.created = qint64(r.U64());
    const quint32 count = r.U32();
    if (count > 1000)
        r.damaged(QStringLiteral("cabeçalho inválido"));
    for (quint32 i = 0; i < count; ++i) {
        TableEntry t;
        t.name = r.Text(1024);
        t.size = r.U64();
        t.salt = r.Bytes(detail::CipherSaltSize);
        if (BadTableName(t.name))
            r.damaged(QStringLiteral("nome de tabela inválido"));
        if (t.size % PageSize != 0 || t.size > (quint64(1) << 44))
            r.damaged(QStringLiteral("tamanho da tabela %1 inválido").arg(t.name));
        h.tables << t;
    }
    h.pagesPerBlock = r.U32();
    if (h.pagesPerBlock == 0 || h.pagesPerBlock > PagesPerBlock)
        r.damaged(QStringLiteral("cabeçalho inválido"));
    h.salt = r.Bytes(SaltSize);
    h.check = r.Bytes(16);
    h.hash = Sha256(HeadingBytes(h));
    return h;
}

quint64 BlocksOf(quint64 size, quint32 pagesPerBlock)
{
    const quint64 pages = size / PageSize;
    return (pages + pagesPerBlock - 1) / pagesPerBlock;
}

// A table being restored: written to "<table>.tdb.restaurando", which
// replaces the table only when the whole backup file has been checked.
struct Target
{
    QString temp;
    int fd = -1;
};
using Targets = QHash<QString, Target>; // lower-case table name

// Starts the file of a table of the backup: its descriptor when the table
// is asked for (the first time the name comes), -1 when it is only checked.
int OpenTarget(const TDatabase &database, const QString &name, const QStringList &tables,
    Targets &restored, QStringList &temps)
{
    if (!tables.contains(name, Qt::CaseInsensitive) || restored.contains(name.toLower()))
        return -1;
    Target t;
    t.temp = database.TableFileName(name) + QStringLiteral(".restaurando");
    temps << t.temp;
    t.fd = ::open(
        QFile::encodeName(t.temp).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (t.fd < 0)
        Fail(QStringLiteral("Não foi possível gravar a tabela %1: %2.")
                 .arg(name, sys::WriteErrorText(errno))
            + NoChange());
    restored.insert(name.toLower(), t);
    return t.fd;
}

void WriteAt(int fd, const char *data, qint64 bytes, quint64 at, const QString &name)
{
    qint64 written = 0;
    while (written < bytes) {
        const ssize_t w
            = ::pwrite(fd, data + written, size_t(bytes - written), off_t(at + written));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            Fail(QStringLiteral("Não foi possível gravar a tabela %1: %2.")
                     .arg(name, sys::WriteErrorText(errno))
                + NoChange());
        written += w;
    }
}

// The current version, after its version number: every block opened,
// inflated and its pages encrypted again as the engine does.
void RestoreBlocks(const TDatabase &database, Reader &r, QFile &file, const QString &fileName,
    const QStringList &tables, Targets &restored, QStringList &temps,
    const std::function<void(int)> &progress)
{
    const qint64 total = file.size();
    const Heading h = ReadHeading(r);
    const Keys keys = BackupKeys(database.Password(), h.salt);
    if (keys.check != h.check)
        Fail(QStringLiteral("A cópia de segurança \"%1\" não pode ser lida com a senha deste "
                            "programa.")
                 .arg(QDir::toNativeSeparators(fileName))
            + NoChange());
    for (const QString &t : tables) {
        bool found = false;
        for (const TableEntry &e : h.tables)
            found = found || e.name.compare(t, Qt::CaseInsensitive) == 0;
        if (!found)
            Fail(QStringLiteral("A cópia de segurança \"%1\" não contém a tabela %2.")
                     .arg(QDir::toNativeSeparators(fileName), t)
                + NoChange());
    }
    const QByteArray rawKey = detail::DeriveKey(database.Password());
    std::vector<std::shared_ptr<detail::TPageCipher>> ciphers;
    std::vector<int> fds;
    for (const TableEntry &e : h.tables) {
        ciphers.push_back(std::make_shared<detail::TPageCipher>(rawKey, e.salt));
        fds.push_back(OpenTarget(database, e.name, tables, restored, temps));
    }

    quint64 blocks = 0;
    int lastPercent = -1;
    {
        Pipeline<int> pipeline([&](int &) {
            if (progress && total > 0) {
                const int percent = int(file.pos() * 99 / total);
                if (percent != lastPercent)
                    progress(lastPercent = percent);
            }
        });
        for (int ti = 0; ti < h.tables.size(); ++ti) {
            const TableEntry &e = h.tables[ti];
            const quint64 count = BlocksOf(e.size, h.pagesPerBlock);
            for (quint64 b = 0; b < count; ++b) {
                const quint32 n = r.U32();
                if (n < TagSize || n > MaxRecord)
                    r.damaged(QStringLiteral("bloco inválido"));
                const QByteArray sealed = r.Bytes(n);
                const quint64 first = b * h.pagesPerBlock;
                const quint64 pages = qMin<quint64>(h.pagesPerBlock, e.size / PageSize - first);
                const auto cipher = ciphers[size_t(ti)];
                const int fd = fds[size_t(ti)];
                const QString name = e.name;
                pipeline.Add([=, &keys, &h, &r]() -> int {
                    QByteArray packed;
                    if (!Open(keys.backup, Nonce(quint32(ti), b), BlockAad(h.hash, quint32(ti), b),
                            sealed, packed))
                        r.damaged(
                            QStringLiteral("a tabela %1 não confere com a verificação").arg(name));
                    const qint64 bytes = qint64(pages) * PageSize;
                    QByteArray plain(bytes, '\0');
                    uLongf got = uLongf(bytes);
                    uLong used = uLong(packed.size());
                    const int rc = uncompress2(reinterpret_cast<Bytef *>(plain.data()), &got,
                        reinterpret_cast<const Bytef *>(packed.constData()), &used);
                    if (rc != Z_OK || got != uLongf(bytes) || used != uLong(packed.size()))
                        r.damaged(QStringLiteral("tamanho da tabela %1 não confere").arg(name));
                    if (fd < 0)
                        return 0; // a table of the file that was not asked for
                    QByteArray sealedPages(bytes, '\0');
                    for (quint64 p = 0; p < pages; ++p)
                        cipher->Encrypt(unsigned(first + p + 1),
                            reinterpret_cast<const unsigned char *>(plain.constData())
                                + p * PageSize,
                            reinterpret_cast<unsigned char *>(sealedPages.data()) + p * PageSize);
                    plain.fill('\0');
                    WriteAt(fd, sealedPages.constData(), bytes, first * PageSize, name);
                    return 0;
                });
                ++blocks;
            }
        }
        pipeline.Finish();
    }
    const quint32 n = r.U32();
    if (n != TagSize)
        r.damaged(QStringLiteral("o arquivo termina antes do fim"));
    QByteArray empty;
    if (!Open(
            keys.backup, Nonce(0xffffffffu, blocks), ClosingAad(h.hash, blocks), r.Bytes(n), empty)
        || !file.atEnd())
        r.damaged(QStringLiteral("a verificação do arquivo não confere"));
}

// Version 1, read so that the backups it made still restore (nothing is
// written in it any more). Layout after the version number:
//   u32+utf8 description  i64 created (ms)  u32 table count
//   per table: "TBL\0" u32+utf8 name  u64 size  { u32 n, n bytes of a zlib stream }*  u32 0
//   "END\0" u32 CRC-32 of every byte before "END\0"
// Each table's file went in as it is on disk (encrypted), so it comes back
// byte for byte.
constexpr quint32 Version1 = 1;
constexpr qint64 Version1Chunk = 1 << 20;

void ReadTag(Reader &r, const char *tag)
{
    if (r.Bytes(4) != QByteArray(tag, 4))
        r.damaged(QStringLiteral("estrutura inválida"));
}

TBackupInfo ReadInfoVersion1(Reader &r, QFile &file)
{
    TBackupInfo info;
    info.Description = r.Text();
    info.Created = QDateTime::fromMSecsSinceEpoch(qint64(r.U64()));
    const quint32 count = r.U32();
    if (count > 1000)
        r.damaged(QStringLiteral("cabeçalho inválido"));
    // Table names: walk the sections without inflating.
    for (quint32 i = 0; i < count; ++i) {
        ReadTag(r, "TBL");
        info.Tables << r.Text(1024);
        r.U64();
        while (const quint32 n = r.U32())
            if (!file.seek(file.pos() + n) || file.pos() > file.size())
                r.damaged(QStringLiteral("o arquivo termina antes do fim"));
    }
    return info;
}

void RestoreVersion1(const TDatabase &database, Reader &r, QFile &file, const QString &fileName,
    const QStringList &tables, Targets &restored, QStringList &temps,
    const std::function<void(int)> &progress)
{
    r.StartCrc(QByteArray(Magic, sizeof Magic) + Le32(Version1));
    const qint64 total = file.size();
    r.Text();
    r.U64();
    const quint32 count = r.U32();
    if (count > 1000)
        r.damaged(QStringLiteral("cabeçalho inválido"));
    const quint32 maxRecord = quint32(compressBound(uLong(Version1Chunk)) + 1024);
    QByteArray inflated(Version1Chunk, '\0');
    int lastPercent = -1;
    for (quint32 i = 0; i < count; ++i) {
        ReadTag(r, "TBL");
        const QString name = r.Text(1024);
        const quint64 size = r.U64();
        if (BadTableName(name))
            r.damaged(QStringLiteral("nome de tabela inválido"));
        const int fd = OpenTarget(database, name, tables, restored, temps);
        z_stream z {};
        if (inflateInit(&z) != Z_OK)
            Fail(QStringLiteral("Falha ao iniciar a descompressão."));
        const std::unique_ptr<z_stream, int (*)(z_streamp)> end(&z, inflateEnd);
        quint64 produced = 0;
        bool ended = false;
        while (const quint32 n = r.U32()) {
            if (n > maxRecord)
                r.damaged(QStringLiteral("bloco inválido"));
            QByteArray in = r.Bytes(n);
            if (ended)
                r.damaged(QStringLiteral("dados depois do fim da tabela %1").arg(name));
            z.next_in = reinterpret_cast<Bytef *>(in.data());
            z.avail_in = n;
            do {
                z.next_out = reinterpret_cast<Bytef *>(inflated.data());
                z.avail_out = uInt(inflated.size());
                const int rc = inflate(&z, Z_NO_FLUSH);
                if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
                    r.damaged(QStringLiteral("dados comprimidos inválidos"));
                const qint64 got = inflated.size() - qint64(z.avail_out);
                if (got > 0) {
                    if (produced + quint64(got) > size)
                        r.damaged(QStringLiteral("tamanho da tabela %1 não confere").arg(name));
                    if (fd >= 0)
                        WriteAt(fd, inflated.constData(), got, produced, name);
                    produced += quint64(got);
                }
                if (rc == Z_STREAM_END) {
                    ended = true;
                    if (z.avail_in > 0)
                        r.damaged(QStringLiteral("dados depois do fim da tabela %1").arg(name));
                    break;
                }
                if (rc == Z_BUF_ERROR)
                    break;
            } while (z.avail_out == 0);
            if (progress && total > 0) {
                const int percent = int(file.pos() * 99 / total);
                if (percent != lastPercent)
                    progress(lastPercent = percent);
            }
        }
        if (!ended || produced != size)
            r.damaged(
                QStringLiteral("a tabela %1 não confere com a soma de verificação").arg(name));
    }
    const uLong whole = r.Crc();
    ReadTag(r, "END");
    if (r.U32() != quint32(whole) || !file.atEnd())
        r.damaged(QStringLiteral("a soma de verificação do arquivo não confere"));
    for (const QString &t : tables)
        if (!restored.contains(t.toLower()))
            Fail(QStringLiteral("A cópia de segurança \"%1\" não contém a tabela %2.")
                     .arg(QDir::toNativeSeparators(fileName), t)
                + NoChange());
}
// The mark a restore leaves while it swaps table files: one line per table,
// "<table>\t1" when an old file was there to step aside, "<table>\t0" when
// the table is new.
QString RestoreMarkPath(const QString &directory)
{
    return QDir(directory).filePath(QStringLiteral("restauracao.pendente"));
}

// A new heading: the backup's description, time and salt; its tables, key
// check and hash come later.
Heading NewHeading(const QString &description)
{
    Heading h;
    h.description = description;
    h.created = QDateTime::currentMSecsSinceEpoch();
    h.pagesPerBlock = PagesPerBlock;
    h.salt.resize(SaltSize);
    RAND_bytes(reinterpret_cast<unsigned char *>(h.salt.data()), SaltSize);
    return h;
}

// A table file open for reading while the backup runs.
struct Source
{
    int fd = -1;
    ~Source()
    {
        if (fd >= 0)
            ::close(fd);
    }
};
using Sources = std::vector<std::unique_ptr<Source>>;

// Each table file, settled and opened; its entry of the heading (size and
// salt) is read from the file itself.
Sources OpenSources(
    const TDatabase &database, const QStringList &tables, QList<TableEntry> &entries)
{
    Sources sources;
    for (const QString &t : tables) {
        Settle(database, t);
        auto s = std::make_unique<Source>();
        const QString path = database.TableFileName(t);
        s->fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (s->fd < 0)
            Fail(QStringLiteral("Não foi possível ler a tabela %1: %2.")
                     .arg(t, sys::WriteErrorText(errno)));
        const off_t size = ::lseek(s->fd, 0, SEEK_END);
        if (size < 0 || size % PageSize != 0)
            FailDamagedTable(t, QStringLiteral("tamanho do arquivo"));
        TableEntry e;
        e.name = t;
        e.size = quint64(size);
        e.salt = QByteArray(detail::CipherSaltSize, '\0');
        if (size > 0
            && ::pread(s->fd, e.salt.data(), detail::CipherSaltSize, 0) != detail::CipherSaltSize)
            Fail(QStringLiteral("Não foi possível ler a tabela %1: %2.")
                     .arg(t, sys::WriteErrorText(errno)));
        entries << e;
        sources.push_back(std::move(s));
    }
    return sources;
}

// The backup file while it is written: under a temporary name until it is
// whole and on the disk, so a failed backup leaves no partial file behind.
class BackupFile
{
public:
    explicit BackupFile(const QString &fileName)
        : m_fileName(fileName)
        , m_out(fileName)
    {
        errno = 0;
        if (!m_out.open(QIODevice::WriteOnly)) {
            const int error = errno;
            Fail(QStringLiteral("Não foi possível criar a cópia de segurança \"%1\": %2.")
                     .arg(QDir::toNativeSeparators(fileName),
                         BackupWriteError(
                             fileName, sys::FileErrorText(m_out, error, sys::FileUse::Write))));
        }
    }

    void Write(const QByteArray &b)
    {
        errno = 0;
        if (m_out.write(b) != b.size()) {
            const int error = errno;
            Fail(QStringLiteral("Não foi possível gravar a cópia de segurança \"%1\": %2.")
                     .arg(QDir::toNativeSeparators(m_fileName),
                         BackupWriteError(
                             m_fileName, sys::FileErrorText(m_out, error, sys::FileUse::Write))));
        }
    }

    // A sealed record, after its size.
    void Record(const QByteArray &sealed)
    {
        Write(Le32(quint32(sealed.size())));
        Write(sealed);
    }

    void StartWriting() { db::StartWriting(m_out, m_sent); }

    // The file on the disk, then under its name.
    void Commit()
    {
        errno = 0;
        if (!m_out.flush() || !SyncFd(m_out.handle()) || !m_out.commit()) {
            const QString why = sys::FileErrorText(m_out, errno, sys::FileUse::Write);
            Fail(QStringLiteral("Não foi possível gravar a cópia de segurança \"%1\": %2.")
                     .arg(QDir::toNativeSeparators(m_fileName), BackupWriteError(m_fileName, why)));
        }
        // The file has its name on the disk only once its folder is synced: a
        // power cut before that loses the backup (or brings an older one back).
        // A folder that cannot be synced at all (EINVAL) is as good as it gets.
        if (!sys::SyncPath(QFileInfo(m_fileName).absolutePath()) && errno != EINVAL)
            Fail(QStringLiteral("Não foi possível gravar a cópia de segurança \"%1\": %2.")
                     .arg(QDir::toNativeSeparators(m_fileName), sys::WriteErrorText(errno)));
    }

private:
    QString m_fileName;
    QSaveFile m_out;
    qint64 m_sent = 0; // bytes handed to the disk's writing so far
};

// A block of a table's pages to go into the backup.
struct SourceBlock
{
    std::shared_ptr<detail::TPageCipher> cipher;
    int fd = -1;
    QString name;
    quint32 table = 0; // its place in the heading
    quint64 block = 0;
    quint64 first = 0; // its first page, from 0
    quint64 pages = 0;
};

// A block as it goes into the file: its pages read, decrypted, deflated and
// sealed. Each worker keeps its blocks of memory from job to job (fresh
// megabytes at every block cost the threads more than the work); what held
// clear pages is wiped after each use.
QByteArray PackBlock(
    const SourceBlock &s, const Keys &keys, const QByteArray &headingHash, int level)
{
    struct Scratch
    {
        std::vector<unsigned char> raw, plain, packed;
    };
    thread_local Scratch scratch;
    const qint64 bytes = qint64(s.pages) * PageSize;
    scratch.raw.resize(size_t(bytes));
    scratch.plain.resize(size_t(bytes));
    scratch.packed.resize(compressBound(uLong(bytes)));
    unsigned char *raw = scratch.raw.data();
    unsigned char *plain = scratch.plain.data();
    if (::pread(s.fd, raw, size_t(bytes), off_t(s.first) * PageSize) != bytes)
        Fail(QStringLiteral("A tabela %1 mudou durante a cópia de segurança.").arg(s.name));
    for (quint64 p = 0; p < s.pages; ++p) {
        if (!s.cipher->Decrypt(
                unsigned(s.first + p + 1), raw + p * PageSize, plain + p * PageSize)) {
            std::memset(plain, 0, size_t(bytes));
            FailDamagedTable(s.name, QStringLiteral("página %1").arg(s.first + p + 1));
        }
    }
    uLongf packedSize = uLongf(scratch.packed.size());
    const int rc = compress2(scratch.packed.data(), &packedSize, plain, uLong(bytes), level);
    std::memset(plain, 0, size_t(bytes));
    if (rc != Z_OK)
        Fail(QStringLiteral("Falha ao comprimir a tabela %1.").arg(s.name));
    QByteArray sealed = Seal(keys.backup, Nonce(s.table, s.block),
        BlockAad(headingHash, s.table, s.block), scratch.packed.data(), int(packedSize));
    std::memset(scratch.packed.data(), 0, packedSize);
    return sealed;
}

// Every table's pages, block by block: packed on the worker threads and
// written in their order. Returns how many blocks went in.
quint64 WriteBlocks(BackupFile &out, const Heading &h, const Keys &keys, const Sources &sources,
    const QByteArray &rawKey, int level, const std::function<void(int)> &progress)
{
    quint64 totalBytes = 0;
    for (const TableEntry &e : h.tables)
        totalBytes += e.size;
    quint64 blocks = 0;
    quint64 done = 0;
    int lastPercent = -1;
    Pipeline<QByteArray> pipeline([&](QByteArray &sealed) {
        out.Record(sealed);
        out.StartWriting();
        done += quint64(PagesPerBlock) * PageSize;
        if (progress && totalBytes > 0) {
            const int percent = int(qMin<quint64>(done, totalBytes) * 99 / totalBytes);
            if (percent != lastPercent)
                progress(lastPercent = percent);
        }
    });
    for (int ti = 0; ti < h.tables.size(); ++ti) {
        const TableEntry &e = h.tables[ti];
        if (e.size == 0)
            continue;
        SourceBlock s;
        s.cipher = std::make_shared<detail::TPageCipher>(rawKey, e.salt);
        s.fd = sources[size_t(ti)]->fd;
        s.name = e.name;
        s.table = quint32(ti);
        const quint64 count = BlocksOf(e.size, PagesPerBlock);
        for (quint64 b = 0; b < count; ++b) {
            s.block = b;
            s.first = b * PagesPerBlock;
            s.pages = qMin<quint64>(PagesPerBlock, e.size / PageSize - s.first);
            pipeline.Add([s, &keys, &h, level] { return PackBlock(s, keys, h.hash, level); });
            ++blocks;
        }
    }
    pipeline.Finish();
    return blocks;
}

} // namespace

void BackupTables(const TDatabase &database, const QString &fileName, const QString &description,
    int compression, const QStringList &tables, const std::function<void(int)> &progress)
{
    RequireClosed(database, tables);
    Heading h = NewHeading(description);
    const Keys keys = BackupKeys(database.Password(), h.salt);
    h.check = keys.check;
    const Sources sources = OpenSources(database, tables, h.tables);
    h.hash = Sha256(HeadingBytes(h));

    BackupFile out(fileName);
    out.Write(HeadingBytes(h));
    const QByteArray rawKey = detail::DeriveKey(database.Password());
    const quint64 blocks
        = WriteBlocks(out, h, keys, sources, rawKey, qBound(0, compression, 9), progress);
    out.Record(
        Seal(keys.backup, Nonce(0xffffffffu, blocks), ClosingAad(h.hash, blocks), nullptr, 0));
    out.Commit();
    if (progress)
        progress(100);
}

void SetBackupWorkers(int workers)
{
    g_workers = qMax(0, workers);
}

TBackupInfo ReadBackupInfo(const QString &fileName)
{
    QFile file(fileName);
    errno = 0;
    if (!file.open(QIODevice::ReadOnly))
        FailOpening(file, errno);
    Reader r(file, fileName);
    const quint32 version = ReadVersion(r);
    if (version == Version1)
        return ReadInfoVersion1(r, file);
    if (version != Version)
        r.damaged(QStringLiteral("versão desconhecida"));
    const Heading h = ReadHeading(r);
    TBackupInfo info;
    info.Description = h.description;
    info.Created = QDateTime::fromMSecsSinceEpoch(h.created);
    for (const TableEntry &t : h.tables)
        info.Tables << t.name;
    return info;
}

namespace {

// The files a restore writes while it checks the backup: the target of each
// table asked for (by lower-case name) and every file it started, so that a
// failure leaves none of them behind.
struct Restoring
{
    Targets restored;
    QStringList temps;

    void CloseAll()
    {
        for (Target &t : restored)
            if (t.fd >= 0) {
                ::close(t.fd);
                t.fd = -1;
            }
    }
    // Closes and removes every file the restore started.
    void Cleanup()
    {
        CloseAll();
        for (const QString &t : temps) {
            QFile::remove(t);
            QFile::remove(t + QStringLiteral("-wal"));
            QFile::remove(t + QStringLiteral("-shm"));
        }
    }
};

// Reads and checks the whole backup file, in whichever version it was
// written, and writes the tables asked for into their ".restaurando" files.
void ReadBackupInto(const TDatabase &database, Reader &r, QFile &file, const QString &fileName,
    const QStringList &tables, Restoring &restoring, const std::function<void(int)> &progress)
{
    const quint32 version = ReadVersion(r);
    if (version == Version)
        RestoreBlocks(
            database, r, file, fileName, tables, restoring.restored, restoring.temps, progress);
    else if (version == Version1)
        RestoreVersion1(
            database, r, file, fileName, tables, restoring.restored, restoring.temps, progress);
    else
        r.damaged(QStringLiteral("versão desconhecida"));
}

// Puts a restored table's file on the disk and closes it.
void SyncRestored(const QString &table, Target &target)
{
    const bool synced = SyncFd(target.fd);
    const int error = errno;
    ::close(target.fd);
    target.fd = -1;
    if (!synced)
        Fail(QStringLiteral("Não foi possível gravar a tabela %1 no disco: %2.")
                 .arg(table, sys::WriteErrorText(error))
            + NoChange());
}

// A restored file must open with this installation's password; when it does
// not, the message names the cause: the disk, a read error or the password.
void CheckRestoredOpens(const TDatabase &database, const QString &table, const QString &temp)
{
    sqlite3 *hdb = nullptr;
    sqlite3_open_v2(QFile::encodeName(temp).constData(), &hdb, SQLITE_OPEN_READONLY, nullptr);
    try {
        ApplyKey(hdb, database.Password(), table);
    } catch (const EDatabaseError &) {
        const int code = sqlite3_extended_errcode(hdb);
        const QString detail = detail::LastError(hdb);
        sqlite3_close(hdb);
        // Reading the file back needs room for the engine's own
        // files: a full disk must not pass for a wrong password.
        const QString problem = WriteProblem(database.Directory());
        if (!problem.isEmpty())
            Fail(QStringLiteral("Não foi possível conferir a tabela %1 da cópia de "
                                "segurança: %2.")
                     .arg(table, problem)
                + NoChange());
        if ((code & 0xff) != SQLITE_NOTADB && (code & 0xff) != SQLITE_CORRUPT)
            Fail(QStringLiteral("Não foi possível conferir a tabela %1 da cópia de "
                                "segurança: %2.")
                     .arg(table,
                         sys::WithTechnicalDetail(
                             QStringLiteral("erro de leitura ou gravação"), detail))
                + NoChange());
        Fail(QStringLiteral("A tabela %1 da cópia de segurança não pode ser lida com a senha "
                            "deste programa.")
                 .arg(table)
            + NoChange());
    }
    sqlite3_close(hdb);
}

// On the disk, then each restored file must open with this installation's
// password.
void CheckRestoredTables(const TDatabase &database, const QStringList &tables, Targets &restored)
{
    for (const QString &t : tables) {
        Target &target = restored[t.toLower()];
        SyncRestored(t, target);
        CheckRestoredOpens(database, t, target.temp);
    }
}

// Puts the checked tables in place of the old ones. The old files step
// aside first (as ".anterior") so a failure can put them back; a mark on
// the disk names the tables being swapped, so that a power cut in the
// middle is undone at the next start instead of leaving some tables
// missing or mixed.
class TableSwap
{
public:
    TableSwap(const TDatabase &database, const QStringList &tables, Restoring &restoring)
        : m_database(database)
        , m_tables(tables)
        , m_restoring(restoring)
        , m_mark(RestoreMarkPath(database.Directory()))
    { }

    // Leftovers of an earlier restore go first, so that every ".anterior"
    // file is this restore's; then the mark, one line per table.
    void WriteMark()
    {
        for (const QString &t : m_tables)
            QFile::remove(m_database.TableFileName(t) + QStringLiteral(".anterior"));
        sys::SyncPath(m_database.Directory());
        QByteArray lines;
        for (const QString &t : m_tables)
            lines += t.toUtf8()
                + (QFileInfo::exists(m_database.TableFileName(t)) ? "\t1\n" : "\t0\n");
        try {
            sys::WriteFileDurably(m_mark, lines);
        } catch (const std::exception &e) {
            m_restoring.Cleanup();
            Fail(QStringLiteral("Não foi possível substituir as tabelas: %1").arg(sys::MessageOf(e))
                + NoChange());
        }
    }

    void SetOldTablesAside()
    {
        for (const QString &t : m_tables) {
            const QString path = m_database.TableFileName(t);
            QFile::remove(path + QStringLiteral("-wal"));
            QFile::remove(path + QStringLiteral("-shm"));
            if (QFileInfo::exists(path)) {
                QFile::remove(path + QStringLiteral(".anterior"));
                if (!QFile::rename(path, path + QStringLiteral(".anterior")))
                    Undo(QStringLiteral("Não foi possível substituir a tabela %1.").arg(t));
                m_moved << t;
            }
        }
    }

    void PlaceRestoredTables()
    {
        for (const QString &t : m_tables) {
            const QString path = m_database.TableFileName(t);
            if (!QFile::rename(m_restoring.restored.value(t.toLower()).temp, path))
                Undo(QStringLiteral("Não foi possível substituir a tabela %1.").arg(t));
            m_placed << t;
        }
    }

    // The new names are on the disk only once the folder is; then the mark
    // goes, and with it the way back.
    void Conclude()
    {
        sys::SyncPath(m_database.Directory());
        if (!QFile::remove(m_mark))
            Undo(QStringLiteral("Não foi possível concluir a troca das tabelas."));
        sys::SyncPath(m_database.Directory());
        for (const QString &t : m_moved)
            QFile::remove(m_database.TableFileName(t) + QStringLiteral(".anterior"));
        m_restoring.Cleanup();
    }

private:
    // Every old table takes its name back and the mark goes; then fails
    // with `message`.
    [[noreturn]] void Undo(const QString &message)
    {
        for (const QString &t : m_placed)
            QFile::remove(m_database.TableFileName(t));
        for (const QString &t : m_moved)
            QFile::rename(m_database.TableFileName(t) + QStringLiteral(".anterior"),
                m_database.TableFileName(t));
        sys::SyncPath(m_database.Directory());
        QFile::remove(m_mark);
        sys::SyncPath(m_database.Directory());
        m_restoring.Cleanup();
        Fail(message + NoChange());
    }

    const TDatabase &m_database;
    const QStringList &m_tables;
    Restoring &m_restoring;
    const QString m_mark;
    QStringList m_moved;
    QStringList m_placed;
};

} // namespace

void RestoreTables(const TDatabase &database, const QString &fileName, const QStringList &tables,
    const std::function<void(int)> &progress)
{
    RequireClosed(database, tables);
    if (!QFileInfo(database.Directory()).isDir())
        Fail(QStringLiteral("A pasta de dados \"%1\" não existe.")
                 .arg(QDir::toNativeSeparators(database.Directory())));
    QFile file(fileName);
    errno = 0;
    if (!file.open(QIODevice::ReadOnly))
        FailOpening(file, errno);
    Reader r(file, fileName);

    // Every table asked for is written into "<table>.tdb.restaurando" and
    // checked; the tables are replaced only when all of it is sound.
    Restoring restoring;
    try {
        ReadBackupInto(database, r, file, fileName, tables, restoring, progress);
        CheckRestoredTables(database, tables, restoring.restored);
        restoring.CloseAll();
    } catch (...) {
        restoring.Cleanup();
        throw;
    }
    TableSwap swap(database, tables, restoring);
    swap.WriteMark();
    swap.SetOldTablesAside();
    swap.PlaceRestoredTables();
    swap.Conclude();
    if (progress)
        progress(100);
}

namespace {

// What a restore leaves when it stops before its mark is written or after
// the mark is gone: the new files it was writing, and the old tables it
// set aside once the new ones were in place. Neither is wanted any more.
// An old table whose own file is missing is the only copy left: it stays.
void RemoveRestoreLeftovers(const QString &directory)
{
    const QDir dir(directory);
    const QString ext = TDatabase::FileExtension();
    const QString restoring = ext + QStringLiteral(".restaurando");
    const QString old = ext + QStringLiteral(".anterior");
    const QStringList names = dir.entryList(
        {QLatin1Char('*') + restoring, QLatin1Char('*') + restoring + QStringLiteral("-wal"),
            QLatin1Char('*') + restoring + QStringLiteral("-shm"), QLatin1Char('*') + old},
        QDir::Files | QDir::Hidden | QDir::System);
    bool removed = false;
    for (const QString &name : names) {
        const QString path = dir.filePath(name);
        if (name.endsWith(old) && !QFileInfo::exists(path.chopped(old.size() - ext.size())))
            continue;
        removed = QFile::remove(path) || removed;
    }
    if (removed)
        sys::SyncPath(directory);
}

} // namespace

bool InterruptedRestorePending(const QString &directory)
{
    return QFileInfo::exists(RestoreMarkPath(directory));
}

void RecoverInterruptedRestore(const QString &directory)
{
    const QString mark = RestoreMarkPath(directory);
    QFile file(mark);
    if (!file.exists()) {
        RemoveRestoreLeftovers(directory);
        return;
    }
    const auto fail = [&](const QString &why) {
        throw EDatabaseError(
            QStringLiteral("Uma restauração de cópia de segurança foi interrompida e não pôde ser "
                           "desfeita: %1. As tabelas antigas estão na pasta \"%2\" com o final "
                           "\".anterior\".")
                .arg(why, QDir::toNativeSeparators(directory)));
    };
    errno = 0;
    if (!file.open(QIODevice::ReadOnly))
        fail(sys::FileErrorText(file, errno, sys::FileUse::Read));
    const QList<QByteArray> lines = file.readAll().split('\n');
    file.close();
    for (const QByteArray &line : lines) {
        const QList<QByteArray> parts = line.split('\t');
        if (parts.size() != 2 || parts[0].isEmpty())
            continue;
        const QString path
            = QDir(directory).filePath(QString::fromUtf8(parts[0]) + TDatabase::FileExtension());
        const QString old = path + QStringLiteral(".anterior");
        const auto forgetJournal = [&] {
            QFile::remove(path + QStringLiteral("-wal"));
            QFile::remove(path + QStringLiteral("-shm"));
        };
        if (QFileInfo::exists(old)) {
            // The old table stepped aside: it takes its name back, over the
            // new one if that was already placed.
            forgetJournal();
            if (::rename(QFile::encodeName(old).constData(), QFile::encodeName(path).constData())
                != 0)
                fail(sys::WriteErrorText(errno));
        } else if (parts[1] == "0" && QFileInfo::exists(path)) {
            // A table that had no file before the restore has none again.
            forgetJournal();
            if (!QFile::remove(path))
                fail(sys::WriteErrorText(errno));
        }
        const QString temp = path + QStringLiteral(".restaurando");
        for (const QString &f :
            {temp, temp + QStringLiteral("-wal"), temp + QStringLiteral("-shm")})
            QFile::remove(f);
    }
    sys::SyncPath(directory);
    if (!QFile::remove(mark))
        fail(sys::WriteErrorText(errno));
    sys::SyncPath(directory);
    RemoveRestoreLeftovers(directory);
}

} // namespace db
