#pragma once
// What the fakes of outside services on 127.0.0.1 share: serving on a free
// port in a thread of their own, stopping, cutting a reply short, and the
// replies a test programs per operation.
#include <httplib.h>

#include <QList>
#include <QString>

#include <map>
#include <optional>
#include <thread>

namespace testing_support {

// Binds `server` to a free port of 127.0.0.1 (never a fixed one: test
// programs run side by side) and serves on `thread`, waiting until it
// accepts. The port, or 0 when none could be bound (nothing is served).
int ServeOnLoopback(httplib::Server &server, std::thread &thread);

// Stops serving and waits for the server's thread.
void StopServing(httplib::Server &server, std::thread &thread);

// Headers that promise a body which never comes: the connection is closed.
void DropConnection(httplib::Response &res, const char *contentType);

// Replies programmed per operation: queued ones first, one each, then the
// operation's standing reply. Callers hold their own lock.
template <class Reply> class RepliesByOperation
{
public:
    void On(const QString &operation, Reply reply)
    {
        m_defaults.insert_or_assign(operation, std::move(reply));
    }
    void Then(const QString &operation, Reply reply)
    {
        m_queues[operation].append(std::move(reply));
    }
    // Nothing when nothing was programmed for the operation.
    std::optional<Reply> Next(const QString &operation)
    {
        auto q = m_queues.find(operation);
        if (q != m_queues.end() && !q->second.isEmpty())
            return q->second.takeFirst();
        auto d = m_defaults.find(operation);
        if (d != m_defaults.end())
            return d->second;
        return std::nullopt;
    }

private:
    std::map<QString, Reply> m_defaults;
    std::map<QString, QList<Reply>> m_queues;
};

} // namespace testing_support
