// Every input line is answered for: read to its end, a reader's lines in
// entries given out, in entries lost and skipped add up to the lines of
// the input, and each entry it gives out begins on the line it names (a
// header line of its format; for an alignment's row, a line that holds
// its name). Run over folders of files, each as FORMAT=FOLDER (a format
// name, or "auto" to recognise each file) or FOLDER (auto); a folder that
// is absent is passed over with a line that says so. Each file is read
// whole from memory and again through a callback in small pieces, which
// must give the same lines; and once more in pieces by a reader that gives
// entries no line (entrylines off), which must find the same line for
// each entry when asked, and give the same counts and messages. Compressed files are read decompressed, and
// their lines counted in the decompressed text.
//
//   lines_accounted [--pieces N] [FORMAT=]FOLDER...
//
// Prints a line per file that fails and "N passed, M failed" at the end;
// exits 1 when any failed.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "seqio/seqio.h"
#include "support/pieces.h"

namespace {

struct EntryLine {
    std::string id;
    unsigned long line;
};

struct Reading {
    std::vector<EntryLine> entries;
    QVreadercounts counts;
    entryformat format;
    bool failed;
    std::string messages; // each as "LINE-LASTLINE TEXT"
};

void keepsink(void *context, const QVmessage *m)
{
    *static_cast<std::string *>(context) +=
        std::to_string(m->line) + "-" + std::to_string(m->lastline) + " " + m->text + "\n";
}

Reading readall(QVsource *source, entryformat format, bool entrylines = true)
{
    QVreader reader;
    QVreaderinit(&reader, source, format, KEEP_GAPS);
    Reading got;
    reader.sink = keepsink;
    reader.sinkcontext = &got.messages;
    reader.entrylines = entrylines;
    entryview view;
    while (readentry(&reader, &view) > 0)
        got.entries.push_back({std::string(view.id, view.idlength), entrylines ? view.line : QVreaderentryline(&reader)});
    got.counts = reader.counts;
    got.format = reader.format;
    got.failed = reader.failed;
    QVreaderclose(&reader, nullptr);
    return got;
}

// The text of a file as a reader sees it: decompressed where it is
// compressed. False when it cannot be read whole.
bool readtext(const std::string &path, std::string *text)
{
    QVsource *source = QVsourceopen(path.c_str());
    if (source == nullptr)
        return false;
    char buffer[65536];
    long n;
    while ((n = QVsourceread(source, buffer, sizeof buffer)) > 0)
        text->append(buffer, static_cast<size_t>(n));
    return QVsourceclose(source, nullptr) == 1 && n == 0;
}

// The starts of the lines of text: lines[i] is where line i + 1 begins.
std::vector<size_t> linestarts(const std::string &text)
{
    std::vector<size_t> starts;
    for (size_t at = 0; at < text.size();) {
        starts.push_back(at);
        const size_t linefeed = text.find('\n', at);
        at = linefeed == std::string::npos ? text.size() : linefeed + 1;
    }
    return starts;
}

// Whether the line that starts at start begins an entry of format named id.
bool beginsentry(const std::string &text, size_t start, entryformat format, const std::string &id)
{
    const size_t end = std::min(text.find('\n', start), text.size());
    const std::string line = text.substr(start, end - start);
    switch (format) {
    case PIR_ENTRIES: // a header may follow a body's "*" on its line
        return line.find('>') != std::string::npos;
    case FASTA_ENTRIES:
    case A2M_ENTRIES:
    case A3M_ENTRIES:
        return line.compare(0, 1, ">") == 0;
    case FASTQ_ENTRIES:
        return line.compare(0, 1, "@") == 0;
    case GENBANK_ENTRIES:
        return line.compare(0, 5, "LOCUS") == 0;
    case EMBL_ENTRIES:
    case SWISS_ENTRIES:
        return line.compare(0, 2, "ID") == 0;
    default: // an alignment's row: its name, as far as the identifier holds it
        return line.find(id) != std::string::npos;
    }
}

// What is wrong with the reading of text, or "".
std::string check(const std::string &text, const Reading &got)
{
    const std::vector<size_t> starts = linestarts(text);
    const long lines = static_cast<long>(starts.size());
    char said[300];
    if (got.failed)
        return "the reader failed";
    // Input refused as no sequence file (NUL bytes, recognised) is not read:
    // no line is taken, and none is answered for.
    if (got.format == AUTO_ENTRIES)
        return got.entries.empty() && got.counts.entrylines + got.counts.lostlines + got.counts.skippedlines == 0
                   ? ""
                   : "input refused as no sequence file, yet read";
    const long answered = got.counts.entrylines + got.counts.lostlines + got.counts.skippedlines;
    if (answered != lines) {
        snprintf(said, sizeof said, "%ld lines, but %ld in entries + %ld lost + %ld skipped", lines,
                 got.counts.entrylines, got.counts.lostlines, got.counts.skippedlines);
        return said;
    }
    for (const EntryLine &entry : got.entries) {
        if (entry.line < 1 || entry.line > starts.size() ||
            !beginsentry(text, starts[entry.line - 1], got.format, entry.id)) {
            snprintf(said, sizeof said, "entry %s named line %lu, which does not begin it", entry.id.c_str(),
                     entry.line);
            return said;
        }
    }
    return "";
}

std::string checkfile(const std::string &path, entryformat format, size_t step)
{
    std::string text;
    if (!readtext(path, &text))
        return "skip";
    QVsource *memory = QVsourcememory(text.data(), text.size(), path.c_str());
    const Reading whole = readall(memory, format);
    QVsourceclose(memory, nullptr);
    // Input whose first 64 KiB hold a CR and no line feed has lines that
    // end in CR alone, as the reader reads it.
    const std::string head = text.substr(0, QV_LOOKAHEAD);
    std::string lines = text;
    if (head.find('\n') == std::string::npos && head.find('\r') != std::string::npos)
        std::replace(lines.begin(), lines.end(), '\r', '\n');
    std::string wrong = check(lines, whole);
    if (!wrong.empty())
        return "read whole: " + wrong;
    Pieces pieces{&text, step};
    QVsource *callback = QVsourcecallback(givepieces, &pieces, path.c_str());
    const Reading bypieces = readall(callback, format);
    QVsourceclose(callback, nullptr);
    bool same = bypieces.entries.size() == whole.entries.size() &&
                bypieces.counts.entrylines == whole.counts.entrylines &&
                bypieces.counts.skippedlines == whole.counts.skippedlines;
    for (size_t i = 0; same && i < whole.entries.size(); ++i)
        same = bypieces.entries[i].line == whole.entries[i].line && bypieces.entries[i].id == whole.entries[i].id;
    if (!same)
        return "read in pieces of " + std::to_string(step) + ": not the lines read whole gives";
    Pieces again{&text, step};
    QVsource *lazy = QVsourcecallback(givepieces, &again, path.c_str());
    const Reading asked = readall(lazy, format, false);
    QVsourceclose(lazy, nullptr);
    same = asked.entries.size() == whole.entries.size() && asked.counts.entrylines == whole.counts.entrylines &&
           asked.counts.skippedlines == whole.counts.skippedlines &&
           asked.counts.lostlines == whole.counts.lostlines && asked.messages == whole.messages;
    for (size_t i = 0; same && i < whole.entries.size(); ++i)
        same = asked.entries[i].line == whole.entries[i].line;
    if (!same) {
        std::string lines;
        for (size_t i = 0; i < std::min(asked.entries.size(), whole.entries.size()); ++i)
            if (asked.entries[i].line != whole.entries[i].line) {
                lines = "entry " + asked.entries[i].id + " at line " + std::to_string(asked.entries[i].line) +
                        ", not " + std::to_string(whole.entries[i].line) + "; ";
                break;
            }
        return "entries given no line: not the lines and messages read with them (" + lines + "lines " +
               std::to_string(asked.counts.entrylines) + "/" + std::to_string(asked.counts.skippedlines) + "/" +
               std::to_string(asked.counts.lostlines) + " against " + std::to_string(whole.counts.entrylines) + "/" +
               std::to_string(whole.counts.skippedlines) + "/" + std::to_string(whole.counts.lostlines) +
               "; messages\n" + asked.messages + "against\n" + whole.messages + ")";
    }
    return "";
}

} // namespace

int main(int argc, char **argv)
{
    size_t step = 7;
    int passed = 0, failed = 0;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--pieces" && i + 1 < argc) {
            step = static_cast<size_t>(atol(argv[++i]));
            continue;
        }
        entryformat format = AUTO_ENTRIES;
        const size_t equals = argument.find('=');
        if (equals != std::string::npos) {
            if (!QVformatnamed(argument.substr(0, equals).c_str(), &format)) {
                fprintf(stderr, "lines_accounted: no format %s\n", argument.substr(0, equals).c_str());
                return 2;
            }
            argument = argument.substr(equals + 1);
        }
        std::error_code error;
        if (!std::filesystem::is_directory(argument, error)) {
            printf("%s is absent: skipped\n", argument.c_str());
            continue;
        }
        std::vector<std::string> paths;
        for (const auto &file : std::filesystem::directory_iterator(argument, error))
            if (file.is_regular_file() && file.path().filename() != "SOURCES.md")
                paths.push_back(file.path().string());
        std::sort(paths.begin(), paths.end());
        for (const std::string &path : paths) {
            const std::string wrong = checkfile(path, format, step);
            if (wrong == "skip")
                continue;
            if (wrong.empty()) {
                ++passed;
            } else {
                ++failed;
                printf("%s: %s\n", path.c_str(), wrong.c_str());
            }
        }
    }
    printf("%d passed, %d failed\n", passed, failed);
    return failed > 0 ? 1 : 0;
}
