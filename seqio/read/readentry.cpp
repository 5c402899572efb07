// The entry reader: a reader object over a byte source, reading entries of
// its format with that format's read function into its own buffers. The
// one place that counts what became of the input (entries, residues, cuts,
// repairs, losses, the lines each took) and tells its sink.
#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "qvutil/qvutil.h"
#include "seqio/read/reader.h"

// A work buffer at its first use; it doubles from there.
static const size_t firstsize = 256;

char *QVmessageplace(const QVmessage *message, char *place, size_t size)
{
    const char *name = message->source == nullptr || strcmp(message->source, "-") == 0 ? "standard input" : message->source;
    if (message->lastline > message->line)
        snprintf(place, size, "%s:%lu-%lu", name, message->line, message->lastline);
    else
        snprintf(place, size, "%s:%lu", name, message->line);
    return place;
}

void QVstderrsink(void *, const QVmessage *message)
{
    if (message->kind == QV_READ_ERROR) {
        fprintf(std_err, "Error reading input: %s\n", message->text);
    } else if (message->placed) {
        char place[300];
        fprintf(std_err, "%s: %s\n", QVmessageplace(message, place, sizeof place), message->text);
    } else {
        fprintf(std_err, "%s\n", message->text);
    }
}

// The text printf makes of format and its arguments: in text (of size
// bytes) when it fits, else in a block of its own that *whole holds
// (null when memory is short: the text is then cut to size).
static const char *maketext(char *text, size_t size, char **whole, const char *format, va_list arguments)
{
    va_list again;
    va_copy(again, arguments);
    const int length = vsnprintf(text, size, format, arguments);
    *whole = nullptr;
    // An identifier longer than the text's room is told whole.
    if (length >= static_cast<int>(size)) {
        *whole = static_cast<char *>(malloc(static_cast<size_t>(length) + 1));
        if (*whole != nullptr)
            vsnprintf(*whole, static_cast<size_t>(length) + 1, format, again);
    }
    va_end(again);
    return *whole != nullptr ? *whole : text;
}

// Where a message stands among the entries: its number, whether it is
// lost, its line; for a placed message, the lines it is about (0: the
// line of its entry).
struct messageplace {
    long ordinal;
    bool lost;
    unsigned long line;
    bool placed = false;
    unsigned long firstline = 0, lastline = 0;
};

static void send(QVreader *reader, QVmessagekind kind, const char *id, const char *text, messageplace place)
{
    const unsigned long line = place.placed && place.firstline != 0 ? place.firstline : place.line;
    const unsigned long lastline = place.placed && place.lastline > line ? place.lastline : line;
    const QVmessage message = {kind,          id,         reader->source != nullptr ? reader->source->name : nullptr,
                               text,          place.ordinal, place.lost,
                               line,          lastline,   place.placed};
    if (kind != QV_READ_ERROR && kind != QV_NO_ENTRIES)
        reader->counts.messages += 1;
    reader->sink(reader->sinkcontext, &message);
}

// Sends a message whose text printf makes of format and arguments, at
// place.
static void sendmade(QVreader *reader, QVmessagekind kind, const char *id, messageplace place, const char *format,
                     va_list arguments)
{
    char text[600];
    char *whole;
    const char *made = maketext(text, sizeof text, &whole, format, arguments);
    send(reader, kind, id, made, place);
    free(whole);
}

void report(QVreader *reader, QVmessagekind kind, const char *id, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    sendmade(reader, kind, id, messageplace{0, false, 0}, format, arguments);
    va_end(arguments);
}

void reportidcut(QVreader *reader, const char *id)
{
    report(reader, QV_ID_CUT, id, "Identifier truncated: %s", id);
}

// A noted message, as the notes buffer holds it: its kind, whether it
// names an entry, whether it is placed and its lines, and then the
// identifier (when it names one) and the text, each NUL-terminated.
struct noteheader {
    QVmessagekind kind;
    bool hasid;
    bool placed;
    unsigned long firstline, lastline;
};

// Puts n bytes behind what the notes hold. Returns false when memory is
// short.
static bool putnote(QVreader *reader, size_t *used, const void *bytes, size_t n)
{
    textbuffer *notes = &reader->notes;
    while (notes->size - *used < n) {
        const size_t size = notes->size == 0 ? firstsize : 2 * notes->size;
        char *grown = static_cast<char *>(realloc(notes->bytes, size));
        if (grown == nullptr)
            return false;
        notes->bytes = grown;
        notes->size = size;
    }
    memcpy(notes->bytes + *used, bytes, n);
    *used += n;
    return true;
}

static void keepnote(QVreader *reader, const noteheader &header, const char *id, const char *made)
{
    // The notes' length is kept in the buffer's capacity field: the notes
    // have no limit of their own.
    size_t used = reader->notes.capacity;
    const bool kept = putnote(reader, &used, &header, sizeof header) &&
                      (id == nullptr || putnote(reader, &used, id, strlen(id) + 1)) &&
                      putnote(reader, &used, made, strlen(made) + 1);
    if (kept)
        reader->notes.capacity = used;
    else // told at once rather than not at all
        send(reader, header.kind, id, made,
             messageplace{reader->ordinal + 1, false, 0, header.placed, header.firstline, header.lastline});
}

// Notes a message whose text printf makes of format and arguments.
static void notemade(QVreader *reader, const noteheader &header, const char *id, const char *format,
                     va_list arguments)
{
    char text[600];
    char *whole;
    const char *made = maketext(text, sizeof text, &whole, format, arguments);
    keepnote(reader, header, id, made);
    free(whole);
}

void note(QVreader *reader, QVmessagekind kind, const char *id, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    notemade(reader, noteheader{kind, id != nullptr, false, 0, 0}, id, format, arguments);
    va_end(arguments);
}

void noteat(QVreader *reader, QVmessagekind kind, const char *id, unsigned long firstline, unsigned long lastline,
            const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    notemade(reader, noteheader{kind, id != nullptr, true, firstline, lastline}, id, format, arguments);
    va_end(arguments);
}

void notecuts(QVreader *reader, const entryview *view)
{
    if (view->idcut)
        note(reader, QV_ID_CUT, view->id, "Identifier truncated: %s", view->id);
    if (view->titlecut)
        note(reader, QV_TITLE_CUT, view->id, "Title truncated: %s", view->id);
}

void notelength(QVreader *reader, const entryview *view, size_t declared)
{
    noteat(reader, QV_LENGTH_DIFFERS, view->id, 0, 0, "Sequence length %zu differs from the %zu declared: %s",
           view->bodylength, declared, view->id);
}

// Sends what the format's read noted, at place, in the order noted.
static void sendnotes(QVreader *reader, messageplace place)
{
    if (reader->notes.capacity == 0)
        return; // the usual case: nothing noted
    const char *at = reader->notes.bytes;
    const char *end = at + reader->notes.capacity;
    while (at < end) {
        noteheader header;
        memcpy(&header, at, sizeof header);
        at += sizeof header;
        const char *id = nullptr;
        if (header.hasid) {
            id = at;
            at += strlen(at) + 1;
        }
        const char *text = at;
        at += strlen(at) + 1;
        messageplace placed = place;
        placed.placed = header.placed;
        placed.firstline = header.firstline;
        placed.lastline = header.lastline;
        send(reader, header.kind, id, text, placed);
    }
    reader->notes.capacity = 0;
}

unsigned long currentline(QVsource *in)
{
    countlines(in);
    return in->linefeeds + 1;
}

// The last line that the bytes taken so far reach into.
static unsigned long lasttakenline(QVsource *in)
{
    countlines(in);
    return in->linefeeds + (in->midline ? 1 : 0);
}

// The line feeds before the source's mark.
static unsigned long markedline(QVsource *in)
{
    // Bytes given up uncounted are counted first (the mark's among them,
    // or after them).
    if (in->uncounted > 0)
        countlines(in);
    if (in->markcounted || in->mark == nullptr)
        return in->markline;
    if (in->counted == nullptr || in->mark < in->counted)
        return in->linefeeds;
    return in->linefeeds + countlinefeeds(in->counted, static_cast<size_t>(in->mark - in->counted));
}

unsigned long QVreaderentryline(QVreader *reader)
{
    if (reader->entryline != 0 || !reader->linesbehind || reader->source == nullptr)
        return reader->entryline;
    // As readentry finds where an entry begins.
    QVsource *in = reader->source;
    const unsigned long m = reader->entrymidline ? 1 : 0;
    const unsigned long first = markedline(in) + m + 1;
    if (reader->entrylinefeeds > m)
        return first + reader->entrylinefeeds - m;
    if (reader->entrymidline && reader->entrylinefeeds == 0 && first > 1)
        return first - 1;
    return first;
}

bool readybuffer(QVreader *reader, textbuffer *buffer, size_t capacity)
{
    if (buffer->bytes == nullptr || buffer->size > capacity) {
        const size_t size = buffer->bytes == nullptr && capacity > firstsize ? firstsize : capacity;
        char *sized = static_cast<char *>(realloc(buffer->bytes, size));
        if (sized == nullptr) {
            outofmemory(reader->source);
            return false;
        }
        buffer->bytes = sized;
        buffer->size = size;
    }
    buffer->capacity = capacity;
    return true;
}

void QVreaderinit(QVreader *reader, QVsource *source, entryformat format, keepset keep)
{
    *reader = QVreader{};
    reader->source = source;
    reader->format = format;
    reader->keep = keep;
    reader->maxid = QV_NOLIMIT;
    reader->maxtitle = QV_NOLIMIT;
    reader->maxlength = QV_NOLIMIT;
    reader->sink = QVstderrsink;
    reader->entrylines = true;
    reader->linecounts = true;
}

int QVreaderopenwith(QVreader *reader, const char *path, entryformat format, keepset keep,
                     const QVsourceoptions *options)
{
    QVsource *source = QVsourceopenwith(path, options);
    if (source == nullptr)
        return 0;
    QVreaderinit(reader, source, format, keep);
    reader->ownssource = true;
    return 1;
}

int QVreaderopen(QVreader *reader, const char *path, entryformat format, keepset keep)
{
    return QVreaderopenwith(reader, path, format, keep, nullptr);
}

// The reader stops on a failure, its read's own (error not 0) or its
// source's: every later read returns 0.
static void readerfails(QVreader *reader, int error)
{
    QVsource *in = reader->source;
    reader->failed = true;
    if (error != 0)
        reader->ownerror = error;
    reader->error = error != 0 ? error : in->error;
    snprintf(reader->reason, sizeof reader->reason, "%s", error != 0 ? strerror(error) : in->reason);
    // A stream's failure stays on the stream, as with any stdio reader.
    if (error != 0 || !QVsourceisfile(in))
        report(reader, QV_READ_ERROR, nullptr, "%s", reader->reason);
}

void readlinebody(QVreader *reader, entryview *view, formatread *result)
{
    result->outcome = FORMAT_FAILED;
    const bodyreading *reading = reader->reading;
    const QVformatrules *rules = reading->rules;
    textbuffer *body = &reader->bodybuffer;
    if (!readyforread(reader, body, reader->maxlength, 2))
        return;
    bodyend end;
    size_t slen = readbody(reader->source, body, reading, &end, &view->dropped);
    // A body that the end of input cuts off before its end mark: lost where
    // the rules say so (the record routines' PIR, a structure body with no
    // message of its own), else repaired as one that the next header ends.
    const bool cutoff = slen > 0 && end == BODY_INPUT_ENDED && !rules->endsatinput;
    if (cutoff && rules->cutofflost)
        slen = 0;
    if (slen == 0) {
        if (end == BODY_READ_FAILED)
            return;
        if (end == BODY_INPUT_ENDED && reader->keep != KEEP_NONWHITE)
            note(reader, QV_ZERO_LENGTH, view->id, "Zero length sequence: %s", view->id);
        result->outcome = FORMAT_LOST;
        result->cutoff = true;
        return;
    }
    if (end == BODY_FULL)
        note(reader, QV_BODY_CUT, view->id, "%s Truncated to: %zu", reading->name, body->capacity);
    view->missingstar = (end == BODY_NEXT_ENTRY || cutoff) && rules->reportmissing;
    if (view->missingstar)
        note(reader, QV_MISSING_STAR, view->id, "Missing * in entry: %s", view->id);
    view->body = body->bytes + 1;
    view->bodylength = slen - 2;
    view->bodycut = end == BODY_FULL;
    reader->restofbody = view->bodycut;
    result->outcome = FORMAT_ENTRY;
}

// Whether the input is all white space. It looks at no more than it must:
// a byte that is not white space answers at once (a terminal or a slow
// pipe is not kept waiting); white space is looked past up to
// QV_LOOKAHEAD bytes, and input longer than that is not blank.
static bool blankinput(QVsource *in)
{
    size_t seen = 0;
    for (;;) {
        const size_t n = static_cast<size_t>(in->end - in->next);
        for (const char *p = in->next + seen; p < in->end; ++p)
            if (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\r' && *p != '\f' && *p != '\v')
                return false;
        seen = n;
        if (n >= QV_LOOKAHEAD || QVsourcelook(in, n + 1) <= n)
            return n < QV_LOOKAHEAD && in->error == 0 && in->ended;
    }
}

// Takes a UTF-8 byte-order mark at the start of the input. It looks no
// further than the bytes that match one.
static bool skipbyteordermark(QVsource *in)
{
    static const char mark[] = "\xEF\xBB\xBF";
    for (size_t i = 0; i < 3; ++i) {
        if (static_cast<size_t>(in->end - in->next) <= i && QVsourcelook(in, i + 1) <= i)
            return false;
        if (in->next[i] != mark[i])
            return false;
    }
    in->next += 3;
    return true;
}

// Where the first NUL byte lies in the first n bytes (those recognition
// looked at: the same however the source hands them over, and no wait on
// a pipe for more), or null. No sequence file holds one.
static const char *firstnul(const QVsource *in, size_t n)
{
    const size_t inhand = static_cast<size_t>(in->end - in->next);
    return static_cast<const char *>(memchr(in->next, '\0', std::min(inhand, n)));
}

// The name of a format as the messages write it: its name in capitals.
static void formatword(entryformat format, char *word, size_t size)
{
    const char *name = QVformatname(format);
    size_t i = 0;
    for (; name != nullptr && name[i] != '\0' && i + 1 < size; ++i)
        word[i] = static_cast<char>(name[i] >= 'a' && name[i] <= 'z' ? name[i] - 'a' + 'A' : name[i]);
    word[i] = '\0';
}

// Tells what the first look found, with the first entry (id) or at the
// end of input without one, at place.
// The byte-order mark skipped, told once, before anything said of a later
// line.
static void tellmark(QVreader *reader, const char *id, messageplace place)
{
    if (reader->markskipped) {
        place.placed = true;
        place.firstline = place.lastline = 1;
        send(reader, QV_BYTE_ORDER_MARK, id, "UTF-8 byte-order mark skipped", place);
        reader->markskipped = false;
    }
}

static void tellfirstlook(QVreader *reader, const char *id, messageplace place)
{
    place.placed = true;
    tellmark(reader, id, place);
    if (reader->doubtful) {
        char chosen[16], other[16], text[100];
        formatword(reader->format, chosen, sizeof chosen);
        formatword(reader->otherformat, other, sizeof other);
        snprintf(text, sizeof text, "read as %s; the first entry reads as %s too (--from %s)", chosen, other,
                 QVformatname(reader->otherformat));
        place.firstline = reader->doubtfirst;
        place.lastline = reader->doubtlast;
        send(reader, QV_FORMAT_DOUBT, id, text, place);
        reader->doubtful = false;
    }
}

// Input that holds a NUL byte, told at the byte's line and not read: no
// entry comes of it.
static void refusebinary(QVreader *reader, unsigned long line)
{
    tellfirstlook(reader, nullptr, messageplace{0, false, line});
    send(reader, QV_NOT_SEQUENCE, nullptr,
         "NUL bytes: binary data, not a sequence file (--from names the format to read it as one)",
         messageplace{0, false, line, true, line, line});
    reader->noentries = true;
}

// Whether the lines of the input end in CR alone (classic Mac OS files):
// its first QV_LOOKAHEAD bytes hold a CR and no line feed. It looks no
// further than it must: a line feed answers at once.
static bool crlineends(QVsource *in)
{
    size_t seen = 0;
    bool cr = false;
    for (;;) {
        const size_t n = std::min(static_cast<size_t>(in->end - in->next), static_cast<size_t>(QV_LOOKAHEAD));
        if (n > seen) {
            if (memchr(in->next + seen, '\n', n - seen) != nullptr)
                return false;
            cr = cr || memchr(in->next + seen, '\r', n - seen) != nullptr;
        }
        seen = n;
        if (n >= QV_LOOKAHEAD || QVsourcelook(in, n + 1) <= n)
            return cr && in->error == 0;
    }
}

// The first read of a reader: a byte-order mark skipped, the line end
// (CR where the input's lines end in CR alone), the format recognised
// where it was asked for (binary input refused), and whether the input is
// blank. The lines are counted from here.
static bool firstlook(QVreader *reader)
{
    reader->looked = true;
    QVsource *in = reader->source;
    reader->markskipped = skipbyteordermark(in);
    // The lines are counted from after the mark (a mark alone is no line),
    // in the bytes the source hands over once it ends lines at CR (a
    // memory source then hands over a copy).
    in->counted = in->next;
    in->countedbytes = reader->markskipped ? 3 : 0;
    in->midline = false;
    in->countlater = false;
    in->uncounted = 0;
    in->markgivenup = false;
    if (crlineends(in) && !endlinesatcr(in) && in->error == 0 && !QVsourceisfile(in))
        outofmemory(in);
    in->counted = in->next;
    if (reader->format == AUTO_ENTRIES) {
        const recognition found = recogniseinput(in, in->name);
        const char *nul = in->error == 0 ? firstnul(in, found.looked) : nullptr;
        if (nul != nullptr) {
            // The format stays AUTO_ENTRIES: nothing more is read.
            refusebinary(reader, countlinefeeds(in->next, static_cast<size_t>(nul - in->next)) + 1);
            return true;
        }
        reader->format = found.format;
        reader->recognised = true;
        reader->doubtful = found.other != found.format;
        reader->otherformat = found.other;
        reader->doubtfirst = found.firstline;
        reader->doubtlast = found.lastline;
    }
    reader->blank = blankinput(in);
    // Where nothing asks for the lines as they go, a regular file's are
    // counted only when a line is asked for (source.h's refillsource).
    in->countlater = in->recountable && !reader->entrylines && !reader->linecounts;
    return in->error == 0;
}

// The format's rules and the body rules made from them, at the first read
// (and again when the keep set changed). Returns 0 (told) when the format
// is none this build reads, or memory is short; 0 too, told at the first
// look, for input refused as no sequence file.
static bool readyrules(QVreader *reader)
{
    if (reader->rules == nullptr) {
        if (reader->format == AUTO_ENTRIES && reader->noentries)
            return false; // refused at the first look: nothing is read
        if (reader->format < 0 || reader->format >= ENTRYFORMAT_COUNT || formatrules[reader->format] == nullptr) {
            QVsource *in = reader->source;
            in->error = ENOTSUP;
            snprintf(in->reason, sizeof in->reason, "%s input is not read by this build",
                     QVformatname(reader->format) != nullptr ? QVformatname(reader->format) : "this");
            readerfails(reader, 0);
            return false;
        }
        reader->rules = formatrules[reader->format];
        // A file's lines counted later would be read again from the file
        // at the first line asked for: an alignment's first row would read
        // the whole alignment twice.
        if (reader->rules->linesasked)
            reader->source->countlater = false;
    }
    const QVformatrules *rules = reader->rules;
    // The packers load the classes' tables, and formats their own, as
    // aligned vectors.
    const auto alignedblock = [](size_t size, size_t align) {
        return aligned_alloc(align, (size + align - 1) / align * align);
    };
    bodyreading *reading = reader->reading;
    if (reading == nullptr) {
        reading = reader->reading = static_cast<bodyreading *>(alignedblock(sizeof(bodyreading), alignof(bodyreading)));
        if (reading == nullptr) {
            readerfails(reader, ENOMEM);
            return false;
        }
        reading->rules = nullptr;
    }
    if (reading->rules != rules || reading->keep != reader->keep)
        makebodyreading(reading, rules, reader->keep, reader);
    if (reader->formatstate == nullptr && rules->statesize > 0) {
        reader->formatstate = alignedblock(rules->statesize, 64);
        if (reader->formatstate == nullptr) {
            readerfails(reader, ENOMEM);
            return false;
        }
        memset(reader->formatstate, 0, rules->statesize);
    }
    return true;
}

// Keeps a copy of the identifier of an entry lost (n characters at id;
// null: none, and the one kept stays), to name the entry that lines
// skipped after it follow.
static void keeplastid(QVreader *reader, const char *id, size_t n)
{
    if (id == nullptr)
        return;
    textbuffer *last = &reader->lastid;
    if (last->size < n + 1) {
        const size_t size = n + 1 > 64 ? n + 1 : 64;
        char *grown = static_cast<char *>(realloc(last->bytes, size));
        if (grown == nullptr) {
            reader->lastname = nullptr; // told by its number instead
            return;
        }
        last->bytes = grown;
        last->size = size;
    }
    memcpy(last->bytes, id, n);
    last->bytes[n] = '\0';
    // Its size may now pass the capacity the reader's limits gave it:
    // readied again before it is read into as the identifier buffer.
    last->capacity = 0;
    reader->lastname = last->bytes;
}

// Keeps the identifier of an entry given out, as keeplastid: where it lies
// in the identifier buffer (as most formats read it), by trading that
// buffer for lastid, with no copy.
static void keepgivenid(QVreader *reader, const entryview *view)
{
    const uintptr_t id = reinterpret_cast<uintptr_t>(view->id), start = reinterpret_cast<uintptr_t>(reader->idbuffer.bytes);
    if (id - start < reader->idbuffer.size) {
        std::swap(reader->idbuffer, reader->lastid);
        reader->lastname = view->id;
    } else {
        keeplastid(reader, view->id, view->idlength);
    }
}

// Sends a message made as printf makes it, at place.
static void sendat(QVreader *reader, QVmessagekind kind, const char *id, messageplace place, const char *format, ...)
    __attribute__((format(printf, 5, 6)));

static void sendat(QVreader *reader, QVmessagekind kind, const char *id, messageplace place, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    sendmade(reader, kind, id, place, format, arguments);
    va_end(arguments);
}

// Tells the lines a call skipped that the format does not allow where they
// stand, once for the span, naming the entry before them; the lines are
// first to last unless the format named them. They count as an entry
// lost.
static void tellforeign(QVreader *reader, const formatread &result, unsigned long first, unsigned long last)
{
    if (result.content != SPAN_FOREIGN)
        return;
    if (result.foreignfirst != 0) {
        first = result.foreignfirst;
        last = result.foreignlast;
    }
    if (first == 0 || last < first)
        return;
    const unsigned long n = last - first + 1;
    const char *label = reader->rules->label != nullptr ? reader->rules->label : "sequence";
    char what[120];
    // "an EMBL record", "an MSF record", "a GenBank record"
    const bool an = strchr("AEIOU", label[0]) != nullptr || strcmp(label, "MSF") == 0;
    if (n == 1)
        snprintf(what, sizeof what, "1 line that is not %s %s record", an ? "an" : "a", label);
    else
        snprintf(what, sizeof what, "%lu lines that are not %s records", n, label);
    const messageplace place = {reader->ordinal, true, first, true, first, last};
    tellmark(reader, nullptr, place);
    if (reader->ordinal == 0)
        sendat(reader, QV_SKIPPED_LINES, nullptr, place, "%s skipped before the first entry", what);
    else if (reader->lastname == nullptr)
        sendat(reader, QV_SKIPPED_LINES, nullptr, place, "%s skipped after entry number %ld", what, reader->ordinal);
    else
        sendat(reader, QV_SKIPPED_LINES, reader->lastname, place, "%s skipped after entry %s", what,
               reader->lastname);
    reader->counts.lost += 1;
}

// Counts what the entry in the view adds.
static void countentry(QVreadercounts *counts, const entryview *view)
{
    counts->entries += 1;
    counts->residues += static_cast<long>(view->bodylength);
    counts->dropped += static_cast<long>(view->dropped);
    counts->truncated += view->idcut | view->titlecut | view->bodycut;
    counts->repaired += view->missingstar;
}

// What every entry given out takes, after anything told of the lines
// before it: where it begins in the data, its name (for lines skipped
// after it) and its number.
static void takeentry(QVreader *reader, entryview *view, unsigned long long offset)
{
    view->offset = offset;
    keepgivenid(reader, view);
    reader->ordinal += 1;
}

// Gives out an entry taken, once its messages are sent: its counts, and
// the type of an entry that named none. Returns 1, readentry's answer.
static int giveentry(QVreader *reader, entryview *view)
{
    countentry(&reader->counts, view);
    if (view->type[0] == '\0')
        memcpy(view->type, "P1", 3);
    return 1;
}

// How many bytes taken may wait for their count (see readentry).
static constexpr size_t countstep = 16 * 1024;

int readentry(QVreader *reader, entryview *view)
{
    clearview(view);
    reader->lost = false;
    if (reader->failed)
        return 0;
    if (!reader->looked && !firstlook(reader)) {
        readerfails(reader, 0);
        return 0;
    }
    if (!readyrules(reader))
        return 0;
    QVsource *in = reader->source;
    for (;;) {
        // The lines of this call: from the one after the last line taken
        // (the rest of a line that an earlier call took part of is that
        // call's) to the last line this call takes, less the lines it read
        // ahead for the next. Without entrylines the call's start is only
        // marked, and counted when something asks.
        bool midline;
        if (reader->entrylines) {
            countlines(in);
            midline = in->midline;
        } else {
            // The bytes taken are counted every few kilobytes, while they
            // are still in the processor's nearest cache, rather than in
            // one pass over a whole block as it is given up; a regular
            // file's, where nothing keeps the counts, only when a line is
            // asked for.
            if (!in->countlater && in->counted != nullptr && static_cast<size_t>(in->next - in->counted) >= countstep)
                countlines(in);
            midline = in->counted == in->next || in->counted == nullptr ? in->midline : in->next[-1] != '\n';
            in->mark = in->next;
            in->markcounted = false;
            in->markgivenup = false;
        }
        formatread result = {};
        reader->notes.capacity = 0;
        reader->straybytes = 0;
        reader->rules->read(reader, reader->formatstate, view, &result);
        if (!reader->entrylines) {
            if (result.outcome == FORMAT_ENTRY && result.content != SPAN_FOREIGN && result.line == 0 &&
                result.heldlines == 0 && !reader->heldahead && reader->notes.capacity == 0 && reader->straybytes == 0 &&
                !(reader->ordinal == 0 && (reader->markskipped || reader->doubtful))) {
                // An entry with nothing to tell: the lines skipped before
                // it are known from the call; its own, at the next count.
                const unsigned long m = midline ? 1 : 0;
                // (with no branch: whether blank lines came before an
                // entry follows no pattern the processor could guess)
                const long before = static_cast<long>(result.linefeedsbefore - std::min(result.linefeedsbefore, m));
                reader->counts.skippedlines += before;
                reader->skippedbehind += before;
                reader->linesbehind = true;
                reader->entrymidline = midline;
                reader->entrylinefeeds = result.linefeedsbefore;
                reader->entryline = 0;
                takeentry(reader, view, result.offset);
                return giveentry(reader, view);
            }
            if (result.outcome == FORMAT_END && !reader->linecounts && result.content != SPAN_FOREIGN &&
                reader->notes.capacity == 0 && !reader->markskipped && !reader->doubtful) {
                // The end, with nothing to tell: no line is asked for, and
                // the counts of lines are not kept.
                in->mark = nullptr;
                in->markgivenup = false;
                if (in->error == 0 && in->trailingerror != 0)
                    in->error = in->trailingerror;
                break;
            }
            // Anything else is counted: first the entries given out since
            // the lines were last exact, up to this call's start.
            const unsigned long atstart = markedline(in) + (midline ? 1 : 0);
            if (reader->linesbehind && atstart >= reader->lastline) {
                reader->counts.entrylines += static_cast<long>(atstart - reader->lastline) - reader->skippedbehind;
                reader->lastline = atstart;
            }
            reader->linesbehind = false;
            reader->skippedbehind = 0;
            reader->heldahead = result.heldlines > 0;
            in->mark = nullptr;
            in->markgivenup = false;
        }
        const unsigned long first = reader->lastline + 1;
        const unsigned long taken = lasttakenline(in);
        unsigned long last = taken > result.heldlines ? taken - result.heldlines : 0;
        if (last < reader->lastline)
            last = reader->lastline;
        reader->lastline = last;
        // Where the entry (or what the call skipped) begins: lines skipped
        // before an entry in the same call are lines skipped.
        unsigned long begins = first;
        const bool anentry = result.outcome == FORMAT_ENTRY || result.outcome == FORMAT_LOST;
        if (result.line != 0)
            begins = result.line;
        else if (anentry && result.linefeedsbefore > (midline ? 1u : 0u))
            begins = first + result.linefeedsbefore - (midline ? 1 : 0);
        const long spanned = static_cast<long>(last + 1 - first);
        const long before = begins > first && begins <= last + 1 ? static_cast<long>(begins - first) : 0;
        // An entry that begins on the line the last one ended on (right
        // after its "*") names that line, which the last one took.
        if (anentry && result.line == 0 && midline && result.linefeedsbefore == 0 && first > 1)
            begins = first - 1;
        switch (result.outcome) {
        case FORMAT_ENTRY:
            reader->counts.skippedlines += before;
            reader->counts.entrylines += spanned - before;
            view->line = begins;
            reader->entryline = begins;
            tellforeign(reader, result, first, first + before - 1);
            takeentry(reader, view, result.offset);
            if (reader->straybytes > 0)
                noteat(reader, QV_STRAY_BYTES, view->id, reader->strayline, 0, "%zu unexpected byte%s dropped from entry: %s",
                       reader->straybytes, reader->straybytes == 1 ? "" : "s", view->id);
            // An entry lost before the first would have told them.
            if (reader->ordinal == 1 && (reader->markskipped || reader->doubtful)) [[unlikely]]
                tellfirstlook(reader, view->id, messageplace{reader->ordinal, false, begins});
            sendnotes(reader, messageplace{reader->ordinal, false, begins});
            return giveentry(reader, view);
        case FORMAT_LOST: {
            const long lost = result.lost > 1 ? result.lost : 1;
            reader->counts.skippedlines += before;
            reader->counts.lostlines += spanned - before;
            tellforeign(reader, result, first, first + before - 1);
            if (view->id != nullptr)
                keeplastid(reader, view->id, strlen(view->id));
            else
                reader->lastname = nullptr; // an entry lost without a name: told by its number
            reader->ordinal += lost;
            reader->counts.lost += lost;
            if (reader->markskipped || reader->doubtful)
                tellfirstlook(reader, view->id, messageplace{reader->ordinal, true, begins});
            sendnotes(reader, messageplace{reader->ordinal, true, begins});
            // An entry that the end of input cut off ends the read, with
            // the view as far as it was read; after any other the next
            // entry is read.
            if (result.cutoff) {
                reader->lost = true;
                if (in->error == 0 && in->trailingerror != 0) {
                    in->error = in->trailingerror;
                    readerfails(reader, 0);
                }
                return 0;
            }
            clearview(view);
            continue;
        }
        case FORMAT_SKIPPED:
            reader->counts.skippedlines += spanned;
            tellforeign(reader, result, first, last);
            if (result.lost > 0) {
                reader->counts.lost += 1;
                reader->lost = true; // told as an entry lost, should the input end here
            }
            if (reader->notes.capacity != 0)
                tellmark(reader, nullptr, messageplace{reader->ordinal, result.lost > 0, begins});
            sendnotes(reader, messageplace{reader->ordinal, result.lost > 0, begins});
            clearview(view);
            continue;
        case FORMAT_END:
            reader->counts.skippedlines += spanned;
            if (reader->markskipped || reader->doubtful)
                tellfirstlook(reader, nullptr, messageplace{reader->ordinal, false, begins});
            // Input of no entry at all is told as such.
            if (reader->ordinal > 0)
                tellforeign(reader, result, first, last);
            sendnotes(reader, messageplace{reader->ordinal, false, begins});
            // A fault that followed the data's clean end fails the read now
            // that every entry before it is out.
            if (in->error == 0 && in->trailingerror != 0)
                in->error = in->trailingerror;
            break;
        case FORMAT_FAILED: {
            // An entry the failure stopped in is lost.
            const bool inentry = result.lost > 0 || view->id != nullptr;
            if (inentry) {
                const long lost = result.lost > 0 ? result.lost : 1;
                reader->lost = true;
                reader->ordinal += lost;
                reader->counts.lost += lost;
            }
            reader->counts.lostlines += spanned;
            if (reader->markskipped || reader->doubtful)
                tellfirstlook(reader, inentry ? view->id : nullptr,
                              messageplace{reader->ordinal + (inentry ? 0 : 1), inentry, begins});
            sendnotes(reader, messageplace{reader->ordinal + (inentry ? 0 : 1), inentry, begins});
            readerfails(reader, result.error != 0 ? result.error : reader->ownerror);
            return 0;
        }
        }
        break;
    }
    if (in->error != 0) {
        readerfails(reader, 0);
    } else if (!reader->blank && !reader->noentries && reader->counts.entries == 0 && reader->counts.lost == 0) {
        reader->noentries = true;
        report(reader, QV_NO_ENTRIES, nullptr, "no sequence entries found");
    }
    return 0;
}

int QVreaderclose(QVreader *reader, char *reasontext)
{
    free(reader->idbuffer.bytes);
    free(reader->titlebuffer.bytes);
    free(reader->bodybuffer.bytes);
    free(reader->notes.bytes);
    free(reader->lastid.bytes);
    free(reader->reading);
    reader->reading = nullptr;
    if (reader->formatstate != nullptr && reader->rules->endstate != nullptr)
        reader->rules->endstate(reader->formatstate);
    free(reader->formatstate);
    reader->formatstate = nullptr;
    reader->idbuffer = reader->titlebuffer = reader->bodybuffer = reader->notes = reader->lastid = textbuffer{};
    reader->lastname = nullptr;
    const QVsource *source = reader->source; // null once closed
    const bool sourcefailed = source != nullptr && (source->error != 0 || source->trailingerror != 0);
    int whole;
    if (reader->ownssource) {
        whole = QVsourceclose(reader->source, reasontext);
    } else {
        QVsource *in = reader->source;
        whole = in->error == 0 && in->trailingerror == 0 && in->ended && in->next == in->end;
        if (!whole && reasontext != nullptr)
            snprintf(reasontext, 200, "%s",
                     in->error != 0 || in->trailingerror != 0 ? in->reason : "the input was not read to its end");
    }
    // A failure of the reader's own left the source sound but unread: it
    // is the verdict's reason.
    if (reader->ownerror != 0) {
        if (!sourcefailed && reasontext != nullptr)
            snprintf(reasontext, 200, "%s", strerror(reader->ownerror));
        whole = 0;
    }
    reader->source = nullptr;
    return whole;
}
