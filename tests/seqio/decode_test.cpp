// The decoders over a byte source: the same compressed bytes give the same
// plain bytes and the same verdict however the source delivers them (in
// chunks of 1, 7 or 4096 bytes, of more than a piece, or all at once), and a
// failure of the source is the decoder's failure with the source's reason
// and errno. The compressed inputs are made here with the encoders of the
// libraries that decode them, for the formats the build has (SEQIO_HAVE_ISAL
// and the like, as seqio was built).
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>
#include <string>
#include <vector>

#include "seqio/source/decode.h"
#include "seqio/seqio.h"
#include "support/encoders.h"

namespace {

// About 1 MB of PIR text: its compressed forms span several of the
// decoder's 128 KiB pieces.
const std::string &sample()
{
    static const std::string text = [] {
        std::string t;
        unsigned state = 12345;
        auto next = [&state] { return (state = state * 1103515245 + 12345) >> 16; };
        for (int entry = 0; t.size() < 1000000; entry++) {
            t += ">P1;E" + std::to_string(entry) + "\nEntry " + std::to_string(entry) + "\n";
            for (int i = 0, length = 50 + next() % 3000; i < length; i++)
                t += "ACDEFGHIKLMNPQRSTVWY"[next() % 20];
            t += "*\n";
        }
        return t;
    }();
    return text;
}


struct Format {
    const char *name;
    inputformat format;
    std::string (*encode)(const std::string &);
};

// The formats this build decodes.
const std::vector<Format> formats = {
#ifdef SEQIO_HAVE_ISAL
    {"gzip", gzip_input, gzipped},
    {"bgzf", gzip_input, bgzf},
#endif
#ifdef SEQIO_HAVE_ZSTD
    {"zstd", zstd_input, zstded},
#endif
#ifdef SEQIO_HAVE_LZMA
    {"xz", xz_input, xzed},
#endif
#ifdef SEQIO_HAVE_BZ2
    {"bzip2", bzip2_input, bzipped},
#endif
};

// The sample in each format, made once.
const std::string &encoded(const Format &format)
{
    static std::vector<std::string> made(formats.size());
    std::string &bytes = made[static_cast<size_t>(&format - formats.data())];
    if (bytes.empty())
        bytes = format.encode(sample());
    return bytes;
}

// A source over bytes in memory. Each refill brings max(want, chunk) more
// bytes in hand (fewer at the end) into a window allocated afresh, the old
// one freed: a decoder that kept a pointer into it across a refill reads
// freed memory (which the sanitizer build reports). Once failat bytes have
// come, the next refill fails with failerror and failreason.
struct MemorySource {
    QVsource source{};
    std::string data;
    size_t chunk;
    size_t failat;
    int failerror;
    std::string failreason;
    size_t delivered = 0;
    std::vector<char> window;

    MemorySource(std::string bytes, size_t chunksize, size_t failafter = SIZE_MAX, int error = 0,
                 std::string reason = "")
        : data(std::move(bytes)), chunk(chunksize), failat(failafter), failerror(error), failreason(std::move(reason))
    {
        source.refill = refill;
        source.context = this;
        source.ended = data.empty() && failat > 0;
    }

    static bool refill(QVsource *source, size_t want)
    {
        MemorySource *m = static_cast<MemorySource *>(source->context);
        if (m->delivered == m->failat) {
            source->error = m->failerror;
            snprintf(source->reason, sizeof source->reason, "%s", m->failreason.c_str());
            return false;
        }
        size_t limit = std::min(m->data.size(), m->failat);
        size_t more = std::min(std::max(want, m->chunk), limit - m->delivered);
        std::vector<char> window(source->next, source->end);
        window.insert(window.end(), m->data.begin() + m->delivered, m->data.begin() + m->delivered + more);
        m->window.swap(window);
        m->delivered += more;
        source->next = m->window.data();
        source->end = m->window.data() + m->window.size();
        source->ended = m->delivered == m->data.size();
        return more > 0;
    }
};

const size_t all_at_once = SIZE_MAX;
// The chunks a source may deliver in: 1, 7, 4096 bytes, more than a piece
// of the decoder's (not a multiple of one), and everything at once.
const size_t chunks[] = {1, 7, 4096, 128 * 1024 + 7, all_at_once};

struct Outcome {
    std::string text;   // the plain bytes decoded
    bool failed;        // decodeinto returned -1
    std::string reason; // decodereason after the -1
    int error;          // decodeerrno after the -1
    size_t left;        // compressed bytes the decoder did not take
};

// Decodes bytes of format through a memory source to the end or the first
// failure, into blocks of 64 KiB as seqopen's reading thread does.
Outcome decodeall(inputformat format, const std::string &bytes, size_t chunk, size_t failat = SIZE_MAX,
                  int failerror = 0, const std::string &failreason = "")
{
    Outcome outcome{};
    MemorySource input(bytes, chunk, failat, failerror, failreason);
    decoder *d = startdecoder(format, &input.source);
    EXPECT_NE(nullptr, d);
    if (d == nullptr)
        return outcome;
    std::vector<char> block(64 * 1024);
    ssize_t n;
    while ((n = decodeinto(d, block.data(), block.size())) > 0)
        outcome.text.append(block.data(), static_cast<size_t>(n));
    outcome.failed = n < 0;
    if (n < 0) {
        outcome.reason = decodereason(d);
        outcome.error = decodeerrno(d);
        EXPECT_EQ(-1, decodeinto(d, block.data(), block.size())) << "a failed decoder stays failed";
    } else {
        EXPECT_STREQ("", decodereason(d));
        EXPECT_EQ(0, decodeerrno(d));
    }
    outcome.left = input.data.size() - input.delivered + static_cast<size_t>(input.source.end - input.source.next);
    enddecoder(d);
    return outcome;
}

std::string chunkname(size_t chunk)
{
    return chunk == all_at_once ? "all at once" : "chunks of " + std::to_string(chunk);
}

TEST(Decoder, EachChunkingGivesThePlainBytes)
{
    if (formats.empty())
        GTEST_SKIP() << "no decoder is built";
    for (const Format &format : formats)
        for (size_t chunk : chunks) {
            Outcome outcome = decodeall(format.format, encoded(format), chunk);
            std::string label = std::string(format.name) + ", " + chunkname(chunk);
            EXPECT_TRUE(outcome.text == sample()) << label << ": " << outcome.text.size() << " bytes";
            EXPECT_FALSE(outcome.failed) << label << ": " << outcome.reason;
            EXPECT_EQ(0u, outcome.left) << label << ": every byte is taken";
        }
}

// Several gzip members, zstd frames, xz or bzip2 streams, an empty one among
// them, decode as one.
TEST(Decoder, ConcatenatedStreamsDecodeAsOne)
{
    if (formats.empty())
        GTEST_SKIP() << "no decoder is built";
    const size_t half = sample().size() / 2;
    for (const Format &format : formats) {
        const std::string bytes =
            format.encode(sample().substr(0, half)) + format.encode("") + format.encode(sample().substr(half));
        for (size_t chunk : chunks) {
            Outcome outcome = decodeall(format.format, bytes, chunk);
            std::string label = std::string(format.name) + ", " + chunkname(chunk);
            EXPECT_TRUE(outcome.text == sample()) << label << ": " << outcome.text.size() << " bytes";
            EXPECT_FALSE(outcome.failed) << label << ": " << outcome.reason;
        }
    }
}

// Data cut short, corrupted in its middle, or followed by text: for every
// chunking the same bytes come out before the same verdict, with EIO.
TEST(Decoder, FaultsGetOneVerdictForEveryChunking)
{
    if (formats.empty())
        GTEST_SKIP() << "no decoder is built";
    for (const Format &format : formats) {
        const std::string &whole = encoded(format);
        std::string corrupt = whole;
        for (size_t i = corrupt.size() / 2; i < corrupt.size() / 2 + 16; i++)
            corrupt[i] = static_cast<char>(corrupt[i] ^ 0x55);
        const std::string name = formatname(format.format);
        struct {
            const char *what;
            std::string bytes;
            std::string reason; // what the verdict begins with
        } rows[] = {
            {"cut in half", whole.substr(0, whole.size() / 2), name + " data ends early"},
            {"cut before its last byte", whole.substr(0, whole.size() - 1), name + " data ends early"},
            {"corrupted", corrupt, name + " data is corrupt"},
            {"followed by text", whole + ">P1;MORE\nx\nA*\n", name + " data is followed by other data"},
        };
        for (const auto &row : rows) {
            const Outcome first = decodeall(format.format, row.bytes, chunks[0]);
            std::string label = std::string(format.name) + " " + row.what;
            EXPECT_TRUE(first.failed) << label;
            EXPECT_EQ(row.reason, first.reason.substr(0, row.reason.size())) << label;
            EXPECT_EQ(EIO, first.error) << label;
            for (size_t chunk : chunks) {
                Outcome outcome = decodeall(format.format, row.bytes, chunk);
                EXPECT_TRUE(outcome.text == first.text) << label << ", " << chunkname(chunk);
                EXPECT_EQ(first.reason, outcome.reason) << label << ", " << chunkname(chunk);
                EXPECT_EQ(first.error, outcome.error) << label << ", " << chunkname(chunk);
            }
        }
    }
}

// zstd data whose fault libzstd names one way when its first bytes come
// alone and another when they come with the rest, found by the open fuzz
// target: alone it gets the verdict of a file for every chunking; behind a
// skippable frame that leaves its first 6 bytes at the end of a 128 KiB
// piece, one verdict too.
TEST(Decoder, ZstdFaultToldTheSameForEveryChunking)
{
#ifndef SEQIO_HAVE_ZSTD
    GTEST_SKIP() << "zstd is not built";
#endif
    std::ifstream file(PIRCLEAN_SOURCE_DIR "/tests/fuzz/corpus/open/found-zstd-fault-told-by-the-pieces-read",
                       std::ios::binary);
    ASSERT_TRUE(file.good());
    const std::string fault{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    ASSERT_EQ(88u, fault.size());
    const size_t skipped = 128 * 1024 - 6 - 8;
    std::string skippable("\x50\x2a\x4d\x18", 4);
    for (int i = 0; i < 4; i++)
        skippable += static_cast<char>(skipped >> (8 * i));
    skippable += std::string(skipped, 'x');
    const std::string split = skippable + fault;
    for (size_t chunk : chunks) {
        Outcome outcome = decodeall(zstd_input, fault, chunk);
        EXPECT_EQ("zstd data is corrupt (Data corruption detected)", outcome.reason) << chunkname(chunk);
        EXPECT_EQ(EIO, outcome.error) << chunkname(chunk);
        Outcome behind = decodeall(zstd_input, split, chunk);
        EXPECT_EQ(decodeall(zstd_input, split, all_at_once).reason, behind.reason) << chunkname(chunk);
        EXPECT_EQ("zstd data is corrupt", behind.reason.substr(0, 20)) << chunkname(chunk);
    }
}

// Bytes after the last stream: zero padding that gzip accepts at the very
// end and xz in fours; anything else is a fault.
TEST(Decoder, TrailingBytes)
{
    struct Row {
        inputformat format;
        std::string bytes;
        std::string plain;
        std::string reason; // "": the data ends cleanly
    };
    std::vector<Row> rows = {
#ifdef SEQIO_HAVE_ISAL
        {gzip_input, gzipped("AB") + std::string(5, '\0'), "AB", ""},
        {gzip_input, gzipped("AB") + std::string(3, '\0') + gzipped("CD"), "AB", "gzip data is followed by other data"},
#endif
#ifdef SEQIO_HAVE_LZMA
        {xz_input, xzed("AB") + std::string(8, '\0'), "AB", ""},
        {xz_input, xzed("A") + std::string(4, '\0') + xzed("B"), "AB", ""},
        {xz_input, xzed("AB") + std::string(3, '\0'), "AB",
         "xz data is corrupt (stream padding is not a multiple of four bytes)"},
        {xz_input, xzed("A") + std::string(2, '\0') + xzed("B"), "A",
         "xz data is corrupt (stream padding is not a multiple of four bytes)"},
#endif
#ifdef SEQIO_HAVE_ZSTD
        {zstd_input, zstded("AB") + std::string(4, '\0'), "AB", "zstd data is followed by other data"},
#endif
#ifdef SEQIO_HAVE_BZ2
        {bzip2_input, bzipped("AB") + std::string(4, '\0'), "AB", "bzip2 data is followed by other data"},
#endif
    };
    if (rows.empty())
        GTEST_SKIP() << "no decoder is built";
    for (size_t i = 0; i < rows.size(); i++)
        for (size_t chunk : chunks) {
            Outcome outcome = decodeall(rows[i].format, rows[i].bytes, chunk);
            EXPECT_EQ(rows[i].plain, outcome.text) << "row " << i << ", " << chunkname(chunk);
            EXPECT_EQ(rows[i].reason, outcome.reason) << "row " << i << ", " << chunkname(chunk);
            EXPECT_EQ(!rows[i].reason.empty(), outcome.failed) << "row " << i << ", " << chunkname(chunk);
        }
}

// A source that fails: the bytes decoded before come first, then -1 with the
// source's reason and errno.
TEST(Decoder, SourceFailureIsTheDecodersFailure)
{
    if (formats.empty())
        GTEST_SKIP() << "no decoder is built";
    struct {
        const char *what;
        int error;
        std::string reason;
    } failures[] = {
        {"read error", EIO, strerror(EIO)},
        {"callback's failure", ECONNRESET, "the server closed the connection"},
    };
    for (const Format &format : formats) {
        const std::string &bytes = encoded(format);
        for (const auto &failure : failures)
            for (size_t failat : {size_t{0}, bytes.size() / 2}) {
                for (size_t chunk : {size_t{7}, all_at_once}) {
                    std::string label = std::string(format.name) + " " + failure.what + " after " +
                                        std::to_string(failat) + " bytes, " + chunkname(chunk);
                    Outcome outcome = decodeall(format.format, bytes, chunk, failat, failure.error, failure.reason);
                    EXPECT_TRUE(outcome.failed) << label;
                    EXPECT_EQ(failure.reason, outcome.reason) << label;
                    EXPECT_EQ(failure.error, outcome.error) << label;
                    EXPECT_TRUE(sample().compare(0, outcome.text.size(), outcome.text) == 0) << label;
                    EXPECT_EQ(failat > 0, outcome.text.size() > 0) << label << ": " << outcome.text.size();
                }
            }
    }
}

// Plain input has no decoder.
TEST(Decoder, PlainInputHasNone)
{
    MemorySource plain("text", all_at_once);
    errno = 0;
    EXPECT_EQ(nullptr, startdecoder(plain_input, &plain.source));
    EXPECT_EQ(EINVAL, errno);
}

// A format this build cannot decode fails at the first decodeinto with the
// reason cannotdecode gives, and EIO.
TEST(Decoder, FormatsNotBuiltAreRefused)
{
    int refused = 0;
    for (inputformat format : {gzip_input, zstd_input, xz_input, bzip2_input}) {
        const char *absent = cannotdecode(format);
        if (absent == nullptr)
            continue;
        refused++;
        Outcome outcome = decodeall(format, "\x1f\x8b", all_at_once);
        EXPECT_EQ("", outcome.text) << formatname(format);
        EXPECT_TRUE(outcome.failed) << formatname(format);
        EXPECT_EQ(absent, outcome.reason) << formatname(format);
        EXPECT_EQ(EIO, outcome.error) << formatname(format);
    }
    if (refused == 0)
        GTEST_SKIP() << "every decoder is built";
}

// Every format seqdecoders names has its row: the first bytes of its own
// compressor's output are recognised as it, and its decoder gives the
// plain bytes back.
TEST(CodecRows, EachRowBuiltRecognisesAndDecodesItsCompressorsOutput)
{
    std::istringstream names(seqdecoders);
    std::string name;
    int built = 0;
    while (names >> name) {
        built++;
        const auto format = std::find_if(formats.begin(), formats.end(),
                                         [&name](const Format &f) { return name == f.name; });
        ASSERT_NE(formats.end(), format) << name << ": no encoder here for a format built";
        const std::string &bytes = encoded(*format);
        const int length = static_cast<int>(std::min<size_t>(bytes.size(), magic_length));
        const inputformat recognised = recogniseformat(reinterpret_cast<const unsigned char *>(bytes.data()), length);
        EXPECT_EQ(format->format, recognised) << name;
        EXPECT_STREQ(name.c_str(), formatname(recognised));
        EXPECT_EQ(nullptr, cannotdecode(recognised)) << name;
        const Outcome outcome = decodeall(recognised, bytes, all_at_once);
        EXPECT_TRUE(outcome.text == sample()) << name << ": " << outcome.reason;
    }
    if (built == 0)
        GTEST_SKIP() << "no decoder is built";
}

// Each row's magic numbers, whether or not its library is built: the whole
// number is recognised and each shorter part of it could still be one;
// bytes that stray from every number are plain.
TEST(CodecRows, MagicNumbersAreRecognised)
{
    const struct {
        std::string bytes;
        inputformat format;
    } rows[] = {
        {std::string("\x1f\x8b"), gzip_input},
        {std::string("\x28\xb5\x2f\xfd"), zstd_input},
        {std::string("\x50\x2a\x4d\x18"), zstd_input}, // skippable frames, 0x184D2A50 to 0x184D2A5F
        {std::string("\x5f\x2a\x4d\x18"), zstd_input},
        {std::string("\xfd" "7zXZ\0", 6), xz_input},
        {std::string("BZh1"), bzip2_input},
        {std::string("BZh9"), bzip2_input},
        {std::string("BZh0"), plain_input},
        {std::string("\x1f\x8c"), plain_input},
        {std::string("\x60\x2a\x4d\x18"), plain_input},
        {std::string("\xfd" "7zXZ!"), plain_input},
        {std::string(">P1;A"), plain_input},
    };
    for (size_t i = 0; i < std::size(rows); i++) {
        const auto *bytes = reinterpret_cast<const unsigned char *>(rows[i].bytes.data());
        const int length = static_cast<int>(rows[i].bytes.size());
        EXPECT_EQ(rows[i].format, recogniseformat(bytes, length)) << "row " << i;
        if (rows[i].format != plain_input) {
            for (int part = 0; part < length; part++)
                EXPECT_TRUE(couldbemagic(bytes, part)) << "row " << i << ", " << part << " bytes";
        }
    }
    EXPECT_FALSE(couldbemagic(reinterpret_cast<const unsigned char *>(">P"), 2));
}

} // namespace
