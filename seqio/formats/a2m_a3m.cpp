// A2M and A3M alignments: FASTA entries, one per row, whose case marks the
// alignment's columns. Upper-case letters and "-" are the query's columns
// (residues and deletions), lower-case letters are insertions, and "."
// pads the insertions of the other rows (A2M; A3M leaves the padding out).
// Read for letters, a row is every residue of it, of either case, as FASTA
// reads it. With the gaps kept it is the aligned row: the query's columns
// only, so that every row of an alignment has the query's length; the
// insertions and their padding count as dropped. Headers, comment lines
// and stop marks are FASTA's. An aligned row whose columns differ from the
// first row's is told: the rows written would not line up.
#include "seqio/read/reader.h"

namespace {

struct alignmentstate {
    bool first;     // the first row was read: columns holds its length
    size_t columns; // the aligned length of the first row
};

// A row is read as a FASTA entry, under these rules; with the gaps kept,
// its length is its columns.
void readrow(QVreader *reader, void *state, entryview *view, formatread *result)
{
    readfasta(reader, nullptr, view, result);
    if (result->outcome != FORMAT_ENTRY || reader->keep != KEEP_GAPS || view->bodycut)
        return;
    alignmentstate *alignment = static_cast<alignmentstate *>(state);
    if (!alignment->first) {
        alignment->first = true;
        alignment->columns = view->bodylength;
    } else if (view->bodylength != alignment->columns) {
        noteat(reader, QV_MALFORMED, view->id, 0, 0, "%s row of %zu columns where the first row has %zu: %s",
             reader->rules->label, view->bodylength, alignment->columns, view->id);
    }
}

} // namespace

static constexpr QVformatrules makealignmentrules(const char *label)
{
    QVformatrules rules = fastalikerules();
    rules.label = label;
    rules.insertcase = true;
    rules.read = readrow;
    rules.statesize = sizeof(alignmentstate);
    return rules;
}

const QVformatrules a2mrules = makealignmentrules("A2M");
const QVformatrules a3mrules = makealignmentrules("A3M");
