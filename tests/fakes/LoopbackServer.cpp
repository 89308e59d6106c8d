/*
 * Starts, stops and cuts short the httplib servers that the fakes run on loopback.
 */
#include "tests/fakes/LoopbackServer.h"

#include <chrono>

namespace testing_support {

int ServeOnLoopback(httplib::Server &server, std::thread &thread)
{
    const int port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0)
        return 0;
    thread = std::thread([&server] { server.listen_after_bind(); });
    // Waits at most 1000 × 5 ms, five seconds, for the thread to accept. The port is returned even
    // if it has not by then.
    for (int i = 0; i < 1000 && !server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return port;
}

void StopServing(httplib::Server &server, std::thread &thread)
{
    server.stop();
    if (thread.joinable())
        thread.join();
}

void DropConnection(httplib::Response &res, const char *contentType)
{
    res.status = 200;
    // The provider fails at once.
    res.set_content_provider(
        4096, contentType, [](size_t, size_t, httplib::DataSink &) { return false; });
}

} // namespace testing_support
