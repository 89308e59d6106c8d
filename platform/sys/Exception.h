#pragma once
// The one exception family of the program. Every layer throws these (or a
// subclass) so the handler guard can show the message and nothing else.
#include <QString>
#include <QByteArray>
#include <exception>

namespace sys {

class Exception : public std::exception
{
public:
    explicit Exception(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    const QString &Message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// The silent abort: ends an event handler with nothing shown.
class EAbort : public Exception
{
public:
    EAbort() : Exception(QStringLiteral("Operation aborted")) {}
};

// Input/output failure of a file routine (the run-time's I/O error).
class EInOutError : public Exception
{
public:
    using Exception::Exception;
};

[[noreturn]] inline void Abort() { throw EAbort(); }

// Text of any exception caught as std::exception: the program's own as it
// is; any other's (a library's English words) only as the technical detail
// of a Portuguese one.
inline QString MessageOf(const std::exception &e)
{
    if (auto *own = dynamic_cast<const Exception *>(&e))
        return own->Message();
    return QStringLiteral("falha inesperada (detalhe técnico: %1)").arg(QString::fromUtf8(e.what()));
}

} // namespace sys
