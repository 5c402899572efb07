// Recognising compressed input and decoding it: gzip with ISA-L, zstd with
// libzstd, xz with liblzma and bzip2 with libbz2, each where the build found
// its library (SEQIO_HAVE_ISAL, SEQIO_HAVE_ZSTD, SEQIO_HAVE_LZMA,
// SEQIO_HAVE_BZ2). A format left out is still recognised, so that its data
// is refused with the reason rather than read as text.
//
// Every format may hold several complete streams one after another (gzip
// members, BGZF blocks, zstd frames, xz streams, bzip2 streams): they are
// decoded in turn as one stream of bytes. Anything after the last complete
// stream is a fault, except what the format itself allows there: zstd's
// skippable frames (libzstd skips them), xz's stream padding (zero bytes in
// multiples of four), and zero bytes at the very end of gzip data (the
// padding that blocking tape and archive tools add, which gzip itself
// accepts). Each such zero byte holds no data, so nothing is lost.
#include "seqio/source/decode.h"
#include "seqio/seqio.h"

#ifdef SEQIO_HAVE_BZ2
#include <bzlib.h>
#endif
#ifdef SEQIO_HAVE_ISAL
#include <isa-l/igzip_lib.h>
#endif
#ifdef SEQIO_HAVE_LZMA
#include <lzma.h>
#endif
#ifdef SEQIO_HAVE_ZSTD
#include <zstd.h>
#endif

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Each byte of a magic number is a range, for zstd's skippable frames
// (0x184D2A50 to 0x184D2A5F) and bzip2's block size digit.
struct magicnumber {
    inputformat format;
    int length;
    unsigned char low[magic_length];
    unsigned char high[magic_length];
};

static const magicnumber magics[] = {
    {gzip_input, 2, {0x1f, 0x8b}, {0x1f, 0x8b}},
    {zstd_input, 4, {0x28, 0xb5, 0x2f, 0xfd}, {0x28, 0xb5, 0x2f, 0xfd}},
    {zstd_input, 4, {0x50, 0x2a, 0x4d, 0x18}, {0x5f, 0x2a, 0x4d, 0x18}},
    {xz_input, 6, {0xfd, 0x37, 0x7a, 0x58, 0x5a, 0x00}, {0xfd, 0x37, 0x7a, 0x58, 0x5a, 0x00}},
    {bzip2_input, 4, {'B', 'Z', 'h', '1'}, {'B', 'Z', 'h', '9'}},
};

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
    for (const magicnumber &magic : magics)
        if (length < magic.length && matchingbytes(&magic, start, length) == length)
            return true;
    return false;
}

inputformat recogniseformat(const unsigned char *start, int length)
{
    for (const magicnumber &magic : magics)
        if (matchingbytes(&magic, start, length) == magic.length)
            return magic.format;
    return plain_input;
}

const char *formatname(inputformat format)
{
    switch (format) {
    case gzip_input:
        return "gzip";
    case zstd_input:
        return "zstd";
    case xz_input:
        return "xz";
    case bzip2_input:
        return "bzip2";
    case plain_input:
        break;
    }
    return "plain";
}

// The formats built, in the order they are recognised; a leading blank is
// skipped.
static constexpr char builtformats[] = ""
#ifdef SEQIO_HAVE_ISAL
    " gzip"
#endif
#ifdef SEQIO_HAVE_ZSTD
    " zstd"
#endif
#ifdef SEQIO_HAVE_LZMA
    " xz"
#endif
#ifdef SEQIO_HAVE_BZ2
    " bzip2"
#endif
    ;
const char *const seqdecoders = builtformats + (builtformats[0] == ' ' ? 1 : 0);

const char *cannotdecode(inputformat format)
{
    switch (format) {
#ifndef SEQIO_HAVE_ISAL
    case gzip_input:
        return "gzip input needs pirclean built with ISA-L (Debian package libisal-dev)";
#endif
#ifndef SEQIO_HAVE_ZSTD
    case zstd_input:
        return "zstd input needs pirclean built with libzstd (Debian package libzstd-dev)";
#endif
#ifndef SEQIO_HAVE_LZMA
    case xz_input:
        return "xz input needs pirclean built with liblzma (Debian package liblzma-dev)";
#endif
#ifndef SEQIO_HAVE_BZ2
    case bzip2_input:
        return "bzip2 input needs pirclean built with libbz2 (Debian package libbz2-dev)";
#endif
    default:
        return nullptr;
    }
}

// The decoder's library is given the compressed bytes in pieces of this
// size: what zstd says of a fault depends on the pieces it gets.
static const size_t input_size = 128 * 1024;

struct decoder {
    inputformat format;
    QVsource *input;  // the compressed bytes; the piece is at input->next
    size_t pending;   // bytes of the current piece not yet decoded
    bool inputended;  // the source holds no more bytes: the data ended
    bool streamended; // the current member, frame or stream is complete
    bool finished;    // the data ended cleanly
    bool failed;
    int error; // errno of the failure
    char reason[200];
#ifdef SEQIO_HAVE_ISAL
    inflate_state *gzip;
#endif
#ifdef SEQIO_HAVE_ZSTD
    ZSTD_DStream *zstd;
#endif
#ifdef SEQIO_HAVE_LZMA
    lzma_stream xz;
    bool xzstarted;
#endif
#ifdef SEQIO_HAVE_BZ2
    bz_stream bzip2;
    bool bzip2started;
#endif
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
    snprintf(d->reason, sizeof d->reason, "%s data %s", formatname(d->format), what);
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

// Sets up the decoder of the format for a new member, frame or stream.
static bool startstream(decoder *d)
{
    switch (d->format) {
#ifdef SEQIO_HAVE_ISAL
    case gzip_input:
        isal_inflate_reset(d->gzip);
        d->gzip->crc_flag = ISAL_GZIP; // parse the header, check CRC-32 and length
        return true;
#endif
#ifdef SEQIO_HAVE_ZSTD
    case zstd_input:
        return true; // libzstd goes on with the next frame by itself
#endif
#ifdef SEQIO_HAVE_LZMA
    case xz_input: {
        lzma_ret ret = lzma_stream_decoder(&d->xz, UINT64_MAX, 0);
        d->xzstarted = ret == LZMA_OK;
        if (ret != LZMA_OK)
            fail(d, ENOMEM, strerror(ENOMEM));
        return d->xzstarted;
    }
#endif
#ifdef SEQIO_HAVE_BZ2
    case bzip2_input:
        if (d->bzip2started)
            BZ2_bzDecompressEnd(&d->bzip2);
        memset(&d->bzip2, 0, sizeof d->bzip2);
        d->bzip2started = BZ2_bzDecompressInit(&d->bzip2, 0, 0) == BZ_OK;
        if (!d->bzip2started)
            fail(d, ENOMEM, strerror(ENOMEM));
        return d->bzip2started;
#endif
    default:
        break;
    }
    return false;
}

// After a complete member, frame or stream: the end of the data, the next
// stream, or a fault. Returns 1 when the next one has started, 0 at the
// clean end, -1 on a fault.
static int startnext(decoder *d)
{
    unsigned long zeros = 0;
    for (;;) {
        if (!fillinput(d))
            return -1;
        if (d->pending == 0) {
            if (d->format == xz_input && zeros % 4 != 0) {
                failformat(d, "is corrupt (stream padding is not a multiple of four bytes)");
                return -1;
            }
            return 0;
        }
        unsigned char c = *pieceat(d);
        if (c == 0 && (d->format == gzip_input || d->format == xz_input)) {
            takeinput(d, 1);
            zeros++;
            continue;
        }
        bool next;
        switch (d->format) {
        case gzip_input:
            next = c == 0x1f && zeros == 0;
            break;
        case zstd_input:
            next = c == 0x28 || (c >= 0x50 && c <= 0x5f);
            break;
        case xz_input:
            if (zeros % 4 != 0) {
                failformat(d, "is corrupt (stream padding is not a multiple of four bytes)");
                return -1;
            }
            next = c == 0xfd;
            break;
        case bzip2_input:
            next = c == 'B';
            break;
        default:
            next = false;
        }
        if (!next) {
            failformat(d, "is followed by other data");
            return -1;
        }
        d->streamended = false;
        return startstream(d) ? 1 : -1;
    }
}

// One call of the format's decoder on the pending input, writing at most
// room bytes at out. Returns the bytes written, or -1 on a fault.
// (out and room go unused in a build without any decoder.)
static ssize_t decodestep(decoder *d, [[maybe_unused]] char *out, [[maybe_unused]] size_t room)
{
    switch (d->format) {
#ifdef SEQIO_HAVE_ISAL
    case gzip_input: {
        inflate_state *s = d->gzip;
        s->next_in = const_cast<unsigned char *>(pieceat(d));
        s->avail_in = d->pending < UINT32_MAX ? d->pending : UINT32_MAX;
        s->next_out = reinterpret_cast<unsigned char *>(out);
        s->avail_out = room < UINT32_MAX ? room : UINT32_MAX;
        uint32_t before = s->avail_out;
        uint32_t given = s->avail_in;
        int ret = isal_inflate(s);
        takeinput(d, given - s->avail_in);
        if (ret == ISAL_INCORRECT_CHECKSUM) {
            failformat(d, "is corrupt (checksum mismatch)");
            return -1;
        }
        if (ret != ISAL_DECOMP_OK) {
            failformat(d, "is corrupt");
            return -1;
        }
        if (s->block_state == ISAL_BLOCK_FINISH)
            d->streamended = true;
        return before - s->avail_out;
    }
#endif
#ifdef SEQIO_HAVE_ZSTD
    case zstd_input: {
        ZSTD_inBuffer in = {pieceat(d), d->pending, 0};
        ZSTD_outBuffer o = {out, room, 0};
        size_t ret = ZSTD_decompressStream(d->zstd, &o, &in);
        takeinput(d, in.pos);
        if (ZSTD_isError(ret)) {
            char text[120];
            snprintf(text, sizeof text, "is corrupt (%s)", ZSTD_getErrorName(ret));
            failformat(d, text);
            return -1;
        }
        if (ret == 0)
            d->streamended = true;
        return o.pos;
    }
#endif
#ifdef SEQIO_HAVE_LZMA
    case xz_input: {
        d->xz.next_in = pieceat(d);
        d->xz.avail_in = d->pending;
        d->xz.next_out = reinterpret_cast<uint8_t *>(out);
        d->xz.avail_out = room;
        lzma_ret ret = lzma_code(&d->xz, d->inputended ? LZMA_FINISH : LZMA_RUN);
        takeinput(d, d->pending - d->xz.avail_in);
        size_t made = room - d->xz.avail_out;
        switch (ret) {
        case LZMA_OK:
            break;
        case LZMA_STREAM_END:
            d->streamended = true;
            break;
        case LZMA_BUF_ERROR:
            // no progress was possible: the input ended inside the stream
            failformat(d, "ends early");
            return -1;
        case LZMA_MEM_ERROR:
        case LZMA_MEMLIMIT_ERROR:
            fail(d, ENOMEM, strerror(ENOMEM));
            return -1;
        case LZMA_OPTIONS_ERROR:
            failformat(d, "uses options this decoder does not support");
            return -1;
        default:
            failformat(d, "is corrupt");
            return -1;
        }
        return made;
    }
#endif
#ifdef SEQIO_HAVE_BZ2
    case bzip2_input: {
        d->bzip2.next_in = const_cast<char *>(d->input->next);
        d->bzip2.avail_in = d->pending < UINT_MAX ? d->pending : UINT_MAX;
        d->bzip2.next_out = out;
        d->bzip2.avail_out = room < UINT_MAX ? room : UINT_MAX;
        unsigned given = d->bzip2.avail_in, before = d->bzip2.avail_out;
        int ret = BZ2_bzDecompress(&d->bzip2);
        takeinput(d, given - d->bzip2.avail_in);
        if (ret == BZ_STREAM_END)
            d->streamended = true;
        else if (ret == BZ_MEM_ERROR) {
            fail(d, ENOMEM, strerror(ENOMEM));
            return -1;
        } else if (ret != BZ_OK) {
            failformat(d, "is corrupt");
            return -1;
        }
        return before - d->bzip2.avail_out;
    }
#endif
    default:
        break;
    }
    fail(d, EINVAL, "not a compressed format");
    return -1;
}

decoder *startdecoder(inputformat format, QVsource *input)
{
    if (format == plain_input) {
        errno = EINVAL;
        return nullptr;
    }
    decoder *d = static_cast<decoder *>(calloc(1, sizeof(decoder)));
    if (d == nullptr)
        return nullptr;
    d->format = format;
    d->input = input;
    // A format left out of the build fails at the first decodeinto.
    if (const char *absent = cannotdecode(format)) {
        fail(d, EIO, absent);
        return d;
    }
#ifdef SEQIO_HAVE_LZMA
    d->xz = LZMA_STREAM_INIT;
#endif
    bool ready = true;
#ifdef SEQIO_HAVE_ISAL
    if (format == gzip_input) {
        d->gzip = static_cast<inflate_state *>(malloc(sizeof(inflate_state)));
        ready = d->gzip != nullptr;
        if (ready)
            isal_inflate_init(d->gzip);
    }
#endif
#ifdef SEQIO_HAVE_ZSTD
    if (format == zstd_input) {
        d->zstd = ZSTD_createDStream();
        ready = d->zstd != nullptr && !ZSTD_isError(ZSTD_initDStream(d->zstd));
    }
#endif
    if (ready)
        ready = startstream(d);
    if (!ready) {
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

void enddecoder(decoder *d)
{
    if (d == nullptr)
        return;
#ifdef SEQIO_HAVE_ISAL
    free(d->gzip);
#endif
#ifdef SEQIO_HAVE_ZSTD
    ZSTD_freeDStream(d->zstd);
#endif
#ifdef SEQIO_HAVE_LZMA
    lzma_end(&d->xz);
#endif
#ifdef SEQIO_HAVE_BZ2
    if (d->bzip2started)
        BZ2_bzDecompressEnd(&d->bzip2);
#endif
    free(d);
}
