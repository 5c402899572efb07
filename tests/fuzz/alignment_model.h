// The Clustal, Stockholm and MSF rules as a plain model over std::string,
// for their fuzz targets: lines split at line feeds, rows kept in a std::map
// by name, residues kept by testing each byte. What the reader and the program
// give for any bytes must be what this gives.
#ifndef TESTS_FUZZ_ALIGNMENT_MODEL_H
#define TESTS_FUZZ_ALIGNMENT_MODEL_H

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "filter/filter.h"
#include "seqio/seqio.h"
#include "tests/fuzz/filter_run.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/lines_model.h"
#include "tests/support/entries.h"
#include "tests/support/pieces.h"

// Limits the model applies in modelgive: a name keeps at most maxid - 1 bytes (none when maxid is
// 0), a title at most maxtitle bytes and a body at most maxlength residues.
struct modellimits {
    size_t maxid = QV_NOLIMIT, maxtitle = QV_NOLIMIT, maxlength = QV_NOLIMIT;
};

// One message as the model expects it. samemessages compares all four fields in order.
struct modelmessage {
    QVmessagekind kind;
    std::string id; // "-" for none
    std::string text;
    // Empty when the message is not placed. Otherwise it is the line number, or "first-last" for a
    // range, as keepmodelmessage builds it from the reader.
    std::string place = ""; // "LINE" for a message that names its line
};

// Entries as "ID|TITLE|BODY|flags" (flags i, t, b for what was cut), the
// messages in order, and the entries lost.
struct modelread {
    std::vector<std::string> entries;
    std::vector<modelmessage> messages;
    // Counts each row lost, plus one for each skipped-lines message and one for each alignment cut
    // off before its first row.
    long lost = 0;
    std::string pir; // the entries as the program writes them
    std::string lastid; // of the row given out or lost last
};

// Space and the bytes tab through carriage return (9 to 13).
inline bool modelwhite(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Splits at runs of white space, so empty or all-white text gives no words; " a  bc\t" gives "a"
// and "bc".
inline std::vector<std::string> modelwords(const std::string &text)
{
    std::vector<std::string> words;
    for (size_t at = 0; at < text.size();) {
        while (at < text.size() && modelwhite(text[at]))
            ++at;
        size_t end = at;
        while (end < text.size() && !modelwhite(text[end]))
            ++end;
        if (end > at)
            words.push_back(text.substr(at, end - at));
        at = end;
    }
    return words;
}

// The bytes before the first NUL, or all of the text when it has none, since find then gives npos.
inline std::string uptonul(const std::string &text)
{
    return text.substr(0, text.find('\0'));
}

// MODEL_HEADER_END comes only from modelclassifymsf; MODEL_MARKUP also covers MSF header lines,
// which modeldeclare reads.
enum modelkind { MODEL_HEADER, MODEL_HEADER_END, MODEL_END, MODEL_MARKUP, MODEL_SEPARATOR, MODEL_ROW };

// MSF: by words. In the header, "//" ends it, a "!!" line is the next
// alignment's and a line that begins with a name of its Name: lines a row;
// among the blocks, the "!!", "PileUp" and "MSF: ... .." lines begin an
// alignment, numbers alone and "//" are no row.
inline modelkind modelclassifymsf(const std::string &line, bool inheader, const std::map<std::string, size_t> &declared,
                                  size_t *start)
{
    const std::vector<std::string> words = modelwords(line);
    *start = 0;
    // start is left at the first byte that is not white space; MSF row lines are read from there.
    while (*start < line.size() && modelwhite(line[*start]))
        ++*start;
    // A blank or all-white line separates blocks.
    if (words.empty())
        return MODEL_SEPARATOR;
    const bool bang = words[0] == "!!AA_MULTIPLE_ALIGNMENT" || words[0] == "!!NA_MULTIPLE_ALIGNMENT";
    if (inheader) {
        if (words.size() == 1 && words[0] == "//")
            return MODEL_HEADER_END;
        if (bang)
            return MODEL_HEADER;
        // Inside the header, a line whose first word is a name from an earlier Name: line is
        // already a row; the row case then marks the header as never ended.
        if (words[0] != "Name:" && declared.count(words[0]) > 0)
            return MODEL_ROW;
        return MODEL_MARKUP;
    }
    if (bang || words[0] == "PileUp" ||
        (words.back() == ".." && std::find(words.begin(), words.end(), "MSF:") != words.end()))
        return MODEL_HEADER;
    // Lines made only of digit words are the column-number lines above blocks.
    const bool numbers = std::all_of(words.begin(), words.end(), [](const std::string &word) {
        return std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
    });
    if (numbers || (words.size() == 1 && words[0] == "//"))
        return MODEL_SEPARATOR;
    return MODEL_ROW;
}

inline modelkind modelclassify(const std::string &line, bool stockholm, size_t *start)
{
    // True when every byte from from to the end is white space, and also when that range is empty.
    auto onlywhite = [&](size_t from) {
        return std::all_of(line.begin() + static_cast<long>(from), line.end(), modelwhite);
    };
    *start = 0;
    if (!stockholm) {
        // Clustal rows start at column 0, so start stays 0; a line starting with white space, such
        // as a consensus line, is no row.
        if (line.empty() || modelwhite(line[0]))
            return MODEL_SEPARATOR;
        // The first word ends only at a space or tab. A header keyword must be the whole first
        // word.
        const std::string first = line.substr(0, line.find_first_of(" \t"));
        for (const char *word : {"CLUSTAL", "MUSCLE", "PROBCONS", "MSAPROBS", "Kalign", "Biopython"})
            if (first == word)
                return MODEL_HEADER;
        if (line.compare(0, 2, "//") == 0 && onlywhite(2))
            return MODEL_END;
        return MODEL_ROW;
    }
    size_t at = 0;
    while (at < line.size() && modelwhite(line[at]))
        ++at;
    *start = at;
    if (at == line.size())
        return MODEL_SEPARATOR;
    // "# STOCKHOLM" must end the line or be followed by white space; "# STOCKHOLMX" is markup.
    if (line.compare(at, 11, "# STOCKHOLM") == 0 && (line.size() == at + 11 || modelwhite(line[at + 11])))
        return MODEL_HEADER;
    if (line[at] == '#')
        return MODEL_MARKUP;
    if (line.compare(at, 2, "//") == 0 && onlywhite(at + 2))
        return MODEL_END;
    return MODEL_ROW;
}

// The value most of the values have; of two as common, the larger.
inline size_t modelmostcommon(const std::vector<size_t> &values)
{
    // The map gives values in ascending order and >= replaces on a tie, so the larger of equally
    // common values wins: {2,3,3,5,5} gives 5. Empty input gives 0.
    std::map<size_t, size_t> counts;
    for (size_t v : values)
        counts[v] += 1;
    size_t best = 0, bestcount = 0;
    for (const auto &[value, count] : counts)
        if (count >= bestcount) {
            best = value;
            bestcount = count;
        }
    return best;
}

struct modelrow {
    std::string name, residues;
    // lines counts every row line that named this row in the alignment. inblock counts those in
    // its last block; most is the largest inblock seen.
    size_t lines = 0;
    size_t block = 0, blockfrom = 0, inblock = 0, most = 0; // the last block that named it, its length before it, ...
    // Both hold line numbers counted from 1; 0 in againline means it never happened.
    size_t againline = 0, lastline = 0;                     // the line that named it again in a block; last named it
};

struct modelalignment {
    // rows keep the order in which names first appeared, including names from MSF Name: lines;
    // byname maps each name to its index.
    std::vector<modelrow> rows;
    std::map<std::string, size_t> byname;
    std::map<std::string, std::string> titles;
    std::map<std::string, size_t> declared; // MSF: the rows of Name: lines and their Len (SIZE_MAX: none)
    // begun: a header or row has been seen. noheader: rows began with no header. noend: a header
    // began the next alignment without a // line. noheaderend: an MSF row came before the header's
    // //.
    bool begun = false, header = false, noheader = false, noend = false, noheaderend = false;
    size_t blocks = 0;      // runs of row lines between lines of no row
    bool separated = false; // a line of no row since the last row line
    size_t lastrow = 0;     // the row of the last row line
};

// The columns of the row in the alignment's last block.
inline size_t modelblockcolumns(const modelrow &row)
{
    // blockfrom is the residue count when the row was first named in its last block, so this is
    // what that block added.
    return row.residues.size() - row.blockfrom;
}

// The fewest columns of the last block's rows but the last row line's.
inline size_t modellastblockwidth(const modelalignment &a)
{
    // Only rows named once in the last block count. The result is SIZE_MAX when no such row
    // exists, so callers test for it.
    size_t width = SIZE_MAX;
    for (size_t i = 0; i < a.rows.size(); ++i)
        if (a.rows[i].block == a.blocks && a.rows[i].inblock == 1 && i != a.lastrow)
            width = std::min(width, modelblockcolumns(a.rows[i]));
    return width;
}

inline bool modellastlineshort(const modelalignment &a)
{
    const size_t width = modellastblockwidth(a);
    // Example: the other rows have 60 columns in the last block and the last line gave 30, so the
    // input looks cut inside that line.
    return a.rows[a.lastrow].inblock == 1 && width != SIZE_MAX && modelblockcolumns(a.rows[a.lastrow]) < width;
}

// Clustal: the end of input inside the last block.
inline bool modelcutinblock(const modelalignment &a)
{
    // No block yet, or a blank line after the last row line, means the block was closed.
    if (a.blocks == 0 || a.separated)
        return false;
    if (modellastlineshort(a))
        return true;
    // When the last line named a new row in a later block, any row missing from the last block
    // counts. Otherwise only rows named after the last one are checked; with rows A, B, C and a
    // last block of A and B, C is missing, so the block was cut.
    const bool newname = a.blocks > 1 && a.rows[a.lastrow].lines == 1;
    for (size_t i = newname ? 0 : a.lastrow + 1; i < a.rows.size(); ++i)
        if (a.rows[i].block != a.blocks)
            return true;
    return false;
}

inline const char *modelformatname(entryformat format)
{
    // Any format that is not Stockholm or MSF is worded as Clustal.
    return format == STOCKHOLM_ENTRIES ? "Stockholm" : format == MSF_ENTRIES ? "MSF" : "Clustal";
}

// Gives out the rows of a complete alignment.
inline void modelgive(const modelalignment &a, entryformat form, keepset keep, const modellimits &limits,
                      modelread *out)
{
    const bool stockholm = form == STOCKHOLM_ENTRIES, msf = form == MSF_ENTRIES;
    const char *format = modelformatname(form);
    const bool clustal = form == CLUSTAL_ENTRIES;
    size_t lines = 0, width = 0;
    // With fewer than two rows, lines and width stay 0 and the checks guarded by rows.size() >= 2
    // are skipped.
    if (a.rows.size() >= 2) {
        std::vector<size_t> values;
        for (const modelrow &row : a.rows)
            values.push_back(row.lines);
        lines = modelmostcommon(values);
        values.clear();
        for (const modelrow &row : a.rows)
            values.push_back(row.residues.size());
        width = modelmostcommon(values);
        // Clustal: the columns of the rows named once in every block.
        values.clear();
        // For Clustal, when some rows were named exactly once in every block, their most common
        // length replaces the width taken over all rows.
        for (const modelrow &row : a.rows)
            if (clustal && row.most == 1 && row.lines == a.blocks)
                values.push_back(row.residues.size());
        if (!values.empty())
            width = modelmostcommon(values);
    }
    for (size_t i = 0; i < a.rows.size(); ++i) {
        const modelrow &row = a.rows[i];
        const size_t idlimit = limits.maxid > 0 ? limits.maxid - 1 : 0;
        const std::string keptid = row.name.substr(0, std::min(row.name.size(), idlimit));
        // The NUL cut comes after the length cut. idcut compares only the length-cut name, so a
        // NUL alone is not told as a cut.
        const std::string id = uptonul(keptid);
        const auto title = a.titles.find(row.name);
        const std::string fulltitle = title != a.titles.end() ? title->second : "";
        const std::string keptitle = fulltitle.substr(0, std::min(fulltitle.size(), limits.maxtitle));
        const bool idcut = keptid.size() < row.name.size(), titlecut = keptitle.size() < fulltitle.size();
        auto say = [&](QVmessagekind kind, const std::string &text) { out->messages.push_back({kind, id, text}); };
        // A Clustal row named more than once in one block is lost whole. It gets no cut messages,
        // and the lost count adds one for each time it was named in that block.
        const bool twice = clustal && row.most > 1;
        if (idcut && !twice)
            say(QV_ID_CUT, "Identifier truncated: " + id);
        if (titlecut && !twice)
            say(QV_TITLE_CUT, "Title truncated: " + id);
        // The alignment-wide faults are told once, on its first row, in this order.
        if (i == 0 && a.noheader)
            say(QV_MALFORMED, std::string(format) + " alignment without a " +
                                  (stockholm ? "# STOCKHOLM 1.0"
                                   : msf     ? "!!AA_MULTIPLE_ALIGNMENT, !!NA_MULTIPLE_ALIGNMENT, PileUp or MSF:"
                                             : "CLUSTAL, MUSCLE or PROBCONS") +
                                  " header line: " + id);
        if (i == 0 && a.noend)
            say(QV_MALFORMED, std::string(format) + " alignment without its // line before the next alignment: " + id);
        if (i == 0 && a.noheaderend)
            say(QV_MALFORMED, std::string(format) + " alignment without the // line that ends its header: " + id);
        const std::string counts =
            std::to_string(row.residues.size()) + " columns where other rows have " + std::to_string(width);
        const auto declared = a.declared.find(row.name);
        // The MSF header length is only checked when the row has no block or width fault.
        const bool blockfault = a.rows.size() >= 2 && (row.lines != lines || row.residues.size() != width);
        if (twice) {
            out->messages.push_back({QV_MALFORMED, id,
                                     row.most == 2 ? "Clustal row named twice in one block, both rows lost: " + id
                                                   : "Clustal row named " + std::to_string(row.most) +
                                                         " times in one block, every one lost: " + id,
                                     std::to_string(row.againline)});
            out->lost += static_cast<long>(row.most);
            out->lastid = id; // lines skipped after the alignment follow the rows lost last, as any entry lost
            continue;
        }
        // Each chain gives at most one shape message per row; the first case that holds wins.
        if (clustal) {
            if (row.lines < a.blocks)
                say(QV_MALFORMED, "Clustal row missing from a block (" + counts + "): " + id);
            else if (a.rows.size() >= 2 && row.residues.size() != width)
                say(QV_MALFORMED, "Clustal row of " + counts + ": " + id);
        } else if (msf && !a.noheader && declared == a.declared.end())
            say(QV_MALFORMED, "MSF row not named in the header (" + std::to_string(row.residues.size()) +
                                  " columns): " + id);
        else if (a.rows.size() >= 2 && row.lines < lines)
            say(QV_MALFORMED, std::string(format) + " row missing from a block (" + counts + "): " + id);
        else if (a.rows.size() >= 2 && row.lines > lines)
            say(QV_MALFORMED, std::string(format) + " row named twice in a block (" + counts + "): " + id);
        else if (a.rows.size() >= 2 && row.residues.size() != width)
            say(QV_MALFORMED, std::string(format) + " row of " + counts + ": " + id);
        else if (msf && !a.noheader && !blockfault && declared->second != SIZE_MAX &&
                 row.residues.size() != declared->second)
            say(QV_MALFORMED, "MSF row of " + std::to_string(row.residues.size()) + " columns where the header says " +
                                  std::to_string(declared->second) + ": " + id);
        // The body keeps letters of either case. With KEEP_GAPS it also keeps '-', '/', '.' and,
        // for MSF, '~', and the last two are written as '-'.
        std::string body;
        for (char c : row.residues) {
            const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
            const bool gap = c == '.' || (msf && c == '~');
            if (letter || (keep == KEEP_GAPS && (c == '-' || gap || c == '/')))
                body += gap ? '-' : c;
        }
        const bool bodycut = body.size() > limits.maxlength;
        if (bodycut) {
            body.resize(limits.maxlength);
            say(QV_BODY_CUT, "Sequence Truncated to: " + std::to_string(limits.maxlength + 2));
        }
        out->entries.push_back(id + "|" + keptitle + "|" + body + "|" + (idcut ? "i" : "") + (titlecut ? "t" : "") +
                               (bodycut ? "b" : ""));
        // The program's output: a ">P1;" line with the id, the title cut at any NUL, then the body
        // ending in '*'.
        out->pir += ">P1;" + id + "\n" + uptonul(keptitle) + "\n" + body + "*\n";
        out->lastid = id;
    }
}

// "Name: NAME ... Len: N ...": NAME, of N columns (SIZE_MAX: not said).
inline void modeldeclare(const std::string &line, modelalignment *a)
{
    const std::vector<std::string> words = modelwords(line);
    // Only a line whose first word is "Name:" and that has a name declares a row. "Len:" is looked
    // for from the third word on.
    if (words.size() < 2 || words[0] != "Name:")
        return;
    size_t columns = SIZE_MAX;
    const auto len = std::find(words.begin() + 2, words.end(), "Len:");
    if (len != words.end() && len + 1 != words.end()) {
        const std::string &number = *(len + 1);
        columns = 0;
        // A non-digit anywhere, or a value near overflow, gives SIZE_MAX, and that holds for the
        // remaining digits: "120" gives 120 and "12a" gives SIZE_MAX.
        for (char c : number)
            columns = c >= '0' && c <= '9' && columns <= (SIZE_MAX - 10) / 10
                          ? columns * 10 + static_cast<size_t>(c - '0')
                          : SIZE_MAX;
    }
    // A declared row joins rows with no lines, so a row never given a row line later fails the
    // block checks. A repeated Name: line only replaces the length.
    if (a->byname.count(words[1]) == 0) {
        a->byname.emplace(words[1], a->rows.size());
        a->rows.push_back(modelrow{words[1], "", 0});
    }
    a->declared[words[1]] = columns;
}

// Lines split at line feeds, each losing one trailing CR. Text after the last line feed is a final
// line, and input ending in a line feed adds no empty line.
inline modelread modelalignments(const std::string &input, entryformat format, keepset keep,
                                 const modellimits &limits)
{
    const bool stockholm = format == STOCKHOLM_ENTRIES, msf = format == MSF_ENTRIES;
    modelread out;
    std::vector<std::string> lines;
    for (size_t at = 0; at < input.size();) {
        const size_t linefeed = input.find('\n', at);
        if (linefeed == std::string::npos) {
            lines.push_back(input.substr(at));
            break;
        }
        std::string line = input.substr(at, linefeed - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        at = linefeed + 1;
    }
    // number counts alignments begun, for the message about one cut off before its first row.
    // linenumber is the line's number from 1.
    size_t number = 0, linenumber = 0;
    modelalignment a;
    bool inheader = false;
    // Lines outside an alignment that are not blank, told once before the
    // next alignment's rows (or its loss), naming the row given out or lost last.
    size_t foreignfirst = 0, foreignlast = 0;
    std::string lastid = "-";
    bool given = false; // a row was given out
    auto tellforeign = [&] {
        if (foreignfirst == 0)
            return;
        const size_t count = foreignlast - foreignfirst + 1;
        const std::string label = modelformatname(format);
        std::string text = count == 1 ? "1 line that is not " + std::string(msf ? "an " : "a ") + label + " record"
                                      : std::to_string(count) + " lines that are not " + label + " records";
        text += given ? " skipped after entry " + lastid : " skipped before the first entry";
        out.messages.push_back({QV_SKIPPED_LINES, lastid, text,
                                std::to_string(foreignfirst) + (count > 1 ? "-" + std::to_string(foreignlast) : "")});
        out.lost += 1;
        foreignfirst = foreignlast = 0;
    };
    // An alignment with no rows is dropped without a message. Foreign lines before it are told
    // before its rows are given.
    auto finish = [&] {
        if (!a.rows.empty()) {
            tellforeign();
            modelgive(a, format, keep, limits, &out);
            lastid = out.lastid;
            given = true;
        }
        a = modelalignment{};
    };
    for (size_t index = 0; index < lines.size(); ++index) {
        const std::string &line = lines[index];
        size_t start;
        modelkind kind =
            msf ? modelclassifymsf(line, inheader, a.declared, &start) : modelclassify(line, stockholm, &start);
        ++linenumber;
        // A Clustal header line within an alignment is a row line, unless a blank line has
        // followed a block.
        if (kind == MODEL_HEADER && format == CLUSTAL_ENTRIES && a.begun && !(a.separated && a.blocks > 0))
            kind = MODEL_ROW;
        // Before an alignment begins, any non-blank line that is neither header nor row is
        // foreign, including markup and // lines.
        if (!a.begun && kind != MODEL_HEADER && kind != MODEL_ROW && !std::all_of(line.begin(), line.end(), modelwhite)) {
            foreignfirst = foreignfirst == 0 ? index + 1 : foreignfirst;
            foreignlast = index + 1;
        }
        switch (kind) {
        case MODEL_HEADER:
            if (a.begun) {
                // The old alignment lacked its end when it was Stockholm or an MSF header still
                // open. finish gives it with that flag, then clears it for the new one.
                a.noend = stockholm || inheader;
                finish();
            }
            a.begun = a.header = true;
            inheader = msf;
            ++number;
            break;
        case MODEL_HEADER_END:
            inheader = false;
            break;
        case MODEL_END:
            finish();
            break;
        case MODEL_MARKUP: {
            if (msf) {
                modeldeclare(line, &a);
                break;
            }
            const std::vector<std::string> words = modelwords(line);
            // Only "#=GS NAME DE text" lines give titles; other markup is ignored.
            if (words.size() < 3 || words[0] != "#=GS" || words[2] != "DE")
                break;
            // The text after "DE" and the white space that follows it.
            size_t at = line.find(words[0]) + 4;
            for (int w = 1; w < 3; ++w)
                at = line.find(words[w], at) + words[w].size();
            while (at < line.size() && modelwhite(line[at]))
                ++at;
            size_t end = line.size();
            while (end > at && modelwhite(line[end - 1]))
                --end;
            // Text from several DE lines for one name is joined with one space.
            if (end > at) {
                std::string &title = a.titles[words[1]];
                if (!title.empty())
                    title += ' ';
                title += line.substr(at, end - at);
            }
            break;
        }
        case MODEL_SEPARATOR:
            a.separated = true;
            break;
        case MODEL_ROW: {
            if (inheader) {
                inheader = false;
                a.noheaderend = true;
            }
            if (!a.begun) {
                a.begun = true;
                a.noheader = !a.header;
                ++number;
            }
            // A row line after a separator starts a new block; the first row line starts the first
            // block.
            if (a.separated || a.blocks == 0)
                a.blocks += 1;
            a.separated = false;
            std::vector<std::string> words = modelwords(line.substr(start));
            const std::string name = words[0];
            words.erase(words.begin());
            // A trailing all-digit word after at least one other word is the Clustal column count,
            // not residues.
            if (format == CLUSTAL_ENTRIES && words.size() >= 2 &&
                std::all_of(words.back().begin(), words.back().end(), [](char c) { return c >= '0' && c <= '9'; }))
                words.pop_back();
            auto found = a.byname.find(name);
            if (found == a.byname.end()) {
                found = a.byname.emplace(name, a.rows.size()).first;
                a.rows.push_back(modelrow{name, "", 0});
            }
            modelrow &row = a.rows[found->second];
            row.lines += 1;
            // When the row is first named in this block, this records the block and its length so
            // far.
            if (row.block != a.blocks) {
                row.block = a.blocks;
                row.blockfrom = row.residues.size();
                row.inblock = 0;
            }
            row.inblock += 1;
            row.most = std::max(row.most, row.inblock);
            if (row.inblock == 2 && row.againline == 0)
                row.againline = linenumber;
            row.lastline = linenumber;
            a.lastrow = found->second;
            for (const std::string &word : words)
                row.residues += word;
            break;
        }
        }
    }
    // At the end of input the alignment is cut when it is Stockholm (no // closed it), still
    // inside an MSF header, or a Clustal block was cut. Otherwise it is given whole.
    if (a.begun && (stockholm || inheader || (format == CLUSTAL_ENTRIES && modelcutinblock(a)))) {
        tellforeign();
        if (!a.rows.empty()) {
            const std::string first = uptonul(a.rows[0].name);
            out.messages.push_back({QV_ENTRY_CUTOFF, first, "Entry cut off by the end of input: " + first});
            // The rows the last block lacks or holds short.
            const size_t width = modellastblockwidth(a);
            const std::string line = a.blocks > 0 ? std::to_string(a.rows[a.lastrow].lastline) : "";
            for (size_t i = 0; i < a.rows.size() && a.blocks > 0; ++i) {
                const std::string name = uptonul(a.rows[i].name);
                if (a.rows[i].block != a.blocks)
                    out.messages.push_back({QV_ENTRY_CUTOFF, name,
                                            std::string(modelformatname(format)) +
                                                " row missing from the last block, cut off by the end of input: " +
                                                name,
                                            line});
                else if (i == a.lastrow && modellastlineshort(a))
                    out.messages.push_back(
                        {QV_ENTRY_CUTOFF, name,
                         std::string(modelformatname(format)) + " row cut short by the end of input (" +
                             std::to_string(modelblockcolumns(a.rows[i])) +
                             " columns in the last block where other rows have " + std::to_string(width) + "): " + name,
                         line});
            }
            // Every row is lost, plus the extra namings of Clustal rows named more than once in a
            // block.
            size_t entries = a.rows.size();
            if (format == CLUSTAL_ENTRIES)
                for (const modelrow &row : a.rows)
                    entries += row.most > 1 ? row.most - 1 : 0;
            out.lost += static_cast<long>(entries);
        } else {
            out.messages.push_back({QV_MALFORMED, "-", std::string(modelformatname(format)) + " alignment " +
                                                           std::to_string(number) +
                                                           " cut off by the end of input before its first row"});
            out.lost += 1;
        }
    } else if (a.begun) {
        finish();
    }
    // Foreign lines after the last given entry are told here. When nothing was given and nothing
    // was cut, they are never told and add nothing to lost.
    if (given)
        tellforeign();
    // blankinput decides whether empty output is told.
    if (out.entries.empty() && out.lost == 0 && !blankinput(input))
        out.messages.push_back({QV_NO_ENTRIES, "-", "no sequence entries found"});
    return out;
}

// What a reader gives, as the model words it.
struct readerrun {
    std::vector<std::string> entries;
    std::vector<modelmessage> messages;
    long lost = 0;
};

inline void keepmodelmessage(void *context, const QVmessage *message)
{
    std::string place;
    // The place is written in the model's form, "line" or "first-last".
    if (message->placed)
        place = std::to_string(message->line) +
                (message->lastline > message->line ? "-" + std::to_string(message->lastline) : "");
    static_cast<std::vector<modelmessage> *>(context)->push_back(
        {message->kind, message->id != nullptr ? message->id : "-", message->text, place});
}

inline readerrun readwithreader(const std::string &input, entryformat format, keepset keep, const modellimits &limits,
                                size_t step)
{
    // Pieces hands input to the callback source step bytes at a time.
    Pieces pieces = {&input, step};
    QVsource *source = QVsourcecallback(givepieces, &pieces, "fuzz");
    FUZZ_CHECK(source != nullptr);
    QVreader reader;
    QVreaderinit(&reader, source, format, keep);
    reader.maxid = limits.maxid;
    reader.maxtitle = limits.maxtitle;
    reader.maxlength = limits.maxlength;
    readerrun run;
    reader.sink = keepmodelmessage;
    reader.sinkcontext = &run.messages;
    entryview e;
    while (readentry(&reader, &e) > 0) {
        // Every view stays whole while the next alignment is read.
        FUZZ_CHECK(e.body[-1] == ' ' && e.body[e.bodylength] == '\0');
        // '.' and, for MSF, '~' must never reach a body, because they are written as '-'.
        FUZZ_CHECK(memchr(e.body, '.', e.bodylength) == nullptr);
        FUZZ_CHECK(format != MSF_ENTRIES || memchr(e.body, '~', e.bodylength) == nullptr);
        run.entries.push_back(describe(e));
    }
    FUZZ_CHECK(!reader.failed);
    run.lost = reader.counts.lost;
    QVreaderclose(&reader, nullptr);
    QVsourceclose(source, nullptr);
    return run;
}

// The messages a reader gave (got, less its count of stray bytes, which the
// filter and FASTA targets and the unit tests hold to their rule) against
// the model's.
inline bool samemessages(const std::vector<modelmessage> &got, const std::vector<modelmessage> &b)
{
    // Stray-byte messages are dropped from the reader's side only; the model never makes them.
    std::vector<modelmessage> a;
    for (const modelmessage &m : got)
        if (m.kind != QV_STRAY_BYTES)
            a.push_back(m);
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].kind != b[i].kind || a[i].id != b[i].id || a[i].text != b[i].text || a[i].place != b[i].place)
            return false;
    return true;
}

// The properties of one format over any bytes: the reader gives what the
// model gives, whole and in pieces, with no limits and with the limits the
// input's size picks, for letters and for gaps; and the program writes the
// model's entries and messages with its status.
inline void checkalignmentformat(const std::string &given, entryformat format)
{
    const std::string input = withoutbyteordermarks(given);
    linesmodel::check(input, format, KEEP_LETTERS);
    modellimits limited;
    // The limits follow the input's size: 24 bytes give maxid 2, maxtitle 2 and maxlength 10. A
    // remainder of 0 means no limit, and maxtitle or maxlength can be 0.
    limited.maxid = input.size() % 11 == 0 ? QV_NOLIMIT : input.size() % 11;
    limited.maxtitle = input.size() % 7 == 0 ? QV_NOLIMIT : input.size() % 7 - 1;
    limited.maxlength = input.size() % 13 == 0 ? QV_NOLIMIT : input.size() % 13 - 1;
    for (keepset keep : {KEEP_LETTERS, KEEP_GAPS}) {
        for (const modellimits &limits : {modellimits{}, limited}) {
            // Input of CR line ends is read as if they were line feeds.
            const modelread expected = modelalignments(crlines(input), format, keep, limits);
            // One step bigger than the input gives it all at once. The other gives pieces of 1 to
            // 5 bytes.
            for (size_t step : {input.size() + 1, size_t{1} + input.size() % 5}) {
                const readerrun got = readwithreader(input, format, keep, limits, step);
                FUZZ_CHECK(got.entries == expected.entries);
                FUZZ_CHECK(samemessages(got.messages, expected.messages));
                FUZZ_CHECK(got.lost == expected.lost);
            }
        }
    }
    // The program is run with default options and checked against the model with letters only and
    // no limits.
    filteroptions options = {};
    options.from = format;
    const filterrun program = run_filter(input, options);
    const modelread expected = modelalignments(crlines(input), format, KEEP_LETTERS, modellimits{});
    std::string said;
    // Placed messages carry a "standard input:" prefix with their line or range.
    for (const modelmessage &m : expected.messages)
        said += (m.place.empty() ? "" : "standard input:" + m.place + ": ") + m.text + "\n";
    FUZZ_CHECK(program.output == expected.pir);
    FUZZ_CHECK(withoutstray(program.messages) == said);
    // The status is 1 when any entry was lost, or when non-blank input gave no entries.
    FUZZ_CHECK(program.status == (expected.lost > 0 || (expected.entries.empty() && !blankinput(input)) ? 1 : 0));
}

#endif
