// The FASTA reader and the gap-keeping body class over any bytes.
// - The program's loop with --from fasta (filterreader) writes exactly what
//   a plain model of the FASTA rules gives, with the old limits (header
//   lines of 518 characters, titles of 499, 7998 residues): output,
//   messages and status.
// - Read with the gap class, in either format, a body holds only letters
//   and "-", "." and "/", and without those marks it is the letters body of
//   the same entry (when neither was cut).
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>

#include "filter/filter.h"
#include "seqio/read/reader.h"
#include "seqio/seqio.h"
#include "tests/fuzz/filter_run.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/lines_model.h"
#include "tests/fuzz/gap_bodies.h"

namespace {

using run = filterrun;

run filter_fasta(const std::string &input)
{
    return run_filter(input, oldlimits(FASTA_ENTRIES));
}

// The format the line at at marks, as recognition tells, or AUTO_ENTRIES.
entryformat marks(const std::string &in, size_t at)
{
    QVsource *rest = QVsourcememory(in.data() + at, in.size() - at, "rest");
    const entryformat marked = linemarks(rest);
    QVsourceclose(rest, nullptr);
    return marked;
}

// Whether a line begins as a line that begins another format's record in
// a body does.
bool beginsrecord(const std::string &line)
{
    for (const std::string start : {"@", "LOCUS", "ID ", "ID\t", "CLUSTAL", "MUSCLE", "PROBCONS", "MSAPROBS", "Kalign",
                                    "Biopython", "# STOCKHOLM", "!!AA_MULTIPLE_ALIGNMENT", "!!NA_MULTIPLE_ALIGNMENT"})
        if (line.compare(0, start.size(), start) == 0)
            return true;
    return false;
}

// Whether a body line at at marks another format's record: a digit, "@",
// "#" or "!", or after its first byte ";" or ">", in its first 1024 bytes,
// the line begins as a record's does, and marks a format other than FASTA.
bool bodymark(const std::string &in, size_t at)
{
    const size_t linefeed = in.find('\n', at);
    const std::string line = in.substr(at, (linefeed == std::string::npos ? in.size() : linefeed) - at);
    for (size_t i = 0; i < 1024 && i < line.size(); ++i) {
        const char c = line[i];
        if (isdigit(static_cast<unsigned char>(c)) || c == '@' || c == '#' || c == '!' ||
            (i > 0 && (c == ';' || c == '>'))) {
            const entryformat marked = marks(in, at);
            return marked != AUTO_ENTRIES && marked != FASTA_ENTRIES && beginsrecord(line);
        }
    }
    return false;
}

run model(const std::string &given)
{
    run expected;
    const std::string in = crlines(given);
    const size_t n = in.size();
    size_t at = 0;
    auto skipline = [&] {
        const size_t linefeed = in.find('\n', at);
        at = linefeed == std::string::npos ? n : linefeed + 1;
    };
    // Lines between entries: before the first header, after a body that a
    // line marking another format's record ended (between), and the rest
    // of a body cut at its limit (bodyrest: body lines up to the first
    // that marks a record, its first line already looked at).
    bool between = true, bodyrest = false;
    std::string lastid;
    for (bool first = true;; first = false) {
        // Free text, but for a line that marks another format's record, as
        // recognition tells, and the lines after it up to the last that is
        // not blank.
        size_t foreignfirst = 0, foreignlast = 0;
        for (bool looked = bodyrest; at < n && in[at] != '>'; looked = false) {
            if (foreignfirst != 0) {
                const size_t linefeed = in.find('\n', at);
                if (!whitespan(in, at, linefeed == std::string::npos ? n : linefeed))
                    foreignlast = lineat(in, at);
            } else if ((between || bodyrest) && !looked && in[at] != '\n' &&
                (bodyrest && foreignfirst == 0 ? bodymark(in, at) : marks(in, at) != AUTO_ENTRIES)) {
                const size_t line = lineat(in, at);
                foreignfirst = foreignfirst == 0 ? line : foreignfirst;
                foreignlast = line;
            }
            skipline();
        }
        if (foreignfirst != 0 && (at < n || !first)) {
            const size_t count = foreignlast - foreignfirst + 1;
            expected.messages += "standard input:" + std::to_string(foreignfirst) +
                                 (count > 1 ? "-" + std::to_string(foreignlast) : "") + ": " +
                                 (count == 1 ? std::string("1 line that is not a FASTA record")
                                             : std::to_string(count) + " lines that are not FASTA records") +
                                 (first ? std::string(" skipped before the first entry") : " skipped after entry " + lastid) +
                                 "\n";
            expected.status = 1;
        }
        between = bodyrest = false;
        if (at >= n) {
            if (expected.output.empty() && !blankinput(in)) {
                expected.messages += "no sequence entries found\n";
                expected.status = 1;
            }
            return expected;
        }
        const size_t linefeed = in.find('\n', at);
        std::string line = in.substr(at, (linefeed == std::string::npos ? n : linefeed) - at);
        if (linefeed != std::string::npos && !line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t entrystart = at;
        size_t strays = 0, strayline = 0;
        at = linefeed == std::string::npos ? n : linefeed + 1;
        const bool overlong = line.size() > 518;
        const std::string stored = dropnuls(line.substr(0, 518), &strays);
        size_t idstart = 1;
        while (idstart < stored.size() && (stored[idstart] == ' ' || stored[idstart] == '\t'))
            ++idstart;
        size_t idend = idstart;
        while (idend < stored.size() && stored[idend] != ' ' && stored[idend] != '\t' && stored[idend] != '\0')
            ++idend;
        size_t titlestart = idend;
        while (titlestart < stored.size() && (stored[titlestart] == ' ' || stored[titlestart] == '\t'))
            ++titlestart;
        const bool idcut = overlong && idend == stored.size() && line[518] != ' ' && line[518] != '\t' && line[518] != '\0';
        std::string title = stored.substr(titlestart);
        const bool titlecut = !idcut && (overlong || title.size() > 499);
        title = title.substr(0, 499);
        const std::string id = stored.substr(idstart, idend - idstart);
        if (idcut)
            expected.messages += "Identifier truncated: " + id + "\n";
        if (titlecut)
            expected.messages += "Title truncated: " + id + "\n";

        std::string letters;
        bool linestart = true;
        lastid = id;
        for (;;) {
            if (letters.size() == 7998) {
                bool cut = false;
                while (at < n) {
                    const char c = in[at];
                    if (linestart && c == '>')
                        break;
                    if (linestart && c == ';') {
                        skipline();
                        continue;
                    }
                    if (linestart && bodymark(in, at)) {
                        between = true;
                        break;
                    }
                    if (isalpha(static_cast<unsigned char>(c))) {
                        cut = true;
                        break;
                    }
                    linestart = c == '\n';
                    ++at;
                }
                if (cut)
                    expected.messages += "Sequence Truncated to: 8000\n";
                bodyrest = cut;
                break;
            }
            if (at == n)
                break;
            const char c = in[at];
            if (linestart && c == '>')
                break;
            if (linestart && c == ';') {
                skipline();
                continue;
            }
            if (linestart && bodymark(in, at)) {
                between = true;
                break;
            }
            if (isalpha(static_cast<unsigned char>(c)))
                letters += c;
            else if (isstray(c) && strays++ == 0)
                strayline = lineat(in, at);
            linestart = c == '\n';
            ++at;
        }
        if (strays > 0)
            expected.messages += straymessage(strays, strayline != 0 ? strayline : lineat(in, entrystart), id);
        expected.output += ">P1;" + id + "\n" + title + "\n" + letters + "*\n";
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string input(reinterpret_cast<const char *>(data), size);
    linesmodel::check(input, FASTA_ENTRIES, KEEP_LETTERS);
    const run got = filter_fasta(input);
    // A byte-order mark at the start is skipped and said before anything
    // else: the model reads what follows it.
    const bool marked = input.compare(0, 3, "\xEF\xBB\xBF") == 0;
    run expected = model(marked ? input.substr(3) : input);
    if (marked)
        expected.messages = "standard input:1: UTF-8 byte-order mark skipped\n" + expected.messages;
    FUZZ_CHECK(got.output == expected.output);
    FUZZ_CHECK(got.messages == expected.messages);
    FUZZ_CHECK(got.status == expected.status);
    checkgapbodies(input, FASTA_ENTRIES, false);
    checkgapbodies(input, PIR_ENTRIES, false);
    return 0;
}
