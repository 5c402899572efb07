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

// What a run is asked to do beyond the defaults (all zero: read PIR, write
// PIR as the program always did). The capacity limits are the entry
// reader's own (MAXslen, MAXtlen, MAXilen), set before the run.
struct filteroptions {
    bool strict;      // every message about the data makes the status 1
    bool stats;       // one summary line on stderr at the end
    entryformat from; // what the input holds
    bool tofasta;     // write FASTA instead of PIR
    int width;        // residues per output line; 0 one line, -1 the format's default (PIR 0, FASTA 60)
    keepset keep;     // KEEP_LETTERS, or KEEP_GAPS to keep "-", "." and "/"
    bool keeptype;    // write the input's ">XX;" type code instead of P1
    const char *type; // the type code of every entry (two characters), or null
    bool modeller;    // write MODELLER's "sequence:ID:::::::0.00: 0.00" as the title
};

// Whether title is a MODELLER line: it begins with "sequence:" or with
// "structure", "structureX", "structureN" or "structureM" and ":".
bool ismodellerline(const char *title);

// What a run did, added up over its inputs.
struct filtercounts {
    long entries;   // entries written
    long residues;  // residues written
    long dropped;   // body characters left out that are not white space
    long truncated; // entries written with an identifier, title or body cut
    long repaired;  // entries written whose body lacked its "*"
    long lost;      // entries the end of an input cut off, not written
};

// Reads every entry of in and writes each to out as ">P1;ID", the title and
// the body's letters closed by "*" (or as the options say), adding to
// *counts. Returns 0, or 1 when
// an entry was lost, reading failed (ferror(in); the caller reports why),
// or, with options->strict, the data drew a message. Write errors on out
// are the caller's to check.
int filterstream(FILE *in, FILE *out, const filteroptions *options, filtercounts *counts);

// Opens each of the count paths in turn ("-" is standard input; no path at
// all means "-") with seqopen, filters it into out with filterstream and
// closes it with seqclose. A path that cannot be opened or read whole is
// reported as "pirclean: PATH: REASON" ("Error reading input: REASON" for
// standard input) and the next is read. With options->stats the summary
// goes to stderr at the end. Returns 0 or 1 as filterstream.
int filterpaths(int count, char *const *paths, FILE *out, const filteroptions *options);

#endif
