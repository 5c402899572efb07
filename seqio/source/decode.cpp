// Recognising compressed input and decoding it. What sets the formats
// apart is in their codecs' rows (codec.h, one file each); this file walks
// the rows and holds what every format shares: the pieces of input, the
// streams one after another, and the verdict at the end. A row whose
// library the build lacks is still recognised, so that its data is refused
// with the reason rather than read as text.
//
// Every format may hold several complete streams one after another (gzip
// members, BGZF blocks, zstd frames, xz streams, bzip2 streams): they are
// decoded in turn as one stream of bytes. Anything after the last complete
// stream is a fault, except what the format itself allows there (its row's
// trailingzeros): zstd's skippable frames (libzstd skips them), xz's stream
// padding (zero bytes in multiples of four), and zero bytes at the very end
// of gzip data (the padding that blocking tape and archive tools add, which
// gzip itself accepts). Each such zero byte holds no data, so nothing is
// lost.
#include "seqio/source/decode.h"
#include "seqio/seqio.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The rows in inputformat's order; plain input has none.
static const codec *const codecs[] = {nullptr, &gzipcodec, &zstdcodec, &xzcodec, &bzip2codec};
static_assert(sizeof codecs / sizeof codecs[0] == inputformat_count, "one row per inputformat");

// How many of the first length bytes at start match magic.
static int matchingbytes(const magicnumber *magic, const unsigned char *start, int length)
{
    int n = 0;
    while (n < length && n < magic->length && start[n] >= magic->low[n] && start[n] <= magic->high[n])
        n++;
    return n;
}

bool couldbemagic(const unsigned char *start, int length)
{
    for (int format = plain_input + 1; format < inputformat_count; format++)
        for (int i = 0; i < codecs[format]->magiccount; i++) {
            const magicnumber *magic = &codecs[format]->magics[i];
            if (length < magic->length && matchingbytes(magic, start, length) == length)
                return true;
        }
    return false;
}

inputformat recogniseformat(const unsigned char *start, int length)
{
    for (int format = plain_input + 1; format < inputformat_count; format++)
        for (int i = 0; i < codecs[format]->magiccount; i++) {
            const magicnumber *magic = &codecs[format]->magics[i];
            if (matchingbytes(magic, start, length) == magic->length)
                return static_cast<inputformat>(format);
        }
    return plain_input;
}

const char *formatname(inputformat format)
{
    return format > plain_input && format < inputformat_count ? codecs[format]->name : "plain";
}

const char *QVcompressionname(const void *bytes, size_t n)
{
    const inputformat format = recogniseformat(static_cast<const unsigned char *>(bytes), n > 64 ? 64 : static_cast<int>(n));
    return format == plain_input ? nullptr : formatname(format);
}

// The names of the rows built, in order, separated by blanks. The rows are
// constant data, set before any code runs, so they may be read here.
static const char *namesbuilt()
{
    static char names[100];
    size_t at = 0;
    for (int format = plain_input + 1; format < inputformat_count && at < sizeof names; format++)
        if (codecs[format]->start != nullptr)
            at += static_cast<size_t>(
                snprintf(names + at, sizeof names - at, "%s%s", at > 0 ? " " : "", codecs[format]->name));
    return names;
}
const char *const seqdecoders = namesbuilt();

const char *cannotdecode(inputformat format)
{
    if (format <= plain_input || format >= inputformat_count || codecs[format]->start != nullptr)
        return nullptr;
    return codecs[format]->needs;
}

// The decoder's library is given the compressed bytes in pieces of this
// size: what zstd says of a fault depends on the pieces it gets.
static const size_t input_size = 128 * 1024;

struct decoder {
    const codec *row;
    void *state;      // the row's own, from its start
    QVsource *input;  // the compressed bytes; the piece is at input->next
    size_t pending;   // bytes of the current piece not yet decoded
    bool inputended;  // the source holds no more bytes: the data ended
    bool streamended; // the current member, frame or stream is complete
    bool finished;    // the data ended cleanly
    bool failed;
    bool followsend; // the failure is a fault after the last complete stream
    int error; // errno of the failure
    char reason[200];
};

static void fail(decoder *d, int error, const char *text)
{
    d->failed = true;
    d->error = error;
    snprintf(d->reason, sizeof d->reason, "%s", text);
}

static void failformat(decoder *d, const char *what)
{
    d->failed = true;
    d->error = EIO;
    snprintf(d->reason, sizeof d->reason, "%s data %s", d->row->name, what);
}

// QVsourcelook's rule, kept here so that the decoders need nothing else of
// the sources: at least want bytes in hand unless the data ends first (or
// the source failed). Returns how many are in hand.
static inline size_t lookahead(QVsource *source, size_t want)
{
    size_t have = static_cast<size_t>(source->end - source->next);
    if (have < want && !source->ended && source->error == 0) {
        source->refill(source, want - have);
        have = static_cast<size_t>(source->end - source->next);
    }
    return have;
}

// Once the piece is used up, makes the next one of the bytes in hand:
// input_size of them, fewer only at the end of the data, however the
// source delivers them. Returns false when the source failed (the decoder
// has failed with its reason).
static bool fillinput(decoder *d)
{
    if (d->pending > 0 || d->inputended)
        return true;
    QVsource *input = d->input;
    size_t have = lookahead(input, input_size);
    if (have > 0) {
        d->pending = have < input_size ? have : input_size;
        return true;
    }
    if (input->error != 0) {
        fail(d, input->error, input->reason[0] != '\0' ? input->reason : strerror(input->error));
        return false;
    }
    d->inputended = true;
    return true;
}

// The first byte of the piece.
static const unsigned char *pieceat(const decoder *d)
{
    return reinterpret_cast<const unsigned char *>(d->input->next);
}

// Takes used bytes of the piece from the source.
static void takeinput(decoder *d, size_t used)
{
    d->input->next += used;
    d->pending -= used;
}

// Sets the row up for a new member, frame or stream.
static bool beginstream(decoder *d)
{
    if (d->row->begin(d->state))
        return true;
    fail(d, ENOMEM, strerror(ENOMEM));
    return false;
}

// Whether c may be the first byte of another stream of the row.
static bool beginsastream(const codec *row, unsigned char c)
{
    for (int i = 0; i < row->magiccount; i++)
        if (c >= row->magics[i].low[0] && c <= row->magics[i].high[0])
            return true;
    return false;
}

// After a complete member, frame or stream: the end of the data, the next
// stream, or a fault. Returns 1 when the next one has started, 0 at the
// clean end, -1 on a fault.
static int startnext(decoder *d)
{
    const trailingzeros zeros = d->row->zeros;
    unsigned long zerobytes = 0;
    for (;;) {
        if (!fillinput(d))
            return -1;
        if (d->pending == 0) {
            if (zeros == zeros_in_fours && zerobytes % 4 != 0) {
                d->followsend = true;
                failformat(d, "is corrupt (stream padding is not a multiple of four bytes)");
                return -1;
            }
            // The last stream is complete: the data may still lack its
            // end (BGZF's end-of-file block).
            const char *lacking = d->row->unfinished != nullptr ? d->row->unfinished(d->state) : nullptr;
            if (lacking != nullptr) {
                failformat(d, lacking);
                return -1;
            }
            return 0;
        }
        const unsigned char c = *pieceat(d);
        if (c == 0 && zeros != zeros_refused) {
            takeinput(d, 1);
            zerobytes++;
            continue;
        }
        if (zeros == zeros_in_fours && zerobytes % 4 != 0) {
            d->followsend = true;
            failformat(d, "is corrupt (stream padding is not a multiple of four bytes)");
            return -1;
        }
        // Zero bytes that a format allows only at the very end are other
        // data when a stream follows them.
        if (!beginsastream(d->row, c) || (zeros == zeros_at_end && zerobytes > 0)) {
            d->followsend = true;
            failformat(d, "is followed by other data");
            return -1;
        }
        d->streamended = false;
        return beginstream(d) ? 1 : -1;
    }
}

// One step of the row's decoder on the pending input, writing at most room
// bytes at out. Returns the bytes written, or -1 on a fault.
static ssize_t decodestep(decoder *d, char *out, size_t room)
{
    codecstep step;
    step.in = pieceat(d);
    step.inlength = d->pending;
    step.inputended = d->inputended;
    step.out = out;
    step.room = room;
    step.used = 0;
    step.made = 0;
    step.streamended = false;
    step.error = 0;
    step.fault[0] = '\0';
    const bool ok = d->row->step(d->state, &step);
    takeinput(d, step.used);
    if (!ok) {
        if (step.error == ENOMEM && step.fault[0] == '\0')
            fail(d, ENOMEM, strerror(ENOMEM));
        else
            failformat(d, step.fault);
        d->error = step.error;
        return -1;
    }
    if (step.streamended)
        d->streamended = true;
    return static_cast<ssize_t>(step.made);
}

decoder *startdecoder(inputformat format, QVsource *input)
{
    if (format <= plain_input || format >= inputformat_count) {
        errno = EINVAL;
        return nullptr;
    }
    decoder *d = static_cast<decoder *>(calloc(1, sizeof(decoder)));
    if (d == nullptr)
        return nullptr;
    d->row = codecs[format];
    d->input = input;
    // A format left out of the build fails at the first decodeinto.
    if (d->row->start == nullptr) {
        fail(d, EIO, d->row->needs);
        return d;
    }
    d->state = d->row->start();
    if (d->state == nullptr || !beginstream(d)) {
        enddecoder(d);
        errno = ENOMEM;
        return nullptr;
    }
    return d;
}

ssize_t decodeinto(decoder *d, char *out, size_t size)
{
    size_t total = 0;
    while (total < size && !d->failed && !d->finished) {
        if (d->streamended) {
            int next = startnext(d);
            if (next == 0)
                d->finished = true;
            if (next <= 0)
                break;
        }
        if (!fillinput(d))
            break;
        size_t pendingbefore = d->pending;
        ssize_t made = decodestep(d, out + total, size - total);
        if (made < 0)
            break;
        total += made;
        // A step that neither wrote nor read nor ended a stream cannot be
        // followed by one that does without more input.
        if (made == 0 && d->pending == pendingbefore && !d->streamended) {
            if (d->inputended)
                failformat(d, "ends early");
            else if (d->pending > 0)
                failformat(d, "is corrupt (the decoder made no progress)");
        }
    }
    if (total > 0)
        return total;
    return d->failed ? -1 : 0;
}

const char *decodereason(const decoder *d)
{
    return d->reason;
}

int decodeerrno(const decoder *d)
{
    return d->error;
}

bool decodefaultfollowsend(const decoder *d)
{
    return d->followsend;
}

void enddecoder(decoder *d)
{
    if (d == nullptr)
        return;
    if (d->row->end != nullptr)
        d->row->end(d->state);
    free(d);
}
