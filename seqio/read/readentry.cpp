// The entry reader: a reader object over a byte source, reading entries of
// its format with that format's rules into its own buffers, and telling
// its sink what it cut, repaired or lost.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qvutil/qvutil.h"
#include "seqio/read/reader.h"

// A work buffer at its first use; it doubles from there.
static const size_t firstsize = 256;

void QVstderrsink(void *, const QVmessage *message)
{
    if (message->kind == QV_READ_ERROR)
        fprintf(std_err, "Error reading input: %s\n", message->text);
    else
        fprintf(std_err, "%s\n", message->text);
}

void report(QVreader *reader, QVmessagekind kind, const char *id, const char *format, ...)
{
    char text[600];
    va_list arguments;
    va_start(arguments, format);
    const int length = vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    // An identifier longer than the text's room is told whole.
    char *whole = nullptr;
    if (length >= static_cast<int>(sizeof text)) {
        whole = static_cast<char *>(malloc(static_cast<size_t>(length) + 1));
        if (whole != nullptr) {
            va_start(arguments, format);
            vsnprintf(whole, static_cast<size_t>(length) + 1, format, arguments);
            va_end(arguments);
        }
    }
    const QVmessage message = {kind, id, reader->source != nullptr ? reader->source->name : nullptr,
                               whole != nullptr ? whole : text};
    if (kind != QV_READ_ERROR && kind != QV_NO_ENTRIES)
        reader->counts.messages += 1;
    reader->sink(reader->sinkcontext, &message);
    free(whole);
}

void reportidcut(QVreader *reader, const char *id)
{
    report(reader, QV_ID_CUT, id, "Identifier truncated: %s", id);
}

bool readyforread(QVreader *reader, textbuffer *buffer, size_t limit, size_t room)
{
    const size_t capacity = limit > QV_NOLIMIT - room ? QV_NOLIMIT : limit + room;
    if (buffer->capacity == capacity && buffer->bytes != nullptr)
        return true; // as the last read left it: the usual case
    if (buffer->bytes == nullptr || buffer->size > capacity) {
        const size_t size = buffer->bytes == nullptr && capacity > firstsize ? firstsize : capacity;
        char *sized = static_cast<char *>(realloc(buffer->bytes, size));
        if (sized == nullptr) {
            outofmemory(reader->source, buffer);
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

// The reader stops on its source's failure: every later read returns 0.
static void readerfails(QVreader *reader)
{
    QVsource *in = reader->source;
    reader->failed = true;
    reader->error = in->error;
    snprintf(reader->reason, sizeof reader->reason, "%s", in->reason);
    // A stream's failure stays on the stream, as with any stdio reader.
    if (!QVsourceisfile(in))
        report(reader, QV_READ_ERROR, nullptr, "%s", in->reason);
}

// Reads the body of the entry whose header was read.
static int readbodyof(QVreader *reader, const bodyreading *reading, entryview *view)
{
    textbuffer *body = &reader->bodybuffer;
    if (!readyforread(reader, body, reader->maxlength, 2))
        return 0;
    bodyend end;
    const QVformatrules *rules = reading->rules;
    size_t slen = rules->readbody != nullptr ? rules->readbody(reader, body, reading, &end, &view->dropped)
                                             : readbody(reader->source, body, reading, &end, &view->dropped);
    // A body that the end of input cuts off before its end mark: the
    // record routines lose it, as they always did (a structure body with no
    // message of its own); a reader repairs it as one that the next header
    // ends.
    const bool cutoff = slen > 0 && end == BODY_INPUT_ENDED && !rules->endsatinput;
    if (cutoff && reader->record)
        slen = 0;
    if (slen == 0) {
        // A format's own body reader tells what it loses itself.
        if (end == BODY_INPUT_ENDED && reader->keep != KEEP_NONWHITE && rules->readbody == nullptr)
            report(reader, QV_ZERO_LENGTH, view->id, "Zero length sequence: %s", view->id);
        return 0;
    }
    if (end == BODY_FULL)
        report(reader, QV_BODY_CUT, view->id, "%s Truncated to: %zu", reading->name, body->capacity);
    view->missingstar = (end == BODY_NEXT_ENTRY || cutoff) && reading->rules->reportmissing;
    if (view->missingstar)
        report(reader, QV_MISSING_STAR, view->id, "Missing * in entry: %s", view->id);
    view->body = body->bytes + 1;
    view->bodylength = slen - 2;
    view->bodycut = end == BODY_FULL;
    return 1;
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

// The first read of a reader: the format recognised where it was asked
// for, and whether the input is blank.
static bool firstlook(QVreader *reader)
{
    reader->looked = true;
    QVsource *in = reader->source;
    if (reader->format == AUTO_ENTRIES)
        reader->format = QVrecognise(in, in->name);
    if (!reader->record)
        reader->blank = blankinput(in);
    return in->error == 0;
}

int readentry(QVreader *reader, entryview *view)
{
    *view = entryview{};
    reader->lost = false;
    if (reader->failed)
        return 0;
    if (!reader->looked && !firstlook(reader)) {
        readerfails(reader);
        return 0;
    }
    if (reader->format < 0 || reader->format >= ENTRYFORMAT_COUNT || formatrules[reader->format] == nullptr) {
        reader->source->error = ENOTSUP;
        snprintf(reader->source->reason, sizeof reader->source->reason, "%s input is not read by this build",
                 QVformatname(reader->format) != nullptr ? QVformatname(reader->format) : "this");
        readerfails(reader);
        return 0;
    }
    const QVformatrules *rules = formatrules[reader->format];
    bool started = false;
    if (rules->readheader(reader, view, &started) <= 0) {
        reader->lost = started;
    } else {
        // Made again only when the format or keep set changed.
        bodyreading *reading = reader->reading;
        if (reading == nullptr) {
            // The packers load the classes' tables as aligned vectors.
            const size_t size = (sizeof(bodyreading) + alignof(bodyreading) - 1) / alignof(bodyreading) * alignof(bodyreading);
            reading = reader->reading = static_cast<bodyreading *>(aligned_alloc(alignof(bodyreading), size));
            if (reading == nullptr) {
                reader->source->error = ENOMEM;
                snprintf(reader->source->reason, sizeof reader->source->reason, "%s", strerror(ENOMEM));
                readerfails(reader);
                return 0;
            }
            reading->rules = nullptr;
        }
        if (reading->rules != rules || reading->keep != reader->keep)
            makebodyreading(reading, rules, reader->keep);
        if (readbodyof(reader, reading, view) > 0) {
            QVreadercounts *counts = &reader->counts;
            counts->entries += 1;
            counts->residues += static_cast<long>(view->bodylength);
            counts->dropped += static_cast<long>(view->dropped);
            counts->truncated += view->idcut || view->titlecut || view->bodycut;
            counts->repaired += view->missingstar;
            if (view->type[0] == '\0')
                memcpy(view->type, "P1", 3);
            return 1;
        }
        reader->lost = true;
    }
    if (reader->lost)
        reader->counts.lost += 1;
    if (reader->source->error != 0) {
        readerfails(reader);
    } else if (!reader->lost && !reader->record && !reader->blank && !reader->noentries &&
               reader->counts.entries == 0 && reader->counts.lost == 0) {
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
    free(reader->reading);
    reader->reading = nullptr;
    if (reader->formatstate != nullptr && static_cast<unsigned>(reader->format) < ENTRYFORMAT_COUNT &&
        formatrules[reader->format]->endreader != nullptr)
        formatrules[reader->format]->endreader(reader);
    reader->formatstate = nullptr;
    reader->idbuffer = reader->titlebuffer = reader->bodybuffer = textbuffer{};
    int whole;
    if (reader->ownssource) {
        whole = QVsourceclose(reader->source, reasontext);
    } else {
        QVsource *in = reader->source;
        whole = in->error == 0 && in->ended && in->next == in->end;
        if (!whole && reasontext != nullptr)
            snprintf(reasontext, 200, "%s", in->error != 0 ? in->reason : "the input was not read to its end");
    }
    reader->source = nullptr;
    return whole;
}
