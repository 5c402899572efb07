// The entry writers: PIR with a type code and a line width, FASTA with a
// line width, FASTQ, one row each of the table that QVwriteentry picks from.
// An entry's pieces are gathered on the stack and handed to the sink in few
// calls; nothing is allocated, so the only failure is the sink's.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "seqio/seqio.h"

#if defined(__SSE2__) && !defined(SEQIO_PORTABLE_MASKS)
#include <emmintrin.h>
#endif

bool ismodellerline(const char *title)
{
    if (strncmp(title, "sequence:", 9) == 0)
        return true;
    if (strncmp(title, "structure", 9) != 0)
        return false;
    const char *rest = title + 9;
    if (*rest == 'X' || *rest == 'N' || *rest == 'M')
        ++rest;
    return *rest == ':';
}

void QVsinkfunction(QVsink *sink, QVwritefunction write, void *context)
{
    sink->write = write;
    sink->context = context;
    sink->error = 0;
    sink->room = nullptr;
    sink->put = nullptr;
}

// Hands n bytes to the sink. Returns false once it failed; a function that
// fails without saying why is taken as EIO.
static bool put(QVsink *sink, const char *bytes, size_t n)
{
    if (n == 0 || sink->write(sink->context, bytes, n, &sink->error))
        return true;
    if (sink->error == 0)
        sink->error = EIO;
    return false;
}

// The pieces of an entry, gathered where the sink takes them: straight in
// the sink's own buffer when it has room there (a stream's), else on the
// stack, handed to the sink in one call (or a few). A piece that does not
// fit goes after the ones gathered, once they have gone: into the room the
// sink has then, else to the sink's function, which a piece larger than
// the stack's gathering always goes to. Copying a line of some hundred
// residues once more costs less than calling the sink once more for it.
// Nothing reaches the sink out of order, and nothing after a failure.
struct gathering {
    QVsink *sink;
    char *bytes;     // where pieces go: the sink's room, or stack
    size_t size;     // bytes gathered
    size_t capacity; // of bytes
    bool direct;     // bytes is the sink's own room
    char stack[4096];
};

// Gathers from here on in the sink's room when it has any, else on the
// stack. Nothing is gathered when it is called.
static void gatherin(gathering *out)
{
    size_t room = 0;
    char *at = out->sink->room != nullptr ? out->sink->room(out->sink->context, &room) : nullptr;
    out->direct = at != nullptr;
    out->bytes = out->direct ? at : out->stack;
    out->capacity = out->direct ? room : sizeof out->stack;
    out->size = 0;
}

static bool flush(gathering *out)
{
    const size_t size = out->size;
    out->size = 0;
    if (out->direct) {
        out->sink->put(out->sink->context, size);
        return true;
    }
    return put(out->sink, out->bytes, size);
}

static bool addslowly(gathering *out, const char *bytes, size_t n)
{
    if (!flush(out))
        return false;
    if (n > sizeof out->stack && !out->direct)
        return put(out->sink, bytes, n);
    if (out->direct) {
        // The room left is too small: the piece goes through the sink's
        // function, which makes room again.
        if (!put(out->sink, bytes, n))
            return false;
        gatherin(out);
        return true;
    }
    memcpy(out->bytes, bytes, n);
    out->size = n;
    return true;
}

// Where the four moves of `size` bytes that cover a text of size to 4 *
// size bytes begin, placed by its length alone: 0, size, 2 * size and the
// last size bytes where the text is 4 * size long, overlapping where it is
// shorter. Titles of every length follow one another, and a branch on their
// length would be guessed wrong about half the time.
struct quarters {
    size_t at[4];
};

template <size_t size>
static inline quarters quartersof(size_t n)
{
    return {{0, n - size < size ? n - size : size, n >= 2 * size ? n - 2 * size : 0, n - size}};
}

// Copies n bytes, 64 at most, with moves of a fixed size that overlap: an
// identifier or a title without a call to memcpy, and with no branch on
// their length but whether it reaches 16 (four moves of 16) or 4 (four of
// 4).
static inline void copyshort(char *to, const char *from, size_t n)
{
    if (n >= 16) {
        const quarters q = quartersof<16>(n);
        for (const size_t at : q.at)
            memcpy(to + at, from + at, 16);
    } else if (n >= 4) {
        const quarters q = quartersof<4>(n);
        for (const size_t at : q.at)
            memcpy(to + at, from + at, 4);
    } else {
        for (size_t i = 0; i < n; ++i)
            to[i] = from[i];
    }
}

// Copies n bytes to at and returns the place after them.
static inline char *place(char *at, const char *bytes, size_t n)
{
    if (n <= 64)
        copyshort(at, bytes, n);
    else
        memcpy(at, bytes, n);
    return at + n;
}

static inline bool add(gathering *out, const char *bytes, size_t n)
{
    if (n > out->capacity - out->size)
        return addslowly(out, bytes, n);
    place(out->bytes + out->size, bytes, n);
    out->size += n;
    return true;
}

static inline bool add(gathering *out, char c)
{
    if (out->size == out->capacity)
        return addslowly(out, &c, 1);
    out->bytes[out->size++] = c;
    return true;
}

// The title as written: MODELLER's target line made from the identifier
// when options ask for it and the title is no MODELLER line already, else
// the title up to its first NUL, as the reader stored it.
struct titlepieces {
    bool modeller;
    size_t length; // of the title, or of the identifier in the MODELLER line
};

#if defined(__SSE2__) && !defined(SEQIO_PORTABLE_MASKS)
// Whether a text of 16 to 64 bytes holds a NUL, looked at in four loads of
// 16 placed as copyshort places its moves; each is stored at `to` too,
// unless `to` is null.
static inline bool quartersholdnul(const char *text, size_t n, char *to)
{
    __m128i zeros = _mm_setzero_si128();
    const quarters q = quartersof<16>(n);
    for (const size_t at : q.at) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + at));
        zeros = _mm_or_si128(zeros, _mm_cmpeq_epi8(bytes, _mm_setzero_si128()));
        if (to != nullptr)
            _mm_storeu_si128(reinterpret_cast<__m128i *>(to + at), bytes);
    }
    return _mm_movemask_epi8(zeros) != 0;
}
#endif

// The length of text up to its first NUL, n at most. A text of 16 to 64
// bytes is looked at in four loads of 16 (quartersholdnul), one of 8 to 15
// (or, without vector masks, of 8 to 64) a word at a time, the last
// overlapping: a NUL in it, a rare thing, is then found by strnlen.
static inline size_t lengthtonul(const char *text, size_t n)
{
#if defined(__SSE2__) && !defined(SEQIO_PORTABLE_MASKS)
    if (n >= 16 && n <= 64)
        return quartersholdnul(text, n, nullptr) ? strnlen(text, n) : n;
#endif
    if (n < 8 || n > 64)
        return strnlen(text, n);
    uint64_t zeros = 0;
    for (size_t at = 0;; at += 8) {
        uint64_t word;
        memcpy(&word, text + (at + 8 <= n ? at : n - 8), 8);
        zeros |= (word - 0x0101010101010101ull) & ~word & 0x8080808080808080ull;
        if (at + 8 >= n)
            break;
    }
    return zeros == 0 ? n : strnlen(text, n);
}

// Copies the text of n bytes at text, up to its first NUL, to at, and
// returns the place after what it copied. A text of 16 to 64 bytes (a
// title, most often) goes in copyshort's four moves of 16, its NUL looked
// for in the same loads; what the moves put past a NUL lies beyond the
// place returned, in room the caller has, and counts for nothing.
static inline char *placetonul(char *at, const char *text, size_t n)
{
#if defined(__SSE2__) && !defined(SEQIO_PORTABLE_MASKS)
    if (n >= 16 && n <= 64)
        return at + (quartersholdnul(text, n, at) ? strnlen(text, n) : n);
#endif
    return place(at, text, lengthtonul(text, n));
}

// Tells the options' sink that the identifier's ":" went into the
// MODELLER line as "_".
static void tellcolons(const QVwriteoptions *options, const entryview *entry)
{
    char text[600];
    snprintf(text, sizeof text, "\":\" written as \"_\" in the MODELLER line: %.*s", static_cast<int>(entry->idlength),
             entry->id);
    const QVmessage message = {QV_MODELLER_CODE, entry->id, nullptr, text, 0, false, entry->line, entry->line,
                               entry->line != 0};
    if (options->sink != nullptr)
        options->sink(options->sinkcontext, &message);
    else
        QVstderrsink(nullptr, &message);
}

static titlepieces choosetitle(const QVwriteoptions *options, const entryview *entry)
{
    if (options->modeller && !ismodellerline(entry->title)) {
        const size_t length = lengthtonul(entry->id, entry->idlength);
        // The code field ends at a ":": the identifier's are written "_".
        if (memchr(entry->id, ':', length) != nullptr)
            tellcolons(options, entry);
        return {true, length};
    }
    return {false, lengthtonul(entry->title, entry->titlelength)};
}

// MODELLER's target line of the first length bytes of the identifier, a
// ":" of which is written "_" (the code field ends at a ":"). Kept out of
// addtitle, whose usual path stays as short as it was.
static __attribute__((noinline)) bool addmodellerline(gathering *out, const entryview *entry, size_t length)
{
    static const char head[] = "sequence:";
    static const char tail[] = ":::::::0.00: 0.00";
    if (!add(out, head, sizeof head - 1))
        return false;
    const char *id = entry->id;
    const char *const end = id + length;
    for (const char *colon; (colon = static_cast<const char *>(memchr(id, ':', static_cast<size_t>(end - id)))) != nullptr;
         id = colon + 1)
        if (!add(out, id, static_cast<size_t>(colon - id)) || !add(out, '_'))
            return false;
    return add(out, id, static_cast<size_t>(end - id)) && add(out, tail, sizeof tail - 1);
}

static bool addtitle(gathering *out, const entryview *entry, titlepieces title)
{
    if (!title.modeller)
        return add(out, entry->title, title.length);
    return addmodellerline(out, entry, title.length);
}

// The body in lines of width residues (0: one line), each closed by a line
// feed; with star, "*" goes right after the last residue, on its line, and
// an empty body is the line "*"; without it an empty body writes nothing.
static bool addlines(gathering *out, const entryview *entry, int width, bool star)
{
    const char *body = entry->body;
    size_t left = entry->bodylength;
    const size_t step = width > 0 ? static_cast<size_t>(width) : left;
    while (left > step) {
        if (!add(out, body, step) || !add(out, '\n'))
            return false;
        body += step;
        left -= step;
    }
    if (star)
        return add(out, body, left) && add(out, "*\n", 2);
    return left == 0 || (add(out, body, left) && add(out, '\n'));
}

// The room for n bytes after those gathered, or null when they do not
// fit: an entry that fits (the usual one) goes in with one check for all
// its pieces, one that does not piece by piece as above.
static inline char *roomfor(gathering *out, size_t n)
{
    return n <= out->capacity - out->size ? out->bytes + out->size : nullptr;
}

// The bytes addlines writes for the entry's body.
static inline size_t linesbytes(const entryview *entry, int width, bool star)
{
    const size_t length = entry->bodylength;
    const size_t feeds = width > 0 && length > 0 ? (length - 1) / static_cast<size_t>(width) : 0;
    const size_t last = length - feeds * (width > 0 ? static_cast<size_t>(width) : 0);
    return length + feeds + (star ? 2 : last > 0 ? 1 : 0);
}

// What addlines writes, placed at at (which has room for linesbytes);
// returns the place after it.
static inline __attribute__((always_inline)) char *placelines(char *at, const entryview *entry, int width, bool star)
{
    const char *body = entry->body;
    size_t left = entry->bodylength;
    const size_t step = width > 0 ? static_cast<size_t>(width) : left;
    while (left > step) {
        at = place(at, body, step);
        *at++ = '\n';
        body += step;
        left -= step;
    }
    at = place(at, body, left);
    if (star) {
        *at++ = '*';
        *at++ = '\n';
    } else if (left > 0) {
        *at++ = '\n';
    }
    return at;
}

// ">XX;ID", the title line and the body closed by "*". The code is the
// options' own, else the entry's with keeptype, else P1 (P1 too for an
// empty one); a one-character code is written with its ";".
static bool addpir(gathering *out, const QVwriteoptions *options, const entryview *entry, int width)
{
    const char *type = options->type != nullptr ? options->type : options->keeptype ? entry->type : "P1";
    if (type[0] == '\0')
        type = "P1";
    char mark[4] = {'>', type[0], type[1], ';'};
    size_t marklength = 4;
    if (type[1] == '\0') {
        mark[2] = ';';
        marklength = 3;
    }
    if (!options->modeller) {
        // The room asked for holds the title whole, whether or not a NUL
        // ends it early.
        char *at = roomfor(out, marklength + entry->idlength + entry->titlelength + 2 + linesbytes(entry, width, true));
        if (at != nullptr) {
            memcpy(at, mark, 4); // a fourth byte past a short mark is written over next
            at = place(at + marklength, entry->id, entry->idlength);
            *at++ = '\n';
            at = placetonul(at, entry->title, entry->titlelength);
            *at++ = '\n';
            out->size = static_cast<size_t>(placelines(at, entry, width, true) - out->bytes);
            return true;
        }
    }
    // The identifier holds no NUL: it goes whole.
    return add(out, mark, marklength) && add(out, entry->id, entry->idlength) && add(out, '\n') &&
           addtitle(out, entry, choosetitle(options, entry)) && add(out, '\n') && addlines(out, entry, width, true);
}

// ">ID", a blank and the title when there is one, and the body; the type
// code options are PIR's alone.
static bool addfasta(gathering *out, const QVwriteoptions *options, const entryview *entry, int width)
{
    const titlepieces title = choosetitle(options, entry);
    if (!title.modeller) {
        char *at = roomfor(out, 2 + entry->idlength + title.length + (title.length > 0) + linesbytes(entry, width, false));
        if (at != nullptr) {
            *at++ = '>';
            at = place(at, entry->id, entry->idlength);
            if (title.length > 0) {
                *at++ = ' ';
                at = place(at, entry->title, title.length);
            }
            *at++ = '\n';
            out->size = static_cast<size_t>(placelines(at, entry, width, false) - out->bytes);
            return true;
        }
    }
    if (!add(out, '>') || !add(out, entry->id, entry->idlength))
        return false;
    if ((title.modeller || title.length > 0) && (!add(out, ' ') || !addtitle(out, entry, title)))
        return false;
    return add(out, '\n') && addlines(out, entry, width, false);
}

// "@ID", a blank and the title when there is one, the body on one line,
// "+" and the quality on one line: the entry's own, else options' constant
// quality byte for every residue. An entry with neither is refused.
static bool addfastq(gathering *out, const QVwriteoptions *options, const entryview *entry, int)
{
    const bool own = entry->qual != nullptr && entry->quallength == entry->bodylength;
    if (!own && options->quality == '\0') {
        out->sink->error = EINVAL;
        return false;
    }
    const titlepieces title = choosetitle(options, entry);
    if (!add(out, '@') || !add(out, entry->id, entry->idlength))
        return false;
    if ((title.modeller || title.length > 0) && (!add(out, ' ') || !addtitle(out, entry, title)))
        return false;
    if (!add(out, '\n') || !add(out, entry->body, entry->bodylength) || !add(out, "\n+\n", 3))
        return false;
    if (own)
        return add(out, entry->qual, entry->quallength) && add(out, '\n');
    char run[256];
    memset(run, options->quality, sizeof run);
    for (size_t left = entry->bodylength; left > 0;) {
        const size_t n = left < sizeof run ? left : sizeof run;
        if (!add(out, run, n))
            return false;
        left -= n;
    }
    return add(out, '\n');
}

// A format's name, its writer and its line width when options leave it to
// the format.
struct outputrules {
    const char *name;
    bool (*write)(gathering *out, const QVwriteoptions *options, const entryview *entry, int width);
    int width;
};

// In outputformat's order.
static const outputrules outputs[] = {
    {"pir", addpir, 0},      // PIR_OUTPUT
    {"fasta", addfasta, 60}, // FASTA_OUTPUT
    {"fastq", addfastq, 0},  // FASTQ_OUTPUT
};
static_assert(sizeof outputs / sizeof outputs[0] == OUTPUTFORMAT_COUNT, "one row per output format");

const char *QVoutputname(outputformat format)
{
    return static_cast<unsigned>(format) < OUTPUTFORMAT_COUNT ? outputs[format].name : nullptr;
}

int QVoutputnamed(const char *name, outputformat *format)
{
    for (int i = 0; name != nullptr && i < OUTPUTFORMAT_COUNT; ++i)
        if (strcmp(name, outputs[i].name) == 0) {
            *format = static_cast<outputformat>(i);
            return 1;
        }
    return 0;
}

int QVwriteentry(QVsink *sink, const QVwriteoptions *options, const entryview *entry)
{
    // A sink that failed takes nothing more, so what it holds ends where
    // it failed.
    if (sink->error != 0)
        return 0;
    if (static_cast<unsigned>(options->format) >= OUTPUTFORMAT_COUNT) {
        sink->error = EINVAL;
        return 0;
    }
    const outputrules *rules = &outputs[options->format];
    const int width = options->width >= 0 ? options->width : rules->width;
    gathering out;
    out.sink = sink;
    gatherin(&out);
    return rules->write(&out, options, entry, width) && flush(&out) ? 1 : 0;
}
