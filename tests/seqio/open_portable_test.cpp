// seqopen as built with the portable readers (no look inside glibc's
// FILE): plain input is read as it is, from files, standard input and
// pipes; compressed data is recognised and decoded by the same byte
// sources, so it is never read as text.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <vector>

#include "seqio/seqio.h"
#include "support/input_files.h"

namespace {

const std::string text = ">P1;ONE\nfirst\nACDEF*\n>P1;TWO\nsecond\nGHIK*\n";

std::string readall(FILE *in)
{
    std::string read;
    int c;
    while ((c = getc(in)) != EOF)
        read += static_cast<char>(c);
    return read;
}

TEST(SeqOpenPortable, PlainInputIsRead)
{
    for (int way = 0; way < 3; way++) {
        TempFile file(text);
        Pipe pipe(way == 2 ? text : "");
        StandardInputFrom redirect(way == 2 ? dup(pipe.readend()) : open(file.path.c_str(), O_RDONLY));
        close(pipe.readend());
        FILE *in = seqopen(way == 0 ? file.path.c_str() : "-");
        ASSERT_NE(nullptr, in) << "way " << way;
        EXPECT_EQ(text, readall(in)) << "way " << way;
        const char *reason = nullptr;
        EXPECT_EQ(1, seqclose(in, &reason)) << "way " << way;
        EXPECT_NE(-1, fcntl(0, F_GETFD)) << "descriptor 0 was closed";
    }
}

// Broken data of each format: decoded, so the bytes after the magic
// number never come out as text, and the fault is the close's verdict.
TEST(SeqOpenPortable, CompressedFilesAreDecoded)
{
    const std::vector<std::pair<std::string, std::string>> starts = {
        {std::string("\x1f\x8b\x08\0", 4), "gzip"}, {std::string("\x28\xb5\x2f\xfd", 4), "zstd"},
        {std::string("\xfd" "7zXZ\0", 6), "xz"}, {"BZh91AY&SY", "bzip2"}};
    for (const auto &[start, format] : starts) {
        TempFile file(start + "more bytes");
        FILE *in = seqopen(file.path.c_str());
        ASSERT_NE(nullptr, in) << format;
        EXPECT_EQ(std::string::npos, readall(in).find("more bytes")) << format;
        const char *reason = nullptr;
        EXPECT_EQ(0, seqclose(in, &reason)) << format;
        ASSERT_NE(nullptr, reason) << format;
        EXPECT_EQ(0u, std::string(reason).find(format)) << format << ": " << reason;
    }
}

TEST(SeqOpenPortable, DirectoriesMissingFilesAndEarlyClose)
{
    errno = 0;
    EXPECT_EQ(nullptr, seqopen("/"));
    EXPECT_EQ(EISDIR, errno);
    errno = 0;
    EXPECT_EQ(nullptr, seqopen("/nonexistent/input.pir"));
    EXPECT_EQ(ENOENT, errno);
    TempFile file(text);
    FILE *in = seqopen(file.path.c_str());
    ASSERT_NE(nullptr, in);
    EXPECT_EQ('>', getc(in));
    const char *reason = nullptr;
    EXPECT_EQ(0, seqclose(in, &reason));
    EXPECT_STREQ("the input was not read to its end", reason);
}

} // namespace
