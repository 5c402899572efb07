// Interleaved alignments (internal to seqio): an alignment is read whole,
// its rows joined block by block under their names, and then handed out one
// row at a time as entries, in the order the rows were first named. Each
// format (clustal.cpp, stockholm.cpp) gives its line rules in an
// alignmentsyntax; the loop over the lines, the rows and their checks are
// here, in alignment.cpp, and the residues go through packspan.
//
// What the reader keeps between entries (its format state) is one
// alignment: memory follows the largest alignment read, and is released by
// endalignmentstate.
//
// Faults are told, naming the row: a row that differs from the others in
// its number of lines or columns, an alignment without its header line, a
// Stockholm alignment that the next header ends before its "//"; where the
// header names the rows (MSF), a row it does not name, one of other columns
// than it says, and a header that the next alignment or a row line ends
// before its end line. Such rows are written as read. An alignment that the
// end of input cuts off before its end line, or inside a header of several
// lines, or (Clustal) inside a block, is lost, every row of it counted, and
// the rows its last block lacks or holds short are named. A Clustal row
// named twice in one block is lost, told at the line that names it again.
#ifndef SEQIO_ALIGNMENT_H
#define SEQIO_ALIGNMENT_H

#include <cstddef>

#include "seqio/read/packers.h"
#include "seqio/read/reader.h"

// What a line of an alignment is.
enum alignmentline {
    ALIGNMENT_HEADER,    // begins an alignment ("CLUSTAL W ...", "# STOCKHOLM 1.0")
    ALIGNMENT_HEADER_END, // ends a header of several lines (MSF's "//"), not the alignment
    ALIGNMENT_END,       // ends one ("//")
    ALIGNMENT_MARKUP,    // markup, read by the format's markup function
    ALIGNMENT_SEPARATOR, // no row: a blank line, a conservation line
    ALIGNMENT_ROW,       // a row's name and a piece of its residues
};

struct alignment;

// A format's line rules.
struct alignmentsyntax {
    const char *name;   // "Clustal", "Stockholm": the word that begins its messages
    const char *header; // what its header line is, for the message when one is missing
    bool endmarked;     // an alignment ends at its end line, and the end of input cuts it off
    bool residuecounts; // a number that closes a row line counts its residues: not sequence
    // What the line of length characters (its line end not included) is;
    // for a row, *start is where its name begins.
    alignmentline (*classify)(const char *line, size_t length, size_t *start);
    // Reads a markup line; false when memory is short. Null: markup is
    // skipped.
    bool (*markup)(alignment *rows, const char *line, size_t length);
    // For a header that runs over several lines, from its header line to
    // its end line: what a line after the header line is, as classify
    // tells, where ALIGNMENT_HEADER_END ends the header, and ALIGNMENT_HEADER
    // (the next alignment) or ALIGNMENT_ROW (the first row) end it without
    // its end line, which is told. Null: a header is its one line.
    alignmentline (*classifyheader)(const alignment *rows, const char *line, size_t length, size_t *start);
    // The header names every row (declarerow): a row it does not name, or
    // of other columns than it says, is told.
    bool namedinheader;
    // Blocks are told apart by the lines of no row between them, and each
    // names a row once (Clustal): a header line begins an alignment only on
    // its first line or at a block's start (elsewhere it is a row line); a
    // name given twice in one block loses the row, each of its rows
    // counted; an alignment that the end of input cuts off inside a block
    // (its last row line short of the block's columns, or rows after it
    // missing from the block) is lost as one without its end line is.
    bool blockrows;
};

// Makes text the title of the row named name, or adds it to the title the
// row has, after a blank; the row may be named by a row line later. Returns
// false when memory is short.
bool addrowtitle(alignment *rows, const char *name, size_t namelength, const char *text, size_t length);

// Names the row name in the alignment's header, with the columns the
// header gives it (SIZE_MAX: none): rows named so are given out first, in
// the header's order, each whether row lines name it or not. Returns false
// when memory is short.
bool declarerow(alignment *rows, const char *name, size_t namelength, size_t columns);

// Whether the alignment's header named a row name.
bool declaredrow(const alignment *rows, const char *name, size_t namelength);

// The read of an alignment format: gives the next row of the alignment in
// hand, reading the next alignment whole when every row was given. An
// alignment that the end of input cuts off loses every row of it. The gap
// bytes of the format's rules ("." in every alignment format) are written
// as "-".
void givealignmentrow(QVreader *reader, void *state, entryview *view, formatread *result,
                      const alignmentsyntax *syntax);

// The state an alignment format keeps (one alignment), and what releases
// what it holds.
extern const size_t alignmentsize;
void endalignmentstate(void *state);

// The rules of an alignment format whose read is read (givealignmentrow
// with its syntax), whose gap bytes besides "-" are those of gaps and whose
// name in messages is label.
QVformatrules alignmentrules(void (*read)(QVreader *, void *, entryview *, formatread *), const char *gaps,
                             const char *label);

// The line's next byte from at that is not white space, or length.
inline size_t skipwhite(const char *line, size_t at, size_t length)
{
    while (at < length && iswhite(line[at]))
        ++at;
    return at;
}

// The line's next white space from at, or length.
inline size_t skipword(const char *line, size_t at, size_t length)
{
    while (at < length && !iswhite(line[at]))
        ++at;
    return at;
}

#endif
