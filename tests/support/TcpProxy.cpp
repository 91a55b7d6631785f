#include "tests/support/TcpProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <stdexcept>

namespace testsupport {

namespace {

bool sendAll(int fd, const char* data, ssize_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

sockaddr_in loopback(int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    return a;
}

} // namespace

TcpProxy::TcpProxy(int targetPort) : m_target(targetPort)
{
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = loopback(0);
    const int on = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_listen, 16) != 0)
        throw std::runtime_error("the proxy cannot listen");
    socklen_t len = sizeof a;
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
    if (::pipe(m_wake) != 0)
        throw std::runtime_error("the proxy cannot make its pipe");
    m_thread = std::thread([this] { loop(); });
}

TcpProxy::~TcpProxy()
{
    m_stop = true;
    wake('s');
    m_thread.join();
    for (const Pair& p : m_pairs) {
        ::close(p.client);
        ::close(p.server);
    }
    if (m_listen >= 0)
        ::close(m_listen);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

void TcpProxy::wake(char why)
{
    (void)!::write(m_wake[1], &why, 1);
}

void TcpProxy::cut()
{
    m_cut = true;
    wake('c');
    // The loop closes everything on its next turn; wait until it has.
    for (int i = 0; i < 10000 && m_cut.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void TcpProxy::cutAfter(std::int64_t bytes)
{
    m_cutAfter = std::max<std::int64_t>(bytes, 0);
    // The loop looks again at once (a cut due now happens without waiting for the server).
    wake('a');
}

void TcpProxy::cutAtRoundTrip(std::uint64_t trip)
{
    m_cutAtTrip = m_trips.load() + std::max<std::uint64_t>(trip, 1);
}

void TcpProxy::cutAtAnswer(std::uint64_t trip)
{
    m_cutAtAnswer = m_trips.load() + std::max<std::uint64_t>(trip, 1);
}

void TcpProxy::setDelay(int ms)
{
    m_delayMs = std::max(ms, 0);
}

void TcpProxy::accept()
{
    Pair p;
    p.client = ::accept(m_listen, nullptr, nullptr);
    if (p.client < 0)
        return;
    p.server = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in a = loopback(m_target);
    if (::connect(p.server, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        ::close(p.client);
        ::close(p.server);
        return;
    }
    // Each side's bytes go on as they come, as on the line itself: no waiting to gather more.
    const int on = 1;
    for (const int fd : {p.client, p.server})
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    m_pairs.push_back(p);
}

void TcpProxy::loop()
{
    std::vector<char> buffer(1 << 16);
    while (!m_stop) {
        std::int64_t passed = 0; // every byte due before a cut has passed
        if (m_cutAfter.compare_exchange_strong(passed, -1))
            m_cut = true;
        if (m_cut) {
            for (const Pair& p : m_pairs) {
                ::shutdown(p.client, SHUT_RDWR);
                ::close(p.client);
                ::close(p.server);
            }
            m_pairs.clear();
            if (m_listen >= 0)
                ::close(m_listen);
            m_listen = -1;
            m_cut = false;
        }
        std::vector<pollfd> fds{{m_listen, short(m_listen >= 0 ? POLLIN : 0), 0}, {m_wake[0], POLLIN, 0}};
        for (const Pair& p : m_pairs) {
            fds.push_back({p.client, POLLIN, 0});
            fds.push_back({p.server, POLLIN, 0});
        }
        if (::poll(fds.data(), nfds_t(fds.size()), -1) <= 0)
            continue;
        if (fds[1].revents) {
            char why = 0;
            (void)!::read(m_wake[0], &why, 1);
            continue; // stop or cut: seen at the top of the loop
        }
        std::vector<Pair> kept;
        bool cutNow = false;
        size_t closed = 0; // pairs closed on this turn
        for (size_t i = 0; i < m_pairs.size() && !cutNow; ++i) {
            Pair p = m_pairs[i];
            bool open = true;
            for (int side = 0; side < 2 && open; ++side) {
                if (!fds[2 + 2 * i + size_t(side)].revents)
                    continue;
                // The round trip the line drops at: its request is not passed.
                if (side == 0 && !p.clientSpokeLast && m_cutAtTrip.load() != 0
                    && m_trips.load() + 1 >= m_cutAtTrip.load()) {
                    m_cutAtTrip = 0;
                    cutNow = true;
                    break;
                }
                // The round trip whose answer the line loses: its request has passed.
                if (side == 1 && p.clientSpokeLast && m_cutAtAnswer.load() != 0
                    && m_trips.load() >= m_cutAtAnswer.load()) {
                    m_cutAtAnswer = 0;
                    cutNow = true;
                    break;
                }
                const int from = side == 0 ? p.client : p.server;
                const int to = side == 0 ? p.server : p.client;
                // Bytes still to pass before a cut that is due: no more are read.
                const std::int64_t due = side == 1 ? m_cutAfter.load() : -1;
                const size_t wanted = due > 0 ? size_t(std::min<std::int64_t>(due, std::int64_t(buffer.size()))) : buffer.size();
                ssize_t n = ::recv(from, buffer.data(), wanted, 0);
                while (n < 0 && errno == EINTR)
                    n = ::recv(from, buffer.data(), wanted, 0);
                const bool tripBegins = side == 0 && !p.clientSpokeLast && n > 0;
                if (tripBegins && m_delayMs.load() > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(m_delayMs.load()));
                if (n <= 0 || !sendAll(to, buffer.data(), n)) {
                    open = false;
                    break;
                }
                if (due > 0)
                    m_cutAfter = due - n; // at 0 the line drops, on the loop's next turn
                if (side == 0 && !p.clientSpokeLast)
                    ++m_trips;
                p.clientSpokeLast = side == 0;
            }
            if (open) {
                kept.push_back(p);
            } else if (!cutNow) {
                ::close(p.client);
                ::close(p.server);
                ++closed;
            }
        }
        if (cutNow) {
            // The pair that met the round trip and those after it are still open: all close at the
            // top of the loop.
            for (size_t i = kept.size() + closed; i < m_pairs.size(); ++i)
                kept.push_back(m_pairs[i]);
            m_pairs = std::move(kept);
            m_cut = true;
            continue;
        }
        m_pairs = std::move(kept);
        if (m_listen >= 0 && (fds[0].revents & POLLIN))
            accept();
    }
}

} // namespace testsupport
