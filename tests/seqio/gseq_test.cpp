// The entry reader: modes, limits, failures and the record's invariants.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "seqio/seqio.h"
#include "support/capture.h"
#include "support/memory_limit.h"
#include "support/report.h"
#include "support/sanitizer.h"

namespace {

class Gseq : public testing::Test {
protected:
    void SetUp() override
    {
        saved_matrix = matrix;
        records[0] = records[1] = records[2] = seqentry{};
    }
    void TearDown() override
    {
        MAXnseq = 1000;
        MAXslen = 8000;
        MAXilen = 20;
        MAXtlen = 500;
        matrix = saved_matrix;
        for (seqentry &entry : records) {
            if (entry.id != nullptr) {
                free(entry.id);
                free(entry.title);
                free(entry.seq);
            }
        }
        if (in != nullptr)
            fclose(in);
    }

    // Reads from input into records[index] and keeps what went to stderr.
    int read(const std::string &input, int index, int mode)
    {
        if (in == nullptr)
            in = stream_of(input);
        testing::internal::CaptureStderr();
        int result = gseq(in, records, &index, mode);
        messages = testing::internal::GetCapturedStderr();
        return result;
    }
    int next(int index, int mode) { return read("", index, mode); }

    std::string body(int index = 0) const
    {
        const seqentry &entry = records[index];
        EXPECT_EQ(' ', entry.seq[0]);
        EXPECT_EQ('\0', entry.seq[entry.slen - 1]);
        return std::string(entry.seq + 1, entry.slen - 2);
    }

    seqentry records[3];
    FILE *in = nullptr;
    std::string messages;
    residuecoding saved_matrix;
};

TEST_F(Gseq, ReadsEntriesOneAfterAnother)
{
    const std::string input = "skipped\n>P1;ONE first\nTitle one\nAC 10 DE\nfg-*text after\n"
                              ">two\n\n*\n";
    ASSERT_EQ(1, read(input, 0, 2));
    EXPECT_STREQ("ONE", records[0].id);
    EXPECT_EQ(4, records[0].ilen);
    EXPECT_STREQ("Title one", records[0].title);
    EXPECT_EQ(10, records[0].tlen);
    EXPECT_EQ("ACDEfg", body());
    EXPECT_EQ(8, records[0].slen);

    ASSERT_EQ(1, next(0, 2));
    EXPECT_STREQ("two", records[0].id);
    EXPECT_STREQ("", records[0].title);
    EXPECT_EQ(2, records[0].slen);
    EXPECT_EQ("", body());

    EXPECT_EQ(0, next(0, 2));
    EXPECT_EQ(0, records[0].ilen);
    EXPECT_EQ("", messages);
}

TEST_F(Gseq, ModesChooseBodyReaderAndCoding)
{
    char alphabet[] = "ACGT";
    matrix.alphabet = alphabet;
    matrix.asize = 7;
    const std::string input = ">s\nt\nG-a 1c*\n";
    struct Row {
        int mode;
        std::string body;
    };
    const Row rows[] = {
        {-4, "G-a1c"},
        {0, "G-a1c"},
        {2, "Gac"},
        {9, "Gac"},
    };
    for (const Row &row : rows) {
        FILE *stream = stream_of(input);
        int index = 1;
        ASSERT_EQ(1, gseq(stream, records, &index, row.mode)) << "mode " << row.mode;
        EXPECT_EQ(1, index);
        EXPECT_EQ(row.body, body(1)) << "mode " << row.mode;
        fclose(stream);
    }
    // Mode 1 codes the leading blank and every letter; the NUL stays.
    ASSERT_EQ(1, read(input, 2, 1));
    const char coded[] = {5, 2, 5, 5, '\0'}; // lower case is missing
    EXPECT_EQ(5, records[2].slen);
    EXPECT_EQ(0, memcmp(coded, records[2].seq, sizeof coded));
}

TEST_F(Gseq, IndexOutsideBoundReadsNothing)
{
    MAXnseq = 3;
    EXPECT_EQ(0, read(">a\nt\n*\n", 2, 2));
    EXPECT_EQ(0, next(-1, 2));
    EXPECT_EQ(nullptr, records[2].id);
    ASSERT_EQ(1, next(1, 2));
    EXPECT_STREQ("a", records[1].id);
}

TEST_F(Gseq, InputEndingInsideEntry)
{
    struct Row {
        std::string input;
        int mode;
        std::string messages;
        int ilen, tlen, slen;
    };
    const Row rows[] = {
        {">id\n", 2, "End of file before title found\n", 3, 0, -1},
        {">id\ntitle without line feed", 2, "End of file before title found\n", 3, 0, -1},
        {">id\ntitle\nACGT", 2, "Zero length sequence: id\n", 3, 6, 0},
        {">id\ntitle\nACGT", 1, "Zero length sequence: id\n", 3, 6, 0},
        // The structure reader gives no message, but no success either.
        {">id\ntitle\nACGT", 0, "", 3, 6, 0},
        {"only junk\n", 2, "", 0, -1, -1},
        // A cut-off identifier line starts an entry that has no title.
        {">unterminated", 2, "End of file before title found\n", 13, 0, -1},
        {"junk\n>id at end", 0, "End of file before title found\n", 3, 0, -1},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row &row = rows[i];
        seqentry &entry = records[0];
        entry.tlen = -1;
        entry.slen = 0;
        FILE *stream = stream_of(row.input);
        int index = 0;
        testing::internal::CaptureStderr();
        EXPECT_EQ(0, gseq(stream, records, &index, row.mode)) << "row " << i;
        EXPECT_EQ(row.messages, testing::internal::GetCapturedStderr()) << "row " << i;
        EXPECT_EQ(row.ilen, entry.ilen) << "row " << i;
        if (row.tlen >= 0) {
            EXPECT_EQ(row.tlen, entry.tlen) << "row " << i;
        }
        if (row.slen >= 0) {
            EXPECT_EQ(row.slen, entry.slen) << "row " << i;
        }
        fclose(stream);
        free(entry.id);
        free(entry.title);
        free(entry.seq);
        entry = seqentry{};
    }
}

TEST_F(Gseq, OverlongLinesAreCutAndTheirRestSkipped)
{
    // The identifier comes from the first 19 characters and is reported
    // as cut; the rest of its line never becomes the title.
    ASSERT_EQ(1, read(">abcdefghijklmnopqrstuvwxyz\nReal Title\nMK*\n", 0, 2));
    EXPECT_STREQ("abcdefghijklmnopqr", records[0].id); // 19 characters, ">" included
    EXPECT_EQ(19, records[0].ilen);
    EXPECT_STREQ("Real Title", records[0].title);
    EXPECT_EQ("MK", body());
    EXPECT_EQ("Identifier truncated: abcdefghijklmnopqr\n", messages);

    // A title longer than its buffer keeps 499 characters; the rest of its
    // line never reaches the body.
    fclose(in);
    in = nullptr;
    ASSERT_EQ(1, read(">P1;id words\n" + std::string(499, 't') + "TAIL\nAB*\n", 0, 2));
    EXPECT_STREQ("id", records[0].id);
    EXPECT_EQ(std::string(499, 't'), records[0].title);
    EXPECT_EQ("AB", body());
    EXPECT_EQ("Title truncated: id\n", messages);
}

TEST_F(Gseq, FullBuffersAreTakenWhole)
{
    // An identifier line of 19 characters is complete: its line feed goes
    // with it, and the next line is the title.
    ASSERT_EQ(1, read(">abcdefghijklmnopqr\nT1\nAB*\n", 0, 2));
    EXPECT_EQ(19, records[0].ilen);
    EXPECT_STREQ("T1", records[0].title);
    EXPECT_EQ("AB", body());
    EXPECT_EQ("", messages);

    // A title of 499 characters is taken whole, with a CR LF line end too.
    const std::string title(499, 't');
    fclose(in);
    in = nullptr;
    ASSERT_EQ(1, read(">id\r\n" + title + "\r\nAB*\n", 0, 2));
    EXPECT_STREQ("id", records[0].id);
    EXPECT_EQ(500, records[0].tlen);
    EXPECT_EQ(title, records[0].title);
    EXPECT_EQ("AB", body());
    EXPECT_EQ("", messages);
}

TEST_F(Gseq, BodyEndsAtTheNextEntry)
{
    struct Row {
        std::string input;
        int mode;
        std::string first; // the first entry's body
        std::string messages;
    };
    const Row rows[] = {
        {">A\nt\nMKV\n>B\nt2\nGG*\n", 2, "MKV", "Missing * in entry: A\n"},
        {">A\nt\nMKV\r\n>B\nt2\nGG*\n", 1, "MKV", "Missing * in entry: A\n"},
        {">A\nt\nH-E.\n>B\nt2\nGG*\n", 0, "H-E.", "Missing * in entry: A\n"},
        // At the body's first character.
        {">A\nt\n>B\nt2\nGG*\n", 2, "", "Missing * in entry: A\n"},
        {">A\nt\n>B\nt2\nGG*\n", 0, "", "Missing * in entry: A\n"},
        // A ">" inside a line is no entry: dropped with the other
        // non-letters, kept in a structure body.
        {">A\nt\nM>K\n G>*\n>B\nt2\nGG*\n", 2, "MKG", ""},
        {">A\nt\nM>K\n G>*\n>B\nt2\nGG*\n", 0, "M>KG>", ""},
    };
    char alphabet[] = "GKMV";
    matrix.alphabet = alphabet;
    matrix.asize = 6;
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row &row = rows[i];
        if (in != nullptr)
            fclose(in);
        in = nullptr;
        ASSERT_EQ(1, read(row.input, 0, row.mode)) << "row " << i;
        EXPECT_EQ(row.messages, messages) << "row " << i;
        if (row.mode != 1) {
            EXPECT_EQ(row.first, body()) << "row " << i;
        } else {
            EXPECT_EQ(static_cast<int>(row.first.size()) + 2, records[0].slen) << "row " << i;
        }
        // The ">" stayed for the next entry, which is read whole.
        ASSERT_EQ(1, next(0, row.mode)) << "row " << i;
        EXPECT_STREQ("B", records[0].id) << "row " << i;
        EXPECT_STREQ("t2", records[0].title) << "row " << i;
        EXPECT_EQ("", messages) << "row " << i;
    }
}

TEST_F(Gseq, FullBodyBeforeTheNextEntryIsTruncationOnly)
{
    // A full buffer is handled first: the truncation message, no "Missing
    // *"; the next entry is still found.
    MAXslen = 5;
    ASSERT_EQ(1, read(">A\nt\nMKV\n>B\nt2\nGG*\n", 0, 2));
    EXPECT_EQ("MKV", body());
    EXPECT_EQ("Sequence Truncated to: 5\n", messages);
    ASSERT_EQ(1, next(0, 2));
    EXPECT_STREQ("B", records[0].id);
    EXPECT_EQ("GG", body());

    // With no room at all, the ">" that followed is left for the search.
    MAXslen = 2;
    fclose(in);
    in = nullptr;
    ASSERT_EQ(1, read(">A\nt\n>B\nt2\n*\n", 0, 2));
    EXPECT_EQ("Sequence Truncated to: 2\n", messages);
    ASSERT_EQ(1, next(0, 2));
    EXPECT_STREQ("B", records[0].id);
}

TEST_F(Gseq, TruncatedBodyIsReturnedAndRestSkipped)
{
    MAXslen = 6;
    ASSERT_EQ(1, read(">long\nt\nABCDEFGH\nIJ*\n>next\nt2\nXY*\n", 0, 2));
    EXPECT_EQ("Sequence Truncated to: 6\n", messages);
    EXPECT_EQ("ABCD", body());
    EXPECT_EQ(6, records[0].slen);
    ASSERT_EQ(1, next(0, 2));
    EXPECT_STREQ("next", records[0].id);
    EXPECT_EQ("XY", body());
    EXPECT_EQ("", messages);
}

TEST_F(Gseq, LimitsAreReadAtEveryRead)
{
    ASSERT_EQ(1, read(">first\nt\nABCDEF*\n>second\nt\nABCDEF*\n", 0, 2));
    EXPECT_EQ("ABCDEF", body());
    MAXslen = 5;
    MAXilen = 4;
    ASSERT_EQ(1, next(0, 2));
    EXPECT_STREQ("se", records[0].id);
    EXPECT_STREQ("t", records[0].title);
    EXPECT_EQ("ABC", body());
    EXPECT_EQ("Identifier truncated: se\nSequence Truncated to: 5\n", messages);
}

TEST_F(Gseq, LimitsBelowTwoAreTakenAsTwo)
{
    MAXilen = 1;
    MAXtlen = 0;
    MAXslen = -7;
    // Lines keep one character: ">" alone is an empty identifier, the title
    // is one character and every body is cut at once.
    ASSERT_EQ(1, read(">ab\nTT\nAC*\n", 0, 2));
    EXPECT_STREQ("", records[0].id);
    EXPECT_STREQ("T", records[0].title);
    EXPECT_EQ(2, records[0].slen);
    EXPECT_EQ("Identifier truncated: \nTitle truncated: \nSequence Truncated to: 2\n", messages);
    while (next(0, 2) == 1) {
    }
    EXPECT_EQ(0, records[0].ilen);
}

TEST_F(Gseq, ReadErrorIsNoEndOfInput)
{
    // A stream that gives some entries and then fails, as a disk or a
    // directory does: the entries before are read, then gseq returns 0
    // with no message of the end of input, ferror set and errno kept.
    struct failing {
        std::string text;
        size_t at;
    };
    const std::string texts[] = {">A\nt\nMK*\n>B\nt2\nGG", ">A\nt\nMK*\n>B", ">A\nt\nMK*\n>B\nti"};
    for (const std::string &text : texts) {
        failing source{text, 0};
        cookie_io_functions_t functions = {};
        functions.read = [](void *cookie, char *buffer, size_t size) -> ssize_t {
            failing *from = static_cast<failing *>(cookie);
            if (from->at == from->text.size()) {
                errno = EIO;
                return -1;
            }
            size_t n = std::min(size, from->text.size() - from->at);
            memcpy(buffer, from->text.data() + from->at, n);
            from->at += n;
            return static_cast<ssize_t>(n);
        };
        in = fopencookie(&source, "r", functions);
        ASSERT_EQ(1, next(0, 2)) << text;
        EXPECT_STREQ("A", records[0].id);
        errno = 0;
        EXPECT_EQ(0, next(0, 2)) << text;
        EXPECT_EQ("", messages) << text;
        EXPECT_TRUE(ferror(in)) << text;
        EXPECT_EQ(EIO, errno) << text;
        fclose(in);
        in = nullptr;
        // A failed read leaves the old buffers to the caller.
        free(records[0].id);
        free(records[0].title);
        free(records[0].seq);
        records[0] = seqentry{};
    }
}

TEST_F(Gseq, MemoryFollowsTheEntriesNotTheLimits)
{
    // Limits far beyond what an allocation may take: entries of a few
    // bytes still read, and a long one grows the buffers it needs.
    EXPECT_EXIT(
        {
            in = stream_of(">P1;small\nt\nMKV*\n>long\n" + std::string(100000, 't') + "\n" +
                           std::string(300000, 'A') + "*\n");
            refuse_large_allocations();
            MAXslen = MAXilen = MAXtlen = INT_MAX;
            int index = 0;
            bool read = gseq(in, records, &index, 2) == 1 && std::string(records[0].seq) == " MKV" &&
                        gseq(in, records, &index, 2) == 1 && records[0].tlen == 100001 && records[0].slen == 300002;
            exit(read ? 0 : 2);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(Gseq, BufferThatCannotBeObtainedEndsProcess)
{
#ifdef PIRCLEAN_UNDER_ASAN
    GTEST_SKIP() << "the sanitizer's allocator cannot run under an address-space limit";
#else
    // A line or body of 32 MiB grows its work buffer beyond the 8 MiB of
    // address space left to the process.
    struct Row {
        bool reused; // the record already holds buffers
        int part;    // 0 identifier, 1 title, 2 body
        const char *message;
    };
    const Row rows[] = {
        {false, 0, "No space for ID - gseq - (1)"},
        {true, 0, "No space for ID - gseq - (2)"},
        {false, 1, "No space for TITLE - gseq (1)"},
        {true, 1, "No space for TITLE - gseq - (2)"},
        {false, 2, "No space for SEQ - gseq - (1)"},
        {true, 2, "No space for SEQ - gseq - (2)"},
    };
    const std::string huge(32 << 20, 'A');
    const std::string enomem = strerror(ENOMEM);
    for (const Row &row : rows) {
        const std::string entry = row.part == 0   ? ">" + huge + "\nt\nAC*\n"
                                  : row.part == 1 ? ">id\n" + huge + "\nAC*\n"
                                                  : ">id\nt\n" + huge + "*\n";
        EXPECT_EXIT(
            {
                in = stream_of((row.reused ? ">first\nt\nAC*\n" : "") + entry);
                int index = 0;
                if (row.reused)
                    gseq(in, records, &index, 2);
                MAXslen = MAXilen = MAXtlen = INT_MAX;
                refuse_growth_beyond(8 << 20);
                gseq(in, records, &index, 2);
            },
            testing::ExitedWithCode(1),
            ReportIs("malloc/realloc error: " + enomem + "\n" + row.message + "\n"))
            << row.message;
    }
#endif
}

} // namespace
