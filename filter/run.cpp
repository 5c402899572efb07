// The loop of the program: entries read with the entry reader, written in
// PIR form.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "filter/filter.h"
#include "qvutil/qvutil.h"
#include "seqio/seqio.h"

int filterstream(FILE *in, FILE *out, const filteroptions *options, filtercounts *counts)
{
    const int width = options->width >= 0 ? options->width : options->tofasta ? 60 : 0;
    int status = 0;
    entryview entry;
    bool lost;
    while (readentry(in, options->from, options->keep, &entry, &lost) > 0) {
        if (options->modeller && !ismodellerline(entry.title))
            entry.title = modellertitle(entry.id);
        if (options->tofasta) {
            writefasta(out, &entry, width);
        } else {
            const char *type = options->type != nullptr ? options->type : options->keeptype ? entry.type : "P1";
            writepir(out, &entry, type, width);
        }
        counts->entries += 1;
        counts->residues += entry.bodylength;
        counts->dropped += entry.dropped;
        const bool cut = entry.idcut || entry.titlecut || entry.bodycut;
        counts->truncated += cut;
        counts->repaired += entry.missingstar;
        if (options->strict && (cut || entry.missingstar))
            status = 1;
    }
    // The reader found an identifier line and the input ended (or failed)
    // inside that entry, which is lost.
    if (lost) {
        counts->lost += 1;
        status = 1;
    }
    // Input that could not be read is not an end of input: what came before
    // it is written, and the run fails. The caller says why.
    if (ferror(in))
        status = 1;
    return status;
}

int filterpaths(int count, char *const *paths, FILE *out, const filteroptions *options)
{
    static char standardinput[] = "-";
    static char *const standardonly[] = {standardinput};
    if (count == 0) {
        count = 1;
        paths = standardonly;
    }
    int status = 0;
    filtercounts counts = {};
    for (int i = 0; i < count; ++i) {
        const char *path = paths[i];
        const bool standard = strcmp(path, "-") == 0;
        FILE *in = seqopen(path);
        if (in == nullptr) {
            if (standard)
                fprintf(stderr, "Error reading input: %s\n", strerror(errno));
            else
                fprintf(stderr, "pirclean: %s: %s\n", path, strerror(errno));
            status = 1;
            continue;
        }
        status |= filterstream(in, out, options, &counts);
        const char *reason = nullptr;
        if (seqclose(in, &reason) == 0) {
            if (standard)
                fprintf(stderr, "Error reading input: %s\n", reason);
            else
                fprintf(stderr, "pirclean: %s: %s\n", path, reason);
            status = 1;
        }
    }
    if (options->stats)
        fprintf(stderr, "pirclean: entries=%ld residues=%ld dropped=%ld truncated=%ld repaired=%ld lost=%ld\n",
                counts.entries, counts.residues, counts.dropped, counts.truncated, counts.repaired, counts.lost);
    return status;
}
