/*
 * Listens for kernel device events on a netlink socket and passes them to registered watchers.
 * uevent_init opens and binds the socket once. uevent_process, meant to be called when the socket
 * is readable, drains every pending message, keeps only those the kernel sent, and hands each to
 * handle. handle parses the action and device name and calls each watcher whose action mask and
 * name pattern match. Watchers are borrowed pointers held in a vector that uevent_init and
 * uevent_uninit empty.
 */
#include "app/base/uevent.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fnmatch.h>
#include <linux/netlink.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "brenmar/base/log.h"
#include "brenmar/base/platform.h"
#include "brenmar/base/unique_fd.h"

namespace
{

// Receive size, one byte short of the buffer so a terminating NUL always fits.
constexpr size_t kMessageMax = 4095;
// The netlink multicast group on which the kernel sends uevents.
constexpr unsigned kKernelGroup = 1;

unique_fd sock;
std::vector<uevent_watcher_t *> watchers;

// Maps the action word to its UEVENT_ACTION bit, and any other action, such as "change", to 0,
// which handle ignores.
int action_of(const char *name)
{
    if (strcmp(name, "add") == 0)
        return UEVENT_ACTION_ADD;
    if (strcmp(name, "remove") == 0)
        return UEVENT_ACTION_REMOVE;
    return 0;
}

// Example: "add@/devices/x/block/sda/sda1" gives action ADD and devname "sda1", so a watcher with
// the ADD bit and pattern "sd*" is called. The message is cut in place at the '@'.
void handle(char *message)
{
    // The header, up to the first NUL, is "action@devpath"; the
    // environment entries after it are not needed.
    char *at = strchr(message, '@');
    if (!at) {
        LOGMSG(LOG_warn, "uevent: unsupported event\n");
        return;
    }
    *at = '\0';
    int action = action_of(message);
    if (!action) {
        LOGMSG(LOG_warn, "uevent: unsupported event type: %s\n", message);
        return;
    }
    char *slash = strrchr(at + 1, '/');
    if (!slash) {
        LOGMSG(LOG_warn, "uevent: unsupported event devpath\n");
        return;
    }
    const char *devname = slash + 1;
    LOGMSG(LOG_dbg, "uevent: type: %s, devname: %s\n", message, devname);
    // A watcher may remove itself or another one from its callback.
    std::vector<uevent_watcher_t *> current = watchers;
    for (uevent_watcher_t *w : current) {
        // Skips a watcher that an earlier callback in this pass removed, though it is still in the
        // copy.
        if (std::find(watchers.begin(), watchers.end(), w) == watchers.end())
            continue;
        if ((w->actions & action) && w->pattern && fnmatch(w->pattern, devname, 0) == 0 && w->callback)
            w->callback(action, w->user_data);
    }
}

} // namespace

// Does nothing while a socket is already open. SOCK_NONBLOCK lets uevent_process stop once nothing
// is left. On failure the local unique_fd closes the socket and no state changes.
int uevent_init(void)
{
    if (sock)
        return 0;
    unique_fd fd(plat_socket(AF_NETLINK, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT));
    if (!fd) {
        int err = errno;
        LOGMSG(LOG_err, "uevent: socket failure: [%d] %s\n", err, strerror(err));
        return -1;
    }
    struct sockaddr_nl addr {
    };
    addr.nl_family = AF_NETLINK;
    // The process id serves as this socket's netlink port.
    addr.nl_pid = static_cast<__u32>(plat_getpid());
    addr.nl_groups = kKernelGroup;
    if (plat_bind(fd.get(), reinterpret_cast<struct sockaddr *>(&addr), sizeof(addr)) != 0) {
        int err = errno;
        LOGMSG(LOG_err, "uevent: bind failure: [%d] %s\n", err, strerror(err));
        return -1;
    }
    watchers.clear();
    sock = std::move(fd);
    return 0;
}

void uevent_uninit(void)
{
    sock.reset();
    watchers.clear();
}

void uevent_add_watcher(uevent_watcher_t *watcher)
{
    if (watcher)
        watchers.push_back(watcher);
}

void uevent_remove_watcher(uevent_watcher_t *watcher)
{
    auto it = std::find(watchers.begin(), watchers.end(), watcher);
    if (it != watchers.end())
        watchers.erase(it);
}

int uevent_process(void)
{
    if (!sock) {
        LOGMSG(LOG_err, "uevent: not initialized\n");
        return -1;
    }
    char message[kMessageMax + 1];
    for (;;) {
        struct sockaddr_nl from {
        };
        unsigned from_len = sizeof(from);
        // Takes one message of at most kMessageMax bytes; any receive error ends the pass.
        ssize_t n =
            plat_recvfrom(sock.get(), message, kMessageMax, 0, reinterpret_cast<struct sockaddr *>(&from), &from_len);
        if (n < 0)
            break; // nothing more pending
        // Any local process can send to our port: only the kernel's own
        // messages may mount or unmount anything.
        if (from_len < sizeof(from) || from.nl_pid != 0) {
            LOGMSG(LOG_dbg, "uevent: ignored message from port %u\n", from.nl_pid);
            continue;
        }
        message[n] = '\0';
        handle(message);
    }
    return 0;
}
