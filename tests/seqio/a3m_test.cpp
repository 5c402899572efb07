// The A2M and A3M readers: FASTA entries whose rows keep every residue when
// read for letters, and only the alignment's columns (upper case and "-")
// when the gaps are kept, with what they leave out counted as dropped.
// Each input is read whole and one byte at a time through a callback.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "seqio/seqio.h"
#include "support/reading.h"

namespace {

// A row as "ID|TITLE|BODY|TYPE|DROPPED", and "|cut" when its body was cut.
std::string describerow(const entryview &e)
{
    return describe(e, {Field::id, Field::title, Field::body, Field::type, Field::dropped}) + (e.bodycut ? "|cut" : "");
}

// text read in pieces of step bytes as format; the messages are kept as
// their text alone.
Reading readrows(const std::string &text, size_t step, entryformat format, keepset keep,
                 size_t maxlength = QV_NOLIMIT)
{
    const Reading read = readpieces(Pieces{&text, step}, format, keep,
                                    {.limits = {QV_NOLIMIT, QV_NOLIMIT, maxlength},
                                     .describer = describerow,
                                     .sink = keepmessagetexts,
                                     .name = "rows"});
    EXPECT_EQ(format, read.format);
    EXPECT_EQ(1, read.sourceclose);
    return read;
}

// An A2M alignment: the query without insertions, two rows with
// insertions (lower case) padded by "." in the others, rows wrapped.
const std::string a2m = ">query first row\n"
                        "MKV..LSTA\n"
                        "W-\n"
                        ">hit1 second row\n"
                        "MKVqtLS-A\n"
                        "WA\n"
                        ">hit2\n"
                        "-KV.aLsSTAWA\n";

struct Row {
    std::string input;
    entryformat format;
    keepset keep;
    std::vector<std::string> expected;
    std::string messages = "";
};

TEST(A2mA3m, RowsAsEachKeepSetReadsThem)
{
    const std::vector<Row> rows = {
        // For letters: every residue of both cases, as FASTA reads it.
        {a2m, A2M_ENTRIES, KEEP_LETTERS,
         {"query|first row|MKVLSTAW|P1|3", "hit1|second row|MKVqtLSAWA|P1|1", "hit2||KVaLsSTAWA|P1|2"}},
        // With the gaps kept: the alignment's columns, one length for all;
        // lower case and "." dropped.
        {a2m, A2M_ENTRIES, KEEP_GAPS,
         {"query|first row|MKVLSTAW-|P1|2", "hit1|second row|MKVLS-AWA|P1|2", "hit2||-KVLSTAWA|P1|3"}},
        // Every character but white space, as FASTA keeps it.
        {a2m, A2M_ENTRIES, KEEP_NONWHITE,
         {"query|first row|MKV..LSTAW-|P1|0", "hit1|second row|MKVqtLS-AWA|P1|0", "hit2||-KV.aLsSTAWA|P1|0"}},
        // A3M leaves the padding out; the columns are the same.
        {">q\nMKVLSTA\n>h\nMKdeVLS-A\n>g\n--VaLSTA\n", A3M_ENTRIES, KEEP_GAPS,
         {"q||MKVLSTA|P1|0", "h||MKVLS-A|P1|2", "g||--VLSTA|P1|1"}},
        {">q\nMKVLSTA\n>h\nMKdeVLS-A\n", A3M_ENTRIES, KEEP_LETTERS, {"q||MKVLSTA|P1|0", "h||MKdeVLSA|P1|1"}},
        // FASTA's rules around the rows: text before the first header,
        // ";" comment lines, CR line ends, a "*" stop mark (dropped), a
        // "/" that is no column of these formats, and an empty row.
        {"#A3M#\n>a  x\r\n;note\r\nAB-\r\ncD/E*\r\n>b\n>c\nA-BcDE\n", A3M_ENTRIES, KEEP_GAPS,
         {"a|x|AB-DE|P1|3", "b|||P1|0", "c||A-BDE|P1|1"}, "A3M row of 0 columns where the first row has 5: b\n"},
        // The same bytes as FASTA keep the insertions and "/".
        {">a\nAB-.cD/E\n", FASTA_ENTRIES, KEEP_GAPS, {"a||AB-.cD/E|P1|0"}},
        {">a\nAB-.cD/E\n", A2M_ENTRIES, KEEP_GAPS, {"a||AB-DE|P1|3"}},
    };
    for (size_t i = 0; i < rows.size(); ++i)
        for (size_t step : {size_t{1}, rows[i].input.size()}) {
            const Reading got = readrows(rows[i].input, step, rows[i].format, rows[i].keep);
            EXPECT_EQ(rows[i].expected, got.entries) << "row " << i << " step " << step;
            EXPECT_EQ(rows[i].messages, got.messages) << "row " << i << " step " << step;
            EXPECT_FALSE(got.lost) << "row " << i;
        }
}

// With the gaps kept, a row whose columns differ from the first row's (a
// row cut short, a column too many) is told and written as read: the
// written rows would not line up. Read for letters, the rows are not
// aligned rows and nothing is told.
TEST(A2mA3m, RowOfOtherColumnsIsTold)
{
    const std::string cut = a2m.substr(0, a2m.size() - 4); // the last row cut short
    const std::vector<Row> rows = {
        {cut, A2M_ENTRIES, KEEP_GAPS, {"query|first row|MKVLSTAW-|P1|2", "hit1|second row|MKVLS-AWA|P1|2", "hit2||-KVLST|P1|3"},
         "A2M row of 6 columns where the first row has 9: hit2\n"},
        {">q\nMKV\n>h\nMKVL\n>g\nM-V\n>k\nMK\n", A3M_ENTRIES, KEEP_GAPS,
         {"q||MKV|P1|0", "h||MKVL|P1|0", "g||M-V|P1|0", "k||MK|P1|0"},
         "A3M row of 4 columns where the first row has 3: h\nA3M row of 2 columns where the first row has 3: k\n"},
        {cut, A2M_ENTRIES, KEEP_LETTERS, {"query|first row|MKVLSTAW|P1|3", "hit1|second row|MKVqtLSAWA|P1|1", "hit2||KVaLsST|P1|2"}},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        const Reading got = readrows(rows[i].input, 1, rows[i].format, rows[i].keep);
        EXPECT_EQ(rows[i].expected, got.entries) << "row " << i;
        EXPECT_EQ(rows[i].messages, got.messages) << "row " << i;
        EXPECT_EQ(rows[i].messages.empty() ? 0 : std::count(rows[i].messages.begin(), rows[i].messages.end(), '\n'),
                  got.counts.messages) << "row " << i;
    }
}

// The reader's dropped count is the rows' sum: the left-out insertions and
// padding are told there, not row by row.
TEST(A2mA3m, DroppedCountsTheInsertions)
{
    EXPECT_EQ(7, readrows(a2m, 1, A2M_ENTRIES, KEEP_GAPS).counts.dropped);
    EXPECT_EQ(6, readrows(a2m, 1, A2M_ENTRIES, KEEP_LETTERS).counts.dropped);
}

// A length limit counts the columns kept: insertions after a full row are
// not a cut, a column is.
TEST(A2mA3m, LengthLimitCountsKeptColumns)
{
    struct Limited {
        std::string input;
        std::string expected;
        std::string messages;
    };
    const std::vector<Limited> rows = {
        {">a\nABCdef..\n>b\nXYZ\n", "a||ABC|P1|5", ""},
        {">a\nABCdef.G\n>b\nXYZ\n", "a||ABC|P1|0|cut", "Sequence Truncated to: 5\n"},
        {">a\nABC\n-\n>b\nXYZ\n", "a||ABC|P1|0|cut", "Sequence Truncated to: 5\n"},
    };
    for (size_t i = 0; i < rows.size(); ++i)
        for (size_t step : {size_t{1}, rows[i].input.size()}) {
            const Reading got = readrows(rows[i].input, step, A2M_ENTRIES, KEEP_GAPS, 3);
            ASSERT_EQ(2u, got.entries.size()) << "row " << i << " step " << step;
            EXPECT_EQ(rows[i].expected, got.entries[0]) << "row " << i << " step " << step;
            EXPECT_EQ("b||XYZ|P1|0", got.entries[1]) << "row " << i << " step " << step;
            EXPECT_EQ(rows[i].messages, got.messages) << "row " << i << " step " << step;
        }
}

// A reader that recognises its input reads a file named .a3m or .a2m
// (also compressed) by these rules.
TEST(A2mA3m, RecognisedByName)
{
    const std::string text = ">q\nMKaVL\n";
    struct Named {
        const char *name;
        entryformat format;
        std::string body;
    };
    const Named rows[] = {
        {"x.a3m", A3M_ENTRIES, "MKVL"},
        {"x.a2m.gz", A2M_ENTRIES, "MKVL"},
        {"x.fasta", FASTA_ENTRIES, "MKaVL"},
    };
    for (const Named &row : rows) {
        QVsource *source = QVsourcememory(text.data(), text.size(), row.name);
        ASSERT_NE(nullptr, source);
        QVreader reader;
        QVreaderinit(&reader, source, AUTO_ENTRIES, KEEP_GAPS);
        entryview view;
        ASSERT_EQ(1, readentry(&reader, &view)) << row.name;
        EXPECT_EQ(row.format, reader.format) << row.name;
        EXPECT_EQ(row.body, std::string(view.body, view.bodylength)) << row.name;
        QVreaderclose(&reader, nullptr);
        QVsourceclose(source, nullptr);
    }
}

} // namespace
