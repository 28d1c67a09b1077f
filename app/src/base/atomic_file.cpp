#include "app/base/atomic_file.h"

#include <cerrno>
#include <fcntl.h>
#include <string>

#include "brenmar/base/platform.h"

bool atomic_file::create(const char *path, mode_t mode)
{
    discard();
    path_ = path;
    temp_ = path_ + ".tmp";
    error_ = 0;
    failed_ = STEP_NONE;
    // The temporary file is always a new one: a name already there is a
    // leftover of a cut-off save, or something planted at it (a link would
    // take the content to wherever it points, another folder or medium).
    // The name goes (a link itself, never what it points at) and the file
    // is made again, still only as a new one.
    constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    fd_.reset(plat_open(temp_.c_str(), kFlags, mode));
    if (!fd_ && errno == EEXIST && plat_unlink(temp_.c_str()) == 0)
        fd_.reset(plat_open(temp_.c_str(), kFlags, mode));
    if (!fd_) {
        failed_ = STEP_CREATE;
        return false;
    }
    return true;
}

void atomic_file::fail(step s, int err)
{
    if (error_)
        return;
    failed_ = s;
    error_ = err ? err : EIO;
}

void atomic_file::write(const void *data, size_t len)
{
    const auto *p = static_cast<const unsigned char *>(data);
    while (fd_ && !error_ && len > 0) {
        ssize_t n = plat_write(fd_.get(), p, len);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that moves nothing would be repeated for ever.
            fail(STEP_WRITE, n < 0 ? errno : EIO);
            return;
        }
        p += n;
        len -= static_cast<size_t>(n);
    }
}

int atomic_file::commit()
{
    if (!fd_) {
        failed_ = STEP_CREATE;
        return EBADF;
    }
    if (!error_ && plat_fsync(fd_.get()) != 0)
        fail(STEP_SYNC, errno);
    if (fd_.close() != 0)
        fail(STEP_CLOSE, errno);
    if (!error_ && plat_rename(temp_.c_str(), path_.c_str()) != 0)
        fail(STEP_RENAME, errno);
    if (error_) {
        plat_unlink(temp_.c_str());
        return error_;
    }
    sync_folder();
    return error_;
}

namespace
{

// Puts the entries of the folder that `path` lies in on the medium: 0, or
// the errno of the failure.
int sync_folder_of(const std::string &path)
{
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    unique_fd dir(plat_open(folder.c_str(), O_RDONLY | O_DIRECTORY));
    if (!dir)
        return errno;
    // A file system that cannot sync a folder (EINVAL) keeps its entries
    // by other means; there is nothing more to do there.
    if (plat_fsync(dir.get()) != 0 && errno != EINVAL)
        return errno;
    return 0;
}

} // namespace

// The rename lives in the folder's entries: until the folder is synced a
// power cut may bring the old file back (or none at all).
void atomic_file::sync_folder()
{
    if (const int err = sync_folder_of(path_))
        fail(STEP_SYNC, err);
}

void atomic_file::discard()
{
    if (!fd_)
        return;
    fd_.reset();
    plat_unlink(temp_.c_str());
}

int atomic_file_result(int err) { return err == ENOSPC || err == EDQUOT ? -2 : -3; }

int make_folder_durably(const char *path, mode_t mode)
{
    if (plat_mkdir(path, mode) != 0)
        return -1;
    // The new folder is an entry of its parent: a power cut before the
    // parent is synced may lose it, and every file saved in it.
    std::string folder = path;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (const int err = sync_folder_of(folder)) {
        errno = err;
        return -1;
    }
    return 0;
}
