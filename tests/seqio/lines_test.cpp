// The line reader, the identifier search and identifier cleaning.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "seqio/seqio.h"
#include "support/capture.h"

namespace {

// What a run of reads returns: each result and the text stored with it.
struct Read {
    int result;
    std::string text; // compared only when result > 0
};

std::vector<Read> read_lines(const std::string &input, int capacity, int calls)
{
    FILE *in = stream_of(input);
    std::vector<Read> reads;
    std::vector<char> buffer(capacity > 0 ? capacity : 1, 'x');
    for (int i = 0; i < calls; ++i) {
        int result = getline(in, buffer.data(), capacity);
        reads.push_back({result, result > 0 ? std::string(buffer.data(), result - 1) : ""});
    }
    fclose(in);
    return reads;
}

TEST(Getline, ReadsLinesPiecesAndEnd)
{
    struct Row {
        std::string input;
        int capacity;
        std::vector<Read> expected;
    };
    const std::vector<Row> rows = {
        {"abc\ndef\n", 10, {{4, "abc"}, {4, "def"}, {0, ""}}},
        {"\n\n", 10, {{1, ""}, {1, ""}, {0, ""}}},
        // A full buffer leaves the rest of the line, line feed included.
        {"abcdefg\n", 4, {{4, "abc"}, {4, "def"}, {2, "g"}, {0, ""}}},
        {"abc\nx\n", 4, {{4, "abc"}, {1, ""}, {2, "x"}}},
        // A last line without a line feed is not returned.
        {"abc\nlast", 10, {{4, "abc"}, {0, ""}}},
        {"", 10, {{0, ""}}},
        // CR, tabs, NUL and high bytes are stored as read.
        {std::string("a\r\tb\0\xff\n", 7), 10, {{7, std::string("a\r\tb\0\xff", 6)}}},
        {"abc\n", 1, {{1, ""}, {1, ""}}},
        {"abc\n", 0, {{0, ""}}},
        {"abc\n", -5, {{0, ""}}},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row &row = rows[i];
        std::vector<Read> reads = read_lines(row.input, row.capacity, static_cast<int>(row.expected.size()));
        for (size_t k = 0; k < reads.size(); ++k) {
            EXPECT_EQ(row.expected[k].result, reads[k].result) << "row " << i << " read " << k;
            EXPECT_EQ(row.expected[k].text, reads[k].text) << "row " << i << " read " << k;
        }
    }
}

TEST(Getline, CapacityOneStoresEmptyStringWithoutReading)
{
    FILE *in = stream_of("z\n");
    char buffer[1] = {'x'};
    EXPECT_EQ(1, getline(in, buffer, 1));
    EXPECT_EQ('\0', buffer[0]);
    EXPECT_EQ('z', getc(in));
    fclose(in);
}

TEST(Idclean, CutsIdentifierOutOfLine)
{
    struct Row {
        const char *line;
        const char *id;
    };
    const Row rows[] = {
        {">P1;CCHU", "CCHU"},
        {">name more words", "name"},
        {">", ""},
        {"> after blank", ""},
        {">name;after", "after"},
        // A ";" after a blank still wins.
        {">a b;c d", "c"},
        {">x;y;z", "y;z"},
        {">tab\there x", "tab\there"},
        {">cr\r", "cr\r"},
        {"no mark", "no"},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        char buffer[64];
        strcpy(buffer, rows[i].line);
        int length = idclean(buffer, sizeof buffer);
        EXPECT_STREQ(rows[i].id, buffer) << "row " << i;
        EXPECT_EQ(static_cast<int>(strlen(rows[i].id)) + 1, length) << "row " << i;
    }
}

TEST(Getline, LeavesCutOffLastLineInBuffer)
{
    struct Row {
        std::string input;
        int capacity;
        std::string left; // the buffer after the read that returned 0
    };
    const Row rows[] = {
        {"last", 10, "last"},
        {"", 10, ""},
        {std::string("a\0b", 3), 10, "a"},
        // The full pieces are returned first; the cut-off rest is left.
        {"abcdefg", 4, "g"},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row &row = rows[i];
        FILE *in = stream_of(row.input);
        std::vector<char> buffer(row.capacity, 'x');
        int result;
        while ((result = getline(in, buffer.data(), row.capacity)) > 0) {
        }
        EXPECT_EQ(0, result) << "row " << i;
        EXPECT_STREQ(row.left.c_str(), buffer.data()) << "row " << i;
        fclose(in);
    }
}

TEST(Idclean, EveryBlankBecomesNul)
{
    char buffer[] = ">ab cd ef";
    idclean(buffer, sizeof buffer);
    EXPECT_EQ(0, memcmp("ab\0cd\0ef", buffer, 9));
}

// getid gives what idclean makes of the part of the line the buffer holds,
// for lines of every length around the buffer's and with ";", blanks, tabs
// and NULs anywhere (the search for them works on 16 bytes at a time).
TEST(Getid, SameIdentifierAsIdclean)
{
    unsigned state = 20261212;
    auto next = [&state](unsigned bound) { return (state = state * 1103515245 + 12345) / 65536 % bound; };
    const std::string alphabet("ab;; \t\0P1>", 11);
    for (int capacity : {20, 33, 64, 65, 66, 100}) {
        for (int round = 0; round < 400; ++round) {
            std::string line = ">";
            const unsigned length = next(static_cast<unsigned>(capacity) + 20);
            while (line.size() < length)
                line += next(3) == 0 ? alphabet[next(static_cast<unsigned>(alphabet.size()))] : 'x';
            std::vector<char> expected(line.begin(), line.begin() + std::min<size_t>(line.size(), capacity - 1));
            expected.push_back('\0');
            const int want = idclean(expected.data(), capacity);

            FILE *in = stream_of(line + "\nT\n");
            std::vector<char> buffer(static_cast<size_t>(capacity), '#');
            testing::internal::CaptureStderr(); // cuts are reported; other tests check that
            const int got = getid(in, buffer.data(), capacity);
            testing::internal::GetCapturedStderr();
            fclose(in);
            const std::string where = "capacity " + std::to_string(capacity) + ", line \"" + line + "\"";
            ASSERT_EQ(want, got) << where;
            EXPECT_STREQ(expected.data(), buffer.data()) << where;
        }
    }
}

TEST(Getid, SkipsToIdentifierLine)
{
    struct Row {
        std::string input;
        int capacity;
        int result;
        std::string id;
        std::string rest;     // what the stream still holds
        std::string messages; // what went to stderr
    };
    const std::vector<Row> rows = {
        {"junk\n\nmore junk\n>id title\nT\n", 20, 3, "id", "T\n", ""},
        {"", 20, 0, "", "", ""},
        {"no identifier\nhere\n", 20, 0, "", "", ""},
        // An identifier line cut off by the end of input still counts, so
        // that the entry it starts is reported as lost; other cut-off lines
        // do not.
        {">last", 20, 5, "last", "", ""},
        {"junk\n>P1;cut off", 20, 4, "cut", "", ""},
        {"junk\nno mark", 20, 0, "", "", ""},
        // Only a line that begins with ">" counts, however long the lines
        // skipped before it.
        {"abcd>ef\n", 5, 0, "", "", ""},
        {"abcd>efgh\n" + std::string(100, 'x') + ">no\n>yes\nT\n", 5, 4, "yes", "T\n", ""},
        // Lines are read whole: one of exactly capacity - 1 characters takes
        // its line end (LF or CR LF) with it; a longer one loses its rest.
        {">abcdefghijklmnopqr\nT\n", 20, 19, "abcdefghijklmnopqr", "T\n", ""},
        {">abcdefghijklmnopqr\r\nT\n", 20, 19, "abcdefghijklmnopqr", "T\n", ""},
        {">cr\r\nT\n", 20, 3, "cr", "T\n", ""},
        {">abcdefghijklmnopqrstu\nT\n", 20, 19, "abcdefghijklmnopqr", "T\n",
         "Identifier truncated: abcdefghijklmnopqr\n"},
        {">P1;abcdefghijklmnopq\r\nT\n", 20, 16, "abcdefghijklmno", "T\n",
         "Identifier truncated: abcdefghijklmno\n"},
        // Nothing lost: the identifier ends within the buffer, or the line
        // goes on with a blank or a NUL.
        {">ab cdefghijklmnopqrstu\nT\n", 20, 3, "ab", "T\n", ""},
        {">abcdefghijklmnopqr xyz\nT\n", 20, 19, "abcdefghijklmnopqr", "T\n", ""},
        {std::string(">abcdefghijklmnopqr\0xyz\nT\n", 26), 20, 19, "abcdefghijklmnopqr", "T\n", ""},
        // A lone CR is no line end.
        {">a\rb\nT\n", 20, 4, "a\rb", "T\n", ""},
        {">id\n", 1, 0, "", ">id\n", ""},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row &row = rows[i];
        FILE *in = stream_of(row.input);
        std::vector<char> buffer(row.capacity + 1, 'x');
        testing::internal::CaptureStderr();
        int result = getid(in, buffer.data(), row.capacity);
        EXPECT_EQ(row.messages, testing::internal::GetCapturedStderr()) << "row " << i;
        EXPECT_EQ(row.result, result) << "row " << i;
        if (result > 0) {
            EXPECT_STREQ(row.id.c_str(), buffer.data()) << "row " << i;
        }
        std::string rest;
        for (int c; (c = getc(in)) != EOF;)
            rest += static_cast<char>(c);
        EXPECT_EQ(row.rest, rest) << "row " << i;
        fclose(in);
    }
}

} // namespace
