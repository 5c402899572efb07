// seqopen and seqclose: every compressed format gives exactly the bytes of
// the plain input, on files, on standard input and through pipes; faults in
// the data are read errors that seqclose explains. The compressed inputs are
// made here with the encoders of the libraries that decode them, for the
// formats the build has (SEQIO_HAVE_ISAL and the like, as seqio was built);
// a format left out must be refused, never read as text.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "seqio/seqio.h"
#include "support/capture.h"
#include "support/encoders.h"
#include "support/input_files.h"

namespace {

// About 2.5 MB of PIR text, so that a read crosses the stream's buffer and
// the decoder's blocks many times; the bodies stay below the default limit.
const std::string &sample()
{
    static const std::string text = [] {
        std::string t;
        unsigned state = 12345;
        auto next = [&state] { return (state = state * 1103515245 + 12345) >> 16; };
        for (int entry = 0; t.size() < 2500000; entry++) {
            t += ">P1;E" + std::to_string(entry) + "\nEntry " + std::to_string(entry) + " - a protein\n";
            int length = 50 + next() % 3000;
            for (int i = 0; i < length; i++) {
                t += "ACDEFGHIKLMNPQRSTVWY"[next() % 20];
                if (i % 60 == 59)
                    t += '\n';
            }
            t += "*\n";
        }
        return t;
    }();
    return text;
}


std::string asis(const std::string &text)
{
    return text;
}

struct Format {
    const char *name;
    std::string (*encode)(const std::string &);
    const char *reasonname; // how seqclose names the format
};

// The formats this build decodes.
const Format formats[] = {
    {"plain", asis, ""},
#ifdef SEQIO_HAVE_ISAL
    {"gzip", gzipped, "gzip"},
    {"bgzf", bgzf, "gzip"},
#endif
#ifdef SEQIO_HAVE_ZSTD
    {"zstd", zstded, "zstd"},
#endif
#ifdef SEQIO_HAVE_LZMA
    {"xz", xzed, "xz"},
#endif
#ifdef SEQIO_HAVE_BZ2
    {"bzip2", bzipped, "bzip2"},
#endif
};

// Every compressed format: its magic number, whether this build decodes it,
// and what reading it says when not.
struct Decoder {
    const char *format;
    std::string magic;
    bool built;
    const char *refusal;
};

const Decoder decoders[] = {
    {"gzip", std::string("\x1f\x8b", 2),
#ifdef SEQIO_HAVE_ISAL
     true,
#else
     false,
#endif
     "gzip input needs pirclean built with ISA-L (Debian package libisal-dev)"},
    {"zstd", std::string("\x28\xb5\x2f\xfd", 4),
#ifdef SEQIO_HAVE_ZSTD
     true,
#else
     false,
#endif
     "zstd input needs pirclean built with libzstd (Debian package libzstd-dev)"},
    {"xz", std::string("\xfd" "7zXZ\0", 6),
#ifdef SEQIO_HAVE_LZMA
     true,
#else
     false,
#endif
     "xz input needs pirclean built with liblzma (Debian package liblzma-dev)"},
    {"bzip2", "BZh9",
#ifdef SEQIO_HAVE_BZ2
     true,
#else
     false,
#endif
     "bzip2 input needs pirclean built with libbz2 (Debian package libbz2-dev)"},
};

const Decoder &decoderof(const std::string &format)
{
    for (const Decoder &decoder : decoders)
        if (format == decoder.format)
            return decoder;
    ADD_FAILURE() << "no format " << format;
    return decoders[0];
}

// What seqclose says of format's data that ends early: the refusal when the
// build has no decoder for it.
std::string endsearly(const std::string &format)
{
    const Decoder &decoder = decoderof(format);
    return decoder.built ? format + " data ends early" : decoder.refusal;
}

// The sample in each format, made once.
const std::string &encoded(const Format &format)
{
    static std::string made[std::size(formats)];
    size_t i = &format - formats;
    if (made[i].empty())
        made[i] = format.encode(sample());
    return made[i];
}

std::string readall(FILE *in)
{
    std::string text;
    std::vector<char> chunk(300000);
    size_t n;
    while ((n = fread(chunk.data(), 1, chunk.size(), in)) > 0)
        text.append(chunk.data(), n);
    return text;
}

// Every entry gseq reads (mode 0), as identifier, title and body.
std::vector<std::string> entriesof(FILE *in)
{
    std::vector<std::string> entries;
    seqentry record{};
    int index = 0;
    while (gseq(in, &record, &index, 0) == 1)
        entries.push_back(std::string(record.id) + "\n" + record.title + "\n" + (record.seq + 1));
    free(record.id);
    free(record.title);
    free(record.seq);
    return entries;
}

struct Outcome {
    std::string text;
    bool readerror;
    int whole;
    std::string reason;
};

// Reads path through seqopen to its end and closes it.
Outcome readthrough(const char *path)
{
    Outcome outcome{};
    FILE *in = seqopen(path);
    EXPECT_NE(nullptr, in) << path << ": " << strerror(errno);
    if (in == nullptr)
        return outcome;
    outcome.text = readall(in);
    outcome.readerror = ferror(in) != 0;
    const char *reason = nullptr;
    outcome.whole = seqclose(in, &reason);
    if (reason != nullptr)
        outcome.reason = reason;
    return outcome;
}

TEST(SeqOpen, EachFormatGivesThePlainBytes)
{
    for (const Format &format : formats) {
        TempFile file(encoded(format));
        Outcome outcome = readthrough(file.path.c_str());
        EXPECT_TRUE(outcome.text == sample()) << format.name << ": " << outcome.text.size() << " bytes";
        EXPECT_FALSE(outcome.readerror) << format.name;
        EXPECT_EQ(1, outcome.whole) << format.name << ": " << outcome.reason;
    }
}

// A small file is read (or decoded) on the calling thread: the same bytes.
TEST(SeqOpen, SmallFilesGiveThePlainBytes)
{
    const std::string text = sample().substr(0, 40000);
    for (const Format &format : formats) {
        TempFile file(format.encode(text));
        Outcome outcome = readthrough(file.path.c_str());
        EXPECT_TRUE(outcome.text == text) << format.name << ": " << outcome.text.size() << " bytes";
        EXPECT_FALSE(outcome.readerror) << format.name;
        EXPECT_EQ(1, outcome.whole) << format.name << ": " << outcome.reason;
    }
}

TEST(SeqOpen, EachFormatGivesThePlainEntriesThroughGseq)
{
    FILE *plain = stream_of(sample());
    std::vector<std::string> expected = entriesof(plain);
    fclose(plain);
    ASSERT_GT(expected.size(), 1000u);
    for (const Format &format : formats) {
        TempFile file(encoded(format));
        FILE *in = seqopen(file.path.c_str());
        ASSERT_NE(nullptr, in) << format.name;
        EXPECT_TRUE(entriesof(in) == expected) << format.name;
        const char *reason = nullptr;
        EXPECT_EQ(1, seqclose(in, &reason)) << format.name << ": " << (reason ? reason : "");
        EXPECT_EQ(nullptr, reason) << format.name;
    }
}

// The entry readers look at the stream's blocks in place and stdio copies
// from the same blocks: mixed, they go on from one position. Rounds of 100
// entries by gseq (which cross blocks in place), then a line by fgets,
// bytes by fread, a byte by getc put back as another byte by ungetc
// (stdio's push-back area). The same steps on a memory stream say what each
// must give.
std::vector<std::string> mixedreads(FILE *in)
{
    std::vector<std::string> got;
    seqentry record{};
    int index = 0;
    char line[300];
    char bytes[5000];
    for (int step = 0;; step++) {
        std::string piece;
        switch (step % 103 < 100 ? 0 : step % 103 - 99) {
        case 0:
            if (gseq(in, &record, &index, 0) == 1)
                piece = std::string(record.id) + "|" + record.title + "|" + (record.seq + 1);
            break;
        case 1:
            if (fgets(line, sizeof line, in) != nullptr)
                piece = line;
            break;
        case 2:
            piece.assign(bytes, fread(bytes, 1, 1000 + step % 4000, in));
            break;
        case 3: {
            int c = getc(in);
            if (c != EOF && ungetc('>', in) != EOF)
                piece = std::string(1, static_cast<char>(c));
            break;
        }
        }
        if (piece.empty() && feof(in))
            break;
        got.push_back(piece);
    }
    free(record.id);
    free(record.title);
    free(record.seq);
    return got;
}

TEST(SeqOpen, ReadersAndStdioShareOnePosition)
{
    FILE *plain = stream_of(sample());
    const std::vector<std::string> expected = mixedreads(plain);
    fclose(plain);
    ASSERT_GT(expected.size(), 1000u);
    // Read ahead on a second thread, and (for plain input) read on the
    // calling thread as on a machine with too few processors for that.
    for (int cpus : {2, INT_MAX}) {
        seqreadaheadcpus = cpus;
        for (const Format &format : formats) {
            TempFile file(encoded(format));
            FILE *in = seqopen(file.path.c_str());
            ASSERT_NE(nullptr, in) << format.name;
            EXPECT_TRUE(mixedreads(in) == expected) << format.name << ", " << cpus << " processors";
            EXPECT_EQ(1, seqclose(in, nullptr)) << format.name;
        }
    }
    seqreadaheadcpus = 2;
}

// Two streams read ahead at once, entry by entry in turn, each give their
// own entries.
TEST(SeqOpen, StreamsReadInTurnKeepTheirPlaces)
{
    TempFile first(sample());
    std::string other = sample();
    for (char &c : other)
        if (c == 'A')
            c = 'W';
    TempFile second(formats[std::size(formats) - 1].encode(other));
    FILE *expectfirst = stream_of(sample());
    FILE *expectsecond = stream_of(other);
    const std::vector<std::string> firstentries = entriesof(expectfirst);
    const std::vector<std::string> secondentries = entriesof(expectsecond);
    fclose(expectfirst);
    fclose(expectsecond);

    FILE *a = seqopen(first.path.c_str());
    FILE *b = seqopen(second.path.c_str());
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    seqentry ra{}, rb{};
    int index = 0;
    size_t got = 0;
    bool moreA = true, moreB = true;
    while (moreA || moreB) {
        if (moreA && (moreA = gseq(a, &ra, &index, 0) == 1)) {
            ASSERT_LT(got, firstentries.size());
            EXPECT_EQ(firstentries[got], std::string(ra.id) + "\n" + ra.title + "\n" + (ra.seq + 1));
        }
        if (moreB && (moreB = gseq(b, &rb, &index, 0) == 1)) {
            ASSERT_LT(got, secondentries.size());
            EXPECT_EQ(secondentries[got], std::string(rb.id) + "\n" + rb.title + "\n" + (rb.seq + 1));
        }
        got++;
    }
    EXPECT_EQ(firstentries.size() + 1, got);
    EXPECT_EQ(1, seqclose(a, nullptr));
    EXPECT_EQ(1, seqclose(b, nullptr));
    for (seqentry *r : {&ra, &rb}) {
        free(r->id);
        free(r->title);
        free(r->seq);
    }
}

// Several gzip members, zstd frames, xz or bzip2 streams one after another,
// an empty one among them, read as one.
TEST(SeqOpen, ConcatenatedStreamsReadAsOne)
{
    size_t half = sample().size() / 2;
    std::string first = sample().substr(0, half), second = sample().substr(half);
    for (const Format &format : formats) {
        TempFile file(format.encode(first) + format.encode("") + format.encode(second));
        Outcome outcome = readthrough(file.path.c_str());
        EXPECT_TRUE(outcome.text == sample()) << format.name << ": " << outcome.text.size() << " bytes";
        EXPECT_EQ(1, outcome.whole) << format.name << ": " << outcome.reason;
    }
}

TEST(SeqOpen, StandardInputFromAFileAndFromAPipe)
{
    for (const Format &format : formats) {
        {
            TempFile file(encoded(format));
            StandardInputFrom redirect(open(file.path.c_str(), O_RDONLY));
            Outcome outcome = readthrough("-");
            EXPECT_TRUE(outcome.text == sample()) << format.name << " from a file";
            EXPECT_EQ(1, outcome.whole) << format.name << " from a file: " << outcome.reason;
            EXPECT_NE(-1, fcntl(0, F_GETFD)) << "descriptor 0 was closed";
        }
        {
            Pipe pipe(encoded(format));
            StandardInputFrom redirect(pipe.readend());
            Outcome outcome = readthrough("-");
            EXPECT_TRUE(outcome.text == sample()) << format.name << " from a pipe";
            EXPECT_EQ(1, outcome.whole) << format.name << " from a pipe: " << outcome.reason;
        }
    }
}

// A read that fails on the thread that reads a file ahead is a read error
// where it happens: the bytes before it are read, then ferror is set and
// seqclose gives the reason. The process's own memory, read through
// /proc/self/mem from a page followed by an unmapped one, is a regular file
// whose read fails there with EIO.
TEST(SeqOpen, ReadErrorOnTheReadingThread)
{
    const long page = sysconf(_SC_PAGESIZE);
    char *pages = static_cast<char *>(
        mmap(nullptr, static_cast<size_t>(2 * page), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(MAP_FAILED, pages);
    ASSERT_EQ(0, munmap(pages + page, static_cast<size_t>(page)));
    const std::string entry = ">P1;ID\nA title\nACDEFGHIKL*\n";
    for (long i = 0; i < page; ++i)
        pages[i] = entry[static_cast<size_t>(i) % entry.size()];
    int fd = open("/proc/self/mem", O_RDONLY);
    if (fd < 0 || lseek(fd, static_cast<off_t>(reinterpret_cast<uintptr_t>(pages)), SEEK_SET) < 0) {
        munmap(pages, static_cast<size_t>(page));
        GTEST_SKIP() << "/proc/self/mem cannot be read here";
    }
    {
        StandardInputFrom redirect(fd);
        Outcome outcome = readthrough("-");
        EXPECT_TRUE(outcome.text == std::string(pages, static_cast<size_t>(page))) << outcome.text.size() << " bytes";
        EXPECT_TRUE(outcome.readerror);
        EXPECT_EQ(0, outcome.whole);
        EXPECT_EQ(strerror(EIO), outcome.reason);
    }
    munmap(pages, static_cast<size_t>(page));
}

TEST(SeqOpen, PathsThatCannotBeOpened)
{
    TempFile file("");
    std::string missing = file.path + ".missing";
    std::string notfolder = file.path + "/below";
    struct {
        const char *path;
        int error;
    } rows[] = {{missing.c_str(), ENOENT}, {notfolder.c_str(), ENOTDIR}, {"/", EISDIR}, {"", ENOENT}};
    for (const auto &row : rows) {
        errno = 0;
        EXPECT_EQ(nullptr, seqopen(row.path)) << row.path;
        EXPECT_EQ(row.error, errno) << row.path;
    }
    StandardInputFrom redirect(open("/", O_RDONLY | O_DIRECTORY));
    errno = 0;
    EXPECT_EQ(nullptr, seqopen("-"));
    EXPECT_EQ(EISDIR, errno);
}

// Each fault is a read error where it is found, never a quiet end.
TEST(SeqOpen, FaultsInCompressedDataAreReadErrors)
{
    for (const Format &format : formats) {
        if (format.reasonname[0] == '\0')
            continue;
        const std::string &whole = encoded(format);
        std::string corrupt = whole;
        for (size_t i = corrupt.size() / 2; i < corrupt.size() / 2 + 16; i++)
            corrupt[i] = static_cast<char>(corrupt[i] ^ 0x55);
        std::string name = format.reasonname;
        struct {
            const char *what;
            std::string bytes;
            std::string reason;
        } rows[] = {
            {"cut in half", whole.substr(0, whole.size() / 2), name + " data ends early"},
            {"cut before its last byte", whole.substr(0, whole.size() - 1), name + " data ends early"},
            {"corrupted", corrupt, name + " data is corrupt"},
            {"followed by text", whole + ">P1;MORE\nx\nA*\n", name + " data is followed by other data"},
        };
        for (const auto &row : rows) {
            TempFile file(row.bytes);
            Outcome outcome = readthrough(file.path.c_str());
            EXPECT_TRUE(outcome.readerror) << format.name << " " << row.what;
            EXPECT_EQ(0, outcome.whole) << format.name << " " << row.what;
            EXPECT_EQ(row.reason, outcome.reason.substr(0, row.reason.size())) << format.name << " " << row.what;
            EXPECT_LE(outcome.text.size(), sample().size() + 16) << format.name << " " << row.what;
        }
    }
}

// Zero bytes after the data: padding that gzip accepts at the very end and
// xz allows in fours; anything else there is other data.
TEST(SeqOpen, ZeroPaddingAfterTheData)
{
    struct Row {
        const char *format;
        std::string bytes;
        bool whole;
    };
    std::vector<Row> rows = {
#ifdef SEQIO_HAVE_ISAL
        {"gzip", gzipped("AB") + std::string(5, '\0'), true},
        {"gzip", gzipped("AB") + std::string(3, '\0') + gzipped("CD"), false},
#endif
#ifdef SEQIO_HAVE_LZMA
        {"xz", xzed("AB") + std::string(8, '\0'), true},
        {"xz", xzed("A") + std::string(4, '\0') + xzed("B"), true},
        {"xz", xzed("AB") + std::string(3, '\0'), false},
#endif
#ifdef SEQIO_HAVE_ZSTD
        {"zstd", zstded("AB") + std::string(4, '\0'), false},
#endif
#ifdef SEQIO_HAVE_BZ2
        {"bzip2", bzipped("AB") + std::string(4, '\0'), false},
#endif
    };
    if (rows.empty())
        GTEST_SKIP() << "no decoder of a padded format is built";
    for (const auto &row : rows) {
        TempFile file(row.bytes);
        Outcome outcome = readthrough(file.path.c_str());
        EXPECT_EQ(row.whole, outcome.whole == 1) << row.format << " " << row.bytes.size() << ": " << outcome.reason;
        EXPECT_EQ(row.whole, !outcome.readerror) << row.format << " " << row.bytes.size();
    }
}

// Inputs shorter than a magic number, or that begin like one and go on
// otherwise, are plain; a whole magic number with nothing after it is
// compressed data that ends early. Read from a file and from a pipe, whose
// first bytes must be taken to be looked at.
TEST(SeqOpen, ShortInputsAndHalfMagicNumbers)
{
    struct {
        std::string bytes;
        std::string reason; // empty: read as plain text
    } rows[] = {
        {"", ""},
        {">", ""},
        {"\x1f", ""},
        {"BZ", ""},
        {"BZh", ""},
        {std::string("\x28\xb5\x2f", 3), ""},
        {std::string("\xfd" "7zXZ", 5), ""},
        {"\x1f>P1;A\nt\nAC*\n", ""},
        {"BZhx>P1;A\nt\nAC*\n", ""},
        {std::string("\xfd" "7zXZ\x01", 6), ""},
        {std::string("\x28\xb5\x2f\xfe", 4), ""},
        {"\x1f\x8b", endsearly("gzip")},
        {"BZh9", endsearly("bzip2")},
        {std::string("\x28\xb5\x2f\xfd", 4), endsearly("zstd")},
    };
    for (const auto &row : rows) {
        for (bool piped : {false, true}) {
            TempFile file(row.bytes);
            Pipe pipe(piped ? row.bytes : "");
            StandardInputFrom redirect(piped ? dup(pipe.readend()) : open(file.path.c_str(), O_RDONLY));
            close(pipe.readend());
            Outcome outcome = readthrough("-");
            std::string label = std::to_string(row.bytes.size()) + " bytes " + (piped ? "piped" : "from a file");
            if (row.reason.empty()) {
                EXPECT_EQ(row.bytes, outcome.text) << label;
                EXPECT_EQ(1, outcome.whole) << label << ": " << outcome.reason;
            } else {
                EXPECT_TRUE(outcome.readerror) << label;
                EXPECT_EQ(0, outcome.whole) << label;
                EXPECT_EQ(row.reason, outcome.reason) << label;
            }
        }
    }
}

// seqdecoders names exactly the formats this build decodes, in order.
TEST(SeqDecoders, NamesTheFormatsBuilt)
{
    std::string expected;
    for (const Decoder &decoder : decoders)
        if (decoder.built)
            expected += (expected.empty() ? "" : " ") + std::string(decoder.format);
    EXPECT_EQ(expected, seqdecoders);
}

// A format the build has no decoder for is refused at the first read, from
// a file, from standard input and through a pipe: nothing of it is read as
// text, and seqclose names the library it needs.
TEST(SeqOpen, FormatsNotBuiltAreRefused)
{
    int refused = 0;
    for (const Decoder &decoder : decoders) {
        if (decoder.built)
            continue;
        refused++;
        std::string bytes = decoder.magic + ">P1;A\nt\nAC*\n";
        for (int way = 0; way < 3; way++) {
            TempFile file(bytes);
            Pipe pipe(way == 2 ? bytes : "");
            StandardInputFrom redirect(way == 2 ? dup(pipe.readend()) : open(file.path.c_str(), O_RDONLY));
            close(pipe.readend());
            Outcome outcome = readthrough(way == 0 ? file.path.c_str() : "-");
            std::string label = std::string(decoder.format) + " way " + std::to_string(way);
            EXPECT_EQ("", outcome.text) << label;
            EXPECT_TRUE(outcome.readerror) << label;
            EXPECT_EQ(0, outcome.whole) << label;
            EXPECT_EQ(decoder.refusal, outcome.reason) << label;
        }
    }
    if (refused == 0)
        GTEST_SKIP() << "every decoder is built (libisal-dev, libzstd-dev, liblzma-dev, libbz2-dev)";
}

// The stream has no position: seeking fails and the bytes read ahead stay.
TEST(SeqOpen, SeekingFailsAndLosesNothing)
{
    for (const Format &format : formats) {
        TempFile file(encoded(format));
        FILE *in = seqopen(file.path.c_str());
        ASSERT_NE(nullptr, in);
        EXPECT_EQ('>', getc(in)) << format.name;
        errno = 0;
        EXPECT_EQ(-1, ftell(in)) << format.name;
        EXPECT_EQ(ESPIPE, errno) << format.name;
        EXPECT_EQ(-1, fseek(in, 0, SEEK_SET)) << format.name;
        clearerr(in);
        EXPECT_TRUE(">" + readall(in) == sample()) << format.name;
        EXPECT_EQ(1, seqclose(in, nullptr)) << format.name;
    }
}

// Closing before the end says so, also while the decoder is ahead.
TEST(SeqOpen, ClosingBeforeTheEnd)
{
    for (const Format &format : formats) {
        TempFile file(encoded(format));
        FILE *in = seqopen(file.path.c_str());
        ASSERT_NE(nullptr, in);
        char chunk[1000];
        EXPECT_EQ(sizeof chunk, fread(chunk, 1, sizeof chunk, in)) << format.name;
        const char *reason = nullptr;
        EXPECT_EQ(0, seqclose(in, &reason)) << format.name;
        EXPECT_STREQ("the input was not read to its end", reason) << format.name;
    }
}

} // namespace
