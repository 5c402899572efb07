// Clustal, Stockholm and MSF alignments through the entry reader: rows
// joined by name across blocks and given out in the order first named (in
// MSF, the header's), titles from Stockholm's markup, gaps dropped or kept
// ("." and MSF's "~" as "-"), the limits,
// and every fault told with the row it concerns. Each input is read whole
// and in pieces of one byte, which must give the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "seqio/seqio.h"
#include "support/reading.h"

namespace {

// A message as keepmessages keeps it, its text after "LINE: " or
// "FIRST-LAST: " where it names its lines.
void keepplacedmessages(void *context, const QVmessage *m)
{
    // The message's own text is copied so the line prefix can be put before it without changing
    // the message the reader handed over.
    std::string text = m->text;
    if (m->placed)
        text = std::to_string(m->line) + (m->lastline > m->line ? "-" + std::to_string(m->lastline) : "") + ": " + text;
    *static_cast<std::string *>(context) += message(m->kind, m->id != nullptr ? m->id : "-", text);
}

// The input read whole and one byte at a time, which must agree.
Reading readboth(const std::string &text, entryformat format, keepset keep, const Limits &limits = {})
{
    // Both reads get the same limits and sink, so any difference between them can come only from
    // how the input is split into pieces.
    const PiecesOptions options = {.limits = limits, .sink = keepplacedmessages};
    // A piece size of text.size() + 1 is larger than the input, so it arrives in a single piece.
    // The + 1 keeps the size above zero even for an empty input.
    const Reading whole = readpieces(Pieces{&text, text.size() + 1}, format, keep, options);
    // Pieces of one byte split every name, residue run and CR LF pair across reads, so any state
    // the reader carries between pieces is exercised at each byte.
    const Reading bytes = readpieces(Pieces{&text, 1}, format, keep, options);
    // These are EXPECT checks, not ASSERT: a disagreement is reported and the whole reading is
    // still returned, so the caller's own comparisons also run.
    EXPECT_EQ(whole.entries, bytes.entries);
    EXPECT_EQ(whole.messages, bytes.messages);
    EXPECT_EQ(whole.counts.lost, bytes.counts.lost);
    // Callers compare only the whole reading to what they expect; the one-byte reading is checked
    // just against it.
    return whole;
}

// One case. `what` labels failures. `entries` holds each entry as the reading renders it, its
// fields split by "|": identifier, title, body, then a last field that is empty except where
// limits cut. `messages` is the concatenation of the expected message() strings, "" for none.
// `lost` is the expected counts.lost.
struct Row {
    const char *what;
    entryformat format;
    keepset keep;
    std::string input;
    std::vector<std::string> entries;
    std::string messages;
    long lost;
};

// Every row is read both ways through readboth with the one shared set of limits, and any mismatch
// is labelled with the row's `what`.
void checkrows(const std::vector<Row> &rows, const Limits &limits = {})
{
    for (const Row &row : rows) {
        const Reading got = readboth(row.input, row.format, row.keep, limits);
        EXPECT_EQ(row.entries, got.entries) << row.what;
        EXPECT_EQ(row.messages, got.messages) << row.what;
        EXPECT_EQ(row.lost, got.counts.lost) << row.what;
    }
}

// Two blocks. Counts close the row lines, conservation lines follow each block, a row name holds a
// "|", and there is a lowercase "t" and a "." gap. The counts are not residues and the case is
// kept, so seq1 gives ACGTTt.
const std::string clustal = "CLUSTAL W (1.83) multiple sequence alignment\n"
                            "\n\n"
                            "seq1      AC-GT 4\n"
                            "seq2|x    ACDG. 4\n"
                            "          ** *\n"
                            "\n"
                            "seq1      Tt 6\n"
                            "seq2|x    T- 5\n"
                            "          *\n";

TEST(Clustal, RowsJoinedAcrossBlocks)
{
    // Three copies of these twenty letters make a 60-residue row for A, split by a tab, a blank
    // and a vertical tab and closed by the count 60. B holds the same 60 in one piece.
    const std::string twenty = "ACDEFGHIKLMNPQRSTVWY";
    // In the "a number alone" case B's only piece is "123": it counts as 3 columns against the
    // others' 2, yet KEEP_LETTERS drops the digits, so B is written with an empty body.
    checkrows({
        {"letters", CLUSTAL_ENTRIES, KEEP_LETTERS, clustal, {"seq1||ACGTTt|", "seq2|x||ACDGT|"}, "", 0},
        {"gaps kept, . as -", CLUSTAL_ENTRIES, KEEP_GAPS, clustal, {"seq1||AC-GTTt|", "seq2|x||ACDG-T-|"}, "", 0},
        {"CR LF line ends", CLUSTAL_ENTRIES, KEEP_GAPS,
         "CLUSTAL W\r\n\r\nA  AC-\r\nB  A-G\r\n   * \r\n\r\nA  T\r\nB  T\r\n",
         {"A||AC-T|", "B||A-GT|"}, "", 0},
        {"MUSCLE, conservation lines of blanks only", CLUSTAL_ENTRIES, KEEP_LETTERS,
         "MUSCLE (3.8) multiple sequence alignment\n\n\nlong-name-1  MK--\nn2           MKV-\n                 \n\n"
         "long-name-1  LV\nn2           L-\n               \n",
         {"long-name-1||MKLV|", "n2||MKVL|"}, "", 0},
        {"PROBCONS, a last line without its line feed", CLUSTAL_ENTRIES, KEEP_LETTERS,
         "PROBCONS version 1.12 multiple sequence alignment\n\nA ACG\nB AGG", {"A||ACG|", "B||AGG|"}, "", 0},
        {"the next header begins the next alignment", CLUSTAL_ENTRIES, KEEP_LETTERS,
         "CLUSTAL W\n\nA AC\nB AG\n\nCLUSTAL W\n\nB GG\nC TT\n", {"A||AC|", "B||AG|", "B||GG|", "C||TT|"}, "", 0},
        {"// ends an alignment too", CLUSTAL_ENTRIES, KEEP_LETTERS, "CLUSTAL W\n\nA AC\n//\nCLUSTAL W\nA GG\n",
         {"A||AC|", "A||GG|"}, "", 0},
        {"a number alone is sequence, not a count", CLUSTAL_ENTRIES, KEEP_LETTERS,
         "CLUSTAL W\n\nA AC 2\nB 123\nC GG 2\n", {"A||AC|", "B|||", "C||GG|"},
         message(QV_MALFORMED, "B", "Clustal row of 3 columns where other rows have 2: B"), 0},
        {"pieces split by white space are joined, white space is no column", CLUSTAL_ENTRIES, KEEP_LETTERS,
         "CLUSTAL W\n\nA  " + twenty + "\t" + twenty + " " + twenty.substr(0, 19) + "\v" + twenty.substr(19) + " 60\n" +
             "B  " + twenty + twenty + twenty + "\n",
         {"A||" + twenty + twenty + twenty + "|", "B||" + twenty + twenty + twenty + "|"}, "", 0},
        {"a header and no rows", CLUSTAL_ENTRIES, KEEP_LETTERS, "CLUSTAL W (1.83)\n\n", {},
         message(QV_NO_ENTRIES, "-", "no sequence entries found"), 0},
    });
}

// Names padded by any number of blanks and residues in pieces of any
// length, split by blanks and tabs, are read whole: a row line is looked at
// many bytes at a time, and the last bytes of a run over the ones before.
TEST(Clustal, PiecesAndPadsOfEveryLength)
{
    // Sixty letters, enough for any substring taken below: `first` reaches 40 and `second` starts
    // at most at 6 and runs at most 23.
    const std::string letters = "ACDEFGHIKLMNPQRSTVWYACDEFGHIKLMNPQRSTVWYACDEFGHIKLMNPQRSTVWY";
    std::string input;
    std::vector<std::string> expected;
    for (size_t length = 1; length <= 40; ++length)
        for (size_t pad = 1; pad <= 20; ++pad) {
            // For length 10: first is "ACDEFGHIKL"; second starts at 10 % 7 = 3 and runs 70 % 23 +
            // 1 = 2 letters, giving "EF".
            const std::string first = letters.substr(0, length), second = letters.substr(length % 7, length * 7 % 23 + 1);
            // A tab when length is a multiple of 3; otherwise length % 3 + pad % 17 blanks, from 1
            // to 18. For length 10 and pad 5 that is 1 + 5 = 6 blanks.
            const std::string gap = length % 3 == 0 ? "\t" : std::string(length % 3 + pad % 17, ' ');
            // From 0 to 4 trailing blanks after the residues test that white space at a line's end
            // adds no column.
            const std::string residues = first + gap + second + std::string(pad % 5, ' ');
            // Each case is its own alignment, begun by its own header and closed by a blank line.
            // B's name is padded 16 blanks more than A's, so the same residues start at different
            // offsets. 40 × 20 cases give 800 alignments and 1600 entries.
            input += "CLUSTAL W\n\nA" + std::string(pad, ' ') + residues + "\nB" + std::string(pad + 16, ' ') + residues + "\n\n";
            expected.push_back("A||" + first + second + "|");
            expected.push_back("B||" + first + second + "|");
        }
    // All 800 alignments form one input, so readboth also runs all of them one byte at a time.
    checkrows({{"every length", CLUSTAL_ENTRIES, KEEP_LETTERS, input, expected, "", 0}});
}

// A header line is the first line of an alignment, its first word the name
// of a program that writes Clustal; one that begins a block after rows
// begins the next alignment. Anywhere else such a word names a row.
TEST(Clustal, HeaderWordsOnlyBeginAlignments)
{
    // In the last case the Kalign line follows the conservation line directly, with no blank line,
    // and still begins a second alignment, so B appears twice.
    checkrows({
        {"Kalign", CLUSTAL_ENTRIES, KEEP_LETTERS, "Kalign (3.3.5) multiple sequence alignment\n\nA AC\nB AG\n",
         {"A||AC|", "B||AG|"}, "", 0},
        {"MSAProbs", CLUSTAL_ENTRIES, KEEP_LETTERS,
         "MSAPROBS version 0.9.7 multiple sequence alignment\n\nA AC\nB AG\n", {"A||AC|", "B||AG|"}, "", 0},
        {"a row whose name begins with a program's name", CLUSTAL_ENTRIES, KEEP_LETTERS,
         "CLUSTAL W\n\nMUSCLE_ACTIN AC\nCLUSTALX AG\n\nMUSCLE_ACTIN GG\nCLUSTALX TT\n",
         {"MUSCLE_ACTIN||ACGG|", "CLUSTALX||AGTT|"}, "", 0},
        {"a row named as a program, inside a block", CLUSTAL_ENTRIES, KEEP_LETTERS,
         "CLUSTAL W\n\nA AC\nMUSCLE AG\nKalign AT\n\nA GG\nMUSCLE TT\nKalign CC\n",
         {"A||ACGG|", "MUSCLE||AGTT|", "Kalign||ATCC|"}, "", 0},
        {"the first row after the header", CLUSTAL_ENTRIES, KEEP_LETTERS, "CLUSTAL W\n\nMUSCLE AC\nB AG\n",
         {"MUSCLE||AC|", "B||AG|"}, "", 0},
        {"a header after a block begins the next alignment", CLUSTAL_ENTRIES, KEEP_LETTERS,
         "CLUSTAL W\n\nA AC\nB AG\n   *\nKalign (3.3.5)\n\nB GG\n", {"A||AC|", "B||AG|", "B||GG|"}, "", 0},
    });
}

// A name given twice in one block: which pieces are whose is not known, so
// neither row is written; each is lost, told at the line that names it
// again. The other rows are written.
TEST(Clustal, NameTwiceInOneBlockIsLost)
{
    // `lost` counts the row lines naming the repeated name in the block where it is first
    // repeated: two for a pair, three for three times. The second block of "two pairs" repeats
    // both names again and adds nothing, leaving 4. Each message's line is that of the second
    // naming.
    checkrows({
        {"two pairs", CLUSTAL_ENTRIES, KEEP_LETTERS,
         "CLUSTAL W\n\nseq AC\nseq GG\nother TT\nother AA\n\nseq CC\nseq TT\nother GG\nother CC\n", {},
         message(QV_MALFORMED, "seq", "4: Clustal row named twice in one block, both rows lost: seq") +
             message(QV_MALFORMED, "other", "6: Clustal row named twice in one block, both rows lost: other"),
         4},
        {"in the second block only, among sound rows", CLUSTAL_ENTRIES, KEEP_LETTERS,
         "CLUSTAL W\n\nA AC\nB TT\nC TT\n\nA CC\nB AA\nA GG\nC AA\n", {"B||TTAA|", "C||TTAA|"},
         message(QV_MALFORMED, "A", "9: Clustal row named twice in one block, both rows lost: A"), 2},
        {"three times", CLUSTAL_ENTRIES, KEEP_LETTERS, "CLUSTAL W\n\nA AC\nB TT\nB GG\nB CC\n", {"A||AC|"},
         message(QV_MALFORMED, "B", "5: Clustal row named 3 times in one block, every one lost: B"), 3},
        {"in the last block, whose last line is no shorter than a line of the others", CLUSTAL_ENTRIES,
         KEEP_LETTERS, "CLUSTAL W\n\nseq ACDE\nseq GHIK\nother LMNP\n\nseq QR\nseq ST\nother VW\n", {"other||LMNPVW|"},
         message(QV_MALFORMED, "seq", "4: Clustal row named twice in one block, both rows lost: seq"), 2},
        {"each block names a row once", CLUSTAL_ENTRIES, KEEP_LETTERS, "CLUSTAL W\n\nA AC\n\nA GG\n   *\nA TT\n",
         {"A||ACGGTT|"}, "", 0},
    });
}

// The end of input inside a block cuts off the alignment: no row of it is
// known whole, so it is lost as a Stockholm alignment without its "//" is,
// and the rows the block lacks or holds short are named.
TEST(Clustal, CutOffInsideABlockIsLost)
{
    const std::string head = "CLUSTAL W\n\nA ACGT\nB AGGT\nC TTTT\n   ***\n\n";
    checkrows({
        {"inside a row line", CLUSTAL_ENTRIES, KEEP_LETTERS, head + "A CC\nB G", {},
         message(QV_ENTRY_CUTOFF, "A", "Entry cut off by the end of input: A") +
             message(QV_ENTRY_CUTOFF, "B",
                     "9: Clustal row cut short by the end of input (1 columns in the last block where other rows "
                     "have 2): B") +
             message(QV_ENTRY_CUTOFF, "C", "9: Clustal row missing from the last block, cut off by the end of input: C"),
         3},
        {"after a row line", CLUSTAL_ENTRIES, KEEP_LETTERS, "CLUSTAL W\nX AC\n//\n" + head + "A CC\n", {"X||AC|"},
         message(QV_ENTRY_CUTOFF, "A", "Entry cut off by the end of input: A") +
             message(QV_ENTRY_CUTOFF, "B", "11: Clustal row missing from the last block, cut off by the end of input: B") +
             message(QV_ENTRY_CUTOFF, "C", "11: Clustal row missing from the last block, cut off by the end of input: C"),
         3},
        {"inside the name of a block's first row", CLUSTAL_ENTRIES, KEEP_LETTERS, head + "A CC\nB GG\nC TT\n\nA_p", {},
         message(QV_ENTRY_CUTOFF, "A", "Entry cut off by the end of input: A") +
             message(QV_ENTRY_CUTOFF, "A", "12: Clustal row missing from the last block, cut off by the end of input: A") +
             message(QV_ENTRY_CUTOFF, "B", "12: Clustal row missing from the last block, cut off by the end of input: B") +
             message(QV_ENTRY_CUTOFF, "C", "12: Clustal row missing from the last block, cut off by the end of input: C"),
         4},
        {"inside the first block", CLUSTAL_ENTRIES, KEEP_LETTERS, "CLUSTAL W\n\nA ACGT\nB AG", {},
         message(QV_ENTRY_CUTOFF, "A", "Entry cut off by the end of input: A") +
             message(QV_ENTRY_CUTOFF, "B",
                     "4: Clustal row cut short by the end of input (2 columns in the last block where other rows "
                     "have 4): B"),
         2},
        {"a whole last block, without its last line feed", CLUSTAL_ENTRIES, KEEP_LETTERS,
         head + "A CC\nB GG\nC TT", {"A||ACGTCC|", "B||AGGTGG|", "C||TTTTTT|"}, "", 0},
        {"a last block that a blank line closes is no cut: its missing rows are told", CLUSTAL_ENTRIES,
         KEEP_LETTERS, head + "A CC\n\n", {"A||ACGTCC|", "B||AGGT|", "C||TTTT|"},
         message(QV_MALFORMED, "B", "Clustal row missing from a block (4 columns where other rows have 6): B") +
             message(QV_MALFORMED, "C", "Clustal row missing from a block (4 columns where other rows have 6): C"),
         0},
        {"a row missing from the middle of the last block is no cut", CLUSTAL_ENTRIES, KEEP_LETTERS,
         head + "A CC\nC TT\n", {"A||ACGTCC|", "B||AGGT|", "C||TTTTTT|"},
         message(QV_MALFORMED, "B", "Clustal row missing from a block (4 columns where other rows have 6): B"), 0},
    });
}

// Stockholm markup is handled here; the title comes only from the row's "#=GS ... DE" lines.
TEST(Stockholm, MarkupTitlesAndBlocks)
{
    // The two DE lines for a/1-4 are joined by one blank, keeping the inner "first   part" spacing
    // and dropping trailing blanks. AC, GF, GR and GC lines add nothing to any entry. The DE for
    // "unused" names no row and yields no entry. The indented "  a/1-4" line still joins its row,
    // and "//" followed by blanks still ends the alignment.
    const std::string text = "# STOCKHOLM 1.0\n"
                             "#=GF ID   demo\n"
                             "#=GS b/2-5   DE second row\n"
                             "#=GS a/1-4   AC P12345.1\n"
                             "#=GS a/1-4   DE first   part  \n"
                             "#=GS a/1-4   DE and more\n"
                             "#=GS unused  DE not a row\n"
                             "\n"
                             "a/1-4   AC.Gt\n"
                             "#=GR a/1-4 SS ..HH.\n"
                             "b/2-5   -CDG.\n"
                             "#=GC SS_cons ..HH.\n"
                             "\n"
                             "  a/1-4 KK\n"
                             "b/2-5   K.\n"
                             "//  \n";
    // "an empty alignment" is a header followed directly by "//": it yields no entry and no
    // message, and the next alignment is read as usual.
    checkrows({
        {"letters", STOCKHOLM_ENTRIES, KEEP_LETTERS, text,
         {"a/1-4|first   part and more|ACGtKK|", "b/2-5|second row|CDGK|"}, "", 0},
        {"gaps kept, . as -", STOCKHOLM_ENTRIES, KEEP_GAPS, text,
         {"a/1-4|first   part and more|AC-GtKK|", "b/2-5|second row|-CDG-K-|"}, "", 0},
        {"several alignments", STOCKHOLM_ENTRIES, KEEP_LETTERS,
         "# STOCKHOLM 1.0\nx AC\ny AG\n//\n\n# STOCKHOLM 1.0\n#=GS x DE again\nx GG\n//\n",
         {"x||AC|", "y||AG|", "x|again|GG|"}, "", 0},
        {"a free comment line, rows in first-named order", STOCKHOLM_ENTRIES, KEEP_LETTERS,
         "# STOCKHOLM 1.0\n\n# a comment\nz AC\na AG\n\na TT\nz GG\n//\n", {"z||ACGG|", "a||AGTT|"}, "", 0},
        {"an empty alignment", STOCKHOLM_ENTRIES, KEEP_LETTERS, "# STOCKHOLM 1.0\n//\n# STOCKHOLM 1.0\nq W\n//\n",
         {"q||W|"}, "", 0},
    });
}

// GCG MSF: the header names the rows, in order, with their lengths, and
// ends at "//"; "." and "~" are gaps; position numbers above a block are
// no row.
const std::string msf = "!!AA_MULTIPLE_ALIGNMENT 1.0\n"
                        "PileUp of: @list\n"
                        "\n"
                        " demo.msf  MSF: 12  Type: P  January 6, 2000 15:41  Check: 4365 ..\n"
                        "\n"
                        " Name: B/1-9  oo  Len:   12  Check: 2  Weight: 1.00\n"
                        " Name: A      Len:   12  Check: 1  Weight: 1.00\n"
                        "\n"
                        "//\n"
                        "\n"
                        "             1         10\n"
                        "A       ACDEF GHIKw\n"
                        "B/1-9   ~~DEF G..K~\n"
                        "\n"
                        "             11 12\n"
                        "B/1-9   L~\n"
                        "A       LM\n";

// An MSF file of the three shapes writers give the header: GCG's, MUSCLE's
// "PileUp" and the "MSF:" line alone.
const std::string msfhead = " x.msf  MSF: 4  Type: N  Check: 0  ..\n"
                            " Name: A  Len: 4  Check: 1  Weight: 1.00\n"
                            " Name: B  Len: 4  Check: 2  Weight: 1.00\n";

// MSF headers are tested here; the row order follows the header's Name: lines, not the blocks.
TEST(Msf, HeaderNamesTheRows)
{
    // In msf, B/1-9 comes first in the header but second in each block, and is written first. The
    // extra "oo" on its Name: line does not change its name. For this input KEEP_NONWHITE gives
    // the same as KEEP_GAPS.
    checkrows({
        {"letters, in the header's order", MSF_ENTRIES, KEEP_LETTERS, msf, {"B/1-9||DEFGKL|", "A||ACDEFGHIKwLM|"}, "", 0},
        {"gaps kept, . and ~ as -", MSF_ENTRIES, KEEP_GAPS, msf, {"B/1-9||--DEFG--K-L-|", "A||ACDEFGHIKwLM|"}, "", 0},
        {"every byte kept, gaps as -", MSF_ENTRIES, KEEP_NONWHITE, msf, {"B/1-9||--DEFG--K-L-|", "A||ACDEFGHIKwLM|"},
         "", 0},
        {"MUSCLE's PileUp, CR LF line ends", MSF_ENTRIES, KEEP_GAPS,
         "PileUp\r\n\r\n\r\n\r\n   MSF: 4  Type: N  Check: 0000  ..\r\n\r\n Name: A  Len: 4  Check: 1  Weight: 1.00\r\n"
         " Name: B  Len: 4  Check: 1  Weight: 1.00\r\n\r\n//\r\n\r\nA  AC.T\r\nB  ~CGT\r\n",
         {"A||AC-T|", "B||-CGT|"}, "", 0},
        {"the MSF: line first, a last line without its line feed", MSF_ENTRIES, KEEP_LETTERS,
         msfhead + "//\nA  AC\nB  AG\n\nA  GT\nB  GT", {"A||ACGT|", "B||AGGT|"}, "", 0},
        {"a // among the blocks is no row", MSF_ENTRIES, KEEP_LETTERS, msfhead + "//\nA AC\nB AG\n//\nA GT\nB GT\n",
         {"A||ACGT|", "B||AGGT|"}, "", 0},
        {"two alignments", MSF_ENTRIES, KEEP_LETTERS,
         "!!NA_MULTIPLE_ALIGNMENT\n" + msfhead + "//\nA ACGT\nB AGGT\n!!NA_MULTIPLE_ALIGNMENT\n" +
             " MSF: 2 Type: N Check: 0 ..\n Name: C Len: 2\n//\nC TT\n",
         {"A||ACGT|", "B||AGGT|", "C||TT|"}, "", 0},
    });
}

// Whatever departs from the header is told with the row, and every row
// is written as read; a header the end of input cuts off loses its rows.
TEST(Msf, FaultsAreTold)
{
    // Rows the header does not name follow the header's rows in the order they are first met: X
    // after A and B, and b after A, B and C. In "no // before the next alignment" the first
    // alignment's rows are written empty, each told as 0 columns against the header's 4. A header
    // cut off by the end of input loses both named rows, so `lost` is 2. A cut before any Name:
    // line loses one, told with "-".
    checkrows({
        {"a row the header does not name", MSF_ENTRIES, KEEP_LETTERS, msfhead + "//\nA AC\nX GG\nB AG\n\nA GT\nX TT\nB GT\n",
         {"A||ACGT|", "B||AGGT|", "X||GGTT|"}, message(QV_MALFORMED, "X", "MSF row not named in the header (4 columns): X"),
         0},
        {"a name mistyped in one block", MSF_ENTRIES, KEEP_LETTERS,
         msfhead + " Name: C  Len: 4\n//\nA AC\nB AG\nC AA\n\nA GT\nb GT\nC TT\n",
         {"A||ACGT|", "B||AG|", "C||AATT|", "b||GT|"},
         message(QV_MALFORMED, "B", "MSF row missing from a block (2 columns where other rows have 4): B") +
             message(QV_MALFORMED, "b", "MSF row not named in the header (2 columns): b"),
         0},
        {"a named row without row lines", MSF_ENTRIES, KEEP_LETTERS,
         msfhead + " Name: C  Len: 4  Check: 0  Weight: 1.00\n//\nA ACGT\nB AGGT\n",
         {"A||ACGT|", "B||AGGT|", "C|||"},
         message(QV_MALFORMED, "C", "MSF row missing from a block (0 columns where other rows have 4): C"), 0},
        {"rows shorter than the header says: cut at a block's end", MSF_ENTRIES, KEEP_LETTERS,
         msfhead + "//\nA AC\nB AG\n", {"A||AC|", "B||AG|"},
         message(QV_MALFORMED, "A", "MSF row of 2 columns where the header says 4: A") +
             message(QV_MALFORMED, "B", "MSF row of 2 columns where the header says 4: B"),
         0},
        {"no header names any row", MSF_ENTRIES, KEEP_LETTERS, "PileUp\n MSF: 2 Type: N Check: 0 ..\n//\nA AC\n",
         {"A||AC|"}, message(QV_MALFORMED, "A", "MSF row not named in the header (2 columns): A"), 0},
        {"no header", MSF_ENTRIES, KEEP_LETTERS, "A AC\nB AG\n", {"A||AC|", "B||AG|"},
         message(QV_MALFORMED, "A",
                 "MSF alignment without a !!AA_MULTIPLE_ALIGNMENT, !!NA_MULTIPLE_ALIGNMENT, PileUp or MSF: header "
                 "line: A"),
         0},
        {"no // before the rows", MSF_ENTRIES, KEEP_LETTERS, msfhead + "\nA ACGT\nB AGGT\n", {"A||ACGT|", "B||AGGT|"},
         message(QV_MALFORMED, "A", "MSF alignment without the // line that ends its header: A"), 0},
        {"no // before the next alignment", MSF_ENTRIES, KEEP_LETTERS,
         "!!NA_MULTIPLE_ALIGNMENT\n" + msfhead + "!!NA_MULTIPLE_ALIGNMENT\n" + msfhead + "//\nA ACGT\nB AGGT\n",
         {"A|||", "B|||", "A||ACGT|", "B||AGGT|"},
         message(QV_MALFORMED, "A", "MSF alignment without its // line before the next alignment: A") +
             message(QV_MALFORMED, "A", "MSF row of 0 columns where the header says 4: A") +
             message(QV_MALFORMED, "B", "MSF row of 0 columns where the header says 4: B"),
         0},
        {"cut off in the header", MSF_ENTRIES, KEEP_LETTERS, "!!NA_MULTIPLE_ALIGNMENT\n" + msfhead, {},
         message(QV_ENTRY_CUTOFF, "A", "Entry cut off by the end of input: A"), 2},
        {"cut off before any Name: line", MSF_ENTRIES, KEEP_LETTERS,
         msfhead + "//\nA ACGT\nB AGGT\n!!NA_MULTIPLE_ALIGNMENT\n x.msf MSF: 4", {"A||ACGT|", "B||AGGT|"},
         message(QV_MALFORMED, "-", "MSF alignment 2 cut off by the end of input before its first row"), 1},
    });
}

// A Stockholm alignment needs its "//": the end of input before it loses
// the alignment, every row counted, and what came before is kept.
TEST(Stockholm, CutOffAlignmentIsLost)
{
    checkrows({
        {"cut in its second block", STOCKHOLM_ENTRIES, KEEP_LETTERS,
         "# STOCKHOLM 1.0\nx AC\n//\n# STOCKHOLM 1.0\nfirst AC\nsecond AG\nthird TT\n\nfirst A", {"x||AC|"},
         message(QV_ENTRY_CUTOFF, "first", "Entry cut off by the end of input: first") +
             message(QV_ENTRY_CUTOFF, "second",
                     "9: Stockholm row missing from the last block, cut off by the end of input: second") +
             message(QV_ENTRY_CUTOFF, "third",
                     "9: Stockholm row missing from the last block, cut off by the end of input: third"),
         3},
        {"cut after a whole block", STOCKHOLM_ENTRIES, KEEP_LETTERS, "# STOCKHOLM 1.0\nA AC\nB AG\n\nA T\nB T\n",
         {}, message(QV_ENTRY_CUTOFF, "A", "Entry cut off by the end of input: A"), 2},
        {"cut before its first row", STOCKHOLM_ENTRIES, KEEP_LETTERS,
         "# STOCKHOLM 1.0\nx AC\n//\n# STOCKHOLM 1.0\n#=GF ID next\n", {"x||AC|"},
         message(QV_MALFORMED, "-", "Stockholm alignment 2 cut off by the end of input before its first row"), 1},
        // Between alignments only blank lines stand: markup there is told.
        {"markup alone after the last //", STOCKHOLM_ENTRIES, KEEP_LETTERS,
         "# STOCKHOLM 1.0\nx AC\n//\n# trailing comment\n\n", {"x||AC|"},
         message(QV_SKIPPED_LINES, "x", "4: 1 line that is not a Stockholm record skipped after entry x"), 1},
    });
}

// Faults inside an alignment are told with the row; every row is written
// as read.
TEST(Alignment, FaultsAreToldAndRowsWritten)
{
    // Unlike Clustal, a Stockholm name given twice in a block keeps both pieces, so A reads ACGG
    // then CC. The fault is told by column count (6 against 4), and nothing is lost.
    checkrows({
        {"Clustal row missing from a block", CLUSTAL_ENTRIES, KEEP_LETTERS,
         "CLUSTAL W\n\nA ACGT\nB AGGT\nC TTTT\n    **\n\nA CC\nC GG\n\n", {"A||ACGTCC|", "B||AGGT|", "C||TTTTGG|"},
         message(QV_MALFORMED, "B", "Clustal row missing from a block (4 columns where other rows have 6): B"), 0},
        {"Clustal row of other columns", CLUSTAL_ENTRIES, KEEP_GAPS, "CLUSTAL W\n\nA AC-T\nB AG-\nC TT-T\n",
         {"A||AC-T|", "B||AG-|", "C||TT-T|"},
         message(QV_MALFORMED, "B", "Clustal row of 3 columns where other rows have 4: B"), 0},
        {"a Stockholm name given twice in a block", STOCKHOLM_ENTRIES, KEEP_LETTERS,
         "# STOCKHOLM 1.0\nA AC\nA GG\nB TT\nC TT\n\nA CC\nB AA\nC AA\n//\n", {"A||ACGGCC|", "B||TTAA|", "C||TTAA|"},
         message(QV_MALFORMED, "A", "Stockholm row named twice in a block (6 columns where other rows have 4): A"), 0},
        {"no Clustal header", CLUSTAL_ENTRIES, KEEP_LETTERS, "\nA AC\nB AG\n", {"A||AC|", "B||AG|"},
         message(QV_MALFORMED, "A", "Clustal alignment without a CLUSTAL, MUSCLE or PROBCONS header line: A"), 0},
        {"Stockholm row missing from a block", STOCKHOLM_ENTRIES, KEEP_LETTERS,
         "# STOCKHOLM 1.0\nA ACGT\nB AGGT\n\nA CC\n//\n", {"A||ACGTCC|", "B||AGGT|"},
         message(QV_MALFORMED, "B", "Stockholm row missing from a block (4 columns where other rows have 6): B"), 0},
        {"no Stockholm header", STOCKHOLM_ENTRIES, KEEP_LETTERS, "x AC\ny AG\n//\n", {"x||AC|", "y||AG|"},
         message(QV_MALFORMED, "x", "Stockholm alignment without a # STOCKHOLM 1.0 header line: x"), 0},
        {"the next header before //", STOCKHOLM_ENTRIES, KEEP_LETTERS,
         "# STOCKHOLM 1.0\nx AC\ny AG\n# STOCKHOLM 1.0\nx GG\n//\n", {"x||AC|", "y||AG|", "x||GG|"},
         message(QV_MALFORMED, "x", "Stockholm alignment without its // line before the next alignment: x"), 0},
    });
}

// The limits cut as in any format: a body only when more that is kept
// follows, an identifier at maxid - 1 characters (as the text after a
// ">"), a title at maxtitle.
TEST(Alignment, LimitsCutRowsAndNames)
{
    // maxid 5 cuts identifiers to 4 characters ("long", "shor"), and maxtitle 3 cuts "a title" to
    // "a t". maxlength 4 cuts a body only when more that is kept follows the fourth residue.
    Limits limits;
    limits.maxlength = 4;
    limits.maxid = 5;
    limits.maxtitle = 3;
    // longname has five letters, so its body is cut in both cases. short has four letters then
    // ".": KEEP_LETTERS drops the "." and nothing follows to cut, but KEEP_GAPS keeps it as a
    // fifth residue, "-", which is cut.
    const std::string text = "# STOCKHOLM 1.0\n#=GS longname DE a title\nlongname ACGTA\nshort    ACGT.\n//\n";
    // The last field records which limits cut the entry, as the messages pair them: "i" with
    // QV_ID_CUT, "t" with QV_TITLE_CUT and "b" with QV_BODY_CUT.
    checkrows({{"letters", STOCKHOLM_ENTRIES, KEEP_LETTERS, text, {"long|a t|ACGT|itb", "shor||ACGT|i"},
                message(QV_ID_CUT, "long", "Identifier truncated: long") +
                    message(QV_TITLE_CUT, "long", "Title truncated: long") +
                    message(QV_BODY_CUT, "long", "Sequence Truncated to: 6") +
                    message(QV_ID_CUT, "shor", "Identifier truncated: shor"),
                0},
               {"gaps: the last gap is cut", STOCKHOLM_ENTRIES, KEEP_GAPS, text,
                {"long|a t|ACGT|itb", "shor||ACGT|ib"},
                message(QV_ID_CUT, "long", "Identifier truncated: long") +
                    message(QV_TITLE_CUT, "long", "Title truncated: long") +
                    message(QV_BODY_CUT, "long", "Sequence Truncated to: 6") +
                    message(QV_ID_CUT, "shor", "Identifier truncated: shor") +
                    message(QV_BODY_CUT, "shor", "Sequence Truncated to: 6"),
                0}},
             limits);
}

// Many rows, each in every block, named alike (so that names share
// hashes' low bits and slots), the later blocks naming them in another
// order: each comes out whole, in the order first named.
TEST(Alignment, ManyRowsKeepTheirOrder)
{
    // 3000 rows in 3 blocks of 7 columns each, read in both formats.
    const int rows = 3000, blocks = 3;
    const std::string residues = "ACDEFGHIKLMNPQRSTVWY";
    // Names share the "row" prefix and draw their number from (r * 7919) % 3000, so many share
    // long prefixes. The "/1-r" suffix keeps each name distinct.
    auto name = [](int r) { return "row" + std::to_string((r * 7919) % 3000) + "/1-" + std::to_string(r); };
    std::vector<std::string> expected(rows);
    std::string clustaltext = "CLUSTAL W\n\n", stockholmtext = "# STOCKHOLM 1.0\n";
    for (int b = 0; b < blocks; ++b) {
        for (int line = 0; line < rows; ++line) {
            const int r = b == 0 ? line : (line * 7 + b) % rows;
            std::string piece;
            // Each piece of 7 residues depends on both the row and the block, so a piece joined to
            // the wrong row or in the wrong block order would show in the result.
            for (int c = 0; c < 7; ++c)
                piece += residues[(r * 31 + b * 7 + c) % residues.size()];
            expected[r] += piece;
            // The Clustal count is the running column total after this block: 7, 14, 21.
            clustaltext += name(r) + "    " + piece + " " + std::to_string(7 * (b + 1)) + "\n";
            stockholmtext += name(r) + " " + piece + "\n";
        }
        // A conservation line of stars and a blank line close each Clustal block; Stockholm blocks
        // are closed by a blank line alone.
        clustaltext += "        *******\n\n";
        stockholmtext += "\n";
    }
    // Without this "//" the whole Stockholm alignment would be lost as cut off.
    stockholmtext += "//\n";
    std::vector<std::string> entries;
    for (int r = 0; r < rows; ++r)
        entries.push_back(name(r) + "||" + expected[r] + "|");
    // Expected entries are in first-named order, which is row order because block 0 names the rows
    // 0 to 2999.
    for (const auto &[format, text] : {std::pair{CLUSTAL_ENTRIES, clustaltext}, std::pair{STOCKHOLM_ENTRIES, stockholmtext}}) {
        // readpieces is called directly in 4096-byte pieces, without readboth, so this large input
        // is never read one byte at a time.
        const Reading got = readpieces(Pieces{&text, 4096}, format, KEEP_LETTERS);
        EXPECT_EQ(entries, got.entries) << QVformatname(format);
        EXPECT_EQ("", got.messages) << QVformatname(format);
    }
}

// A read error inside an alignment stops the reader: what came before is
// written, the alignment in hand is lost.
TEST(Alignment, ReadErrorLosesTheAlignmentInHand)
{
    // The first alignment is complete; the second holds rows a, b and c.
    const std::string text = "# STOCKHOLM 1.0\nx AC\n//\n# STOCKHOLM 1.0\na AAAA\nb CCCC\nc GGGG\n//\n";
    Pieces pieces{&text, 3};
    // `failat` is an offset into the text; here it is where c's residues begin, so a and b have
    // been read whole but the second alignment has no "//" yet.
    pieces.failat = text.find("GGGG");
    // The error message text comes from the Pieces reader in support/reading.h, not from seqio.
    const Reading got = readpieces(pieces, STOCKHOLM_ENTRIES, KEEP_LETTERS);
    EXPECT_EQ(std::vector<std::string>{"x||AC|"}, got.entries);
    // The reading reports failure as well as keeping x, the entry completed before the error.
    EXPECT_TRUE(got.failed);
    EXPECT_EQ(2, got.counts.lost); // the two rows read whole
    EXPECT_EQ(message(QV_READ_ERROR, "-", "the disk went away"), got.messages);
}

} // namespace
