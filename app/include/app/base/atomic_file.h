// The one way to write a file that must survive a power cut or a full
// card: the content goes to "<path>.tmp", whose writes, fsync and close
// are each checked, and only then is it renamed over the path, and the
// folder synced so that the rename itself is on the medium. On a failure
// up to the rename the temporary file is removed and the path keeps its old
// content (or stays absent); a failed folder sync leaves the new content in
// place, reported as a sync failure.
//
//     atomic_file f;
//     if (!f.create(path))
//         return log_open_failure(f.temp_path(), errno);
//     f.write(data, len);            // as often as needed
//     if (int err = f.commit())
//         return log_failure(f.failed_step(), err);
#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>

#include "brenmar/base/unique_fd.h"

class atomic_file
{
public:
    // Where the last create or commit failed, for the caller's log.
    enum step { STEP_NONE, STEP_CREATE, STEP_WRITE, STEP_SYNC, STEP_CLOSE, STEP_RENAME };

    atomic_file() = default;
    ~atomic_file() { discard(); } // an uncommitted file is discarded
    atomic_file(const atomic_file &) = delete;
    atomic_file &operator=(const atomic_file &) = delete;

    // Creates the temporary file anew with `mode` (before the umask), never
    // through what its name held; false with errno set on failure.
    bool create(const char *path, mode_t mode = 0666);
    const std::string &temp_path() const { return temp_; }
    // Appends all `len` bytes, going on after short writes; the first
    // failure is kept, later writes do nothing, and commit reports it.
    void write(const void *data, size_t len);
    // Makes the new content the file's, durably. 0, or the errno of the
    // first failure.
    int commit();
    // Drops the temporary file; nothing when none is open.
    void discard();
    step failed_step() const { return failed_; }

private:
    void fail(step s, int err);
    void sync_folder();

    unique_fd fd_;
    std::string path_;
    std::string temp_;
    int error_ = 0;
    step failed_ = STEP_NONE;
};

// The look_result of a file failure: -2 for a full disk, else -3.
int atomic_file_result(int err);

// Makes the folder `path` with `mode` (before the umask) and syncs the
// folder it lies in, so that a power cut keeps it, and with it the files
// then saved in it durably. 0, or -1 with errno set; after a failed sync
// the folder is there but not yet safe from a cut.
int make_folder_durably(const char *path, mode_t mode);
