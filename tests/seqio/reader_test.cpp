// The reader object over byte sources: readers open at once (on one thread
// and on two) give what each gives alone, failures come back as values,
// compressed data is decoded from any source, and every message reaches
// the sink with its kind and entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <dirent.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "seqio/seqio.h"
#include "support/encoders.h"
#include "support/input_files.h"
#include "support/memory_limit.h"
#include "support/reading.h"

namespace {

// About 3 MB of PIR entries, numbered bodies included: large enough that
// a compressed file of it is read ahead on the library's thread.
const std::string &sample()
{
    static const std::string text = [] {
        std::string t;
        unsigned state = 2024;
        auto next = [&state] { return (state = state * 1103515245 + 12345) >> 16; };
        for (int entry = 0; t.size() < 3000000; entry++) {
            t += ">P1;R" + std::to_string(entry) + "\nreader sample " + std::to_string(entry) + "\n";
            const int length = 20 + static_cast<int>(next() % 4000);
            for (int i = 0; i < length; i++) {
                if (i % 10 == 0)
                    t += (i % 60 == 0 ? "\n" + std::to_string(i + 1) + " " : " ");
                t += "ACDEFGHIKLMNPQRSTVWY-."[next() % 22];
            }
            t += "*\n";
        }
        return t;
    }();
    return text;
}

// text read through a callback in pieces of step bytes.
Reading readbycallback(const std::string &text, size_t step, entryformat format, keepset keep)
{
    const Reading read = readpieces(Pieces{&text, step}, format, keep);
    EXPECT_EQ(1, read.sourceclose);
    return read;
}

// Threads of this process, from /proc.
int threadcount()
{
    int count = 0;
    if (DIR *tasks = opendir("/proc/self/task")) {
        while (dirent *entry = readdir(tasks))
            count += entry->d_name[0] != '.';
        closedir(tasks);
    }
    return count;
}

// A message as the tests below keep it: its kind, entry, lines and text.
struct Placed {
    QVmessagekind kind;
    std::string id;
    long ordinal;
    bool placed;
    unsigned long line, lastline;
    std::string text;
    bool operator==(const Placed &) const = default;
};

void keepplaced(void *context, const QVmessage *m)
{
    static_cast<std::vector<Placed> *>(context)->push_back(
        {m->kind, m->id != nullptr ? m->id : "-", m->ordinal, m->placed, m->line, m->lastline, m->text});
}

struct Told {
    std::vector<std::string> entries;
    std::vector<Placed> messages;
    QVreadercounts counts;
    entryformat format;
    bool noentries;
};

// text read to its end by a reader of format over a callback in pieces of
// step bytes, its messages kept whole.
Told readtold(const std::string &text, entryformat format, size_t step = 3)
{
    Pieces pieces{&text, step};
    QVsource *source = QVsourcecallback(givepieces, &pieces, "in");
    EXPECT_NE(nullptr, source);
    QVreader reader;
    QVreaderinit(&reader, source, format, KEEP_LETTERS);
    Told told;
    reader.sink = keepplaced;
    reader.sinkcontext = &told.messages;
    entryview view;
    while (readentry(&reader, &view) > 0)
        told.entries.push_back(describe(view));
    EXPECT_EQ(0, readentry(&reader, &view)); // and no more
    told.counts = reader.counts;
    told.format = reader.format;
    told.noentries = reader.noentries;
    QVreaderclose(&reader, nullptr);
    QVsourceclose(source, nullptr);
    return told;
}

// A UTF-8 byte-order mark at the start is skipped in every format, named
// or recognised, and told once, at line 1, with the first entry: the
// entries and the other messages are those of the input without it.
TEST(Reader, ByteOrderMarkSkippedAndTold)
{
    const struct {
        entryformat format;
        std::string text;
        bool recognised = true; // read as format when recognised, too
    } rows[] = {
        {PIR_ENTRIES, ">P1;a\ntitle\nMKV*\n>P1;b\nt\nML\n"},
        {FASTA_ENTRIES, ">a t\nMKV\n>b\nML\n"},
        {FASTQ_ENTRIES, "@r\nACGT\n+\nIIII\n"},
        {GENBANK_ENTRIES, "LOCUS       X  4 bp    DNA\nDEFINITION  d.\nACCESSION   X\nORIGIN\n        1 acgt\n//\n"},
        {EMBL_ENTRIES, "ID   X; SV 1; linear; DNA; STD; PLN; 4 BP.\nAC   X;\nDE   d\nSQ   Sequence 4 BP;\n     acgt  4\n//\n"},
        {SWISS_ENTRIES, "ID   X_HUMAN  Reviewed;  3 AA.\nAC   P1;\nDE   d\nSQ   SEQUENCE   3 AA;\n     MKV\n//\n"},
        {CLUSTAL_ENTRIES, "CLUSTAL W\n\na  MKV\nb  MKL\n"},
        {STOCKHOLM_ENTRIES, "# STOCKHOLM 1.0\na MKV\nb MKL\n//\n"},
        {MSF_ENTRIES, "PileUp\n\n MSF: 3  Type: P  Check: 0  ..\n\n Name: a  Len: 3\n Name: b  Len: 3\n\n//\n\n"
                      "a MKV\nb MKL\n"},
        {A2M_ENTRIES, ">a\nMKV\n"},
        {A3M_ENTRIES, ">a\nMKV\n"},
        {PIR_ENTRIES, ""},
        // Lines told as skipped before the first entry come after the mark.
        {PIR_ENTRIES, "note\nID   X; SV 1\n>P1;a\nt\nMKV*\n", false},
        {GENBANK_ENTRIES, "LOCUS       X  4 bp    DNA\nORIGIN\n        1 acgt\n//\n>a\nMKV\n"},
    };
    const std::string mark = "\xEF\xBB\xBF";
    for (size_t i = 0; i < std::size(rows); ++i) {
        for (entryformat format : {rows[i].format, AUTO_ENTRIES}) {
            if (format == AUTO_ENTRIES && (rows[i].format == A2M_ENTRIES || rows[i].format == A3M_ENTRIES))
                continue; // told from FASTA by name alone
            if (format == AUTO_ENTRIES && !rows[i].recognised)
                continue;
            const Told plain = readtold(rows[i].text, format);
            const Told marked = readtold(mark + rows[i].text, format);
            EXPECT_EQ(rows[i].format, marked.format) << "row " << i;
            EXPECT_EQ(plain.entries, marked.entries) << "row " << i;
            if (!rows[i].text.empty()) {
                EXPECT_FALSE(plain.entries.empty()) << "row " << i;
            }
            std::vector<Placed> expected = plain.messages;
            // Told with the first entry, or with what is said before it.
            const bool before = !expected.empty() && expected[0].ordinal == 0;
            const bool withentry = !plain.entries.empty() && !before;
            const std::string id = withentry ? plain.entries[0].substr(0, plain.entries[0].find('|')) : "-";
            expected.insert(expected.begin(),
                            {QV_BYTE_ORDER_MARK, id, withentry ? 1 : 0, true, 1, 1, "UTF-8 byte-order mark skipped"});
            EXPECT_EQ(expected, marked.messages) << "row " << i << " format " << format;
            EXPECT_EQ(plain.counts.messages + 1, marked.counts.messages) << "row " << i;
            EXPECT_EQ(plain.counts.entrylines, marked.counts.entrylines) << "row " << i;
            EXPECT_EQ(plain.counts.skippedlines, marked.counts.skippedlines) << "row " << i;
        }
    }
    // Only at the start, and only the whole mark: a part of one is a byte
    // of the first line; one further on, bytes no sequence holds.
    const Told inside = readtold(">a\nMK\n\xEF\xBB\xBF>b\nML\n", FASTA_ENTRIES);
    ASSERT_EQ(1u, inside.messages.size());
    EXPECT_EQ(QV_STRAY_BYTES, inside.messages[0].kind);
    EXPECT_EQ(1u, inside.entries.size());
    const Told part = readtold("\xEF\xBB>a\nMK\n", FASTA_ENTRIES);
    EXPECT_TRUE(part.entries.empty());
    ASSERT_EQ(1u, part.messages.size());
    EXPECT_EQ(QV_NO_ENTRIES, part.messages[0].kind);
}

// Input whose first QV_LOOKAHEAD bytes hold a NUL is no sequence file
// unless its format is named: nothing is read, and it is told at the NUL's
// line; named, it is read.
TEST(Reader, BinaryInputRefusedUnlessNamed)
{
    const std::string text = std::string("\x7f" "ELF\x02\x01\n\n>x\n\0\0title\nACGT*\n", 25);
    for (size_t step : {size_t{1}, text.size()}) {
        const Told refused = readtold(text, AUTO_ENTRIES, step);
        EXPECT_TRUE(refused.entries.empty());
        EXPECT_TRUE(refused.noentries);
        EXPECT_EQ(AUTO_ENTRIES, refused.format);
        const std::vector<Placed> said = {
            {QV_NOT_SEQUENCE, "-", 0, true, 4, 4,
             "NUL bytes: binary data, not a sequence file (--from names the format to read it as one)"}};
        EXPECT_EQ(said, refused.messages) << "step " << step;
    }
    const Told named = readtold(text, PIR_ENTRIES);
    EXPECT_EQ(1u, named.entries.size());
    EXPECT_FALSE(named.noentries);
    // A NUL past the look is not looked for.
    const std::string late = ">A\n" + std::string(QV_LOOKAHEAD, 'A') + "\n" + std::string(1, '\0') + "\n";
    const Told read = readtold(late, AUTO_ENTRIES, late.size());
    EXPECT_EQ(1u, read.entries.size());
    EXPECT_FALSE(read.noentries);
}

// Where the first entry reads as PIR's plain form and as FASTA, the format
// chosen is told with the first entry, naming the other and the entry's
// lines; an answer that is sure tells nothing.
TEST(Reader, DoubtfulFormatTold)
{
    const Told pir = readtold("; notes\n>A\nKINASE\nMKV*\n>B\nACTIN\nMKL*\n", AUTO_ENTRIES);
    EXPECT_EQ(PIR_ENTRIES, pir.format);
    EXPECT_EQ(2u, pir.entries.size());
    const std::vector<Placed> saidpir = {
        {QV_FORMAT_DOUBT, "A", 1, true, 2, 4, "read as PIR; the first entry reads as FASTA too (--from fasta)"}};
    EXPECT_EQ(saidpir, pir.messages);
    EXPECT_EQ(1, pir.counts.messages);
    const Told fasta = readtold(">p translated\nMKVL AAGHLL KKLLMMNNPP\nQQRRSSTTVV*\n", AUTO_ENTRIES);
    ASSERT_EQ(1u, fasta.entries.size());
    EXPECT_EQ("p|translated|MKVLAAGHLLKKLLMMNNPPQQRRSSTTVV|", fasta.entries[0]);
    const std::vector<Placed> saidfasta = {
        {QV_FORMAT_DOUBT, "p", 1, true, 1, 3, "read as FASTA; the first entry reads as PIR too (--from pir)"}};
    EXPECT_EQ(saidfasta, fasta.messages);
    EXPECT_TRUE(readtold(">A\nhemoglobin\nMKV*\n", AUTO_ENTRIES).messages.empty());
    EXPECT_TRUE(readtold(">A\nKINASE\nMKV*\n", PIR_ENTRIES).messages.empty());
}

TEST(Reader, CallbackPiecesGiveWhatAStreamGives)
{
    const std::string &text = sample();
    const Reading whole = readbycallback(text, text.size(), PIR_ENTRIES, KEEP_GAPS);
    ASSERT_GT(whole.entries.size(), 1000u);
    for (size_t step : {1, 7, 4096}) {
        const Reading got = readbycallback(text, step, PIR_ENTRIES, KEEP_GAPS);
        EXPECT_EQ(whole.entries, got.entries) << "step " << step;
    }
}

#ifdef SEQIO_HAVE_ZSTD
TEST(Reader, CompressedDataThroughACallback)
{
    const std::string &text = sample();
    const std::string packed = zstded(text);
    const Reading plain = readbycallback(text, text.size(), PIR_ENTRIES, KEEP_LETTERS);
    for (size_t step : {1, 5, 65536}) {
        const Reading got = readbycallback(packed, step, PIR_ENTRIES, KEEP_LETTERS);
        EXPECT_EQ(plain.entries, got.entries) << "step " << step;
    }
}

// A reader that owns its source, closed a second time, says so and frees
// nothing twice.
TEST(Reader, ClosedTwiceSaysSo)
{
    TempFile file(sample());
    QVreader reader;
    ASSERT_EQ(1, QVreaderopen(&reader, file.path.c_str(), PIR_ENTRIES, KEEP_LETTERS));
    entryview view;
    while (readentry(&reader, &view) > 0) {
    }
    char reason[200] = "";
    EXPECT_EQ(1, QVreaderclose(&reader, reason)) << reason;
    EXPECT_EQ(0, QVreaderclose(&reader, reason));
    EXPECT_STREQ(strerror(EINVAL), reason);
}

// One reader over a compressed file read ahead on the library's thread,
// one over a callback giving one byte at a time, read in turn: each gives
// what it gives alone, and a view of the first is intact after the second
// reads.
TEST(Reader, TwoReadersInTurn)
{
    const std::string &text = sample();
    TempFile file(zstded(text));
    const Reading alone = readbycallback(text, text.size(), PIR_ENTRIES, KEEP_LETTERS);
    const Reading gapsalone = readbycallback(text, text.size(), PIR_ENTRIES, KEEP_GAPS);

    QVreader first, second;
    ASSERT_EQ(1, QVreaderopen(&first, file.path.c_str(), PIR_ENTRIES, KEEP_LETTERS));
    Pieces pieces{&text, 1};
    QVsource *source = QVsourcecallback(givepieces, &pieces, "one byte at a time");
    ASSERT_NE(nullptr, source);
    QVreaderinit(&second, source, PIR_ENTRIES, KEEP_GAPS);
    Reading a, b;
    for (;;) {
        entryview one, two;
        const int gotone = readentry(&first, &one);
        const std::string before = gotone > 0 ? describe(one) : "";
        const int gottwo = readentry(&second, &two);
        if (gotone > 0) {
            EXPECT_EQ(before, describe(one)) << "entry " << a.entries.size();
            a.entries.push_back(before);
        }
        if (gottwo > 0)
            b.entries.push_back(describe(two));
        if (gotone <= 0 && gottwo <= 0)
            break;
    }
    EXPECT_EQ(alone.entries, a.entries);
    EXPECT_EQ(gapsalone.entries, b.entries);
    char reason[200];
    EXPECT_EQ(1, QVreaderclose(&first, reason)) << reason;
    QVreaderclose(&second, nullptr);
    EXPECT_EQ(1, QVsourceclose(source, nullptr));
}

TEST(Reader, TwoReadersOnTwoThreads)
{
    const std::string &text = sample();
    TempFile file(zstded(text));
    const Reading alone = readbycallback(text, text.size(), PIR_ENTRIES, KEEP_LETTERS);
    const Reading gapsalone = readbycallback(text, text.size(), PIR_ENTRIES, KEEP_GAPS);
    for (int round = 0; round < 3; ++round) {
        Reading a, b;
        std::thread one([&] {
            QVreader reader;
            ASSERT_EQ(1, QVreaderopen(&reader, file.path.c_str(), PIR_ENTRIES, KEEP_LETTERS));
            a = readall(&reader);
            QVreaderclose(&reader, nullptr);
        });
        std::thread two([&] { b = readbycallback(text, 3, PIR_ENTRIES, KEEP_GAPS); });
        one.join();
        two.join();
        EXPECT_EQ(alone.entries, a.entries) << "round " << round;
        EXPECT_EQ(gapsalone.entries, b.entries) << "round " << round;
    }
}

// A reader closed early ends its reading thread at once, also one blocked
// on a pipe whose writer never writes again.
TEST(Reader, CloseEndsAThreadBlockedOnAPipe)
{
    const int before = threadcount();
    int ends[2];
    ASSERT_EQ(0, pipe(ends));
    // More than two of the decoder's 128 KiB pieces: the reader gets its
    // first entries, and the thread then waits on the pipe for a third.
    const std::string head = zstded(sample()).substr(0, 300000);
    std::thread writer([&] {
        for (size_t at = 0; at < head.size();) {
            const ssize_t n = write(ends[1], head.data() + at, head.size() - at);
            if (n <= 0)
                break;
            at += static_cast<size_t>(n);
        }
    });
    QVsource *source = QVsourcefd(ends[0], "pipe");
    ASSERT_NE(nullptr, source);
    QVreader reader;
    QVreaderinit(&reader, source, PIR_ENTRIES, KEEP_LETTERS);
    entryview view;
    ASSERT_EQ(1, readentry(&reader, &view));
    writer.join(); // the writer has written all; the pipe stays open and empty
    QVreaderclose(&reader, nullptr);
    char reason[200];
    EXPECT_EQ(0, QVsourceclose(source, reason));
    EXPECT_STREQ("the input was not read to its end", reason);
    EXPECT_EQ(before, threadcount());
    close(ends[0]);
    close(ends[1]);
}
#endif

// Whether a plain file of 1 MiB or more is read ahead on a second thread is
// the option given at open; without one (or with 0) seqreadaheadcpus
// decides. Either way the reader gives the same entries.
TEST(Reader, ReadAheadAsAskedAtOpen)
{
    const std::string &text = sample();
    TempFile file(text);
    const Reading alone = readbycallback(text, text.size(), PIR_ENTRIES, KEEP_LETTERS);
    const QVsourceoptions always = {1}, never = {INT_MAX}, bydefault = {0};
    const struct {
        const char *what;
        const QVsourceoptions *options;
        bool descriptor; // QVsourcefdwith, else QVreaderopenwith
        int globalcpus;  // seqreadaheadcpus meanwhile
        bool ahead;
    } rows[] = {
        {"always", &always, false, INT_MAX, true},
        {"never", &never, false, 1, false},
        {"never, over a descriptor", &never, true, 1, false},
        {"always, over a descriptor", &always, true, INT_MAX, true},
        {"no options: seqreadaheadcpus", nullptr, false, INT_MAX, false},
        {"no options: seqreadaheadcpus 1", nullptr, false, 1, true},
        {"0: seqreadaheadcpus", &bydefault, false, 1, true},
    };
    const int saved = seqreadaheadcpus;
    for (const auto &row : rows) {
        seqreadaheadcpus = row.globalcpus;
        const int before = threadcount();
        QVreader reader;
        int fd = -1;
        QVsource *source = nullptr;
        if (row.descriptor) {
            fd = open(file.path.c_str(), O_RDONLY);
            ASSERT_GE(fd, 0);
            source = QVsourcefdwith(fd, "file", row.options);
            ASSERT_NE(nullptr, source) << row.what;
            QVreaderinit(&reader, source, PIR_ENTRIES, KEEP_LETTERS);
        } else {
            ASSERT_EQ(1, QVreaderopenwith(&reader, file.path.c_str(), PIR_ENTRIES, KEEP_LETTERS, row.options))
                << row.what;
        }
        entryview view;
        ASSERT_EQ(1, readentry(&reader, &view)) << row.what;
        EXPECT_EQ(before + (row.ahead ? 1 : 0), threadcount()) << row.what;
        const std::string first = describe(view);
        Reading got = readall(&reader);
        got.entries.insert(got.entries.begin(), first);
        EXPECT_EQ(alone.entries, got.entries) << row.what;
        EXPECT_EQ(1, QVreaderclose(&reader, nullptr)) << row.what;
        if (source != nullptr) {
            EXPECT_EQ(1, QVsourceclose(source, nullptr)) << row.what;
            close(fd);
        }
        EXPECT_EQ(before, threadcount()) << row.what;
    }
    seqreadaheadcpus = saved;
}

// Where entries' lines are not counted as they go, a file read in blocks
// (ahead on a second thread, which the reader borrows and gives back, or
// on the calling thread) gives every message the line that counting each
// entry in memory gives it, and each entry's line when asked, for each
// entry or now and then: a mark given up with its block is counted on the
// way. Kept, the counts add up the same. Where the counts of lines are not
// kept either, the bytes given up are counted only when a line is asked
// for, read again from the file, over a path or over a descriptor that
// stands past other bytes of its file.
TEST(Reader, LinesNotCountedAsTheyGoAreTheLinesCountedInMemory)
{
    std::string text;
    unsigned state = 91;
    auto next = [&state] { return (state = state * 1103515245 + 12345) >> 16; };
    for (int entry = 0; text.size() < 2500000; ++entry) {
        text += ">P1;E" + std::to_string(entry) + "\nt\n";
        const int lines = 1 + static_cast<int>(next() % 40);
        for (int line = 0; line < lines; ++line) {
            std::string residues(10 + next() % 60, 'A');
            if (next() % 3001 == 0)
                residues[next() % residues.size()] = '\x01'; // told, at its line
            text += residues + "\n";
        }
        if (next() % 211 != 0)
            text += "*"; // else told as missing
        text += "\n";
        if (next() % 797 == 0)
            text += "ID   X; SV 1\nDE   d\n"; // told as skipped, and lost
    }
    text += ">P1;LAST\n"; // cut off by the end before its title: lost, and told
    const std::string before = "some bytes of the file before the data\n>P1;NOT\nread\nAAA*\n";
    TempFile file(text), placed(before + text);
    struct Got {
        std::vector<unsigned long> lines;
        std::string messages;
        QVreadercounts counts;
        int threads; // after the first entry
    };
    const auto told = [](void *context, const QVmessage *m) {
        *static_cast<std::string *>(context) +=
            std::to_string(m->line) + "-" + std::to_string(m->lastline) + " " + m->text + "\n";
    };
    const auto readwith = [&](QVreader *reader, bool entrylines, bool linecounts, int askevery) {
        Got got;
        reader->sink = told;
        reader->sinkcontext = &got.messages;
        reader->entrylines = entrylines;
        reader->linecounts = linecounts;
        entryview view;
        for (long entry = 0; readentry(reader, &view) > 0; ++entry) {
            if (entry == 0)
                got.threads = threadcount();
            if (entry % askevery == 0)
                got.lines.push_back(entrylines ? view.line : QVreaderentryline(reader));
        }
        got.counts = reader->counts;
        return got;
    };
    QVsource *memory = QVsourcememory(text.data(), text.size(), "sample");
    QVreader reader;
    QVreaderinit(&reader, memory, PIR_ENTRIES, KEEP_LETTERS);
    const Got counted = readwith(&reader, true, true, 1);
    QVreaderclose(&reader, nullptr);
    QVsourceclose(memory, nullptr);
    for (const char *kind : {"unexpected byte", "Missing *", "skipped after entry", "End of file"})
        ASSERT_NE(std::string::npos, counted.messages.find(kind)) << kind;

    struct Way {
        const char *what;
        int readaheadcpus; // 1: read ahead; INT_MAX: on the calling thread
        bool descriptor;   // over a descriptor standing past `before`, else the path of a file of text alone
        bool linecounts;   // kept: the bytes are counted as they go, and the counts compared
        int askevery;
    };
    const Way ways[] = {
        {"path, read ahead, counts kept, every entry asked", 1, false, true, 1},
        {"path, read ahead, every entry asked", 1, false, false, 1},
        {"path, read ahead, every 500th entry asked", 1, false, false, 500},
        {"path, calling thread, every 300th entry asked", INT_MAX, false, false, 300},
        {"descriptor past other bytes, read ahead, every 400th entry asked", 1, true, false, 400},
        {"descriptor past other bytes, calling thread, every entry asked", INT_MAX, true, false, 1},
    };
    for (const Way &way : ways) {
        const QVsourceoptions options = {way.readaheadcpus};
        int fd = -1;
        QVsource *source = nullptr;
        if (way.descriptor) {
            fd = open(placed.path.c_str(), O_RDONLY);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(static_cast<off_t>(before.size()), lseek(fd, static_cast<off_t>(before.size()), SEEK_SET));
            source = QVsourcefdwith(fd, "sample", &options);
        } else {
            source = QVsourceopenwith(file.path.c_str(), &options);
        }
        ASSERT_NE(nullptr, source) << way.what;
        const int threads = threadcount();
        QVreaderinit(&reader, source, PIR_ENTRIES, KEEP_LETTERS);
        const Got later = readwith(&reader, false, way.linecounts, way.askevery);
        EXPECT_EQ(threads + (way.readaheadcpus == 1 ? 1 : 0), later.threads) << way.what;
        EXPECT_EQ(!way.linecounts, source->countlater) << way.what;
        QVreaderclose(&reader, nullptr);
        QVsourceclose(source, nullptr);
        if (fd >= 0)
            close(fd);
        EXPECT_EQ(counted.messages, later.messages) << way.what;
        std::vector<unsigned long> expected;
        for (size_t i = 0; i < counted.lines.size(); i += static_cast<size_t>(way.askevery))
            expected.push_back(counted.lines[i]);
        EXPECT_EQ(expected, later.lines) << way.what;
        if (way.linecounts) {
            EXPECT_EQ(counted.counts.entrylines, later.counts.entrylines) << way.what;
            EXPECT_EQ(counted.counts.skippedlines, later.counts.skippedlines) << way.what;
            EXPECT_EQ(counted.counts.lostlines, later.counts.lostlines) << way.what;
            EXPECT_EQ(static_cast<long>(std::count(text.begin(), text.end(), '\n')),
                      later.counts.entrylines + later.counts.skippedlines + later.counts.lostlines)
                << way.what;
        }
    }
}

// The failure of a callback stops the reader after the entries before it,
// with the callback's own error and reason, told to the sink.
TEST(Reader, CallbackFailureIsTheReadersError)
{
    const std::string text = ">P1;A\nfirst\nMKV*\n>P1;B\nsecond\nACDEFGH*\n";
    Pieces pieces{&text, 4, 0, text.find("CDE"), ENETDOWN, "the caller's data went away"};
    QVsource *source = QVsourcecallback(givepieces, &pieces, "net");
    ASSERT_NE(nullptr, source);
    QVreader reader;
    QVreaderinit(&reader, source, PIR_ENTRIES, KEEP_LETTERS);
    const Reading got = readall(&reader);
    EXPECT_EQ(std::vector<std::string>{"A|first|MKV|"}, got.entries);
    EXPECT_TRUE(got.failed);
    EXPECT_TRUE(got.lost);
    EXPECT_EQ(ENETDOWN, got.error);
    EXPECT_EQ("the caller's data went away", got.reason);
    EXPECT_EQ(std::to_string(QV_READ_ERROR) + " - the caller's data went away\n", got.messages);
    entryview view;
    EXPECT_EQ(0, readentry(&reader, &view)); // and reads no further
    char reason[200];
    EXPECT_EQ(0, QVreaderclose(&reader, reason));
    EXPECT_STREQ("the caller's data went away", reason);
    EXPECT_EQ(0, QVsourceclose(source, nullptr));
}

// A body that cannot grow under a memory limit is an error the reader
// returns; the process goes on.
TEST(Reader, MemoryShortIsAnError)
{
    EXPECT_EXIT(
        {
            // A header, then letters without end: the body buffer grows
            // until it cannot.
            struct Endless {
                size_t at = 0;
            } endless;
            QVsource *source = QVsourcecallback(
                [](void *context, char *into, size_t room, int *, const char **) -> long {
                    static const std::string header = ">P1;HUGE\ntitle\n";
                    Endless *e = static_cast<Endless *>(context);
                    if (e->at < header.size()) {
                        const size_t n = std::min(room, header.size() - e->at);
                        memcpy(into, header.data() + e->at, n);
                        e->at += n;
                        return static_cast<long>(n);
                    }
                    memset(into, 'A', room);
                    return static_cast<long>(room);
                },
                &endless, "endless");
            QVreader reader;
            QVreaderinit(&reader, source, PIR_ENTRIES, KEEP_LETTERS);
            reader.maxlength = QV_NOLIMIT;
#ifndef PIRCLEAN_UNDER_ASAN
            refuse_growth_beyond(64ul << 20);
#endif
            // (Under the sanitizer its allocator refuses a gigabyte or more.)
            entryview view;
            const int got = readentry(&reader, &view);
            const bool right = got == 0 && reader.failed && reader.error == ENOMEM && reader.lost;
            QVreaderclose(&reader, nullptr);
            QVsourceclose(source, nullptr);
            exit(right ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}

#ifndef PIRCLEAN_UNDER_ASAN
// Reads format from head and then line over and over, with the address
// space limited to 64 MiB beyond what the process holds; ends the process
// with status 0 when the reader failed with ENOMEM of its own, its source
// stayed sound, and the reader's close said why.
[[noreturn]] void readendlesstitle(entryformat format, const char *head, const char *line)
{
    struct Endless {
        const char *line;
        std::string pending;
        size_t at;
    } endless{line, head, 0};
    QVsource *source = QVsourcecallback(
        [](void *context, char *into, size_t room, int *, const char **) -> long {
            Endless *e = static_cast<Endless *>(context);
            size_t given = 0;
            while (given < room) {
                if (e->at == e->pending.size()) {
                    e->pending = e->line;
                    e->at = 0;
                }
                const size_t n = std::min(room - given, e->pending.size() - e->at);
                memcpy(into + given, e->pending.data() + e->at, n);
                e->at += n;
                given += n;
            }
            return static_cast<long>(given);
        },
        &endless, "endless");
    QVreader reader;
    QVreaderinit(&reader, source, format, KEEP_LETTERS);
    refuse_growth_beyond(64ul << 20);
    entryview view;
    const int got = readentry(&reader, &view);
    const bool failed = got == 0 && reader.failed && reader.error == ENOMEM && reader.ownerror == ENOMEM;
    const bool sound = source->error == 0;
    char reason[200] = "";
    const bool told = QVreaderclose(&reader, reason) == 0 && std::string(reason) == strerror(ENOMEM);
    QVsourceclose(source, nullptr);
    exit(failed && sound && told ? 0 : 3);
}
#endif

// A format's own buffer that cannot grow (a title of endless continuation
// lines) fails the reader with ENOMEM: its source stays sound, and the
// reader's close gives the reason.
TEST(Reader, FormatsOwnMemoryShortIsTheReadersFailure)
{
#ifdef PIRCLEAN_UNDER_ASAN
    GTEST_SKIP() << "the address-space limit cannot be used under the sanitizer";
#else
    EXPECT_EXIT(readendlesstitle(GENBANK_ENTRIES, "LOCUS       G1 4 bp DNA\nDEFINITION  a title\n",
                                 "            that goes on and on\n"),
                testing::ExitedWithCode(0), "")
        << "GenBank";
    EXPECT_EXIT(readendlesstitle(EMBL_ENTRIES, "ID   E1; SV 1; linear; DNA; STD; PLN; 4 BP.\nAC   E1;\n",
                                 "DE   a title that goes on\n"),
                testing::ExitedWithCode(0), "")
        << "EMBL";
#endif
}

// Every kind of message reaches the sink with the entry's identifier and
// the program's text (read under the old limits, which cut).
TEST(Reader, SinkReceivesEveryKind)
{
    struct Row {
        std::string input;
        entryformat format;
        keepset keep;
        std::string expected;
    };
    const std::vector<Row> rows = {
        {">P1;LONGIDENTIFIER123456\ntitle\nMKV*\n", PIR_ENTRIES, KEEP_LETTERS,
         std::to_string(QV_ID_CUT) + " LONGIDENTIFIER1 Identifier truncated: LONGIDENTIFIER1\n"},
        {">P1;T\n" + std::string(600, 't') + "\nMKV*\n", PIR_ENTRIES, KEEP_LETTERS,
         std::to_string(QV_TITLE_CUT) + " T Title truncated: T\n"},
        {">P1;B\ntitle\n" + std::string(8000, 'A') + "*\n", PIR_ENTRIES, KEEP_LETTERS,
         std::to_string(QV_BODY_CUT) + " B Sequence Truncated to: 8000\n"},
        {">P1;S\ntitle\n" + std::string(8000, '#') + "*\n", PIR_ENTRIES, KEEP_NONWHITE,
         std::to_string(QV_BODY_CUT) + " S Structure Truncated to: 8000\n"},
        {">P1;M\ntitle\nMKV\n>P1;N\nt\nA*\n", PIR_ENTRIES, KEEP_LETTERS,
         std::to_string(QV_MISSING_STAR) + " M Missing * in entry: M\n"},
        {">P1;E", PIR_ENTRIES, KEEP_LETTERS, std::to_string(QV_NO_TITLE) + " E End of file before title found\n"},
        {">P1;Z\ntitle\nMKV\n", PIR_ENTRIES, KEEP_LETTERS, std::to_string(QV_MISSING_STAR) + " Z Missing * in entry: Z\n"},
        {"LOCUS is no PIR\n", PIR_ENTRIES, KEEP_LETTERS, std::to_string(QV_NO_ENTRIES) + " - no sequence entries found\n"},
        {"\n \n\t\n", PIR_ENTRIES, KEEP_LETTERS, ""},
        {">F " + std::string(600, 'd') + "\nMKV\n", FASTA_ENTRIES, KEEP_LETTERS,
         std::to_string(QV_TITLE_CUT) + " F Title truncated: F\n"},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        for (size_t step : {size_t{1}, rows[i].input.size()}) {
            const Reading got = readpieces(Pieces{&rows[i].input, step}, rows[i].format, rows[i].keep,
                                           {.limits = {19, 499, 7998}, .name = "rows"});
            EXPECT_EQ(rows[i].expected, got.messages) << "row " << i << " step " << step;
        }
    }
}

// A reader keeps everything unless limited: here a body and lines far
// beyond the old limits.
TEST(Reader, NoLimitKeepsWholeEntries)
{
    const std::string id(300, 'I'), title(5000, 't'), body(100000, 'A');
    const std::string text = ">P1;" + id + "\n" + title + "\n" + body + "*\n";
    Pieces pieces{&text, 999};
    QVsource *source = QVsourcecallback(givepieces, &pieces, "big");
    QVreader reader;
    QVreaderinit(&reader, source, PIR_ENTRIES, KEEP_LETTERS);
    EXPECT_EQ(QV_NOLIMIT, reader.maxid);
    EXPECT_EQ(QV_NOLIMIT, reader.maxtitle);
    EXPECT_EQ(QV_NOLIMIT, reader.maxlength);
    const Reading got = readall(&reader);
    EXPECT_EQ(std::vector<std::string>{id + "|" + title + "|" + body + "|"}, got.entries);
    EXPECT_EQ("", got.messages);
    QVreaderclose(&reader, nullptr);
    EXPECT_EQ(1, QVsourceclose(source, nullptr));
}

// A header that lies whole in the bytes in hand is read where it lies; one
// that comes a byte at a time, line by line. Both give the same
// identifier, type code, title, cuts and messages, for PIR and FASTA
// header lines of every length around 64 bytes and around the limits, with
// ";", ">", blanks, tabs, CRs and NULs anywhere.
TEST(Reader, HeadersReadInPlaceGiveWhatLinesGive)
{
    unsigned state = 20261213;
    auto next = [&state](unsigned bound) { return (state = state * 1103515245 + 12345) / 65536 % bound; };
    const std::string odd("ab;; \t\r\0P1>", 11);
    auto line = [&](unsigned longest) {
        std::string text;
        const unsigned length = next(longest);
        while (text.size() < length)
            text += next(3) == 0 ? odd[next(static_cast<unsigned>(odd.size()))] : 'x';
        return text + (next(4) == 0 ? "\r\n" : "\n");
    };
    const Describer withtype = [](const entryview &e) {
        return describe(e, {Field::id, Field::type, Field::title, Field::body, Field::flags});
    };
    for (const entryformat format : {PIR_ENTRIES, FASTA_ENTRIES}) {
        std::string text;
        for (int entry = 0; entry < 3000; ++entry)
            text += ">" + line(80) + (format == PIR_ENTRIES ? line(90) : "") + "ACDEF*\n";
        for (const Limits limits : {Limits{}, Limits{10, 20, QV_NOLIMIT}, Limits{63, 64, QV_NOLIMIT},
                                    Limits{64, 63, QV_NOLIMIT}, Limits{1, 1, QV_NOLIMIT}}) {
            QVsource *whole = QVsourcememory(text.data(), text.size(), "pieces");
            QVreader reader;
            QVreaderinit(&reader, whole, format, KEEP_LETTERS);
            reader.maxid = limits.maxid;
            reader.maxtitle = limits.maxtitle;
            const Reading inplace = readall(&reader, withtype);
            QVreaderclose(&reader, nullptr);
            QVsourceclose(whole, nullptr);

            PiecesOptions options;
            options.limits = limits;
            options.describer = withtype;
            const Reading bylines = readpieces(Pieces{&text, 1}, format, KEEP_LETTERS, options);
            const std::string where = std::string(QVformatname(format)) + ", limits " + std::to_string(limits.maxid) +
                                      " " + std::to_string(limits.maxtitle);
            EXPECT_EQ(3000u, inplace.entries.size()) << where;
            EXPECT_EQ(bylines.entries, inplace.entries) << where;
            EXPECT_EQ(bylines.messages, inplace.messages) << where;
            EXPECT_EQ(bylines.counts.truncated, inplace.counts.truncated) << where;
        }
    }
}

// A reader's limits may change between reads (the record routines take the
// caller's buffer size each time): an identifier read in place after a
// read under a smaller limit goes into a buffer grown for it.
TEST(Reader, HeaderAfterALimitWasRaisedIsWhole)
{
    const std::string id(40, 'I');
    std::string text;
    for (int entry = 0; entry < 3; ++entry)
        text += ">P1;" + id + "\ntitle\nACDEF*\n";
    MemoryReader raised(text, PIR_ENTRIES);
    raised.reader.maxid = 1;
    entryview view;
    ASSERT_EQ(1, readentry(&raised.reader, &view));
    EXPECT_TRUE(view.idcut);
    raised.reader.maxid = QV_NOLIMIT;
    ASSERT_EQ(1, readentry(&raised.reader, &view));
    EXPECT_EQ(id, std::string(view.id, view.idlength));
    EXPECT_FALSE(view.idcut);
}

// The identifier buffer and the last identifier's trade places as entries
// are given out; a lost entry's identifier, copied into the second one,
// may grow it past the limit it was readied for. Read into again under
// that limit, it still cuts an identifier at the limit.
TEST(Reader, LimitHoldsAfterALostEntrysIdentifierGrewTheOtherBuffer)
{
    const std::string longname(40, 'L');
    const std::string text = "@r1\nA\n+\nI\n"                      // given out
                             "@" + longname + "\nACGT\n+\nII\n"     // lost: its quality is short
                             "@r3\nA\n+\nI\n"                       // given out
                             "@abcdefghij\nA\n+\nI\n";              // cut to the limit
    MemoryReader traded(text, FASTQ_ENTRIES);
    QVreader &reader = traded.reader;
    reader.maxid = 3;
    reader.maxtitle = 1;
    entryview view;
    ASSERT_EQ(1, readentry(&reader, &view));
    EXPECT_EQ("r1", std::string(view.id, view.idlength));
    reader.maxid = QV_NOLIMIT;
    reader.maxtitle = QV_NOLIMIT;
    ASSERT_EQ(1, readentry(&reader, &view));
    EXPECT_EQ("r3", std::string(view.id, view.idlength));
    reader.maxid = 3;
    reader.maxtitle = 1;
    ASSERT_EQ(1, readentry(&reader, &view));
    EXPECT_EQ("abc", std::string(view.id, view.idlength));
    EXPECT_TRUE(view.idcut);
}

// FASTA output reads back as the entry written, but for three forms that
// FASTA cannot carry: an empty identifier (">" and the title read as the
// identifier), an identifier "XX;..." (the input is taken for PIR) and a
// title that begins with a blank (the blanks fall away).
TEST(Readback, FastaFormsThatDoNotReadBack)
{
    struct Row {
        const char *id, *title;
        std::string readback; // the first entry read back, or "" for none
    };
    const Row rows[] = {
        {"P69905", "Hemoglobin alpha", "P69905|Hemoglobin alpha|MVLS|"},
        {"", "a title", "a|title|MVLS|"},
        {"P1;X", "t", ""}, // read as PIR: the body, up to no "*", is repaired
        {"ID", "  indented", "ID|indented|MVLS|"},
    };
    for (const Row &row : rows) {
        entryview entry = {};
        entry.id = row.id;
        entry.idlength = strlen(row.id);
        entry.title = row.title;
        entry.titlelength = strlen(row.title);
        entry.body = "MVLS";
        entry.bodylength = 4;
        char *written = nullptr;
        size_t size = 0;
        FILE *out = open_memstream(&written, &size);
        QVsink sink;
        QVsinkfile(&sink, out);
        QVwriteoptions options = {};
        options.format = FASTA_OUTPUT;
        options.width = -1;
        ASSERT_EQ(1, QVwriteentry(&sink, &options, &entry));
        fclose(out);
        const std::string text(written, size);
        free(written);
        QVsource *source = QVsourcememory(text.data(), text.size(), "written");
        QVreader reader;
        QVreaderinit(&reader, source, AUTO_ENTRIES, KEEP_LETTERS);
        const Reading got = readall(&reader);
        const entryformat format = reader.format;
        QVreaderclose(&reader, nullptr);
        QVsourceclose(source, nullptr);
        if (row.readback.empty()) {
            EXPECT_EQ(PIR_ENTRIES, format) << text;
        } else {
            EXPECT_EQ(FASTA_ENTRIES, format) << text;
            ASSERT_EQ(1u, got.entries.size()) << text;
            EXPECT_EQ(row.readback, got.entries[0]) << text;
            EXPECT_EQ("", got.messages) << text;
        }
    }
}

} // namespace

// A message as its stamp shows it: "ORDINAL lost|kept LINE ID", one a line.
void keepstamps(void *context, const QVmessage *m)
{
    *static_cast<std::string *>(context) += std::to_string(m->ordinal) + (m->lost ? " lost " : " kept ") +
                                            std::to_string(m->line) + " " + (m->id != nullptr ? m->id : "-") + "\n";
}

// Every message names the entry it is about by its number in the source,
// whether it was lost, and the input line where the entry (or the lines
// it tells of) begins: read whole and a byte at a time alike.
TEST(Reader, MessagesNameTheirEntrysNumberAndLine)
{
    struct Row {
        const char *what;
        entryformat format;
        std::string input;
        Limits limits;
        std::string stamps;
    } rows[] = {
        {"a PIR title cut, then an entry cut off by the end", PIR_ENTRIES,
         "junk\n>P1;a\na long title\nAC*\n\n>P1;b\nt\nGG*\n>P1;c\n", {QV_NOLIMIT, 4, QV_NOLIMIT},
         "1 kept 2 a\n3 lost 9 c\n"},
        {"a FASTA body cut after skipped lines", FASTA_ENTRIES, ";c\n>x one\nACGT\n>y\nACGTACGT\nAC\n",
         {QV_NOLIMIT, QV_NOLIMIT, 4}, "2 kept 4 y\n"},
        {"FASTQ: a record lost, then lines that are no record", FASTQ_ENTRIES,
         "@r1\nAC\n+\nII\n@r2\nACG\n@r3\nA\n+\nI\njunk\n@r4\nA\n+\nI\n", {},
         "2 lost 5 r2\n3 lost 11 r3\n"},
        {"GenBank: a record without ORIGIN between two", GENBANK_ENTRIES,
         "LOCUS       A 2 bp DNA\nORIGIN\n        1 ac\n//\nLOCUS       B 2 bp DNA\n//\n"
         "LOCUS       C 2 bp DNA\nORIGIN\n        1 gg\n",
         {}, "2 lost 5 B\n3 lost 7 C\n"},
        {"Clustal: a row missing from a block", CLUSTAL_ENTRIES,
         "CLUSTAL W\n\nr1 AC\nr2 AC\n\nr1 GG\n   *\n", {}, "2 kept 4 r2\n"},
    };
    for (const Row &row : rows) {
        for (size_t step : {row.input.size(), size_t{1}}) {
            PiecesOptions options;
            options.limits = row.limits;
            options.sink = keepstamps;
            const Reading got = readpieces(Pieces{&row.input, step}, row.format, KEEP_LETTERS, options);
            EXPECT_EQ(row.stamps, got.messages) << row.what << ", pieces of " << step;
        }
    }
}

namespace {

// Where each entry's first line begins (entryview.offset), in every format
// that has lines of its own: the byte of its header in the input, past
// text, blank lines and a byte-order mark, through pieces of every size,
// and where a GenBank or FASTQ record lost to its faults leaves its next
// header read ahead.
struct OffsetCase {
    entryformat format;
    std::string text;
    std::vector<std::string> headers; // each entry's first line, found in text in order
};

std::vector<size_t> offsetsread(const std::string &text, entryformat format, size_t step)
{
    Pieces pieces{&text, step};
    QVsource *source = QVsourcecallback(givepieces, &pieces, "in");
    QVreader reader;
    QVreaderinit(&reader, source, format, KEEP_LETTERS);
    std::vector<Placed> messages;
    reader.sink = keepplaced;
    reader.sinkcontext = &messages;
    std::vector<size_t> found;
    entryview view;
    while (readentry(&reader, &view) > 0)
        found.push_back(static_cast<size_t>(view.offset));
    QVreaderclose(&reader, nullptr);
    QVsourceclose(source, nullptr);
    return found;
}

} // namespace

TEST(Reader, EntryOffsetIsWhereItsFirstLineBegins)
{
    const std::string genbank1 = "LOCUS       A1 4 bp DNA\nDEFINITION  one.\nORIGIN\n        1 acgt\n//\n";
    const std::string genbank2 = "LOCUS       A2 2 bp DNA\nDEFINITION  two.\nORIGIN\n        1 gg\n//\n";
    const std::vector<OffsetCase> cases = {
        {PIR_ENTRIES, "free text\n>P1;a\nt\nAC*\n\n>P1;b\nt\nGG\n>DL;c\nt\nW*  \n>P1;d\nt\nY*\n",
         {">P1;a", ">P1;b", ">DL;c", ">P1;d"}},
        {PIR_ENTRIES, "\xEF\xBB\xBF>P1;a\nt\nAC*\n>P1;b\nt\nGG*\n", {">P1;a", ">P1;b"}},
        {PIR_ENTRIES, ">P1;a\r\nt\r\nAC*\r\n>P1;b\r\nt\r\nGG*\r\n", {">P1;a", ">P1;b"}},
        {FASTA_ENTRIES, ";comment\n>a x\nAC\nGT\n\n>b\nGG\n>c\n", {">a", ">b", ">c"}},
        {FASTQ_ENTRIES, "\n@r1\nACGT\n+\nIIII\n@r2\nGG\n+\n@@\n@r3\nA\n+\nI\n", {"@r1", "@r2", "@r3"}},
        // r1's quality ends at a "@" line, which is r2's header, read ahead.
        {FASTQ_ENTRIES, "@r1\nACGT\n+\nII\n@r2\nGG\n+\nII\n", {"@r2"}},
        {GENBANK_ENTRIES, "release notes\n" + genbank1 + "\n" + genbank2, {"LOCUS       A1", "LOCUS       A2"}},
        // A1 cut off by A2's LOCUS line, read ahead.
        {GENBANK_ENTRIES, "LOCUS       A1 4 bp DNA\nORIGIN\n        1 ac\n" + genbank2, {"LOCUS       A2"}},
        {EMBL_ENTRIES, "ID   X1; SV 1; linear; DNA; STD; SYN; 4 BP.\nSQ   Sequence 4 BP;\n     acgt 4\n//\n\n"
                       "ID   X2; SV 1; linear; DNA; STD; SYN; 2 BP.\nSQ   Sequence 2 BP;\n     gg 2\n//\n",
         {"ID   X1", "ID   X2"}},
        {SWISS_ENTRIES, "ID   P1_HUMAN Reviewed; 3 AA.\nSQ   SEQUENCE 3 AA;\n     MKV\n//\n"
                        "ID   P2_HUMAN Reviewed; 2 AA.\nSQ   SEQUENCE 2 AA;\n     MA\n//\n",
         {"ID   P1_HUMAN", "ID   P2_HUMAN"}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const OffsetCase &c = cases[i];
        std::vector<size_t> expected;
        for (const std::string &header : c.headers) {
            const size_t from = expected.empty() ? 0 : expected.back() + 1;
            size_t at = c.text.find(header, from);
            // A header stands at the start of a line (or of the input
            // past its mark).
            while (at != std::string::npos && at > 0 && c.text[at - 1] != '\n' && !(at == 3 && c.text[0] == '\xEF'))
                at = c.text.find(header, at + 1);
            ASSERT_NE(std::string::npos, at) << "row " << i;
            expected.push_back(at);
        }
        for (size_t step : {size_t{1}, size_t{2}, size_t{7}, c.text.size()})
            EXPECT_EQ(expected, offsetsread(c.text, c.format, step)) << "row " << i << ", pieces of " << step;
    }
}

// The offsets count the decoded text of compressed input.
TEST(Reader, EntryOffsetCountsTheDecodedText)
{
    const std::string text = sample();
    std::vector<size_t> expected;
    for (size_t at = text.find('>'); at != std::string::npos; at = text.find("\n>", at + 1) == std::string::npos
                                                                          ? std::string::npos
                                                                          : text.find("\n>", at + 1) + 1)
        expected.push_back(at);
    const std::string packed = gzipped(text);
    EXPECT_EQ(expected, offsetsread(packed, PIR_ENTRIES, 65536));
}
