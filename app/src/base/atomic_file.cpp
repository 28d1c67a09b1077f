#include "app/base/atomic_file.h"

#include <cerrno>

#include "brenmar/base/platform.h"

atomic_file::~atomic_file() { discard(); }

bool atomic_file::create(const char *path)
{
    discard();
    path_ = path;
    temp_ = path_ + ".tmp";
    error_ = 0;
    file_ = plat_fopen(temp_.c_str(), "wb");
    return file_ != nullptr;
}

void atomic_file::write(const void *data, size_t len)
{
    if (!file_ || error_ || len == 0)
        return;
    errno = 0;
    if (std::fwrite(data, 1, len, file_) != len)
        error_ = errno ? errno : EIO;
}

int atomic_file::commit()
{
    if (!file_)
        return EBADF;
    int err = error_;
    errno = 0;
    if (!err && std::fflush(file_) != 0)
        err = errno ? errno : EIO;
    if (!err && plat_fsync(fileno(file_)) != 0)
        err = errno ? errno : EIO;
    int closed = std::fclose(file_);
    file_ = nullptr;
    if (!err && closed != 0)
        err = errno ? errno : EIO;
    if (!err && plat_rename(temp_.c_str(), path_.c_str()) != 0)
        err = errno ? errno : EIO;
    if (err)
        plat_unlink(temp_.c_str());
    return err;
}

void atomic_file::discard()
{
    if (!file_)
        return;
    std::fclose(file_);
    file_ = nullptr;
    plat_unlink(temp_.c_str());
}

int atomic_file_result(int err) { return err == ENOSPC || err == EDQUOT ? -2 : -3; }
