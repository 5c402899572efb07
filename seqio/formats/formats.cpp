// The formats the reader knows: one row each, in entryformat's order, with
// the name the command line and the Python module use.
#include <cstring>

#include "seqio/read/reader.h"

// One row per entryformat, in its order; a null row is a format this
// build does not read yet.
const QVformatrules *const formatrules[ENTRYFORMAT_COUNT] = {
    &pirrules,  // PIR_ENTRIES
    &fastarules, // FASTA_ENTRIES
    &fastqrules, // FASTQ_ENTRIES
    &genbankrules, // GENBANK_ENTRIES
    &emblrules, // EMBL_ENTRIES
    &swissrules, // SWISS_ENTRIES
    &clustalrules, // CLUSTAL_ENTRIES
    &stockholmrules, // STOCKHOLM_ENTRIES
    &a2mrules,  // A2M_ENTRIES
    &a3mrules,  // A3M_ENTRIES
    &msfrules,  // MSF_ENTRIES
};

static const char *const formatnames[ENTRYFORMAT_COUNT + 1] = {
    "pir", "fasta", "fastq", "genbank", "embl", "swiss", "clustal", "stockholm", "a2m", "a3m", "msf", "auto",
};

const char *const QVformatnames = "auto pir fasta fastq genbank embl swiss clustal stockholm a2m a3m msf";

const char *QVformatname(entryformat format)
{
    return static_cast<unsigned>(format) <= ENTRYFORMAT_COUNT ? formatnames[format] : nullptr;
}

int QVformatnamed(const char *name, entryformat *format)
{
    for (int i = 0; name != nullptr && i <= ENTRYFORMAT_COUNT; ++i)
        if (strcmp(name, formatnames[i]) == 0) {
            *format = static_cast<entryformat>(i);
            return 1;
        }
    return 0;
}
