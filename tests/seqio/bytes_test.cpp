// What the reader makes of bytes no sequence file holds and of unusual
// line ends and compressed data: control bytes and bytes above 127 dropped
// from a body (or a NUL from a header) are told once per entry with their
// count and first line; input whose lines end in CR alone is read as if
// they ended in line feeds, in every format; compressed data gives every
// entry before a fault, then the fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "seqio/seqio.h"
#include "support/encoders.h"
#include "support/input_files.h"
#include "support/memory_limit.h"
#include "support/reading.h"

namespace {

// A message as "KIND ID LINE TEXT" and a line feed, LINE the one it names.
void keepplaced(void *context, const QVmessage *m)
{
    *static_cast<std::string *>(context) += std::to_string(m->kind) + " " + (m->id != nullptr ? m->id : "-") + " " +
                                            std::to_string(m->line) + " " + m->text + "\n";
}

std::string idtitlebody(const entryview &e)
{
    return describe(e, {Field::id, Field::title, Field::body});
}

std::string stray(const std::string &id, unsigned long line, size_t count)
{
    return std::to_string(QV_STRAY_BYTES) + " " + id + " " + std::to_string(line) + " " + std::to_string(count) +
           " unexpected byte" + (count == 1 ? "" : "s") + " dropped from entry: " + id + "\n";
}

const std::string embl4 = "ID   X1   standard; DNA; HUM; 4 BP.\nSQ   Sequence 4 BP;\n";

// The bytes of a literal, NUL bytes inside it included.
template <size_t N> std::string bytes(const char (&text)[N])
{
    return std::string(text, N - 1);
}

} // namespace

// Control bytes (white space aside) and bytes above 127 are dropped from a
// body as before, and told once per entry: their count and the line of the
// first. Printable punctuation and digits stay silent, and a keep set that
// keeps every byte but white space drops none of them.
TEST(StrayBytes, ToldOncePerEntryWithTheirFirstLine)
{
    struct Row {
        const char *what;
        entryformat format;
        keepset keep;
        std::string input;
        std::vector<std::string> entries;
        std::string messages;
    } rows[] = {
        {"FASTA, the issue's case", FASTA_ENTRIES, KEEP_LETTERS, bytes(">s\nACGT\001AC\200GT\0A\n"),
         {"s||ACGTACGTA"}, stray("s", 2, 3)},
        {"FASTA, the second entry's third line", FASTA_ENTRIES, KEEP_LETTERS, ">a\nAC\n>b t\nGG\nA\x7f\xffT\n",
         {"a||AC", "b|t|GGAT"}, stray("b", 5, 2)},
        {"FASTA, punctuation and digits", FASTA_ENTRIES, KEEP_LETTERS, ">s\nAC(GT),=\nA-./~12C\n",
         {"s||ACGTAC"}, ""},
        {"FASTA, white space of every kind", FASTA_ENTRIES, KEEP_LETTERS, ">s\nAC \tG\vT\f\r\nA\n", {"s||ACGTA"}, ""},
        {"FASTA, every byte but white space kept", FASTA_ENTRIES, KEEP_NONWHITE, ">s\nAC\001G\n",
         {"s||AC\001G"}, ""},
        {"FASTA, gaps kept", FASTA_ENTRIES, KEEP_GAPS, ">s\nA-\x1b-C\n", {"s||A--C"}, stray("s", 2, 1)},
        {"FASTA, a NUL in the title", FASTA_ENTRIES, KEEP_LETTERS, bytes(">s ti\0tle\nAC\n"),
         {"s|title|AC"}, stray("s", 1, 1)},
        {"FASTA, a NUL in the identifier", FASTA_ENTRIES, KEEP_LETTERS, bytes(">a\0b t\nAC\n"),
         {"ab|t|AC"}, stray("ab", 1, 1)},
        {"FASTA, a NUL in the header and one in the body", FASTA_ENTRIES, KEEP_LETTERS,
         bytes(">s t\0\nA\0C\n"), {"s|t|AC"}, stray("s", 1, 2)},
        {"PIR, in the body's second line", PIR_ENTRIES, KEEP_LETTERS, ">P1;p\ntitle\nAC\nD\xff" "E*\n",
         {"p|title|ACDE"}, stray("p", 4, 1)},
        {"PIR, a NUL in the title", PIR_ENTRIES, KEEP_LETTERS, bytes(">P1;p\nti\0tle\nAC*\n"),
         {"p|title|AC"}, stray("p", 1, 1)},
        {"FASTQ", FASTQ_ENTRIES, KEEP_LETTERS, "@r1\nAC\x02GT\n+\nIIIII\n@r2\nAA\n+\nII\n",
         {"r1||ACGT", "r2||AA"}, stray("r1", 2, 1)},
        {"GenBank", GENBANK_ENTRIES, KEEP_LETTERS,
         "LOCUS       A 4 bp DNA\nORIGIN\n        1 ac\n        3 \x01gt\n//\n", {"A||acgt"}, stray("A", 4, 1)},
        {"EMBL", EMBL_ENTRIES, KEEP_LETTERS, embl4 + "     ac\x80gt 4\n//\n", {"X1||acgt"}, stray("X1", 3, 1)},
        {"EMBL, a NUL in the identifier", EMBL_ENTRIES, KEEP_LETTERS,
         bytes("ID   X\0Y   standard; DNA; HUM; 2 BP.\nSQ   Sequence 2 BP;\n     ac 2\n//\n"),
         {"XY||ac"}, stray("XY", 1, 1)},
        {"Clustal, told at the row's first line", CLUSTAL_ENTRIES, KEEP_LETTERS,
         "CLUSTAL W\n\nr1 AC\x01G\nr2 ACGG\n\nr1 AC\nr2 AC\n", {"r1||ACGAC", "r2||ACGGAC"}, stray("r1", 3, 1)},
    };
    for (const Row &row : rows)
        for (size_t step : {row.input.size(), size_t{1}}) {
            PiecesOptions options;
            options.describer = idtitlebody;
            options.sink = keepplaced;
            const Reading got = readpieces(Pieces{&row.input, step}, row.format, row.keep, options);
            EXPECT_EQ(row.entries, got.entries) << row.what << ", pieces of " << step;
            EXPECT_EQ(row.messages, got.messages) << row.what << ", pieces of " << step;
            EXPECT_EQ(row.messages.empty() ? 0 : 1, got.counts.messages) << row.what << ", pieces of " << step;
            EXPECT_EQ(0, got.counts.lost) << row.what;
        }
}

// The line feeds of each input, as CR alone: the same entries, messages
// and line counts, whatever pieces the input comes in and whether its
// format is named or recognised.
TEST(CrLineEnds, ReadAsLineFeedsInEveryFormat)
{
    struct Row {
        entryformat format;
        std::string input; // with line feeds
    } rows[] = {
        {FASTA_ENTRIES, "; a comment\n>s1 first one\nACGT\nAC\n>s2\nGG*\n"},
        {PIR_ENTRIES, ">P1;p1\ntitle one\nAC\nGT*\n>P1;p2\n\nGG\n"},
        {FASTQ_ENTRIES, "@r1 x\nACGT\n+\nIIII\n@r2\nAA\n+r2\nII\n"},
        {GENBANK_ENTRIES, "LOCUS       A 4 bp DNA\nDEFINITION  a thing.\nORIGIN\n        1 acgt\n//\n"
                          "LOCUS       B 2 bp DNA\nORIGIN\n        1 gg\n//\n"},
        {EMBL_ENTRIES, embl4 + "     acgt 4\n//\n"},
        {CLUSTAL_ENTRIES, "CLUSTAL W\n\nr1 ACGT\nr2 AC-T\n\nr1 GG\nr2 GG\n"},
        {STOCKHOLM_ENTRIES, "# STOCKHOLM 1.0\nr1 ACGT\nr2 AC-T\n//\n"},
    };
    for (const Row &row : rows) {
        std::string cr = row.input;
        std::replace(cr.begin(), cr.end(), '\n', '\r');
        PiecesOptions options;
        options.sink = keepplaced;
        const Reading expected = readpieces(Pieces{&row.input, row.input.size()}, row.format, KEEP_GAPS, options);
        ASSERT_FALSE(expected.entries.empty()) << QVformatname(row.format);
        for (entryformat format : {row.format, AUTO_ENTRIES})
            for (size_t step : {cr.size(), size_t{1}}) {
                const std::string label =
                    std::string(QVformatname(row.format)) + (format == AUTO_ENTRIES ? " recognised" : "") +
                    ", pieces of " + std::to_string(step);
                const Reading got = readpieces(Pieces{&cr, step}, format, KEEP_GAPS, options);
                EXPECT_EQ(row.format, got.format) << label;
                EXPECT_EQ(expected.entries, got.entries) << label;
                EXPECT_EQ(expected.messages, got.messages) << label;
                EXPECT_EQ(expected.counts.entrylines, got.counts.entrylines) << label;
                EXPECT_EQ(expected.counts.skippedlines, got.counts.skippedlines) << label;
                EXPECT_EQ(expected.counts.lostlines, got.counts.lostlines) << label;
            }
    }
}

// Input with a line feed keeps its CRs as they were read (a CR before a
// line feed is part of the line end; one elsewhere is a byte of its line).
TEST(CrLineEnds, AnyLineFeedKeepsCrAsItIs)
{
    const std::string input = ">s1 t\rx\r\nAC\rGT\n";
    PiecesOptions options;
    options.describer = idtitlebody;
    const Reading got = readpieces(Pieces{&input, 1}, FASTA_ENTRIES, KEEP_LETTERS, options);
    EXPECT_EQ(std::vector<std::string>{"s1|t\rx|ACGT"}, got.entries);
}

// The other kinds of source: memory (whose caller's bytes stay as they
// are), a file, and compressed data read ahead on a thread.
TEST(CrLineEnds, EverySourceKind)
{
    std::string lf;
    for (int i = 0; lf.size() < 300000; ++i)
        lf += ">e" + std::to_string(i) + " entry " + std::to_string(i) + "\nACDEFGHIKL\nMNPQRSTVWY\n";
    std::string cr = lf;
    std::replace(cr.begin(), cr.end(), '\n', '\r');
    const std::string kept = cr;
    auto readsource = [](QVsource *source) {
        QVreader reader;
        QVreaderinit(&reader, source, AUTO_ENTRIES, KEEP_LETTERS);
        Reading read = readall(&reader, idtitlebody);
        EXPECT_EQ(1, QVreaderclose(&reader, nullptr));
        EXPECT_EQ(1, QVsourceclose(source, nullptr));
        return read;
    };
    QVsource *plain = QVsourcememory(lf.data(), lf.size(), "lf");
    const Reading expected = readsource(plain);
    ASSERT_GT(expected.entries.size(), 1000u);

    const Reading memory = readsource(QVsourcememory(cr.data(), cr.size(), "memory"));
    EXPECT_EQ(expected.entries, memory.entries);
    EXPECT_EQ(expected.counts.entrylines, memory.counts.entrylines);
    EXPECT_TRUE(cr == kept) << "the caller's bytes are changed";

    std::vector<std::pair<std::string, std::string>> files = {{"file", cr}};
#ifdef SEQIO_HAVE_ISAL
    files.emplace_back("gzip", gzipped(cr));
#endif
#ifdef SEQIO_HAVE_ZSTD
    files.emplace_back("zstd", zstded(cr));
#endif
    for (const auto &[what, bytes] : files) {
        TempFile file(bytes);
        const QVsourceoptions ahead = {1}; // read ahead whatever the processors
        const Reading got = readsource(QVsourceopenwith(file.path.c_str(), &ahead));
        EXPECT_EQ(expected.entries, got.entries) << what;
        EXPECT_EQ(expected.counts.entrylines, got.counts.entrylines) << what;
    }
}

namespace {

// FASTA entries of some hundred residues: their compressed forms span
// several of the decoder's pieces and the read-ahead ring's blocks.
const std::string &entries()
{
    static const std::string text = [] {
        std::string t;
        for (int i = 0; t.size() < 400000; ++i)
            t += ">e" + std::to_string(i) + "\n" + std::string(200 + i % 300, "ACGT"[i % 4]) + "\n";
        return t;
    }();
    return text;
}

size_t entrycount(const std::string &text)
{
    return static_cast<size_t>(std::count(text.begin(), text.end(), '>'));
}

// What a reader over path (a file, read ahead) or over a callback gave.
Reading readcompressed(const std::string &bytes, bool file)
{
    if (!file)
        return readpieces(Pieces{&bytes, 4096}, FASTA_ENTRIES, KEEP_LETTERS);
    TempFile temp(bytes);
    const QVsourceoptions ahead = {1};
    QVreader reader;
    EXPECT_EQ(1, QVreaderopenwith(&reader, temp.path.c_str(), FASTA_ENTRIES, KEEP_LETTERS, &ahead));
    Reading read = readall(&reader);
    char reason[200] = "";
    read.readerclose = QVreaderclose(&reader, reason);
    read.closereason = reason;
    return read;
}

} // namespace

// A fault right after the last complete member, frame or stream: every
// entry before it is given out, the last included, and then the read
// fails with the fault. A BGZF file without its end-of-file block is cut
// short: the read fails, the entry it stopped in lost.
TEST(CompressedFaults, EntriesBeforeAFaultComeFirst)
{
    struct Row {
        const char *what;
        std::string bytes;
        size_t entries; // given out
        long lost;
        std::string reason; // "": read whole
    };
    std::vector<Row> rows;
    const size_t all = entrycount(entries());
#ifdef SEQIO_HAVE_ISAL
    rows.push_back({"gzip", gzipped(entries()), all, 0, ""});
    rows.push_back({"gzip, trailing junk", gzipped(entries()) + "junk after it\n", all, 0,
                    "gzip data is followed by other data"});
    rows.push_back({"gzip, a member and junk", gzipped(entries()) + gzipped(">x\nAC\n") + "xyz", all + 1, 0,
                    "gzip data is followed by other data"});
    const std::string blocks = bgzf(entries());
    rows.push_back({"BGZF", blocks, all, 0, ""});
    // The blocks are 60000 bytes of text each: cut after the first three.
    std::string three;
    for (size_t at = 0, n = 0; n < 3; ++n) {
        const size_t size = static_cast<unsigned char>(blocks[at + 16]) + 256u * static_cast<unsigned char>(blocks[at + 17]) + 1;
        three += blocks.substr(at, size);
        at += size;
    }
    rows.push_back({"BGZF cut at a block boundary", three, entrycount(entries().substr(0, 180000)) - 1, 1,
                    "gzip data is cut short (BGZF data without its end-of-file block)"});
#endif
#ifdef SEQIO_HAVE_ZSTD
    rows.push_back({"zstd, trailing junk", zstded(entries()) + "junk", all, 0, "zstd data is followed by other data"});
#endif
#ifdef SEQIO_HAVE_LZMA
    rows.push_back({"xz, padding not in fours", xzed(entries()) + std::string(3, '\0'), all, 0,
                    "xz data is corrupt (stream padding is not a multiple of four bytes)"});
#endif
#ifdef SEQIO_HAVE_BZ2
    rows.push_back({"bzip2, trailing junk", bzipped(entries()) + "junk", all, 0, "bzip2 data is followed by other data"});
#endif
    if (rows.empty())
        GTEST_SKIP() << "no decoder is built";
    for (const Row &row : rows)
        for (bool file : {false, true}) {
            const std::string label = std::string(row.what) + (file ? ", a file read ahead" : ", a callback");
            const Reading got = readcompressed(row.bytes, file);
            EXPECT_EQ(row.entries, got.entries.size()) << label;
            EXPECT_EQ(row.lost, got.counts.lost) << label;
            EXPECT_EQ(!row.reason.empty(), got.failed) << label;
            EXPECT_EQ(row.reason, got.reason) << label;
            EXPECT_EQ(row.reason.empty() ? 1 : 0, got.readerclose) << label;
            if (!row.reason.empty()) {
                EXPECT_EQ(row.reason, got.closereason) << label;
            }
        }
}

#ifdef SEQIO_HAVE_ZSTD
namespace {

// zstd frames as `zstd --long=LOG` writes them from a pipe: the window of
// 2^LOG bytes in the frame header, the content size unknown.
std::string zstdlong(const std::string &text, int log)
{
    ZSTD_CCtx *context = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(context, ZSTD_c_enableLongDistanceMatching, 1);
    ZSTD_CCtx_setParameter(context, ZSTD_c_windowLog, log);
    ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
    std::string out(ZSTD_compressBound(text.size()) + 64, '\0');
    // The text given before the end is asked for: its size is not known
    // when the frame header is written.
    ZSTD_inBuffer in = {text.data(), text.size(), 0};
    ZSTD_outBuffer made = {out.data(), out.size(), 0};
    EXPECT_FALSE(ZSTD_isError(ZSTD_compressStream2(context, &made, &in, ZSTD_e_continue)));
    ZSTD_inBuffer none = {nullptr, 0, 0};
    const size_t left = ZSTD_compressStream2(context, &made, &none, ZSTD_e_end);
    ZSTD_freeCCtx(context);
    EXPECT_EQ(0u, left);
    out.resize(made.pos);
    return out;
}

// A zstd frame of one raw block holding text (less than 128 KiB), whose
// header asks for a window of 2^log bytes and declares no content size,
// made by hand: no encoder need allocate the window.
std::string zstdraw(const std::string &text, int log)
{
    std::string frame("\x28\xb5\x2f\xfd", 4);
    frame += '\0';                                   // no content size, no checksum, not one segment
    frame += static_cast<char>((log - 10) << 3);     // the window: 2^log, no mantissa
    const uint32_t block = static_cast<uint32_t>(text.size()) << 3 | 1; // raw, the last
    for (int i = 0; i < 3; ++i)
        frame += static_cast<char>(block >> (8 * i));
    return frame + text;
}

} // namespace

// Frames written with the largest windows the format has are read.
TEST(ZstdLongWindows, ReadUpToTheLargestWindow)
{
#ifdef PIRCLEAN_UNDER_ASAN
    // The sanitizer's allocator refuses a gigabyte or more
    // (tests/support/sanitizer_options.cpp): neither libzstd's encoder nor
    // its decoder can have a window of 2 GiB there.
    const std::vector<int> logs = {27, 28};
#else
    const std::vector<int> logs = {27, 28, 31};
#endif
    for (int log : logs) {
        const std::string frame = zstdlong(entries(), log);
        // libzstd's own default refuses the frames of larger windows.
        ZSTD_DStream *plain = ZSTD_createDStream();
        std::string out(1 << 20, '\0');
        ZSTD_inBuffer in = {frame.data(), frame.size(), 0};
        ZSTD_outBuffer made = {out.data(), out.size(), 0};
        EXPECT_EQ(log > 27, ZSTD_isError(ZSTD_decompressStream(plain, &made, &in)) != 0) << log;
        ZSTD_freeDStream(plain);
        const Reading got = readcompressed(frame, false);
        EXPECT_EQ(entrycount(entries()), got.entries.size()) << "--long=" << log;
        EXPECT_FALSE(got.failed) << "--long=" << log << ": " << got.reason;
    }
}

// Where the window cannot be had, the read fails saying so and naming
// --long.
TEST(ZstdLongWindows, WindowBeyondMemoryIsSaid)
{
    const std::string frame = zstdraw(entries().substr(0, 100000), 31);
    EXPECT_EXIT(
        {
            refuse_large_allocations();
            const Reading got = readcompressed(frame, false);
            const bool right = got.failed && got.error == ENOMEM && got.entries.empty() &&
                               got.reason == "zstd data needs more memory for its window than can be had (written "
                                             "with zstd --long=N, it needs 2^N bytes)";
            if (!right)
                fprintf(stderr, "failed %d, error %d, %zu entries, reason: %s\n", got.failed, got.error,
                        got.entries.size(), got.reason.c_str());
            exit(right ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}
#endif
