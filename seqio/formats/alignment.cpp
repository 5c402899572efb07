// Interleaved alignments read whole and given out row by row (see
// alignment.h): the loop over an alignment's lines, the rows joined under
// their names (a hash table finds a row by its name, so a block of many
// rows costs one look-up per line), and the checks made once the alignment
// is complete.
#include "seqio/formats/alignment.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "seqio/read/packers.h"

#if defined(__SSE2__) && !defined(SEQIO_PORTABLE_MASKS)
#include <emmintrin.h>
#endif

namespace {

// How a row compares with the alignment's other rows.
enum rowfault : unsigned char {
    ROW_SOUND,
    ROW_FEWER_LINES, // on fewer lines than most rows: missing from a block
    ROW_MORE_LINES,  // on more lines than most rows: named twice in a block
    ROW_OTHER_WIDTH, // on as many lines, but of another number of columns
    ROW_UNNAMED,     // not named in a header that names every row
    ROW_OTHER_LENGTH, // of other columns than its header says
    ROW_TWICE,       // named twice in one block where blocks name each row once: lost
};

struct alignmentrow {
    size_t name;       // where its name starts in the alignment's names (NUL-terminated there)
    size_t namelength;
    uint64_t hash;     // of its name
    char *residues;    // its bytes as read, the pieces of every line joined
    size_t length;     // bytes in residues
    size_t size;       // bytes allocated; kept for the row of the same place in the next alignment
    char *title;       // its title, or null
    size_t titlelength;
    size_t lines;      // row lines that named it
    size_t position;   // its place in the order rows were named, once named
    unsigned long line; // the input line that first named it
    bool named;        // named by a row line or the header (else only by markup so far)
    bool declared;     // named in the header (declarerow)
    size_t columns;    // the columns the header gives it, or SIZE_MAX
    rowfault fault;
    size_t block;      // the last block that named it (1 for the first), 0 before any
    size_t blockfrom;  // its length before that block's pieces
    size_t inblock;    // row lines of that block that named it
    size_t most;       // the most row lines of one block that named it, where more than one (else 0 or 1)
    unsigned long againline; // the input line that first named it again in one block, or 0
};

// What readalignment found.
enum alignmentread {
    ALIGNMENT_READ,   // an alignment, complete (it may hold no row)
    ALIGNMENT_NONE,   // the input ended before one began
    ALIGNMENT_CUTOFF, // the input ended inside one that needs its end line
    ALIGNMENT_FAILED, // reading failed or memory was short (the source's error says why)
};

} // namespace

struct alignment {
    textbuffer line;   // a line that was not all in hand, or a header line kept to be read again
    size_t linelength;
    bool pending;      // line holds the header line of the next alignment, not yet read as such
    readend pendingend;
    bool inputended;   // nothing follows the alignment in hand
    bool begun;        // the alignment in hand had its header line or a row
    char *names;       // every row's name, each NUL-terminated
    size_t nameslength, namessize;
    alignmentrow *rows; // rows[0] to rows[count - 1]: the alignment's; the rest keep their storage
    size_t count, allocated;
    size_t *slots;     // the rows by name: index + 1, 0 for a free slot; a power of 2 of them
    size_t slotcount;
    size_t *order;     // the rows named by row lines, in the order first named
    size_t ordered, ordersize;
    size_t *scratch;   // room for a number per row, for the checks
    size_t scratchsize;
    size_t expected;   // the place in order of the row that most likely comes next
    size_t given;      // rows of order given out
    size_t current;    // the row last given out
    size_t width, lines; // the columns and lines that most rows have
    size_t number;     // alignments begun
    bool noheader;     // the alignment in hand began without its header line
    bool noend;        // the next header ended it before its end line
    unsigned long linenumber; // the input line of the line read last
    bool nomemory;     // the last read stopped for want of memory
    bool noheaderend;  // a row line ended its header before the header's end line
    size_t blocks;     // blocks begun: runs of row lines between lines of no row
    size_t lastrow;    // the row the last row line named, once blocks > 0
    unsigned long lastrowline; // the input line of the last row line
    // Lines outside an alignment that are not blank, read by the call in
    // hand: its first and last (0: none).
    unsigned long foreignfirst, foreignlast;
};

const size_t alignmentsize = sizeof(alignment);

namespace {

// Makes room for need elements in *block, which holds *size; doubles.
// Returns false when memory is short (the block is left as it was).
template <typename T> bool reserve(T **block, size_t *size, size_t need)
{
    if (need <= *size)
        return true;
    size_t grown = *size > 0 ? *size : 16;
    while (grown < need)
        grown = grown > SIZE_MAX / 4 / sizeof(T) ? need : grown * 2;
    if (grown > SIZE_MAX / sizeof(T))
        return false;
    T *moved = static_cast<T *>(realloc(*block, grown * sizeof(T)));
    if (moved == nullptr)
        return false;
    *block = moved;
    *size = grown;
    return true;
}

// Memory was short: the reader stops on it.
alignmentread nomemory(alignment *a)
{
    a->nomemory = true;
    return ALIGNMENT_FAILED;
}

// FNV-1a: names are short, and every byte counts.
uint64_t hashname(const char *name, size_t length)
{
    uint64_t hash = 14695981039346656037u;
    for (size_t i = 0; i < length; ++i) {
        hash ^= static_cast<unsigned char>(name[i]);
        hash *= 1099511628211u;
    }
    return hash;
}

// Where the row of hash goes among count slots: the first free one from
// its place on.
size_t freeslot(const size_t *slots, size_t count, uint64_t hash)
{
    size_t slot = static_cast<size_t>(hash) & (count - 1);
    while (slots[slot] != 0)
        slot = (slot + 1) & (count - 1);
    return slot;
}

// Twice as many slots, each row placed again.
bool growslots(alignment *a)
{
    const size_t count = a->slotcount > 0 ? 2 * a->slotcount : 64;
    size_t *slots = static_cast<size_t *>(calloc(count, sizeof *slots));
    if (slots == nullptr)
        return false;
    for (size_t i = 0; i < a->count; ++i)
        slots[freeslot(slots, count, a->rows[i].hash)] = i + 1;
    free(a->slots);
    a->slots = slots;
    a->slotcount = count;
    return true;
}

// Sets *index to the row named name, of hash; false when there is none.
bool lookuprow(const alignment *a, const char *name, size_t length, uint64_t hash, size_t *index)
{
    if (a->slotcount == 0)
        return false;
    const size_t mask = a->slotcount - 1;
    for (size_t slot = static_cast<size_t>(hash) & mask; a->slots[slot] != 0; slot = (slot + 1) & mask) {
        const alignmentrow *row = &a->rows[a->slots[slot] - 1];
        if (row->hash == hash && row->namelength == length && memcmp(a->names + row->name, name, length) == 0) {
            *index = a->slots[slot] - 1;
            return true;
        }
    }
    return false;
}

// Sets *index to the row named name, made when there is none. Returns
// false when memory is short.
bool findrow(alignment *a, const char *name, size_t length, size_t *index)
{
    const uint64_t hash = hashname(name, length);
    if (lookuprow(a, name, length, hash, index))
        return true;
    // At most half the slots in use keeps the searches short.
    if (2 * (a->count + 1) > a->slotcount && !growslots(a))
        return false;
    if (!reserve(&a->names, &a->namessize, a->nameslength + length + 1))
        return false;
    if (a->count == a->allocated) {
        const size_t before = a->allocated;
        if (!reserve(&a->rows, &a->allocated, a->count + 1))
            return false;
        for (size_t i = before; i < a->allocated; ++i)
            a->rows[i] = alignmentrow{};
    }
    alignmentrow *row = &a->rows[a->count];
    memcpy(a->names + a->nameslength, name, length);
    a->names[a->nameslength + length] = '\0';
    row->name = a->nameslength;
    row->namelength = length;
    row->hash = hash;
    a->nameslength += length + 1;
    a->slots[freeslot(a->slots, a->slotcount, hash)] = a->count + 1;
    *index = a->count++;
    return true;
}

// Empties the alignment for the next one; the rows' storage stays.
void clearalignment(alignment *a)
{
    for (size_t i = 0; i < a->count; ++i) {
        alignmentrow *row = &a->rows[i];
        free(row->title);
        row->title = nullptr;
        row->titlelength = 0;
        row->length = 0;
        row->lines = 0;
        row->named = row->declared = false;
        row->fault = ROW_SOUND;
        row->block = row->blockfrom = row->inblock = row->most = 0;
        row->againline = 0;
    }
    if (a->slots != nullptr)
        memset(a->slots, 0, a->slotcount * sizeof *a->slots);
    a->count = a->nameslength = a->ordered = a->expected = a->given = a->blocks = a->lastrow = 0;
    a->begun = a->noheader = a->noend = a->noheaderend = false;
}

// Puts the row at index in the order rows are given out, unless it is
// there. Returns false when memory is short.
bool putinorder(alignment *a, size_t index)
{
    alignmentrow *row = &a->rows[index];
    if (row->named)
        return true;
    if (!reserve(&a->order, &a->ordersize, a->ordered + 1))
        return false;
    row->position = a->ordered;
    a->order[a->ordered++] = index;
    row->named = true;
    row->line = a->linenumber;
    return true;
}

bool appendresidues(alignmentrow *row, const char *from, size_t n)
{
    if (n == 0)
        return true;
    if (!reserve(&row->residues, &row->size, row->length + n))
        return false;
    memcpy(row->residues + row->length, from, n);
    row->length += n;
    return true;
}

#if defined(__SSE2__) && !defined(SEQIO_PORTABLE_MASKS)
// The white space bytes of 16 at at, one bit each.
inline unsigned whitemask(const char *at)
{
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
    // Tab to CR; compared as signed, the bytes above 127 are below the tab.
    const __m128i controls = _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8('\t' - 1)),
                                           _mm_cmplt_epi8(bytes, _mm_set1_epi8('\r' + 1)));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')), controls)));
}
#endif

// The first byte from from on that is white space (white true) or is not
// (white false), or end when there is none. A row line's pieces of
// residues and the blanks that pad its name are long: 16 bytes are looked
// at a time, the last 16 of a run of 16 or more over the ones before.
template <bool white>
const char *findspan(const char *from, const char *end)
{
#if defined(__SSE2__) && !defined(SEQIO_PORTABLE_MASKS)
    const char *const start = from;
    for (; end - from >= 16; from += 16) {
        const unsigned found = white ? whitemask(from) : ~whitemask(from) & 0xffffu;
        if (found != 0)
            return from + __builtin_ctz(found);
    }
    if (from < end && end - start >= 16) {
        // The bytes before from in the last 16 were looked at.
        const char *const last = end - 16;
        const unsigned found = (white ? whitemask(last) : ~whitemask(last) & 0xffffu) >> (from - last);
        return found != 0 ? from + __builtin_ctz(found) : end;
    }
#endif
    while (from < end && iswhite(*from) != white)
        ++from;
    return from;
}

const char *findwhite(const char *from, const char *end)
{
    return findspan<true>(from, end);
}

// Reads a row line: the name from start up to white space, then the
// pieces of residues up to the line's end or, where the format has them,
// up to the residue count that closes the line. Returns false when memory
// is short.
bool readrow(alignment *a, const alignmentsyntax *syntax, const char *line, size_t start, size_t length)
{
    const size_t nameend = static_cast<size_t>(findwhite(line + start, line + length) - line);
    size_t end = length;
    while (end > nameend && iswhite(line[end - 1]))
        --end;
    size_t from = static_cast<size_t>(findspan<false>(line + nameend, line + end) - line);
    if (syntax->residuecounts) {
        // A number after the residues, not a number alone.
        size_t count = end;
        while (count > from && line[count - 1] >= '0' && line[count - 1] <= '9')
            --count;
        if (count < end && count > from && iswhite(line[count - 1])) {
            end = count;
            while (end > from && iswhite(line[end - 1]))
                --end;
        }
    }
    // Each block names the rows in the order of the one before: the row
    // after the last one named is looked at before the table.
    const char *name = line + start;
    const size_t namelength = nameend - start;
    size_t index = 0;
    bool guessed = false;
    if (a->ordered > 0) {
        index = a->order[a->expected];
        const alignmentrow *guess = &a->rows[index];
        guessed = guess->namelength == namelength && memcmp(a->names + guess->name, name, namelength) == 0;
    }
    if (!guessed && !findrow(a, name, namelength, &index))
        return false;
    if (!putinorder(a, index))
        return false;
    alignmentrow *row = &a->rows[index];
    a->expected = row->position + 1 < a->ordered ? row->position + 1 : 0;
    row->lines += 1;
    if (row->block != a->blocks) {
        row->block = a->blocks;
        row->blockfrom = row->length;
        row->inblock = 1;
    } else if (++row->inblock > row->most) {
        // Named again in one block: rare, told when the row is given out.
        row->most = row->inblock;
        if (row->againline == 0)
            row->againline = a->linenumber;
    }
    a->lastrow = index;
    a->lastrowline = a->linenumber;
    // Pieces that white space separates are joined: the columns are the
    // bytes that are not white space.
    while (from < end) {
        const size_t stop = static_cast<size_t>(findwhite(line + from, line + end) - line);
        if (!appendresidues(row, line + from, stop - from))
            return false;
        from = static_cast<size_t>(findspan<false>(line + stop, line + end) - line);
    }
    return true;
}

// The value that most of the n values (n > 0) have; of two as common, the
// larger. Sorts values.
size_t mostcommon(size_t *values, size_t n)
{
    std::sort(values, values + n);
    size_t best = values[0], bestrun = 0;
    for (size_t i = 0; i < n;) {
        size_t j = i;
        while (j < n && values[j] == values[i])
            ++j;
        if (j - i >= bestrun) {
            best = values[i];
            bestrun = j - i;
        }
        i = j;
    }
    return best;
}

// Where the header names the rows, each row against it: a row it does not
// name is told as such, whatever else is wrong with it (a name mistyped in
// one block); then, where nothing else is, the columns it says.
void checknamedrows(alignment *a)
{
    for (size_t i = 0; i < a->ordered; ++i) {
        alignmentrow *row = &a->rows[a->order[i]];
        if (!row->declared)
            row->fault = ROW_UNNAMED;
        else if (row->fault == ROW_SOUND && row->columns != SIZE_MAX && row->length != row->columns)
            row->fault = ROW_OTHER_LENGTH;
    }
}

// The checks of a complete alignment: each row against what most rows
// have, in lines (a row missing from a block is on fewer) and in columns.
alignmentread comparerows(alignment *a)
{
    const size_t n = a->ordered;
    if (n < 2)
        return ALIGNMENT_READ;
    if (!reserve(&a->scratch, &a->scratchsize, n))
        return nomemory(a);
    for (size_t i = 0; i < n; ++i)
        a->scratch[i] = a->rows[a->order[i]].lines;
    a->lines = mostcommon(a->scratch, n);
    for (size_t i = 0; i < n; ++i)
        a->scratch[i] = a->rows[a->order[i]].length;
    a->width = mostcommon(a->scratch, n);
    for (size_t i = 0; i < n; ++i) {
        alignmentrow *row = &a->rows[a->order[i]];
        if (row->lines < a->lines)
            row->fault = ROW_FEWER_LINES;
        else if (row->lines > a->lines)
            row->fault = ROW_MORE_LINES;
        else if (row->length != a->width)
            row->fault = ROW_OTHER_WIDTH;
    }
    return ALIGNMENT_READ;
}

// Where blocks name each row once, a row is compared with the blocks
// themselves: one named twice in a block is lost, one in fewer blocks than
// the alignment has is missing from a block, and the columns are those of
// the rows in every block.
void checkblocks(alignment *a)
{
    size_t whole = 0;
    if (a->ordered > 1) // comparerows made room for a number per row
        for (size_t i = 0; i < a->ordered; ++i) {
            const alignmentrow *row = &a->rows[a->order[i]];
            if (row->most <= 1 && row->lines == a->blocks)
                a->scratch[whole++] = row->length;
        }
    if (whole > 0)
        a->width = mostcommon(a->scratch, whole);
    for (size_t i = 0; i < a->ordered; ++i) {
        alignmentrow *row = &a->rows[a->order[i]];
        if (row->most > 1)
            row->fault = ROW_TWICE;
        else if (row->lines < a->blocks)
            row->fault = ROW_FEWER_LINES;
        else if (a->ordered > 1 && row->length != a->width)
            row->fault = ROW_OTHER_WIDTH;
        else
            row->fault = ROW_SOUND;
    }
}

// The rows compared, and against the header where that names them.
alignmentread finishalignment(alignment *a, const alignmentsyntax *syntax)
{
    const alignmentread read = comparerows(a);
    if (read == ALIGNMENT_READ && syntax->namedinheader && !a->noheader)
        checknamedrows(a);
    if (read == ALIGNMENT_READ && syntax->blockrows)
        checkblocks(a);
    return read;
}

// The columns of the row's pieces in the alignment's last block.
size_t lastblockcolumns(const alignmentrow *row)
{
    return row->length - row->blockfrom;
}

// The fewest columns that a row line of the alignment's last block holds,
// the last row line left out (SIZE_MAX: none): what that line, the one
// the end of input may cut, should hold at least. Only rows the block
// names once tell a line's columns.
size_t lastblockwidth(const alignment *a)
{
    size_t width = SIZE_MAX;
    for (size_t i = 0; i < a->ordered; ++i) {
        const alignmentrow *row = &a->rows[a->order[i]];
        if (row->block == a->blocks && row->inblock == 1 && a->order[i] != a->lastrow &&
            lastblockcolumns(row) < width)
            width = lastblockcolumns(row);
    }
    return width;
}

// Whether the last row line of the alignment's last block holds fewer
// columns than the block's other row lines.
bool lastlineshort(const alignment *a)
{
    const alignmentrow *last = &a->rows[a->lastrow];
    const size_t width = lastblockwidth(a);
    return last->inblock == 1 && width != SIZE_MAX && lastblockcolumns(last) < width;
}

// Whether the end of input cut the alignment's last block short: its last
// row line holds fewer columns than every other row of the block, or rows
// that come after that row are missing from the block, or that row is new
// there (a name cut short) and rows are missing from it. (A block cut
// right after a row line whose rows all follow looks complete.)
bool cutinblock(const alignment *a)
{
    if (a->blocks == 0)
        return false;
    if (lastlineshort(a))
        return true;
    const alignmentrow *last = &a->rows[a->lastrow];
    const bool newname = a->blocks > 1 && last->lines == 1;
    for (size_t i = newname ? 0 : last->position + 1; i < a->ordered; ++i)
        if (a->rows[a->order[i]].block != a->blocks)
            return true;
    return false;
}

// The entries an alignment's rows are: one a row, or as many as one block
// named it where blocks name each row once.
long rowentries(const alignment *a, const alignmentsyntax *syntax)
{
    size_t entries = a->ordered;
    if (syntax->blockrows)
        for (size_t i = 0; i < a->ordered; ++i)
            if (a->rows[a->order[i]].most > 1)
                entries += a->rows[a->order[i]].most - 1;
    return entries > 1 ? static_cast<long>(entries) : 1;
}

// The next line and how it ended: in place among the source's bytes when
// all of it is in hand (valid until the source is read again), else read
// into a->line. Returns false when no line follows: *end says whether the
// input ended or failed.
bool nextline(QVsource *in, alignment *a, const char **text, size_t *length, readend *end)
{
    if (peekbyte(in) >= 0) {
        const char *linefeed = static_cast<const char *>(memchr(in->next, '\n', static_cast<size_t>(in->end - in->next)));
        if (linefeed != nullptr) {
            *text = in->next;
            *length = static_cast<size_t>(linefeed - in->next);
            if (*length > 0 && in->next[*length - 1] == '\r')
                --*length;
            in->next = linefeed + 1;
            *end = ENDED;
            return true;
        }
    }
    lineread line;
    readline(in, &a->line, true, &line);
    *end = line.end;
    if (line.end == READ_FAILED || (line.end == INPUT_ENDED && line.length == 0))
        return false;
    *text = a->line.bytes;
    *length = line.length;
    return true;
}

// Keeps a line in a->line, to be read again. Returns false when memory is
// short.
bool keepline(alignment *a, const char *text, size_t length)
{
    if (text == a->line.bytes)
        return true;
    while (a->line.size < length + 1)
        if (!growbuffer(&a->line))
            return false;
    memcpy(a->line.bytes, text, length);
    a->line.bytes[length] = '\0';
    return true;
}

// Reads the next alignment whole into a.
alignmentread readalignment(QVsource *in, alignment *a, const alignmentsyntax *syntax)
{
    clearalignment(a);
    bool header = false;
    // A header line kept from the last alignment was taken already.
    a->linenumber = currentline(in) - (a->pending ? 2 : 1);
    bool inheader = false; // between a header line and its end line, where the syntax has such headers
    bool separated = false; // a line of no row since the last row line: the next row line begins a block
    for (;;) {
        const char *text;
        size_t length;
        readend end;
        a->linenumber += 1;
        if (a->pending) {
            a->pending = false;
            text = a->line.bytes;
            length = a->linelength;
            end = a->pendingend;
        } else if (!nextline(in, a, &text, &length, &end)) {
            if (end == READ_FAILED)
                return ALIGNMENT_FAILED;
            break;
        }
        size_t start = 0;
        alignmentline kind =
            inheader ? syntax->classifyheader(a, text, length, &start) : syntax->classify(text, length, &start);
        // Within a block, a line that begins with a header's word is a row
        // of that name.
        if (kind == ALIGNMENT_HEADER && syntax->blockrows && a->begun && !(separated && a->blocks > 0))
            kind = ALIGNMENT_ROW;
        // Between alignments only blank lines stand.
        if (!a->begun && kind != ALIGNMENT_HEADER && kind != ALIGNMENT_ROW && skipwhite(text, 0, length) < length) {
            if (a->foreignfirst == 0)
                a->foreignfirst = a->linenumber;
            a->foreignlast = a->linenumber;
        }
        switch (kind) {
        case ALIGNMENT_HEADER:
            if (a->begun) {
                // The next alignment's: read as such at the next call.
                if (!keepline(a, text, length))
                    return nomemory(a);
                a->pending = true;
                a->linelength = length;
                a->pendingend = end;
                a->noend = syntax->endmarked || inheader;
                return finishalignment(a, syntax);
            }
            a->begun = header = true;
            a->number += 1;
            inheader = syntax->classifyheader != nullptr;
            break;
        case ALIGNMENT_HEADER_END:
            inheader = false;
            break;
        case ALIGNMENT_END:
            a->inputended = end == INPUT_ENDED;
            return finishalignment(a, syntax);
        case ALIGNMENT_MARKUP:
            if (syntax->markup != nullptr && !syntax->markup(a, text, length))
                return nomemory(a);
            break;
        case ALIGNMENT_SEPARATOR:
            separated = true;
            break;
        case ALIGNMENT_ROW:
            if (inheader) {
                inheader = false;
                a->noheaderend = true;
            }
            if (!a->begun) {
                a->begun = true;
                a->noheader = !header;
                a->number += 1;
            }
            if (separated || a->blocks == 0)
                a->blocks += 1;
            separated = false;
            if (!readrow(a, syntax, text, start, length))
                return nomemory(a);
            break;
        }
        if (end == INPUT_ENDED)
            break;
    }
    a->inputended = true;
    if (!a->begun)
        return ALIGNMENT_NONE;
    // A line of no row after the last row line (a conservation line, a
    // blank line) closes its block: the end of input did not cut it.
    if (syntax->endmarked || inheader || (syntax->blockrows && !separated && cutinblock(a)))
        return ALIGNMENT_CUTOFF;
    return finishalignment(a, syntax);
}

// The rows that the last block of an alignment cut off by the end of input
// lacks or holds short, each named at the last row line.
void notecutrows(QVreader *reader, const alignment *a, const alignmentsyntax *syntax)
{
    if (a->blocks == 0)
        return;
    const size_t width = lastblockwidth(a);
    const unsigned long line = a->lastrowline;
    for (size_t i = 0; i < a->ordered; ++i) {
        const alignmentrow *row = &a->rows[a->order[i]];
        const char *name = a->names + row->name;
        if (row->block != a->blocks)
            noteat(reader, QV_ENTRY_CUTOFF, name, line, line,
                   "%s row missing from the last block, cut off by the end of input: %s", syntax->name, name);
        else if (a->order[i] == a->lastrow && lastlineshort(a))
            noteat(reader, QV_ENTRY_CUTOFF, name, line, line,
                   "%s row cut short by the end of input (%zu columns in the last block where other rows have %zu): %s",
                   syntax->name, lastblockcolumns(row), width, name);
    }
}

// Copies n bytes of text into buffer, made ready for limit characters, and
// terminates them. Returns how many it kept, or SIZE_MAX when memory is
// short (the reader's failure).
size_t keeptext(QVreader *reader, textbuffer *buffer, size_t limit, const char *text, size_t n)
{
    if (!readyforread(reader, buffer, limit, 1))
        return SIZE_MAX;
    const size_t kept = std::min(n, buffer->capacity - 1);
    while (buffer->size < kept + 1)
        if (!growbuffer(buffer)) {
            formatnomemory(reader);
            return SIZE_MAX;
        }
    if (kept > 0)
        memcpy(buffer->bytes, text, kept);
    buffer->bytes[kept] = '\0';
    return kept;
}

} // namespace

bool addrowtitle(alignment *a, const char *name, size_t namelength, const char *text, size_t length)
{
    if (length == 0)
        return true;
    size_t index;
    if (!findrow(a, name, namelength, &index))
        return false;
    alignmentrow *row = &a->rows[index];
    const size_t blank = row->title != nullptr ? 1 : 0;
    char *title = static_cast<char *>(realloc(row->title, row->titlelength + blank + length + 1));
    if (title == nullptr)
        return false;
    if (blank)
        title[row->titlelength] = ' ';
    memcpy(title + row->titlelength + blank, text, length);
    row->titlelength += blank + length;
    title[row->titlelength] = '\0';
    row->title = title;
    return true;
}

bool declarerow(alignment *a, const char *name, size_t namelength, size_t columns)
{
    size_t index;
    if (!findrow(a, name, namelength, &index) || !putinorder(a, index))
        return false;
    a->rows[index].declared = true;
    a->rows[index].columns = columns;
    return true;
}

bool declaredrow(const alignment *a, const char *name, size_t namelength)
{
    size_t index;
    return lookuprow(a, name, namelength, hashname(name, namelength), &index) && a->rows[index].declared;
}


static formatoutcome packalignmentrow(QVreader *reader, const alignment *a, entryview *view);
static void giverow(QVreader *reader, alignment *a, entryview *view, formatread *result,
                    const alignmentsyntax *syntax);

void givealignmentrow(QVreader *reader, void *state, entryview *view, formatread *result,
                      const alignmentsyntax *syntax)
{
    alignment *a = static_cast<alignment *>(state);
    a->foreignfirst = a->foreignlast = 0;
    giverow(reader, a, view, result, syntax);
    if (a->foreignfirst != 0) {
        result->content = SPAN_FOREIGN;
        result->foreignfirst = a->foreignfirst;
        result->foreignlast = a->foreignlast;
    }
}

static void giverow(QVreader *reader, alignment *a, entryview *view, formatread *result,
                    const alignmentsyntax *syntax)
{
    QVsource *in = reader->source;
    result->outcome = FORMAT_FAILED;
    if (a->line.bytes == nullptr) {
        a->line.bytes = static_cast<char *>(malloc(256));
        if (a->line.bytes == nullptr) {
            result->error = ENOMEM;
            return;
        }
        a->line.size = 256;
        a->line.capacity = QV_NOLIMIT;
    }
    result->content = SPAN_ALLOWED;
    while (a->given == a->ordered) {
        if (a->inputended) {
            result->outcome = FORMAT_END;
            return;
        }
        const alignmentread read = readalignment(in, a, syntax);
        // The next alignment's header line, when read, is that one's.
        result->heldlines = a->pending ? 1 : 0;
        if (read == ALIGNMENT_READ)
            continue;
        if (read == ALIGNMENT_FAILED) {
            // Every row of the alignment in hand is lost with it.
            result->error = a->nomemory ? ENOMEM : 0;
            result->lost = a->begun ? rowentries(a, syntax) : 0;
            a->nomemory = false;
            a->inputended = true;
            a->given = a->ordered;
            return;
        }
        // The alignment in hand is not given out: every row of it is lost.
        a->inputended = true;
        a->given = a->ordered;
        if (read == ALIGNMENT_NONE) {
            result->outcome = FORMAT_END;
            return;
        }
        result->outcome = FORMAT_LOST;
        result->cutoff = true;
        result->lost = rowentries(a, syntax);
        if (read == ALIGNMENT_CUTOFF && a->ordered > 0) {
            const char *first = a->names + a->rows[a->order[0]].name;
            note(reader, QV_ENTRY_CUTOFF, first, "Entry cut off by the end of input: %s", first);
            notecutrows(reader, a, syntax);
        } else if (read == ALIGNMENT_CUTOFF) {
            note(reader, QV_MALFORMED, nullptr, "%s alignment %zu cut off by the end of input before its first row",
                 syntax->name, a->number);
        }
        return;
    }
    result->heldlines = a->pending ? 1 : 0;

    const size_t position = a->given++;
    a->current = a->order[position];
    const alignmentrow *row = &a->rows[a->current];
    result->line = row->line;
    const size_t idlimit = reader->maxid > 0 ? reader->maxid - 1 : 0; // as the text after a ">"
    const size_t idlength = keeptext(reader, &reader->idbuffer, idlimit, a->names + row->name, row->namelength);
    if (idlength == SIZE_MAX)
        return;
    const char *title = row->title != nullptr ? row->title : "";
    const size_t titlelength = keeptext(reader, &reader->titlebuffer, reader->maxtitle, title, row->titlelength);
    if (titlelength == SIZE_MAX)
        return;
    view->id = reader->idbuffer.bytes;
    view->idlength = strlen(view->id); // up to a NUL the name may hold, as a FASTA identifier
    view->title = reader->titlebuffer.bytes;
    view->titlelength = titlelength;
    view->type[0] = '\0';
    view->idcut = idlength < row->namelength;
    view->titlecut = titlelength < row->titlelength;
    if (row->fault != ROW_TWICE)
        notecuts(reader, view);

    if (position == 0 && a->noheader)
        note(reader, QV_MALFORMED, view->id, "%s alignment without a %s header line: %s", syntax->name,
             syntax->header, view->id);
    if (position == 0 && a->noend)
        note(reader, QV_MALFORMED, view->id, "%s alignment without its // line before the next alignment: %s",
             syntax->name, view->id);
    if (position == 0 && a->noheaderend)
        note(reader, QV_MALFORMED, view->id, "%s alignment without the // line that ends its header: %s",
             syntax->name, view->id);
    switch (row->fault) {
    case ROW_SOUND:
        break;
    case ROW_FEWER_LINES:
        note(reader, QV_MALFORMED, view->id, "%s row missing from a block (%zu columns where other rows have %zu): %s",
             syntax->name, row->length, a->width, view->id);
        break;
    case ROW_MORE_LINES:
        note(reader, QV_MALFORMED, view->id,
             "%s row named twice in a block (%zu columns where other rows have %zu): %s", syntax->name, row->length,
             a->width, view->id);
        break;
    case ROW_OTHER_WIDTH:
        note(reader, QV_MALFORMED, view->id, "%s row of %zu columns where other rows have %zu: %s", syntax->name,
             row->length, a->width, view->id);
        break;
    case ROW_UNNAMED:
        note(reader, QV_MALFORMED, view->id, "%s row not named in the header (%zu columns): %s", syntax->name,
             row->length, view->id);
        break;
    case ROW_OTHER_LENGTH:
        note(reader, QV_MALFORMED, view->id, "%s row of %zu columns where the header says %zu: %s", syntax->name,
             row->length, row->columns, view->id);
        break;
    case ROW_TWICE:
        // Which pieces are whose is not known: neither row is written.
        if (row->most == 2)
            noteat(reader, QV_MALFORMED, view->id, row->againline, row->againline,
                   "%s row named twice in one block, both rows lost: %s", syntax->name, view->id);
        else
            noteat(reader, QV_MALFORMED, view->id, row->againline, row->againline,
                   "%s row named %zu times in one block, every one lost: %s", syntax->name, row->most, view->id);
        result->outcome = FORMAT_LOST;
        result->lost = static_cast<long>(row->most);
        return;
    }
    result->outcome = packalignmentrow(reader, a, view);
}

// The residues of the row given out, packed as a body is packed; "." (a
// gap of the alignment formats) is stored as "-".
static formatoutcome packalignmentrow(QVreader *reader, const alignment *a, entryview *view)
{
    const alignmentrow *row = &a->rows[a->current];
    const bodyreading *reading = reader->reading;
    QVsource *in = reader->source;
    textbuffer *buffer = &reader->bodybuffer;
    if (!readyforread(reader, buffer, reader->maxlength, 2))
        return FORMAT_FAILED;
    buffer->bytes[0] = ' ';
    size_t p = 1, lost = 0;
    const size_t taken = packspan(in, reading, row->residues, row->length, buffer, &p, &lost);
    if (in->error != 0)
        return FORMAT_FAILED;
    // A full body is cut only when more that is kept follows.
    bool cut = false;
    for (size_t i = taken; i < row->length && !cut; ++i)
        cut = (reading->classes.bits[static_cast<unsigned char>(row->residues[i])] & BODY_KEPT) != 0;
    // The format's gap bytes are written as "-": in PIR "." is a residue of
    // its own.
    char *const last = buffer->bytes + p;
    for (size_t g = 0; g < reading->gapcount; ++g) {
        const char gap = static_cast<char>(reading->gaps[g]);
        for (char *at = buffer->bytes + 1;
             (at = static_cast<char *>(memchr(at, gap, static_cast<size_t>(last - at)))) != nullptr;)
            *at++ = '-';
    }
    if (cut)
        note(reader, QV_BODY_CUT, view->id, "%s Truncated to: %zu", reading->name, buffer->capacity);
    view->body = buffer->bytes + 1;
    view->bodylength = p - 1;
    view->bodycut = cut;
    view->dropped = lost;
    return FORMAT_ENTRY;
}

QVformatrules alignmentrules(void (*read)(QVreader *, void *, entryview *, formatread *), const char *gaps,
                             const char *label)
{
    QVformatrules rules = {};
    rules.label = label;
    rules.endsatinput = true;
    rules.linesasked = true;
    for (const char *gap = gaps; *gap != '\0'; ++gap)
        rules.gaps[static_cast<unsigned char>(*gap)] = true;
    rules.read = read;
    rules.statesize = alignmentsize;
    rules.endstate = endalignmentstate;
    return rules;
}

void endalignmentstate(void *state)
{
    alignment *a = static_cast<alignment *>(state);
    for (size_t i = 0; i < a->allocated; ++i) {
        free(a->rows[i].residues);
        free(a->rows[i].title);
    }
    free(a->rows);
    free(a->names);
    free(a->slots);
    free(a->order);
    free(a->scratch);
    free(a->line.bytes);
}
