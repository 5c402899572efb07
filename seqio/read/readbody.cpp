// The body reader shared by every reading mode and every entry format: the
// packer takes the kept bytes of each run up to a byte the format stops
// at, and the format's rules say what that byte does.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "seqio/read/reader.h"

void makebodyreading(bodyreading *reading, const QVformatrules *rules, keepset keep, QVreader *reader)
{
    reading->rules = rules;
    reading->reader = reader;
    reading->keep = keep;
    // Where case marks an alignment's insertions, the gaps kept are its
    // columns.
    int kept = keep;
    if (keep == KEEP_GAPS && rules->insertcase)
        kept = KEEP_MATCHES;
    makebodyclasses(&reading->classes, rules->stops, kept, rules->gaps);
    reading->pack = choosepacker();
    reading->name = keep == KEEP_NONWHITE ? "Structure" : "Sequence";
    reading->gapcount = 0;
    for (int c = 0; c < 256; ++c)
        if (rules->gaps[c] && reading->classes.bits[c] & BODY_KEPT)
            reading->gaps[reading->gapcount++] = static_cast<unsigned char>(c);
}

void countstray(QVsource *in, const bodyreading *reading, const char *at)
{
    QVreader *reader = reading->reader;
    if (reader == nullptr || reader->straybytes++ > 0)
        return;
    const auto place = reinterpret_cast<uintptr_t>(at);
    if (place >= reinterpret_cast<uintptr_t>(in->next) && place < reinterpret_cast<uintptr_t>(in->end))
        reader->strayline = currentline(in) + countlinefeeds(in->next, static_cast<size_t>(at - in->next));
    else
        reader->strayline = 0;
}

// After a stray byte: the bytes that follow, one at a time, for as long as
// stray bytes keep coming within 32 bytes of each other (text of another
// encoding, such as UTF-16 with a NUL in every second byte), rather than a
// packer call for each. Stops before a stop byte of the format. Stores the
// kept bytes at to (n bytes of room) and returns the bytes gone through,
// adding to *stored, *lost and the reader's stray bytes.
static size_t packstrayrun(const bodyreading *reading, const char *from, size_t n, char *to, size_t *stored,
                           size_t *lost)
{
    const unsigned char *bits = reading->classes.bits;
    size_t done = 0, kept = 0, strays = 0, drops = 0;
    for (size_t quiet = 0; done < n && quiet < 32; ++done) {
        const unsigned b = bits[static_cast<unsigned char>(from[done])];
        if ((b & (BODY_STOP | BODY_STRAY)) == BODY_STOP)
            break;
        to[kept] = from[done];
        kept += b & BODY_KEPT;
        drops += b >> 1 & 1;
        strays += b >> 3 & 1;
        quiet = b & BODY_STRAY ? 0 : quiet + 1;
    }
    if (reading->reader != nullptr)
        reading->reader->straybytes += strays;
    *stored += kept;
    *lost += drops;
    return done;
}

size_t dropnuls(QVreader *reader, char *text, size_t length)
{
    size_t kept = 0;
    for (size_t i = 0; i < length; ++i)
        if (text[i] != '\0')
            text[kept++] = text[i];
    if (kept < length && reader->straybytes == 0)
        reader->strayline = 0;
    reader->straybytes += length - kept;
    text[kept] = '\0';
    return kept;
}

size_t packspan(QVsource *in, const bodyreading *reading, const char *from, size_t n, textbuffer *buffer, size_t *p,
                size_t *lost)
{
    const bodyclasses *classes = &reading->classes;
    size_t taken = 0;
    while (taken < n) {
        if (*p + 1 >= buffer->size) {
            if (buffer->size >= buffer->capacity)
                break;
            if (!growbuffer(buffer)) {
                outofmemory(in);
                break;
            }
        }
        const size_t length = std::min(n - taken, buffer->size - 1 - *p);
        size_t stored = 0;
        const size_t through = reading->pack(classes, from + taken, length, buffer->bytes + *p, &stored, lost);
        *p += stored;
        taken += through;
        if (through < length) {
            // A stop byte: here an ordinary one.
            const char c = from[taken];
            const unsigned bits = classes->bits[static_cast<unsigned char>(c)];
            buffer->bytes[*p] = c;
            *p += bits & BODY_KEPT;
            *lost += (bits & BODY_DROPPED) != 0;
            ++taken;
            if (bits & BODY_STRAY) {
                countstray(in, reading, from + taken - 1);
                size_t stored = 0;
                const size_t room = std::min(n - taken, buffer->size - 1 - *p);
                taken += packstrayrun(reading, from + taken, room, buffer->bytes + *p, &stored, lost);
                *p += stored;
            }
        }
    }
    buffer->bytes[*p] = '\0';
    return taken;
}

// After a full body that the end of input or the next header completes:
// whether anything kept follows before the body ends. What is looked at is
// taken, and *lost counts what it left out; the next header stays.
static bool morefollows(QVsource *in, const bodyreading *reading, bool linestart, size_t *lost)
{
    const QVformatrules *rules = reading->rules;
    const unsigned char *bits = reading->classes.bits;
    for (int c; (c = peekbyte(in)) >= 0;) {
        if (linestart && c == rules->headermark)
            return false;
        if (linestart && rules->commentmark != 0 && c == rules->commentmark) {
            skipline(in);
            continue;
        }
        if (linestart && rules->foreigninbody && foreignbodyline(in))
            return false; // another format's record ends the body

        if ((bits[c] & BODY_KEPT) && c != rules->dropmark)
            return true;
        *lost += (bits[c] & BODY_DROPPED) != 0 || c == rules->dropmark;
        in->next++;
        linestart = c == '\n';
    }
    return false;
}

// Whether the line that begins at line, which the body has taken up to
// at, marks another format's record (foreignbodyline): then *kept and
// *lost are what the body took of it, and its stray bytes are no longer
// counted. The source stands at the line either way, its bytes perhaps
// moved: the caller finds its place again from there.
static bool endsatline(QVsource *in, const bodyreading *reading, const char *line, const char *at, size_t *kept,
                       size_t *lost)
{
    const size_t taken = static_cast<size_t>(at - line);
    in->next = line;
    // The bytes in hand up to the stop tell most lines from a record's
    // first line.
    const size_t inhand = static_cast<size_t>(in->end - line);
    if ((inhand > 0 && !bodymarkstart(line, std::min(taken + 1, inhand), false)) || !foreignbodyline(in))
        return false;
    line = in->next;
    const unsigned char *bits = reading->classes.bits;
    const char dropmark = reading->rules->dropmark;
    size_t k = 0, l = 0, strays = 0;
    for (const char *b = line; b < line + taken; ++b) {
        const unsigned c = bits[static_cast<unsigned char>(*b)];
        const bool drop = *b == dropmark && dropmark != 0;
        k += drop ? 0 : c & BODY_KEPT;
        l += drop || (c & BODY_DROPPED) != 0;
        strays += (c & BODY_STRAY) != 0;
    }
    *kept = k;
    *lost = l;
    if (reading->reader != nullptr)
        reading->reader->straybytes -= strays;
    return true;
}

// The body reader, made twice: with lookinglines, it looks at the body's
// lines for another format's record (foreigninbody), and the other bodies
// pay nothing for it.
template <bool lookinglines>
static size_t readbodyof(QVsource *in, textbuffer *buffer, const bodyreading *reading, bodyend *end,
                         size_t *dropped)
{
    *dropped = 0;
    if (buffer->capacity < 2 || buffer->size < 2) {
        *end = BODY_INPUT_ENDED;
        return 0; // no room for the leading blank and the NUL
    }
    const QVformatrules *rules = reading->rules;
    const bodyclasses *classes = &reading->classes;
    const bodypacker pack = reading->pack;
    size_t lost = 0;
    buffer->bytes[0] = ' ';
    size_t p = 1;
    // The body starts a line: a header mark right here begins the next entry.
    bool linestart = true;
    // Where a line that marks another format's record is looked for
    // (foreigninbody): the lines that begin after linesfrom (and the one
    // at it, when fromline) are yet to be looked at; null when the bytes
    // in hand changed, and linesfrom is the source's next. The bytes in
    // hand were taken up to resume bytes past the source's next.
    const char *linesfrom = nullptr;
    size_t resume = 0;
    bool fromline = true;
    // The line the byte at at stands in, when it is yet to be looked at.
    const auto lineof = [&](const char *at) -> const char * {
        if (linestart)
            return at;
        const void *feed = memrchr(linesfrom, '\n', static_cast<size_t>(at - linesfrom));
        return feed != nullptr ? static_cast<const char *>(feed) + 1 : fromline ? linesfrom : nullptr;
    };
    // Ends the body before the line that begins another format's record,
    // given back what the body took of it.
    const auto endbefore = [&](size_t kept, size_t droppedhere) {
        p -= kept;
        buffer->bytes[p] = '\0';
        *end = BODY_NEXT_ENTRY;
        *dropped = lost - droppedhere;
        return p + 1;
    };
    for (;;) {
        if (p == buffer->size - 1) {
            if (buffer->size == buffer->capacity) {
                in->next += resume; // a line kept in hand was taken
                break;
            }
            if (!growbuffer(buffer)) {
                outofmemory(in);
                *end = BODY_READ_FAILED;
                return 0;
            }
        }
        if (in->next == in->end && !refillsource(in, 1)) {
            if (in->error != 0) {
                *end = BODY_READ_FAILED;
                return 0;
            }
            *end = BODY_INPUT_ENDED;
            buffer->bytes[p] = '\0';
            *dropped = lost;
            return p + 1;
        }
        if (lookinglines && linesfrom == nullptr)
            linesfrom = in->next;
        const char *q = in->next + resume;
        const char *stop = in->end;
        resume = 0;
        while (q < stop && p < buffer->size - 1) {
            // The packer writes no more than it is given: as much as there
            // is room for, so a full buffer stops right after the byte that
            // filled it.
            size_t length = std::min(static_cast<size_t>(stop - q), buffer->size - 1 - p);
            size_t stored = 0;
            size_t through = pack(classes, q, length, buffer->bytes + p, &stored, &lost);
            p += stored;
            if (through > 0)
                linestart = q[through - 1] == '\n';
            q += through;
            if (through == length)
                continue;
            // The packer stopped at a byte the format looks at, or at one
            // no sequence file holds (which no mark is: a NUL is no end
            // mark of a format without one).
            const char c = *q;
            const unsigned bits = classes->bits[static_cast<unsigned char>(c)];
            if (bits & BODY_STRAY) {
                countstray(in, reading, q);
                lost += 1;
                ++q;
                size_t stored = 0;
                const size_t room = std::min(static_cast<size_t>(stop - q), buffer->size - 1 - p);
                const size_t through = packstrayrun(reading, q, room, buffer->bytes + p, &stored, &lost);
                p += stored;
                linestart = through > 0 && q[through - 1] == '\n';
                q += through;
                continue;
            } else if (c == rules->headermark && linestart) {
                in->next = q;
                buffer->bytes[p] = '\0';
                *end = BODY_NEXT_ENTRY;
                *dropped = lost;
                return p + 1;
            } else if (c == rules->endmark) {
                in->next = q + 1;
                buffer->bytes[p] = '\0';
                *end = BODY_STAR;
                *dropped = lost;
                return p + 1;
            } else if (c == rules->commentmark && linestart) {
                // A comment line: none of it enters the body.
                in->next = q;
                if (!skipline(in) && in->error != 0) {
                    *end = BODY_READ_FAILED;
                    return 0;
                }
                goto lookagain;
            } else if (c == rules->dropmark) {
                ++lost; // a stop mark: dropped, whatever is kept
            } else {
                if constexpr (lookinglines) {
                    // The line this byte stands in, at its first stop:
                    // where it marks another format's record, the body
                    // ends before it.
                    const char *line = lineof(q);
                    // A line is looked at when its first stop comes
                    // within bodylinelook bytes of its start, wherever the
                    // bytes in hand end.
                    if (line != nullptr && static_cast<size_t>(q - line) < bodylinelook) {
                        const size_t taken = static_cast<size_t>(q - line);
                        size_t kept = 0, droppedhere = 0;
                        if (endsatline(in, reading, line, q, &kept, &droppedhere))
                            return endbefore(kept, droppedhere);
                        // The bytes may have moved: the line is found
                        // again at the source's next byte.
                        q = in->next + taken;
                        stop = in->end;
                    }
                    // Later stops of this line look at no line.
                    linesfrom = q;
                    fromline = false;
                }
                // Anywhere else a stop byte is an ordinary one.
                buffer->bytes[p] = c;
                p += bits & BODY_KEPT;
                lost += (bits & BODY_DROPPED) != 0;
                if constexpr (lookinglines) {
                    // A number is a run of stops: its digits after the
                    // first are taken here, not by a packer call each.
                    while (q + 1 < stop && p < buffer->size - 1 && q[1] >= '0' && q[1] <= '9') {
                        const unsigned digit = classes->bits[static_cast<unsigned char>(*++q)];
                        buffer->bytes[p] = *q;
                        p += digit & BODY_KEPT;
                        lost += (digit & BODY_DROPPED) != 0;
                    }
                }
            }
            linestart = false;
            ++q;
        }
        in->next = q;
        if constexpr (lookinglines) {
            // The line the bytes taken end in, when it is yet to be looked
            // at and short enough to be.
            const char *line = lineof(q);
            const size_t taken = line != nullptr ? static_cast<size_t>(q - line) : bodylinelook;
            if (taken < bodylinelook && p == buffer->size - 1 && buffer->size == buffer->capacity) {
                // The body is full: the line it ends in is looked at now,
                // as a stop in it would have it looked at.
                size_t kept = 0, droppedhere = 0;
                if (endsatline(in, reading, line, q, &kept, &droppedhere))
                    return endbefore(kept, droppedhere);
                in->next += taken;
            } else if (taken < bodylinelook && q == stop && !linestart && !in->shortlook &&
                       bodymarkstart(line, taken, false)) {
                // The line is cut by the end of the bytes in hand, and may
                // begin a record: it is kept in hand, to be looked at whole
                // should a stop come in it.
                in->next = line;
                resume = taken;
                if (QVsourcelook(in, resume + 1) <= resume) {
                    in->next += resume; // the line ends the input
                    resume = 0;
                }
                if (in->error != 0) {
                    *end = BODY_READ_FAILED;
                    return 0;
                }
            }
            if (in->next < in->end && resume == 0)
                continue; // the body grows, over the same bytes in hand
        }
    lookagain:
        if constexpr (lookinglines) {
            linesfrom = nullptr;
            fromline = resume > 0 || linestart;
        }
    }

    // The buffer is full.
    buffer->bytes[p] = '\0';
    *dropped = lost;
    if (rules->cutwhenstored) {
        // Only what is kept counts as lost: the rest of the body is skipped
        // by the search for the next header. A body that lost nothing kept
        // counts what it left out up to its end, as any other body.
        size_t after = 0;
        const bool cut = morefollows(in, reading, linestart, &after);
        if (in->error != 0) {
            *end = BODY_READ_FAILED;
            return 0;
        }
        if (!cut) {
            *dropped += after;
            *end = BODY_NEXT_ENTRY;
            return p + 1;
        }
    } else {
        // Only the end mark right behind it ends a body cleanly; anything
        // else, the end of input included, is a cut.
        const int c = peekbyte(in);
        if (c < 0 && in->error != 0) {
            *end = BODY_READ_FAILED;
            return 0;
        }
        if (c >= 0 && c == static_cast<unsigned char>(rules->endmark)) {
            in->next++;
            *end = BODY_STAR;
            return p + 1;
        }
        // The character that followed is taken, unless it begins the next
        // entry.
        if (c >= 0 && !(c == static_cast<unsigned char>(rules->headermark) && linestart))
            in->next++;
    }
    *end = BODY_FULL;
    return p + 1;
}

size_t readbody(QVsource *in, textbuffer *buffer, const bodyreading *reading, bodyend *end, size_t *dropped)
{
    return reading->rules->foreigninbody ? readbodyof<true>(in, buffer, reading, end, dropped)
                                         : readbodyof<false>(in, buffer, reading, end, dropped);
}
