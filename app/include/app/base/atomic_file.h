// Replacing a file so that a power cut or a full card never leaves it half
// written: the content goes to "<path>.tmp", which is flushed, synced and
// closed with every step checked, and only then renamed over the path. On
// any failure the temporary file is removed and the path keeps its old
// content.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

class atomic_file
{
public:
    atomic_file() = default;
    ~atomic_file(); // an uncommitted file is discarded
    atomic_file(const atomic_file &) = delete;
    atomic_file &operator=(const atomic_file &) = delete;

    // Creates the temporary file; false with errno set on failure.
    bool create(const char *path);
    const std::string &temp_path() const { return temp_; }
    // Appends bytes; a failure is kept and reported by commit.
    void write(const void *data, size_t len);
    // Makes the new content the file's. 0, or the errno of the first failure.
    int commit();
    // Drops the temporary file.
    void discard();

private:
    std::FILE *file_ = nullptr;
    std::string path_;
    std::string temp_;
    int error_ = 0;
};

// The look_result of a file failure: -2 for a full disk, else -3.
int atomic_file_result(int err);
