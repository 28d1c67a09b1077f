// The simulator backend: netlink sockets for the kernel's uevents.
#include "sim/sim_platform.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <linux/netlink.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "sim_platform_internal.h"

namespace fs = std::filesystem;
using namespace sim_detail;

namespace
{

// A netlink socket of the kobject-uevent family: datagrams queue up until
// the program receives them, each with its sender's port and groups.
class netlink_socket final : public sim_open_file
{
public:
    // One queued message together with the port and group mask it was sent with; receive hands
    // these back so that recvfrom can report the sender's address.
    struct datagram {
        std::string data;
        uint32_t port;
        uint32_t groups;
    };

    // Blocking is fixed here from SOCK_NONBLOCK at creation; a single call can still avoid waiting
    // with MSG_DONTWAIT.
    explicit netlink_socket(bool nonblocking) : nonblocking_(nonblocking) {}

    // A socket binds only once: a second call returns -EINVAL and keeps the first port and groups.
    // Errors are negative errno values, which sim_platform::bind turns into -1 with errno.
    int bind(uint32_t port, uint32_t groups)
    {
        std::lock_guard<std::mutex> g(lock_);
        if (bound_)
            return -EINVAL;
        bound_ = true;
        port_ = port;
        groups_ = groups;
        return 0;
    }

    // Lets sim_platform::bind find a port that another socket already holds; an unbound socket
    // matches no port.
    bool bound_to(uint32_t port) const
    {
        std::lock_guard<std::mutex> g(lock_);
        return bound_ && port_ == port;
    }

    // Queues the datagram when the socket listens to it: a multicast of
    // one of its groups, or a unicast.
    bool deliver(const datagram &d)
    {
        std::lock_guard<std::mutex> g(lock_);
        // Groups 0 is a unicast that any bound socket takes. Otherwise the masks must overlap:
        // groups 1 reaches a socket bound with groups 3, but not one bound with 2.
        if (!bound_ || (d.groups && !(d.groups & groups_)))
            return false;
        queue_.push_back(d);
        arrived_.notify_all();
        return true;
    }

    ssize_t receive(void *buf, size_t len, int flags, datagram *from)
    {
        std::unique_lock<std::mutex> g(lock_);
        // Fails with -EAGAIN only when nothing is queued and waiting is not allowed; otherwise the
        // wait below blocks until deliver pushes a datagram.
        if (queue_.empty() && (nonblocking_ || (flags & MSG_DONTWAIT)))
            return -EAGAIN;
        // The predicate covers spurious wakeups, and the wait releases lock_ so that deliver can
        // take it.
        arrived_.wait(g, [&] { return !queue_.empty(); });
        datagram d = std::move(queue_.front());
        queue_.pop_front();
        // A datagram longer than the buffer is cut, as the kernel does.
        size_t n = std::min(len, d.data.size());
        std::memcpy(buf, d.data.data(), n);
        if (from)
            *from = d;
        // With MSG_TRUNC the datagram's full length is returned although only n bytes were copied:
        // a 300-byte datagram in a 256-byte buffer copies 256 and returns 300. Either way the rest
        // of the datagram is dropped.
        return static_cast<ssize_t>((flags & MSG_TRUNC) ? d.data.size() : n);
    }

    // A plain read uses no flags, so whether it blocks depends only on the socket's own
    // nonblocking setting.
    ssize_t read(void *buf, size_t len) override { return receive(buf, len, 0, nullptr); }
    ssize_t write(const void *, size_t) override { return -EOPNOTSUPP; }
    // Reports readable while a datagram is queued and reports no other event.
    short poll_ready(short requested) override
    {
        std::lock_guard<std::mutex> g(lock_);
        return static_cast<short>(queue_.empty() ? 0 : (requested & POLLIN));
    }

private:
    // Mutable so that the const bound_to can lock it.
    mutable std::mutex lock_;
    std::condition_variable arrived_;
    std::deque<datagram> queue_;
    bool nonblocking_;
    bool bound_ = false;
    uint32_t port_ = 0;
    uint32_t groups_ = 0;
};

} // namespace

// ---- sockets ----

// Only the kernel's uevent socket is simulated; the monitor uses no other.
int sim_platform::socket(int domain, int type, int protocol)
{
    if (domain != AF_NETLINK)
        return fail(EAFNOSUPPORT);
    // The type is compared with SOCK_NONBLOCK and SOCK_CLOEXEC masked off, so datagram and raw
    // sockets are accepted with or without those bits.
    if ((type & ~(SOCK_NONBLOCK | SOCK_CLOEXEC)) != SOCK_DGRAM && (type & ~(SOCK_NONBLOCK | SOCK_CLOEXEC)) != SOCK_RAW)
        return fail(ESOCKTNOSUPPORT);
    if (protocol != NETLINK_KOBJECT_UEVENT)
        return fail(EPROTONOSUPPORT);
    // The eventfd gives a real descriptor number of this process. The socket object is kept in
    // open_files_ under that number, and if eventfd fails its errno is left as it is.
    int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0)
        return -1;
    std::lock_guard<std::mutex> g(lock_);
    open_files_[fd] = std::make_shared<netlink_socket>((type & SOCK_NONBLOCK) != 0);
    return fd;
}

int sim_platform::bind(int fd, const struct sockaddr *addr, unsigned addrlen)
{
    auto sock = std::dynamic_pointer_cast<netlink_socket>(device_file(fd));
    // An open descriptor that is not a netlink socket gives ENOTSOCK, and one that is not open
    // gives EBADF.
    if (!sock)
        return fail(device_file(fd) ? ENOTSOCK : EBADF);
    if (!addr || addrlen < sizeof(sockaddr_nl) || addr->sa_family != AF_NETLINK)
        return fail(EINVAL);
    sockaddr_nl nl;
    // Copied into a local sockaddr_nl because only the family was checked through the generic
    // pointer.
    std::memcpy(&nl, addr, sizeof(nl));
    {
        std::lock_guard<std::mutex> g(lock_);
        // Port 0 is never checked, so several sockets can bind with it. A nonzero port that
        // another socket holds fails with EADDRINUSE. lock_ is taken before each socket's own
        // lock.
        for (auto &[other_fd, file] : open_files_) {
            auto other = std::dynamic_pointer_cast<netlink_socket>(file);
            if (other && other != sock && nl.nl_pid != 0 && other->bound_to(nl.nl_pid))
                return fail(EADDRINUSE);
        }
    }
    int rc = sock->bind(nl.nl_pid, nl.nl_groups);
    return rc < 0 ? fail(-rc) : 0;
}

ssize_t sim_platform::recv(int fd, void *buf, size_t len, int flags)
{
    return recvfrom(fd, buf, len, flags, nullptr, nullptr);
}

ssize_t sim_platform::recvfrom(int fd, void *buf, size_t len, int flags, struct sockaddr *src, unsigned *srclen)
{
    auto sock = std::dynamic_pointer_cast<netlink_socket>(device_file(fd));
    if (!sock)
        return fail(device_file(fd) ? ENOTSOCK : EBADF);
    netlink_socket::datagram from;
    // May block with no platform lock held, so send_netlink can still deliver to this socket.
    ssize_t n = sock->receive(buf, len, flags, &from);
    if (n < 0)
        return fail(static_cast<int>(-n));
    // The address is written only when both pointers are given. It is cut to *srclen bytes, but
    // *srclen is then set to the full size.
    if (src && srclen) {
        sockaddr_nl nl{};
        nl.nl_family = AF_NETLINK;
        nl.nl_pid = from.port;
        nl.nl_groups = from.groups;
        std::memcpy(src, &nl, std::min<size_t>(*srclen, sizeof(nl)));
        *srclen = sizeof(nl);
    }
    return n;
}

void sim_platform::send_netlink(const std::string &message, uint32_t sender_port, uint32_t groups)
{
    // Sockets are gathered under lock_ and delivered to after lock_ is released, so deliver's
    // socket locks are never taken while lock_ is held.
    std::vector<std::shared_ptr<netlink_socket>> sockets;
    {
        std::lock_guard<std::mutex> g(lock_);
        for (auto &[fd, file] : open_files_)
            if (auto sock = std::dynamic_pointer_cast<netlink_socket>(file))
                sockets.push_back(sock);
    }
    bool delivered = false;
    for (auto &sock : sockets)
        delivered = sock->deliver({message, sender_port, groups}) || delivered;
    // Pollers are woken only when at least one socket queued the message.
    if (delivered)
        wake_pollers();
}

void sim_platform::send_uevent(const std::string &action, const std::string &devpath,
                               const std::vector<std::string> &environment)
{
    // The uevent form is "action@devpath", a NUL, then each environment entry followed by a NUL.
    // For example, "add", "/block/sda" and {"ACTION=add"} give "add@/block/sda\0ACTION=add\0".
    std::string message = action + "@" + devpath;
    message.push_back('\0');
    for (auto &entry : environment) {
        message += entry;
        message.push_back('\0');
    }
    record("uevent " + action + "@" + devpath);
    // Sent with send_netlink's remaining arguments left at their defaults.
    send_netlink(message);
}
