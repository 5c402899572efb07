// The FASTQ reader: records of any wrapping read whole, their quality
// counted off exactly (quality lines that begin with "@" or "+" included),
// and every record it cannot read told by name and counted as lost, with
// reading going on at the next record. Each input is read whole and in
// pieces of 1 and 3 bytes, so that no line end, "@" or "+" depends on where
// the source's bytes happen to stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "seqio/seqio.h"
#include "support/reading.h"

namespace {

// An entry as "ID|TITLE|BODY|dropped|flags".
std::string describerecord(const entryview &e)
{
    return describe(e, {Field::id, Field::title, Field::body, Field::dropped, Field::flags});
}

// text read in pieces of step bytes; a read at failat fails with EIO.
Reading readfastq(const std::string &text, size_t step, keepset keep = KEEP_LETTERS, Limits limits = {},
                  size_t failat = std::string::npos)
{
    const Reading read = readpieces(Pieces{&text, step, 0, failat}, FASTQ_ENTRIES, keep,
                                    {.limits = limits, .describer = describerecord});
    EXPECT_EQ(read.entries.size(), static_cast<size_t>(read.counts.entries));
    return read;
}

std::string cutoff(const std::string &id)
{
    return message(QV_ENTRY_CUTOFF, id, "Entry cut off by the end of input: " + id);
}

struct Row {
    const char *name;
    std::string input;
    std::vector<std::string> entries;
    std::string messages;
    long lost;
    bool lastlost; // the last read ended inside a record
};

void checkrows(const std::vector<Row> &rows, keepset keep = KEEP_LETTERS)
{
    for (const Row &row : rows)
        for (size_t step : {size_t{1}, size_t{3}, row.input.size() + 1}) {
            const Reading got = readfastq(row.input, step, keep);
            EXPECT_EQ(row.entries, got.entries) << row.name << " step " << step;
            EXPECT_EQ(row.messages, got.messages) << row.name << " step " << step;
            EXPECT_EQ(row.lost, got.counts.lost) << row.name << " step " << step;
            EXPECT_EQ(row.lastlost, got.lost) << row.name << " step " << step;
            EXPECT_FALSE(got.failed) << row.name << " step " << step;
        }
}

TEST(Fastq, WellFormedRecords)
{
    checkrows({
        {"four lines", "@r1 first read\nACGT\n+\nIIII\n@r2\tsecond\tread \nGGCC\n+r2\tsecond\tread \n!!!!\n",
         {"r1|first read|ACGT|0|", "r2|second\tread |GGCC|0|"}, "", 0, false},
        // Quality lines that begin with "@" or "+" are quality while they
        // fit; the next "@" line after a full quality is the next record.
        {"wrapped", "@r1\nACGTAC\nGT\n+\n@III\n+III\n@r2\nA\n+\n@\n@r3\nAC\n+\n+@\n",
         {"r1||ACGTACGT|0|", "r2||A|0|", "r3||AC|0|"}, "", 0, false},
        {"CR LF", "@r1 t\r\nAC\r\nGT\r\n+\r\nII\r\nII\r\n@r2\r\nA\r\n+r2\r\n@\r\n",
         {"r1|t|ACGT|0|", "r2||A|0|"}, "", 0, false},
        {"no final line feed", "@r1\nACGT\n+\nIIII", {"r1||ACGT|0|"}, "", 0, false},
        {"empty sequence", "@r1\n+\n@r2\n\n+\n\n@r3\nA\n+\nI\n", {"r1|||0|", "r2|||0|", "r3||A|0|"}, "", 0, false},
        {"blank lines between records", "\n \n@r1\nA\n+\nI\n\n\t\n@r2\nC\n+\nI\n\n", {"r1||A|0|", "r2||C|0|"}, "", 0,
         false},
        {"blank in the quality", "@r1\nACGT\n+\nII\n\nII\n", {"r1||ACGT|0|"}, "", 0, false},
        // Nothing is read from a "+" line's text.
        {"plus line of another record", "@r1\nA\n+r9 other\nI\n", {"r1||A|0|"}, "", 0, false},
        {"blank after the identifier mark", "@ r1 title\nA\n+\nI\n", {"r1|title|A|0|"}, "", 0, false},
        {"white space only", "\n  \n\t\n", {}, "", 0, false},
        {"nothing", "", {}, "", 0, false},
    });
}

// A line's characters are its bytes before LF or CR LF, white space
// included, for the sequence and the quality alike.
TEST(Fastq, QualityCountsEveryCharacterOfALine)
{
    checkrows({
        {"blanks counted", "@r1\nAC GT\n+\nII II\n@r2\nA\n+\nI\n", {"r1||ACGT|0|", "r2||A|0|"}, "", 0, false},
        {"lone CR is a character", "@r1\nAC\rGT\n+\nIIIII\n", {"r1||ACGT|0|"}, "", 0, false},
    });
}

TEST(Fastq, GapsAndOtherMarks)
{
    const std::string input = "@r1\nAC-G.T*x1/\n+\nIIIIIIIIII\n";
    checkrows({{"letters", input, {"r1||ACGTx|5|"}, "", 0, false}}, KEEP_LETTERS);
    checkrows({{"gaps", input, {"r1||AC-G.Tx/|2|"}, "", 0, false}}, KEEP_GAPS);
}

TEST(Fastq, CutOffByTheEndOfInput)
{
    checkrows({
        {"header alone", "@r0\nA\n+\nI\n@r1", {"r0||A|0|"}, cutoff("r1"), 1, true},
        {"no plus line", "@r0\nA\n+\nI\n@r1 t\nACGT\n", {"r0||A|0|"}, cutoff("r1"), 1, true},
        {"no quality", "@r1\nACGT\n+", {}, cutoff("r1"), 1, true},
        {"short quality", "@r1\nACGT\n+\nII\nI", {}, cutoff("r1"), 1, true},
        {"short quality in CR LF", "@r1\r\nACGT\r\n+\r\nIII\r\n", {}, cutoff("r1"), 1, true},
    });
}

// Records whose lines do not add up are lost by name, and the record after
// them is read.
TEST(Fastq, MalformedRecordsAreToldAndSkipped)
{
    checkrows({
        {"no plus line before the next record", "@r1\nACGT\n@r2\nAC\n+\nII\n", {"r2||AC|0|"},
         message(QV_MALFORMED, "r1", "FASTQ entry r1 lost: no \"+\" line before the next record"), 1, false},
        // An "@" line too long for the quality still wanted is the next
        // header.
        {"quality cut short by the next record", "@r1\nACGT\n+\nII\n@r2 t\nAC\n+\nII\n", {"r2|t|AC|0|"},
         message(QV_MALFORMED, "r1",
                 "FASTQ entry r1 lost: sequence length 4 but quality length 2 before the next record"),
         1, false},
        {"an overlong @ line is a header", "@r1\nAC\n+\n@III\n",
         {},
         message(QV_MALFORMED, "r1",
                 "FASTQ entry r1 lost: sequence length 2 but quality length 0 before the next record") +
             cutoff("III"),
         2, true},
        {"quality longer than the sequence", "@r1\nACGT\n+\nIIIIII\nxx\n@r2\nAC\n+\nII\n", {"r2||AC|0|"},
         message(QV_MALFORMED, "r1", "FASTQ entry r1 lost: sequence length 4 but quality length 6"), 1,
         false},
        {"quality longer at the end", "@r0\nA\n+\nI\n@r1\nACGT\n+\nIIIIII\n", {"r0||A|0|"},
         message(QV_MALFORMED, "r1", "FASTQ entry r1 lost: sequence length 4 but quality length 6"), 1,
         true},
        {"two in a row", "@r1\nAC\n@r2\nACGT\n+\nI\n@r3 third\nA\n+\nI\n", {"r3|third|A|0|"},
         message(QV_MALFORMED, "r1", "FASTQ entry r1 lost: no \"+\" line before the next record") +
             message(QV_MALFORMED, "r2",
                     "FASTQ entry r2 lost: sequence length 4 but quality length 1 before the next record"),
         2, false},
    });
}

// Lines where a record should begin, up to the next record: one report
// of the span, the entry before it named, counted as lost.
TEST(Fastq, LinesThatAreNoRecord)
{
    const std::string lines = " lines that are not FASTQ records skipped ";
    const std::string line = "1 line that is not a FASTQ record skipped ";
    checkrows({
        {"before the first", "# made by hand\n\n@r1\nA\n+\nI\n", {"r1||A|0|"},
         message(QV_SKIPPED_LINES, "-", line + "before the first entry"), 1, false},
        {"between records", "@r1\nA\n+\nI\n>r2\nAC\n+\nII\n@r3\nC\n+\nI\n", {"r1||A|0|", "r3||C|0|"},
         message(QV_SKIPPED_LINES, "r1", "4" + lines + "after entry r1"), 1, false},
        {"a header line led by blanks", "@r1\nA\n+\nI\n  @r2\nC\n+\nI\n", {"r1||A|0|"},
         message(QV_SKIPPED_LINES, "r1", "4" + lines + "after entry r1"), 1, false},
        {"after the last", "@r1\nA\n+\nI\nIII\n", {"r1||A|0|"},
         message(QV_SKIPPED_LINES, "r1", line + "after entry r1"), 1, false},
        {"quality of an empty sequence", "@r1\n+\nI\n@r2\nA\n+\nI\n", {"r1|||0|", "r2||A|0|"},
         message(QV_SKIPPED_LINES, "r1", line + "after entry r1"), 1, false},
        {"no record at all", "ACGT\n+\nIIII\n", {}, message(QV_NO_ENTRIES, "-", "no sequence entries found"), 0,
         false},
    });
}

TEST(Fastq, Limits)
{
    struct LimitRow {
        const char *name;
        std::string input;
        Limits limits;
        std::vector<std::string> entries;
        std::string messages;
    };
    const std::vector<LimitRow> rows = {
        {"body cut, the record's quality still skipped", "@r1\nACGTAC\n+\nIIIIII\n@r2\nAC\n+\nII\n",
         {QV_NOLIMIT, QV_NOLIMIT, 4}, {"r1||ACGT|0|b", "r2||AC|0|"},
         message(QV_BODY_CUT, "r1", "Sequence Truncated to: 6")},
        {"body cut on a later line", "@r1\nACG\nTA\n+\nIIIII\n", {QV_NOLIMIT, QV_NOLIMIT, 4}, {"r1||ACGT|0|b"},
         message(QV_BODY_CUT, "r1", "Sequence Truncated to: 6")},
        {"body full, nothing kept follows", "@r1\nACGT--\n+\nIIIIII\n", {QV_NOLIMIT, QV_NOLIMIT, 4},
         {"r1||ACGT|0|"}, ""},
        {"identifier cut", "@abcdefghij title\nA\n+\nI\n", {3, 4, QV_NOLIMIT}, {"abcdef||A|0|i"},
         message(QV_ID_CUT, "abcdef", "Identifier truncated: abcdef")},
        {"title cut", "@ab title words\nA\n+\nI\n", {3, 4, QV_NOLIMIT}, {"ab|tit|A|0|t"},
         message(QV_TITLE_CUT, "ab", "Title truncated: ab")},
        // An "@" line that cut a quality short is kept as a header line
        // read as one would be.
        {"header after a short quality", "@r1\nACGTACGTACGT\n+\nII\n@abcdefghijklmnop\nA\n+\nI\n",
         {3, 4, QV_NOLIMIT}, {"abcdef||A|0|i"},
         message(QV_MALFORMED, "r1",
                 "FASTQ entry r1 lost: sequence length 12 but quality length 2 before the next record") +
             message(QV_ID_CUT, "abcdef", "Identifier truncated: abcdef")},
        {"title after a short quality", "@r1\nACGT\n+\nII\n@ab title words\nA\n+\nI\n", {3, 4, QV_NOLIMIT},
         {"ab|tit|A|0|t"},
         message(QV_MALFORMED, "r1",
                 "FASTQ entry r1 lost: sequence length 4 but quality length 2 before the next record") +
             message(QV_TITLE_CUT, "ab", "Title truncated: ab")},
    };
    for (const LimitRow &row : rows)
        for (size_t step : {size_t{1}, row.input.size() + 1}) {
            const Reading got = readfastq(row.input, step, KEEP_LETTERS, row.limits);
            EXPECT_EQ(row.entries, got.entries) << row.name << " step " << step;
            EXPECT_EQ(row.messages, got.messages) << row.name << " step " << step;
        }
}

// An entry as "BODY|QUALITY" ("none" where the view has no quality).
std::string bodyandquality(const entryview &e)
{
    return std::string(e.body, e.bodylength) + "|" + (e.qual != nullptr ? std::string(e.qual, e.quallength) : "none");
}

// The quality keeps one byte for each residue kept: a character of the
// sequence that the keep rules leave out takes its quality byte with it,
// wherever the lines and the pieces of input break; a cut body cuts its
// quality.
TEST(Fastq, QualityKeptResidueForResidue)
{
    struct QualityRow {
        const char *name;
        std::string input;
        keepset keep;
        size_t maxlength;
        std::vector<std::string> entries;
    };
    const std::vector<QualityRow> rows = {
        {"whole", "@r1\nACGT\n+\nABCD\n@r2\n+\n\n", KEEP_LETTERS, QV_NOLIMIT, {"ACGT|ABCD", "|"}},
        {"wrapped lines", "@r1\nAC\nGT\n+\nA\nBCD\n", KEEP_LETTERS, QV_NOLIMIT, {"ACGT|ABCD"}},
        {"gaps, digits, blanks and a stop left out", "@r1\nA-C.G 1T*\n+\nABCDEFGHI\n", KEEP_LETTERS, QV_NOLIMIT,
         {"ACGT|ACEH"}},
        {"gaps kept", "@r1\nA-C.G 1T*\n+\nABCDEFGHI\n", KEEP_GAPS, QV_NOLIMIT, {"A-C.GT|ABCDEH"}},
        {"every character but white space", "@r1\nA-C G\n+\nABCDE\n", KEEP_NONWHITE, QV_NOLIMIT, {"A-CG|ABCE"}},
        {"left out first and last", "@r1\n-AC-\n+\nABCD\n", KEEP_LETTERS, QV_NOLIMIT, {"AC|BC"}},
        {"nothing kept", "@r1\n--\n+\nAB\n", KEEP_LETTERS, QV_NOLIMIT, {"|"}},
        {"CR LF lines", "@r1\r\nA-\r\nCG\r\n+\r\nAB\r\nCD\r\n", KEEP_LETTERS, QV_NOLIMIT, {"ACG|ACD"}},
        {"a lone CR is a character", "@r1\nA\rC\n+\nABC\n", KEEP_LETTERS, QV_NOLIMIT, {"AC|AC"}},
        {"quality lines that begin with @ and +", "@r1\nACG-T\n+\n@B\n+DE\n@r2\nA\n+\nI\n", KEEP_LETTERS, QV_NOLIMIT,
         {"ACGT|@B+E", "A|I"}},
        {"body cut", "@r1\nA-CGTA\n+\nABCDEF\n", KEEP_LETTERS, 3, {"ACG|ACD"}},
        {"body cut, more left out after it", "@r1\nACG--TT-\n+\nABCDEFGH\n", KEEP_LETTERS, 3, {"ACG|ABC"}},
    };
    for (const QualityRow &row : rows)
        for (size_t step : {size_t{1}, size_t{2}, size_t{3}, row.input.size() + 1}) {
            const Reading got = readpieces(Pieces{&row.input, step}, FASTQ_ENTRIES, row.keep,
                                           {.limits = {QV_NOLIMIT, QV_NOLIMIT, row.maxlength}, .describer = bodyandquality});
            EXPECT_EQ(row.entries, got.entries) << row.name << " step " << step;
        }
}

// A reader told to skip qualities gives none, and other formats have none.
TEST(Fastq, QualitySkippedOrAbsent)
{
    for (const auto &[format, text, skip, expected] :
         {std::tuple{FASTQ_ENTRIES, "@r1\nAC\n+\nAB\n", true, "AC|none"},
          std::tuple{FASTA_ENTRIES, ">r1\nAC\n", false, "AC|none"},
          std::tuple{PIR_ENTRIES, ">P1;r1\nt\nAC*\n", false, "AC|none"}}) {
        const std::string input = text;
        QVsource *source = QVsourcememory(input.data(), input.size(), "memory");
        QVreader reader;
        QVreaderinit(&reader, source, format, KEEP_LETTERS);
        reader.skipquality = skip;
        entryview view;
        ASSERT_EQ(1, readentry(&reader, &view));
        EXPECT_EQ(expected, bodyandquality(view));
        QVreaderclose(&reader, nullptr);
        QVsourceclose(source, nullptr);
    }
}

// A read error inside a record stops the reader with the source's error;
// the records before it are whole.
TEST(Fastq, ReadErrorInsideARecord)
{
    const std::string text = "@r1\nACGT\n+\nIIII\n@r2\nACGT\n+\nIIII\n";
    for (const char *where : {"@r2", "CGT\n+\nIIII\n", "+\nIIII\n", "II\n"}) {
        const size_t failat = text.find(where, text.find("@r2"));
        const Reading got = readfastq(text, 2, KEEP_LETTERS, {}, failat);
        EXPECT_EQ(std::vector<std::string>{"r1||ACGT|0|"}, got.entries) << where;
        EXPECT_TRUE(got.failed) << where;
        EXPECT_EQ(EIO, got.error) << where;
        EXPECT_EQ(message(QV_READ_ERROR, "-", "the disk went away"), got.messages) << where;
    }
}

// Many records of every wrapping, with quality lines that begin with "@"
// and "+" and sequence lines of letters and gaps, read back exactly and
// without a message.
TEST(Fastq, QualityIsSkippedExactly)
{
    std::mt19937 random(2024);
    auto below = [&random](unsigned n) { return static_cast<unsigned>(random() % n); };
    std::string text;
    std::vector<std::string> expected;
    for (int i = 0; i < 400; ++i) {
        const std::string id = "read" + std::to_string(i);
        const unsigned length = below(5) == 0 ? below(3) : below(400);
        std::string sequence, quality;
        for (unsigned k = 0; k < length; ++k) {
            sequence += "ACGTNacgtn-."[below(12)];
            // Every quality character, "@" and "+" often.
            quality += below(4) == 0 ? "@+"[below(2)] : static_cast<char>('!' + below(94));
        }
        const char *end = i % 7 == 0 ? "\r\n" : "\n";
        auto wrapped = [&](const std::string &line, unsigned width) {
            std::string out;
            for (size_t at = 0; at < line.size(); at += width)
                out += line.substr(at, width) + end;
            return line.empty() ? std::string(end) : out;
        };
        text += "@" + id + " sample " + std::to_string(i) + end + wrapped(sequence, 1 + below(120)) + "+" +
                (i % 3 == 0 ? id : "") + end + wrapped(quality, 1 + below(120));
        std::string letters;
        for (char c : sequence)
            if (c != '-' && c != '.')
                letters += c;
        expected.push_back(id + "|sample " + std::to_string(i) + "|" + letters + "|" +
                           std::to_string(sequence.size() - letters.size()) + "|");
    }
    for (size_t step : {size_t{1}, size_t{7}, size_t{4096}, text.size()}) {
        const Reading got = readfastq(text, step);
        EXPECT_EQ(expected, got.entries) << "step " << step;
        EXPECT_EQ("", got.messages) << "step " << step;
        EXPECT_EQ(0, got.counts.lost) << "step " << step;
    }
}

} // namespace
