// Stockholm alignments: "# STOCKHOLM 1.0", markup and blocks of rows (a
// name and a piece of the row's residues on each row line), up to a "//"
// line. Every line that begins with "#" is markup; "#=GS NAME DE TEXT"
// gives the row NAME its title (several such lines are joined by blanks).
// Blank lines separate blocks; white space before a line's first word is
// not looked at. An alignment that the end of input cuts off before its
// "//" is lost.
#include <cstring>

#include "seqio/formats/alignment.h"
#include "seqio/read/packers.h"

static alignmentline classifystockholm(const char *line, size_t length, size_t *start)
{
    const size_t at = *start = skipwhite(line, 0, length);
    if (at == length)
        return ALIGNMENT_SEPARATOR;
    const char *text = line + at;
    const size_t n = length - at;
    static const char header[] = "# STOCKHOLM";
    const size_t headerlength = sizeof header - 1;
    if (n >= headerlength && memcmp(text, header, headerlength) == 0 && (n == headerlength || iswhite(text[headerlength])))
        return ALIGNMENT_HEADER;
    if (text[0] == '#')
        return ALIGNMENT_MARKUP;
    if (n >= 2 && text[0] == '/' && text[1] == '/' && skipwhite(text, 2, n) == n)
        return ALIGNMENT_END;
    return ALIGNMENT_ROW;
}

// "#=GS NAME DE TEXT": the title of NAME. Other markup says nothing of
// the rows' names or residues.
static bool readstockholmmarkup(alignment *rows, const char *line, size_t length)
{
    size_t at = skipwhite(line, 0, length);
    if (length - at < 5 || memcmp(line + at, "#=GS", 4) != 0 || !iswhite(line[at + 4]))
        return true;
    const size_t name = skipwhite(line, at + 4, length);
    const size_t nameend = skipword(line, name, length);
    const size_t feature = skipwhite(line, nameend, length);
    const size_t featureend = skipword(line, feature, length);
    if (nameend == name || featureend - feature != 2 || memcmp(line + feature, "DE", 2) != 0)
        return true;
    const size_t text = skipwhite(line, featureend, length);
    size_t end = length;
    while (end > text && iswhite(line[end - 1]))
        --end;
    return addrowtitle(rows, line + name, nameend - name, line + text, end - text);
}

static const alignmentsyntax stockholmsyntax = {
    "Stockholm", "# STOCKHOLM 1.0", true, false, classifystockholm, readstockholmmarkup, nullptr, false, false,
};

static void readstockholm(QVreader *reader, void *state, entryview *view, formatread *result)
{
    givealignmentrow(reader, state, view, result, &stockholmsyntax);
}

const QVformatrules stockholmrules = alignmentrules(readstockholm, ".", "Stockholm");
