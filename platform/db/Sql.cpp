/*
 * Low-level SQLite layer for the table files. Its statement, exec and transaction wrappers turn
 * every failing return code into an EDatabaseError with a Portuguese cause. It also maps between
 * field types, declared column types and stored values, and provides the per-connection collation
 * and SQL functions for case- and accent-insensitive text, which work on UTF-8 bytes with a fast
 * ASCII path and a Latin letter table built once. DeriveKey makes a 32-byte key from the password
 * once per process, and ApplyKey sets it on a new connection.
 */
#include "platform/db/Sql.h"

#include "platform/db/Database.h"
#include "platform/sys/WriteError.h"

#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <cerrno>
#include <openssl/evp.h>

namespace db::detail {

// Doubles embedded double quotes: a"b becomes "a""b", so any field name becomes a valid
// identifier.
QString QuoteIdent(const QString &name)
{
    QString q = name;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// ---------------------------------------------------------------- errors

QString LastError(sqlite3 *db)
{
    // The engine's own words are English: they follow a Portuguese cause as
    // its technical detail, never in its place.
    if (!db)
        return QStringLiteral("sem conexão");
    // The engine's message plus the extended code, which keeps sub-cases such as the kind of I/O
    // error visible.
    return QStringLiteral("%1, código %2")
        .arg(QString::fromUtf8(sqlite3_errmsg(db)))
        .arg(sqlite3_extended_errcode(db));
}

QString SqlCause(int rc)
{
    // Extended codes carry the primary code in the low byte: SQLITE_IOERR_WRITE (778) & 0xff gives
    // 10, which is SQLITE_IOERR.
    switch (rc & 0xff) {
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return QStringLiteral("acesso negado");
    case SQLITE_ABORT:
    case SQLITE_INTERRUPT:
        return QStringLiteral("a operação foi interrompida");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("a tabela está em uso por outra cópia do programa");
    case SQLITE_NOMEM:
        return sys::WriteErrorText(ENOMEM);
    case SQLITE_READONLY:
        return QStringLiteral("a tabela só pode ser lida");
    case SQLITE_IOERR:
        return QStringLiteral("erro de leitura ou gravação");
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return QStringLiteral("o arquivo está danificado ou não pôde ser lido com a senha");
    case SQLITE_FULL:
        return sys::WriteErrorText(ENOSPC);
    case SQLITE_CANTOPEN:
        return QStringLiteral("o arquivo não pôde ser aberto");
    case SQLITE_SCHEMA:
        return QStringLiteral("a estrutura da tabela mudou durante a operação");
    case SQLITE_TOOBIG:
        return QStringLiteral("um valor é grande demais para a tabela");
    case SQLITE_CONSTRAINT:
        return QStringLiteral("os dados violam uma regra da tabela");
    case SQLITE_MISMATCH:
        return QStringLiteral("um valor é de tipo diferente do campo");
    default:
        return QStringLiteral("erro interno do banco de dados");
    }
}

// Picks the wording by primary code. Damaged or unreadable files point to the reorganize action; a
// full disk gets only the Portuguese cause; busy or locked tables get the cause plus advice to
// wait and retry. I/O, open and read-only failures prefer the operating system's reason and fall
// back to the generic I/O wording with the engine's detail. Every path throws.
void ThrowSql(sqlite3 *db, int rc, const QString &context)
{
    const int primary = rc & 0xff;
    const auto cause = [&](int code) { return sys::WithTechnicalDetail(SqlCause(code), LastError(db)); };
    if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT)
        throw EDatabaseError(QStringLiteral("%1: %2. Use \"Reorganizar Banco de Dados\".")
                                 .arg(context, cause(rc)));
    if (primary == SQLITE_FULL)
        throw EDatabaseError(QStringLiteral("%1: %2.").arg(context, SqlCause(rc)));
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        throw EDatabaseError(
            QStringLiteral("%1: %2. Aguarde alguns instantes e tente novamente.")
                .arg(context, SqlCause(rc)));
    if (primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN || primary == SQLITE_READONLY) {
        // The system's own reason says what the operator can do about it.
        const QString reason
            = sys::WriteErrorText(db ? sqlite3_system_errno(db) : 0, sys::ErrorWording::KnownOnly);
        throw EDatabaseError(QStringLiteral("%1: %2.").arg(
            context, reason.isEmpty() ? cause(SQLITE_IOERR) : reason));
    }
    throw EDatabaseError(QStringLiteral("%1: %2.").arg(context, cause(rc)));
}

// ---------------------------------------------------------------- Stmt

Stmt::Stmt(sqlite3 *db, const QString &sql, const QString &context)
    : m_db(db)
    , m_context(context)
{
    const QByteArray utf8 = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &m_stmt, nullptr);
    if (rc != SQLITE_OK) {
        m_stmt = nullptr;
        ThrowSql(db, rc, context);
    }
}

// Finalizes this statement before taking the other's, and empties the source so that only one
// object finalizes the taken statement.
Stmt &Stmt::operator=(Stmt &&o) noexcept
{
    if (this != &o) {
        Finalize();
        m_stmt = o.m_stmt;
        m_db = o.m_db;
        m_context = std::move(o.m_context);
        o.m_stmt = nullptr;
    }
    return *this;
}

Stmt::~Stmt()
{
    Finalize();
}

// Can run more than once: the pointer is cleared, so the destructor after an explicit Finalize
// does nothing.
void Stmt::Finalize()
{
    if (m_stmt)
        sqlite3_finalize(m_stmt);
    m_stmt = nullptr;
}

void Stmt::Bind(int index, const QVariant &value)
{
    int rc = SQLITE_OK;
    // Both an invalid and a null QVariant bind SQL NULL.
    if (!value.isValid() || value.isNull()) {
        rc = sqlite3_bind_null(m_stmt, index);
    } else {
        switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::Long:
            rc = sqlite3_bind_int64(m_stmt, index, value.toLongLong());
            break;
        case QMetaType::Bool:
            rc = sqlite3_bind_int64(m_stmt, index, value.toBool() ? 1 : 0);
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(m_stmt, index, value.toDouble());
            break;
        // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because b (and t below)
        // are destroyed at the end of their case.
        case QMetaType::QByteArray: {
            const QByteArray b = value.toByteArray();
            rc = sqlite3_bind_blob(m_stmt, index, b.constData(), int(b.size()), SQLITE_TRANSIENT);
            break;
        }
        // Every type not listed above, QString included, is bound as UTF-8 text taken from
        // toString.
        default: {
            const QByteArray t = value.toString().toUtf8();
            rc = sqlite3_bind_text(m_stmt, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            break;
        }
        }
    }
    if (rc != SQLITE_OK)
        ThrowSql(m_db, rc, m_context);
}

// Parameter numbers start at first, so values[0] goes to parameter first and values[1] to first +
// 1.
void Stmt::BindAll(const QVariantList &values, int first)
{
    for (int i = 0; i < values.size(); ++i)
        Bind(first + i, values[i]);
}

bool Stmt::Step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // The reset ends the failed run so the statement no longer holds a read in progress; the error
    // is then reported from the connection.
    sqlite3_reset(m_stmt);
    ThrowSql(m_db, rc, m_context);
}

void Stmt::Reset()
{
    // Clearing the bindings means the next run sees NULL for any parameter that is not bound
    // again.
    if (m_stmt) {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
}

QString Stmt::Text(int i) const
{
    // sqlite3_column_text must come before sqlite3_column_bytes so that the length is that of the
    // UTF-8 form. A NULL column gives a null QString, and the explicit length keeps embedded zero
    // bytes.
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, i));
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(m_stmt, i)) : QString();
}

QVariant Stmt::Column(int i) const
{
    // Follows the stored type, not the field type: integers come back as qint64, text as QString,
    // blobs as QByteArray and NULL as an invalid QVariant.
    switch (sqlite3_column_type(m_stmt, i)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(m_stmt, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_stmt, i));
    case SQLITE_TEXT:
        return QVariant(Text(i));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(m_stmt, i)),
            sqlite3_column_bytes(m_stmt, i)));
    default:
        return QVariant();
    }
}

void Exec(sqlite3 *db, const QString &sql, const QString &context)
{
    char *err = nullptr;
    // sqlite3_exec runs every statement in the text; its own message is freed, and the error text
    // comes from LastError instead.
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err);
    if (err)
        sqlite3_free(err);
    if (rc != SQLITE_OK)
        ThrowSql(db, rc, context);
}

// Returns the first column of the first row, or an invalid QVariant when there is no row; the
// statement is finalized when s leaves scope.
QVariant Scalar(sqlite3 *db, const QString &sql, const QVariantList &params, const QString &context)
{
    Stmt s(db, sql, context);
    s.BindAll(params);
    return s.Step() ? s.Column(0) : QVariant();
}

Transaction::Transaction(sqlite3 *db, const QString &context)
    : m_db(db)
    , m_context(context)
{
    // IMMEDIATE takes the write lock at once, so a busy table fails here instead of at the first
    // write.
    Exec(db, QStringLiteral("BEGIN IMMEDIATE"), context);
}

Transaction::~Transaction()
{
    // Rolls back when Commit never finished, including when COMMIT itself threw; errors are
    // ignored because a destructor must not throw.
    if (!m_done)
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::Commit()
{
    Exec(m_db, QStringLiteral("COMMIT"), m_context);
    m_done = true;
}

// ---------------------------------------------------------------- texts

namespace {

// base is the case-folded letter with its accent removed through canonical decomposition; fold is
// the case-folded letter with its accent kept.
struct Letter
{
    char32_t base;
    char32_t fold;
};

// Base and folded letter of the Latin blocks, built once from Qt's Unicode
// tables; other characters fold through QChar at each use.
constexpr char32_t TableSize = 0x250;

// 0x250 covers U+0000 to U+024F, Basic Latin through Latin Extended-B. Example: U+00C1 (Á) folds
// to U+00E1 (á), whose canonical decomposition starts with 'a', so base is 'a' and fold is á. The
// table is built on first use, and the function-local static is initialized once even with several
// threads.
const Letter *LatinTable()
{
    static const std::vector<Letter> table = [] {
        std::vector<Letter> t(TableSize);
        for (char32_t c = 0; c < TableSize; ++c) {
            const char32_t fold = QChar::toCaseFolded(c);
            char32_t base = fold;
            const QString d = QChar(char16_t(fold)).decomposition();
            if (!d.isEmpty() && QChar(char16_t(fold)).decompositionTag() == QChar::Canonical)
                base = QChar::toCaseFolded(char32_t(d.at(0).unicode()));
            t[c] = Letter {base, fold};
        }
        return t;
    }();
    return table.data();
}

// Reads one UTF-8 sequence and moves p past it: C3 A1 gives (0x03 << 6) | 0x21 = 0xE1. A bad lead
// byte or a missing continuation byte gives U+FFFD; in the second case p stops at the offending
// byte, which is read again as the next character.
inline char32_t Decode(const unsigned char *&p, const unsigned char *end)
{
    const unsigned char c = *p++;
    if (c < 0x80)
        return c;
    int extra = 0;
    char32_t cp = 0;
    if ((c & 0xE0) == 0xC0) {
        extra = 1;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3;
        cp = c & 0x07;
    } else {
        return 0xFFFD;
    }
    while (extra-- > 0) {
        if (p >= end || (*p & 0xC0) != 0x80)
            return 0xFFFD;
        cp = (cp << 6) | (*p++ & 0x3F);
    }
    return cp;
}

// Past the table, base and fold are the same, so accents there are never removed.
inline Letter LetterOf(char32_t c)
{
    if (c < TableSize)
        return LatinTable()[c];
    const char32_t f = QChar::toCaseFolded(c);
    return Letter {f, f};
}

inline char AsciiFold(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c + 32) : char(c);
}

} // namespace

// The ASCII path compares folded bytes, which equal the code points the decoded path compares, so
// mixing the two paths keeps one order. Example: "AGUA" and "ÁGUA" tie in the first pass, because
// both bases are 'a'; the second pass compares 'a' (0x61) with 'á' (0xE1) and puts AGUA first.
int CompareCi(const char *a, int na, const char *b, int nb)
{
    // First the letters without accents, then, between texts equal so far,
    // the accents: "AGUA" < "ÁGUA" = "água" < "AGUAS" (dictionary order).
    const auto pass = [&](bool accents, bool *sawNonAscii) -> int {
        auto *pa = reinterpret_cast<const unsigned char *>(a);
        auto *pb = reinterpret_cast<const unsigned char *>(b);
        const unsigned char *ea = pa + na;
        const unsigned char *eb = pb + nb;
        while (pa < ea && pb < eb) {
            if (*pa < 0x80 && *pb < 0x80) {
                const char x = AsciiFold(*pa++);
                const char y = AsciiFold(*pb++);
                if (x != y)
                    return (unsigned char)x < (unsigned char)y ? -1 : 1;
                continue;
            }
            *sawNonAscii = true;
            const Letter la = LetterOf(Decode(pa, ea));
            const Letter lb = LetterOf(Decode(pb, eb));
            const char32_t x = accents ? la.fold : la.base;
            const char32_t y = accents ? lb.fold : lb.base;
            if (x != y)
                return x < y ? -1 : 1;
        }
        // When one text is a prefix of the other, the shorter one sorts first.
        if (pa < ea)
            return 1;
        if (pb < eb)
            return -1;
        return 0;
    };
    bool nonAscii = false;
    const int primary = pass(false, &nonAscii);
    // The accent pass runs only when the first pass tied and met a non-ASCII character; a tie
    // between pure ASCII texts is already final.
    if (primary != 0 || !nonAscii)
        return primary;
    return pass(true, &nonAscii);
}

// Folds case per code point and keeps accents; code points above U+FFFF are written back as
// surrogate pairs.
QString FoldCase(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (char32_t c : text.toUcs4()) {
        const char32_t f = QChar::toCaseFolded(c);
        if (QChar::requiresSurrogates(f)) {
            out += QChar(QChar::highSurrogate(f));
            out += QChar(QChar::lowSurrogate(f));
        } else {
            out += QChar(char16_t(f));
        }
    }
    return out;
}

// ---------------------------------------------------------------- types

bool IsTextType(TFieldType type)
{
    return type == ftString || type == ftMemo;
}

// Each type has a distinct name that ParseColumnType maps back, and SQLite derives column affinity
// from that name: names with INT get integer affinity, CHAR or TEXT get text, REAL gets real and
// BLOB gets blob. A string's size is at least 1, and a required field gets the "REQUIRED " prefix.
QString ColumnType(const TFieldDef &def)
{
    QString t;
    switch (def.DataType) {
    case ftString:
        t = QStringLiteral("VARCHAR(%1)").arg(qMax(1, def.Size));
        break;
    case ftMemo:
        t = QStringLiteral("MEMO_TEXT");
        break;
    case ftInteger:
        t = QStringLiteral("INTEGER");
        break;
    case ftSmallint:
        t = QStringLiteral("SMALLINT");
        break;
    case ftCurrency:
        t = QStringLiteral("CURRENCY_INT");
        break;
    case ftDate:
        t = QStringLiteral("DATE_INT");
        break;
    case ftAutoInc:
        t = QStringLiteral("AUTOINC_INT");
        break;
    case ftFloat:
        t = QStringLiteral("FLOAT_REAL");
        break;
    case ftBoolean:
        t = QStringLiteral("BOOLEAN_INT");
        break;
    case ftDateTime:
        t = QStringLiteral("DATETIME_INT");
        break;
    case ftUnknown:
        t = QStringLiteral("BLOB");
        break;
    }
    return def.Required ? QStringLiteral("REQUIRED ") + t : t;
}

bool ParseColumnType(const QString &declared, TFieldDef &def)
{
    // Example: "required varchar( 20 )" becomes "VARCHAR( 20 )" once the 9 characters of "REQUIRED
    // " are dropped, and yields ftString with size 20.
    QString t = declared.trimmed().toUpper();
    def.Required = t.startsWith(QLatin1String("REQUIRED "));
    if (def.Required)
        t = t.mid(9).trimmed();
    def.Size = 0;
    static const QRegularExpression varchar(QStringLiteral("^VARCHAR\\s*\\(\\s*(\\d+)\\s*\\)$"));
    const auto m = varchar.match(t);
    if (m.hasMatch()) {
        def.DataType = ftString;
        def.Size = m.captured(1).toInt();
        return true;
    }
    static const QHash<QString, TFieldType> names {
        {QStringLiteral("MEMO_TEXT"), ftMemo},
        {QStringLiteral("INTEGER"), ftInteger},
        {QStringLiteral("SMALLINT"), ftSmallint},
        {QStringLiteral("CURRENCY_INT"), ftCurrency},
        {QStringLiteral("DATE_INT"), ftDate},
        {QStringLiteral("AUTOINC_INT"), ftAutoInc},
        {QStringLiteral("FLOAT_REAL"), ftFloat},
        {QStringLiteral("BOOLEAN_INT"), ftBoolean},
        {QStringLiteral("DATETIME_INT"), ftDateTime},
    };
    const auto it = names.find(t);
    // Any other name, BLOB included, yields ftUnknown and false.
    def.DataType = it == names.end() ? ftUnknown : it.value();
    return it != names.end();
}

// Null or invalid values store as NULL. Dates are stored as Julian day numbers, date-times as
// milliseconds since the epoch, currency as its Raw() integer and booleans as 0 or 1; ftUnknown
// passes the value through unchanged.
QVariant ToStorage(TFieldType type, const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QVariant();
    switch (type) {
    case ftString:
    case ftMemo:
        return value.toString();
    case ftInteger:
    case ftSmallint:
    case ftAutoInc:
        return value.toLongLong();
    case ftCurrency:
        return value.value<Currency>().Raw();
    case ftDate:
        return value.toDate().toJulianDay();
    case ftFloat:
        return value.toDouble();
    case ftBoolean:
        return qint64(value.toBool() ? 1 : 0);
    case ftDateTime:
        return value.toDateTime().toMSecsSinceEpoch();
    case ftUnknown:
        break;
    }
    return value;
}

QVariant FromStorage(TFieldType type, sqlite3_stmt *stmt, int column)
{
    // A NULL comes back as an invalid QVariant whatever the field type.
    const int ct = sqlite3_column_type(stmt, column);
    if (ct == SQLITE_NULL)
        return QVariant();
    switch (type) {
    case ftString:
    case ftMemo: {
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
        return QString::fromUtf8(p, sqlite3_column_bytes(stmt, column));
    }
    case ftInteger:
    case ftSmallint:
    case ftAutoInc:
        // Integer fields are narrowed to int on the way out.
        return int(sqlite3_column_int64(stmt, column));
    case ftCurrency:
        // A currency stored as a real goes through FromDouble; otherwise FromRaw reads the integer
        // that ToStorage wrote.
        if (ct == SQLITE_FLOAT)
            return QVariant::fromValue(Currency::FromDouble(sqlite3_column_double(stmt, column)));
        return QVariant::fromValue(Currency::FromRaw(sqlite3_column_int64(stmt, column)));
    case ftDate:
        return QDate::fromJulianDay(sqlite3_column_int64(stmt, column));
    case ftFloat:
        return sqlite3_column_double(stmt, column);
    case ftBoolean:
        return sqlite3_column_int64(stmt, column) != 0;
    case ftDateTime:
        return QDateTime::fromMSecsSinceEpoch(sqlite3_column_int64(stmt, column));
    case ftUnknown:
        break;
    }
    return QVariant();
}

// ---------------------------------------------------------------- key

QByteArray DeriveKey(const QString &password)
{
    static QMutex mutex;
    static QHash<QString, QByteArray> cache;
    // The mutex guards the static cache across threads. It stays held during the derivation, so a
    // second thread with the same password waits and then finds the key cached.
    QMutexLocker lock(&mutex);
    const auto it = cache.constFind(password);
    if (it != cache.constEnd())
        return it.value();
    // One slow derivation per password and process; each table file then
    // opens with the raw key (SQLCipher keeps its own per-file salt for the
    // page authentication).
    static const QByteArray salt("Tramela/tabelas/v1");
    const QByteArray pw = password.toUtf8();
    QByteArray key(32, '\0');
    // PBKDF2 with HMAC-SHA256 and 64000 iterations fills the 32-byte key that ApplyKey hands to
    // the engine.
    PKCS5_PBKDF2_HMAC(pw.constData(), int(pw.size()),
        reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()), 64000,
        EVP_sha256(), int(key.size()), reinterpret_cast<unsigned char *>(key.data()));
    cache.insert(password, key);
    return key;
}

} // namespace db::detail

// ---------------------------------------------------------------- SQL functions

namespace db {

namespace {

using detail::Decode;

// Folds case only, not accents, so tr_like and tr_prefix in case-insensitive mode still tell 'a'
// from 'á'.
inline char32_t FoldOf(char32_t c)
{
    return detail::LetterOf(c).fold;
}

// '%' matches any run of characters and '_' matches one; there is no escape character. On a
// mismatch after a '%', the text position kept for that '%' moves one character on and matching
// resumes just after it. Example: "a%c" on "abbc" retries at "bc", then at "c", and matches. Once
// the text is used up, only '%' may remain in the pattern.
bool LikeMatch(const unsigned char *s, const unsigned char *se, const unsigned char *p,
    const unsigned char *pe, bool ci)
{
    const unsigned char *starP = nullptr;
    const unsigned char *starS = nullptr;
    while (s < se) {
        if (p < pe) {
            const unsigned char *pp = p;
            const char32_t pc = Decode(pp, pe);
            if (pc == U'%') {
                starP = pp;
                starS = s;
                p = pp;
                continue;
            }
            const unsigned char *ss = s;
            const char32_t sc = Decode(ss, se);
            if (pc == U'_' || pc == sc || (ci && FoldOf(pc) == FoldOf(sc))) {
                p = pp;
                s = ss;
                continue;
            }
        }
        if (starP) {
            Decode(starS, se);
            s = starS;
            p = starP;
            continue;
        }
        return false;
    }
    while (p < pe) {
        const unsigned char *pp = p;
        if (Decode(pp, pe) != U'%')
            return false;
        p = pp;
    }
    return true;
}

// The pattern is taken literally; the result is true when the text begins with it, so an empty
// pattern always matches.
bool StartsWith(const unsigned char *s, const unsigned char *se, const unsigned char *p,
    const unsigned char *pe, bool ci)
{
    while (p < pe) {
        if (s >= se)
            return false;
        const char32_t pc = Decode(p, pe);
        const char32_t sc = Decode(s, se);
        if (pc != sc && !(ci && FoldOf(pc) == FoldOf(sc)))
            return false;
    }
    return true;
}

int CollateCi(void *, int na, const void *a, int nb, const void *b)
{
    return detail::CompareCi(static_cast<const char *>(a), na, static_cast<const char *>(b), nb);
}

// Arguments 0 and 1 give the text and the pattern as UTF-8 with their byte ends; each text is
// fetched before its length, as SQLite requires.
void TextArgs(sqlite3_context *ctx, sqlite3_value **argv, const unsigned char **s,
    const unsigned char **se, const unsigned char **p, const unsigned char **pe)
{
    (void)ctx;
    *s = sqlite3_value_text(argv[0]);
    *se = *s + sqlite3_value_bytes(argv[0]);
    *p = sqlite3_value_text(argv[1]);
    *pe = *p + sqlite3_value_bytes(argv[1]);
}

void FnLike(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    // A NULL text or pattern gives NULL, as SQL's LIKE does; argument 2 turns on case-insensitive
    // matching.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const unsigned char *s, *se, *p, *pe;
    TextArgs(ctx, argv, &s, &se, &p, &pe);
    sqlite3_result_int(ctx, LikeMatch(s, se, p, pe, sqlite3_value_int(argv[2]) != 0) ? 1 : 0);
}

void FnPrefix(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    // Gives 0 rather than NULL for a NULL text or pattern.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    const unsigned char *s, *se, *p, *pe;
    TextArgs(ctx, argv, &s, &se, &p, &pe);
    sqlite3_result_int(ctx, StartsWith(s, se, p, pe, sqlite3_value_int(argv[2]) != 0) ? 1 : 0);
}

// Changes case through Qt over all of Unicode, unlike SQLite's built-in upper and lower, which
// change ASCII only.
void FnCase(sqlite3_context *ctx, sqlite3_value **argv, bool upper)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto *t = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const QString s = QString::fromUtf8(t, sqlite3_value_bytes(argv[0]));
    const QByteArray out = (upper ? s.toUpper() : s.toLower()).toUtf8();
    sqlite3_result_text(ctx, out.constData(), int(out.size()), SQLITE_TRANSIENT);
}

void FnUpper(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    FnCase(ctx, argv, true);
}
void FnLower(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    FnCase(ctx, argv, false);
}

} // namespace

// The collation must be registered before the connection uses any index or trigger declared with
// CiCollation. SQLITE_DETERMINISTIC lets the functions appear in index expressions and lets SQLite
// reuse their results within a statement.
void RegisterFunctions(sqlite3 *handle)
{
    sqlite3_create_collation(handle, detail::CiCollation, SQLITE_UTF8, nullptr, &CollateCi);
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function(handle, "tr_like", 3, flags, nullptr, &FnLike, nullptr, nullptr);
    sqlite3_create_function(handle, "tr_prefix", 3, flags, nullptr, &FnPrefix, nullptr, nullptr);
    sqlite3_create_function(handle, "tr_upper", 1, flags, nullptr, &FnUpper, nullptr, nullptr);
    sqlite3_create_function(handle, "tr_lower", 1, flags, nullptr, &FnLower, nullptr, nullptr);
}

void ApplyKey(sqlite3 *handle, const QString &password, const QString &tableName)
{
    // The key is passed as hex in x'...' form, which the engine takes as the raw key without
    // deriving it again.
    const QByteArray key = detail::DeriveKey(password).toHex();
    const QByteArray pragma = "PRAGMA key = \"x'" + key + "'\"";
    sqlite3_exec(handle, pragma.constData(), nullptr, nullptr, nullptr);
    // Must equal CipherPageSize, the page size that the backup's page cipher assumes.
    sqlite3_exec(handle, "PRAGMA cipher_page_size = 4096", nullptr, nullptr, nullptr);
    // A wrong key (or a plain, foreign or damaged file) is only seen at the
    // first read.
    const int rc
        = sqlite3_exec(handle, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        // The file name goes into the message; a null name becomes an empty string.
        const char *file = sqlite3_db_filename(handle, "main");
        // Held by another copy past the wait: busy, never damaged.
        if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED)
            throw EDatabaseError(TableBusyMessage(tableName, QString::fromUtf8(file ? file : "")));
        // Every other failure is reported as a file that is not an encrypted table, is damaged or
        // does not match the password, with the engine's text as detail.
        throw EDatabaseError(QStringLiteral("A tabela %1 não pôde ser aberta: %2.")
                                 .arg(tableName,
                                     sys::WithTechnicalDetail(
                                         QStringLiteral("o arquivo \"%1\" não é uma tabela "
                                                        "criptografada do Tramela, está "
                                                        "danificado ou a senha não confere")
                                             .arg(QString::fromUtf8(file ? file : "")),
                                         detail::LastError(handle))));
    }
}

} // namespace db
