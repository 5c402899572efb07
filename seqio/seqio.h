// seqio: sequence entries, read one at a time from a text stream and written
// back.
//
// An entry is an identifier line that begins with ">", the next line as its
// title, and a body of all following characters up to the first "*", or up
// to the next line that begins with ">" when the "*" is missing. The reader
// skips whatever lines stand before an identifier line, cleans the
// identifier, keeps the title line as read and keeps only what the reading
// mode asks for of the body.
//
// Lines are read whole: a line longer than its buffer keeps what fits and
// the rest of it is thrown away, never read as another line. A CR right
// before a line feed is part of the line end. Only a line that begins with
// ">" is an identifier line.
//
// What always holds for a seqentry:
// - slen 0 means the record holds no buffers yet: the next read obtains
//   fresh ones. Set slen to 0 before the first read of a record.
// - After a successful read each buffer is exactly as large as its stored
//   length (characters + 1 for the NUL), and slen is at least 2: seq holds a
//   blank at position 0, so residues are numbered from 1, the body at 1 to
//   slen - 2 and a NUL at slen - 1.
// - The record owns its buffers; they come from malloc/realloc and nothing
//   here releases them (release them with free). After a failed body read
//   slen is 0 again while id, title and seq still point at the old buffers:
//   free them before reading into the record again, or they are lost.
//
// The readers take what they read from the stream's buffer in bulk and
// leave the stream exactly where reading one character at a time would:
// right behind the line feed, the "*" or the last character used. Reading
// the same stream by other means in between (getc, ungetc, ftell, fseek) is
// safe.
//
// Diagnostics go straight to stderr. A buffer that cannot be obtained is
// reported by mcheck and ends the process (status 1).
//
// The reader is single-threaded and not re-entrant: it keeps work buffers
// and the choice of its packing code for the whole process. Call it from
// one thread at a time. The libraries have C++ linkage only (no extern "C").
#ifndef SEQIO_SEQIO_H
#define SEQIO_SEQIO_H

#include <cstdio>

struct seqentry {
    int ilen;    // stored length of id
    char *id;    // cleaned identifier
    int tlen;    // stored length of title
    char *title; // title line without its line feed
    int slen;    // 1 leading blank + body characters + 1 NUL
    char *seq;   // " " + body + NUL
};

// Capacity limits, read afresh at every read (defaults 1000, 8000, 20, 500).
// MAXnseq bounds the record index: gseq refuses index MAXnseq - 1 or more.
// MAXslen, MAXilen and MAXtlen are the byte capacities, NUL included, of the
// sequence, identifier-line and title buffers during a read; a limit below 2
// is taken as 2. The reader's buffers grow as entries need, up to these
// limits: memory follows the longest entry read, not the limits.
extern int MAXnseq, MAXslen, MAXilen, MAXtlen;

// The residue-coding record. Only alphabet and asize are read here: a
// letter's code is its position in alphabet, a character missing from it
// gets asize - 2, each reduced to 0..255. While alphabet is null every
// character is coded as if the alphabet were empty.
//
// The library holds zero-initialised storage for it, which a program's own
// definition of matrix replaces; either way there is one record. To read
// with residue coding (mode 1), fill it before the read: point alphabet at
// the residue letters in code order, which must stay valid while entries
// are read, and set asize (characters missing from alphabet get asize - 2):
//     static char letters[] = "ARNDCQEGHILKMFPSTWYVBZX";
//     matrix.alphabet = letters;
//     matrix.asize = 25; // 23 letters; anything else is coded 23
struct residuecoding {
    long reserved;  // one word, not used by the reader
    char *alphabet; // residue letters in code order, NUL-terminated
    int asize;
};
extern residuecoding matrix;

// Reads the next entry into records[*index] (the index is read, never
// changed). mode 0 or less keeps every non-white-space body character, mode
// 1 keeps letters and codes them with seqtoi, 2 or more keeps letters as
// read. Returns 1 when an entry was read; 0 at the end of input, for an index
// below 0 or of MAXnseq - 1 or more, and when the input ends inside an entry
// (then "End of file before title found" when it ends inside or right after
// the identifier line, or, in the letter modes, "Zero length sequence: ID"
// inside the body, is written to stderr). A failed read leaves the
// failing step's 0 in ilen, tlen or slen.
//
// Messages about an entry that is returned, written to stderr as its parts
// are read: "Identifier truncated: ID" when the identifier line was longer
// than its buffer and the identifier lost characters; "Title truncated: ID"
// when the title line was longer than its buffer; "Sequence Truncated to:
// MAXSLEN" (or "Structure ...") when the body filled its buffer, the rest
// being skipped by the next read; "Missing * in entry: ID" when a line that
// begins with ">" ended the body, that line then being the next entry's.
//
// When reading the stream fails (not its end: an I/O error, a directory),
// gseq returns 0 without a message; ferror(in) is then set and errno says
// why. Entries returned before the failure are complete.
int gseq(FILE *in, seqentry *records, int *index, int mode);

// What a body keeps: letters; letters and the gap marks "-", "." and "/"
// (alignments and chain breaks); or every character but white space.
enum keepset { KEEP_LETTERS, KEEP_GAPS, KEEP_NONWHITE, KEEPSET_COUNT };

// An entry as the reader holds it: views into the reader's own buffers,
// valid until the next read of any stream. Each text is NUL-terminated;
// its length counts what was stored (a NUL inside a title, a rare thing,
// stands in it as read). body[-1] is a blank, so residues are numbered
// from 1 as in a record.
struct entryview {
    const char *id;
    int idlength;
    const char *title;
    int titlelength;
    const char *body;
    int bodylength;
    char type[3]; // the type code of a ">XX;" identifier line ("P1", "DL", ...), or ""
    int dropped;  // body characters left out that are not white space
    bool idcut, titlecut, bodycut, missingstar; // what was reported on stderr
};

// The entry formats the reader knows.
enum entryformat { PIR_ENTRIES, FASTA_ENTRIES };

// Reads the next entry of format as gseq (PIR) or gfasta (FASTA) does,
// keeping what keep says of the body, without copying it into a record:
// the layer under gseq and gfasta, for callers that write entries straight
// out. Returns 1 with *view filled and *lost false; 0 at the end of input
// or when reading fails, or with *lost true when the input ended inside an
// entry (or failed there). Messages as gseq and gfasta write them.
int readentry(FILE *in, entryformat format, keepset keep, entryview *view, bool *lost);

// Reads the next FASTA entry into records[*index], as gseq reads a PIR
// entry, with the same modes, limits, messages and record. An entry is a
// line that begins with ">" and the lines up to the next such line or the
// end of input, which completes the entry; no "*" is needed, and a "*" in
// the sequence is a stop mark, dropped. Lines before the first header and
// lines that begin with ";" are skipped whole. The identifier is the
// header's first word (up to a blank or tab), the title the rest of the
// line after the blanks and tabs that follow it. The header keeps
// MAXilen - 1 + MAXtlen - 1 characters (518 by default, so identifiers
// and descriptions of the usual databases fit whole); the title keeps
// MAXtlen - 1 of them. A cut is reported as "Identifier truncated: ID"
// or "Title truncated: ID"; a body cut at MAXslen - 2 characters as
// "Sequence Truncated to: MAXSLEN" only when anything kept was lost.
int gfasta(FILE *in, seqentry *records, int *index, int mode);

// Writes an entry in PIR form: ">" + type + ";" + identifier (the type's
// first two characters; "P1" when it is null or ""), the title, and the body in lines of width residues (0:
// one line) with "*" right after the last residue. Identifier and title are
// written up to a NUL. Returns 1, or 0 when the stream reports a write error.
// Not flushed. An entryview of a record: {id, ilen - 1, title, tlen - 1,
// seq + 1, slen - 2}.
int writepir(FILE *out, const entryview *entry, const char *type, int width);

// Writes an entry in FASTA form: ">" + identifier, a blank and the title
// when the title is not empty, then the body in lines of width residues (0:
// one line; no line at all for an empty body). Returns as writepir.
int writefasta(FILE *out, const entryview *entry, int width);

// Writes records[*index] (the index is read, never changed) as three lines:
// ">ID", the title, and the body bytes 1 to slen - 2 as held (residue codes
// after a mode 1 read) on one line closed by "*". Flushes out, so the entry
// is complete on the stream on return. Returns 1; write errors are not seen.
int pseq(FILE *out, seqentry *records, int *index);

// Skips lines until one begins with ">", reads it whole and returns idclean
// of its first capacity - 1 characters (the rest of the line is thrown
// away), or 0 at the end of input or when reading fails. When that cut the
// identifier short, writes "Identifier truncated: ID" to stderr. A last
// line that the end of input cuts off before its line feed counts too when
// it begins with ">". A capacity below 2 reads nothing and returns 0.
int getid(FILE *in, char *buffer, int capacity);

// Reads one line without its line feed into buffer, in pieces: returns
// characters + 1; capacity when capacity - 1 characters filled the buffer
// (the rest of the line stays in the stream, for the next call); 0 at the
// end of input or when reading fails, also after a last line without a line
// feed, whose characters are then left in buffer, terminated ("" when there
// were none). Capacity 1 stores "" and returns 1; 0 or less returns 0. Every
// other byte, CR included, is stored as read. (gseq reads whole lines.)
int getline(FILE *in, char *buffer, int capacity);

// Cleans an identifier line in place: the text after the first ">", or after
// the first ";" when there is one, cut at its first blank. Returns the stored
// length. capacity is not consulted: the result is never longer than the line.
int idclean(char *buffer, int capacity);

// Reads a body up to "*" (consumed) into buffer as " " + letters + NUL and
// returns its stored length (at least 2). A ">" that begins a line ends the
// body too and stays in the stream (gseq reports such a body as missing its
// "*"). When the buffer fills and anything but "*" follows, writes
// "Sequence Truncated to: CAPACITY" to stderr and returns capacity, leaving
// the rest of the body unread. Returns 0 when the input ends or reading
// fails first, or for a capacity below 2.
int getseq(FILE *in, char *buffer, int capacity);

// As getseq, keeping every character that is not white space; its message
// is "Structure Truncated to: CAPACITY".
int getsec(FILE *in, char *buffer, int capacity);

// Replaces positions 0 to length - 2 of buffer by their sfind codes.
void seqtoi(char *buffer, int length);

// The residue code of the low byte of c (see matrix), 0 to 255.
int sfind(int c);

// The compressed formats this build of seqio decodes, separated by blanks,
// in the order "gzip zstd xz bzip2"; "" when none. Each needs its library at
// build time (ISA-L, libzstd, liblzma, libbz2).
extern const char *const seqdecoders;

// Opens path for reading, or standard input (descriptor 0, not the stdin
// stream) for "-", and returns a stream that gseq and every stdio reader
// read as any other. Compressed data is recognised by its first bytes,
// never by the name, and decoded as it is read: gzip (several members and
// BGZF too), zstd (several frames), xz and bzip2 (several streams each).
// A format recognised but not in seqdecoders is never read as text: the
// first read fails, and seqclose says which library it needs ("gzip input
// needs pirclean built with ISA-L (Debian package libisal-dev)").
// Anything else is read as it is. Nothing is read before the first read.
// Returns null with errno set when path cannot be opened, with EISDIR for a
// directory. A fault in the data, data cut short, or other data after the
// compressed data (zero bytes at the end of gzip data and xz's stream
// padding are allowed) makes the stream's read fail there as a read error
// would: ferror(stream) is set and seqclose says what went wrong. On a
// platform without fopencookie a compressed regular file is refused with
// ENOTSUP and a pipe is read as it is. The stream cannot seek (fseek and
// ftell fail). Close it with seqclose (or fclose, which releases it too);
// descriptor 0 stays open.
// Compressed input (of 64 KiB or more, or from a pipe), and a plain
// regular file of 1 MiB or more when the process may run on at least
// seqreadaheadcpus processors, are read ahead on a second thread of the
// library's own, which seqclose ends (with every signal blocked in it); a
// process that forks keeps the stream usable in the parent only. Smaller
// files are read on the calling thread, where many of them go fastest.
FILE *seqopen(const char *path);

// The processors a process must be able to run on for seqopen to read a
// plain regular file ahead on a second thread: 2 unless set. A program that
// keeps another processor busy at the same time (its output is read by
// another process as it is written) raises it by one: reading ahead then
// only takes processor time from that work.
extern int seqreadaheadcpus;

// Closes a stream of seqopen and releases all it holds. Returns 1 when the
// whole input was read to its end without a fault; else 0 and, when reason
// is not null, points *reason at a short text saying why ("gzip data ends
// early", "gzip data is corrupt", strerror's text for a read error, "the
// input was not read to its end"), held by the library until the next
// seqopen or seqclose. Closing before the end waits for a read of the
// input that is under way.
int seqclose(FILE *in, const char **reason);

#endif
