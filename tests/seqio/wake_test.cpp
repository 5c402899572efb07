// A wakeable source (QVsourcewakeable, QVwake): a read blocked on a pipe
// calls the waiting hook first, on the reading thread, and ends at a wake
// from another thread, for plain and compressed data alike.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include <pthread.h>
#include <unistd.h>

#include "seqio/seqio.h"
#include "support/encoders.h"

namespace {

struct waitlog {
    std::atomic<int> calls{0};
    std::atomic<bool> onreader{true};
    pthread_t reader;
};

void waiting(void *context)
{
    waitlog *log = static_cast<waitlog *>(context);
    if (!pthread_equal(pthread_self(), log->reader))
        log->onreader = false;
    log->calls += 1;
}

bool within(std::chrono::seconds limit, const std::atomic<bool> &flag)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!flag && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return flag;
}

TEST(WakeableSource, ReadWaitingOnAPipeEndsAtWake)
{
    const std::string text = ">P1;a\nt\nACDEF*\n>P1;b\n";
    struct pipecase {
        const char *name;
        std::string bytes;
    };
    const pipecase cases[] = {
        {"plain", text},
#ifdef SEQIO_HAVE_ISAL
        {"gzip", gzipped(text)},
#endif
#ifdef SEQIO_HAVE_ZSTD
        {"zstd", zstded(text)},
#endif
    };
    for (const pipecase &c : cases) {
        int fds[2];
        ASSERT_EQ(0, pipe(fds));
        // The writer sends everything and then nothing, never closing.
        ASSERT_EQ(static_cast<ssize_t>(c.bytes.size()), write(fds[1], c.bytes.data(), c.bytes.size()));
        QVsource *source = QVsourcefd(fds[0], "pipe");
        ASSERT_NE(nullptr, source);
        waitlog log;
        QVwaker waker;
        ASSERT_EQ(1, QVsourcewakeable(source, &waker, waiting, &log)) << c.name;
        EXPECT_GE(waker.fd, 0) << c.name;

        std::string got;
        long last = 1;
        std::atomic<bool> started{false}, done{false};
        std::thread reader([&] {
            log.reader = pthread_self();
            started = true;
            char chunk[7];
            while ((last = QVsourceread(source, chunk, sizeof chunk)) > 0)
                got.append(chunk, static_cast<size_t>(last));
            done = true;
        });
        ASSERT_TRUE(within(std::chrono::seconds(1), started));
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (log.calls == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_GT(log.calls.load(), 0) << c.name << ": the hook before a wait";
        EXPECT_FALSE(done.load()) << c.name << ": the read waits for the writer";
        QVwake(&waker);
        const bool woken = within(std::chrono::seconds(5), done);
        EXPECT_TRUE(woken) << c.name << ": the wake ends the read";
        if (!woken)
            close(fds[1]); // the end of the data ends it instead
        reader.join();
        EXPECT_EQ(-1, last) << c.name << ": a stopped read is no end of the data";
        EXPECT_EQ(ECANCELED, source->error) << c.name;
        EXPECT_EQ(text, got) << c.name;
        EXPECT_TRUE(log.onreader) << c.name << ": the hook ran on the reading thread";
        char reason[200];
        EXPECT_EQ(0, QVsourceclose(source, reason)) << c.name;
        EXPECT_STREQ(strerror(ECANCELED), reason) << c.name;
        if (woken)
            close(fds[1]);
        close(fds[0]);
    }
}

// A regular file never waits: the source is read as it would be, and its
// waker wakes nothing.
TEST(WakeableSource, RegularFileIsReadAsItIs)
{
    char path[] = "/tmp/pirclean-wake-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string text = ">P1;a\nt\nAC*\n";
    ASSERT_EQ(static_cast<ssize_t>(text.size()), write(fd, text.data(), text.size()));
    close(fd);
    QVsource *source = QVsourceopen(path);
    ASSERT_NE(nullptr, source);
    waitlog log;
    log.reader = pthread_self();
    QVwaker waker;
    ASSERT_EQ(1, QVsourcewakeable(source, &waker, waiting, &log));
    EXPECT_EQ(-1, waker.fd);
    QVwake(&waker);
    char buffer[64];
    const long n = QVsourceread(source, buffer, sizeof buffer);
    ASSERT_EQ(static_cast<long>(text.size()), n);
    EXPECT_EQ(text, std::string(buffer, static_cast<size_t>(n)));
    EXPECT_EQ(0, QVsourceread(source, buffer, sizeof buffer));
    EXPECT_EQ(0, log.calls.load());
    EXPECT_EQ(1, QVsourceclose(source, nullptr));
    unlink(path);
}

} // namespace
