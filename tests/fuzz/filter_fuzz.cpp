// The program's loop (filterreader, as main runs it) over any bytes read
// as PIR, with the old limits. What must hold:
// - output, messages and status are exactly what a plain model of the
//   reading rules gives (model below);
// - the output read again gives the same output, no message and status 0,
//   whenever every identifier fits the identifier line behind ">P1;" (at
//   most 14 characters; titles and bodies always fit, being cut on reading)
//   and no identifier or title ends in a CR (read back as a line end).
#include <cctype>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>

#include "filter/filter.h"
#include "seqio/read/reader.h"
#include "seqio/seqio.h"
#include "tests/fuzz/filter_run.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/lines_model.h"

namespace {

struct run {
    std::string output;
    std::string messages;
    int status = 0;
    bool within_limits = true; // every identifier at most 14 characters
};

run filter(const std::string &input)
{
    const filterrun ran = run_filter(input, oldlimits(PIR_ENTRIES));
    run result;
    result.output = ran.output;
    result.messages = ran.messages;
    result.status = ran.status;
    // What the output holds decides whether it reads back as itself.
    for (size_t at = 0; at < result.output.size();) {
        const size_t idend = result.output.find('\n', at);
        const size_t titleend = result.output.find('\n', idend + 1);
        const std::string id = result.output.substr(at + 4, idend - at - 4);
        const std::string title = result.output.substr(idend + 1, titleend - idend - 1);
        if (id.size() > 14 || (!id.empty() && id.back() == '\r') || (!title.empty() && title.back() == '\r'))
            result.within_limits = false;
        at = result.output.find('\n', titleend + 1) + 1;
    }
    return result;
}

// What the program must write for input, worked out plainly from the
// reading rules with the old limits (identifier lines of 19 characters,
// titles of 499, 7998 letters): the oracle the loop is held to. It gives
// every guarantee at once: lines are read whole, so no title character
// reaches a body; a body keeps only letters; a ">" that begins a line in a
// body starts the next entry, and so does the end of input (both repaired
// as a missing "*"); input that is not blank and holds no entry is said to.
run model(const std::string &given)
{
    run expected;
    const std::string in = crlines(given);
    const size_t n = in.size();
    size_t at = 0;
    auto takeline = [&](std::string &line) {
        const size_t linefeed = in.find('\n', at);
        const bool ended = linefeed != std::string::npos;
        line = in.substr(at, (ended ? linefeed : n) - at);
        at = ended ? linefeed + 1 : n;
        if (ended && !line.empty() && line.back() == '\r')
            line.pop_back();
        return ended;
    };
    std::string lastid;
    bool anentry = false; // an entry given out or lost
    bool restofbody = false; // the last body was cut: what follows up to the next header is its rest
    for (;;) {
        // Free text between entries, but for lines that mark another
        // format's record, as recognition tells, and the lines after the
        // first such up to the last that is not blank: told once.
        size_t foreignfirst = 0, foreignlast = 0;
        while (at < n && in[at] != '>') {
            if (foreignfirst != 0) {
                const size_t linefeed = in.find('\n', at);
                if (!whitespan(in, at, linefeed == std::string::npos ? n : linefeed))
                    foreignlast = lineat(in, at);
            } else if (in[at] != '\n' && !restofbody) {
                QVsource *rest = QVsourcememory(in.data() + at, n - at, "rest");
                if (linemarks(rest) != AUTO_ENTRIES) {
                    const size_t line = static_cast<size_t>(std::count(in.begin(), in.begin() + static_cast<long>(at), '\n')) + 1;
                    foreignfirst = foreignfirst == 0 ? line : foreignfirst;
                    foreignlast = line;
                }
                QVsourceclose(rest, nullptr);
            }
            const size_t linefeed = in.find('\n', at);
            at = linefeed == std::string::npos ? n : linefeed + 1;
        }
        restofbody = false;
        if (foreignfirst != 0 && (at < n || anentry)) {
            const size_t count = foreignlast - foreignfirst + 1;
            expected.messages += "standard input:" + std::to_string(foreignfirst) +
                                 (count > 1 ? "-" + std::to_string(foreignlast) : "") + ": " +
                                 (count == 1 ? std::string("1 line that is not a PIR record")
                                             : std::to_string(count) + " lines that are not PIR records") +
                                 (anentry ? " skipped after entry " + lastid : " skipped before the first entry") + "\n";
            expected.status = 1;
        }
        if (at >= n) {
            if (expected.output.empty() && !blankinput(in)) {
                expected.messages += "no sequence entries found\n";
                expected.status = 1;
            }
            return expected;
        }
        const size_t entrystart = at;
        size_t strays = 0, strayline = 0;
        std::string line;
        bool ended = takeline(line);
        const std::string stored = line.substr(0, 19);
        const std::string text = dropnuls(stored, &strays);
        size_t start = text.find(';');
        start = start != std::string::npos ? start + 1 : 1;
        const std::string id = text.substr(start).substr(0, text.substr(start).find(' '));
        if (line.size() > 19 && line[19] != ' ' && line[19] != '\0' && text.find(' ', start) == std::string::npos)
            expected.messages += "Identifier truncated: " + id + "\n";
        std::string title;
        if (!ended || !takeline(title)) {
            expected.messages += "End of file before title found\n";
            expected.status = 1;
            return expected;
        }
        if (title.size() > 499)
            expected.messages += "Title truncated: " + id + "\n";
        title = dropnuls(title.substr(0, 499), &strays);

        std::string letters;
        bool linestart = true, missing_star = false;
        for (;;) {
            if (letters.size() == 7998) {
                if (at < n && in[at] == '*') {
                    ++at;
                } else {
                    if (at < n && !(in[at] == '>' && linestart))
                        ++at;
                    expected.messages += "Sequence Truncated to: 8000\n";
                    restofbody = true;
                }
                break;
            }
            if (at == n) {
                missing_star = true;
                break;
            }
            const char c = in[at];
            if (c == '*') {
                ++at;
                break;
            }
            if (c == '>' && linestart) {
                missing_star = true;
                break;
            }
            if (isalpha(static_cast<unsigned char>(c)))
                letters += c;
            else if (isstray(c) && strays++ == 0)
                strayline = lineat(in, at);
            linestart = c == '\n';
            ++at;
        }
        if (missing_star)
            expected.messages += "Missing * in entry: " + id + "\n";
        if (strays > 0)
            expected.messages += straymessage(strays, strayline != 0 ? strayline : lineat(in, entrystart), id);
        expected.output += ">P1;" + id + "\n" + title + "\n" + letters + "*\n";
        lastid = id;
        anentry = true;
        if (id.size() > 14 || (!id.empty() && id.back() == '\r') || (!title.empty() && title.back() == '\r'))
            expected.within_limits = false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string input(reinterpret_cast<const char *>(data), size);
    linesmodel::check(input, PIR_ENTRIES, KEEP_LETTERS);
    const run first = filter(input);
    // A byte-order mark at the start is skipped and said before anything
    // else: the model reads what follows it.
    const bool marked = input.compare(0, 3, "\xEF\xBB\xBF") == 0;
    run expected = model(marked ? input.substr(3) : input);
    if (marked)
        expected.messages = "standard input:1: UTF-8 byte-order mark skipped\n" + expected.messages;
    FUZZ_CHECK(first.output == expected.output);
    FUZZ_CHECK(first.messages == expected.messages);
    FUZZ_CHECK(first.status == expected.status);
    if (first.within_limits) {
        // The output read again gives itself, with no message.
        const run again = filter(first.output);
        FUZZ_CHECK(again.output == first.output);
        FUZZ_CHECK(again.messages.empty());
        FUZZ_CHECK(again.status == 0);
    }
    return 0;
}
