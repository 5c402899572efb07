// Recognition of a source's format by its content (and, for A2M and A3M
// alone, its name): the first line that marks a format within the first
// QV_LOOKAHEAD bytes decides, whatever stands before it that marks none.
// Every case gives one answer over a memory source, a callback giving the
// bytes whole or one at a time, and a stream; none of them loses a byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "seqio/read/reader.h"
#include "seqio/seqio.h"
#include "support/encoders.h"
#include "support/input_files.h"
#include "support/pieces.h"

namespace {

// Everything left in source, to see that recognition took nothing.
std::string rest(QVsource *source)
{
    std::string text;
    char buffer[4096];
    for (long n; (n = QVsourceread(source, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    return text;
}

// The format of text (named name) over a callback giving step bytes at a
// time; the source gives back all of text afterwards.
entryformat throughcallback(const std::string &text, size_t step, const char *name)
{
    Pieces pieces{&text, step};
    QVsource *source = QVsourcecallback(givepieces, &pieces, name);
    EXPECT_NE(nullptr, source);
    const entryformat format = QVrecognise(source, name);
    EXPECT_EQ(0, source->error) << source->reason;
    EXPECT_EQ(text, rest(source)) << "step " << step;
    QVsourceclose(source, nullptr);
    return format;
}

entryformat throughmemory(const std::string &text, const char *name)
{
    QVsource *source = QVsourcememory(text.data(), text.size(), name);
    EXPECT_NE(nullptr, source);
    const entryformat format = QVrecognise(source, name);
    EXPECT_EQ(text.data(), source->next);
    QVsourceclose(source, nullptr);
    return format;
}

// Over a caller's stream, which stays where it stood.
entryformat throughstream(const std::string &text, const char *name)
{
    FILE *stream = tmpfile();
    EXPECT_NE(nullptr, stream);
    fwrite(text.data(), 1, text.size(), stream);
    rewind(stream);
    QVsource *source = QVsourcefile(stream);
    const entryformat format = QVrecognise(source, name);
    QVsourcesync(source);
    EXPECT_EQ(0, ftell(stream));
    QVsourceclose(source, nullptr);
    fclose(stream);
    return format;
}

struct Row {
    std::string input;
    const char *name;
    entryformat expected;
};

const std::string fasta = ">A desc\nMKVLA\nGG\n";

TEST(Recognise, FirstMarkDecides)
{
    const std::vector<Row> rows = {
        // PIR by its type code, and by the plain form its writer writes.
        {">P1;A\ntitle\nMKV*\n", nullptr, PIR_ENTRIES},
        {">DL;A\ntitle\nACGT*\n", nullptr, PIR_ENTRIES},
        {">A\nsequence:A:::::::0.00: 0.00\nMKV*\n", nullptr, PIR_ENTRIES},
        {">A\n\nMKV*\n", nullptr, PIR_ENTRIES},
        {">A\r\n\r\nMKV*\r\n", nullptr, PIR_ENTRIES},
        {">A\nsome title 1\nMKV\nLLA *  \n", nullptr, PIR_ENTRIES},
        // A first line that holds what the body lines lack: a case, a
        // letter proteins seldom hold, a letter no nucleotide code is.
        {">A\nhemoglobin\nMKV*\n", nullptr, PIR_ENTRIES},
        {">A\nGLOBIN\nMKV*\n", nullptr, PIR_ENTRIES},
        {">A\nACTIN\nACGTTGCA\nACG*\n", nullptr, PIR_ENTRIES},
        {">A\nKINASE\n*\n", nullptr, PIR_ENTRIES},
        // Where the first entry reads both ways, a later one decides: a
        // title, a type code, a body without "*", a one-line body.
        {">A\nKINASE\nMKV*\n>B\nActin 1\nMKV*\n", nullptr, PIR_ENTRIES},
        {">A desc\nKINASE\nMKV*\n>P1;B\nt\nMKV*\n", nullptr, PIR_ENTRIES},
        {">A\nKINASE\nMKV*\n>B\nMKV\nLL\n>C\nMKV*\n", nullptr, FASTA_ENTRIES},
        {">A\nKINASE\nMKV*\n\n>B\nMKVLL*\n", nullptr, FASTA_ENTRIES},
        // FASTA: a body ending in "*", a first line shaped as sequence
        // lines are (its body's width, a long word, blocks of 10), a body
        // that is not closed, a ";" comment or a ">" line after the header,
        // a header cut off by the end.
        {">A\nMKVLA*\n", nullptr, FASTA_ENTRIES},
        {">A\nMKVLAGH\nKVLAGHM\nMK*\n", nullptr, FASTA_ENTRIES},
        {">A\nMKVLAGHKVLAGHMKVLAGHK\nMK*\n", nullptr, FASTA_ENTRIES},
        {">A\nMKVLAGHKVL AGHMKVLAGH KV\nMK*\n", nullptr, FASTA_ENTRIES},
        {">A\nmkv laa\nmkv*\n", nullptr, PIR_ENTRIES},
        {">A desc\nmkv laa\nmkv*\n", nullptr, FASTA_ENTRIES},
        {">A desc\nMKV\nLLA*\n", nullptr, FASTA_ENTRIES},
        {">prot1 translated frame 1\nMKVL AAGHLL KKLLMMNNPP\nQQRRSSTTVV*\n", nullptr, FASTA_ENTRIES},
        {">A\ntitle 1\nMKV\n>B\nMK*\n", nullptr, FASTA_ENTRIES},
        {">A\n;comment 1\nMKV*\n", nullptr, FASTA_ENTRIES},
        {">A\n>B\nMKV*\n", nullptr, FASTA_ENTRIES},
        {">A", nullptr, FASTA_ENTRIES},
        // What stands before a first record is looked past.
        {";comment\n>A\nMKV\n", nullptr, FASTA_ENTRIES},
        {"C; comment\n\n>P1;A\nt\nMKV*\n", nullptr, PIR_ENTRIES},
        {"Free text, 2 lines.\nmore text\n\n" + fasta, nullptr, FASTA_ENTRIES},
        {"\n \t\n\r\n" + fasta, nullptr, FASTA_ENTRIES},
        // FASTQ: a quality line that begins with "@" or "+", an empty read;
        // an "@" line that starts no record is looked past.
        {"@r1\nACGT\n+\nIIII\n", nullptr, FASTQ_ENTRIES},
        {"@r1\nACGT\n+r1\n@@@@\n@r2\nAC\n+\n@I\n", nullptr, FASTQ_ENTRIES},
        {"@r1\nAC\nGT\n+\n+III\n", nullptr, FASTQ_ENTRIES},
        {"@r1\n\n+\n\n", nullptr, FASTQ_ENTRIES},
        {"@article{x,\n title\n}\n", nullptr, PIR_ENTRIES},
        {"@not a read\n\n" + fasta, nullptr, FASTA_ENTRIES},
        {"@r1\n\nACGT\n+\n", nullptr, PIR_ENTRIES},
        {"@r1\nACGT\n", nullptr, PIR_ENTRIES},
        // GenBank, after a release header too.
        {"LOCUS       SCU49845     5028 bp    DNA\n", nullptr, GENBANK_ENTRIES},
        {"GBVRL1.SEQ          Genetic Sequence Data Bank\n                October 15 2008\n\n"
         "     1 loci,       100 bases\n\nLOCUS       X 100 bp\n",
         nullptr, GENBANK_ENTRIES},
        // UniProtKB and EMBL, protein EMBL records ending in "AA." too.
        {"ID   CRAM_CRAAB              Reviewed;          46 AA.\n", nullptr, SWISS_ENTRIES},
        {"ID   CYC_HUMAN      STANDARD;      PRT;   104 AA.\n", nullptr, SWISS_ENTRIES},
        {"ID   X  standard;\nAC   P1;\nSQ   SEQUENCE   46 AA;\n", nullptr, SWISS_ENTRIES},
        {"ID   A00022; SV 1; linear; protein; PRT; SYN; 14 AA.\nXX\nSQ   Sequence 14 AA;\n", nullptr,
         EMBL_ENTRIES},
        {"ID   X56734; SV 1; linear; mRNA; STD; PLN; 1859 BP.\n", nullptr, EMBL_ENTRIES},
        {"ID   X\nXX\nSQ   Sequence 3 BP;\n", nullptr, EMBL_ENTRIES},
        // The alignments.
        {"CLUSTAL W (1.83) multiple sequence alignment\n\n", nullptr, CLUSTAL_ENTRIES},
        {"MUSCLE (3.8) multiple sequence alignment\n", nullptr, CLUSTAL_ENTRIES},
        {"PROBCONS version 1.10 multiple sequence alignment\n", nullptr, CLUSTAL_ENTRIES},
        {"Kalign (3.3.5) multiple sequence alignment\n\n", nullptr, CLUSTAL_ENTRIES},
        {"MSAPROBS version 0.9.7 multiple sequence alignment\n", nullptr, CLUSTAL_ENTRIES},
        {"Biopython 1.80 multiple sequence alignment\n", nullptr, CLUSTAL_ENTRIES},
        // A program's name is the header line's whole first word.
        {"MUSCLE_ACTIN MKV\n>A\nMKV\n", nullptr, FASTA_ENTRIES},
        {"CLUSTALW\n>A\nMKV\n", nullptr, FASTA_ENTRIES},
        {"Kalign (2.0) alignment in ClustalW format\n", nullptr, CLUSTAL_ENTRIES},
        // Prose that begins with a later program's name, no version after it.
        {"Biopython column: what it read\n>A\nMKV\n", nullptr, FASTA_ENTRIES},
        {"# STOCKHOLM 1.0\n#=GF ID x\n", nullptr, STOCKHOLM_ENTRIES},
        {"!!AA_MULTIPLE_ALIGNMENT 1.0\n\n x.msf  MSF: 4  Type: P  Check: 0  ..\n", nullptr, MSF_ENTRIES},
        {"!!NA_MULTIPLE_ALIGNMENT\n", nullptr, MSF_ENTRIES},
        {"PileUp\n\n   MSF: 4  Type: N  Check: 0000  ..\n", nullptr, MSF_ENTRIES},
        {"PileUp of: @list\n", nullptr, MSF_ENTRIES},
        {"free text before it\n x.msf  MSF: 4  Type: N  Check: 0\t..\n", nullptr, MSF_ENTRIES},
        {"PileUps\nx.msf MSF: 4 Type: N Check: 0\nMSF:.. \n", nullptr, PIR_ENTRIES},
        // No mark: PIR.
        {"", nullptr, PIR_ENTRIES},
        {"just text\n", nullptr, PIR_ENTRIES},
        // A2M and A3M look like FASTA: only the name tells them, after a
        // compression suffix too; it never overrules the content.
        {fasta, "x.a3m", A3M_ENTRIES},
        {fasta, "dir/x.a2m", A2M_ENTRIES},
        {fasta, "x.A3M.gz", A3M_ENTRIES},
        {fasta, "x.a2m.zst", A2M_ENTRIES},
        {fasta, "x.a3m.bz2", A3M_ENTRIES},
        {fasta, "x.fasta", FASTA_ENTRIES},
        {fasta, "a3m", FASTA_ENTRIES},
        {fasta, "x.a3m.txt", FASTA_ENTRIES},
        {fasta, "x.a3m.gz.gz", FASTA_ENTRIES},
        {">P1;A\nt\nMKV*\n", "x.a3m", PIR_ENTRIES},
        {"LOCUS       X\n", "x.a2m", GENBANK_ENTRIES},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row &row = rows[i];
        EXPECT_EQ(row.expected, throughmemory(row.input, row.name)) << "row " << i;
        EXPECT_EQ(row.expected, throughcallback(row.input, row.input.size() + 1, row.name)) << "row " << i;
        EXPECT_EQ(row.expected, throughcallback(row.input, 1, row.name)) << "row " << i;
        EXPECT_EQ(row.expected, throughstream(row.input, row.name)) << "row " << i;
    }
}

// The answer comes as soon as the bytes in hand give it: a source that
// cannot give more (a terminal, a slow pipe) is not asked for more.
TEST(Recognise, LooksNoFurtherThanItNeeds)
{
    const std::vector<Row> rows = {
        {">P1;A\n", nullptr, PIR_ENTRIES},
        {">A\nMKV*\n", nullptr, FASTA_ENTRIES},
        {">A\n\nMKV*\n", nullptr, PIR_ENTRIES},
        {">A\nhemoglobin\nMKV*\n", nullptr, PIR_ENTRIES},
        {">A\ntitle\nMKV\n>B\n", nullptr, FASTA_ENTRIES},
        {"\n;c\n>A\nMKV*\n", "x.a3m", A3M_ENTRIES},
        {"@r\nACGT\n+\n", nullptr, FASTQ_ENTRIES},
        {"LOCUS       X\n", nullptr, GENBANK_ENTRIES},
        {"ID   X   Reviewed;   46 AA.\n", nullptr, SWISS_ENTRIES},
        {"ID   X\nSQ   SEQUENCE\n", nullptr, SWISS_ENTRIES},
        {"CLUSTAL W\n", nullptr, CLUSTAL_ENTRIES},
        {"# STOCKHOLM 1.0\n", nullptr, STOCKHOLM_ENTRIES},
        {"PileUp\n", nullptr, MSF_ENTRIES},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::string &text = rows[i].input;
        // Whatever follows would change nothing; asking for it fails.
        const std::string more = text + "ACGT\n";
        Pieces pieces{&more, 1, 0, text.size(), ERANGE, "looked further than it needed"};
        QVsource *source = QVsourcecallback(givepieces, &pieces, rows[i].name);
        ASSERT_NE(nullptr, source);
        EXPECT_EQ(rows[i].expected, QVrecognise(source, rows[i].name)) << "row " << i;
        EXPECT_EQ(0, source->error) << "row " << i << ": " << source->reason;
        QVsourceclose(source, nullptr);
    }
}

// The first QV_LOOKAHEAD bytes decide: a mark that begins within them is
// found, one past them is not looked for, and no byte past them is asked
// for.
TEST(Recognise, DecidesWithinTheLookahead)
{
    struct Placed {
        std::string filler; // a line repeated before the mark
        size_t before;      // bytes before the mark
        entryformat expected;
    };
    const Placed rows[] = {
        {"\n", QV_LOOKAHEAD - 12, FASTA_ENTRIES},
        {"; a comment line\n", QV_LOOKAHEAD - 12, FASTA_ENTRIES},
        {"\n", QV_LOOKAHEAD, PIR_ENTRIES},
        {"free text\n", QV_LOOKAHEAD + 100, PIR_ENTRIES},
        {"\n", 3 * QV_LOOKAHEAD, PIR_ENTRIES},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        std::string text;
        while (text.size() < rows[i].before)
            text += rows[i].filler;
        text.resize(rows[i].before);
        text.back() = '\n';
        text += ">A\nMKV\n";
        EXPECT_EQ(rows[i].expected, throughmemory(text, nullptr)) << "row " << i;
        Pieces pieces{&text, 1};
        QVsource *source = QVsourcecallback(givepieces, &pieces, "one byte at a time");
        ASSERT_NE(nullptr, source);
        EXPECT_EQ(rows[i].expected, QVrecognise(source, nullptr)) << "row " << i;
        EXPECT_LE(pieces.at, size_t{QV_LOOKAHEAD}) << "row " << i;
        EXPECT_EQ(text, rest(source)) << "row " << i;
        QVsourceclose(source, nullptr);
    }
}

// A FASTQ read longer than the look: an "@" line and sequence letters up
// to the look's end are FASTQ; letters that end before it without a "+"
// line, or a line that is not sequence, are not.
TEST(Recognise, FastqReadLongerThanTheLook)
{
    const std::string bases(QV_LOOKAHEAD + 5000, 'A');
    const Row rows[] = {
        {"@r1 long\n" + bases + "\n+\n" + std::string(bases.size(), 'I') + "\n", nullptr, FASTQ_ENTRIES},
        {"@r1\n" + bases.substr(0, 1000) + "\n" + bases + "\n+\n", nullptr, FASTQ_ENTRIES},
        {"@r1\n" + bases.substr(0, QV_LOOKAHEAD - 10) + "\n", nullptr, PIR_ENTRIES},
        {"@r1\n" + bases.substr(0, 1000) + "\nnot 1 sequence line\n" + bases + "\n+\n", nullptr, PIR_ENTRIES},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(rows[i].expected, throughmemory(rows[i].input, nullptr)) << "row " << i;
        EXPECT_EQ(rows[i].expected, throughcallback(rows[i].input, 4096, nullptr)) << "row " << i;
    }
    // A stream shows no more than its buffer, which may hold all the data:
    // there only a "+" line tells a read.
    EXPECT_EQ(PIR_ENTRIES, throughstream(rows[0].input, nullptr));
}

// Where the first entry reads as PIR's plain form and as FASTA and no
// later entry decides, the answer leans on the first header (words after
// the identifier: FASTA) and names the other format and the first entry's
// lines; a sure answer names none.
TEST(Recognise, SaysWhereTheFirstEntryReadsBothWays)
{
    struct Weighed {
        std::string input;
        const char *name;
        entryformat format, other;
        unsigned long firstline, lastline;
    };
    const Weighed rows[] = {
        {">A\nKINASE\nMKV*\n", nullptr, PIR_ENTRIES, FASTA_ENTRIES, 1, 3},
        {"; note\n\n>A\nKINASE\nMK\nV*\n>B\nACTIN\nLL*\n", nullptr, PIR_ENTRIES, FASTA_ENTRIES, 3, 6},
        {">p desc\nMKVL AAGHLL\nQQRRSSTTVV*\n", nullptr, FASTA_ENTRIES, PIR_ENTRIES, 1, 3},
        {">p desc\nMKVL AAGHLL\nQQRRSSTTVV*\n", "x.a3m", A3M_ENTRIES, PIR_ENTRIES, 1, 3},
        {">A\nKINASE\nMKV*\n>B\nActin 1\nMKV*\n", nullptr, PIR_ENTRIES, PIR_ENTRIES, 0, 0},
        {">A desc\nKINASE\nMKV\n", nullptr, FASTA_ENTRIES, FASTA_ENTRIES, 0, 0},
        {">P1;A\nKINASE\nMKV*\n", nullptr, PIR_ENTRIES, PIR_ENTRIES, 0, 0},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Weighed &row = rows[i];
        Pieces pieces{&row.input, 1};
        QVsource *source = QVsourcecallback(givepieces, &pieces, row.name);
        ASSERT_NE(nullptr, source);
        const recognition found = recogniseinput(source, row.name);
        EXPECT_EQ(row.format, found.format) << "row " << i;
        EXPECT_EQ(row.other, found.other) << "row " << i;
        if (row.other != row.format) {
            EXPECT_EQ(row.firstline, found.firstline) << "row " << i;
            EXPECT_EQ(row.lastline, found.lastline) << "row " << i;
        }
        EXPECT_EQ(row.input, rest(source)) << "row " << i;
        QVsourceclose(source, nullptr);
    }
}

// Compressed input is recognised by what it holds, from a path named as
// an alignment too.
#ifdef SEQIO_HAVE_ZSTD
TEST(Recognise, CompressedInput)
{
    const std::string packed = zstded(fasta);
    Pieces pieces{&packed, 3};
    QVsource *source = QVsourcecallback(givepieces, &pieces, "packed");
    ASSERT_NE(nullptr, source);
    EXPECT_EQ(FASTA_ENTRIES, QVrecognise(source, nullptr));
    EXPECT_EQ(fasta, rest(source));
    QVsourceclose(source, nullptr);
    TempFile file(packed);
    const std::string named = file.path + ".a3m.zst";
    ASSERT_EQ(0, rename(file.path.c_str(), named.c_str()));
    file.path = named;
    source = QVsourceopen(named.c_str());
    ASSERT_NE(nullptr, source);
    EXPECT_EQ(A3M_ENTRIES, QVrecognise(source, source->name));
    EXPECT_EQ(fasta, rest(source));
    QVsourceclose(source, nullptr);
}
#endif

} // namespace
