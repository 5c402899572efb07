// A2M and A3M alignments: FASTA entries, one per row, whose case marks the
// alignment's columns. Upper-case letters and "-" are the query's columns
// (residues and deletions), lower-case letters are insertions, and "."
// pads the insertions of the other rows (A2M; A3M leaves the padding out).
// Read for letters, a row is every residue of it, of either case, as FASTA
// reads it. With the gaps kept it is the aligned row: the query's columns
// only, so that every row of an alignment has the query's length; the
// insertions and their padding count as dropped. Headers, comment lines
// and stop marks are FASTA's.
#include "seqio/read/reader.h"

static constexpr QVformatrules makealignmentrules(const char *label)
{
    QVformatrules rules = fastalikerules();
    rules.label = label;
    rules.insertcase = true;
    rules.read = readfasta; // a row is read as a FASTA entry, under these rules
    return rules;
}

const QVformatrules a2mrules = makealignmentrules("A2M");
const QVformatrules a3mrules = makealignmentrules("A3M");
