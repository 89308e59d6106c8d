/*
 * Client of a Firebird server through the ISC C API. TConnection owns one attachment, using either
 * settings given explicitly or the installation file's [BancoRemoto] section, read at connect
 * time. TStatement turns :name parameters into "?" and prepares the statement in a short
 * transaction. Each Execute then runs in its own read-only, read-committed transaction and fetches
 * every row into memory as QVariants. The connection keeps a list of its statements, so Disconnect
 * unprepares them and its destructor clears their back-pointers. Server failures become
 * EDatabaseError carrying the message, the server's own text and its status code.
 */
#include "platform/remotedb/Firebird.h"

#include "platform/sys/Installation.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <ibase.h>

namespace remotedb {

namespace {

// Character set of every attachment: texts travel as UTF-8 both ways.
constexpr char kCharset[] = "UTF8";
// Character set ids as reported in the low byte of sqlsubtype: UTF8 text and OCTETS (raw bytes).
constexpr int kUtf8CharsetId = 4;
constexpr int kOctetsCharsetId = 1;

// fb_interpret advances p through the status vector, one message per call; the messages are joined
// with " - ".
QString statusText(const ISC_STATUS *status)
{
    QStringList parts;
    char buffer[1024];
    const ISC_STATUS *p = status;
    while (fb_interpret(buffer, sizeof buffer, &p) > 0)
        parts << QString::fromUtf8(buffer).trimmed();
    return parts.join(QStringLiteral(" - "));
}

// Status vector convention: element 0 equal to 1 opens an error cluster and element 1 holds the
// code, where zero means success.
bool failed(const ISC_STATUS *status)
{
    return status[0] == 1 && status[1] != 0;
}

// The full message is for the operator; the server text and the code go separately for callers
// that test them.
[[noreturn]] void raise(const ISC_STATUS *status, const QString &what)
{
    const QString server = statusText(status);
    throw EDatabaseError(what + QStringLiteral("\nErro: ") + server, server, long(status[1]));
}

void check(const ISC_STATUS *status, const QString &what)
{
    if (failed(status))
        raise(status, what);
}

// Parameter block writer (database and transaction blocks).
class Block
{
public:
    // The first byte of every block is its version tag.
    explicit Block(char version) { m_bytes.append(version); }
    void add(char tag) { m_bytes.append(tag); }
    // Clumplet of tag, one length byte, then the value. Values over 255 bytes are cut to 255, so a
    // 300-byte value sends only its first 255 bytes.
    void add(char tag, const QByteArray &value)
    {
        const int size = std::min<int>(int(value.size()), 255);
        m_bytes.append(tag);
        m_bytes.append(char(size));
        m_bytes.append(value.left(size));
    }
    // Tag, length 4, then the value little-endian: 30 becomes tag, 4, 30, 0, 0, 0.
    void addInt(char tag, int value)
    {
        m_bytes.append(tag);
        m_bytes.append(char(4));
        for (int i = 0; i < 4; ++i)
            m_bytes.append(char((value >> (8 * i)) & 0xFF));
    }
    const char *data() const { return m_bytes.constData(); }
    // The API takes the block length as a short.
    short size() const { return short(m_bytes.size()); }

private:
    QByteArray m_bytes;
};

// Zeroed XSQLDA with room for `count` variables, at least one. sqln is the capacity and the server
// fills sqld. It is allocated with calloc, so it must be released with free, as SqldaDeleter does.
XSQLDA *allocSqlda(int count)
{
    count = std::max(count, 1);
    auto *sqlda = static_cast<XSQLDA *>(std::calloc(1, XSQLDA_LENGTH(count)));
    sqlda->version = SQLDA_VERSION1;
    sqlda->sqln = short(count);
    return sqlda;
}

struct SqldaDeleter
{
    void operator()(XSQLDA *sqlda) const { std::free(sqlda); }
};
using SqldaPtr = std::unique_ptr<XSQLDA, SqldaDeleter>;

// The low bit of sqltype marks a nullable column; this strips it.
int baseType(const XSQLVAR &var)
{
    return var.sqltype & ~1;
}

// Characters of a text column: the client reports bytes, four per
// character in a UTF8 attachment.
int charCount(const XSQLVAR &var)
{
    // The charset is in the low byte of sqlsubtype. A UTF8 VARCHAR(10) reports sqllen 40 and gives
    // 10.
    const int charset = var.sqlsubtype & 0xFF;
    if (charset == kUtf8CharsetId)
        return var.sqllen / 4;
    return var.sqllen;
}

// Qt type of a column's values. Integers with a negative scale (fixed-point) become Double, OCTETS
// text becomes bytes, and blob subtype 1 is text while other blobs are bytes.
int metaTypeOf(const XSQLVAR &var)
{
    switch (baseType(var)) {
    case SQL_TEXT:
    case SQL_VARYING:
        return (var.sqlsubtype & 0xFF) == kOctetsCharsetId ? QMetaType::QByteArray
                                                           : QMetaType::QString;
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        return var.sqlscale < 0 ? QMetaType::Double : QMetaType::LongLong;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return QMetaType::Double;
    case SQL_TYPE_DATE:
        return QMetaType::QDate;
    case SQL_TYPE_TIME:
        return QMetaType::QTime;
    case SQL_TIMESTAMP:
        return QMetaType::QDateTime;
    case SQL_BOOLEAN:
        return QMetaType::Bool;
    case SQL_BLOB:
        return var.sqlsubtype == 1 ? QMetaType::QString : QMetaType::QByteArray;
    default:
        return QMetaType::QString;
    }
}

// Field type seen by the db layer. It follows metaTypeOf, except that times fall to the string
// default.
db::TFieldType fieldTypeOf(const XSQLVAR &var)
{
    switch (baseType(var)) {
    case SQL_TEXT:
    case SQL_VARYING:
        return (var.sqlsubtype & 0xFF) == kOctetsCharsetId ? db::ftMemo : db::ftString;
    case SQL_SHORT:
        return var.sqlscale < 0 ? db::ftFloat : db::ftSmallint;
    case SQL_LONG:
        return var.sqlscale < 0 ? db::ftFloat : db::ftInteger;
    // No 64-bit integer field: a double holds them exactly up to 2^53.
    case SQL_INT64:
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return db::ftFloat;
    case SQL_TYPE_DATE:
        return db::ftDate;
    case SQL_TIMESTAMP:
        return db::ftDateTime;
    case SQL_BOOLEAN:
        return db::ftBoolean;
    case SQL_BLOB:
        return db::ftMemo;
    default:
        return db::ftString; // times: "hh:mm:ss"
    }
}

// Divides by 10 once per scale digit: 12345 with scale -2 gives 123.45. A scale of zero or more
// returns the value unchanged.
double scaled(qint64 value, int scale)
{
    double result = double(value);
    for (int i = 0; i < -scale; ++i)
        result /= 10.0;
    return result;
}

// 12:00:00 is 432000000 units, which gives 43200000 ms; the sub-millisecond digit is dropped.
QTime timeOf(const ISC_TIME &value)
{
    // ISC_TIME counts ten-thousandths of a second since midnight.
    return QTime::fromMSecsSinceStartOfDay(int(value / 10));
}

// struct tm counts years from 1900 and months from zero; both are undone here.
QDate dateOf(const ISC_DATE &value)
{
    struct tm t = {};
    isc_decode_sql_date(&value, &t);
    return QDate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
}

// Only the year, month and day fields are filled; the rest stay zero.
ISC_DATE encodeDate(const QDate &date)
{
    struct tm t = {};
    t.tm_year = date.year() - 1900;
    t.tm_mon = date.month() - 1;
    t.tm_mday = date.day();
    ISC_DATE result = 0;
    isc_encode_sql_date(&t, &result);
    return result;
}

} // namespace

// Missing keys give empty strings or port 0. The host and database are trimmed, but the user and
// password are taken as written.
ConnectionSettings InstallationConnectionSettings()
{
    ConnectionSettings s;
    const auto &ini = sys::Installation();
    const QString section = QStringLiteral("BancoRemoto");
    s.host = ini.ReadString(section, QStringLiteral("Servidor"), QString()).trimmed();
    s.port = ini.ReadInteger(section, QStringLiteral("Porta"), 0);
    s.database = ini.ReadString(section, QStringLiteral("Banco"), QString()).trimmed();
    s.user = ini.ReadString(section, QStringLiteral("Usuario"), QString());
    s.password = ini.ReadString(section, QStringLiteral("Senha"), QString());
    return s;
}

// ---------------------------------------------------------------------------
// Connection

struct TConnection::Private
{
    // Zero while not attached.
    isc_db_handle db = 0;
};

TConnection::TConnection(QObject *parent)
    : QObject(parent)
    , m_d(std::make_unique<Private>())
{ }

// The destructor must not throw, so disconnect errors are swallowed. Statements that outlive the
// connection get a null back-pointer, so their own destructors do not touch it.
TConnection::~TConnection()
{
    try {
        Disconnect();
    } catch (...) { }
    for (TStatement *statement : m_statements)
        statement->m_connection = nullptr;
}

void TConnection::SetHostName(const QString &host)
{
    m_settings.host = host;
    // Explicit settings stop Connect from reloading the installation file.
    m_explicit = true;
}

void TConnection::SetPort(int port)
{
    m_settings.port = port;
    m_explicit = true;
}

void TConnection::SetDatabase(const QString &database)
{
    m_settings.database = database;
    m_explicit = true;
}

void TConnection::SetUser(const QString &user)
{
    m_settings.user = user;
    m_explicit = true;
}

void TConnection::SetPassword(const QString &password)
{
    m_settings.password = password;
    m_explicit = true;
}

void TConnection::SetSettings(const ConnectionSettings &settings)
{
    m_settings = settings;
    m_explicit = true;
}

// Clears the settings, so the next Connect reads the installation file again.
void TConnection::UseInstallationSettings()
{
    m_settings = {};
    m_explicit = false;
}

bool TConnection::Connected() const
{
    return m_d->db != 0;
}

// Firebird connection string: "db" for a local path, "host:db", or "host/port:db". Host "srv",
// port 3050 and database "/d/x.fdb" give "srv/3050:/d/x.fdb"; a port of 0 or less is left out.
QString TConnection::ConnectionString() const
{
    if (m_settings.host.isEmpty())
        return m_settings.database;
    if (m_settings.port > 0)
        return m_settings.host + QLatin1Char('/') + QString::number(m_settings.port)
            + QLatin1Char(':') + m_settings.database;
    return m_settings.host + QLatin1Char(':') + m_settings.database;
}

// Does nothing when already attached. Without explicit settings, the installation file is reread
// on every new attach.
void TConnection::Connect()
{
    if (Connected())
        return;
    if (!m_explicit)
        m_settings = InstallationConnectionSettings();
    // Only the database is required; an empty host means a path opened without a server name.
    if (m_settings.database.trimmed().isEmpty())
        throw EDatabaseError(sys::NotConfiguredText(QStringLiteral("O banco de dados remoto"),
            QStringLiteral("BancoRemoto"), QStringLiteral("Banco")));

    Block dpb(isc_dpb_version1);
    // The utf8_filename tag with an empty value says the target name below is UTF-8, as toUtf8
    // makes it.
    dpb.add(isc_dpb_utf8_filename);
    dpb.add(char(0));
    // An empty user or password is left out of the block.
    if (!m_settings.user.isEmpty())
        dpb.add(isc_dpb_user_name, m_settings.user.toUtf8());
    if (!m_settings.password.isEmpty())
        dpb.add(isc_dpb_password, m_settings.password.toUtf8());
    // The attachment charset is UTF8, so texts travel as UTF-8 and text lengths are reported in
    // bytes, as charCount expects.
    dpb.add(isc_dpb_lc_ctype, QByteArray(kCharset));
    // Sent only when positive.
    if (m_connectTimeout > 0)
        dpb.addInt(isc_dpb_connect_timeout, m_connectTimeout);

    const QByteArray target = ConnectionString().toUtf8();
    ISC_STATUS_ARRAY status;
    isc_db_handle db = 0;
    // The handle goes into a local first, so m_d->db changes only on success.
    isc_attach_database(
        status, short(target.size()), target.constData(), &db, dpb.size(), dpb.data());
    if (!failed(status)) {
        m_d->db = db;
        return;
    }

    const QString server = statusText(status);
    const long code = long(status[1]);
    const QString where = m_settings.host.isEmpty() ? m_settings.database : m_settings.host;
    QString text;
    // Common codes get an operator-readable text; the raw server text is still appended and the
    // code kept.
    switch (code) {
    case isc_login:
        text = QStringLiteral("O servidor do banco de dados remoto recusou o usuário ou a senha. "
                              "Verifique a seção [BancoRemoto] do arquivo tramela.ini.");
        break;
    case isc_network_error:
    case isc_net_connect_err:
    case isc_unavailable:
        text = QStringLiteral("Não foi possível conectar ao servidor do banco de dados remoto "
                              "\"%1\". Verifique a rede e a seção [BancoRemoto] do arquivo "
                              "tramela.ini.")
                   .arg(where);
        break;
    default:
        text = QStringLiteral("Não foi possível abrir o banco de dados remoto \"%1\".")
                   .arg(m_settings.database);
        break;
    }
    throw EDatabaseError(text + QStringLiteral("\nErro: ") + server, server, code);
}

// Statements are unprepared even when not connected. Their handles belong to this attachment and
// are freed before the detach. The detach status is not checked.
void TConnection::Disconnect()
{
    for (TStatement *statement : m_statements)
        statement->Unprepare();
    if (!Connected())
        return;
    ISC_STATUS_ARRAY status;
    isc_detach_database(status, &m_d->db);
    // A lost server leaves nothing to detach from: forget the handle anyway.
    m_d->db = 0;
}

// Attaches on demand and runs the text in its own default transaction, committed on success and
// rolled back on failure.
void TConnection::ExecuteDirect(const QString &sql)
{
    Connect();
    ISC_STATUS_ARRAY status;
    isc_tr_handle tr = 0;
    isc_start_transaction(status, &tr, 1, &m_d->db, 0, nullptr);
    check(status, QStringLiteral("Falha ao iniciar a transação no banco de dados remoto."));
    const QByteArray text = sql.toUtf8();
    // Executed immediately, with no parameters bound.
    isc_dsql_execute_immediate(status, &m_d->db, &tr, 0, text.constData(), SQL_DIALECT_V6, nullptr);
    if (failed(status)) {
        ISC_STATUS_ARRAY ignored;
        isc_rollback_transaction(ignored, &tr);
        raise(status, QStringLiteral("Falha ao executar o comando no banco de dados remoto."));
    }
    isc_commit_transaction(status, &tr);
    check(status, QStringLiteral("Falha ao gravar no banco de dados remoto."));
}

// Needs no attachment and ignores m_settings. Execute immediate with zero handles creates the
// database and attaches it into `db`, which is then detached. Single quotes are doubled, so
// O'Brien becomes 'O''Brien'.
void TConnection::CreateDatabase(const QString &path, const QString &user, const QString &password)
{
    QString sql = QStringLiteral("CREATE DATABASE '%1'").arg(QString(path).replace('\'', "''"));
    if (!user.isEmpty())
        sql += QStringLiteral(" USER '%1'").arg(QString(user).replace('\'', "''"));
    if (!password.isEmpty())
        sql += QStringLiteral(" PASSWORD '%1'").arg(QString(password).replace('\'', "''"));
    sql += QStringLiteral(" DEFAULT CHARACTER SET UTF8");
    const QByteArray text = sql.toUtf8();
    ISC_STATUS_ARRAY status;
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    isc_dsql_execute_immediate(status, &db, &tr, 0, text.constData(), SQL_DIALECT_V6, nullptr);
    check(status, QStringLiteral("Não foi possível criar o banco de dados \"%1\".").arg(path));
    // The detach status is not checked.
    isc_detach_database(status, &db);
}

// Registers each statement once.
void TConnection::attachStatement(TStatement *statement)
{
    if (std::find(m_statements.begin(), m_statements.end(), statement) == m_statements.end())
        m_statements.push_back(statement);
}

// Removes every occurrence of the statement.
void TConnection::detachStatement(TStatement *statement)
{
    m_statements.erase(
        std::remove(m_statements.begin(), m_statements.end(), statement), m_statements.end());
}

// ---------------------------------------------------------------------------
// Named parameters

QString TranslateNamedParams(const QString &sql, QStringList *order)
{
    // Replaces each :name outside quotes and comments with "?" and appends its name to `order`,
    // repeats included. "a = :x and b = :x" gives "a = ? and b = ?" with order [x, x]. A colon not
    // followed by a name character is copied as is.
    QString out;
    out.reserve(sql.size());
    const int n = int(sql.size());
    int i = 0;
    auto isNameChar = [](QChar c) {
        return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
    };
    while (i < n) {
        const QChar c = sql.at(i);
        // When the quote is never closed, j reaches n and the rest of the text is copied, clipped
        // by mid.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // Quoted text or identifier; a doubled quote stays inside.
            int j = i + 1;
            while (j < n) {
                if (sql.at(j) == c) {
                    if (j + 1 < n && sql.at(j + 1) == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            out += sql.mid(i, j - i + 1);
            i = j + 1;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            // A line comment is copied up to, but not including, its newline; the newline is
            // copied on the next pass.
            int j = sql.indexOf(QLatin1Char('\n'), i);
            if (j < 0)
                j = n;
            out += sql.mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
            int j = sql.indexOf(QStringLiteral("*/"), i + 2);
            // An unterminated block comment runs to the end of the text.
            j = j < 0 ? n : j + 2;
            out += sql.mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char(':') && i + 1 < n && isNameChar(sql.at(i + 1))) {
            int j = i + 1;
            while (j < n && isNameChar(sql.at(j)))
                ++j;
            // `order` may be null when only the translated text is wanted.
            if (order)
                order->append(sql.mid(i + 1, j - i - 1));
            out += QLatin1Char('?');
            i = j;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// Statement

struct TStatement::Handle
{
    // Zero until allocated. `out` describes the result columns, bound to outBuffers and outNulls;
    // `in` describes the parameters.
    isc_stmt_handle handle = 0;
    SqldaPtr out;
    SqldaPtr in;
    std::vector<std::vector<char>> outBuffers;
    std::vector<short> outNulls;
    // Set at Prepare: true when the statement returns columns.
    bool isSelect = true;

    // DSQL_drop frees the statement on the server; errors are ignored.
    ~Handle()
    {
        if (handle) {
            ISC_STATUS_ARRAY status;
            isc_dsql_free_statement(status, &handle, DSQL_drop);
        }
    }
};

TStatement::TStatement() = default;

// The handle is dropped before leaving the connection's list, while the attachment can still free
// it.
TStatement::~TStatement()
{
    m_handle.reset();
    if (m_connection)
        m_connection->detachStatement(this);
}

// A prepared handle and fetched rows belong to the old attachment, so both are dropped.
void TStatement::SetConnection(TConnection *connection)
{
    if (connection == m_connection)
        return;
    Unprepare();
    m_rows.clear();
    if (m_connection)
        m_connection->detachStatement(this);
    m_connection = connection;
    if (m_connection)
        m_connection->attachStatement(this);
}

// Names are deduplicated case-insensitively, and m_paramOrder maps each "?" to a name index. ":A,
// :b, :a" gives names [A, b] and order [0, 1, 0]. Every value is reset to null.
void TStatement::SetSQL(const QString &sql)
{
    Unprepare();
    m_rows.clear();
    m_columns.clear();
    m_sql = sql;
    QStringList order;
    m_serverSql = TranslateNamedParams(sql, &order);
    m_paramNames.clear();
    m_paramOrder.clear();
    for (const QString &name : order) {
        int index = -1;
        for (int k = 0; k < m_paramNames.size(); ++k)
            if (m_paramNames.at(k).compare(name, Qt::CaseInsensitive) == 0)
                index = k;
        if (index < 0) {
            m_paramNames << name;
            index = int(m_paramNames.size()) - 1;
        }
        m_paramOrder.push_back(index);
    }
    m_paramValues.assign(m_paramNames.size(), QVariant());
}

// Case-insensitive; an unknown name throws.
void TStatement::SetParam(const QString &name, const QVariant &value)
{
    for (int k = 0; k < m_paramNames.size(); ++k) {
        if (m_paramNames.at(k).compare(name, Qt::CaseInsensitive) == 0) {
            m_paramValues[k] = value;
            return;
        }
    }
    throw EDatabaseError(QStringLiteral("Parâmetro \"%1\" não encontrado na consulta.").arg(name));
}

// An unknown name gives an invalid QVariant instead of throwing.
QVariant TStatement::Param(const QString &name) const
{
    for (int k = 0; k < m_paramNames.size(); ++k)
        if (m_paramNames.at(k).compare(name, Qt::CaseInsensitive) == 0)
            return m_paramValues[k];
    return {};
}

bool TStatement::Prepared() const
{
    return m_handle && m_handle->handle;
}

void TStatement::Unprepare()
{
    m_handle.reset();
}

// Case-insensitive; -1 when absent. Columns exist only after Prepare, since SetSQL clears them.
int TStatement::ColumnIndex(const QString &name) const
{
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}
// Prepares in a short transaction that is committed once the description is done; the statement
// handle outlives it.
void TStatement::Prepare()
{
    if (Prepared())
        return;
    if (!m_connection)
        throw EDatabaseError(QStringLiteral("Consulta sem conexão com o banco de dados."));
    if (m_serverSql.trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("Consulta sem comando SQL."));
    m_connection->Connect();
    isc_db_handle *db = &m_connection->d()->db;

    auto statement = std::make_unique<Handle>();
    ISC_STATUS_ARRAY status;
    isc_tr_handle tr = 0;
    isc_start_transaction(status, &tr, 1, db, 0, nullptr);
    check(status, QStringLiteral("Falha ao iniciar a transação no banco de dados remoto."));
    // Error paths roll back the preparation transaction before raising.
    auto rollback = [&tr] {
        ISC_STATUS_ARRAY ignored;
        if (tr)
            isc_rollback_transaction(ignored, &tr);
    };

    isc_dsql_allocate_statement(status, db, &statement->handle);
    if (failed(status)) {
        rollback();
        raise(status, QStringLiteral("Falha ao preparar a consulta no banco de dados remoto."));
    }
    // First guess of 16 columns; a larger result is described again below.
    statement->out.reset(allocSqlda(16));
    const QByteArray text = m_serverSql.toUtf8();
    isc_dsql_prepare(
        status, &tr, &statement->handle, 0, text.constData(), SQL_DIALECT_V6, statement->out.get());
    if (failed(status)) {
        rollback();
        raise(status, QStringLiteral("Falha ao preparar a consulta no banco de dados remoto."));
    }
    // sqld holds the real column count even when sqln was too small.
    if (statement->out->sqld > statement->out->sqln) {
        const int count = statement->out->sqld;
        statement->out.reset(allocSqlda(count));
        isc_dsql_describe(status, &statement->handle, SQL_DIALECT_V6, statement->out.get());
        if (failed(status)) {
            rollback();
            raise(status, QStringLiteral("Falha ao preparar a consulta no banco de dados remoto."));
        }
    }
    // Sized to the number of "?" from the translation, and reallocated when the server reports
    // more.
    statement->in.reset(allocSqlda(std::max<int>(1, int(m_paramOrder.size()))));
    isc_dsql_describe_bind(status, &statement->handle, SQL_DIALECT_V6, statement->in.get());
    // A failure of the first describe falls through to the check below.
    if (!failed(status) && statement->in->sqld > statement->in->sqln) {
        const int count = statement->in->sqld;
        statement->in.reset(allocSqlda(count));
        isc_dsql_describe_bind(status, &statement->handle, SQL_DIALECT_V6, statement->in.get());
    }
    if (failed(status)) {
        rollback();
        raise(status, QStringLiteral("Falha ao preparar a consulta no banco de dados remoto."));
    }
    isc_commit_transaction(status, &tr);
    check(status, QStringLiteral("Falha ao preparar a consulta no banco de dados remoto."));

    // Buffers of the result columns.
    XSQLDA *out = statement->out.get();
    // Statements with no output columns skip fetching in Execute.
    statement->isSelect = out->sqld > 0;
    statement->outBuffers.resize(out->sqld);
    statement->outNulls.assign(out->sqld, 0);
    m_columns.clear();
    for (int i = 0; i < out->sqld; ++i) {
        XSQLVAR &var = out->sqlvar[i];
        // VARYING data is preceded by a 2-byte length; every buffer gets at least 8 bytes.
        int size = var.sqllen;
        if (baseType(var) == SQL_VARYING)
            size += 2;
        statement->outBuffers[i].assign(std::max(size, 8), 0);
        // sqldata and sqlind point into vectors owned by the Handle; these are not resized
        // afterwards, so the pointers stay valid.
        var.sqldata = statement->outBuffers[i].data();
        var.sqlind = &statement->outNulls[i];
        TColumn column;
        // The alias is preferred, then the column name.
        column.name = QString::fromUtf8(var.aliasname, var.aliasname_length);
        if (column.name.isEmpty())
            column.name = QString::fromUtf8(var.sqlname, var.sqlname_length);
        column.type = metaTypeOf(var);
        // Sizes are in characters, and only for non-blob text.
        if (column.type == QMetaType::QString && baseType(var) != SQL_BLOB)
            column.size = charCount(var);
        // A clear nullable bit means the column is required.
        column.required = (var.sqltype & 1) == 0;
        column.fieldType = fieldTypeOf(var);
        // String fields with no size get one: 1 for zero-length text, 12 for other types shown as
        // strings, such as times.
        if (column.fieldType == db::ftString && column.size == 0)
            column.size = column.type == QMetaType::QString ? 1 : 12;
        m_columns.push_back(column);
    }
    // Stored only after every step has succeeded, so Prepared() stays false after a failure.
    m_handle = std::move(statement);
}

namespace {

// Puts one parameter's value where the server reads it: numbers and dates
// in their own types, anything else as UTF-8 text the server converts to
// the type it expects.
void bindParameter(
    XSQLVAR &var, const QVariant &value, QByteArray &data, short &isNull, const QString &name)
{
    // The value's own type replaces the described one. A null keeps the base type, sets the
    // nullable bit with indicator -1, and still gets a buffer.
    var.sqlind = &isNull;
    if (!value.isValid() || value.isNull()) {
        var.sqltype = short(baseType(var) | 1);
        isNull = -1;
        data = QByteArray(std::max<int>(var.sqllen, 8) + 2, '\0');
        var.sqldata = data.data();
        return;
    }
    // Integer types go as INT64 with scale 0. Types not listed, such as Bool, QTime or QDateTime,
    // fall to the text branch.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Short: {
        const qint64 v = value.toLongLong();
        data = QByteArray(reinterpret_cast<const char *>(&v), sizeof v);
        var.sqltype = SQL_INT64 | 1;
        var.sqlscale = 0;
        var.sqllen = sizeof v;
        break;
    }
    case QMetaType::Double: {
        const double v = value.toDouble();
        data = QByteArray(reinterpret_cast<const char *>(&v), sizeof v);
        var.sqltype = SQL_DOUBLE | 1;
        var.sqlscale = 0;
        var.sqllen = sizeof v;
        break;
    }
    case QMetaType::QDate: {
        const ISC_DATE v = encodeDate(value.toDate());
        data = QByteArray(reinterpret_cast<const char *>(&v), sizeof v);
        var.sqltype = SQL_TYPE_DATE | 1;
        var.sqllen = sizeof v;
        break;
    }
    default: {
        data = value.toString().toUtf8();
        // Larger texts are rejected rather than cut.
        if (data.size() > 32765)
            throw EDatabaseError(
                QStringLiteral("Texto longo demais para o parâmetro \"%1\".").arg(name));
        var.sqltype = SQL_TEXT | 1;
        var.sqlsubtype = kUtf8CharsetId;
        // The length is in UTF-8 bytes, and the subtype tells the server the charset.
        var.sqllen = short(data.size());
        if (data.isEmpty())
            data = QByteArray(1, '\0'); // a valid address for an empty text
        break;
    }
    }
    // `data` belongs to the caller's vector, so it stays valid through the execute.
    var.sqldata = data.data();
}

// Read-only, read committed: the query sees what others committed and
// never waits for their locks.
void startReadTransaction(ISC_STATUS *status, isc_db_handle *db, isc_tr_handle *tr)
{
    static const char tpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed,
        isc_tpb_rec_version, isc_tpb_nowait};
    // The block length is passed as a short.
    isc_start_transaction(status, tr, 1, db, short(sizeof tpb), tpb);
    check(status, QStringLiteral("Falha ao iniciar a transação no banco de dados remoto."));
}

// A query under way: its handles, and how it gives up when the server
// fails (cursor closed, transaction rolled back, the server's words in the
// error).
struct RunningQuery
{
    // Borrowed pointers into Execute's locals; `failure` must outlive the struct.
    ISC_STATUS *status;
    isc_db_handle *db;
    isc_tr_handle *tr;
    isc_stmt_handle *stmt;
    const QString &failure;

    // Closes the cursor and rolls back with a separate status array, so the error raised is the
    // one from the failing call.
    [[noreturn]] void fail() const
    {
        ISC_STATUS_ARRAY ignored;
        isc_dsql_free_statement(ignored, stmt, DSQL_close);
        isc_rollback_transaction(ignored, tr);
        raise(status, failure);
    }
};

// memcpy, because sqldata need not be aligned for T.
template <typename T> T rawValue(const XSQLVAR &var)
{
    T v;
    std::memcpy(&v, var.sqldata, sizeof v);
    return v;
}

// A short 1999 with scale -2 gives 19.99.
template <typename T> QVariant integerValue(const XSQLVAR &var)
{
    const T v = rawValue<T>(var);
    return var.sqlscale < 0 ? QVariant(scaled(v, var.sqlscale)) : QVariant(qint64(v));
}

QVariant fixedTextValue(const XSQLVAR &var)
{
    const char *p = var.sqldata;
    // OCTETS values keep every byte, padding included.
    if ((var.sqlsubtype & 0xFF) == kOctetsCharsetId)
        return QByteArray(p, var.sqllen);
    // CHAR columns come padded with blanks up to their size in bytes: the
    // padding is not part of the value.
    int len = var.sqllen;
    // A UTF8 CHAR(n) buffer holds 4n bytes padded with blanks.
    while (len > 0 && p[len - 1] == ' ')
        --len;
    return QString::fromUtf8(p, len);
}

QVariant varyingTextValue(const XSQLVAR &var)
{
    const char *p = var.sqldata;
    short len = 0;
    // The first two bytes give the length in bytes, in native byte order.
    std::memcpy(&len, p, sizeof len);
    if ((var.sqlsubtype & 0xFF) == kOctetsCharsetId)
        return QByteArray(p + 2, len);
    return QString::fromUtf8(p + 2, len);
}

// A blob column read whole, segment by segment.
QVariant blobValue(const RunningQuery &query, const XSQLVAR &var)
{
    // The column holds the blob's id, not its content.
    ISC_QUAD id = rawValue<ISC_QUAD>(var);
    isc_blob_handle blob = 0;
    isc_open_blob2(query.status, query.db, query.tr, &blob, &id, 0, nullptr);
    if (failed(query.status))
        query.fail();
    QByteArray bytes;
    char segment[8192];
    for (;;) {
        unsigned short got = 0;
        const ISC_STATUS brc = isc_get_segment(query.status, &blob, &got, sizeof segment, segment);
        // isc_segment means the buffer was filled and more of the same segment follows; either way
        // the bytes are appended.
        if (brc == 0 || query.status[1] == isc_segment) {
            bytes.append(segment, got);
            continue;
        }
        // End of the blob ends the loop normally.
        if (query.status[1] == isc_segstr_eof)
            break;
        ISC_STATUS_ARRAY ignored;
        isc_close_blob(ignored, &blob);
        query.fail();
    }
    isc_close_blob(query.status, &blob);
    // Subtype 1 is text.
    return var.sqlsubtype == 1 ? QVariant(QString::fromUtf8(bytes)) : QVariant(bytes);
}

// One column of the fetched row; null (and any type not read) as an
// invalid value.
QVariant columnValue(const RunningQuery &query, const XSQLVAR &var)
{
    // The indicator is read only for nullable columns; -1 means null.
    if ((var.sqltype & 1) && *var.sqlind == -1)
        return QVariant();
    switch (baseType(var)) {
    case SQL_TEXT:
        return fixedTextValue(var);
    case SQL_VARYING:
        return varyingTextValue(var);
    case SQL_SHORT:
        return integerValue<short>(var);
    case SQL_LONG:
        return integerValue<ISC_LONG>(var);
    case SQL_INT64:
        return integerValue<ISC_INT64>(var);
    case SQL_FLOAT:
        return double(rawValue<float>(var));
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return rawValue<double>(var);
    case SQL_TYPE_DATE:
        return dateOf(rawValue<ISC_DATE>(var));
    case SQL_TYPE_TIME:
        return timeOf(rawValue<ISC_TIME>(var));
    case SQL_TIMESTAMP: {
        const ISC_TIMESTAMP v = rawValue<ISC_TIMESTAMP>(var);
        return QDateTime(dateOf(v.timestamp_date), timeOf(v.timestamp_time));
    }
    case SQL_BOOLEAN:
        // Any non-zero byte is true.
        return *var.sqldata != 0;
    case SQL_BLOB:
        return blobValue(query, var);
    default:
        return QVariant();
    }
}

// Every row of the result, then the cursor closed.
std::vector<std::vector<QVariant>> fetchRows(const RunningQuery &query, XSQLDA *out)
{
    std::vector<std::vector<QVariant>> rows;
    for (;;) {
        // 100 marks the end of the cursor; any other non-zero code fails the query.
        const ISC_STATUS rc = isc_dsql_fetch(query.status, query.stmt, SQL_DIALECT_V6, out);
        if (rc == 100)
            break;
        if (rc != 0)
            query.fail();
        std::vector<QVariant> row(out->sqld);
        for (int c = 0; c < out->sqld; ++c)
            row[c] = columnValue(query, out->sqlvar[c]);
        rows.push_back(std::move(row));
    }
    // DSQL_close closes the cursor and keeps the statement prepared for the next Execute.
    isc_dsql_free_statement(query.status, query.stmt, DSQL_close);
    return rows;
}

} // namespace

// Prepares if needed, binds parameters, runs in a read-only transaction, fetches and commits.
// m_rows is cleared first, so a failure leaves it empty.
void TStatement::Execute()
{
    Prepare();
    m_rows.clear();
    isc_db_handle *db = &m_connection->d()->db;
    Handle &st = *m_handle;

    XSQLDA *in = st.in.get();
    const int paramCount = in->sqld;
    // The server's count of "?" must equal the translated named parameters, e.g. not when the SQL
    // also holds a literal "?".
    if (paramCount != int(m_paramOrder.size()))
        throw EDatabaseError(QStringLiteral("A consulta espera %1 parâmetro(s) e recebeu %2.")
                                 .arg(paramCount)
                                 .arg(m_paramOrder.size()));
    std::vector<QByteArray> paramData(paramCount);
    std::vector<short> paramNulls(paramCount, 0);
    // m_paramOrder[i] gives the name index of the i-th "?".
    for (int i = 0; i < paramCount; ++i)
        bindParameter(in->sqlvar[i], m_paramValues[m_paramOrder[i]], paramData[i], paramNulls[i],
            m_paramNames.at(m_paramOrder[i]));

    ISC_STATUS_ARRAY status;
    isc_tr_handle tr = 0;
    startReadTransaction(status, db, &tr);
    const QString queryFailed = QStringLiteral("Falha na consulta ao banco de dados remoto.");
    const RunningQuery query {status, db, &tr, &st.handle, queryFailed};
    // No input descriptor is passed when there are no parameters.
    isc_dsql_execute(status, &tr, &st.handle, SQL_DIALECT_V6, paramCount ? in : nullptr);
    if (failed(status))
        query.fail();

    std::vector<std::vector<QVariant>> rows;
    if (st.isSelect)
        rows = fetchRows(query, st.out.get());
    isc_commit_transaction(status, &tr);
    check(status, queryFailed);

    // Rows are kept only after the commit succeeds.
    m_rows = std::move(rows);
}

} // namespace remotedb
