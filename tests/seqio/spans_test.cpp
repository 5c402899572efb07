// What the reader tells of the lines between records and of a body that is
// not of its declared length, in every format: a span of lines the format
// does not allow where they stand is told once, with its first and last
// line and the entry before it, and counts as lost; text a format allows
// there (blank lines, PIR's comments and free text, a GenBank release
// header) is passed over in silence. A body of another length than its
// record declares is written as read and told at the entry. Every input is
// read whole and in pieces of 1 and 7 bytes, which must give the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "seqio/seqio.h"
#include "support/reading.h"

namespace {

// A message as "PLACE: TEXT" (the place as the sinks write it), with the
// kind and whether it is about a lost entry before it.
void keepplaced(void *context, const QVmessage *m)
{
    char place[300] = "";
    if (m->placed)
        QVmessageplace(m, place, sizeof place);
    *static_cast<std::string *>(context) += std::to_string(m->kind) + (m->lost ? " lost " : " ") +
                                            (m->placed ? std::string(place) + ": " : "") + m->text + "\n";
}

std::string said(QVmessagekind kind, bool lost, const std::string &text)
{
    return std::to_string(kind) + (lost ? " lost " : " ") + text + "\n";
}

std::string skipped(const std::string &text)
{
    return said(QV_SKIPPED_LINES, true, "pieces:" + text);
}

std::string length(const std::string &text)
{
    return said(QV_LENGTH_DIFFERS, false, "pieces:" + text);
}

struct Row {
    entryformat format;
    std::string input;
    std::vector<std::string> ids;
    std::string messages;
    long lost;
};

std::string idonly(const entryview &e)
{
    return std::string(e.id, e.idlength);
}

void checkrows(const std::vector<Row> &rows)
{
    for (size_t i = 0; i < rows.size(); ++i)
        for (size_t step : {size_t{1}, size_t{7}, rows[i].input.size() + 1}) {
            const Reading got = readpieces(Pieces{&rows[i].input, step}, rows[i].format, KEEP_LETTERS,
                                           {.limits = {}, .describer = idonly, .sink = keepplaced});
            EXPECT_EQ(rows[i].ids, got.entries) << "row " << i << " step " << step;
            EXPECT_EQ(rows[i].messages, got.messages) << "row " << i << " step " << step;
            EXPECT_EQ(rows[i].lost, got.counts.lost) << "row " << i << " step " << step;
            EXPECT_FALSE(got.failed) << "row " << i << " step " << step;
            EXPECT_EQ(got.counts.entrylines + got.counts.lostlines + got.counts.skippedlines,
                      static_cast<long>(std::count(rows[i].input.begin(), rows[i].input.end(), '\n')))
                << "row " << i << " step " << step;
        }
}

const std::string genbank = "LOCUS       G1 12 bp DNA\n"   // 1
                            "ACCESSION   G1\n"              // 2
                            "VERSION     G1.1\n"            // 3
                            "ORIGIN\n"                      // 4
                            "        1 acgtacgtac gt\n"     // 5
                            "//\n";                         // 6
const std::string fasta = ">a one\nACGT\n>b two\nAC\n";     // 4 lines
const std::string pir = ">P1;p\na title\nACD*\n";           // 3 lines
const std::string embl = "ID   E1; SV 1; linear; DNA; STD; PLN; 4 BP.\n" // 1
                         "AC   E1;\n"                                    // 2
                         "SQ   Sequence 4 BP; 1 A; 1 C; 1 G; 1 T; 0 other;\n" // 3
                         "     acgt                                                               4\n" // 4
                         "//\n";                                                                  // 5
const std::string swiss = "ID   S1_HUMAN               Reviewed;           3 AA.\n" // 1
                          "AC   P00001;\n"                                          // 2
                          "SQ   SEQUENCE   3 AA;  300 MW;  0000000000000000 CRC64;\n" // 3
                          "     MKV\n"                                              // 4
                          "//\n";                                                   // 5
const std::string fastq = "@r1\nACGT\n+\nIIII\n";             // 4 lines
const std::string stockholm = "# STOCKHOLM 1.0\ns1 AC-GT\ns2 ACAGT\n//\n"; // 4 lines

// A span the format does not allow between records, told once; text it
// allows there, in silence.
TEST(SkippedLines, ForeignSpansAreToldOnce)
{
    checkrows({
        // FASTA after a GenBank record's "//", and PIR, and a note.
        {GENBANK_ENTRIES, genbank + fasta, {"G1.1"}, skipped("7-10: 4 lines that are not GenBank records skipped after entry G1.1"), 1},
        {GENBANK_ENTRIES, genbank + pir + genbank, {"G1.1", "G1.1"},
         skipped("7-9: 3 lines that are not GenBank records skipped after entry G1.1"), 1},
        {GENBANK_ENTRIES, genbank + "\na note\n\n", {"G1.1"},
         skipped("8: 1 line that is not a GenBank record skipped after entry G1.1"), 1},
        // A release header and blank lines are the format's; a line that
        // marks another format before the first record is not.
        {GENBANK_ENTRIES, "GBVRL1.SEQ          Genetic Sequence Data Bank\n\n   1 loci\n\n" + genbank + "\n" + genbank,
         {"G1.1", "G1.1"}, "", 0},
        {GENBANK_ENTRIES, fasta + genbank, {"G1.1"},
         skipped("1-3: 3 lines that are not GenBank records skipped before the first entry"), 1},
        // A damaged ID line: the record is no record.
        {EMBL_ENTRIES, embl + "Id   E2; SV 1; linear; DNA; STD; PLN; 4 BP.\nAC   E2;\nSQ   Sequence 4 BP;\n     acgt\n//\n" + embl,
         {"E1.1", "E1.1"}, skipped("6-10: 5 lines that are not EMBL records skipped after entry E1.1"), 1},
        {SWISS_ENTRIES, swiss + "Id   S2_HUMAN  Reviewed;  3 AA.\nSQ   SEQUENCE   3 AA;\n     MKV\n//\n\n" + swiss,
         {"P00001", "P00001"}, skipped("6-9: 4 lines that are not Swiss-Prot records skipped after entry P00001"), 1},
        {EMBL_ENTRIES, "\nrelease 9\n\n" + embl + "\n\n" + embl + fasta, {"E1.1", "E1.1"},
         skipped("2: 1 line that is not an EMBL record skipped before the first entry") +
             skipped("16-19: 4 lines that are not EMBL records skipped after entry E1.1"),
         2},
        // FASTQ: one report for the lines up to the next record.
        {FASTQ_ENTRIES, fastq + "junk\n\nmore junk\n" + fastq, {"r1", "r1"},
         skipped("5-7: 3 lines that are not FASTQ records skipped after entry r1"), 1},
        {FASTQ_ENTRIES, "junk\n" + fastq + "\n", {"r1"},
         skipped("1: 1 line that is not a FASTQ record skipped before the first entry"), 1},
        // PIR and FASTA: comments and free text are theirs, a line that
        // marks another format's record is not, nor are the lines after it
        // up to the last that is not blank.
        {PIR_ENTRIES, "free text\nC;comment\n" + pir + "; more\ntext\n" + pir, {"p", "p"}, "", 0},
        {PIR_ENTRIES, pir + genbank + pir, {"p", "p"},
         skipped("4-9: 6 lines that are not PIR records skipped after entry p"), 1},
        {PIR_ENTRIES, pir + "@r1\nACGT\n+\nIIII\n\nCLUSTAL W\n" + pir, {"p", "p"},
         skipped("4-9: 6 lines that are not PIR records skipped after entry p"), 1},
        {FASTA_ENTRIES, "some text\n; a comment\n" + fasta, {"a", "b"}, "", 0},
        {FASTA_ENTRIES, "ID   X; SV 1; linear; DNA; STD; PLN; 4 BP.\n" + fasta, {"a", "b"},
         skipped("1: 1 line that is not a FASTA record skipped before the first entry"), 1},
        // Alignments: only blank lines stand between them.
        {STOCKHOLM_ENTRIES, stockholm + "\n#=GF CC a note\n\n" + stockholm, {"s1", "s2", "s1", "s2"},
         skipped("6: 1 line that is not a Stockholm record skipped after entry s2"), 1},
        {STOCKHOLM_ENTRIES, stockholm + "#=GF CC a note\n", {"s1", "s2"},
         skipped("5: 1 line that is not a Stockholm record skipped after entry s2"), 1},
        {CLUSTAL_ENTRIES, "   made by hand\n\nCLUSTAL W\n\ns1 AC-GT\ns2 ACAGT\n", {"s1", "s2"},
         skipped("1: 1 line that is not a Clustal record skipped before the first entry"), 1},
        {MSF_ENTRIES, "1 50\n!!AA_MULTIPLE_ALIGNMENT\n\n x.msf MSF: 5 Type: P Check: 1 ..\n\n Name: s1 Len: 5\n//\n\ns1 AC-GT\n",
         {"s1"}, skipped("1: 1 line that is not an MSF record skipped before the first entry"), 1},
        // Input that holds no record at all says so, as before.
        {GENBANK_ENTRIES, fasta, {}, said(QV_NO_ENTRIES, false, "no sequence entries found"), 0},
        {FASTQ_ENTRIES, "junk\n", {}, said(QV_NO_ENTRIES, false, "no sequence entries found"), 0},
    });
}

std::string idandbody(const entryview &e)
{
    return std::string(e.id, e.idlength) + ":" + std::string(e.body, e.bodylength);
}

// A FASTA body has no end mark: a line in it that begins another format's
// record (and holds a digit, "@", "#", "!", ";" or ">" as those lines do)
// ends it, and is told with the lines after it, up to the next header; a
// sequence line that merely looks like one stays in the body. A2M and A3M
// read their rows as FASTA does. Read whole and in pieces of 1 and 7
// bytes, cut by the body limit or not.
TEST(SkippedLines, ForeignRecordEndsAFastaBody)
{
    struct Case {
        entryformat format;
        std::string input;
        size_t maxlength;
        std::vector<std::string> entries;
        std::string messages;
        long lost;
    };
    const std::string cut = said(QV_BODY_CUT, false, "Sequence Truncated to: 6");
    const std::vector<Case> cases = {
        {FASTA_ENTRIES, fasta + embl + fasta, QV_NOLIMIT, {"a:ACGT", "b:AC", "a:ACGT", "b:AC"},
         skipped("5-9: 5 lines that are not FASTA records skipped after entry b"), 1},
        {FASTA_ENTRIES, fasta + genbank, QV_NOLIMIT, {"a:ACGT", "b:AC"},
         skipped("5-10: 6 lines that are not FASTA records skipped after entry b"), 1},
        {FASTA_ENTRIES, fasta + swiss + fastq + "\n" + fasta, QV_NOLIMIT, {"a:ACGT", "b:AC", "a:ACGT", "b:AC"},
         skipped("5-13: 9 lines that are not FASTA records skipped after entry b"), 1},
        {A2M_ENTRIES, fasta + fastq + fastq, QV_NOLIMIT, {"a:ACGT", "b:AC"},
         said(QV_SKIPPED_LINES, true, "pieces:5-12: 8 lines that are not A2M records skipped after entry b"), 1},
        {A3M_ENTRIES, fasta + stockholm, QV_NOLIMIT, {"a:ACGT", "b:AC"},
         said(QV_SKIPPED_LINES, true, "pieces:5-8: 4 lines that are not A3M records skipped after entry b"), 1},
        // Sequence lines with numbers, an "@" or a name alone stay.
        {FASTA_ENTRIES, ">a\n1 acgt 4\n@acgt\nLOCUS\nID acgt\n", QV_NOLIMIT, {"a:acgtacgtLOCUSIDacgt"}, "", 0},
        // A body cut at its limit: the line that marks a record ends its
        // rest, or the body right where it is full.
        {FASTA_ENTRIES, ">a\nACDEFGHIK\nMKV\n" + genbank + fasta, 4, {"a:ACDE", "a:ACGT", "b:AC"},
         cut + skipped("4-9: 6 lines that are not FASTA records skipped after entry a"), 1},
        {FASTA_ENTRIES, ">a\nACDE\n" + genbank + fasta, 4, {"a:ACDE", "a:ACGT", "b:AC"},
         skipped("3-8: 6 lines that are not FASTA records skipped after entry a"), 1},
        {FASTA_ENTRIES, ">a\nACD\n" + genbank + fasta, 4, {"a:ACD", "a:ACGT", "b:AC"},
         skipped("3-8: 6 lines that are not FASTA records skipped after entry a"), 1},
    };
    for (size_t i = 0; i < cases.size(); ++i)
        for (size_t step : {size_t{1}, size_t{7}, cases[i].input.size() + 1}) {
            Limits limits;
            limits.maxlength = cases[i].maxlength;
            const Reading got = readpieces(Pieces{&cases[i].input, step}, cases[i].format, KEEP_LETTERS,
                                           {.limits = limits, .describer = idandbody, .sink = keepplaced});
            EXPECT_EQ(cases[i].entries, got.entries) << "case " << i << " step " << step;
            EXPECT_EQ(cases[i].messages, got.messages) << "case " << i << " step " << step;
            EXPECT_EQ(cases[i].lost, got.counts.lost) << "case " << i << " step " << step;
            EXPECT_EQ(got.counts.entrylines + got.counts.lostlines + got.counts.skippedlines,
                      static_cast<long>(std::count(cases[i].input.begin(), cases[i].input.end(), '\n')))
                << "case " << i << " step " << step;
        }
}

// In input recognised as FASTA, a PIR entry (a ">XX;" line, which
// recognition takes for PIR) is another format's record: its lines, up to
// the next ">" line, are skipped and told with the span they stand in. A
// caller who names FASTA has ">XX;" lines read as FASTA headers.
TEST(SkippedLines, PirEntriesInRecognisedFasta)
{
    checkrows({
        {AUTO_ENTRIES, fasta + pir + fasta, {"a", "b", "a", "b"},
         skipped("5-7: 3 lines that are not FASTA records skipped after entry b"), 1},
        {AUTO_ENTRIES, fasta + pir + "\n" + pir, {"a", "b"},
         skipped("5-11: 7 lines that are not FASTA records skipped after entry b"), 1},
        {AUTO_ENTRIES, fasta + genbank + pir + fasta, {"a", "b", "a", "b"},
         skipped("5-13: 9 lines that are not FASTA records skipped after entry b"), 1},
        {AUTO_ENTRIES, fasta + ">P1;p\n", {"a", "b"},
         skipped("5: 1 line that is not a FASTA record skipped after entry b"), 1},
        {FASTA_ENTRIES, fasta + pir, {"a", "b", "P1;p"}, "", 0},
    });
}

// Lines skipped after an entry name it whole, though the next entry's
// identifier was read since into the same buffer, and though the reader's
// limits shrink that buffer between reads.
TEST(SkippedLines, NameTheEntryBeforeThem)
{
    for (entryformat format : {PIR_ENTRIES, FASTA_ENTRIES})
        for (size_t maxid : {size_t{QV_NOLIMIT}, size_t{6}}) {
            const std::string first = format == PIR_ENTRIES ? ">P1;first_entry_name\nt\nAC*\n" : ">first_entry_name\nAC\n";
            const std::string second = format == PIR_ENTRIES ? ">P1;b\nt\nGG*\n" : ">b\nGG\n";
            const std::string input = first + genbank + second;
            MemoryReader m(input, format, keepplaced);
            entryview view;
            ASSERT_EQ(1, readentry(&m.reader, &view)) << format;
            m.reader.maxid = maxid; // 6: the identifier buffer shrinks before the next read
            ASSERT_EQ(1, readentry(&m.reader, &view)) << format;
            EXPECT_EQ("b", std::string(view.id, view.idlength)) << format;
            EXPECT_NE(std::string::npos, m.told.find("skipped after entry first_entry_name\n")) << m.told;
        }
}

// The rest of a PIR or FASTA body cut at its limit is the body's, not text
// between entries: a line in it that would mark another format as free
// text would, but not as a body line does, is not told as skipped (only
// the cut is).
TEST(SkippedLines, RestOfACutBodyIsNoSpan)
{
    for (entryformat format : {FASTA_ENTRIES, PIR_ENTRIES}) {
        const std::string header = format == FASTA_ENTRIES ? ">a\n" : ">P1;a\ntitle\n";
        const std::string end = format == FASTA_ENTRIES ? "" : "*";
        const std::string input = header + "ACDEFGHIK\nLOCUS       x\nMKV" + end + "\n" +
                                  (format == FASTA_ENTRIES ? ">b\nGG\n" : ">P1;b\nt\nGG*\n");
        Limits limits;
        limits.maxlength = 4;
        const Reading got = readpieces(Pieces{&input, input.size() + 1}, format, KEEP_LETTERS,
                                       {.limits = limits, .describer = idonly, .sink = keepplaced});
        EXPECT_EQ((std::vector<std::string>{"a", "b"}), got.entries) << format;
        EXPECT_EQ(0, got.counts.lost) << format;
        EXPECT_EQ(std::string::npos, got.messages.find("skipped")) << got.messages;
        EXPECT_NE(std::string::npos, got.messages.find("Truncated")) << got.messages;
    }
}

// A GenBank sequence line begins with blanks and a position number: a line
// that begins with a letter ends the sequence, and it and the lines up to
// the record's "//" are told, the "//" with them.
TEST(SkippedLines, GenbankLinesAfterOrigin)
{
    const std::string contig = "LOCUS       C1 12 bp DNA\nACCESSION   C1\nORIGIN\nCONTIG      join(A1.1:1..5,\n"
                               "            gap(7))\n//\n";
    checkrows({
        {GENBANK_ENTRIES, contig + genbank, {"C1", "G1.1"},
         length("1: Sequence length 0 differs from the 12 declared: C1") +
             skipped("4-6: 3 lines that are not GenBank records skipped after entry C1"),
         1},
        {GENBANK_ENTRIES,
         "LOCUS       N1 12 bp DNA\nORIGIN\n        1 acgtac\nnote gtac\n        7 gtacgt\n//\n",
         {"N1"},
         length("1: Sequence length 6 differs from the 12 declared: N1") +
             skipped("4-6: 3 lines that are not GenBank records skipped after entry N1"),
         1},
        // Cut off by the next LOCUS line or the end of input.
        {GENBANK_ENTRIES, "LOCUS       N1 6 bp DNA\nORIGIN\n        1 acgtac\nnote\n" + genbank, {"N1", "G1.1"},
         skipped("4: 1 line that is not a GenBank record skipped after entry N1"), 1},
        {GENBANK_ENTRIES, "LOCUS       N1 6 bp DNA\nORIGIN\n        1 acgtac\nnote\n", {"N1"},
         skipped("4: 1 line that is not a GenBank record skipped after entry N1"), 1},
    });
}

// A body of another length than its record declares is written as read
// and told at the entry; an empty one too.
TEST(DeclaredLength, ToldWhereItDiffers)
{
    const std::string short1 = "LOCUS       G2 15 bp DNA\nACCESSION   G2\nORIGIN\n        1 acgtacgtac gt\n//\n";
    const std::string empty = "LOCUS       G3 15 bp DNA\nACCESSION   G3\nORIGIN\n//\n";
    const std::string emblshort = "ID   E2; SV 1; linear; DNA; STD; PLN; 9 BP.\nAC   E2;\n"
                                  "SQ   Sequence 9 BP;\n     acgt 4\n//\n";
    const std::string patent = "ID   A1; SV 1; linear; protein; PAT; UNC; 358 AA.\nAC   A1;\nSQ   Sequence 358 AA;\n//\n";
    const std::string swisslong = "ID   S2_HUMAN   Reviewed;  2 AA.\nAC   P00002;\nSQ   SEQUENCE   2 AA;\n     MKV\n//\n";
    checkrows({
        {GENBANK_ENTRIES, genbank + short1, {"G1.1", "G2"},
         length("7: Sequence length 12 differs from the 15 declared: G2"), 0},
        {GENBANK_ENTRIES, empty, {"G3"}, length("1: Sequence length 0 differs from the 15 declared: G3"), 0},
        // Told at the record's LOCUS line after the lines skipped before
        // it: blank ones, foreign ones, a release header with indented
        // lines.
        {GENBANK_ENTRIES, genbank + "\n\n" + short1, {"G1.1", "G2"},
         length("9: Sequence length 12 differs from the 15 declared: G2"), 0},
        {GENBANK_ENTRIES, genbank + pir + short1, {"G1.1", "G2"},
         skipped("7-9: 3 lines that are not GenBank records skipped after entry G1.1") +
             length("10: Sequence length 12 differs from the 15 declared: G2"), 1},
        {GENBANK_ENTRIES, "GBVRL1.SEQ          Genetic Sequence Data Bank\n   1 loci\n     2 bases\n\n" + short1,
         {"G2"}, length("5: Sequence length 12 differs from the 15 declared: G2"), 0},
        {EMBL_ENTRIES, embl + emblshort, {"E1.1", "E2.1"},
         length("6: Sequence length 4 differs from the 9 declared: E2.1"), 0},
        {EMBL_ENTRIES, patent, {"A1.1"}, length("1: Sequence length 0 differs from the 358 declared: A1.1"), 0},
        {SWISS_ENTRIES, swisslong, {"P00002"}, length("1: Sequence length 3 differs from the 2 declared: P00002"), 0},
        // A length the body matches, or none declared, says nothing.
        {GENBANK_ENTRIES, "LOCUS       G4\nORIGIN\n        1 acgt\n//\n", {"G4"}, "", 0},
        {EMBL_ENTRIES, embl, {"E1.1"}, "", 0},
        {SWISS_ENTRIES, swiss, {"P00001"}, "", 0},
    });
}

// A modern EMBL ID line names the primary accession and its version: with
// no AC line, they make the identifier.
TEST(EmblIdentifier, VersionOnTheIdLine)
{
    checkrows({
        {EMBL_ENTRIES, "ID   AAA03323; SV 1; linear; mRNA; STD; PLN; 4 BP.\nSQ   Sequence 4 BP;\n     acgt 4\n//\n",
         {"AAA03323.1"}, "", 0},
        // An old ID line's first word is the entry's name: no version.
        {EMBL_ENTRIES, "ID   HSFOS      standard; DNA; HUM; 4 BP.\nSV   X56734.3\nSQ   Sequence 4 BP;\n     acgt 4\n//\n",
         {"HSFOS"}, "", 0},
    });
}

} // namespace
