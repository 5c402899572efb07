// Which format a source holds, told by its content: the first line within
// the first QV_LOOKAHEAD bytes that marks a format. Lines that mark none
// (blank lines, comments, free text, a release header) are looked past.
// Nothing is taken from the source; it looks only as far as it must, so a
// terminal or a slow pipe is not kept waiting for bytes the answer does not
// need.
#include <cstring>

#include "seqio/read/reader.h"

namespace {

// The source's first bytes as lines, brought in hand as they are needed.
struct lookahead {
    QVsource *in;
    size_t limit; // no byte at or past it is looked at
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
                return true;
            }
            scanned = upto;
        }
        if (upto >= look->limit || in->error != 0 || QVsourcelook(in, inhand + 1) <= inhand) {
            // The end of the data or of the look: what there is of the line.
            if (upto <= at)
                return false;
            *line = in->next + at;
            *length = upto - at;
            *after = upto;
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

// After a ">" line without a type code at at: whether its entry has the
// plain PIR form the library's entry writer writes: a title line (not a
// ";" comment, nor a ">" line, which makes the entry an empty FASTA one)
// that is empty or holds a character no sequence line holds, and a body
// closed by "*" before the next ">" line.
bool plainpir(lookahead *look, size_t at)
{
    const char *line;
    size_t length, next;
    if (!lineat(look, at, &line, &length, &next))
        return false;
    if (length > 0 && (line[0] == ';' || line[0] == '>'))
        return false;
    if (length > 0 && !notsequence(line, length))
        return false;
    bool closed = false;
    for (at = next; lineat(look, at, &line, &length, &next); at = next) {
        if (length > 0 && line[0] == '>')
            break;
        // The last character that is not white space decides.
        size_t end = length;
        while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\t'))
            --end;
        if (end > 0)
            closed = line[end - 1] == '*';
        if (closed)
            return true;
    }
    return closed;
}

// After an "@" line at at: whether a "+" line follows its sequence: one
// empty line (an empty read), or lines that begin with none of "+", "@"
// and ">".
bool fastqrecord(lookahead *look, size_t at)
{
    const char *line;
    size_t length, next;
    if (!lineat(look, at, &line, &length, &next))
        return false;
    if (length > 0 && (line[0] == '+' || line[0] == '@' || line[0] == '>'))
        return false;
    const bool empty = length == 0;
    for (at = next; lineat(look, at, &line, &length, &next); at = next) {
        if (length > 0 && line[0] == '+')
            return true;
        if (empty || length == 0 || line[0] == '@' || line[0] == '>')
            return false;
    }
    return false;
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
    if (startswith(line, length, "CLUSTAL") || startswith(line, length, "MUSCLE") ||
        startswith(line, length, "PROBCONS"))
        return CLUSTAL_ENTRIES;
    if (startswith(line, length, "# STOCKHOLM 1.0"))
        return STOCKHOLM_ENTRIES;
    if (msfline(line, length))
        return MSF_ENTRIES;
    return AUTO_ENTRIES;
}

} // namespace

entryformat QVrecognise(QVsource *source, const char *name)
{
    lookahead look = {source, QV_LOOKAHEAD};
    const char *line;
    size_t length, next;
    for (size_t at = 0; lineat(&look, at, &line, &length, &next); at = next) {
        if (length == 0 || blankline(line, length) || line[0] == ';' || startswith(line, length, "C;"))
            continue;
        if (line[0] == '>') {
            if (length >= 4 && line[3] == ';')
                return PIR_ENTRIES;
            if (plainpir(&look, next))
                return PIR_ENTRIES;
            if (namedas(name, ".a3m"))
                return A3M_ENTRIES;
            if (namedas(name, ".a2m"))
                return A2M_ENTRIES;
            return FASTA_ENTRIES;
        }
        const entryformat marked = markedby(&look, line, length, next);
        if (marked != AUTO_ENTRIES)
            return marked;
    }
    return PIR_ENTRIES;
}

entryformat linemarks(QVsource *in)
{
    lookahead look = {in, QV_LOOKAHEAD};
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
