// Which format a source holds, told by its content: the first line within
// the first QV_LOOKAHEAD bytes that marks a format. Lines that mark none
// (blank lines, comments, free text, a release header) are looked past.
// Nothing is taken from the source; it looks only as far as it must, so a
// terminal or a slow pipe is not kept waiting for bytes the answer does not
// need. A ">" line without a type code begins PIR's plain form or FASTA:
// the entry's first line is weighed as a title against its sequence lines,
// and where it reads both ways the answer says so.
#include <algorithm>
#include <cstring>

#include "seqio/read/reader.h"

namespace {

// The source's first bytes as lines, brought in hand as they are needed.
struct lookahead {
    QVsource *in;
    size_t limit; // no byte at or past it is looked at
    bool cut;     // the last line brought in hand ended at the look's end (the limit, or what a stream's buffer holds), not the data's
    size_t reached; // where the lines looked at end
};

// Brings the line that starts at offset at into hand, as far as the limit
// lets it. Returns false when no byte of it comes; else sets *line and
// *length (the line feed and a CR before it not counted) and *after (where
// the next line starts).
bool lineat(lookahead *look, size_t at, const char **line, size_t *length, size_t *after)
{
    QVsource *in = look->in;
    size_t scanned = at;
    for (;;) {
        const size_t inhand = static_cast<size_t>(in->end - in->next);
        const size_t upto = inhand < look->limit ? inhand : look->limit;
        if (upto > scanned) {
            const void *linefeed = memchr(in->next + scanned, '\n', upto - scanned);
            if (linefeed != nullptr) {
                const size_t lf = static_cast<size_t>(static_cast<const char *>(linefeed) - in->next);
                *line = in->next + at;
                *length = lf - at;
                if (*length > 0 && (*line)[*length - 1] == '\r')
                    --*length;
                *after = lf + 1;
                look->reached = *after > look->reached ? *after : look->reached;
                return true;
            }
            scanned = upto;
        }
        if (upto >= look->limit || in->error != 0 || QVsourcelook(in, inhand + 1) <= inhand) {
            // The end of the data or of the look: what there is of the line.
            look->cut = in->error == 0 && (upto >= look->limit || !in->ended);
            if (upto <= at)
                return false;
            *line = in->next + at;
            *length = upto - at;
            *after = upto;
            look->reached = *after > look->reached ? *after : look->reached;
            return true;
        }
    }
}

bool startswith(const char *line, size_t length, const char *mark)
{
    const size_t n = strlen(mark);
    return length >= n && memcmp(line, mark, n) == 0;
}

bool endswith(const char *line, size_t length, const char *mark)
{
    while (length > 0 && (line[length - 1] == ' ' || line[length - 1] == '\t'))
        --length;
    const size_t n = strlen(mark);
    return length >= n && memcmp(line + length - n, mark, n) == 0;
}

bool blankline(const char *line, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        if (line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '\f' && line[i] != '\v')
            return false;
    return true;
}

// Whether a line holds a character that no sequence line holds: a blank,
// a digit, or punctuation other than "*", "-" and ".".
bool notsequence(const char *line, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (c == ' ' || c == '\t' || (c >= '0' && c <= '9'))
            return true;
        if (c > ' ' && c < 0x7f && !((c | 0x20) >= 'a' && (c | 0x20) <= 'z') && c != '*' && c != '-' && c != '.')
            return true;
    }
    return false;
}

// What a line holds, for weighing a title against sequence lines.
struct lineprofile {
    unsigned letters;  // bit i: the letter 'A' + i, in either case
    bool upper, lower, digit, punctuation; // punctuation: other than "*", "-" and "."
    size_t length;     // trailing blanks left out
    size_t longestword;
    bool blocks;       // words of one length of 10 or more, bar a last one no longer
    char last;         // the last character that is not a blank
};

lineprofile profile(const char *line, size_t length)
{
    lineprofile found = {};
    while (length > 0 && (line[length - 1] == ' ' || line[length - 1] == '\t'))
        --length;
    found.length = length;
    found.last = length > 0 ? line[length - 1] : '\0';
    size_t words = 0, blocklength = 0, word = 0;
    bool even = true;
    for (size_t i = 0; i <= length; ++i) {
        const unsigned char c = i < length ? static_cast<unsigned char>(line[i]) : ' ';
        if (c == ' ' || c == '\t') {
            if (word > 0) {
                // Every word before this one had the length of the first.
                if (words > 0 && word != blocklength && (i < length || word > blocklength))
                    even = false;
                if (words == 0)
                    blocklength = word;
                words += 1;
                found.longestword = word > found.longestword ? word : found.longestword;
            }
            word = 0;
            continue;
        }
        word += 1;
        if (c >= 'A' && c <= 'Z') {
            found.upper = true;
            found.letters |= 1u << (c - 'A');
        } else if (c >= 'a' && c <= 'z') {
            found.lower = true;
            found.letters |= 1u << (c - 'a');
        } else if (c >= '0' && c <= '9') {
            found.digit = true;
        } else if (c != '*' && c != '-' && c != '.') {
            found.punctuation = true;
        }
    }
    found.blocks = words >= 2 && even && blocklength >= 10;
    return found;
}

constexpr unsigned lettermask(const char *letters)
{
    unsigned mask = 0;
    for (; *letters != '\0'; ++letters)
        mask |= 1u << (*letters - 'A');
    return mask;
}

// Letters that a protein sequence seldom holds and an English word often
// does, the four bases (with N for any), and every nucleotide code.
constexpr unsigned rareletters = lettermask("JOU");
constexpr unsigned baseletters = lettermask("ACGTUN");
constexpr unsigned nucleotideletters = lettermask("ACGTURYSWKMBDHVN");

// Whether a first line holds what no sequence line of its entry holds
// (body: the union of theirs): a digit, punctuation, a case, a letter a
// protein seldom holds or, in an entry of bases, a letter no nucleotide
// code is. An entry without letters holds none of them.
bool titlelike(const lineprofile &first, const lineprofile &body)
{
    if ((first.digit && !body.digit) || (first.punctuation && !body.punctuation) ||
        (first.lower && !body.lower) || (first.upper && !body.upper))
        return true;
    if ((first.letters & ~body.letters & rareletters) != 0)
        return true;
    return (body.letters & ~baseletters) == 0 && (first.letters & ~nucleotideletters) != 0;
}

// Whether a first line has a shape that titles do not: a closing "*", the
// length of the full lines after it, a word of 20 letters or more, words in
// blocks of 10 or more.
bool sequencelike(const lineprofile &first, size_t fullwidth)
{
    return first.last == '*' || (fullwidth > 0 && first.length == fullwidth) || first.longestword >= 20 ||
           first.blocks;
}

enum verdict { SURELY_PIR, SURELY_FASTA, BOTHWAYS, UNDECIDED };

// One entry after a ">" line without a type code, weighed: its first line
// at at as PIR's title or a FASTA sequence line. PIR's plain form (as pseq
// writes it) is a title line (not a ";" comment nor a ">" line) and a body
// closed by "*" before the next ">" line; an entry without that form is
// FASTA, one with an empty title PIR. Where both read, the first line
// decides when it looks like a title (titlelike) or like a sequence line
// (sequencelike); else the entry reads both ways. *closing is where the
// line that closes the body starts (at when there is none); *after where
// the lines looked at end. UNDECIDED: the look ended first.
verdict weighentry(lookahead *look, size_t at, size_t *closing, size_t *after)
{
    const char *line;
    size_t length, next;
    *closing = *after = at;
    if (!lineat(look, at, &line, &length, &next))
        return look->cut ? UNDECIDED : SURELY_FASTA;
    *after = next;
    if (length > 0 && (line[0] == ';' || line[0] == '>'))
        return SURELY_FASTA;
    const lineprofile first = profile(line, length);
    if (first.last == '*')
        return SURELY_FASTA;
    lineprofile body = {};
    size_t fullwidth = 0, lines = 0;
    bool even = true;
    for (at = next; lineat(look, at, &line, &length, &next); at = next) {
        *after = next;
        if (length > 0 && line[0] == '>')
            return SURELY_FASTA;
        const lineprofile one = profile(line, length);
        body.letters |= one.letters;
        body.upper |= one.upper;
        body.lower |= one.lower;
        body.digit |= one.digit;
        body.punctuation |= one.punctuation;
        if (one.last == '*') {
            *closing = at;
            if (first.length == 0)
                return SURELY_PIR;
            if (titlelike(first, body))
                return SURELY_PIR;
            // The lines before the closing one have the body's full width.
            return sequencelike(first, lines > 0 && even ? fullwidth : 0) ? SURELY_FASTA : BOTHWAYS;
        }
        if (lines == 0)
            fullwidth = one.length;
        even = even && one.length == fullwidth;
        lines += 1;
    }
    return look->cut ? UNDECIDED : SURELY_FASTA;
}

// Whether a ">" line holds words after its identifier, as a FASTA header
// often does; pseq writes the identifier alone.
bool described(const char *line, size_t length)
{
    size_t i = 1;
    while (i < length && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    while (i < length && line[i] != ' ' && line[i] != '\t')
        ++i;
    while (i < length && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    return i < length;
}

// PIR's plain form or FASTA, for the entries that follow the ">" line
// without a type code at at. The first entry decides where it can; where
// it reads both ways, the first of the entries after it within the look
// that decides does (a ">XX;" line says PIR); where none does, the answer
// leans on the first header (words after the identifier: FASTA) and
// names the first entry's lines and the other format.
recognition weighplain(lookahead *look, size_t at)
{
    recognition found = {};
    const char *line;
    size_t length, next;
    lineat(look, at, &line, &length, &next);
    const entryformat lean = described(line, length) ? FASTA_ENTRIES : PIR_ENTRIES;
    const size_t header = at;
    size_t closing, after;
    verdict said = weighentry(look, next, &closing, &after);
    if (said == SURELY_PIR || said == SURELY_FASTA || said == UNDECIDED) {
        found.format = said == SURELY_PIR ? PIR_ENTRIES : FASTA_ENTRIES;
        found.other = found.format;
        return found;
    }
    const size_t firstclosing = closing;
    for (at = after; said == BOTHWAYS && lineat(look, at, &line, &length, &next); at = next) {
        if (length == 0 || line[0] != '>')
            continue;
        if (length >= 4 && line[3] == ';') {
            said = SURELY_PIR;
            break;
        }
        said = weighentry(look, next, &closing, &after);
        next = after;
    }
    if (said == SURELY_PIR || said == SURELY_FASTA) {
        found.format = found.other = said == SURELY_PIR ? PIR_ENTRIES : FASTA_ENTRIES;
        return found;
    }
    found.format = lean;
    found.other = lean == PIR_ENTRIES ? FASTA_ENTRIES : PIR_ENTRIES;
    const char *start = look->in->next;
    found.firstline = countlinefeeds(start, header) + 1;
    found.lastline = found.firstline + countlinefeeds(start + header, firstclosing - header);
    return found;
}

// After an "@" line at at: whether a "+" line follows its sequence: one
// empty line (an empty read), or lines that begin with none of "+", "@"
// and ">". A read longer than the look (a long nanopore read) is one too
// when its sequence lines hold nothing but sequence letters up to the
// look's end.
bool fastqrecord(lookahead *look, size_t at)
{
    const char *line;
    size_t length, next;
    if (!lineat(look, at, &line, &length, &next))
        return false;
    if (length > 0 && (line[0] == '+' || line[0] == '@' || line[0] == '>'))
        return false;
    const bool empty = length == 0;
    bool letters = !empty && !notsequence(line, length);
    for (at = next; lineat(look, at, &line, &length, &next); at = next) {
        if (length > 0 && line[0] == '+')
            return true;
        if (empty || length == 0 || line[0] == '@' || line[0] == '>')
            return false;
        letters = letters && !notsequence(line, length);
    }
    return letters && at >= look->limit;
}

// After an EMBL-style "ID" line at at: swiss when an "SQ   SEQUENCE" line
// comes before the record's end, embl for any other "SQ" line or none.
entryformat flatfile(lookahead *look, size_t at)
{
    const char *line;
    size_t length, next;
    for (; lineat(look, at, &line, &length, &next); at = next) {
        if (startswith(line, length, "SQ   SEQUENCE"))
            return SWISS_ENTRIES;
        if (startswith(line, length, "SQ") || startswith(line, length, "//"))
            return EMBL_ENTRIES;
    }
    return EMBL_ENTRIES;
}

// Whether an "ID" line has EMBL's form: its first word, the accession,
// right followed by ";" ("ID   A00022; SV 1; ...; PRT; SYN; 14 AA.").
// UniProtKB's entry name is followed by blanks ("ID   CRAM_CRAAB
// Reviewed;  46 AA."); a protein's line ends in "AA." in both.
bool emblidline(const char *line, size_t length)
{
    size_t i = 2;
    while (i < length && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    while (i < length && line[i] != ' ' && line[i] != '\t' && line[i] != ';')
        ++i;
    return i < length && line[i] == ';';
}

// Whether a line begins an MSF alignment: "!!AA_MULTIPLE_ALIGNMENT" or
// "!!NA_MULTIPLE_ALIGNMENT", "PileUp" as its first word, or an "MSF:" word
// in a line that ends in "..".
bool msfline(const char *line, size_t length)
{
    size_t end = 0;
    while (end < length && line[end] != ' ' && line[end] != '\t')
        ++end;
    if (startswith(line, length, "!!AA_MULTIPLE_ALIGNMENT") || startswith(line, length, "!!NA_MULTIPLE_ALIGNMENT") ||
        (end == 6 && memcmp(line, "PileUp", 6) == 0))
        return true;
    if (!endswith(line, length, " ..") && !endswith(line, length, "\t.."))
        return false;
    for (size_t at = 0; at + 4 <= length; ++at)
        if (memcmp(line + at, "MSF:", 4) == 0 && (at == 0 || line[at - 1] == ' ' || line[at - 1] == '\t') &&
            (at + 4 == length || line[at + 4] == ' ' || line[at + 4] == '\t'))
            return true;
    return false;
}

// Whether a line marks Clustal: a header line (clustalheader). Prose may
// begin with the names of the later programs too ("Biopython column: ..."),
// so those count only before a version, as they write it: "Kalign (3.3.5)
// ...", "MSAPROBS version 0.9.7 ...", "Biopython 1.80 ...".
bool clustalmark(const char *line, size_t length)
{
    if (!clustalheader(line, length))
        return false;
    if (startswith(line, length, "CLUSTAL") || startswith(line, length, "MUSCLE") ||
        startswith(line, length, "PROBCONS"))
        return true;
    size_t at = 0;
    while (at < length && line[at] != ' ' && line[at] != '\t')
        ++at;
    while (at < length && (line[at] == ' ' || line[at] == '\t'))
        ++at;
    if (startswith(line + at, length - at, "version"))
        return true;
    if (at < length && line[at] == '(')
        ++at;
    return at < length && line[at] >= '0' && line[at] <= '9';
}

// Whether name ends in suffix, after a compression suffix it may have.
bool namedas(const char *name, const char *suffix)
{
    if (name == nullptr)
        return false;
    size_t length = strlen(name);
    static const char *const compressed[] = {".gz", ".bgz", ".bgzf", ".zst", ".zstd", ".xz", ".bz2"};
    for (const char *ending : compressed) {
        const size_t n = strlen(ending);
        if (length > n && strcasecmp(name + length - n, ending) == 0) {
            length -= n;
            break;
        }
    }
    const size_t n = strlen(suffix);
    return length > n && strncasecmp(name + length - n, suffix, n) == 0;
}

} // namespace

// A name and its length.
struct markword {
    const char *text;
    size_t length;
};

// The programs whose names begin a Clustal header.
static constexpr markword clustalprograms[] = {{"CLUSTAL", 7},  {"MUSCLE", 6}, {"PROBCONS", 8},
                                               {"MSAPROBS", 8}, {"Kalign", 6}, {"Biopython", 9}};

bool clustalprogram(const char *line, size_t length)
{
    size_t word = 0;
    while (word < length && word <= 9 && line[word] != ' ' && line[word] != '\t')
        ++word;
    for (const markword &p : clustalprograms)
        if (p.length == word && memcmp(line, p.text, word) == 0)
            return true;
    return false;
}

namespace {

// The format whose record a line that begins with neither ">" nor a
// comment mark begins (at, its length; next, where the next line starts),
// or AUTO_ENTRIES.
entryformat markedby(lookahead *look, const char *line, size_t length, size_t next)
{
    if (line[0] == '@') {
        // Looking on may move the bytes in hand: line is not used again.
        return fastqrecord(look, next) ? FASTQ_ENTRIES : AUTO_ENTRIES;
    }
    if (startswith(line, length, "LOCUS"))
        return GENBANK_ENTRIES;
    if (startswith(line, length, "ID ") || startswith(line, length, "ID\t")) {
        if (endswith(line, length, "AA."))
            return emblidline(line, length) ? EMBL_ENTRIES : SWISS_ENTRIES;
        if (endswith(line, length, "BP."))
            return EMBL_ENTRIES;
        return flatfile(look, next);
    }
    if (clustalmark(line, length))
        return CLUSTAL_ENTRIES;
    if (startswith(line, length, "# STOCKHOLM 1.0"))
        return STOCKHOLM_ENTRIES;
    if (msfline(line, length))
        return MSF_ENTRIES;
    return AUTO_ENTRIES;
}

} // namespace

// The format by the first line that marks one.
static recognition recognised(const char *name, lookahead *look)
{
    const char *line;
    size_t length, next;
    const auto marked = [](entryformat format) {
        recognition found = {};
        found.format = found.other = format;
        return found;
    };
    for (size_t at = 0; lineat(look, at, &line, &length, &next); at = next) {
        if (length == 0 || blankline(line, length) || line[0] == ';' || startswith(line, length, "C;"))
            continue;
        if (line[0] == '>') {
            if (length >= 4 && line[3] == ';')
                return marked(PIR_ENTRIES);
            recognition found = weighplain(look, at);
            // A2M and A3M are told from FASTA by the name alone.
            const entryformat fasta = namedas(name, ".a3m")   ? A3M_ENTRIES
                                      : namedas(name, ".a2m") ? A2M_ENTRIES
                                                              : FASTA_ENTRIES;
            if (found.format == FASTA_ENTRIES)
                found.format = fasta;
            if (found.other == FASTA_ENTRIES)
                found.other = fasta;
            return found;
        }
        const entryformat format = markedby(look, line, length, next);
        if (format != AUTO_ENTRIES)
            return marked(format);
    }
    return marked(PIR_ENTRIES);
}

recognition recogniseinput(QVsource *source, const char *name)
{
    lookahead look = {source, QV_LOOKAHEAD, false, 0};
    recognition found = recognised(name, &look);
    found.looked = look.reached;
    return found;
}

entryformat QVrecognise(QVsource *source, const char *name)
{
    return recogniseinput(source, name).format;
}

// How the lines begin that begin another format's record where a body may
// hold one: FASTQ's "@", GenBank's "LOCUS", EMBL's and Swiss-Prot's "ID",
// Stockholm's header, MSF's first line; and a Clustal program's name
// (clustalprograms).
static constexpr markword bodymarkstarts[] = {
    {"@", 1},           {"LOCUS", 5}, {"ID ", 3}, {"ID\t", 3}, {"# STOCKHOLM", 11}, {"!!AA_MULTIPLE_ALIGNMENT", 23},
    {"!!NA_MULTIPLE_ALIGNMENT", 23}};

bool bodymarkstart(const char *line, size_t n, bool whole)
{
    // The first byte alone tells a sequence line, most often.
    const auto begins = [&](const markword &start) {
        return start.text[0] == line[0] && (n >= start.length || !whole) &&
               memcmp(line, start.text, std::min(n, start.length)) == 0;
    };
    if (n == 0)
        return false;
    for (const markword &start : bodymarkstarts)
        if (begins(start))
            return true;
    for (const markword &program : clustalprograms)
        if (begins(program))
            return true;
    return false;
}

entryformat linemarks(QVsource *in)
{
    lookahead look = {in, QV_LOOKAHEAD, false, 0};
    const char *line;
    size_t length, next;
    if (!lineat(&look, 0, &line, &length, &next) || length == 0 || blankline(line, length))
        return AUTO_ENTRIES;
    if (line[0] == '>')
        return FASTA_ENTRIES;
    if (line[0] == ';' || startswith(line, length, "C;"))
        return AUTO_ENTRIES;
    return markedby(&look, line, length, next);
}
