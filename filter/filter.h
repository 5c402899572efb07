// The filter driver's routines: the loop that reads entries and writes them
// in PIR form, shared by main, the golden tests and the fuzz target, and
// trimtrail.
#ifndef FILTER_FILTER_H
#define FILTER_FILTER_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "seqio/seqio.h"

// Removes trailing blanks (spaces only) from text in place and returns text.
// Position 0 is never examined, so "" and "x" stay as they are, and so does
// one non-blank character followed only by blanks.
char *trimtrail(char *text);

// The identifiers of a list file (--ids, --exclude-ids), each once, found
// by their hash; which of them an entry had. The names stand in the file's
// text, NUL-terminated in place.
struct listedname;
struct namelist {
    const char *path;   // the list file, for messages
    bool exclude;       // the listed entries are dropped, not kept
    char *text;
    listedname *names;  // count names, in the file's order
    size_t count;
    uint32_t *slots;    // slotcount (a power of two): 0 empty, else a name's index + 1
    size_t slotcount;
};

// Reads the list file at path into *list: one name a line, the white space
// around it (blanks, tabs, a CR line end) left out; empty lines and lines
// whose first character that is not white space is "#" skipped; a name
// listed twice is one name. Returns true, or false with errno set (*list
// then holds nothing to free). Release with freenamelist.
bool loadnamelist(namelist *list, const char *path, bool exclude);

// Whether the entry whose identifier is the length bytes at id is written:
// listed, or with list->exclude not listed. A listed name is marked as met.
bool namewanted(namelist *list, const char *id, size_t length);

// Writes "pirclean: LIST: N identifiers that no entry had: A, B, ..." (the
// first five, then "...") to out when a listed name was never met.
// Returns how many were not.
size_t tellunmetnames(const namelist *list, FILE *out);

void freenamelist(namelist *list);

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
    // The entries written by identifier, or null for every entry. Entries
    // left out are not told about, nor are the reader's messages about
    // them; counts say how many (unselected).
    namelist *names;
    bool namesmaymiss;     // listed names no entry had are told, the status left at 0
};

// What a run did, added up over its inputs: what the readers counted of
// the entries written (with a list of names, those left out are not in
// it), and the entries a list of names left out.
struct filtercounts : QVreadercounts {
    long unselected;
};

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
// the summary goes to stderr at the end; with options->names, the listed
// names no entry had (tellunmetnames). Returns 0 or 1 as filterreader, and
// 1 when a listed name was not met, unless options->namesmaymiss.
int filterpaths(int count, char *const *paths, QVsink *out, const filteroptions *options);

#endif
