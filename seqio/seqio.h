// seqio: sequence entries, read one at a time and written back.
//
// The header has four sections, each opening with what always holds for
// it: the record routines over a FILE * (gseq, getid, pseq, ...), which
// keep the form and behaviour they always had; the byte sources, the
// reader object and its message sink; the writers, their sinks and the
// output file; and the opener (seqopen), a FILE * over a byte source.
// seqio/README.md says where each part lives.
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
// The record routines take what they read from the stream's buffer in bulk
// and leave the stream exactly where reading one character at a time
// would: right behind the line feed, the "*" or the last character used.
// Reading the same stream by other means in between (getc, ungetc, ftell,
// fseek) is safe.
//
// Their messages go to std_err (the default sink's place). A buffer that
// cannot be obtained is reported by mcheck and ends the process (status 1).
//
// They read through one reader of the process, which keeps its work
// buffers from call to call: call them from one thread at a time. Readers
// of the reader section have no such bounds. The libraries have C++
// linkage only (no extern "C").
//
// ---------------------------------------------------------------------------
// The record routines.
#ifndef SEQIO_SEQIO_H
#define SEQIO_SEQIO_H

#include <cstddef>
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


// ---------------------------------------------------------------------------
// Byte sources, the reader object and its message sink.
//
// A byte source (QVsource) is where every reader takes its bytes: the bytes
// from next to end are in hand, and refill brings more. A source is opened
// over a file descriptor (read on a second thread where that pays), over a
// caller's callback, over a caller's FILE *, or over another source that
// holds compressed data (gzip, zstd, xz, bzip2: the decoder is a source
// reading a source). A reader may look ahead without taking anything: at
// least QV_LOOKAHEAD bytes, on pipes too (a FILE * source looks only as far
// as the stream's own buffer).
//
// A reader (QVreader) reads entries of one format from one source into its
// own buffers. Readers are independent: several may be open at once, on one
// thread or on several (each reader on one thread at a time). An entry view
// stays valid until that reader's next read. Failures are values: a failed
// allocation, a read error or a callback's failure stops the reader, which
// reports it through its sink and keeps its errno and reason; nothing here
// ends the process. Messages about entries go to the reader's sink, each
// with the entry's number in its source, whether it was lost, and the
// input line where it begins. Every input line is answered for: read to
// its end, a reader's entrylines + lostlines + skippedlines is the number
// of lines of the input (of the decompressed text, for compressed input).
//
// Who owns what: a source opened with QVsourceopen (and the decoders it
// stacks) is released by QVsourceclose, as are QVsourcefd's, QVsourcecallback's
// and QVsourcefile's own state; a caller's FILE *, its descriptor and
// descriptor 0 are never closed. A reader owns its buffers, released by QVreaderclose,
// and its source when QVreaderopen opened it.

// How far ahead every source can look without taking bytes.
enum { QV_LOOKAHEAD = 64 * 1024 };

// A caller's bytes: writes up to room bytes at into and returns how many
// (above 0), 0 at the end of the data, or -1 on a failure, with *error set
// to an errno value and, where it has one, *reason to a text that lives
// until the next call (else null: strerror's text is used). It runs on the
// thread that reads.
typedef long (*QVreadfunction)(void *context, char *into, size_t room, int *error, const char **reason);

struct QVsource {
    const char *next; // first byte in hand not yet taken
    const char *end;  // one past the last byte in hand
    // Brings more bytes in hand (at least want more than next..end holds,
    // unless the data ends first), keeping the ones in hand; next and end
    // may move. Returns false when no more come: at the end, or on a
    // failure (error set).
    bool (*refill)(QVsource *source, size_t want);
    void (*release)(QVsource *source); // releases the source's own state (QVsourceclose calls it)
    void *context;    // the source's own state
    const char *name; // for messages: a path, "-", or what the caller set
    int error;        // 0, or the errno of the failure that stopped it
    char reason[200]; // why it failed ("gzip data ends early", strerror's text)
    bool ended;       // the data ended cleanly (every byte has come in hand)
    // 0, or the errno of a fault found right after the data ended cleanly
    // (compressed data whose last complete stream other bytes follow): every
    // byte before it is whole and has come (ended is set), and reason says
    // what the fault is. The reader makes it its failure once it has read
    // to the end, so that the entries before the fault are given out first.
    int trailingerror;
    // The lines taken so far, for the readers' line numbers: the line feeds
    // before counted, which the readers bring up to next before the bytes
    // in hand are given up (so each byte is counted once), and whether the
    // last byte counted ends no line. Zero at the start of the data.
    const char *counted;
    unsigned long linefeeds;
    bool midline;
    // The bytes taken before counted, from where the reader's first look
    // began (a byte-order mark it skipped included): with counted, where
    // each byte in hand stands in the data (of the decoded text, for
    // compressed input).
    unsigned long long countedbytes;
    // A place in the bytes in hand that a reader marked (null: none), and,
    // once the count passed it, the line feeds before it: a count made as
    // the bytes are given up finds the mark's line on the way.
    const char *mark;
    unsigned long markline;
    bool markcounted;
    // A regular file can be read again: its descriptor (recountable set)
    // and the file offset of end. Where a reader has no use for the counts
    // as bytes go (countlater), the bytes given up are not counted then:
    // the uncounted bytes before counted are read again from the file when
    // a line is asked for (midline still says how the last byte taken
    // ended), and a mark given up with them is kept as its place in the
    // data (markat, markgivenup).
    bool recountable;
    bool countlater;
    int recountfd;
    unsigned long long endat;
    unsigned long long uncounted;
    unsigned long long markat;
    bool markgivenup;
    // The source cannot bring bytes in hand before those in hand are taken
    // (a caller's FILE *, which shows only its own buffer): readers look no
    // further than what it holds, and do not look at a FASTA body's lines
    // for another format's record.
    bool shortlook;
};

// Opens path ("-": descriptor 0) as a source: compressed data is recognised
// by its first bytes and decoded; a large regular file, and compressed or
// piped data, may be read on a second thread (see QVsourceoptions), which
// QVsourceclose ends at once, even one blocked on a pipe. Returns null with
// errno set when path cannot be opened (EISDIR for a directory) or memory
// is short (ENOMEM).
QVsource *QVsourceopen(const char *path);

// A source over a descriptor that the caller keeps (never closed here), with
// the same recognition of compressed data and the same read-ahead. name is
// used in messages and may be null. Returns null with errno ENOMEM.
QVsource *QVsourcefd(int fd, const char *name);

// How a source over a path or a descriptor reads, given at open. All zero
// is what QVsourceopen and QVsourcefd do.
struct QVsourceoptions {
    // The processors the process must be able to run on for a plain
    // regular file of 1 MiB or more to be read ahead on a second thread:
    // 1 reads every such file ahead, INT_MAX none, 0 (or less) takes
    // seqreadaheadcpus (2 unless a program set it). A caller that keeps
    // another processor busy while it reads (a reader of its output at the
    // other end of a pipe, a thread of its own working on the entries)
    // asks for one more, so that reading ahead only takes processor time
    // where there is some to spare. Compressed input of 64 KiB or more, and
    // compressed input from a pipe, are read ahead whatever this says;
    // smaller files are read on the calling thread, where many of them go
    // fastest.
    int readaheadcpus;
};

// QVsourceopen and QVsourcefd reading as options say (null: all zero).
QVsource *QVsourceopenwith(const char *path, const QVsourceoptions *options);
QVsource *QVsourcefdwith(int fd, const char *name, const QVsourceoptions *options);

// A source over the caller's read function, with the same recognition of
// compressed data, read on the caller's thread. Returns null with errno
// ENOMEM.
QVsource *QVsourcecallback(QVreadfunction read, void *context, const char *name);

// A source over the caller's stream, read in the stream's own buffer (no
// recognition of compressed data: the stream holds what it holds). Between
// two reads the stream stands exactly where reading one character at a time
// would have left it: call QVsourcesync before using the stream in any other
// way. Returns null with errno ENOMEM.
QVsource *QVsourcefile(FILE *in);

// A source over n bytes at bytes, which the caller keeps unchanged until
// the source is closed; they are read as they are (compressed data is not
// recognised). Returns null with errno ENOMEM.
QVsource *QVsourcememory(const char *bytes, size_t n, const char *name);

// Gives the bytes the readers took back to the stream of a FILE * source,
// and takes the stream's position as the source's again (a caller may have
// read from it since); nothing for other sources.
void QVsourcesync(QVsource *source);

// Brings at least want bytes in hand (fewer only when the data ends first)
// and returns how many are in hand. A failure leaves source->error set.
size_t QVsourcelook(QVsource *source, size_t want);

// Copies up to room bytes to into and takes them. Returns how many; 0 at
// the end and -1 on a failure (source->error, source->reason say why).
long QVsourceread(QVsource *source, char *into, size_t room);

// What ends a wait of a wakeable source's read (QVsourcewakeable fills it;
// valid until the source is closed).
struct QVwaker {
    int fd; // the source's wake-up descriptor, or -1: nothing to wake
};

// Makes a read of source that waits on a pipe or a terminal wakeable by
// QVwake, for a caller that must stop a read blocked there from another
// thread. Such a source is read on the thread that reads it (never ahead
// on a thread of its own), and before a read waits, with nothing ready,
// it calls waiting(context) (when waiting is not null) on that thread.
// For a source of QVsourceopen or QVsourcefd, before its first read; for
// a regular file, another source or a later call it does nothing and the
// waker wakes nothing. Returns 1, or 0 with errno set when the wake-up
// descriptor cannot be had.
int QVsourcewakeable(QVsource *source, QVwaker *waker, void (*waiting)(void *context), void *context);

// Ends the wait of a wakeable source's read, from any thread (and from a
// signal handler: it is async-signal-safe); that read and every later one
// fail with ECANCELED, so that the data is not taken as read whole. errno
// is kept.
void QVwake(const QVwaker *waker);

// Releases the source and every source it reads (a caller's descriptor,
// stream and callback context are left to the caller). Returns 1 when all
// of its data was read to its end without a fault; else 0, with why in
// reasontext (200 bytes, when not null): the source's reason, or "the input
// was not read to its end".
int QVsourceclose(QVsource *source, char *reasontext);

// What a message is about.
enum QVmessagekind {
    QV_ID_CUT,         // "Identifier truncated: ID"
    QV_TITLE_CUT,      // "Title truncated: ID"
    QV_BODY_CUT,       // "Sequence Truncated to: N" (or "Structure ...")
    QV_MISSING_STAR,   // "Missing * in entry: ID": repaired
    QV_NO_TITLE,       // "End of file before title found": the entry is lost
    QV_ZERO_LENGTH,    // "Zero length sequence: ID": the entry is lost (the record routines only: a reader repairs such a body)
    QV_READ_ERROR,     // the reason the source could not be read
    QV_ENTRY_CUTOFF,   // "Entry cut off by the end of input: ID": a record without its end, lost
    QV_NO_ENTRIES,     // "no sequence entries found": input that is not empty holds no entry
    QV_MALFORMED,      // a record or alignment row the format's rules cannot read whole; the text says what
    QV_BYTE_ORDER_MARK, // "UTF-8 byte-order mark skipped": the input began with one
    QV_FORMAT_DOUBT,   // "read as PIR; the first entry reads as FASTA too (--from fasta)": the format recognised where the first entry reads both ways
    QV_NOT_SEQUENCE,   // "NUL bytes: not a sequence file ...": input recognised as binary, not read
    QV_STRAY_BYTES,    // "N unexpected bytes dropped from entry: ID": control bytes or bytes above 127 (placed)
    QV_MODELLER_CODE,  // a writer's: "\":\" written as \"_\" in the MODELLER line: ID" (the code field holds no ":")
    QV_SKIPPED_LINES,  // "N lines that are not FORMAT records skipped after entry ID": lines the format does not allow between entries, lost
    QV_LENGTH_DIFFERS, // "Sequence length N differs from the M declared: ID": written as read
    QV_MESSAGEKIND_COUNT
};

// A message about an entry: its kind, the entry's identifier (null where
// there is none yet), the source's name (may be null) and the text the
// program writes, without its line feed. Valid during the sink's call.
// ordinal is the entry's number in its source, counting from 1 every entry
// given out or lost (0 for a message about no entry: a read error, input
// without entries, lines skipped before the first entry); lost says the
// entry is not given out; line is the input line where the entry, or the
// lines skipped, begin (1 for the first; of the decompressed text for
// compressed input; 0 where there is none, as for a read error). A
// placed message is about its lines rather than only its entry: the sinks
// write it after the input's name and its line, or its first and last
// line where lastline is beyond line ("FILE:LINE: TEXT",
// "FILE:FIRST-LAST: TEXT"; see QVmessageplace).
struct QVmessage {
    QVmessagekind kind;
    const char *id;
    const char *source;
    const char *text;
    long ordinal;
    bool lost;
    unsigned long line;
    unsigned long lastline; // the last line of the lines it is about (line where it is about one, 0 where there is none)
    bool placed;
};

// The place a placed message names, as the sinks write it before its text:
// "NAME:LINE" or "NAME:FIRST-LAST" (NAME "standard input" for a source
// named "-" or none), in place (of size bytes, cut to fit). Returns place.
char *QVmessageplace(const QVmessage *message, char *place, size_t size);

typedef void (*QVmessagesink)(void *context, const QVmessage *message);

// The default sink: the text and a line feed on std_err as it is at the
// moment of the message.
void QVstderrsink(void *context, const QVmessage *message);

// What a body keeps: letters; letters and the gap marks "-", "." and "/"
// (alignments and chain breaks); or every character but white space.
enum keepset { KEEP_LETTERS, KEEP_GAPS, KEEP_NONWHITE, KEEPSET_COUNT };

// The entry formats the reader knows, each a set of rules in one file.
// AUTO_ENTRIES is no format: a reader given it recognises the format at its
// first read (QVrecognise) and reads on as that.
enum entryformat {
    PIR_ENTRIES,
    FASTA_ENTRIES,
    FASTQ_ENTRIES,
    GENBANK_ENTRIES,
    EMBL_ENTRIES,
    SWISS_ENTRIES,
    CLUSTAL_ENTRIES,
    STOCKHOLM_ENTRIES,
    A2M_ENTRIES,
    A3M_ENTRIES,
    MSF_ENTRIES,
    ENTRYFORMAT_COUNT,
    AUTO_ENTRIES = ENTRYFORMAT_COUNT,
};

// The name of a format as the command line and the Python module write it
// ("pir", "fasta", ...: the format table's, "auto" for AUTO_ENTRIES), or
// null for a value that is none.
const char *QVformatname(entryformat format);

// The format named name (one of QVformatname's). Returns 1, or 0 when
// name is none of them.
int QVformatnamed(const char *name, entryformat *format);

// Every name QVformatnamed takes, separated by blanks, "auto" first.
extern const char *const QVformatnames;

// The format of the entries a source holds, told by its content without
// taking any of it: the first line within the first QV_LOOKAHEAD bytes that
// marks a format, past what a format lets stand before its first record.
// name (may be null) serves only A2M and A3M, which look like FASTA: a name
// ending in ".a2m" or ".a3m" (after a compression suffix) says which. Input
// that shows no format's mark is PIR.
entryformat QVrecognise(QVsource *source, const char *name);

// No limit, for any of the reader's limits.
inline constexpr size_t QV_NOLIMIT = static_cast<size_t>(-1);

// A buffer a reader fills: size bytes at bytes, which grows by doubling up
// to capacity bytes (the NUL included).
struct textbuffer {
    char *bytes;
    size_t size;
    size_t capacity;
};

// An entry as a reader holds it: views into the reader's own buffers, valid
// until that reader's next read. Each text is NUL-terminated; its length
// counts what was stored (a NUL of a header line is dropped, and told as a
// byte no sequence file holds; one may stand in a title of an alignment's
// header as read). body[-1] is a blank, so residues are numbered from 1 as in a
// record.
struct entryview {
    const char *id;
    size_t idlength;
    const char *title;
    size_t titlelength;
    const char *body;
    size_t bodylength;
    // FASTQ: the quality, one byte for each residue of body (a residue
    // left out takes its quality byte with it); null for the other
    // formats, and where the reader skips qualities.
    const char *qual;
    size_t quallength;
    char type[3];   // the type code of a ">XX;" identifier line ("P1", "DL", ...), or ""
    size_t dropped; // body characters left out that are not white space
    bool idcut, titlecut, bodycut, missingstar; // what was reported
    unsigned long line; // the input line where the entry begins (1 for the first)
    // Where the entry's first line begins: the bytes of the data before it
    // (of the decoded text, for compressed input), counted from where the
    // reader's first look began. 0 for an alignment's row, which has no
    // bytes of its own.
    unsigned long long offset;
};

// What a reader counts over its entries.
struct QVreadercounts {
    long entries;   // entries returned
    long residues;  // residues returned
    long dropped;   // body characters left out that are not white space
    long truncated; // entries returned with an identifier, title or body cut
    long repaired;  // entries returned whose body lacked its "*"
    long lost;      // entries the end of the input cut off, or a fault of the data lost
    long messages;  // messages about entries sent to the sink (read errors and input without entries not counted)
    // Where the input lines went, each line to one: into entries given out,
    // entries lost (and the lines a failure stopped in), or lines that hold
    // no entry, skipped. Read to its end, they add up to the input's lines.
    long entrylines, lostlines, skippedlines;
};

struct bodyreading;   // how bodies are read (internal)
struct QVformatrules; // a format's rules and read function (internal)

// A reader. Set it up with QVreaderinit (or QVreaderopen), change the
// public fields before the first read if need be, read with readentry and
// release with QVreaderclose. Fields below "state" are the reader's own.
struct QVreader {
    QVsource *source;
    entryformat format;
    keepset keep;
    // Characters kept of an identifier line (">" included; a FASTA header
    // keeps maxid + maxtitle), of a title line, and residues of a body;
    // QV_NOLIMIT for none, the default.
    size_t maxid, maxtitle, maxlength;
    QVmessagesink sink; // QVstderrsink unless set
    void *sinkcontext;
    bool skipquality;   // FASTQ: leave the qualities out of the views (less to copy where none is written)
    // Give each entry its input line in view->line (the default). Off, an
    // entry with nothing to tell has line 0 and costs no count of its
    // lines (QVreaderentryline finds it); messages, lost entries, skipped
    // lines and the counts stay exact.
    bool entrylines;
    // Keep the counts of lines (entrylines, lostlines, skippedlines; the
    // default). Off, with entrylines off too, a regular file's lines are
    // counted only when a message, a lost entry or a span of skipped lines
    // asks for a line (read again from the file): the three counts are not
    // kept, while every line a message or QVreaderentryline gives stays
    // exact.
    bool linecounts;
    // state
    bool ownssource;
    const QVformatrules *rules;  // the format's rules, taken at the first read (the record routines set their own)
    struct bodyreading *reading; // the body rules in use, made at the first read
    void *formatstate;           // what the format keeps between entries, or null
    textbuffer idbuffer, titlebuffer, bodybuffer;
    textbuffer notes;            // the messages a format's read noted, sent when it returns
    // The identifier of the last entry given out or lost, for lines skipped
    // after it (null: told by its number instead). It stays where the entry
    // was read when that is idbuffer, which then trades places with lastid
    // (the next entry is read into the other buffer); else it is copied
    // into lastid.
    textbuffer lastid;
    const char *lastname;
    QVreadercounts counts;
    long ordinal;                // entries given out or lost so far
    unsigned long lastline;      // the last input line that an entry, a lost entry or skipped lines took
    // Without entrylines: entries given out since lastline was last made
    // exact (their lines not yet counted as entry lines), the lines they
    // skipped before them (counted already), and how the last one began.
    bool linesbehind;
    bool heldahead; // the last read that was counted read lines ahead for the next: it starts before its mark
    long skippedbehind;
    bool entrymidline;
    unsigned long entrylinefeeds;
    unsigned long entryline; // the line of the last entry given out, where it was found (else 0)
    // Bytes no sequence file holds (a control byte other than white
    // space, a byte above 127) that the entry being read dropped, and the
    // input line of the first (0: the entry's first line): told once per
    // entry.
    size_t straybytes;
    unsigned long strayline;
    // The last body read was cut at its limit: the lines up to the next
    // header are the rest of it, skipped, not text between entries.
    bool restofbody;
    bool looked;     // the first read has looked at the input
    bool blank;      // what the first read looked at is all of the input, and white space only
    bool noentries;  // the input ended without an entry and is not blank, or holds NUL bytes: told through the sink
    // What the first look found, told with the first entry (or at the end
    // of input that holds none): a UTF-8 byte-order mark it skipped, and
    // where the first entry reads as another format too, that format and
    // the entry's lines.
    bool markskipped;
    bool doubtful;
    bool recognised; // the format was recognised from the input, not named
    entryformat otherformat;
    unsigned long doubtfirst, doubtlast;
    bool lost;   // the last read ended inside an entry, which is lost
    bool failed; // the reader stopped on a failure: error and reason say why
    int error;   // errno of the failure (ENOMEM, a read error, a callback's)
    char reason[200];
    // A failure of the reader's own, not its source's (ENOMEM: a format's
    // buffer or state could not grow), or 0: the source stays as it was,
    // and QVreaderclose's verdict says it.
    int ownerror;
};

// Sets up reader to read format from source (which stays the caller's),
// keeping keep of each body, with the default limits and sink.
void QVreaderinit(QVreader *reader, QVsource *source, entryformat format, keepset keep);

// QVreaderinit over QVsourceopen(path), which the reader then owns. Returns
// 1, or 0 with errno set (and nothing to release) when path cannot be
// opened.
int QVreaderopen(QVreader *reader, const char *path, entryformat format, keepset keep);

// QVreaderopen over QVsourceopenwith(path, options) (null: all zero).
int QVreaderopenwith(QVreader *reader, const char *path, entryformat format, keepset keep,
                     const QVsourceoptions *options);

// Reads the next entry. Returns 1 with *view filled; 0 when no entry
// follows: at the end of the data (reader->lost says whether it ended
// inside an entry), or after a failure (reader->failed, with error and
// reason, reported through the sink as QV_READ_ERROR). Every message about
// the entry goes to the sink as its part is read. A reader of AUTO_ENTRIES
// recognises the format at its first read (reader->format then says which).
// Input that ends without a single entry and is not all white space is told
// as QV_NO_ENTRIES (reader->noentries). A PIR body that the end of input
// cuts off before its "*" is returned and told as a missing "*", as one that
// the next ">" line ends. The view's type is the entry's type code: the one
// its input names, else "P1".
int readentry(QVreader *reader, entryview *view);

// The input line where the entry readentry last gave out begins (its
// view->line, found now where entrylines is off), until the next read; 0
// when there is none.
unsigned long QVreaderentryline(QVreader *reader);

// Releases the reader's buffers and the source it owns. Returns 1 when the
// data was read to its end without a fault (the whole source for an owned
// one); else 0 with reasontext (200 bytes, when not null) saying why.
int QVreaderclose(QVreader *reader, char *reasontext);

// ---------------------------------------------------------------------------
// Writers: an entry written in PIR or FASTA form into a byte sink, under
// one options struct that holds every per-entry output rule; and the output
// file that a run writes whole or not at all.

// Where a writer writes: a caller's function that takes n bytes and returns
// true, or false with *error set to an errno value (the writer then stops
// and returns that error).
typedef bool (*QVwritefunction)(void *context, const char *bytes, size_t n, int *error);

struct QVsink {
    QVwritefunction write;
    void *context;
    int error; // 0, or the errno of the first failed write
    // Where a writer may put bytes straight into the sink's own buffer: the
    // room there (null when none), and how to say that n bytes were put.
    // Null for a function's sink; a stream's sink has them where the C
    // library lets it.
    char *(*room)(void *context, size_t *size);
    void (*put)(void *context, size_t n);
};

// A sink over a stream: bytes go into the stream's buffer as putc_unlocked
// puts one; a write error is seen by ferror (errno EIO where the stream's
// own errno is lost), and a stream whose error flag is set takes nothing
// more.
void QVsinkfile(QVsink *sink, FILE *out);

// A sink over the caller's function.
void QVsinkfunction(QVsink *sink, QVwritefunction write, void *context);

enum outputformat { PIR_OUTPUT, FASTA_OUTPUT, FASTQ_OUTPUT, OUTPUTFORMAT_COUNT };

// The name of an output format as the command line and the Python module
// write it ("pir", "fasta", "fastq": the writers' table's), or null for a value that
// is none.
const char *QVoutputname(outputformat format);

// The output format named name (one of QVoutputname's). Returns 1, or 0
// when name is none of them.
int QVoutputnamed(const char *name, outputformat *format);

// How entries are written. All zero but width -1: PIR as the program
// writes it by default.
struct QVwriteoptions {
    outputformat format;
    int width;        // residues per line; 0 one line, -1 the format's default (PIR 0, FASTA 60; FASTQ always one line)
    bool keeptype;    // PIR: the entry's ">XX;" type code instead of P1 (P1 when it has none)
    const char *type; // PIR: this two-character type code for every entry, or null
    bool modeller;    // "sequence:ID:::::::0.00: 0.00" as the title, unless it is a MODELLER line
    char quality;     // FASTQ: the quality byte of every residue of an entry without a quality, or 0 for none
    // Where a writer tells what it wrote otherwise than the entry holds it
    // (a ":" of the identifier written as "_" in a MODELLER line, whose
    // fields ":" separates), once per entry: the message names the entry
    // and, where the view has one, its input line (placed; the source is
    // null, for the sink to name). Null: QVstderrsink.
    QVmessagesink sink;
    void *sinkcontext;
};

// Whether title is a MODELLER line: it begins with "sequence:" or with
// "structure", "structureX", "structureN" or "structureM" and ":".
bool ismodellerline(const char *title);

// Writes entry as options say. Returns 1, or 0 when the sink failed
// (sink->error says why; what the sink took of the entry stays written).
// A sink that failed before is not written again; a format that is no
// outputformat writes nothing and sets sink->error to EINVAL, and so does
// FASTQ output of an entry without a quality of its body's length when
// options->quality is 0 (callers tell such an entry by name before).
int QVwriteentry(QVsink *sink, const QVwriteoptions *options, const entryview *entry);

// An output file written whole or not at all where the path allows it,
// into whatever stands there. QVoutputopen alone decides how a path is
// written:
// - absent, or a regular file of one link: the bytes go to a new file
//   beside it (without a name until the commit, where the system makes
//   such files and PIRCLEAN_OUTPUT_NAMED=1 is not in the environment:
//   nothing is left of it whatever ends the process), which
//   QVoutputcommit puts in its place once everything is written (keeping the old file's permission bits, and its owner and
//   group where the process may set them) and QVoutputabandon removes, so
//   that a failed run leaves neither a half-written file under the name
//   asked for nor a temporary file;
// - a symbolic link: followed; the file it names is written as above and
//   the link stays;
// - a regular file with other hard links, or in a folder that takes no new
//   file: the bytes go to a file without a name, copied into the file in
//   place by QVoutputcommit (the links stay; a commit that fails part way
//   leaves it holding part of the output);
// - a device, FIFO or socket: written in place from the start;
// - a folder: refused (EISDIR).
struct QVoutput {
    const char *path; // the file asked for: the caller's text, kept until commit or abandon
    char *temporary;  // the new file beside the target until commit (the output's own), or null
    int fd;           // where to write, or -1 once closed (a caller that closed it, as fclose does, sets -1)
    int staged;       // the file without a name that commit copies in place, or -1
    int inplace;      // the target, open since QVoutputopen, that commit writes in place, or -1
    char *target;     // the file a symbolic link at path names (the output's own), or null: path itself
    bool partial;     // a commit in place failed after it began: the target holds part of the output
    int unnamed;      // the output's own descriptor of a new file that has no name until the commit, or -1
};

// Opens path for writing as above; nothing is read of the caller's input
// before it, so that a path that cannot be written fails first. A new
// file is path, ".", six random hexadecimal digits (the name cut short
// where the suffix would make it too long), made as open(2) makes one
// (0666 less the umask; 0600 until it takes the old file's bits),
// close-on-exec. Returns 1, or 0 with errno set (EISDIR for a folder, the
// folder's or the file's, ENOMEM) and nothing to release.
int QVoutputopen(QVoutput *output, const char *path);

// Closes fd (unless it is -1) and puts what was written in the target's
// place: renames the new file over it, or copies the staged bytes into it.
// Returns 1; or 0 with errno set when the close, the rename or the copy
// failed, a new file then removed and the target left as it was unless
// partial says otherwise.
int QVoutputcommit(QVoutput *output);

// Closes fd (unless it is -1) and removes the temporary file; the target
// is left as it was (a device, FIFO or socket keeps what it took). errno
// is kept.
void QVoutputabandon(QVoutput *output);

// Removes the temporary file and nothing else (the record stays as it is):
// async-signal-safe, for a signal handler or an exit function of a process
// that ends before commit or abandon. errno is kept.
void QVoutputremove(const QVoutput *output);

// ---------------------------------------------------------------------------
// The opener: a FILE * over a byte source, for the record routines and
// every stdio reader.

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

// The compressed format whose magic number the n bytes at bytes begin with
// ("gzip", "zstd", "xz", "bzip2", whether or not this build decodes it),
// or null when they begin with none.
const char *QVcompressionname(const void *bytes, size_t n);

// The processors a process must be able to run on for seqopen to read a
// plain regular file ahead on a second thread: 2 unless set. It is the
// default of every opener whose QVsourceoptions leave readaheadcpus 0 (or
// give none); a caller of those openers passes its own choice at open
// instead (see QVsourceoptions), and a program that reads through seqopen
// and keeps another processor busy at the same time sets it one higher
// before it opens.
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
