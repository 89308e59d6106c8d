#pragma once
// A port of 127.0.0.1 that never answers, for time-out tests. A listening
// socket that is never accepted from still completes connections through
// the kernel's queue: a client connects and then waits for an answer that
// never comes. With `Stalled` the queue is full first, so a new connection
// itself never completes (the kernel drops its requests): the client waits
// in its connection phase.
#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace testing_support {

class SilentPort
{
public:
    enum Mode { Connects, Stalled };

    explicit SilentPort(Mode mode = Connects)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0
            || ::listen(m_listener, mode == Stalled ? 0 : 16) != 0)
            return;
        socklen_t n = sizeof a;
        if (::getsockname(m_listener, reinterpret_cast<sockaddr *>(&a), &n) != 0)
            return;
        m_port = ntohs(a.sin_port);
        if (mode == Stalled) {
            // One connection fills a queue of length 0; it stays unaccepted.
            const int c = ::socket(AF_INET, SOCK_STREAM, 0);
            if (c >= 0 && ::connect(c, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0)
                m_fill.push_back(c);
            else if (c >= 0)
                ::close(c);
        }
    }
    ~SilentPort()
    {
        for (int c : m_fill)
            ::close(c);
        if (m_listener >= 0)
            ::close(m_listener);
    }
    SilentPort(const SilentPort &) = delete;
    SilentPort &operator=(const SilentPort &) = delete;

    // 0 when no port could be had.
    int Port() const { return m_port; }
    QString Url(const char *scheme = "http") const
    {
        return QStringLiteral("%1://127.0.0.1:%2").arg(QLatin1String(scheme)).arg(m_port);
    }

private:
    int m_listener = -1;
    int m_port = 0;
    std::vector<int> m_fill;
};

} // namespace testing_support
