#pragma once
// A network of the test program's own. The sample site must listen on port 443 for the
// slider check's ":443" address to lead back to it; on a shared machine another
// process may hold that port. As root the program moves, before any thread starts,
// into a fresh network namespace (unshare --net) whose loopback interface it brings up:
// there every port is free and nothing outside can reach in.

#include <QString>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qv::test {

// Whether the slider check's leg can run, and if not, why.
struct Port443
{
    bool usable = false;
    QString how; // how it was made usable, or why it is not
};

inline Port443& port_443()
{
    static Port443 state;
    return state;
}

inline bool loopback_up(QString& why)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        why = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (ok) {
        request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_RUNNING);
        ok = ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    if (!ok) {
        why = QString::fromLocal8Bit(std::strerror(errno));
    }
    ::close(fd);
    return ok;
}

inline bool port_free(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool free = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return free;
}

// Call first thing in main, while the program has one thread: later threads and child
// processes (the web engine's, the sample site) share the namespace.
inline void set_up_port_443()
{
    Port443& state = port_443();
    if (::geteuid() != 0) {
        state = {false, QStringLiteral("not root: only root may listen on port 443")};
        return;
    }
    QString why;
    if (::unshare(CLONE_NEWNET) == 0 && loopback_up(why)) {
        state = {true, QStringLiteral("in a network namespace of its own")};
        return;
    }
    if (why.isEmpty()) {
        why = QString::fromLocal8Bit(std::strerror(errno));
    }
    // No namespace (a container without the right): the shared network, if 443 is free.
    if (port_free(443)) {
        state = {true, QStringLiteral("on the shared network (no namespace: %1)").arg(why)};
    } else {
        state = {false, QStringLiteral("port 443 is held by another process and no network namespace of "
                                       "our own could be made (%1)")
                            .arg(why)};
    }
}

} // namespace qv::test
