// Clustal alignments: a header line whose first word names the program
// that wrote it (CLUSTAL, MUSCLE, PROBCONS, MSAPROBS, Kalign, Biopython),
// then blocks of rows, each row line a name and a piece of the row's
// residues, with a residue count at its end in some files. A line that
// begins with white space holds no row (the conservation line under a
// block, a blank line) and ends a block. The rows have no titles. An
// alignment ends at a "//" line, the end of input, or a header line that
// begins a block: within a block such a line is a row of that name.
#include <cstring>

#include "seqio/formats/alignment.h"
#include "seqio/read/packers.h"

static alignmentline classifyclustal(const char *line, size_t length, size_t *start)
{
    *start = 0;
    if (length == 0 || iswhite(line[0]))
        return ALIGNMENT_SEPARATOR;
    if (clustalheader(line, length))
        return ALIGNMENT_HEADER;
    if (length >= 2 && line[0] == '/' && line[1] == '/') {
        size_t at = 2;
        while (at < length && iswhite(line[at]))
            ++at;
        if (at == length)
            return ALIGNMENT_END;
    }
    return ALIGNMENT_ROW;
}

static const alignmentsyntax clustalsyntax = {
    "Clustal", "CLUSTAL, MUSCLE or PROBCONS", false, true, classifyclustal, nullptr, nullptr, false, true,
};

static void readclustal(QVreader *reader, void *state, entryview *view, formatread *result)
{
    givealignmentrow(reader, state, view, result, &clustalsyntax);
}

const QVformatrules clustalrules = alignmentrules(readclustal, ".", "Clustal");
