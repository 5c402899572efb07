// Test helpers for inputs read by descriptor: a temporary file, standard
// input taken from another descriptor, and a pipe with a writer thread.
#ifndef TESTS_SUPPORT_INPUT_FILES_H
#define TESTS_SUPPORT_INPUT_FILES_H

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

// A file holding bytes, removed when the test ends.
struct TempFile {
    std::string path;
    explicit TempFile(const std::string &bytes)
    {
        char name[] = "/tmp/open_test.XXXXXX";
        int fd = mkstemp(name);
        EXPECT_GE(fd, 0);
        path = name;
        EXPECT_EQ(static_cast<ssize_t>(bytes.size()), write(fd, bytes.data(), bytes.size()));
        close(fd);
    }
    ~TempFile() { unlink(path.c_str()); }
};

// Descriptor 0 reads from fd (taken over) until the object goes.
struct StandardInputFrom {
    int saved;
    explicit StandardInputFrom(int fd) : saved(dup(0))
    {
        dup2(fd, 0);
        close(fd);
    }
    ~StandardInputFrom()
    {
        dup2(saved, 0);
        close(saved);
    }
};

// A pipe whose writer, on a thread of its own, writes bytes in pieces and
// closes its end; the read end is handed out once.
struct Pipe {
    int ends[2];
    std::thread writer;
    explicit Pipe(const std::string &bytes)
    {
        signal(SIGPIPE, SIG_IGN);
        EXPECT_EQ(0, pipe(ends));
        writer = std::thread([this, bytes] {
            for (size_t at = 0; at < bytes.size();) {
                ssize_t n = write(ends[1], bytes.data() + at, std::min<size_t>(bytes.size() - at, 70001));
                if (n <= 0)
                    break;
                at += n;
            }
            close(ends[1]);
        });
    }
    int readend() { return ends[0]; }
    ~Pipe() { writer.join(); }
};

#endif
