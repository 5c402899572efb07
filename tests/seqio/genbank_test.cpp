// The GenBank reader: identifiers, titles, bodies and type codes of
// GenBank and GenPept records, the records it cannot use told and passed
// over, limits, and the program's output and status over such input.
// Every input is read from a callback in pieces of 1 and 7 bytes and
// whole: a line, a keyword or a position number split between pieces reads
// as any other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "filter/filter.h"
#include "seqio/seqio.h"
#include "support/memory_limit.h"
#include "support/reading.h"
#include "support/sanitizer.h"

namespace {

// An entry as "ID|TITLE|BODY|TYPE|flags".
std::string describerecord(const entryview &e)
{
    return describe(e, {Field::id, Field::title, Field::body, Field::type, Field::flags});
}

// text read in pieces of step bytes.
Reading readgenbank(const std::string &text, size_t step, keepset keep = KEEP_LETTERS, const Limits &limits = {})
{
    return readpieces(Pieces{&text, step}, GENBANK_ENTRIES, keep, {.limits = limits, .describer = describerecord});
}

// A GenBank record as the databases write it: a header with a
// two-line DEFINITION, a FEATURES table, and an ORIGIN section of
// numbered lines.
const std::string u49845 = "LOCUS       SCU49845                 130 bp    DNA     linear   PLN 23-MAR-2010\n"
                           "DEFINITION  Saccharomyces cerevisiae TCP1-beta gene, partial cds; and Axl2p\n"
                           "            (AXL2) genes, complete cds.\n"
                           "ACCESSION   U49845\n"
                           "VERSION     U49845.1  GI:1293613\n"
                           "KEYWORDS    .\n"
                           "SOURCE      Saccharomyces cerevisiae (baker's yeast)\n"
                           "  ORGANISM  Saccharomyces cerevisiae\n"
                           "            Eukaryota; Fungi; Ascomycota.\n"
                           "REFERENCE   1  (bases 1 to 130)\n"
                           "  AUTHORS   Roemer,T., Madden,K., Chang,J. and Snyder,M.\n"
                           "  TITLE     Selection of axial growth sites in yeast\n"
                           "FEATURES             Location/Qualifiers\n"
                           "     source          1..130\n"
                           "                     /organism=\"Saccharomyces cerevisiae\"\n"
                           "     CDS             <1..>130\n"
                           "                     /translation=\"SSIYNGISTSGLDLNNGTIADMRQLGIVESYKLKRAVVSSASEA\n"
                           "                     AEVLLRVDNIIRARPRTANRQHM\"\n"
                           "ORIGIN      \n"
                           "        1 gatcctccat atacaacggt atctccacct caggtttaga tctcaacaac ggaaccattg\n"
                           "       61 ccgacatgag acagttaggt atcgtcgaga gttacaagct aaaacgagca gtagtcagct\n"
                           "      121 ctgcatctga\n"
                           "//\n";
const std::string u49845body =
    "gatcctccatatacaacggtatctccacctcaggtttagatctcaacaacggaaccattgccgacatgagacagttaggtatcgtcgagagttacaagctaaaacgagcagtag"
    "tcagctctgcatctga";
const std::string u49845title =
    "Saccharomyces cerevisiae TCP1-beta gene, partial cds; and Axl2p (AXL2) genes, complete cds.";
const std::string u49845entry = "U49845.1|" + u49845title + "|" + u49845body + "|DL|";

// A small record: LOCUS line, header lines and sequence lines given.
std::string record(const std::string &locus, const std::string &header, const std::string &sequence)
{
    return "LOCUS       " + locus + "\n" + header + "ORIGIN\n" + sequence + "//\n";
}

std::string crlf(const std::string &text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

struct Row {
    std::string input;
    std::vector<std::string> entries;
    std::string messages = "";
    long lost = 0;
    bool endedinside = false;
};

void checkrows(const std::vector<Row> &rows, keepset keep = KEEP_LETTERS)
{
    for (size_t i = 0; i < rows.size(); ++i)
        for (size_t step : {size_t{1}, size_t{7}, rows[i].input.size() + 1}) {
            const Reading got = readgenbank(rows[i].input, step, keep);
            EXPECT_EQ(rows[i].entries, got.entries) << "row " << i << " step " << step;
            EXPECT_EQ(rows[i].messages, got.messages) << "row " << i << " step " << step;
            EXPECT_EQ(rows[i].lost, got.counts.lost) << "row " << i << " step " << step;
            EXPECT_EQ(rows[i].endedinside, got.lost) << "row " << i << " step " << step;
            EXPECT_FALSE(got.failed) << "row " << i << " step " << step;
        }
}

TEST(GenbankReader, Records)
{
    const std::string numbered = "        1 acgtACGTac gt\n";
    const std::vector<Row> rows = {
        // The position numbers and blanks are layout: nothing is dropped.
        {u49845, {u49845entry}},
        {u49845 + u49845, {u49845entry, u49845entry}},
        {crlf(u49845 + u49845), {u49845entry, u49845entry}},
        // A release file's header before the first LOCUS line, blank
        // lines between records.
        {"GBVRL1.SEQ          Genetic Sequence Data Bank\n"
         "                          February 15 2007\n\n"
         "                NCBI-GenBank Flat File Release 158.0\n\n" +
             u49845 + "\n\n" + u49845,
         {u49845entry, u49845entry}},
        // The identifier: VERSION, else the first ACCESSION, else the
        // LOCUS name; a VERSION line without a word names none.
        {record("X1 12 bp DNA", "ACCESSION   AB1 AB2\nVERSION\n", numbered), {"AB1||acgtACGTacgt|DL|"}},
        {record("X1 12 bp DNA", "ACCESSION   AB1 AB2\n            AB3\n", numbered), {"AB1||acgtACGTacgt|DL|"}},
        {record("X1 12 bp DNA", "VERSION     AB1.2\nACCESSION   AB1\n", numbered), {"AB1.2||acgtACGTacgt|DL|"}},
        {record("X1 12 bp DNA", "DEFINITION  one\n", numbered), {"X1|one|acgtACGTacgt|DL|"}},
        // An identifier ends at any white space or a NUL.
        {record("X1 12 bp DNA", std::string("ACCESSION   AB\0C\n", 17), numbered), {"AB||acgtACGTacgt|DL|"}},
        {record("X1 12 bp DNA", "VERSION     AB1.1\rGI:1\n", numbered), {"AB1.1||acgtACGTacgt|DL|"}},
        // Only the DEFINITION's own continuation lines join its title.
        {record("X1 12 bp DNA",
                "DEFINITION  first   \n            second\n\t third\nSOURCE      not this\n            nor this\n",
                numbered),
         {"X1|first second third|acgtACGTacgt|DL|"}},
        // A line that begins with a letter is no sequence line: it ends
        // the sequence, and the lines up to the "//" are told. An empty
        // ORIGIN section, a last "//" without its line feed.
        {record("X1 6 bp DNA", "", "acg\n\n   tAC\n"),
         {"X1|||DL|"},
         message(QV_LENGTH_DIFFERS, "X1", "Sequence length 0 differs from the 6 declared: X1") +
             message(QV_SKIPPED_LINES, "X1", "4 lines that are not GenBank records skipped after entry X1"),
         1},
        {record("X1 0 bp DNA", "", "") + record("X2 3 bp DNA", "", "1 aaa\n"), {"X1|||DL|", "X2||aaa|DL|"}},
        {record("X1 3 bp DNA", "", "1 aaa\n").substr(0, record("X1 3 bp DNA", "", "1 aaa\n").size() - 1),
         {"X1||aaa|DL|"}},
        // Words that only look like keywords are skipped with their
        // section.
        {record("X1 3 bp DNA", "DBSOURCE    accession ORIGIN\nVERSIONS    no\nORIGINAL    no\n", "1 aaa\n"),
         {"X1||aaa|DL|"}},
        // What is not a residue is dropped and counted, never kept.
        {record("X1 3 bp DNA", "", "        1 a*a 9x\n"), {"X1||aax|DL|"}},
    };
    checkrows(rows);
    EXPECT_EQ(0, readgenbank(u49845, 7).counts.dropped);
    EXPECT_EQ(1, readgenbank(record("X1 3 bp DNA", "", "        1 a*a\n"), 4096).counts.dropped);
}

// Long sequence sections, read as runs of lines of one length: a line
// longer or shorter than the others, one with a CR, and a "//" right
// behind a run are each seen where they stand.
TEST(GenbankReader, LongSequenceSections)
{
    std::string residues, lines;
    for (int i = 0; i < 130 * 60; ++i)
        residues += "acgt"[(i * 7 + i / 13) % 4];
    for (size_t at = 0; at < residues.size(); at += 60) {
        std::string line = std::to_string(at + 1);
        line = std::string(9 - line.size(), ' ') + line;
        for (size_t block = at; block < at + 60; block += 10)
            line += " " + residues.substr(block, 10);
        lines += line + (at == 40 * 60 ? "c" : "") + (at == 90 * 60 ? "\r" : "") + (at == 100 * 60 ? " 9" : "") + "\n";
    }
    std::string expected = residues;
    expected.insert(41 * 60, "c");
    const std::string one = record("L1 7801 bp DNA circular", "VERSION     L1.1\n", lines);
    const std::string entry = "L1.1||" + expected + "|DC|";
    checkrows({{one + one, {entry, entry}}});
    for (size_t step : {size_t{1}, size_t{64}, size_t{5000}, 2 * one.size()})
        EXPECT_EQ(2, readgenbank(one + one, step).counts.dropped) << "step " << step;

    // Two lines where one of the others' length would end: a line pair
    // whose second number is no residue, and a short last line, the "//"
    // and the next LOCUS line.
    const std::string pair = "      121 " + std::string(27, 'g') + "\n      148 " + std::string(27, 't') + "\n";
    ASSERT_EQ(76u, pair.size());
    std::string paired = lines;
    paired.replace(2 * 76, 76, pair);
    std::string pairedresidues = residues;
    pairedresidues.replace(120, 60, std::string(27, 'g') + std::string(27, 't'));
    pairedresidues.insert(41 * 60 - 6, "c");
    const std::string shortline = "     7801 acgtacgtac acgtacgt\n";
    std::string locus = "LOCUS       L2 3 bp DNA";
    locus += std::string(42 - locus.size(), ' ') + "\n";
    ASSERT_EQ(76u, shortline.size() + 3 + locus.size());
    const std::string hidden =
        "LOCUS       L1 7813 bp DNA\nORIGIN\n" + paired + shortline + "//\n" + locus + "ORIGIN\n        1 aaa\n//\n";
    checkrows({{hidden, {"L1||" + pairedresidues + "acgtacgtacacgtacgt|DL|", "L2||aaa|DL|"}}});
    for (size_t step : {size_t{1}, size_t{64}, hidden.size()})
        EXPECT_EQ(1, readgenbank(hidden, step).counts.dropped) << "step " << step;
    EXPECT_EQ(3, readgenbank(record("X1 3 bp DNA", "", "        1 a*a - 9x\n"), 7).counts.dropped);
}

// The type code that --keep-type writes, from the LOCUS line (and for a
// protein, the DEFINITION).
TEST(GenbankReader, TypeCodes)
{
    struct TypeRow {
        std::string locus, definition, type;
    };
    const std::vector<TypeRow> rows = {
        {"1MRR_A                    12 aa            linear   BCT 10-OCT-2012", "Chain A, Reductase.", "P1"},
        {"P1                        12 aa            linear   PRI 01-JAN-2000", "Kinase (Fragment).", "F1"},
        {"P1                        12 aa", "Kinase, Fragments two.", "F1"},
        {"P1                        12 aa", "Kinase fragment.", "P1"},
        {"P1                        12 aa", "DNA fragmentation factor.", "P1"},
        {"P1                        12 aa", "Fab Fragment2 heavy chain.", "P1"},
        {"D1                        12 bp    DNA     linear   VRL 01-JAN-2000", "A DNA fragment.", "DL"},
        {"D1                        12 bp    DNA     circular BCT 01-JAN-2000", "", "DC"},
        {"D1                        12 bp ss-DNA     circular BCT 01-JAN-2000", "", "DC"},
        {"R1                        12 bp    mRNA    linear   PLN 01-JAN-2000", "", "RL"},
        {"R1                        12 bp    ss-RNA  circular VRL 01-JAN-2000", "", "RC"},
        {"R1                        12 bp    tRNA", "", "RL"},
        // Old LOCUS lines name no topology.
        {"ATCOR66M       12 bp    mRNA            PLN       02-MAR-1992", "", "RL"},
        {"ATKIN2         12 bp    DNA             PLN       23-JUL-1992", "", "DL"},
        {"X1             12 bp                    SYN       01-JAN-2000", "", "DL"},
        // A LOCUS line that names neither unit nor molecule: the reader's
        // default.
        {"X1", "", "P1"},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::string definition = rows[i].definition.empty() ? "" : "DEFINITION  " + rows[i].definition + "\n";
        const Reading got = readgenbank(record(rows[i].locus, definition, "1 acdefghikl mn\n"), 5);
        ASSERT_EQ(1u, got.entries.size()) << "row " << i;
        const std::string &entry = got.entries[0];
        EXPECT_EQ("|" + rows[i].type + "|", entry.substr(entry.size() - 4)) << "row " << i;
        EXPECT_EQ("", got.messages) << "row " << i;
    }
}

TEST(GenbankReader, GapsDroppedOrKept)
{
    const std::string input = record("X1 9 bp DNA", "VERSION     X1.1\n", "        1 ac-gt..a/c\n");
    const Reading letters = readgenbank(input, 3, KEEP_LETTERS);
    EXPECT_EQ(std::vector<std::string>{"X1.1||acgtac|DL|"}, letters.entries);
    EXPECT_EQ(4, letters.counts.dropped);
    const Reading gaps = readgenbank(input, 3, KEEP_GAPS);
    EXPECT_EQ(std::vector<std::string>{"X1.1||ac-gt..a/c|DL|"}, gaps.entries);
    EXPECT_EQ(0, gaps.counts.dropped);
    // Keeping every character but white space keeps a digit among the
    // residues, never the position numbers.
    const std::string numbered = record("X1 9 bp DNA", "", "        1 ac*g7t\n       6 a\n");
    for (size_t step : {size_t{1}, numbered.size()})
        EXPECT_EQ(std::vector<std::string>{"X1||ac*g7ta|DL|"}, readgenbank(numbered, step, KEEP_NONWHITE).entries)
            << "step " << step;
}

// Records the reader cannot use are told with their identifier, counted
// as lost and passed over; the records around them are read.
TEST(GenbankReader, RecordsItCannotUse)
{
    const std::string good = record("G1 3 bp DNA", "VERSION     G1.1\n", "        1 aaa\n");
    const std::string goodentry = "G1.1||aaa|DL|";
    const std::string contig = "LOCUS       C1 9 bp DNA\nACCESSION   C1\nVERSION     C1.3\n"
                               "CONTIG      join(A1.1:1..5,gap(4))\n//\n";
    const std::string cutinsequence = "LOCUS       S1 90 bp DNA\nVERSION     S1.1\nORIGIN\n        1 cccccccccc\n";
    const std::string cutinheader = "LOCUS       H1 90 bp DNA\nVERSION     H1.1\nFEATURES\n     CDS   1..3\n";
    const std::string orphan = "DEFINITION  no locus.\nACCESSION   O1\nVERSION     O1.1\nORIGIN\n        1 ggg\n//\n";
    const std::string bare = "ORIGIN\n        1 ggg\n//\n";
    checkrows({
        {good + contig + good,
         {goodentry, goodentry},
         message(QV_MALFORMED, "C1.3", "Entry without a sequence (no ORIGIN line): C1.3"),
         1},
        {contig, {}, message(QV_MALFORMED, "C1.3", "Entry without a sequence (no ORIGIN line): C1.3"), 1},
        {good + cutinsequence + good,
         {goodentry, goodentry},
         message(QV_MALFORMED, "S1.1", "Entry cut off by the next LOCUS line: S1.1"),
         1},
        {good + cutinheader + cutinheader + good,
         {goodentry, goodentry},
         message(QV_MALFORMED, "H1.1", "Entry cut off by the next LOCUS line: H1.1") +
             message(QV_MALFORMED, "H1.1", "Entry cut off by the next LOCUS line: H1.1"),
         2},
        {good + orphan + bare + good,
         {goodentry, goodentry},
         message(QV_MALFORMED, "O1.1", "Entry without a LOCUS line: O1.1") +
             message(QV_MALFORMED, "-", "Entry without a LOCUS line"),
         2},
        // The end of input cuts a record off in its sequence, in its
        // header, right behind its LOCUS line, or after an orphan's lines.
        {good + cutinsequence,
         {goodentry},
         message(QV_ENTRY_CUTOFF, "S1.1", "Entry cut off by the end of input: S1.1"),
         1,
         true},
        {good + cutinheader,
         {goodentry},
         message(QV_ENTRY_CUTOFF, "H1.1", "Entry cut off by the end of input: H1.1"),
         1,
         true},
        {good + "LOCUS       L1 3 bp DNA",
         {goodentry},
         message(QV_ENTRY_CUTOFF, "L1", "Entry cut off by the end of input: L1"),
         1,
         true},
        {good + "LOCUS       L1 3 bp DNA\nORIGIN",
         {goodentry},
         message(QV_ENTRY_CUTOFF, "L1", "Entry cut off by the end of input: L1"),
         1,
         true},
        {good + "ACCESSION   O2\n", {goodentry}, message(QV_MALFORMED, "O2", "Entry without a LOCUS line: O2"), 1},
        // Text with no record at all is no GenBank input.
        {"not a GenBank file\n", {}, message(QV_NO_ENTRIES, "-", "no sequence entries found")},
    });
}

TEST(GenbankReader, Limits)
{
    const std::string input =
        record("X1 12 bp DNA", "DEFINITION  A title of\n            two lines.\nVERSION     ABC123.1\n",
               "        1 acgtacgtac gt\n");
    struct LimitRow {
        Limits limits;
        std::string entry, messages;
    };
    const std::vector<LimitRow> rows = {
        {{}, "ABC123.1|A title of two lines.|acgtacgtacgt|DL|", ""},
        // The identifier keeps maxid - 1 characters, as from a ">ID" line
        // of maxid.
        {{5, QV_NOLIMIT, QV_NOLIMIT},
         "ABC1|A title of two lines.|acgtacgtacgt|DL|i",
         message(QV_ID_CUT, "ABC1", "Identifier truncated: ABC1")},
        {{9, QV_NOLIMIT, QV_NOLIMIT}, "ABC123.1|A title of two lines.|acgtacgtacgt|DL|", ""},
        {{QV_NOLIMIT, 12, QV_NOLIMIT},
         "ABC123.1|A title of t|acgtacgtacgt|DL|t",
         message(QV_TITLE_CUT, "ABC123.1", "Title truncated: ABC123.1")},
        {{QV_NOLIMIT, 25, QV_NOLIMIT}, "ABC123.1|A title of two lines.|acgtacgtacgt|DL|", ""},
        {{QV_NOLIMIT, QV_NOLIMIT, 5},
         "ABC123.1|A title of two lines.|acgta|DL|b",
         message(QV_BODY_CUT, "ABC123.1", "Sequence Truncated to: 7")},
        {{QV_NOLIMIT, QV_NOLIMIT, 10},
         "ABC123.1|A title of two lines.|acgtacgtac|DL|b",
         message(QV_BODY_CUT, "ABC123.1", "Sequence Truncated to: 12")},
        // A full body that loses no residue is not cut.
        {{QV_NOLIMIT, QV_NOLIMIT, 12}, "ABC123.1|A title of two lines.|acgtacgtacgt|DL|", ""},
    };
    for (size_t i = 0; i < rows.size(); ++i)
        for (size_t step : {size_t{1}, size_t{4096}}) {
            const Reading got = readgenbank(input + input, step, KEEP_LETTERS, rows[i].limits);
            EXPECT_EQ(std::vector<std::string>(2, rows[i].entry), got.entries) << "row " << i << " step " << step;
            EXPECT_EQ(rows[i].messages + rows[i].messages, got.messages) << "row " << i << " step " << step;
        }
}

// The program writes every complete record, with its type code when asked,
// and fails when one was lost.
TEST(GenbankReader, ProgramOutputAndStatus)
{
    struct ProgramRow {
        std::string input, output, messages;
        int status;
    };
    const std::string protein = record(
        "1ABC_A 5 aa linear BCT", "DEFINITION  Chain A, Fab\n            Fragment.\nVERSION     1ABC_A\n", "1 mkvlA\n");
    const std::vector<ProgramRow> rows = {
        {u49845 + protein,
         ">DL;U49845.1\n" + u49845title + "\n" + u49845body + "*\n>F1;1ABC_A\nChain A, Fab Fragment.\nmkvlA*\n", "", 0},
        {protein + "LOCUS       Z9 5 bp DNA\nORIGIN\n        1 ac", ">F1;1ABC_A\nChain A, Fab Fragment.\nmkvlA*\n",
         "Entry cut off by the end of input: Z9\n", 1},
        {"LOCUS       C1 9 bp DNA\nCONTIG      join(A1.1:1..9)\n//\n" + protein,
         ">F1;1ABC_A\nChain A, Fab Fragment.\nmkvlA*\n", "Entry without a sequence (no ORIGIN line): C1\n", 1},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        FILE *in = fmemopen(const_cast<char *>(rows[i].input.data()), rows[i].input.size(), "r");
        char *written = nullptr;
        size_t size = 0;
        FILE *out = open_memstream(&written, &size);
        ASSERT_TRUE(in != nullptr && out != nullptr);
        filteroptions options = {};
        options.from = GENBANK_ENTRIES;
        options.write.width = -1;
        options.write.keeptype = true;
        filtercounts counts = {};
        testing::internal::CaptureStderr();
        const int status = filterstream(in, out, &options, &counts);
        const std::string messages = testing::internal::GetCapturedStderr();
        fclose(in);
        fclose(out);
        EXPECT_EQ(rows[i].output, std::string(written, size)) << "row " << i;
        EXPECT_EQ(rows[i].messages, messages) << "row " << i;
        EXPECT_EQ(rows[i].status, status) << "row " << i;
        free(written);
    }
}

#ifndef PIRCLEAN_UNDER_ASAN
// Records of 128 KiB of FEATURES lines each, and small sequences,
// generated as they are read; the second record's table holds one line of
// 32 MiB more, given as a run of blanks and "n" without being held.
struct FeatureHeavy {
    size_t records;
    size_t made;
    std::string pending;
    size_t at;
    size_t longline; // bytes of the long line still to give
};

long givefeatureheavy(void *context, char *into, size_t room, int *, const char **)
{
    FeatureHeavy *f = static_cast<FeatureHeavy *>(context);
    if (f->longline > 0 && f->at == f->pending.size()) {
        const size_t n = std::min(room, f->longline);
        memset(into, 'n', n);
        into[0] = ' ';
        f->longline -= n;
        if (f->longline == 0) {
            into[n - 1] = '\n';
            f->pending = "ORIGIN\n        1 acgtacgtac acgtacgtac\n//\n";
            f->at = 0;
        }
        return static_cast<long>(n);
    }
    if (f->at == f->pending.size()) {
        if (f->made == f->records)
            return 0;
        std::string &r = f->pending;
        r = "LOCUS       F" + std::to_string(f->made) + " 20 bp DNA linear\nFEATURES             Location/Qualifiers\n";
        while (r.size() < 128 * 1024)
            r += "                     /note=\"a feature line of a feature table, skipped\"\n";
        if (f->made == 1)
            f->longline = 32 << 20;
        else
            r += "ORIGIN\n        1 acgtacgtac acgtacgtac\n//\n";
        f->at = 0;
        ++f->made;
    }
    const size_t n = std::min(room, f->pending.size() - f->at);
    memcpy(into, f->pending.data() + f->at, n);
    f->at += n;
    return static_cast<long>(n);
}

// Reads 512 such records (96 MiB) with the address space limited to 24
// MiB beyond what the process holds; ends the process with status 0 when
// every record was read.
[[noreturn]] void readfeatureheavy()
{
    FeatureHeavy heavy{512, 0, "", 0, 0};
    QVsource *source = QVsourcecallback(givefeatureheavy, &heavy, "features");
    QVreader reader;
    QVreaderinit(&reader, source, GENBANK_ENTRIES, KEEP_LETTERS);
    refuse_growth_beyond(24ul << 20);
    entryview view;
    long entries = 0;
    bool right = true;
    while (readentry(&reader, &view) > 0) {
        right = right && std::string(view.body, view.bodylength) == "acgtacgtacacgtacgtac";
        ++entries;
    }
    right = right && entries == 512 && !reader.failed && reader.counts.lost == 0;
    QVreaderclose(&reader, nullptr);
    QVsourceclose(source, nullptr);
    exit(right ? 0 : 3);
}
#endif

// The header lines it does not use are skipped, never stored.
TEST(GenbankReader, SkipsFeatureTablesInConstantMemory)
{
#ifdef PIRCLEAN_UNDER_ASAN
    GTEST_SKIP() << "the address-space limit cannot be used under the sanitizer";
#else
    EXPECT_EXIT(readfeatureheavy(), testing::ExitedWithCode(0), "");
#endif
}

} // namespace
