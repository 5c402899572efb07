// The entry reader's machinery (internal to seqio): the interface of a
// format (its rules and its one read function, called once per entry and
// saying what happened), and the helpers its read calls: whole lines and
// bodies read from a byte source into buffers that grow on demand up to a
// limit, header search and splitting, and the notes of its messages.
//
// What holds: only readentry counts and sends messages; a format's read
// notes what it finds and says how many lines it skipped before an entry
// and how many it read ahead for the next call, so that every line of the
// input ends in exactly one entry, lost entry or span of skipped lines.
//
// Every reader of the library (readentry, and through it gseq, gfasta and
// the line, body and identifier readers of the record routines) goes through these two
// loops: readline for lines and readbody for bodies. Neither keeps state
// between calls: where a read ends, the source's next byte is right behind
// what it used.
//
// A buffer that cannot grow stops the read: the loops return what they
// return on a read error, with the source's error ENOMEM, so that a reader
// returns it as its error (the record routines report it with mcheck,
// naming the part of the entry the reader had not read).
#ifndef SEQIO_READER_H
#define SEQIO_READER_H

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && !defined(SEQIO_PORTABLE_MASKS)
#include <emmintrin.h>
#endif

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
    // The line stored may hold a NUL: false only where the read looked
    // (readshortline, on the way to the line feed), so that the caller
    // need not look again at bytes it has just stored.
    bool maynul;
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

// skipline, also setting *nonblank when the line holds a byte that is not
// white space (for telling what skipped lines held).
bool skipwholeline(QVsource *in, bool *nonblank);

// The next byte without taking it, or -1 at the end of input or on a
// failure.
int peekbyte(QVsource *in);

// How the input stood when no more bytes came: failed or ended.
readend endofinput(const QVsource *in);

// A buffer that could not grow, as the source's failure.
void outofmemory(QVsource *in);

// A format's own buffer could not grow: the read fails with ENOMEM, the
// reader's failure, not the source's (formats return FORMAT_FAILED after
// it, as after a failed read).
inline void formatnomemory(QVreader *reader)
{
    reader->ownerror = ENOMEM;
}

// Whether a format's read must stop: the source failed, or the format's
// own memory ran short.
inline bool readstopped(const QVreader *reader)
{
    return reader->source->error != 0 || reader->ownerror != 0;
}

struct bodyreading;
enum bodyend : int;

// What one call of a format's read gave. Every line of the input ends up
// in exactly one: an entry given out, an entry lost, or lines skipped.
enum formatoutcome {
    FORMAT_ENTRY,   // an entry, in the view
    FORMAT_LOST,    // an entry that is not given out (the view's id names it where it was read)
    FORMAT_SKIPPED, // lines that hold no entry
    FORMAT_END,     // the input ended: no more entries
    FORMAT_FAILED,  // reading failed: the source's error says why, or the read's own (error, or the reader's ownerror) (an entry whose id the view holds is lost)
};

// What skipped lines hold.
enum spancontent {
    SPAN_BLANK,   // white space only
    SPAN_ALLOWED, // the comments or free text the format lets stand there
    SPAN_FOREIGN, // lines the format does not allow there
};

// What a format's read tells the reader besides the outcome. The reader
// clears it before each call.
struct formatread {
    formatoutcome outcome;
    long lost;          // FORMAT_LOST and FORMAT_FAILED: the entries lost, when more than one (an alignment cut off loses all its rows); FORMAT_SKIPPED: 1 when the lines are told as a lost entry
    bool cutoff;        // FORMAT_LOST: the end of input cut the entry off
    // Set by the format before it skips the rest of a body cut at its
    // limit (foreigninbody): the line it stands in was looked at with the
    // body, and the lines after it are body lines, foreign as a body's are
    // (foreignbodyline), up to the first that is.
    bool bodyrest;
    spancontent content; // what skipped lines hold: those of FORMAT_SKIPPED, and those before an entry
    // SPAN_FOREIGN: the first and last line the format does not allow
    // there (0 and 0: every line skipped). readentry tells them, once.
    unsigned long foreignfirst, foreignlast;
    // Where the entry begins, when the format knows (an alignment's row,
    // which began earlier); 0: the reader tells, from linefeedsbefore.
    unsigned long line;
    // Where the entry's first line begins in the data (sourceoffset), set
    // by the format where it finds that line.
    unsigned long long offset;
    unsigned long linefeedsbefore; // line feeds the call took before the entry's first line (lines skipped before it)
    unsigned long heldlines; // lines the call took that begin the next read (a header read ahead)
    int error;               // FORMAT_FAILED of the read's own (ENOMEM for its state): the errno; 0 when the source's error says why
};

// A format's rules: its byte classes and the function that reads one entry,
// in one place per format (pir.cpp, fasta.cpp).
struct QVformatrules {
    const char *label;   // the format's name as messages write it ("GenBank", "Swiss-Prot")
    bool stops[256];     // the bytes a body packer stops at, for the body reader to look at
    char headermark;     // a line that begins with it starts an entry (">")
    char endmark;        // a byte that ends a body, taken ("*"), or 0
    char dropmark;       // a byte of the body that is a stop mark, dropped ("*" in FASTA), or 0
    char commentmark;    // a body line that begins with it is skipped whole (";"), or 0
    bool endsatinput;    // the end of input completes a body (else the body is cut off)
    bool cutofflost;     // a body the end of input cuts off is lost, told as a zero-length sequence (else repaired as a missing end mark)
    bool reportmissing;  // a header that ends a body is reported as a missing end mark
    bool cutwhenstored;  // a full body is cut only when more kept bytes follow (else: unless the end mark follows)
    bool insertcase;     // lower case and "." are an alignment's insertions: keeping gaps keeps its columns only (KEEP_MATCHES)
    bool marksforeign;   // a line skipped between entries that marks another format's record is foreign (else all are allowed)
    // A body line that marks another format's record (linemarks) ends the
    // body, which no end mark would end (FASTA's). The lines that begin
    // the other formats' records hold a digit, "@", "#", "!" or ";": the
    // stops must hold those, for the body reader to look at their lines.
    bool foreigninbody;
    bool gaps[256];      // an alignment's gap bytes besides "-" ("."): kept wherever "-" is, its rows write them as "-"
    bool linesasked;     // every entry names its line (result.line, an alignment's rows): the lines are counted as the bytes go
    // Reads the next entry, or the lines up to it, or finds the end: the
    // outcome in *result. An entry's parts go in the reader's buffers and
    // the view; what the read finds to tell it notes (note), and the reader
    // sends, stamped with the entry's number and line, when the call
    // returns. state is the format's own, kept between calls.
    void (*read)(QVreader *reader, void *state, entryview *view, formatread *result);
    // The bytes of the state the reader keeps for the format (allocated
    // zeroed and aligned for vectors at the first read, released by the
    // reader), 0 for none; and what releases what the state holds, or null.
    size_t statesize;
    void (*endstate)(void *state);
};

// FASTA's rules for the lines after a header: a body up to the next ">"
// line or the end of input, "*" a stop mark dropped, ";" lines skipped.
// FASTA and the alignments written as FASTA (A2M, A3M) start from them.
constexpr QVformatrules fastalikerules()
{
    QVformatrules rules = {};
    for (const unsigned char stop : {'*', '>', ';'})
        rules.stops[stop] = true;
    rules.headermark = '>';
    rules.dropmark = '*';
    rules.commentmark = ';';
    rules.endsatinput = true;
    rules.cutwhenstored = true;
    rules.marksforeign = true;
    rules.foreigninbody = true;
    for (const unsigned char stop : {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '@', '#', '!'})
        rules.stops[stop] = true;
    return rules;
}

// What recognition finds (recognise.cpp): the format, and where the first
// entry reads as another format too (PIR's plain form and FASTA), that
// format and the lines of that entry, the first and the one that closes
// it; other is format where the answer is sure. looked: where the lines
// it looked at end (bytes from the source's next, all in hand).
struct recognition {
    entryformat format;
    entryformat other;
    unsigned long firstline, lastline;
    size_t looked;
};

// QVrecognise's answer with what it weighed.
recognition recogniseinput(QVsource *source, const char *name);

// The rules of each format, indexed by entryformat (a column of the
// format table in formats/formats.cpp).
extern const std::array<const QVformatrules *, ENTRYFORMAT_COUNT> formatrules;
extern const QVformatrules a2mrules, a3mrules;
extern const QVformatrules pirrules, fastarules;
extern const QVformatrules emblrules, swissrules;
extern const QVformatrules fastqrules;
extern const QVformatrules genbankrules;
extern const QVformatrules clustalrules, stockholmrules, msfrules;
// PIR and FASTA as the record routines read them: a PIR body that the end
// of input cuts off is lost; no line between entries is told.
extern const QVformatrules pirrecordrules, fastarecordrules;

// FASTA's read, which A2M and A3M share.
void readfasta(QVreader *reader, void *state, entryview *view, formatread *result);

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
    QVreader *reader; // whose straybytes the bodies count (null: none counted)
};

// Counts a byte no sequence file holds (BODY_STRAY) at `at`, dropped from
// a body, for the reading's reader: the first one's line is the source's
// where at lies among the bytes in hand, else 0 (the entry's first line).
void countstray(QVsource *in, const bodyreading *reading, const char *at);

// Empties a view, once per entry: copied from an empty one, which the
// compiler makes a few vector stores, where assigning entryview{} became a
// string instruction whose start-up cost more than the rest of the call.
inline void clearview(entryview *view)
{
    static constexpr entryview empty{};
    memcpy(view, &empty, sizeof empty);
}

// Whether the n bytes at text hold a NUL: their least byte, 16 at a time,
// the last 16 overlapping those before (a header line's few dozen bytes, per
// entry, where a call of memchr costs more than the look).
inline bool holdsnul(const char *text, size_t n)
{
#if defined(__SSE2__) && !defined(SEQIO_PORTABLE_MASKS)
    if (n >= 16) {
        const char *const last = text + n - 16;
        __m128i least = _mm_loadu_si128(reinterpret_cast<const __m128i *>(last));
        for (const char *at = text; at < last; at += 16)
            least = _mm_min_epu8(least, _mm_loadu_si128(reinterpret_cast<const __m128i *>(at)));
        return _mm_movemask_epi8(_mm_cmpeq_epi8(least, _mm_setzero_si128())) != 0;
    }
#endif
    uint64_t zeros = 0;
    if (n >= 8) {
        for (size_t at = 0;; at += 8) {
            uint64_t word;
            memcpy(&word, text + (at + 8 <= n ? at : n - 8), 8);
            zeros |= (word - 0x0101010101010101ull) & ~word & 0x8080808080808080ull;
            if (at + 8 >= n)
                return zeros != 0;
        }
    }
    for (size_t i = 0; i < n; ++i)
        zeros |= text[i] == '\0';
    return zeros != 0;
}

// Drops the NUL bytes of the length bytes of a header line at text
// (NUL-terminated there) and counts them as bytes no sequence file holds
// (the entry's first line): a NUL would cut the text short. Returns the
// length left.
size_t dropnuls(QVreader *reader, char *text, size_t length);

// Sets up reading bodies of rules keeping keep, for reader (null: stray
// bytes not counted).
void makebodyreading(bodyreading *reading, const QVformatrules *rules, keepset keep, QVreader *reader);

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
    bool nul;                 // its characters hold a NUL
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

// Skips lines up to one that begins with mark, which stays, adding the
// line feeds it takes to *linefeeds. With result (not null), a skipped
// line that marks a record of another format (linemarks) makes the span
// SPAN_FOREIGN, from the first such line to the last line after it that
// is not blank (the lines after a record's first line are that record's).
// Returns false when
// the input ended or failed first. *at (when at is not null) is where the
// line found begins in the data (sourceoffset).
bool seekheaderfar(QVsource *in, char mark, unsigned long *linefeeds, formatread *result = nullptr,
                   unsigned long long *at = nullptr);

// seekheaderfar, with the usual case in line: the mark right here, or
// after the line feed that ended the last body.
inline bool seekheader(QVsource *in, char mark, unsigned long *linefeeds, formatread *result = nullptr,
                       unsigned long long *at = nullptr)
{
    const char *const p = in->next;
    if (in->end - p >= 2) {
        const size_t skip = p[0] == '\n' ? 1 : 0;
        if (p[skip] == mark) {
            in->next = p + skip;
            *linefeeds += skip;
            if (at != nullptr)
                *at = sourceoffset(in);
            return true;
        }
    }
    return seekheaderfar(in, mark, linefeeds, result, at);
}

// Skips lines up to one that begins with mark and reads it whole into
// buffer, adding the line feeds it skipped to *linefeeds (and telling
// foreign lines in result, as seekheader). Returns false when the input
// ended or failed first (line->end says which). A last line that the end
// of input cuts off counts too. *at (when at is not null) is where the
// line begins in the data (sourceoffset).
bool findheader(QVsource *in, char mark, textbuffer *buffer, lineread *line, unsigned long *linefeeds,
                formatread *result = nullptr, unsigned long long *at = nullptr);

// The format whose record the line at the source's next byte begins, as
// recognition tells formats apart (a ">" line: FASTA), or AUTO_ENTRIES
// when it marks none. Takes nothing.
entryformat linemarks(QVsource *in);

// Whether the n bytes of a line at line begin as a line that begins
// another format's record in a body does ("@", "LOCUS", "ID ", a Clustal
// program's name, "# STOCKHOLM", "!!AA_MULTIPLE_ALIGNMENT", ...): whole,
// the n bytes are the whole line, else they may be its first ones only.
bool bodymarkstart(const char *line, size_t n, bool whole);

// Whether the line at the source's next byte marks another format's
// record as a body line does (foreigninbody): a digit, "@", "#" or "!", or
// after its first byte a ";" or ">", comes within its first bodylinelook
// bytes, it begins as such a line does (bodymarkstart), and linemarks
// names a format other than FASTA. Never over a source that cannot look
// ahead (shortlook). Takes nothing.
bool foreignbodyline(QVsource *in);

// How far into a line the byte that has a body line looked at may come (a
// record's first line is short).
inline constexpr size_t bodylinelook = 1024;

// Counts the input's line number line into the foreign lines of result's
// span (SPAN_FOREIGN, from the first such line to the last).
void foreignline(unsigned long line, formatread *result);

// Whether a line's first word (up to a blank or a tab) is the name of a
// program that writes Clustal: "CLUSTAL", "MUSCLE", "PROBCONS",
// "MSAPROBS", "Kalign" or "Biopython" ("MUSCLE_ACTIN" is no such word).
bool clustalprogram(const char *line, size_t length);

// Whether a line is a Clustal alignment's header line, its first word a
// program's name (clustalprogram). Asked of every Clustal row line: most
// are told by their first two bytes here, compared with each name's first
// two at once (a branch or a jump on the first byte alone, a row name's
// first letter, would be guessed wrong row after row).
inline bool clustalheader(const char *line, size_t length)
{
    if (length < 6)
        return false;
    const auto pair = [](char first, char second) {
        return static_cast<unsigned>(static_cast<unsigned char>(first)) << 8 | static_cast<unsigned char>(second);
    };
    const unsigned start = pair(line[0], line[1]);
#if defined(__SSE2__) && !defined(SEQIO_PORTABLE_MASKS)
    const __m128i starts = _mm_setr_epi16(pair('B', 'i'), pair('C', 'L'), pair('K', 'a'), pair('M', 'U'),
                                          pair('M', 'S'), pair('P', 'R'), pair('P', 'R'), pair('P', 'R'));
    const bool named = _mm_movemask_epi8(_mm_cmpeq_epi16(starts, _mm_set1_epi16(static_cast<short>(start)))) != 0;
#else
    const bool named = (start == pair('B', 'i')) | (start == pair('C', 'L')) | (start == pair('K', 'a')) |
                       (start == pair('M', 'U')) | (start == pair('M', 'S')) | (start == pair('P', 'R'));
#endif
    return named && clustalprogram(line, length);
}

// Header lines of a first word and a title (FASTA, FASTQ). The characters
// such a line keeps: maxid + maxtitle.
size_t headerroom(const QVreader *reader);

// Splits the header line that line describes, read into reader->idbuffer
// with room for headerroom characters: the identifier is its first word
// after the mark (blanks and tabs right after the mark skipped), the title
// the rest after the blanks and tabs that follow, of which maxtitle
// characters are kept. Both stay in the identifier buffer, each
// NUL-terminated there. Fills the view's id, title, type ("") and cut
// flags (for notecuts to tell).
void splitheader(QVreader *reader, entryview *view, const lineread *line);

// Whether a protein's description calls it a fragment: the word
// "Fragment" or "Fragments" standing alone ("(Fragment)", "Fab Fragment"),
// as GenBank's DEFINITION and the DE lines of EMBL and UniProtKB say it;
// letters and digits make up words ("Fragment2", "Fragmentation" are not).
bool namesfragment(const char *text, size_t length);

// Sends a message of kind about the entry id (null: none) to the reader's
// sink, its text made as printf makes it, at once (the record routines'
// own messages, a read error).
void report(QVreader *reader, QVmessagekind kind, const char *id, const char *format, ...)
    __attribute__((format(printf, 4, 5)));

// Notes a message of kind about the entry id (null: none) for the reader
// to send when the format's read returns, in the order noted. The formats'
// one way to tell anything.
void note(QVreader *reader, QVmessagekind kind, const char *id, const char *format, ...)
    __attribute__((format(printf, 4, 5)));

// Notes a placed message (see QVmessage): one that names its input and
// its lines, firstline to lastline (0 and 0: the line where its entry
// begins), before its text.
void noteat(QVreader *reader, QVmessagekind kind, const char *id, unsigned long firstline, unsigned long lastline,
            const char *format, ...) __attribute__((format(printf, 6, 7)));

// Notes the cuts the view's idcut and titlecut flags say: "Identifier
// truncated: ID", then "Title truncated: ID".
void notecuts(QVreader *reader, const entryview *view);

// Notes, at the entry, that its body as read is not of the length its
// record declares: "Sequence length N differs from the M declared: ID".
void notelength(QVreader *reader, const entryview *view, size_t declared);

// "Identifier truncated: ID", sent at once (getid).
void reportidcut(QVreader *reader, const char *id);

// The line the source stands on: 1 + the line feeds taken before its next
// byte. Counts the bytes taken since the last count (each byte once).
unsigned long currentline(QVsource *in);

// Reads the body of the entry whose header the view holds, as the rules
// say (the lines up to the next header, an end mark or the end of input),
// notes its cut or repair, and sets the view's body. The outcome:
// FORMAT_ENTRY, FORMAT_LOST (the end of input cut it off: noted) or
// FORMAT_FAILED.
void readlinebody(QVreader *reader, entryview *view, formatread *result);

// Gives a work buffer the capacity asked for, allocating or shrinking it
// where it must (readyforread's rare case). Returns false when memory is
// short (the reader's source then says so).
bool readybuffer(QVreader *reader, textbuffer *buffer, size_t capacity);

// Makes a work buffer of the reader ready for a read of at most limit
// characters (capacity limit + 1, or + 2 for a body's leading blank, as
// room says). Returns false when memory is short (the reader's source then
// says so). A buffer's capacity is 0 until it holds bytes and never 0 once
// readied, so that the usual case, a buffer as the last read left it, is
// one comparison.
inline bool readyforread(QVreader *reader, textbuffer *buffer, size_t limit, size_t room)
{
    const size_t capacity = limit > QV_NOLIMIT - room ? QV_NOLIMIT : limit + room;
    return buffer->capacity == capacity || readybuffer(reader, buffer, capacity);
}

#endif
