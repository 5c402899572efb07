// The EMBL and UniProtKB (Swiss-Prot, TrEMBL) readers: what each record
// becomes (identifier, title, type code, residues), what is told and lost
// when a record cannot be read whole, the limits, and the same results
// whatever pieces the bytes come in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "seqio/seqio.h"
#include "support/reading.h"

namespace {

// An entry as "ID|TITLE|TYPE|BODY|dropped|flags".
std::string describerecord(const entryview &e)
{
    return describe(e, {Field::id, Field::title, Field::type, Field::body, Field::dropped, Field::flags});
}

// text read in pieces of step bytes, which must be read to the end
// without a failure.
Reading readflat(const std::string &text, size_t step, entryformat format, keepset keep, const Limits &limits = {})
{
    const Reading read = readpieces(Pieces{&text, step}, format, keep, {.limits = limits, .describer = describerecord});
    EXPECT_FALSE(read.failed);
    EXPECT_EQ(1, read.readerclose) << read.closereason;
    EXPECT_EQ(1, read.sourceclose);
    return read;
}

// Reads text whole and one byte at a time; both must give the same.
Reading readboth(const std::string &text, entryformat format, keepset keep, const Limits &limits = {})
{
    const Reading whole = readflat(text, text.size() + 1, format, keep, limits);
    const Reading bytes = readflat(text, 1, format, keep, limits);
    EXPECT_EQ(whole.entries, bytes.entries);
    EXPECT_EQ(whole.messages, bytes.messages);
    EXPECT_EQ(whole.counts.lost, bytes.counts.lost);
    return whole;
}

std::string kind(QVmessagekind k)
{
    return std::to_string(k) + " ";
}

// An EMBL record of the given ID line, AC text (none when empty) and
// sequence lines, with a title, a feature table and an SQ line.
std::string emblrecord(const std::string &idline, const std::string &ac, const std::string &sequence)
{
    return idline + "\nXX\n" + (ac.empty() ? "" : "AC   " + ac + "\nXX\n") + "DE   a title\nXX\n" +
           "FT   source          1..8\nFT                   /mol_type=\"genomic DNA\"\n" +
           "SQ   Sequence 8 BP; 2 A; 2 C; 2 G; 2 T; 0 other;\n" + sequence + "//\n";
}

const std::string eightbases = "     acgtacgt                                                           8\n";

struct Row {
    std::string input;
    std::vector<std::string> expected;
};

void checkrows(const std::vector<Row> &rows, entryformat format, keepset keep = KEEP_LETTERS)
{
    for (size_t i = 0; i < rows.size(); ++i) {
        const Reading got = readboth(rows[i].input, format, keep);
        EXPECT_EQ(rows[i].expected, got.entries) << "row " << i;
        EXPECT_EQ("", got.messages) << "row " << i;
        EXPECT_EQ(0, got.counts.lost) << "row " << i;
    }
}

// The identifier: the primary accession with its sequence version, else
// the ID line's name; and the type code from the ID line's molecule and
// topology.
TEST(EmblRecord, IdentifierAndType)
{
    const std::vector<Row> rows = {
        {emblrecord("ID   X56734; SV 1; linear; mRNA; STD; PLN; 8 BP.", "X56734; S46826;", eightbases),
         {"X56734.1|a title|RL|acgtacgt|0|"}},
        // An old ID line names no version and no topology.
        {emblrecord("ID   TRBG361    standard; mRNA; PLN; 8 BP.", "X56734;", eightbases),
         {"X56734|a title|RL|acgtacgt|0|"}},
        // The SV line of older releases.
        {emblrecord("ID   TRBG361    standard; DNA; PLN; 8 BP.", "X56734;\nSV   X56734.3", eightbases),
         {"X56734.3|a title|DL|acgtacgt|0|"}},
        {emblrecord("ID   BEL16-LTR_AG repbase; DNA   ; ANG   ; 8 BP.", ".", eightbases),
         {"BEL16-LTR_AG|a title|DL|acgtacgt|0|"}},
        {emblrecord("ID   AB000263; SV 2; circular; genomic DNA; STD; PRI; 8 BP.", "AB000263;", eightbases),
         {"AB000263.2|a title|DC|acgtacgt|0|"}},
        {emblrecord("ID   PAB1   standard; circular DNA; PRO; 8 BP.", "M1234;", eightbases),
         {"M1234|a title|DC|acgtacgt|0|"}},
        {emblrecord("ID   V1; SV 4; circular; genomic RNA; STD; VRL; 8 BP.", "V1;", eightbases),
         {"V1.4|a title|RC|acgtacgt|0|"}},
        {emblrecord("ID   V2; SV 1; linear; viral cRNA; STD; VRL; 8 BP.", "V2;", eightbases),
         {"V2.1|a title|RL|acgtacgt|0|"}},
        {emblrecord("ID   V3; SV 1; linear; other RNA; STD; SYN; 8 BP.", "V3;", eightbases),
         {"V3.1|a title|RL|acgtacgt|0|"}},
        {emblrecord("ID   A00022; SV 1; linear; protein; PRT; SYN; 8 AA.", "A00022;", "     CLARIIRY\n"),
         {"A00022.1|a title|P1|CLARIIRY|0|"}},
        // No molecule named: a length in amino acids is a protein, any
        // other is DNA.
        {emblrecord("ID   P7; 8 AA.", "P7;", "     CLARIIRY\n"), {"P7|a title|P1|CLARIIRY|0|"}},
        {emblrecord("ID   N7", "N7;", eightbases), {"N7|a title|DL|acgtacgt|0|"}},
        // A submitter's "AC * _name" line names no accession.
        {emblrecord("ID   S1; SV 1; linear; mRNA; STD; PLN; 8 BP.", "* _contig1\nAC   S1;", eightbases),
         {"S1.1|a title|RL|acgtacgt|0|"}},
    };
    checkrows(rows, EMBL_ENTRIES);
}

// The title is the DE lines joined by one blank; a protein whose DE lines
// call it a fragment is F1.
TEST(EmblRecord, TitleAndFragment)
{
    const std::string record =
        "ID   P1; SV 1; linear; protein; PRT; SYN; 4 AA.\nAC   P1;\n"
        "DE   Tyrosine kinase\nDE      domain   \nDE\nDE   (Fragment).\nSQ   Sequence 4 AA;\n"
        "     MKVL\n//\n"
        "ID   P2; SV 1; linear; protein; PRT; SYN; 4 AA.\nAC   P2;\nDE   DNA fragmentation factor\n"
        "SQ   Sequence 4 AA;\n     MKVL\n//\n"
        "ID   N1; SV 1; linear; mRNA; STD; PLN; 4 BP.\nAC   N1;\nDE   Fragment of a gene\n"
        "SQ   Sequence 4 BP;\n     acgt         4\n//\n"
        "ID   N2; SV 1; linear; mRNA; STD; PLN; 4 BP.\nAC   N2;\nSQ   Sequence 4 BP;\n     acgt         4\n//\n";
    checkrows({{record,
                {"P1.1|Tyrosine kinase domain (Fragment).|F1|MKVL|0|", "P2.1|DNA fragmentation factor|P1|MKVL|0|",
                 "N1.1|Fragment of a gene|RL|acgt|0|", "N2.1||RL|acgt|0|"}}},
              EMBL_ENTRIES);
}

// The residues: the position at a line's end is neither a residue nor
// dropped; other characters are dropped and counted, gaps too unless kept.
TEST(EmblBody, Residues)
{
    const std::string head = "ID   X1; SV 1; linear; DNA; STD; PLN; 12 BP.\nAC   X1;\nDE   t\nSQ   Sequence 12 BP;\n";
    const std::vector<std::string> bodies = {
        "     acgtacgtac gt                                                    12\n//\n",
        "     acgt1acgta cgt                                                   12\n//\n",
        "     ac-gt.acgt acgt                                                  12\n//\n",
        "     acgtac\n\n     gtacgt\n//\n", // Swiss-Prot lines carry no position
        "     acgtacgtac gt   12\r\n//\r\n",
        "     acgtacgtac gt   12\n//  after the end\n",
        "//\n", // no residues: an empty sequence, kept
    };
    const std::vector<std::string> letters = {"X1.1|t|DL|acgtacgtacgt|0|",
                                              "X1.1|t|DL|acgtacgtacgt|1|",
                                              "X1.1|t|DL|acgtacgtacgt|2|",
                                              "X1.1|t|DL|acgtacgtacgt|0|",
                                              "X1.1|t|DL|acgtacgtacgt|0|",
                                              "X1.1|t|DL|acgtacgtacgt|0|",
                                              "X1.1|t|DL||0|"};
    const std::vector<std::string> gaps = {"X1.1|t|DL|acgtacgtacgt|0|",
                                           "X1.1|t|DL|acgtacgtacgt|1|",
                                           "X1.1|t|DL|ac-gt.acgtacgt|0|",
                                           "X1.1|t|DL|acgtacgtacgt|0|",
                                           "X1.1|t|DL|acgtacgtacgt|0|",
                                           "X1.1|t|DL|acgtacgtacgt|0|",
                                           "X1.1|t|DL||0|"};
    for (size_t i = 0; i < bodies.size(); ++i) {
        EXPECT_EQ(std::vector<std::string>{letters[i]}, readboth(head + bodies[i], EMBL_ENTRIES, KEEP_LETTERS).entries)
            << "row " << i;
        EXPECT_EQ(std::vector<std::string>{gaps[i]}, readboth(head + bodies[i], EMBL_ENTRIES, KEEP_GAPS).entries)
            << "row " << i;
    }
}

// A line longer than the source holds in hand: its residues whole, its
// position left out wherever the pieces in hand end, digits inside it
// dropped. (A run of digits longer than what the source holds in hand is
// read as ordinary characters even at the line's end.)
TEST(EmblBody, OverlongLine)
{
    const std::string head = "ID   L1; SV 1; linear; DNA; STD; PLN; 1 BP.\nAC   L1;\nSQ   Sequence 1 BP;\n";
    const std::string residues(200000, 'a');
    const std::string digits(100000, '7');
    struct {
        std::string line;
        std::string body;
        size_t dropped;
    } rows[] = {
        {residues + "   200000\n", residues, 0},
        {residues + digits + "c   300001\n", residues + "c", digits.size()},
        {residues + std::string(1000, '7') + "\n", residues, 0},
    };
    for (const auto &row : rows) {
        const std::string text = head + "     " + row.line + "//\n";
        for (size_t step : {size_t{4096}, text.size()}) {
            const Reading got = readflat(text, step, EMBL_ENTRIES, KEEP_LETTERS);
            // (Told by sizes: the bodies are too long to print.)
            ASSERT_EQ(1u, got.entries.size()) << got.messages << "step " << step << ", line of " << row.line.size();
            const std::string expected = "L1.1||DL|" + row.body + "|" + std::to_string(row.dropped) + "|";
            EXPECT_TRUE(expected == got.entries[0]) << got.entries[0].size() << " characters, not " << expected.size()
                                                    << "; step " << step << ", line of " << row.line.size();
        }
    }
}

// Swiss-Prot and TrEMBL: the first accession, the DE lines joined, P1 or F1.
TEST(SwissRecord, IdentifierTitleAndType)
{
    const std::string text =
        "ID   TPA_HUMAN               Reviewed;         12 AA.\n"
        "AC   P00750; A8K022;\nAC   Q9BU99;\nDT   01-JAN-1988, integrated into UniProtKB/Swiss-Prot.\n"
        "DE   RecName: Full=Tissue-type plasminogen activator;\nDE            Short=t-PA;\n"
        "DE   Flags: Precursor;\nGN   Name=PLAT;\nFT   CHAIN        1    12       Tissue.\n"
        "SQ   SEQUENCE   12 AA;  1323 MW;  B7EC9B1A5E3FDC4D CRC64;\n     MDAMKRGLCC VL\n//\n"
        "ID   H2CNN8_9ARCH            Unreviewed;       10 AA.\nAC   H2CNN8;\n"
        "DE   SubName: Full=Ammonia monooxygenase subunit A {ECO:0000313|EMBL:AEX14553.1};\nDE   Flags: Fragment;\n"
        "SV   H2CNN8.7\nSQ   SEQUENCE   10 AA;  1 MW;  1 CRC64;\n     FIVVVAVNST\n//\n"
        "ID   NOACC_HUMAN             Reviewed;         3 AA.\nDE   RecName: Full=Fragmentation factor;\n"
        "SQ   SEQUENCE   3 AA;\n     MKV\n//\n";
    checkrows(
        {{text,
          {"P00750|RecName: Full=Tissue-type plasminogen activator; Short=t-PA; Flags: Precursor;|P1|MDAMKRGLCCVL|0|",
           "H2CNN8|SubName: Full=Ammonia monooxygenase subunit A {ECO:0000313|EMBL:AEX14553.1}; Flags: "
           "Fragment;|F1|FIVVVAVNST|0|",
           "NOACC_HUMAN|RecName: Full=Fragmentation factor;|P1|MKV|0|"}}},
        SWISS_ENTRIES);
}

// Lines before the first record and between records are not records:
// blank ones are passed over, any other is told, once per span, and lost.
TEST(FlatFile, LinesOutsideRecords)
{
    const std::string text =
        "\nrelease 9 of the database\n\nID   A; SV 1; linear; DNA; STD; PLN; 4 BP.\nAC   A;\n"
        "SQ\n     acgt\n//\nXX\n\nIDENTITY is not an ID line\nID   B; SV 2; linear; DNA; STD; PLN; "
        "4 BP.\nAC   B;\nSQ\n     tgca\n//\n\n";
    const Reading got = readboth(text, EMBL_ENTRIES, KEEP_LETTERS);
    EXPECT_EQ((std::vector<std::string>{"A.1||DL|acgt|0|", "B.2||DL|tgca|0|"}), got.entries);
    EXPECT_EQ(kind(QV_SKIPPED_LINES) + "- 1 line that is not an EMBL record skipped before the first entry\n" +
                  kind(QV_SKIPPED_LINES) + "A.1 3 lines that are not EMBL records skipped after entry A.1\n",
              got.messages);
    EXPECT_EQ(2, got.counts.lost);
}

// A record that cannot be read whole is told and lost, naming the entry;
// the records after it are read. The count of lost entries is exact, and
// the reader ended inside an entry only where the input did.
TEST(FlatFile, RecordsLost)
{
    const std::string good = "ID   G; SV 1; linear; DNA; STD; PLN; 4 BP.\nAC   G;\nSQ\n     acgt\n//\n";
    const std::string noend = "ID   C; SV 1; linear; DNA; STD; PLN; 4 BP.\nAC   C;\nSQ\n     acgt\n";
    struct {
        std::string input;
        std::vector<std::string> entries;
        std::string messages;
        long lost;
        bool endedinside;
    } rows[] = {
        {good + noend,
         {"G.1||DL|acgt|0|"},
         kind(QV_ENTRY_CUTOFF) + "C.1 Entry cut off by the end of input: C.1\n",
         1,
         true},
        {good + "ID   C; SV 1; linear; DNA; STD; PLN; 4 BP.\nAC   C;\nDE   a title\n",
         {"G.1||DL|acgt|0|"},
         kind(QV_ENTRY_CUTOFF) + "C.1 Entry cut off by the end of input: C.1\n",
         1,
         true},
        {good + "ID   C; SV 1; linear; DNA; STD; PLN; 4 BP.\nAC   C;\nSQ\n     acgt",
         {"G.1||DL|acgt|0|"},
         kind(QV_ENTRY_CUTOFF) + "C.1 Entry cut off by the end of input: C.1\n",
         1,
         true},
        {"ID   N; SV 1; linear; DNA; STD; CON; 4 BP.\nAC   N;\nCO   join(A:1..4)\n//\n" + good,
         {"G.1||DL|acgt|0|"},
         kind(QV_MALFORMED) + "N.1 Entry without a sequence (no SQ line): N.1\n",
         1,
         false},
        {"ID   N; SV 1; linear; DNA; STD; PLN; 4 BP.\nAC   N;\n" + good,
         {"G.1||DL|acgt|0|"},
         kind(QV_MALFORMED) + "N.1 Entry cut off by the next ID line: N.1\n",
         1,
         false},
        {noend + good,
         {"G.1||DL|acgt|0|"},
         kind(QV_MALFORMED) + "C.1 Entry cut off by the next ID line: C.1\n",
         1,
         false},
        {noend + "XX\n     acgt\n//\n" + good,
         {"G.1||DL|acgt|0|"},
         kind(QV_MALFORMED) + "C.1 Entry with a line after SQ that is not a sequence line: C.1\n",
         1,
         false},
        // Sequence lines begin with blanks: one that does not is not read
        // as residues.
        {good + "ID   U; SV 1; linear; DNA; STD; PLN; 4 BP.\nAC   U;\nSQ\nacgt\n//\n" + good,
         {"G.1||DL|acgt|0|", "G.1||DL|acgt|0|"},
         kind(QV_MALFORMED) + "U.1 Entry with a line after SQ that is not a sequence line: U.1\n",
         1,
         false},
        // Lost records in a row, and nothing after them.
        {noend + noend + "ID   N; SV 1; linear; DNA; STD; PLN; 4 BP.\nAC   N;\n//\n" + good,
         {"G.1||DL|acgt|0|"},
         kind(QV_MALFORMED) + "C.1 Entry cut off by the next ID line: C.1\n" + kind(QV_MALFORMED) +
             "C.1 Entry cut off by the next ID line: C.1\n" + kind(QV_MALFORMED) +
             "N.1 Entry without a sequence (no SQ line): N.1\n",
         3,
         false},
        {good + noend + "XX\n",
         {"G.1||DL|acgt|0|"},
         kind(QV_MALFORMED) + "C.1 Entry with a line after SQ that is not a sequence line: C.1\n",
         1,
         true},
        {good + noend + "XX\n//\n" + noend,
         {"G.1||DL|acgt|0|"},
         kind(QV_MALFORMED) + "C.1 Entry with a line after SQ that is not a sequence line: C.1\n" +
             kind(QV_ENTRY_CUTOFF) + "C.1 Entry cut off by the end of input: C.1\n",
         2,
         true},
        {good + noend + "XX\n//\nID   D; SV 1; linear; DNA; STD; PLN; 4 BP.\nAC   D;\n",
         {"G.1||DL|acgt|0|"},
         kind(QV_MALFORMED) + "C.1 Entry with a line after SQ that is not a sequence line: C.1\n" +
             kind(QV_ENTRY_CUTOFF) + "D.1 Entry cut off by the end of input: D.1\n",
         2,
         true},
        {"ID   N; SV 1; linear; DNA; STD; PLN; 4 BP.\n//\n",
         {},
         kind(QV_MALFORMED) + "N.1 Entry without a sequence (no SQ line): N.1\n",
         1,
         false},
        {"no records here\n", {}, kind(QV_NO_ENTRIES) + "- no sequence entries found\n", 0, false},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Reading got = readboth(rows[i].input, EMBL_ENTRIES, KEEP_LETTERS);
        EXPECT_EQ(rows[i].entries, got.entries) << "row " << i;
        EXPECT_EQ(rows[i].messages, got.messages) << "row " << i;
        EXPECT_EQ(rows[i].lost, got.counts.lost) << "row " << i;
        EXPECT_EQ(rows[i].endedinside, got.lost) << "row " << i;
    }
}

// The limits cut identifiers, titles and bodies with their messages; a body
// that fills its limit exactly is not cut, and the rest of a cut record is
// skipped.
TEST(FlatFile, Limits)
{
    const std::string text =
        "ID   X56734; SV 1; linear; DNA; STD; PLN; 12 BP.\nAC   X56734;\nDE   first part\n"
        "DE   second part\nSQ\n     acgtacgt   8\n     acgt  12\n//\n"
        "ID   Y1; SV 1; linear; DNA; STD; PLN; 8 BP.\nAC   Y1;\nSQ\n     acgtacgt   8\n     --  \n//\n";
    struct {
        Limits limits;
        std::vector<std::string> entries;
        std::string messages;
    } rows[] = {
        {{QV_NOLIMIT, QV_NOLIMIT, 8},
         {"X56734.1|first part second part|DL|acgtacgt|0|b", "Y1.1||DL|acgtacgt|2|"},
         kind(QV_BODY_CUT) + "X56734.1 Sequence Truncated to: 10\n"},
        {{QV_NOLIMIT, QV_NOLIMIT, 10},
         {"X56734.1|first part second part|DL|acgtacgtac|0|b", "Y1.1||DL|acgtacgt|2|"},
         kind(QV_BODY_CUT) + "X56734.1 Sequence Truncated to: 12\n"},
        {{4, 10, QV_NOLIMIT},
         {"X567|first part|DL|acgtacgtacgt|0|it", "Y1.1||DL|acgtacgt|2|"},
         kind(QV_ID_CUT) + "X567 Identifier truncated: X567\n" + kind(QV_TITLE_CUT) + "X567 Title truncated: X567\n"},
        {{7, 11, QV_NOLIMIT},
         {"X56734.|first part |DL|acgtacgtacgt|0|it", "Y1.1||DL|acgtacgt|2|"},
         kind(QV_ID_CUT) + "X56734. Identifier truncated: X56734.\n" + kind(QV_TITLE_CUT) +
             "X56734. Title truncated: X56734.\n"},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Reading got = readboth(text, EMBL_ENTRIES, KEEP_LETTERS, rows[i].limits);
        EXPECT_EQ(rows[i].entries, got.entries) << "row " << i;
        EXPECT_EQ(rows[i].messages, got.messages) << "row " << i;
    }
    // A cut record that the end of input then cuts off is lost all the same.
    const Reading cutoff =
        readboth(text.substr(0, text.find("//")), EMBL_ENTRIES, KEEP_LETTERS, {QV_NOLIMIT, QV_NOLIMIT, 4});
    EXPECT_TRUE(cutoff.entries.empty());
    EXPECT_EQ(kind(QV_ENTRY_CUTOFF) + "X56734.1 Entry cut off by the end of input: X56734.1\n", cutoff.messages);
    EXPECT_EQ(1, cutoff.counts.lost);
}

// The real files of the two formats, where they are: read with no message,
// into as many entries as they hold, the same in any pieces.
TEST(FlatFile, RealFiles)
{
    const std::string folder = PIRCLEAN_SOURCE_DIR "/../shared/realdata-formats/";
    struct {
        const char *name;
        entryformat format;
        size_t entries;
    } files[] = {
        {"bioperl-BEL16-LTR_AG.embl", EMBL_ENTRIES, 1},
        {"biopython-TRBG361.embl", EMBL_ENTRIES, 1},
        {"biopython-epo_prt_selection.embl", EMBL_ENTRIES, 9},
        {"bioperl-rel9.swiss", SWISS_ENTRIES, 3},
        {"biopython-H2CNN8.txt", SWISS_ENTRIES, 1},
        {"biopython-P0A186.txt", SWISS_ENTRIES, 1},
        {"biopython-multi_ex.txt", SWISS_ENTRIES, 8},
    };
    for (const auto &file : files) {
        std::ifstream in(folder + file.name, std::ios::binary);
        if (!in)
            GTEST_SKIP() << folder << " is absent";
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const Reading got = readboth(text, file.format, KEEP_LETTERS);
        EXPECT_EQ(file.entries, got.entries.size()) << file.name;
        EXPECT_EQ("", got.messages) << file.name;
    }
}

} // namespace
