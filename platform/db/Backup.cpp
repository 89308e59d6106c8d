#include "platform/db/Backup.h"

#include "platform/db/Database.h"
#include "platform/db/Schema.h"
#include "platform/db/Sql.h"
#include "platform/db/Table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

// File layout (integers little-endian):
//   "TRAMELA-BKP\0"  u32 version  u32+utf8 description  i64 created (ms)
//   u32 table count
//   per table: "TBL\0" u32+utf8 name  u64 size  { u32 n, n bytes of a zlib stream }*  u32 0
//   "END\0" u32 crc32 of every byte before it
// The zlib stream carries its own check of the table's bytes (Adler-32), so
// a table is checked twice: as stored and as inflated.
// The table files go in as they are on disk (encrypted): the backup keeps
// the tables as private as the folder does.

namespace db {

namespace {

constexpr char Magic[12] = {'T', 'R', 'A', 'M', 'E', 'L', 'A', '-', 'B', 'K', 'P', '\0'};
constexpr quint32 Version = 1;
constexpr qint64 Chunk = 1 << 20;

[[noreturn]] void Fail(const QString &message)
{
    throw EDatabaseError(message);
}

class Writer
{
public:
    explicit Writer(QSaveFile &file)
        : m_file(file)
    { }
    void Bytes(const char *data, qint64 n)
    {
        m_crc = crc32_z(m_crc, reinterpret_cast<const Bytef *>(data), size_t(n));
        if (m_file.write(data, n) != n)
            Fail(QStringLiteral("Não foi possível gravar a cópia de segurança: %1.")
                     .arg(m_file.errorString()));
    }
    void U32(quint32 v)
    {
        char b[4];
        for (int i = 0; i < 4; ++i)
            b[i] = char((v >> (8 * i)) & 0xff);
        Bytes(b, 4);
    }
    void U64(quint64 v)
    {
        char b[8];
        for (int i = 0; i < 8; ++i)
            b[i] = char((v >> (8 * i)) & 0xff);
        Bytes(b, 8);
    }
    void Text(const QString &s)
    {
        const QByteArray u = s.toUtf8();
        U32(quint32(u.size()));
        Bytes(u.constData(), u.size());
    }
    uLong Crc() const { return m_crc; }

private:
    QSaveFile &m_file;
    uLong m_crc = crc32_z(0L, Z_NULL, 0);
};

class Reader
{
public:
    Reader(QFile &file, const QString &name)
        : m_file(file)
        , m_name(name)
    { }
    void Bytes(char *data, qint64 n)
    {
        if (m_file.read(data, n) != n)
            damaged(QStringLiteral("o arquivo termina antes do fim"));
        m_crc = crc32_z(m_crc, reinterpret_cast<const Bytef *>(data), size_t(n));
    }
    quint32 U32()
    {
        unsigned char b[4];
        Bytes(reinterpret_cast<char *>(b), 4);
        return quint32(b[0]) | quint32(b[1]) << 8 | quint32(b[2]) << 16 | quint32(b[3]) << 24;
    }
    quint64 U64()
    {
        unsigned char b[8];
        Bytes(reinterpret_cast<char *>(b), 8);
        quint64 v = 0;
        for (int i = 7; i >= 0; --i)
            v = (v << 8) | b[i];
        return v;
    }
    QString Text(quint32 limit = 65536)
    {
        const quint32 n = U32();
        if (n > limit)
            damaged(QStringLiteral("cabeçalho inválido"));
        QByteArray b(int(n), '\0');
        Bytes(b.data(), n);
        return QString::fromUtf8(b);
    }
    void Tag(const char *tag)
    {
        char b[4];
        Bytes(b, 4);
        if (memcmp(b, tag, 4) != 0)
            damaged(QStringLiteral("estrutura inválida"));
    }
    uLong Crc() const { return m_crc; }
    [[noreturn]] void damaged(const QString &why) const
    {
        Fail(QStringLiteral(
            "O arquivo \"%1\" não é uma cópia de segurança válida do Tramela ou está "
            "danificado (%2). Nenhuma tabela foi alterada.")
                 .arg(QDir::toNativeSeparators(m_name), why));
    }

private:
    QFile &m_file;
    QString m_name;
    uLong m_crc = crc32_z(0L, Z_NULL, 0);
};

bool SyncFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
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

} // namespace

void BackupTables(const TDatabase &database, const QString &fileName, const QString &description,
    int compression, const QStringList &tables, const std::function<void(int)> &progress)
{
    RequireClosed(database, tables);
    qint64 total = 0;
    for (const QString &t : tables) {
        Settle(database, t);
        total += QFileInfo(database.TableFileName(t)).size();
    }
    QSaveFile out(fileName);
    if (!out.open(QIODevice::WriteOnly))
        Fail(QStringLiteral("Não foi possível criar a cópia de segurança \"%1\": %2.")
                 .arg(QDir::toNativeSeparators(fileName), out.errorString()));
    Writer w(out);
    w.Bytes(Magic, sizeof Magic);
    w.U32(Version);
    w.Text(description);
    w.U64(quint64(QDateTime::currentMSecsSinceEpoch()));
    w.U32(quint32(tables.size()));

    QByteArray in(int(Chunk), '\0');
    QByteArray deflated(int(compressBound(uLong(Chunk)) + 1024), '\0');
    qint64 done = 0;
    int lastPercent = -1;
    for (const QString &t : tables) {
        const QString path = database.TableFileName(t);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            Fail(
                QStringLiteral("Não foi possível ler a tabela %1: %2.").arg(t, file.errorString()));
        const qint64 size = file.size();
        w.Bytes("TBL", 4);
        w.Text(t);
        w.U64(quint64(size));
        z_stream z {};
        if (deflateInit(&z, qBound(0, compression, 9)) != Z_OK)
            Fail(QStringLiteral("Falha ao iniciar a compressão."));
        qint64 read = 0;
        int flush = Z_NO_FLUSH;
        do {
            const qint64 n = file.read(in.data(), Chunk);
            if (n < 0) {
                deflateEnd(&z);
                Fail(QStringLiteral("Não foi possível ler a tabela %1: %2.")
                         .arg(t, file.errorString()));
            }
            read += n;
            flush = read >= size || n == 0 ? Z_FINISH : Z_NO_FLUSH;
            z.next_in = reinterpret_cast<Bytef *>(in.data());
            z.avail_in = uInt(n);
            do {
                z.next_out = reinterpret_cast<Bytef *>(deflated.data());
                z.avail_out = uInt(deflated.size());
                deflate(&z, flush);
                const qint64 produced = deflated.size() - qint64(z.avail_out);
                if (produced > 0) {
                    w.U32(quint32(produced));
                    w.Bytes(deflated.constData(), produced);
                }
            } while (z.avail_out == 0);
            done += n;
            if (progress && total > 0) {
                const int percent = int(done * 100 / total);
                if (percent != lastPercent)
                    progress(lastPercent = percent);
            }
        } while (flush != Z_FINISH);
        deflateEnd(&z);
        if (read != size)
            Fail(QStringLiteral("A tabela %1 mudou durante a cópia de segurança.").arg(t));
        w.U32(0);
    }
    const uLong whole = w.Crc();
    w.Bytes("END", 4);
    char b[4];
    for (int i = 0; i < 4; ++i)
        b[i] = char((whole >> (8 * i)) & 0xff);
    if (out.write(b, 4) != 4 || !out.commit())
        Fail(QStringLiteral("Não foi possível gravar a cópia de segurança \"%1\": %2.")
                 .arg(QDir::toNativeSeparators(fileName), out.errorString()));
    if (progress)
        progress(100);
}

TBackupInfo ReadBackupInfo(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("Não foi possível abrir a cópia de segurança \"%1\": %2.")
                 .arg(QDir::toNativeSeparators(fileName), file.errorString()));
    Reader r(file, fileName);
    char magic[sizeof Magic];
    r.Bytes(magic, sizeof magic);
    if (memcmp(magic, Magic, sizeof Magic) != 0)
        r.damaged(QStringLiteral("não começa como uma cópia do Tramela"));
    if (r.U32() != Version)
        r.damaged(QStringLiteral("versão desconhecida"));
    TBackupInfo info;
    info.Description = r.Text();
    info.Created = QDateTime::fromMSecsSinceEpoch(qint64(r.U64()));
    const quint32 count = r.U32();
    if (count > 1000)
        r.damaged(QStringLiteral("cabeçalho inválido"));
    // Table names: walk the sections without inflating.
    for (quint32 i = 0; i < count; ++i) {
        r.Tag("TBL");
        info.Tables << r.Text(1024);
        r.U64();
        for (;;) {
            const quint32 n = r.U32();
            if (n == 0)
                break;
            if (!file.seek(file.pos() + n))
                r.damaged(QStringLiteral("o arquivo termina antes do fim"));
        }
    }
    return info;
}

void RestoreTables(const TDatabase &database, const QString &fileName, const QStringList &tables,
    const std::function<void(int)> &progress)
{
    RequireClosed(database, tables);
    if (!QFileInfo(database.Directory()).isDir())
        Fail(QStringLiteral("A pasta de dados \"%1\" não existe.")
                 .arg(QDir::toNativeSeparators(database.Directory())));
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("Não foi possível abrir a cópia de segurança \"%1\": %2.")
                 .arg(QDir::toNativeSeparators(fileName), file.errorString()));
    const qint64 total = file.size();
    Reader r(file, fileName);

    // Every table of the file is inflated into "<table>.tdb.restaurando"
    // and checked; the tables are replaced only when all of it is sound.
    QStringList temps;
    const auto cleanup = [&] {
        for (const QString &t : temps) {
            QFile::remove(t);
            QFile::remove(t + QStringLiteral("-wal"));
            QFile::remove(t + QStringLiteral("-shm"));
        }
    };
    QHash<QString, QString> restored; // lower-case table name -> temp file
    try {
        char magic[sizeof Magic];
        r.Bytes(magic, sizeof magic);
        if (memcmp(magic, Magic, sizeof Magic) != 0)
            r.damaged(QStringLiteral("não começa como uma cópia do Tramela"));
        if (r.U32() != Version)
            r.damaged(QStringLiteral("versão desconhecida"));
        r.Text();
        r.U64();
        const quint32 count = r.U32();
        if (count > 1000)
            r.damaged(QStringLiteral("cabeçalho inválido"));
        QByteArray in;
        QByteArray inflated(int(Chunk), '\0');
        int lastPercent = -1;
        for (quint32 i = 0; i < count; ++i) {
            r.Tag("TBL");
            const QString name = r.Text(1024);
            const quint64 size = r.U64();
            if (name.isEmpty() || name.contains(QLatin1Char('/'))
                || name.contains(QLatin1Char('\\')) || name.contains(QLatin1String("..")))
                r.damaged(QStringLiteral("nome de tabela inválido"));
            const bool wanted = tables.contains(name, Qt::CaseInsensitive);
            QFile outFile;
            if (wanted) {
                const QString temp = database.TableFileName(name) + QStringLiteral(".restaurando");
                temps << temp;
                outFile.setFileName(temp);
                if (!outFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
                    Fail(QStringLiteral(
                        "Não foi possível gravar a tabela %1: %2. Nenhuma tabela foi alterada.")
                             .arg(name, outFile.errorString()));
                restored.insert(name.toLower(), temp);
            }
            z_stream z {};
            if (inflateInit(&z) != Z_OK)
                Fail(QStringLiteral("Falha ao iniciar a descompressão."));
            quint64 produced = 0;
            bool ended = false;
            try {
                for (;;) {
                    const quint32 n = r.U32();
                    if (n == 0)
                        break;
                    if (n > quint32(compressBound(uLong(Chunk)) + 1024))
                        r.damaged(QStringLiteral("bloco inválido"));
                    in.resize(int(n));
                    r.Bytes(in.data(), n);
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
                            produced += quint64(got);
                            if (produced > size)
                                r.damaged(
                                    QStringLiteral("tamanho da tabela %1 não confere").arg(name));
                            if (wanted && outFile.write(inflated.constData(), got) != got)
                                Fail(QStringLiteral("Não foi possível gravar a tabela %1: %2. "
                                                    "Nenhuma tabela foi alterada.")
                                         .arg(name, outFile.errorString()));
                        }
                        if (rc == Z_STREAM_END) {
                            ended = true;
                            if (z.avail_in > 0)
                                r.damaged(
                                    QStringLiteral("dados depois do fim da tabela %1").arg(name));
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
            } catch (...) {
                inflateEnd(&z);
                throw;
            }
            inflateEnd(&z);
            if (!ended || produced != size)
                r.damaged(
                    QStringLiteral("a tabela %1 não confere com a soma de verificação").arg(name));
            if (wanted) {
                if (!outFile.flush())
                    Fail(QStringLiteral(
                        "Não foi possível gravar a tabela %1: %2. Nenhuma tabela foi alterada.")
                             .arg(name, outFile.errorString()));
                outFile.close();
            }
        }
        const uLong whole = r.Crc();
        r.Tag("END");
        unsigned char b[4];
        if (file.read(reinterpret_cast<char *>(b), 4) != 4)
            r.damaged(QStringLiteral("o arquivo termina antes do fim"));
        const quint32 stored
            = quint32(b[0]) | quint32(b[1]) << 8 | quint32(b[2]) << 16 | quint32(b[3]) << 24;
        if (stored != quint32(whole) || !file.atEnd())
            r.damaged(QStringLiteral("a soma de verificação do arquivo não confere"));
        for (const QString &t : tables)
            if (!restored.contains(t.toLower()))
                Fail(QStringLiteral("A cópia de segurança \"%1\" não contém a tabela %2. Nenhuma "
                                    "tabela foi alterada.")
                         .arg(QDir::toNativeSeparators(fileName), t));
        // Each restored file must open with this installation's password.
        for (const QString &t : tables) {
            const QString temp = restored.value(t.toLower());
            sqlite3 *h = nullptr;
            sqlite3_open_v2(QFile::encodeName(temp).constData(), &h, SQLITE_OPEN_READONLY, nullptr);
            try {
                ApplyKey(h, database.Password(), t);
            } catch (const EDatabaseError &) {
                sqlite3_close(h);
                Fail(QStringLiteral(
                    "A tabela %1 da cópia de segurança não pode ser lida com a senha deste "
                    "programa. Nenhuma tabela foi alterada.")
                         .arg(t));
            }
            sqlite3_close(h);
            if (!SyncFile(temp))
                Fail(QStringLiteral(
                    "Não foi possível gravar a tabela %1 no disco. Nenhuma tabela foi alterada.")
                         .arg(t));
        }
    } catch (...) {
        cleanup();
        throw;
    }

    // Replace: the old files step aside first so a failure can put them back.
    QStringList moved;
    QStringList placed;
    const auto rollback = [&] {
        for (const QString &t : placed)
            QFile::remove(database.TableFileName(t));
        for (const QString &t : moved)
            QFile::rename(
                database.TableFileName(t) + QStringLiteral(".anterior"), database.TableFileName(t));
        cleanup();
    };
    for (const QString &t : tables) {
        const QString path = database.TableFileName(t);
        QFile::remove(path + QStringLiteral("-wal"));
        QFile::remove(path + QStringLiteral("-shm"));
        if (QFileInfo::exists(path)) {
            QFile::remove(path + QStringLiteral(".anterior"));
            if (!QFile::rename(path, path + QStringLiteral(".anterior"))) {
                rollback();
                Fail(QStringLiteral(
                    "Não foi possível substituir a tabela %1. Nenhuma tabela foi alterada.")
                         .arg(t));
            }
            moved << t;
        }
    }
    for (const QString &t : tables) {
        const QString path = database.TableFileName(t);
        if (!QFile::rename(restored.value(t.toLower()), path)) {
            rollback();
            Fail(QStringLiteral(
                "Não foi possível substituir a tabela %1. Nenhuma tabela foi alterada.")
                     .arg(t));
        }
        placed << t;
    }
    for (const QString &t : moved)
        QFile::remove(database.TableFileName(t) + QStringLiteral(".anterior"));
    cleanup();
    if (progress)
        progress(100);
}

} // namespace db
