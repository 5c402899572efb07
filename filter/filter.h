// The filter driver's routines: the loop that reads entries and writes them
// in PIR form, shared by main, the golden tests and the fuzz target, and
// trimtrail.
#ifndef FILTER_FILTER_H
#define FILTER_FILTER_H

#include <cstdio>

#include "seqio/seqio.h"

// Removes trailing blanks (spaces only) from text in place and returns text.
// Position 0 is never examined, so "" and "x" stay as they are, and so does
// one non-blank character followed only by blanks.
char *trimtrail(char *text);

// What a run is asked to do beyond the defaults. All zero but
// write.width -1: read PIR and write PIR as the program always did.
struct filteroptions {
    bool strict;          // every message about the data makes the status 1
    bool stats;           // one summary line on stderr at the end
    entryformat from;     // what the input holds
    keepset keep;         // KEEP_LETTERS, or KEEP_GAPS to keep "-", "." and "/"
    QVwriteoptions write; // how each entry is written
    // The reader's limits, when limits is set (characters of an identifier
    // line, ">" included; of a title line; residues); else the reader's
    // defaults.
    bool limits;
    size_t maxid, maxtitle, maxlength;
    QVsourceoptions input; // how each path is opened (read-ahead)
};

// What a run did, added up over its inputs.
typedef QVreadercounts filtercounts;

// Reads every entry of reader and writes each into out as options say,
// adding the reader's counts to *counts. Returns 0, or 1 when an entry was
// lost, reading failed (the reader reported why), writing failed
// (out->error), or, with options->strict, the data drew a message.
int filterreader(QVreader *reader, QVsink *out, const filteroptions *options, filtercounts *counts);

// filterreader over a caller's streams (a reader over QVsourcefile(in), a
// sink over out), as the tests and fuzz targets run the loop. A read error
// leaves ferror(in) set.
int filterstream(FILE *in, FILE *out, const filteroptions *options, filtercounts *counts);

// Opens each of the count paths in turn ("-" is standard input; no path at
// all means "-") and filters it into out. A path that cannot be opened or
// read whole is reported as "pirclean: PATH: REASON" ("Error reading input:
// REASON" for standard input) and the next is read. With options->stats
// the summary goes to stderr at the end. Returns 0 or 1 as filterreader.
int filterpaths(int count, char *const *paths, QVsink *out, const filteroptions *options);

#endif
