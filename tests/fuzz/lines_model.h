// The model check every reader's fuzz target shares: read to its end, the
// reader's lines in entries given out, entries lost and lines skipped add
// up to the input's lines, and no line that is not blank goes without
// being answered for. A line is answered for when it lies in an entry
// given out (from the line the entry names to the last line its read
// took), in a lost entry or a span of lines that a message tells (the
// message's lines, or from the lost entry's line to the last line its
// read took), or is text the format allows where it stands: PIR's and
// FASTA's free text but a line that marks another format's record, a
// GenBank release header, an alignment's header and markup. The model of
// what is allowed is the looser one where in doubt, so that a line it
// holds foreign surely is.
#ifndef TESTS_FUZZ_LINES_MODEL_H
#define TESTS_FUZZ_LINES_MODEL_H

#include <string>
#include <vector>

#include "seqio/seqio.h"
#include "tests/fuzz/fuzz_input.h"

namespace linesmodel {

struct observed {
    QVreader *reader;
    std::vector<std::pair<unsigned long, unsigned long>> answered; // line ranges, both ends included
    bool noentries = false;
};

inline void observe(void *context, const QVmessage *m)
{
    observed *o = static_cast<observed *>(context);
    if (m->kind == QV_NO_ENTRIES || m->kind == QV_READ_ERROR) {
        o->noentries = true;
        return;
    }
    if (m->placed && m->lastline >= m->line && m->line > 0 && m->kind == QV_SKIPPED_LINES)
        o->answered.push_back({m->line, m->lastline});
    else if (m->lost && m->line > 0)
        o->answered.push_back({m->line, o->reader->lastline});
}

inline bool white(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

inline bool startswith(const std::string &line, const char *head)
{
    return line.compare(0, std::string(head).size(), head) == 0;
}

// The first word of a line: up to a blank or a tab.
inline std::string firstword(const std::string &line)
{
    return line.substr(0, line.find_first_of(" \t"));
}

// Whether a line's first word names a program that writes Clustal; the
// later programs' names count only before a version ("Kalign (3.3.5)",
// "MSAPROBS version 0.9.7"), as recognition counts them.
inline bool clustalline(const std::string &line, bool versioned)
{
    const std::string word = firstword(line);
    if (word == "CLUSTAL" || word == "MUSCLE" || word == "PROBCONS")
        return true;
    if (word != "MSAPROBS" && word != "Kalign" && word != "Biopython")
        return false;
    if (!versioned)
        return true;
    size_t at = line.find_first_not_of(" \t", word.size());
    if (at == std::string::npos)
        return false;
    if (startswith(line.substr(at), "version"))
        return true;
    if (line[at] == '(')
        ++at;
    return at < line.size() && line[at] >= '0' && line[at] <= '9';
}

// Whether a line surely marks a record of another format than PIR and
// FASTA, as recognition tells them ("@" lines and MSF's "MSF:" lines,
// which need more than the line, are left out).
inline bool marksrecord(const std::string &line)
{
    return startswith(line, "LOCUS") || startswith(line, "ID ") || startswith(line, "ID\t") ||
           clustalline(line, true) ||
           startswith(line, "# STOCKHOLM 1.0") || startswith(line, "!!AA_MULTIPLE_ALIGNMENT") ||
           startswith(line, "!!NA_MULTIPLE_ALIGNMENT") || line == "PileUp" || startswith(line, "PileUp ") ||
           startswith(line, "PileUp\t");
}

// Whether a line may begin an alignment of format (looser than the
// formats' own rules).
inline bool alignmentheader(entryformat format, const std::string &line)
{
    switch (format) {
    case CLUSTAL_ENTRIES:
        return clustalline(line, false) || line.find("multiple sequence alignment") != std::string::npos;
    case STOCKHOLM_ENTRIES:
        return line.find("# STOCKHOLM") != std::string::npos;
    default: // MSF
        return line.find("!!") != std::string::npos || line.find("PileUp") != std::string::npos ||
               line.find("MSF:") != std::string::npos;
    }
}

// Reads input as format and checks both properties; ends the run when one
// does not hold.
inline void check(const std::string &input, entryformat format, keepset keep)
{
    // The lines as the reader takes them: after a byte-order mark, and
    // ending in CR alone where the input's lines do.
    const std::string text = crlines(withoutbyteordermark(input));
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t linefeed = text.find('\n', at);
        const size_t end = linefeed == std::string::npos ? text.size() : linefeed;
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        at = end + 1;
    }
    QVsource *source = QVsourcememory(input.data(), input.size(), "model");
    FUZZ_CHECK(source != nullptr);
    QVreader reader;
    QVreaderinit(&reader, source, format, keep);
    observed o;
    o.reader = &reader;
    reader.sink = observe;
    reader.sinkcontext = &o;
    entryview view;
    while (readentry(&reader, &view) > 0)
        if (view.line <= reader.lastline)
            o.answered.push_back({view.line, reader.lastline});
    const QVreadercounts counts = reader.counts;
    format = reader.format;
    const bool failed = reader.failed;
    QVreaderclose(&reader, nullptr);
    QVsourceclose(source, nullptr);
    FUZZ_CHECK(!failed);
    // Input refused as no sequence file (NUL bytes, recognised) is not
    // read: no line is taken.
    if (format == AUTO_ENTRIES) {
        FUZZ_CHECK(counts.entrylines + counts.lostlines + counts.skippedlines == 0);
        return;
    }
    FUZZ_CHECK(counts.entrylines + counts.lostlines + counts.skippedlines == static_cast<long>(lines.size()));
    if (o.noentries)
        return; // the whole input is told as holding no entry
    std::vector<bool> answered(lines.size() + 1, false);
    for (const auto &[first, last] : o.answered)
        for (unsigned long line = first; line <= last && line <= lines.size(); ++line)
            answered[line] = true;
    const bool pirlike = format == PIR_ENTRIES || format == FASTA_ENTRIES || format == A2M_ENTRIES ||
                         format == A3M_ENTRIES;
    const bool alignment = format == CLUSTAL_ENTRIES || format == STOCKHOLM_ENTRIES || format == MSF_ENTRIES;
    bool beforerecords = true; // GenBank: no LOCUS line yet
    bool inalignment = false;  // an alignment's header was seen since the last line answered for
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string &line = lines[i];
        if (format == GENBANK_ENTRIES && startswith(line, "LOCUS") &&
            (line.size() == 5 || line[5] == ' ' || line[5] == '\t'))
            beforerecords = false;
        if (alignment && alignmentheader(format, line))
            inalignment = true;
        if (answered[i + 1]) {
            inalignment = false;
            continue;
        }
        bool blank = true;
        for (char c : line)
            blank = blank && white(c);
        if (blank)
            continue;
        bool allowed = false;
        if (pirlike)
            allowed = !marksrecord(line);
        else if (format == GENBANK_ENTRIES)
            allowed = beforerecords && (!marksrecord(line) || startswith(line, "LOCUS")) && line[0] != '>';
        else if (alignment)
            allowed = inalignment;
        if (!allowed) {
            fprintf(stderr, "line %zu lost without a message: %s\n", i + 1, line.c_str());
            FUZZ_CHECK(allowed);
        }
    }
}

} // namespace linesmodel

#endif
