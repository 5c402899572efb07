// Clustal alignments: a header line that begins with CLUSTAL, MUSCLE or
// PROBCONS, then blocks of rows, each row line a name and a piece of the
// row's residues, with a residue count at its end in some files. A line
// that begins with white space holds no row (the conservation line under
// a block, a blank line). The rows have no titles. An alignment ends at
// the next header line, a "//" line or the end of input.
#include <cstring>

#include "seqio/formats/alignment.h"
#include "seqio/read/packers.h"

static bool beginswith(const char *line, size_t length, const char *word)
{
    const size_t n = strlen(word);
    return length >= n && memcmp(line, word, n) == 0;
}

static alignmentline classifyclustal(const char *line, size_t length, size_t *start)
{
    *start = 0;
    if (length == 0 || iswhite(line[0]))
        return ALIGNMENT_SEPARATOR;
    if (beginswith(line, length, "CLUSTAL") || beginswith(line, length, "MUSCLE") ||
        beginswith(line, length, "PROBCONS"))
        return ALIGNMENT_HEADER;
    if (beginswith(line, length, "//")) {
        size_t at = 2;
        while (at < length && iswhite(line[at]))
            ++at;
        if (at == length)
            return ALIGNMENT_END;
    }
    return ALIGNMENT_ROW;
}

static const alignmentsyntax clustalsyntax = {
    "Clustal", "CLUSTAL, MUSCLE or PROBCONS", false, true, classifyclustal, nullptr, nullptr, false,
};

static void readclustal(QVreader *reader, void *state, entryview *view, formatread *result)
{
    givealignmentrow(reader, state, view, result, &clustalsyntax);
}

const QVformatrules clustalrules = alignmentrules(readclustal, ".", "Clustal");
