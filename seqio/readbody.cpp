// The body reader shared by every reading mode and both entry formats.
#include <algorithm>
#include <array>
#include <climits>

#include "seqio/reader.h"
#include "seqio/streamview.h"

const bodykind letterbody = {KEEP_LETTERS, "Sequence", false};
const bodykind gapbody = {KEEP_GAPS, "Sequence", false};
const bodykind structurebody = {KEEP_NONWHITE, "Structure", false};
const bodykind fastaletterbody = {KEEP_LETTERS, "Sequence", true};
const bodykind fastagapbody = {KEEP_GAPS, "Sequence", true};
const bodykind fastastructurebody = {KEEP_NONWHITE, "Structure", true};

// The bytes that may end a body or start a line the body reader treats
// apart, in either entry format: "*", ">" and ";". The packers stop right
// before the first of them.
static constexpr std::array<bool, 256> bodystops = [] {
    std::array<bool, 256> stops{};
    stops['*'] = stops['>'] = stops[';'] = true;
    return stops;
}();

// The classes the packers pack a body by, for keep and bodystops; made at
// the first call.
static const bodyclasses *classesfor(keepset keep)
{
    static const std::array<bodyclasses, KEEPSET_COUNT> classes = [] {
        std::array<bodyclasses, KEEPSET_COUNT> made;
        for (int set = 0; set < KEEPSET_COUNT; ++set)
            makebodyclasses(&made[set], bodystops.data(), static_cast<keepset>(set));
        return made;
    }();
    return &classes[keep];
}

// A count as an int, as large as an int goes.
static int countof(size_t count)
{
    return count > INT_MAX ? INT_MAX : static_cast<int>(count);
}

// After a full FASTA body: whether anything kept follows before the body
// ends (the next header or the end of input). What is looked at is taken;
// the next header stays.
static bool morefollows(FILE *in, const bodykind *kind, bool linestart)
{
    const unsigned char *keep = keeptable[kind->keep].data();
    for (int c; (c = peekbyte(in)) != EOF;) {
        if (linestart && c == '>')
            return false;
        if (linestart && c == ';') {
            skipline(in);
            continue;
        }
        if (keep[c] && c != '*')
            return true;
        getc_unlocked(in);
        linestart = c == '\n';
    }
    return false;
}

int readbody(FILE *in, textbuffer *buffer, const bodykind *kind, bodyend *end, int *dropped)
{
    *dropped = 0;
    if (buffer->capacity < 2 || buffer->size < 2) {
        *end = BODY_INPUT_ENDED;
        return 0; // no room for the leading blank and the NUL
    }
    const unsigned char *keep = keeptable[kind->keep].data();
    const unsigned char *drop = droptable[kind->keep].data();
    size_t lost = 0;
    const bodypacker pack = choosepacker();
    const bodyclasses *classes = classesfor(kind->keep);
    buffer->bytes[0] = ' ';
    int p = 1;
    // The body starts a line: a ">" right here begins the next entry.
    bool linestart = true;
    streamview view;
    for (;;) {
        if (p == buffer->size - 1) {
            if (buffer->size == buffer->capacity)
                break;
            growbuffer(buffer);
        }
        if (!viewbytes(in, &view, static_cast<size_t>(buffer->size - 1 - p), bodystops.data())) {
            if (ferror(in)) {
                *end = BODY_READ_FAILED;
                return 0;
            }
            *end = BODY_INPUT_ENDED;
            if (!kind->fasta)
                return 0;
            // A FASTA entry ends with the input.
            buffer->bytes[p] = '\0';
            *dropped = countof(lost);
            return p + 1;
        }
        const char *q = view.next;
        const char *const stop = view.end;
        while (q < stop && p < buffer->size - 1) {
            // The packer writes no more than it is given: as much as there
            // is room for, so a full buffer stops right after the byte that
            // filled it.
            size_t length = std::min(static_cast<size_t>(stop - q), static_cast<size_t>(buffer->size - 1 - p));
            size_t stored = 0;
            size_t through = pack(classes, q, length, buffer->bytes + p, &stored, &lost);
            p += static_cast<int>(stored);
            if (through > 0)
                linestart = q[through - 1] == '\n';
            q += through;
            if (through == length)
                continue;
            // The packer stopped at a stop byte, which is the reader's.
            unsigned char c = static_cast<unsigned char>(*q);
            if (c == '>' && linestart) {
                takebytes(in, &view, q);
                buffer->bytes[p] = '\0';
                *end = BODY_NEXT_ENTRY;
                *dropped = countof(lost);
                return p + 1;
            }
            if (c == '*' && !kind->fasta) {
                takebytes(in, &view, q + 1);
                buffer->bytes[p] = '\0';
                *end = BODY_STAR;
                *dropped = countof(lost);
                return p + 1;
            }
            if (c == ';' && linestart && kind->fasta) {
                // A comment line: none of it enters the body.
                takebytes(in, &view, q);
                if (!skipline(in) && ferror(in)) {
                    *end = BODY_READ_FAILED;
                    return 0;
                }
                goto viewagain;
            }
            if (c == '*') {
                // A stop mark in FASTA: dropped, whatever is kept.
                ++lost;
            } else {
                // Anywhere else a stop byte is an ordinary one.
                buffer->bytes[p] = static_cast<char>(c);
                p += keep[c];
                lost += drop[c];
            }
            linestart = false;
            ++q;
        }
        takebytes(in, &view, q);
    viewagain:;
    }

    // The buffer is full.
    buffer->bytes[p] = '\0';
    *dropped = countof(lost);
    if (kind->fasta) {
        // Only what is kept counts as lost: the rest of the body is skipped
        // by the search for the next header.
        const bool cut = morefollows(in, kind, linestart);
        if (ferror(in)) {
            *end = BODY_READ_FAILED;
            return 0;
        }
        if (!cut) {
            *end = BODY_NEXT_ENTRY;
            return p + 1;
        }
    } else {
        // Only a "*" right behind it ends a PIR body cleanly; anything else,
        // the end of input included, is a truncation.
        int c = peekbyte(in);
        if (c == EOF && ferror(in)) {
            *end = BODY_READ_FAILED;
            return 0;
        }
        if (c == '*') {
            getc_unlocked(in);
            *end = BODY_STAR;
            return p + 1;
        }
        // The character that followed is taken, unless it begins the next
        // entry.
        if (c != EOF && !(c == '>' && linestart))
            getc_unlocked(in);
    }
    fprintf(stderr, "%s Truncated to: %d\n", kind->name, buffer->capacity);
    *end = BODY_FULL;
    return p + 1;
}
