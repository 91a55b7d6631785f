#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace testsupport {

// A TCP proxy on loopback in front of one server port, run by a thread of its own. It counts a
// round trip each time a client sends after the server last answered it (and at a connection's
// first send). cut() drops the network between the clients and the server as a broken line does:
// every connection through the proxy ends at once and no new one is taken.
class TcpProxy {
public:
    explicit TcpProxy(int targetPort);
    ~TcpProxy();
    TcpProxy(const TcpProxy&) = delete;
    TcpProxy& operator=(const TcpProxy&) = delete;

    int port() const { return m_port; }
    std::uint64_t roundTrips() const { return m_trips.load(); }
    // Returns once every connection is closed and the port refuses new ones.
    void cut();
    // Cuts as cut() does once `bytes` more have come from the server: a line lost in the middle of
    // an answer. Returns at once.
    void cutAfter(std::int64_t bytes);
    // Cuts as cut() does when a client begins the `trip`-th round trip from now (1: the next one):
    // its request never reaches the server. Returns at once.
    void cutAtRoundTrip(std::uint64_t trip);
    // Cuts as cut() does when the server begins to answer the `trip`-th round trip from now: its
    // request reached the server and was done there, and the answer is lost. Returns at once.
    void cutAtAnswer(std::uint64_t trip);
    // Holds what a client sends at the start of each round trip for `ms` milliseconds before passing
    // it on: a line of that latency (0: none).
    void setDelay(int ms);

private:
    struct Pair {
        int client = -1, server = -1;
        bool clientSpokeLast = false;
    };
    void accept();
    void loop();
    void wake(char why);

    int m_target;
    int m_port = 0;
    int m_listen = -1;
    int m_wake[2]{-1, -1};
    std::vector<Pair> m_pairs;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_cut{false};
    std::atomic<std::int64_t> m_cutAfter{-1}; // bytes from the server still to pass before a cut
    std::atomic<std::uint64_t> m_trips{0};
    std::atomic<std::uint64_t> m_cutAtTrip{0}; // the round trip whose request is not passed; 0: none
    std::atomic<std::uint64_t> m_cutAtAnswer{0}; // the round trip whose answer is not passed; 0: none
    std::atomic<int> m_delayMs{0};
    std::mutex m_cutDone;
    std::thread m_thread;
};

} // namespace testsupport
