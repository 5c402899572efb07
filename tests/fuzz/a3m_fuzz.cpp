// The A2M and A3M readers over any bytes, held to the FASTA reader:
// - read for letters they give exactly what FASTA gives (entries, counts,
//   messages), with the same length limit;
// - with the gaps kept each row is the FASTA row of every character but
//   white space, cut to its upper-case letters and "-", and the rest
//   counts as dropped; a limit cuts that row to its first residues, told
//   as a cut;
// - with the gaps kept, a row not cut whose columns differ from those of
//   the first row not cut is told;
// - the bytes given in pieces of any size read as the same bytes whole.
// The last bytes choose the format, the size of the pieces and the limit.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "seqio/seqio.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/lines_model.h"
#include "tests/support/entries.h"
#include "tests/support/pieces.h"

namespace {

struct entry {
    std::string id, title, body;
    size_t dropped;
    bool cut;
    bool operator==(const entry &) const = default;
};

struct reading {
    std::vector<entry> entries;
    std::string messages;
    long dropped = 0;
    bool operator==(const reading &) const = default;
};

// The messages of a reading with the number of the entry each was sent
// at (that of the entry before, for lines skipped after it).
using toldlist = std::vector<std::pair<long, std::string>>;

void keepnumbered(void *context, const QVmessage *message)
{
    static_cast<toldlist *>(context)->push_back({message->ordinal, std::string(message->text) + "\n"});
}

// step 0: a memory source; else a callback in pieces of step bytes. With
// told, the messages go there, each with its entry's number.
reading readall(const std::string &input, entryformat format, keepset keep, size_t maxlength, size_t step,
                toldlist *told = nullptr)
{
    Pieces given = {&input, step};
    QVsource *source = step == 0 ? QVsourcememory(input.data(), input.size(), "whole")
                                 : QVsourcecallback(givepieces, &given, "pieces");
    FUZZ_CHECK(source != nullptr);
    QVreader reader;
    QVreaderinit(&reader, source, format, keep);
    reader.maxlength = maxlength;
    reading got;
    reader.sink = told != nullptr ? keepnumbered : keepmessagetexts;
    reader.sinkcontext = told != nullptr ? static_cast<void *>(told) : &got.messages;
    entryview view;
    while (readentry(&reader, &view) > 0)
        got.entries.push_back({std::string(view.id, view.idlength), std::string(view.title, view.titlelength),
                               std::string(view.body, view.bodylength), view.dropped, view.bodycut});
    FUZZ_CHECK(!reader.failed && !reader.lost);
    got.dropped = reader.counts.dropped;
    QVreaderclose(&reader, nullptr);
    FUZZ_CHECK(QVsourceclose(source, nullptr) == 1);
    return got;
}

bool column(char c)
{
    return (c >= 'A' && c <= 'Z') || c == '-';
}

// The rows with their gaps kept, as the FASTA rows of every character but
// white space say they must be; told, what that reading told, each with
// its entry's number, in the format's words.
reading aligned(const reading &whole, const toldlist &told, size_t maxlength, entryformat format)
{
    reading expected;
    std::vector<std::string> notes; // what each row adds: its cut, or columns unlike the first row's
    bool first = false;
    size_t columns = 0;
    for (const entry &row : whole.entries) {
        entry e = row;
        e.body.clear();
        for (char c : row.body)
            if (column(c))
                e.body += c;
        e.dropped = row.dropped + row.body.size() - e.body.size();
        e.cut = e.body.size() > maxlength;
        notes.emplace_back();
        if (e.cut) {
            e.body.resize(maxlength);
            notes.back() = "Sequence Truncated to: " + std::to_string(maxlength + 2) + "\n";
        } else if (!first) {
            first = true;
            columns = e.body.size();
        } else if (e.body.size() != columns) {
            notes.back() = std::string(format == A2M_ENTRIES ? "A2M" : "A3M") + " row of " +
                           std::to_string(e.body.size()) + " columns where the first row has " +
                           std::to_string(columns) + ": " + e.id + "\n";
        }
        expected.entries.push_back(e);
    }
    // A row's notes follow what was told before it (the entries before it
    // and the lines skipped after them) and come before its own messages.
    size_t next = 0;
    for (size_t row = 0; row < notes.size(); ++row) {
        for (; next < told.size() && told[next].first <= static_cast<long>(row); ++next)
            expected.messages += told[next].second;
        expected.messages += notes[row];
    }
    for (; next < told.size(); ++next)
        expected.messages += told[next].second;
    return expected;
}

// A message of FASTA's reading as the reader of format words it: lines
// that are not records are not format's records.
std::string inwords(std::string text, entryformat format)
{
    const std::string name = format == A2M_ENTRIES ? "A2M" : "A3M";
    for (const auto &[fasta, own] : {std::pair<std::string, std::string>{"a FASTA record", "an " + name + " record"},
                                     {"FASTA records", name + " records"}})
        for (size_t at; (at = text.find(fasta)) != std::string::npos;)
            text.replace(at, fasta.size(), own);
    return text;
}

// What FASTA's reading tells, as the reader of format words it.
reading asformat(reading read, entryformat format)
{
    read.messages = inwords(read.messages, format);
    return read;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzbytes bytes = {data, size};
    const entryformat format = take_number(bytes, 0, 1) == 0 ? A2M_ENTRIES : A3M_ENTRIES;
    const size_t step = static_cast<size_t>(take_number(bytes, 1, 17));
    const int limit = take_number(bytes, 0, 40);
    const size_t maxlength = limit == 0 ? QV_NOLIMIT : static_cast<size_t>(limit);
    const std::string input = withoutbyteordermarks(take_rest(bytes));
    linesmodel::check(input, format, KEEP_LETTERS);

    caught_stderr caught;
    catch_stderr(caught);
    // Letters: FASTA's reading, whole or in pieces.
    const reading letters = readall(input, format, KEEP_LETTERS, maxlength, step);
    FUZZ_CHECK(letters == asformat(readall(input, FASTA_ENTRIES, KEEP_LETTERS, maxlength, 0), format));

    // The gaps kept: the columns of FASTA's rows.
    toldlist told;
    const reading whole = readall(input, FASTA_ENTRIES, KEEP_NONWHITE, QV_NOLIMIT, 0, &told);
    for (auto &[number, text] : told)
        text = inwords(text, format);
    const reading gaps = readall(input, format, KEEP_GAPS, maxlength, step);
    FUZZ_CHECK(gaps == readall(input, format, KEEP_GAPS, maxlength, 0));
    const reading expected = aligned(whole, told, maxlength, format);
    FUZZ_CHECK(gaps.entries.size() == expected.entries.size());
    for (size_t i = 0; i < gaps.entries.size(); ++i) {
        const entry &got = gaps.entries[i], &want = expected.entries[i];
        FUZZ_CHECK(got.id == want.id && got.title == want.title);
        FUZZ_CHECK(got.body == want.body);
        FUZZ_CHECK(got.cut == want.cut);
        // What a cut row skips is not counted.
        FUZZ_CHECK(got.cut || got.dropped == want.dropped);
    }
    // Less the count of stray bytes, which a body of every byte but white
    // space keeps and the filter and FASTA targets hold to its rule.
    FUZZ_CHECK(withoutstray(gaps.messages) == withoutstray(expected.messages));
    release_stderr(caught);
    return 0;
}
