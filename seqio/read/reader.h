// The entry reader's machinery (internal to seqio): whole lines and bodies
// read from a byte source into buffers that grow on demand up to a limit,
// and the rules of each entry format.
//
// Every reader of the library (readentry, and through it gseq, gfasta and
// the line, body and identifier readers of the record routines) goes through these two
// loops: readline for lines and readbody for bodies. Neither keeps state
// between calls: where a read ends, the source's next byte is right behind
// what it used.
//
// A buffer that cannot grow stops the read: the loops return what they
// return on a read error, with the source's error ENOMEM and the buffer's
// growtext as its reason, so that the record routines can report it
// with mcheck and a reader can return it as its error.
#ifndef SEQIO_READER_H
#define SEQIO_READER_H

#include <cstddef>

#include "seqio/read/packers.h"
#include "seqio/seqio.h"
#include "seqio/source/source.h"

// Doubles buffer, up to its capacity. Returns false when memory is short.
bool growbuffer(textbuffer *buffer);

// How the last read of a line or body ended.
enum readend {
    ENDED,       // at its line feed, its end mark or the next entry: complete
    INPUT_ENDED, // the input ended first
    READ_FAILED, // reading failed (the source's error says why; ENOMEM: a buffer could not grow)
};

// What readline found.
struct lineread {
    size_t length; // characters stored, NUL not counted
    bool overlong; // more characters than capacity - 1: the rest is not stored
    int next;      // the first character not stored, when overlong (-1 when none)
    readend end;
};

// A whole line (whole as readline reads it) that lies in the bytes in hand
// and fits the buffer as it is, read in one step. Returns false, having
// taken nothing, for any other: readline then reads it.
bool readshortline(QVsource *in, textbuffer *buffer, lineread *line);

// Reads one line into buffer (terminated). Whole lines: the first
// capacity - 1 characters are stored and the rest of the line is read and
// thrown away; a CR right before the line feed is part of the line end.
// Pieces (whole false, for getline): at most capacity - 1 characters are
// read and the rest stays in the source; every byte is stored as read.
// A line cut off by the end of input keeps what was read of it, terminated.
void readline(QVsource *in, textbuffer *buffer, bool whole, lineread *line);

// Skips the rest of the current line, its line feed included. Returns
// false when the input ended (or failed) first.
bool skipline(QVsource *in);

// The next byte without taking it, or -1 at the end of input or on a
// failure.
int peekbyte(QVsource *in);

// How the input stood when no more bytes came: failed or ended.
readend endofinput(const QVsource *in);

// A buffer that could not grow, as the source's failure.
void outofmemory(QVsource *in, const textbuffer *buffer);

struct bodyreading;
enum bodyend : int;

// A format's rules: its byte classes, and the functions that read an
// entry's header and body, in one place per format (pir.cpp, fasta.cpp).
struct QVformatrules {
    const char *name;    // "pir", "fasta"
    bool stops[256];     // the bytes a body packer stops at, for the body reader to look at
    char headermark;     // a line that begins with it starts an entry (">")
    char endmark;        // a byte that ends a body, taken ("*"), or 0
    char dropmark;       // a byte of the body that is a stop mark, dropped ("*" in FASTA), or 0
    char commentmark;    // a body line that begins with it is skipped whole (";"), or 0
    bool endsatinput;    // the end of input completes a body (else the entry is lost)
    bool reportmissing;  // a header that ends a body is reported as a missing end mark
    bool cutwhenstored;  // a full body is cut only when more kept bytes follow (else: unless the end mark follows)
    bool insertcase;     // lower case and "." are an alignment's insertions: keeping gaps keeps its columns only (KEEP_MATCHES)
    bool gaps[256];      // an alignment's gap bytes besides "-" ("."): kept wherever "-" is, its rows write them as "-"
    // Reads the next entry's header lines into the reader's buffers and the
    // view's id, title, type and cut flags. Returns 1; 0 when none follows
    // (*started set when an entry began and is lost) or on a failure.
    int (*readheader)(QVreader *reader, entryview *view, bool *started);
    // Reads the body, as readbody does, for a format whose body is not
    // "the lines up to the next header" (qualities to skip, a block read
    // whole); null for readbody itself.
    size_t (*readbody)(QVreader *reader, textbuffer *buffer, const bodyreading *reading, bodyend *end,
                       size_t *dropped);
    // Releases what the format keeps in reader->formatstate between
    // entries; null when it keeps nothing.
    void (*endreader)(QVreader *reader);
};

// FASTA's rules for the lines after a header: a body up to the next ">"
// line or the end of input, "*" a stop mark dropped, ";" lines skipped.
// FASTA and the alignments written as FASTA (A2M, A3M) start from them.
constexpr QVformatrules fastalikerules(const char *name)
{
    QVformatrules rules = {};
    rules.name = name;
    for (const unsigned char stop : {'*', '>', ';'})
        rules.stops[stop] = true;
    rules.headermark = '>';
    rules.dropmark = '*';
    rules.commentmark = ';';
    rules.endsatinput = true;
    rules.cutwhenstored = true;
    return rules;
}

// The rules of each format, indexed by entryformat.
extern const QVformatrules *const formatrules[ENTRYFORMAT_COUNT];
extern const QVformatrules a2mrules, a3mrules;
extern const QVformatrules pirrules, fastarules;
extern const QVformatrules emblrules, swissrules;
extern const QVformatrules fastqrules;
extern const QVformatrules genbankrules;
extern const QVformatrules clustalrules, stockholmrules, msfrules;

// How readbody ended.
enum bodyend : int {
    BODY_STAR,       // the end mark read (consumed)
    BODY_NEXT_ENTRY, // a header mark at the start of a line, left in the source (also a full body that lost nothing, where the rules say so)
    BODY_FULL,       // capacity - 2 characters stored and more followed
    BODY_INPUT_ENDED,
    BODY_READ_FAILED,
};

// What readbody reads by: the format's rules, the byte classes built from
// them for what is kept, and the packer.
struct bodyreading {
    const QVformatrules *rules;
    keepset keep;
    bodyclasses classes;
    bodypacker pack;
    const char *name; // "Sequence", "Structure": the truncation message's word
    unsigned char gaps[256]; // the rules' gap bytes that keep keeps: written as "-"
    size_t gapcount;
};

// Sets up reading bodies of rules keeping keep.
void makebodyreading(bodyreading *reading, const QVformatrules *rules, keepset keep);

// Reads a body into buffer as " " + kept characters + NUL and returns its
// stored length (at least 2), or 0 when the input failed. A body that the
// end of input ends is returned with *end BODY_INPUT_ENDED, also where the
// rules do not let the end of input complete it: the caller decides.
// *dropped counts the characters left out that are not white space (set
// when the body is returned).
// A full buffer ends the body; when more followed, *end is BODY_FULL and
// the caller reports the cut. The character that followed a full body is
// taken, unless it begins the next entry.
size_t readbody(QVsource *in, textbuffer *buffer, const bodyreading *reading, bodyend *end, size_t *dropped);

// Packs the kept bytes of the n bytes at from into buffer behind its first
// *p bytes (a body's leading blank among them), as readbody would, taking
// every byte as an ordinary body byte (the rules' stop bytes too); the
// buffer grows up to its capacity and stays NUL-terminated. For formats
// that find their body's bytes themselves (a line's sequence field, an
// alignment row). Returns how many of the n bytes it took: all, or fewer
// when the buffer is full (*p + 1 == capacity) or could not grow (the
// source's error is then ENOMEM). *lost counts the bytes left out that are
// not white space.
size_t packspan(QVsource *in, const bodyreading *reading, const char *from, size_t n, textbuffer *buffer, size_t *p,
                size_t *lost);

// Where the identifier of a line of end characters starts: after its
// first ";", else after its first ">", else at 0.
size_t identifierstart(const char *line, size_t end);

// The identifier of a ">" line: the text after its first ";" (or after
// the ">" when there is none) up to its first blank, moved to the front in
// place and NUL-terminated; returns its length + 1. The one identifier
// rule, which idclean, getid and the PIR reader share.
size_t cleanidentifier(char *line, size_t length, size_t size);

// A header line that lies whole in the bytes in hand, as scanidentifierline
// finds it.
struct identifierline {
    size_t linefeed;          // where its line feed is
    size_t length;            // its characters: a CR before the line feed left out
    size_t idstart, idlength; // where its identifier lies, by cleanidentifier's rule
};

// Finds, in one pass over the bytes from `from` (end is where they end),
// the line that starts there and its identifier, without copying either.
// Returns false when the line does not end within its first 64 bytes or
// fewer than 64 are in hand (or the build has no vector masks): the caller
// then reads it with readline and cleanidentifier, which give the same.
bool scanidentifierline(const char *from, const char *end, identifierline *line);

// Copies the identifier that scanidentifierline found in the line at from
// into buffer, NUL-terminated: its size must hold more than the identifier.
void copyidentifier(const char *from, const char *end, const identifierline *line, textbuffer *buffer);

// Whether cleaning the stored part of an over-long identifier line cuts
// the identifier short.
bool identifiercut(const char *line, const lineread *read);

// Skips lines up to one that begins with mark, which stays. Returns false
// when the input ended or failed first.
bool seekheader(QVsource *in, char mark);

// Skips lines up to one that begins with mark and reads it whole into
// buffer. Returns false when the input ended or failed first (line->end
// says which). A last line that the end of input cuts off counts too.
bool findheader(QVsource *in, char mark, textbuffer *buffer, lineread *line);

// Header lines of a first word and a title (FASTA, FASTQ). The characters
// such a line keeps: maxid + maxtitle.
size_t headerroom(const QVreader *reader);

// Splits the header line that line describes, read into reader->idbuffer
// with room for headerroom characters: the identifier is its first word
// after the mark (blanks and tabs right after the mark skipped), the title
// the rest after the blanks and tabs that follow, of which the title
// buffer keeps maxtitle characters. Fills the view's id, title, type ("")
// and cut flags and reports the cuts. Returns 1, or 0 when memory is short
// (the source then says so).
int splitheader(QVreader *reader, entryview *view, const lineread *line);

// Sends a message of kind about the entry id (null: none) to the reader's
// sink, its text made as printf makes it.
void report(QVreader *reader, QVmessagekind kind, const char *id, const char *format, ...)
    __attribute__((format(printf, 4, 5)));

// "Identifier truncated: ID".
void reportidcut(QVreader *reader, const char *id);

// Makes a work buffer of the reader ready for a read of at most limit
// characters (capacity limit + 1, or + 2 for a body's leading blank, as
// room says). Returns false when memory is short (the reader's source then
// says so).
bool readyforread(QVreader *reader, textbuffer *buffer, size_t limit, size_t room);

#endif
