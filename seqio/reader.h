// The entry reader's machinery (internal to seqio): whole lines and bodies
// read from a stream into buffers that grow on demand up to a limit.
//
// Every reader of the library (gseq and its parts, the public line, body and
// identifier readers) goes through these two loops: readline for lines and
// readbody for bodies. Neither keeps state between calls: where a read ends,
// the stream stands right behind what it used.
#ifndef SEQIO_READER_H
#define SEQIO_READER_H

#include <cstdio>

#include "seqio/packers.h"

// A buffer a reader fills. It holds size bytes and may grow, by doubling,
// up to capacity bytes (the NUL included); growtext is what mcheck reports
// when it cannot grow, and null means that it never grows (size must then
// equal capacity).
struct textbuffer {
    char *bytes;
    int size;
    int capacity;
    const char *growtext;
};

// Doubles buffer, up to its capacity; a block that cannot be had is
// reported by mcheck with growtext and ends the process.
void growbuffer(textbuffer *buffer);

// How the last read of a line or body ended.
enum readend {
    ENDED,        // at its line feed, its "*" or the next entry: complete
    INPUT_ENDED,  // the input ended first
    READ_FAILED,  // reading the stream failed (ferror is set, errno says why)
};

// What readline found.
struct lineread {
    int length;     // characters stored, NUL not counted
    bool overlong;  // more characters than capacity - 1: the rest is not stored
    int next;       // the first character not stored, when overlong
    readend end;
};

// Reads one line into buffer (terminated). Whole lines: the first
// capacity - 1 characters are stored and the rest of the line is read and
// thrown away; a CR right before the line feed is part of the line end.
// Pieces (whole false, for getline): at most capacity - 1 characters are
// read and the rest stays in the stream; every byte is stored as read.
// A line cut off by the end of input keeps what was read of it, terminated.
void readline(FILE *in, textbuffer *buffer, bool whole, lineread *line);

// Skips the rest of the current line, its line feed included. Returns
// false when the input ended (or failed) first.
bool skipline(FILE *in);

// Looks at the next byte without taking it. Returns EOF at the end of input
// or on a read error.
int peekbyte(FILE *in);

// Skips lines up to one that begins with ">" and reads it whole into
// buffer. Returns false when the input ended or failed first (line->end
// says which). A last line that the end of input cuts off counts too.
bool findheader(FILE *in, textbuffer *buffer, lineread *line);

// What findid found besides the identifier.
struct idread {
    bool cut;     // the identifier lost characters (and this was reported)
    char type[3]; // the type code of a ">XX;" line, or ""
};

// Skips lines up to one that begins with ">", reads it whole into buffer
// and returns idclean of it (the stored length), or 0 when the input ended
// or failed first. An identifier that the buffer cut short is reported on
// stderr ("Identifier truncated: ID"). A last line that the end of input
// cuts off counts too.
int findid(FILE *in, textbuffer *buffer, idread *found);

// What a body keeps, what its truncation message calls it, and its format.
// A PIR body ends at "*" (taken), at a ">" that begins a line, or (a lost
// entry) at the end of input. A FASTA body ends at a ">" that begins a line
// or at the end of input; a "*" in it is a stop mark, dropped, and lines that
// begin with ";" are comments, skipped whole.
struct bodykind {
    keepset keep;
    const char *name; // "Sequence", "Structure"
    bool fasta;
};

// The body kinds: letters (sequence), letters with the gap marks "-", "."
// and "/" (alignments), and every character but white space (structure),
// of PIR and of FASTA entries.
extern const bodykind letterbody, gapbody, structurebody;
extern const bodykind fastaletterbody, fastagapbody, fastastructurebody;

// How readbody ended.
enum bodyend {
    BODY_STAR,       // "*" read (consumed)
    BODY_NEXT_ENTRY, // a ">" at the start of a line, left in the stream (FASTA: also a full body that lost nothing)
    BODY_FULL,       // capacity - 2 characters stored and more followed
    BODY_INPUT_ENDED,
    BODY_READ_FAILED,
};

// Reads a body into buffer as " " + kept characters + NUL and returns its
// stored length (at least 2), or 0 when the input failed, or ended inside
// a PIR body.
// *dropped counts the characters left out that are not white space (set
// when the body is returned).
// A full buffer ends the body; when more followed (for PIR: anything but a
// "*" right behind it; for FASTA: anything kept before the body's end),
// "KIND Truncated to: CAPACITY" goes to stderr. For PIR the character that
// followed is taken (a ">" that begins a line is left for the identifier
// search).
int readbody(FILE *in, textbuffer *buffer, const bodykind *kind, bodyend *end, int *dropped);

#endif
