#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "seqio/seqio.h"

namespace {

// An entry as a reader hands it out, over strings the row keeps: the body
// stands behind a blank, as in a reader's buffer.
struct heldentry {
    std::string id, title, body;
    entryview view = {};

    heldentry(std::string id_, std::string title_, const std::string &residues, const char *type)
        : id(std::move(id_)), title(std::move(title_)), body(" " + residues)
    {
        view.id = id.c_str();
        view.idlength = id.size();
        view.title = title.c_str();
        view.titlelength = title.size();
        view.body = body.c_str() + 1;
        view.bodylength = residues.size();
        snprintf(view.type, sizeof view.type, "%s", type);
    }
    heldentry(const heldentry &) = delete;
};

bool appendto(void *context, const char *bytes, size_t n, int *)
{
    static_cast<std::string *>(context)->append(bytes, n);
    return true;
}

QVwriteoptions pir(int width = -1)
{
    QVwriteoptions options = {};
    options.format = PIR_OUTPUT;
    options.width = width;
    return options;
}

QVwriteoptions fasta(int width = -1)
{
    QVwriteoptions options = {};
    options.format = FASTA_OUTPUT;
    options.width = width;
    return options;
}

// FASTQ with a constant quality for entries without one.
QVwriteoptions fastq(char quality, int width = -1)
{
    QVwriteoptions options = {};
    options.format = FASTQ_OUTPUT;
    options.width = width;
    options.quality = quality;
    return options;
}

QVwriteoptions with(QVwriteoptions options, bool keeptype, const char *type, bool modeller)
{
    options.keeptype = keeptype;
    options.type = type;
    options.modeller = modeller;
    return options;
}

const std::string seven = "MKVLAAG";
const std::string long130 = std::string(60, 'A') + std::string(60, 'C') + std::string(10, 'G');
const std::string nulintitle("ab\0cd", 5);
const std::string nulfirst("\0x", 2);

struct row {
    QVwriteoptions options;
    std::string title;
    std::string residues;
    const char *type; // the entry's own type code
    std::string expected;
};

const std::vector<row> &rows()
{
    static const std::vector<row> table = {
        // PIR and its line widths: "*" right after the last residue.
        {pir(), "a title", seven, "", ">P1;abc1\na title\nMKVLAAG*\n"},
        {pir(0), "a title", seven, "", ">P1;abc1\na title\nMKVLAAG*\n"},
        {pir(1), "t", seven, "", ">P1;abc1\nt\nM\nK\nV\nL\nA\nA\nG*\n"},
        {pir(3), "t", seven, "", ">P1;abc1\nt\nMKV\nLAA\nG*\n"},
        {pir(3), "t", "MKVLAA", "", ">P1;abc1\nt\nMKV\nLAA*\n"},
        {pir(60), "t", seven, "", ">P1;abc1\nt\nMKVLAAG*\n"},
        {pir(60), "t", long130, "", ">P1;abc1\nt\n" + long130.substr(0, 60) + "\n" + long130.substr(60, 60) + "\n" +
                                        long130.substr(120) + "*\n"},
        {pir(), "t", "", "", ">P1;abc1\nt\n*\n"},
        {pir(3), "t", "", "", ">P1;abc1\nt\n*\n"},
        // Type codes: the options' own, else the entry's with keeptype, else P1.
        {pir(), "t", "AC", "DL", ">P1;abc1\nt\nAC*\n"},
        {with(pir(), true, nullptr, false), "t", "AC", "DL", ">DL;abc1\nt\nAC*\n"},
        {with(pir(), true, nullptr, false), "t", "AC", "", ">P1;abc1\nt\nAC*\n"},
        {with(pir(), true, "F1", false), "t", "AC", "DL", ">F1;abc1\nt\nAC*\n"},
        {with(pir(), false, "X", false), "t", "AC", "", ">X;abc1\nt\nAC*\n"},
        {with(pir(), false, "", false), "t", "AC", "", ">P1;abc1\nt\nAC*\n"},
        // MODELLER titles: every other title becomes the target line.
        {with(pir(), false, nullptr, true), "a title", "AC", "", ">P1;abc1\nsequence:abc1:::::::0.00: 0.00\nAC*\n"},
        {with(pir(), false, nullptr, true), "", "AC", "", ">P1;abc1\nsequence:abc1:::::::0.00: 0.00\nAC*\n"},
        {with(pir(), false, nullptr, true), "sequence:x:::::::0.00: 0.00", "AC", "",
         ">P1;abc1\nsequence:x:::::::0.00: 0.00\nAC*\n"},
        {with(pir(), false, nullptr, true), "structure:1abc:1:A", "AC", "", ">P1;abc1\nstructure:1abc:1:A\nAC*\n"},
        {with(pir(), false, nullptr, true), "structureX:1abc:1:A", "AC", "", ">P1;abc1\nstructureX:1abc:1:A\nAC*\n"},
        {with(pir(), false, nullptr, true), "structureN:x", "AC", "", ">P1;abc1\nstructureN:x\nAC*\n"},
        {with(pir(), false, nullptr, true), "structureM:x", "AC", "", ">P1;abc1\nstructureM:x\nAC*\n"},
        {with(pir(), false, nullptr, true), "structureQ:x", "AC", "", ">P1;abc1\nsequence:abc1:::::::0.00: 0.00\nAC*\n"},
        {with(pir(), false, nullptr, true), "structure", "AC", "", ">P1;abc1\nsequence:abc1:::::::0.00: 0.00\nAC*\n"},
        {with(pir(), false, nullptr, true), "Sequence:x", "AC", "", ">P1;abc1\nsequence:abc1:::::::0.00: 0.00\nAC*\n"},
        // A title is written up to a NUL.
        {pir(), nulintitle, "AC", "", ">P1;abc1\nab\nAC*\n"},
        // FASTA: the title after a blank only when there is one; 60 residues
        // a line unless asked; no sequence line for an empty body.
        {fasta(), "a title", seven, "", ">abc1 a title\nMKVLAAG\n"},
        {fasta(), "", seven, "", ">abc1\nMKVLAAG\n"},
        {fasta(), nulfirst, seven, "", ">abc1\nMKVLAAG\n"},
        {fasta(), "t", long130, "",
         ">abc1 t\n" + long130.substr(0, 60) + "\n" + long130.substr(60, 60) + "\n" + long130.substr(120) + "\n"},
        {fasta(-7), "t", long130, "",
         ">abc1 t\n" + long130.substr(0, 60) + "\n" + long130.substr(60, 60) + "\n" + long130.substr(120) + "\n"},
        {fasta(0), "t", long130, "", ">abc1 t\n" + long130 + "\n"},
        {fasta(3), "t", "MKVLAA", "", ">abc1 t\nMKV\nLAA\n"},
        {fasta(3), "t", seven, "", ">abc1 t\nMKV\nLAA\nG\n"},
        {fasta(), "a title", "", "", ">abc1 a title\n"},
        {fasta(), "", "", "", ">abc1\n"},
        {with(fasta(), true, "F1", false), "t", "AC", "DL", ">abc1 t\nAC\n"},
        {with(fasta(), false, nullptr, true), "a title", "AC", "", ">abc1 sequence:abc1:::::::0.00: 0.00\nAC\n"},
        {with(fasta(), false, nullptr, true), "", "AC", "", ">abc1 sequence:abc1:::::::0.00: 0.00\nAC\n"},
        {with(fasta(), false, nullptr, true), "structureX:1abc", "AC", "", ">abc1 structureX:1abc\nAC\n"},
        // FASTQ: one line a sequence whatever the width, "+" alone, the
        // constant quality for an entry without one.
        {fastq('I'), "a title", seven, "", "@abc1 a title\nMKVLAAG\n+\nIIIIIII\n"},
        {fastq('#', 3), "", seven, "DL", "@abc1\nMKVLAAG\n+\n#######\n"},
        {fastq('I'), "t", "", "", "@abc1 t\n\n+\n\n"},
        {fastq('5'), "t", std::string(300, 'A'), "", "@abc1 t\n" + std::string(300, 'A') + "\n+\n" + std::string(300, '5') + "\n"},
        {with(fastq('I'), false, nullptr, true), "a title", "AC", "", "@abc1 sequence:abc1:::::::0.00: 0.00\nAC\n+\nII\n"},
    };
    return table;
}

// Every row written through one sink, in turn.
void writeall(QVsink *sink)
{
    for (size_t i = 0; i < rows().size(); ++i) {
        const row &r = rows()[i];
        heldentry entry("abc1", r.title, r.residues, r.type);
        EXPECT_EQ(1, QVwriteentry(sink, &r.options, &entry.view)) << "row " << i;
    }
}

TEST(QVwriteentry, WritesEveryOptionExactly)
{
    for (size_t i = 0; i < rows().size(); ++i) {
        const row &r = rows()[i];
        heldentry entry("abc1", r.title, r.residues, r.type);
        std::string written;
        QVsink sink;
        QVsinkfunction(&sink, appendto, &written);
        EXPECT_EQ(1, QVwriteentry(&sink, &r.options, &entry.view)) << "row " << i;
        EXPECT_EQ(0, sink.error) << "row " << i;
        EXPECT_EQ(r.expected, written) << "row " << i;
    }
}

// Identifiers and titles of every length up to past 64 bytes, of distinct
// bytes, are written whole; a title up to a NUL wherever it stands, through
// a function sink and through a stream's buffer, in PIR and FASTA.
TEST(QVwriteentry, WritesShortPiecesWholeAndTitlesUpToANul)
{
    auto text = [](size_t n, char first) {
        std::string t;
        for (size_t i = 0; i < n; ++i)
            t += static_cast<char>(first + i % 40);
        return t;
    };
    for (const bool aspir : {true, false}) {
        const QVwriteoptions options = aspir ? pir() : fasta();
        for (size_t n = 0; n <= 70; ++n) {
            for (size_t nul = 0; nul <= n; ++nul) {
                std::string title = text(n, 'A');
                if (nul < n)
                    title[nul] = '\0';
                heldentry entry(text(n, '0'), title, seven, "");
                const std::string shown = title.substr(0, title.find('\0'));
                const std::string expected =
                    aspir ? ">P1;" + entry.id + "\n" + shown + "\n" + seven + "*\n"
                          : ">" + entry.id + (shown.empty() ? "" : " " + shown) + "\n" + seven + "\n";
                std::string written;
                QVsink sink;
                QVsinkfunction(&sink, appendto, &written);
                EXPECT_EQ(1, QVwriteentry(&sink, &options, &entry.view));
                EXPECT_EQ(expected, written) << "length " << n << ", NUL at " << nul;

                char *streamed = nullptr;
                size_t size = 0;
                FILE *out = open_memstream(&streamed, &size);
                ASSERT_NE(nullptr, out);
                QVsinkfile(&sink, out);
                EXPECT_EQ(1, QVwriteentry(&sink, &options, &entry.view));
                fclose(out);
                EXPECT_EQ(expected, std::string(streamed, size)) << "length " << n << ", NUL at " << nul;
                free(streamed);
            }
        }
    }
}

// A sink with a buffer of its own, of room bytes, that a writer puts bytes
// into straight; guard bytes after it show a write past the room.
struct roomsink {
    std::vector<char> buffer;
    size_t room;
    std::string taken;
    size_t largestput = 0;
};

char *roomof(void *context, size_t *size)
{
    roomsink *sink = static_cast<roomsink *>(context);
    *size = sink->room;
    return sink->buffer.data();
}

void putinroom(void *context, size_t n)
{
    roomsink *sink = static_cast<roomsink *>(context);
    sink->taken.append(sink->buffer.data(), n);
    sink->largestput = std::max(sink->largestput, n);
}

// What does not fit the room goes through the sink's function.
bool writepastroom(void *context, const char *bytes, size_t n, int *)
{
    static_cast<roomsink *>(context)->taken.append(bytes, n);
    return true;
}

// An entry whose output just fits the room a sink has, or just misses it,
// is written whole at every width and nothing lands past the room: the
// bytes an entry needs are counted to the byte.
TEST(QVwriteentry, EntriesAroundTheSinksRoomAreWrittenWhole)
{
    // The body in lines of width residues (0: one line), the last closed
    // by last; an empty body writes last only when it is "*\n".
    auto lines = [](const std::string &body, size_t width, const std::string &last) {
        if (body.empty())
            return last == "*\n" ? last : std::string();
        const size_t step = width > 0 ? width : body.size();
        std::string text;
        for (size_t at = 0; at < body.size(); at += step)
            text += body.substr(at, step) + (at + step < body.size() ? "\n" : last);
        return text;
    };
    const char *const titles[] = {"a title", ""};
    for (const size_t length : {0, 1, 59, 60, 61, 130, 300})
        for (const int width : {0, 1, 7, 60})
            for (const char *title : titles)
                for (const bool pirout : {true, false}) {
                    std::string residues(length, 'A');
                    for (size_t i = 0; i < length; ++i)
                        residues[i] = "ACDEFGHIKLMNPQRSTVWY"[i % 20];
                    const std::string expected =
                        pirout ? ">P1;abc1\n" + std::string(title) + "\n" + lines(residues, width, "*\n")
                               : ">abc1" + (*title != '\0' ? " " + std::string(title) : "") + "\n" +
                                     lines(residues, width, "\n");
                    const QVwriteoptions options = pirout ? pir(width) : fasta(width);
                    heldentry entry("abc1", title, residues, "");
                    for (size_t room = expected.size() - 2; room <= expected.size() + 2; ++room) {
                        roomsink state;
                        state.room = room;
                        state.buffer.assign(room + 64, '#');
                        QVsink sink;
                        QVsinkfunction(&sink, writepastroom, &state);
                        sink.room = roomof;
                        sink.put = putinroom;
                        EXPECT_EQ(1, QVwriteentry(&sink, &options, &entry.view));
                        const std::string where = (pirout ? "PIR" : "FASTA") + std::string(", width ") +
                                                  std::to_string(width) + ", " + std::to_string(length) +
                                                  " residues, room " + std::to_string(room);
                        EXPECT_EQ(expected, state.taken) << where;
                        EXPECT_LE(state.largestput, room) << where;
                        EXPECT_EQ(std::string(64, '#'), std::string(state.buffer.data() + room, 64)) << where;
                    }
                }
}

// A sink that takes limit bytes, then fails with ENOSPC; it counts the
// calls that come after its failure.
struct limitedsink {
    std::string taken;
    size_t limit;
    bool failed = false;
    int callsafterfailure = 0;
};

bool writelimited(void *context, const char *bytes, size_t n, int *error)
{
    limitedsink *sink = static_cast<limitedsink *>(context);
    if (sink->failed) {
        ++sink->callsafterfailure;
        *error = ENOSPC;
        return false;
    }
    const size_t room = sink->limit - sink->taken.size();
    if (n > room) {
        sink->taken.append(bytes, room);
        sink->failed = true;
        *error = ENOSPC;
        return false;
    }
    sink->taken.append(bytes, n);
    return true;
}

TEST(QVwriteentry, StopsAtTheSinksFailure)
{
    // An entry the writer hands over in several calls, every piece written:
    // lines gathered, lines larger than all it gathers, titles and the
    // MODELLER line in both formats.
    const QVwriteoptions optionsets[] = {with(pir(), false, "DL", true), with(fasta(700), false, nullptr, true),
                                         pir(60), fasta(4097)};
    std::string residues(5000, 'A');
    for (size_t i = 0; i < residues.size(); ++i)
        residues[i] = "ACDEFGHIKLMNPQRSTVWY"[i % 20];
    heldentry entry("abc1", "a title", residues, "");
    for (const QVwriteoptions &options : optionsets) {
        std::string whole;
        QVsink full;
        QVsinkfunction(&full, appendto, &whole);
        ASSERT_EQ(1, QVwriteentry(&full, &options, &entry.view));
        for (size_t limit = 0; limit <= whole.size(); ++limit) {
            limitedsink state;
            state.limit = limit;
            QVsink sink;
            QVsinkfunction(&sink, writelimited, &state);
            const int expected = limit == whole.size() ? 1 : 0;
            ASSERT_EQ(expected, QVwriteentry(&sink, &options, &entry.view)) << "limit " << limit;
            ASSERT_EQ(expected == 1 ? 0 : ENOSPC, sink.error) << "limit " << limit;
            ASSERT_TRUE(whole.compare(0, limit, state.taken) == 0 && state.taken.size() == limit) << "limit " << limit;
            ASSERT_EQ(0, state.callsafterfailure) << "limit " << limit;
            if (expected == 0) {
                // The failed sink is not written again.
                EXPECT_EQ(0, QVwriteentry(&sink, &options, &entry.view));
                EXPECT_EQ(ENOSPC, sink.error);
                ASSERT_EQ(0, state.callsafterfailure) << "limit " << limit;
            }
        }
    }
}

bool failsilently(void *, const char *, size_t, int *)
{
    return false;
}

TEST(QVwriteentry, FailureWithoutReasonIsEIO)
{
    heldentry entry("abc1", "t", "AC", "");
    QVsink sink;
    QVsinkfunction(&sink, failsilently, nullptr);
    const QVwriteoptions options = pir();
    EXPECT_EQ(0, QVwriteentry(&sink, &options, &entry.view));
    EXPECT_EQ(EIO, sink.error);
}

TEST(QVwriteentry, UnknownFormatWritesNothing)
{
    heldentry entry("abc1", "t", "AC", "");
    std::string written;
    QVsink sink;
    QVsinkfunction(&sink, appendto, &written);
    QVwriteoptions options = pir();
    options.format = OUTPUTFORMAT_COUNT;
    EXPECT_EQ(0, QVwriteentry(&sink, &options, &entry.view));
    EXPECT_EQ(EINVAL, sink.error);
    EXPECT_EQ("", written);
}

// An entry's own quality is written as it is; without one (or with one of
// another length than the body) and without a constant, the entry is
// refused: nothing written, EINVAL.
TEST(QVwriteentry, FastqWritesTheEntrysQualityOrRefusesIt)
{
    struct {
        const char *qual;
        size_t quallength;
        char constant;
        int written;
        std::string expected;
    } rows[] = {
        {"!#%'", 4, '\0', 1, "@abc1 t\nMKVL\n+\n!#%'\n"},
        {"!#%'", 4, 'I', 1, "@abc1 t\nMKVL\n+\n!#%'\n"},
        {nullptr, 0, '\0', 0, ""},
        {"!#%", 3, '\0', 0, ""},
        {"!#%", 3, 'I', 1, "@abc1 t\nMKVL\n+\nIIII\n"},
    };
    for (const auto &r : rows) {
        heldentry entry("abc1", "t", "MKVL", "");
        entry.view.qual = r.qual;
        entry.view.quallength = r.quallength;
        std::string written;
        QVsink sink;
        QVsinkfunction(&sink, appendto, &written);
        const QVwriteoptions options = fastq(r.constant);
        EXPECT_EQ(r.written, QVwriteentry(&sink, &options, &entry.view)) << r.expected;
        EXPECT_EQ(r.written == 1 ? 0 : EINVAL, sink.error) << r.expected;
        EXPECT_EQ(r.expected, written);
    }
}

// A message as "KIND ID LINE PLACED TEXT", one a line.
void keeptold(void *context, const QVmessage *m)
{
    *static_cast<std::string *>(context) += std::to_string(m->kind) + " " + m->id + " " + std::to_string(m->line) +
                                            (m->placed ? " placed " : " unplaced ") + m->text + "\n";
}

// MODELLER's line separates its fields with ":": an identifier's ":" is
// written "_" in the code field, and told once per entry through the
// options' sink, with the entry's line where it has one. The identifier
// line itself stays as it is.
TEST(QVwriteentry, ModellerCodeFieldHoldsNoColon)
{
    const std::string told = std::to_string(QV_MODELLER_CODE);
    struct {
        QVwriteoptions options;
        const char *id;
        unsigned long line;
        std::string expected, messages;
    } rows[] = {
        {with(pir(), false, nullptr, true), "HLA:HLA00489", 7,
         ">P1;HLA:HLA00489\nsequence:HLA_HLA00489:::::::0.00: 0.00\nAC*\n",
         told + " HLA:HLA00489 7 placed \":\" written as \"_\" in the MODELLER line: HLA:HLA00489\n"},
        {with(pir(), false, nullptr, true), ":a::b:", 0, ">P1;:a::b:\nsequence:_a__b_:::::::0.00: 0.00\nAC*\n",
         told + " :a::b: 0 unplaced \":\" written as \"_\" in the MODELLER line: :a::b:\n"},
        {with(fasta(), false, nullptr, true), "r:1", 2, ">r:1 sequence:r_1:::::::0.00: 0.00\nAC\n",
         told + " r:1 2 placed \":\" written as \"_\" in the MODELLER line: r:1\n"},
        {with(pir(), false, nullptr, true), "plain", 3, ">P1;plain\nsequence:plain:::::::0.00: 0.00\nAC*\n", ""},
        {pir(), "no:modeller", 3, ">P1;no:modeller\na title\nAC*\n", ""},
    };
    for (auto &row : rows) {
        heldentry entry(row.id, "a title", "AC", "");
        entry.view.line = row.line;
        std::string written, messages;
        QVsink sink;
        QVsinkfunction(&sink, appendto, &written);
        row.options.sink = keeptold;
        row.options.sinkcontext = &messages;
        EXPECT_EQ(1, QVwriteentry(&sink, &row.options, &entry.view)) << row.id;
        EXPECT_EQ(row.expected, written) << row.id;
        EXPECT_EQ(row.messages, messages) << row.id;
    }
}

TEST(IsModellerLine, KnowsTheRecordKinds)
{
    struct modellercase {
        const char *title;
        bool modeller;
    };
    const modellercase cases[] = {
        {"sequence:", true},    {"sequence:a:b", true},  {"structure:", true},  {"structureX:1abc", true},
        {"structureN:", true},  {"structureM:", true},   {"structureQ:", false}, {"structureXX:", false},
        {"structure", false},   {"sequence", false},     {"Sequence:", false},  {" sequence:", false},
        {"", false},
    };
    for (const modellercase &c : cases)
        EXPECT_EQ(c.modeller, ismodellerline(c.title)) << c.title;
}

// All rows through the function sink, as the stream must hold them.
std::string expectedall()
{
    std::string all;
    QVsink sink;
    QVsinkfunction(&sink, appendto, &all);
    writeall(&sink);
    return all;
}

TEST(QVsinkfile, WritesTheFunctionSinksBytes)
{
    char *bytes = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&bytes, &size);
    ASSERT_NE(nullptr, out);
    QVsink sink;
    QVsinkfile(&sink, out);
    writeall(&sink);
    EXPECT_EQ(0, sink.error);
    ASSERT_EQ(0, fclose(out));
    EXPECT_EQ(expectedall(), std::string(bytes, size));
    free(bytes);
}

// Streams whose buffers take some pieces whole and not others, and streams
// that keep their own rules (no buffer, line buffering).
TEST(QVsinkfile, WritesEveryBufferingAlike)
{
    struct buffering {
        int mode;
        size_t size;
    };
    const buffering cases[] = {{_IONBF, 0}, {_IOLBF, 64}, {_IOFBF, 1}, {_IOFBF, 5}, {_IOFBF, 64}, {_IOFBF, BUFSIZ}};
    const std::string expected = expectedall();
    for (const buffering &c : cases) {
        FILE *out = tmpfile();
        ASSERT_NE(nullptr, out);
        std::vector<char> buffer(c.size + 1);
        ASSERT_EQ(0, setvbuf(out, c.mode == _IONBF ? nullptr : buffer.data(), c.mode, c.size));
        QVsink sink;
        QVsinkfile(&sink, out);
        writeall(&sink);
        EXPECT_EQ(0, sink.error) << "mode " << c.mode << " size " << c.size;
        ASSERT_EQ(0, fflush(out));
        rewind(out);
        std::string written;
        char chunk[4096];
        for (size_t n; (n = fread(chunk, 1, sizeof chunk, out)) > 0;)
            written.append(chunk, n);
        EXPECT_EQ(expected, written) << "mode " << c.mode << " size " << c.size;
        fclose(out);
    }
}

FILE *openfull(char *buffer, size_t size)
{
    FILE *out = fopen("/dev/full", "w");
    if (out != nullptr)
        setvbuf(out, buffer, _IOFBF, size);
    return out;
}

TEST(QVsinkfile, ReportsAWriteError)
{
    char buffer[16];
    FILE *out = openfull(buffer, sizeof buffer);
    if (out == nullptr)
        GTEST_SKIP() << "no /dev/full";
    heldentry entry("abc1", "a title longer than the buffer", "MKVLAAG", "");
    const QVwriteoptions options = pir();
    QVsink sink;
    QVsinkfile(&sink, out);
    EXPECT_EQ(0, QVwriteentry(&sink, &options, &entry.view));
    EXPECT_EQ(ENOSPC, sink.error);
    fclose(out);
}

TEST(QVsinkfile, StreamThatFailedTakesNothingMore)
{
    char buffer[256];
    FILE *out = openfull(buffer, sizeof buffer);
    if (out == nullptr)
        GTEST_SKIP() << "no /dev/full";
    heldentry entry("abc1", "t", "MKVLAAG", "");
    const QVwriteoptions options = pir();
    QVsink sink;
    QVsinkfile(&sink, out);
    // The entry fits the buffer; the flush fails and empties it, so only
    // the stream's error flag tells that the next entry would be lost.
    EXPECT_EQ(1, QVwriteentry(&sink, &options, &entry.view));
    EXPECT_EQ(EOF, fflush(out));
    errno = 0;
    EXPECT_EQ(0, QVwriteentry(&sink, &options, &entry.view));
    EXPECT_EQ(EIO, sink.error);
    fclose(out);
}

} // namespace
