// The FASTQ reader over any bytes.
// - The program's loop with --from fastq (filterreader), over the bytes in
//   memory and in pieces of a few bytes, writes exactly what a plain model
//   of the FASTQ rules gives, line by line: output, messages and status;
//   written as FASTQ, each record's quality is the quality characters of
//   the sequence characters kept.
// - Records made from the bytes, of any wrapping, with quality lines that
//   begin with "@" or "+", read back exactly and without a message, in
//   pieces of any size: every record's quality is skipped exactly.
// - Read with the gap class, a body holds only letters and "-", "." and
//   "/", and without those marks it is the letters body of the same entry.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "filter/filter.h"
#include "seqio/seqio.h"
#include "tests/fuzz/filter_run.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/lines_model.h"
#include "tests/fuzz/gap_bodies.h"
#include "tests/support/entries.h"
#include "tests/support/pieces.h"

namespace {

// What the program's loop wrote, said and returned.
struct run {
    std::string output;
    std::string messages;
    int status = 0;
    std::string fastq; // the model's output written as FASTQ
};

bool white(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool letter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The model of the program's output over given, read from a source named
// name.
run model(const std::string &given, const std::string &name)
{
    const std::string in = crlines(given);
    // The lines, without their line ends (LF, or CR LF).
    std::vector<std::string> lines;
    for (size_t at = 0; at < in.size();) {
        const size_t linefeed = in.find('\n', at);
        if (linefeed == std::string::npos) {
            lines.push_back(in.substr(at));
            break;
        }
        std::string line = in.substr(at, linefeed - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        at = linefeed + 1;
    }
    const size_t n = lines.size();
    auto begins = [&](size_t i, char c) { return !lines[i].empty() && lines[i][0] == c; };
    auto blank = [](const std::string &line) { return std::all_of(line.begin(), line.end(), white); };

    run expected;
    auto say = [&](const std::string &text) { expected.messages += text + "\n"; };
    long entries = 0, lost = 0;
    bool lastlost = false;
    long ordinal = 0; // entries given out or lost
    std::string lastid;
    size_t i = 0;
    bool atheader = false; // lines[i] is the next header, after a record lost
    // Lines where a record should begin that are not blank: one report,
    // from the first to the last, naming the entry before them.
    auto tellforeign = [&](size_t first, size_t last) {
        const size_t count = last - first + 1;
        std::string text = name + ":" + std::to_string(first) + (last > first ? "-" + std::to_string(last) : "") +
                           ": " +
                           (count == 1 ? std::string("1 line that is not a FASTQ record")
                                       : std::to_string(count) + " lines that are not FASTQ records");
        say(text + (ordinal == 0 ? " skipped before the first entry" : " skipped after entry " + lastid));
        lost += 1;
    };
    for (;;) {
        if (!atheader) {
            size_t first = 0, last = 0;
            for (; i < n && !begins(i, '@'); ++i)
                if (!blank(lines[i])) {
                    first = first == 0 ? i + 1 : first;
                    last = i + 1;
                }
            if (i == n) {
                if (first != 0 && ordinal > 0)
                    tellforeign(first, last);
                break;
            }
            if (first != 0)
                tellforeign(first, last);
        }
        atheader = false;
        const size_t headerline = i + 1;
        size_t strays = 0, strayline = 0;
        const std::string header = dropnuls(lines[i++], &strays);
        size_t idstart = 1;
        while (idstart < header.size() && (header[idstart] == ' ' || header[idstart] == '\t'))
            ++idstart;
        size_t idend = idstart;
        while (idend < header.size() && header[idend] != ' ' && header[idend] != '\t' && header[idend] != '\0')
            ++idend;
        size_t titlestart = idend;
        while (titlestart < header.size() && (header[titlestart] == ' ' || header[titlestart] == '\t'))
            ++titlestart;
        const std::string id = header.substr(idstart, idend - idstart);
        std::string title = header.substr(titlestart);
        ordinal += 1;
        lastid = id;

        auto cutoff = [&] {
            say("Entry cut off by the end of input: " + id);
            lost += 1;
            lastlost = true;
        };
        std::string letters;
        std::vector<size_t> kept; // the sequence characters kept
        size_t sequence = 0;
        for (; i < n; ++i) {
            if (begins(i, '+') || begins(i, '@'))
                break;
            for (char c : lines[i]) {
                if (letter(c)) {
                    letters += c;
                    kept.push_back(sequence);
                } else if (isstray(c) && strays++ == 0) {
                    strayline = i + 1;
                }
                ++sequence;
            }
        }
        if (i == n) {
            cutoff();
            break;
        }
        if (begins(i, '@')) {
            say("FASTQ entry " + id + " lost: no \"+\" line before the next record");
            lost += 1;
            atheader = true;
            continue;
        }
        ++i;
        size_t quality = 0;
        std::string qualities;
        bool ended = false, resync = false;
        while (quality < sequence) {
            if (i == n) {
                ended = true;
                break;
            }
            const size_t wanted = sequence - quality;
            if (begins(i, '@') && lines[i].size() > wanted) {
                say("FASTQ entry " + id + " lost: sequence length " + std::to_string(sequence) +
                    " but quality length " + std::to_string(quality) + " before the next record");
                lost += 1;
                atheader = true;
                break;
            }
            qualities += lines[i];
            quality += lines[i++].size();
            if (quality > sequence) {
                say("FASTQ entry " + id + " lost: sequence length " + std::to_string(sequence) +
                    " but quality length " + std::to_string(quality));
                resync = true;
            }
        }
        if (ended) {
            cutoff();
            break;
        }
        if (atheader)
            continue;
        if (resync) {
            while (i < n && !begins(i, '@'))
                ++i;
            lost += 1;
            if (i == n) {
                lastlost = true;
                break;
            }
            atheader = true;
            continue;
        }
        expected.output += ">P1;" + id + "\n" + title + "\n" + letters + "*\n";
        std::string keptqualities;
        for (size_t at : kept)
            keptqualities += qualities[at];
        expected.fastq += "@" + id + (title.empty() ? "" : " " + title) + "\n" + letters + "\n+\n" + keptqualities + "\n";
        if (strays > 0)
            expected.messages += straymessage(strays, strayline != 0 ? strayline : headerline, id, name);
        entries += 1;
    }
    const bool blankinput = std::all_of(in.begin(), in.end(), white);
    const bool noentries = entries == 0 && lost == 0 && !lastlost && !blankinput;
    if (noentries)
        say("no sequence entries found");
    expected.status = lost > 0 || lastlost || noentries;
    return expected;
}

// The program's loop over a reader of FASTQ, over the bytes in memory
// (step 0) or given in pieces of step bytes.
run filter_fastq(const std::string &input, size_t step, outputformat to)
{
    Pieces given = {&input, step};
    QVsource *source = step == 0 ? QVsourcememory(input.data(), input.size(), "memory")
                                 : QVsourcecallback(givepieces, &given, "pieces");
    FUZZ_CHECK(source != nullptr);
    QVreader reader;
    QVreaderinit(&reader, source, FASTQ_ENTRIES, KEEP_LETTERS);
    char *written = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&written, &size);
    FUZZ_CHECK(out != nullptr);
    QVsink sink;
    QVsinkfile(&sink, out);
    filteroptions options = {};
    options.from = FASTQ_ENTRIES;
    options.write.format = to;
    filtercounts counts = {};
    run result;
    caught_stderr caught;
    catch_stderr(caught);
    result.status = filterreader(&reader, &sink, &options, &counts);
    result.messages = release_stderr(caught);
    QVreaderclose(&reader, nullptr);
    QVsourceclose(source, nullptr);
    fclose(out);
    result.output.assign(written, size);
    free(written);
    return result;
}

// Records made from the bytes: their identifiers, sequences (letters and
// gap marks) and qualities (any of "!" to "~"), wrapped at widths the bytes
// choose, with LF or CR LF; read back in pieces of step bytes.
void check_roundtrip(fuzzbytes bytes)
{
    const int records = take_number(bytes, 0, 8);
    const size_t step = static_cast<size_t>(take_number(bytes, 1, 9));
    std::string text, expected;
    for (int r = 0; r < records; ++r) {
        const size_t length = static_cast<size_t>(take_number(bytes, 0, 300));
        const size_t seqwidth = static_cast<size_t>(take_number(bytes, 1, 90));
        const size_t qualitywidth = static_cast<size_t>(take_number(bytes, 1, 90));
        const std::string end = take_number(bytes, 0, 1) != 0 ? "\r\n" : "\n";
        const bool repeat = take_number(bytes, 0, 1) != 0;
        const std::string id = "r" + std::to_string(r);
        std::string sequence, quality, letters, keptquality;
        for (size_t k = 0; k < length; ++k) {
            const unsigned char b = k < bytes.size ? bytes.data[k] : static_cast<unsigned char>(k);
            const char c = "ACGTNacgtn-./"[b % 13];
            sequence += c;
            quality += static_cast<char>('!' + (b >> 1) % 94);
            if (letter(c)) {
                letters += c;
                keptquality += quality.back();
            }
        }
        auto wrapped = [&](const std::string &line, size_t width) {
            std::string out = line.empty() ? end : "";
            for (size_t at = 0; at < line.size(); at += width)
                out += line.substr(at, width) + end;
            return out;
        };
        text += "@" + id + " t" + end + wrapped(sequence, seqwidth) + "+" + (repeat ? id + " t" : "") + end +
                wrapped(quality, qualitywidth);
        expected += id + "|t|" + letters + "|" + keptquality + "\n";
    }
    Pieces given = {&text, step};
    QVsource *source = QVsourcecallback(givepieces, &given, "records");
    FUZZ_CHECK(source != nullptr);
    QVreader reader;
    QVreaderinit(&reader, source, FASTQ_ENTRIES, KEEP_LETTERS);
    std::string messages, got;
    reader.sink = keepmessagetexts;
    reader.sinkcontext = &messages;
    entryview view;
    while (readentry(&reader, &view) > 0)
        got += describe(view, {Field::id, Field::title, Field::body}) + "|" +
               (view.qual != nullptr ? std::string(view.qual, view.quallength) : "none") + "\n";
    FUZZ_CHECK(got == expected);
    FUZZ_CHECK(messages.empty());
    FUZZ_CHECK(reader.counts.lost == 0 && !reader.lost);
    FUZZ_CHECK(QVreaderclose(&reader, nullptr) == 1);
    QVsourceclose(source, nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string input = withoutbyteordermarks(std::string(reinterpret_cast<const char *>(data), size));
    linesmodel::check(input, FASTQ_ENTRIES, KEEP_LETTERS);
    for (size_t step : {size_t{0}, size % 5 + 1}) {
        const run expected = model(input, step == 0 ? "memory" : "pieces");
        const run got = filter_fastq(input, step, PIR_OUTPUT);
        FUZZ_CHECK(got.output == expected.output);
        FUZZ_CHECK(got.messages == expected.messages);
        FUZZ_CHECK(got.status == expected.status);
        const run fastq = filter_fastq(input, step, FASTQ_OUTPUT);
        FUZZ_CHECK(fastq.output == expected.fastq);
        FUZZ_CHECK(fastq.messages == expected.messages);
        FUZZ_CHECK(fastq.status == expected.status);
    }
    checkgapbodies(input, FASTQ_ENTRIES, true);
    check_roundtrip(fuzzbytes{data, size});
    return 0;
}
