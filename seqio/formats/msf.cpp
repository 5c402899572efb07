// GCG MSF alignments: a header that begins with a "!!AA_MULTIPLE_ALIGNMENT"
// or "!!NA_MULTIPLE_ALIGNMENT" line, a "PileUp" line or the "MSF:" line
// itself, holds free text, the "MSF: ... Type: ... Check: ... .." line and
// a "Name: NAME Len: N Check: ... Weight: ..." line for each row, and ends
// at a "//" line; then blocks of rows, each row line a name and groups of
// residues, a line of position numbers above a block in some files. "." and
// "~" are gaps. The header gives the rows their order and length; a row it
// does not name, or of another length, is told. An alignment ends at the
// next header line or the end of input.
#include <cstdint>
#include <cstring>

#include "seqio/formats/alignment.h"
#include "seqio/read/packers.h"

// Whether the word of n characters at word is text.
static bool wordis(const char *word, size_t n, const char *text)
{
    return n == strlen(text) && memcmp(word, text, n) == 0;
}

// The line that begins an alignment: "!!AA_MULTIPLE_ALIGNMENT 1.0",
// "!!NA_MULTIPLE_ALIGNMENT", "PileUp", or, where neither comes first, the
// "MSF:" line: a word "MSF:" and ".." its last word.
static bool msfheader(const char *line, size_t length)
{
    const size_t at = skipwhite(line, 0, length);
    const size_t end = skipword(line, at, length);
    if (wordis(line + at, end - at, "!!AA_MULTIPLE_ALIGNMENT") ||
        wordis(line + at, end - at, "!!NA_MULTIPLE_ALIGNMENT") || wordis(line + at, end - at, "PileUp"))
        return true;
    size_t last = length;
    while (last > 0 && iswhite(line[last - 1]))
        --last;
    if (last < 2 || line[last - 1] != '.' || line[last - 2] != '.' || (last > 2 && !iswhite(line[last - 3])))
        return false;
    for (size_t word = at; word < last;) {
        const size_t wordend = skipword(line, word, length);
        if (wordis(line + word, wordend - word, "MSF:"))
            return true;
        word = skipwhite(line, wordend, length);
    }
    return false;
}

// Whether a line holds numbers only: the positions above a block.
static bool positionline(const char *line, size_t at, size_t length)
{
    for (; at < length; ++at)
        if (!iswhite(line[at]) && (line[at] < '0' || line[at] > '9'))
            return false;
    return true;
}

static alignmentline classifymsf(const char *line, size_t length, size_t *start)
{
    const size_t at = *start = skipwhite(line, 0, length);
    if (at == length)
        return ALIGNMENT_SEPARATOR;
    if (msfheader(line, length))
        return ALIGNMENT_HEADER;
    // A "//" among the blocks holds nothing: not a row.
    if (positionline(line, at, length) || (length - at >= 2 && line[at] == '/' && line[at + 1] == '/' &&
                                           skipwhite(line, at + 2, length) == length))
        return ALIGNMENT_SEPARATOR;
    return ALIGNMENT_ROW;
}

// Inside the header: "//" ends it; a "!!" line begins the next alignment
// (a "PileUp" or "MSF:" line after it is the same header's); a line that
// begins with a name of the header's "Name:" lines is a row: the "//" is
// missing.
static alignmentline classifymsfheader(const alignment *rows, const char *line, size_t length, size_t *start)
{
    const size_t at = *start = skipwhite(line, 0, length);
    if (at == length)
        return ALIGNMENT_SEPARATOR;
    const size_t end = skipword(line, at, length);
    if (wordis(line + at, end - at, "//") && skipwhite(line, end, length) == length)
        return ALIGNMENT_HEADER_END;
    if (wordis(line + at, end - at, "!!AA_MULTIPLE_ALIGNMENT") || wordis(line + at, end - at, "!!NA_MULTIPLE_ALIGNMENT"))
        return ALIGNMENT_HEADER;
    if (!wordis(line + at, end - at, "Name:") && declaredrow(rows, line + at, end - at))
        return ALIGNMENT_ROW;
    return ALIGNMENT_MARKUP;
}

// "Name: NAME Len: N ...": the row NAME, of N columns. T-COFFEE's "oo"
// after the name and the other fields are not looked at.
static bool readmsfname(alignment *rows, const char *line, size_t length)
{
    const size_t at = skipwhite(line, 0, length);
    size_t end = skipword(line, at, length);
    if (!wordis(line + at, end - at, "Name:"))
        return true;
    const size_t name = skipwhite(line, end, length);
    const size_t nameend = skipword(line, name, length);
    if (nameend == name)
        return true;
    size_t columns = SIZE_MAX;
    for (size_t word = skipwhite(line, nameend, length); word < length; word = skipwhite(line, end, length)) {
        end = skipword(line, word, length);
        if (!wordis(line + word, end - word, "Len:"))
            continue;
        const size_t number = skipwhite(line, end, length);
        const size_t numberend = skipword(line, number, length);
        size_t value = 0;
        for (size_t i = number; i < numberend && value != SIZE_MAX; ++i)
            value = line[i] >= '0' && line[i] <= '9' && value <= (SIZE_MAX - 10) / 10
                        ? value * 10 + static_cast<size_t>(line[i] - '0')
                        : SIZE_MAX;
        if (numberend > number)
            columns = value;
        break;
    }
    return declarerow(rows, line + name, nameend - name, columns);
}

static const alignmentsyntax msfsyntax = {
    "MSF", "!!AA_MULTIPLE_ALIGNMENT, !!NA_MULTIPLE_ALIGNMENT, PileUp or MSF:", false, false, classifymsf,
    readmsfname, classifymsfheader, true, false,
};

static void readmsf(QVreader *reader, void *state, entryview *view, formatread *result)
{
    givealignmentrow(reader, state, view, result, &msfsyntax);
}

const QVformatrules msfrules = alignmentrules(readmsf, ".~", "MSF");
