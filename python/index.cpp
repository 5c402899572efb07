// pirclean.index: a read-only mapping from identifier to Entry over a
// plain or BGZF file. One pass of the reader keeps where each entry's
// first line begins (its byte offset; for BGZF its virtual offset, the
// block's file offset << 16 | the offset within the block's text) and
// its line; an entry is fetched by reading its bytes alone (a BGZF
// entry's blocks decoded by the source's own decoder) with a reader of
// the same format and options, so that it is the entry read() gives,
// with the same messages at the same lines.
//
// The names live in one arena, found through an open-addressing table of
// entry numbers: about 36 bytes an entry beside the names. index(path,
// keep=True) keeps the table in PATH.pci, reused while the file's size and
// modification time match and the .pci checks out whole.
#include "python/binding.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "python/reading.h"
#include "seqio/seqio.h"

namespace {

// A BGZF block's header: gzip with FEXTRA, whose "BC" subfield holds the
// block's size less one.
bool bgzfblocksize(const unsigned char *h, size_t n, size_t *size)
{
    // The block must be long enough for a gzip header with an extra field. It must start with the
    // gzip magic and the deflate method, and must have the FEXTRA flag set; anything else is not
    // taken as a BGZF block.
    if (n < 18 || h[0] != 0x1f || h[1] != 0x8b || h[2] != 8 || (h[3] & 4) == 0)
        return false;
    // XLEN, the extra field's little-endian length, sits in bytes 10 and 11, and the subfields
    // begin at byte 12.
    const size_t xlen = h[10] | static_cast<size_t>(h[11]) << 8;
    // Each subfield is two identifier bytes, a two-byte little-endian length, then that many
    // bytes. The walk stops at the end of XLEN or of the n bytes actually read, whichever comes
    // first.
    for (size_t at = 12; at + 4 <= 12 + xlen && at + 4 <= n;) {
        const size_t length = h[at + 2] | static_cast<size_t>(h[at + 3]) << 8;
        // Only a "BC" subfield whose length is exactly 2 counts. Its value is the block size less
        // one, so a stored 99 gives a block of 100 bytes.
        if (h[at] == 'B' && h[at + 1] == 'C' && length == 2 && at + 6 <= n) {
            *size = (h[at + 4] | static_cast<size_t>(h[at + 5]) << 8) + 1;
            return true;
        }
        // Moves past this subfield's four header bytes and its data to the next subfield.
        at += 4 + length;
    }
    return false;
}

// BGZF's end-of-file block: what a run of whole blocks read alone must
// end with for the decoder to take it as complete.
const unsigned char bgzfend[28] = {0x1f, 0x8b, 8, 4, 0, 0, 0, 0, 0, 0xff, 6, 0, 0x42, 0x43,
                                   2,    0,    0x1b, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// Folds the bytes eight at a time into h, mixing each word in with a multiply and a shift. The
// same function places names in the slot table and checksums a whole .pci, so both must keep using
// it unchanged.
uint64_t hashbytes(const char *p, size_t n, uint64_t h = 0x9e3779b97f4a7c15ULL)
{
    const uint64_t multiplier = 0xff51afd7ed558ccdULL;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        memcpy(&word, p + i, 8);
        h = (h ^ word) * multiplier;
        h ^= h >> 29;
    }
    uint64_t last = 0;
    // The last n % 8 bytes go into a zeroed word; when n is a multiple of 8, nothing is copied and
    // last stays 0. For n = 11 the loop takes one word and last holds 3 bytes.
    memcpy(&last, p + i, n - i);
    // Mixing in the length keeps a name from hashing like the same name with zero bytes added.
    // Example: "ab" and "ab\0" fill last alike but differ in n.
    h = (h ^ last ^ (static_cast<uint64_t>(n) << 56)) * multiplier;
    return h ^ (h >> 32);
}

// What an index holds: per entry where it begins (and, one more, where
// the last one ends), its line and its name.
struct indexdata {
    // Holds a text offset for a plain file and a virtual offset for BGZF. Entry i spans starts[i]
    // to starts[i+1], so the extra element bounds the last entry.
    std::vector<uint64_t> starts; // count + 1
    // The 1-based line of each entry's first line; loadindex rejects a 0.
    std::vector<uint64_t> lines;  // count
    // Entry i's name is names[nameat[i], nameat[i+1]); while building, the closing bound is
    // present only at the moments it is pushed.
    std::vector<uint64_t> nameat; // count + 1, into names
    std::string names;
    // Filled only for BGZF, by scanblocks or from the .pci. fetch searches it to find the block
    // after an entry's last byte.
    std::vector<uint64_t> blocks; // BGZF: each block's file offset, and the end of the last
    // Its size is a power of two from slotsfor, so a hash masked by size - 1 is a slot. Storing i
    // + 1 lets 0 mark an empty slot.
    std::vector<uint32_t> slots;  // entry number + 1, 0 empty
    size_t count() const { return lines.size(); }
};

// Returns the smallest power of two, at least 16, that is no less than twice count, so the table
// is at most half full and every probe reaches an empty slot. Example: count 20 goes 16, 32, 64.
size_t slotsfor(size_t count)
{
    size_t n = 16;
    while (n < count * 2)
        n *= 2;
    return n;
}

// Adds entry i to the table; returns the entry of the same name already
// there, or SIZE_MAX.
size_t placename(indexdata *d, size_t i)
{
    // Reads nameat[i + 1], so the caller must have pushed entry i's closing bound first.
    const char *name = d->names.data() + d->nameat[i];
    const size_t length = d->nameat[i + 1] - d->nameat[i];
    const size_t mask = d->slots.size() - 1;
    // Linear probing: it starts at the hash's slot and steps one slot at a time, wrapping through
    // mask.
    for (size_t at = hashbytes(name, length) & mask;; at = (at + 1) & mask) {
        const uint32_t held = d->slots[at];
        if (held == 0) {
            // An empty slot ends the probe, and entry i is stored there as i + 1.
            d->slots[at] = static_cast<uint32_t>(i + 1);
            return SIZE_MAX;
        }
        const size_t j = held - 1;
        // Equal length and equal bytes make it the same name; entry i is then left out of the
        // table and the earlier entry is returned.
        if (d->nameat[j + 1] - d->nameat[j] == length && memcmp(d->names.data() + d->nameat[j], name, length) == 0)
            return j;
    }
}

// The entry named name, or SIZE_MAX.
size_t findname(const indexdata *d, const char *name, size_t length)
{
    const size_t mask = d->slots.size() - 1;
    // Probes the same sequence placename does, so any stored name is met before the first empty
    // slot.
    for (size_t at = hashbytes(name, length) & mask;; at = (at + 1) & mask) {
        const uint32_t held = d->slots[at];
        // Reaching an empty slot means no entry has this name; the half-full table guarantees one
        // is reached.
        if (held == 0)
            return SIZE_MAX;
        const size_t j = held - 1;
        if (d->nameat[j + 1] - d->nameat[j] == length && memcmp(d->names.data() + d->nameat[j], name, length) == 0)
            return j;
    }
}

bool isalignment(entryformat format)
{
    // These formats interleave their rows across blocks, so no single byte range holds one entry;
    // index() refuses them both when asked for and when detected.
    return format == CLUSTAL_ENTRIES || format == STOCKHOLM_ENTRIES || format == MSF_ENTRIES ||
           format == A2M_ENTRIES || format == A3M_ENTRIES;
}

// The messages of a reader, held as pirclean.read holds them.
struct messagelist {
    // Each of the reader's messages since it was last cleared; buildindex sorts them after every
    // entry, and fetch tells them after its one entry.
    std::vector<heldmessage> held;
    // Set when a message could not be stored for lack of memory; the caller then raises
    // MemoryError rather than lose a message.
    bool full;
    size_t maxlength; // a body cut names it, as read() tells it
};

// The reader's sink: it copies each message into the messagelist passed as context.
void holdindexmessage(void *context, const QVmessage *message)
{
    messagelist *list = static_cast<messagelist *>(context);
    // A read failure is taken from reader.failed, reader.error and reader.reason after the pass,
    // so holding it here too would tell it twice.
    if (message->kind == QV_READ_ERROR)
        return; // the reader's failure is taken from the reader
    try {
        list->held.push_back(heldmessage{message->kind, message->id != nullptr,
                                         message->id != nullptr ? message->id : "", message->text, 0,
                                         message->ordinal, message->lost, message->line, message->lastline,
                                         message->placed});
        std::string &text = list->held.back().text;
        // For a body-cut message, everything after the last ": " is replaced with the index's
        // max_length. Example: with max_length 5000, the text then ends in ": 5000".
        const size_t number = text.rfind(": ");
        if (message->kind == QV_BODY_CUT && list->maxlength != QV_NOLIMIT && number != std::string::npos)
            text.replace(number + 2, std::string::npos, std::to_string(list->maxlength));
    } catch (const std::bad_alloc &) {
        // The message is dropped; the flag makes the caller raise MemoryError.
        list->full = true;
    }
}

// The .pci file: a header, the arrays, the names, and a hash of all that
// before it.
const char pcimagic[8] = {'p', 'c', 'i', 'n', 'd', 'e', 'x', '1'};
// Written and read as this struct's raw bytes with memcpy, so a .pci is only taken by a build that
// lays the struct out the same way. The magic, the size and the hash checks turn anything else
// away.
struct pciheader {
    char magic[8];
    uint64_t filesize;
    int64_t mtimesec, mtimensec;
    uint32_t format, bgzf;
    uint64_t maxid, count, nameslength, blockcount;
};

} // namespace

// One pirclean.Index. data is owned and deleted in indexdealloc. path holds the file-system
// encoding of name, and is used to open the file and to name the .pci. format starts as the one
// asked for and becomes the one found.
struct indexobject {
    PyObject_HEAD
    indexdata *data;
    PyObject *name; // the path as given: messages name it
    std::string *path;
    // Kept open from openindexed on; fetch pread()s entries through it and checks it with fstat.
    int fd; // open for fetches; -1 once closed
    entryformat format;
    bool bgzf, strict;
    keepset keep;
    size_t maxlength, maxtitle, maxid;
    // filesize and mtime are recorded at open. A .pci and every fetch are checked against them,
    // and a mismatch means the file changed.
    off_t filesize;
    struct timespec mtime;
};

// A reader of the index's format, options and limits over source, its
// messages held in messages: the same for building and for each fetch.
static void setupreader(QVreader *reader, QVsource *source, const indexobject *x, messagelist *messages)
{
    // Build and fetch both set up their readers here, so a fetched entry is read with exactly the
    // format, keep mode and limits the building pass used.
    QVreaderinit(reader, source, x->format, x->keep);
    reader->maxlength = x->maxlength;
    reader->maxtitle = x->maxtitle;
    reader->maxid = x->maxid;
    // Messages go into the caller's list instead of being told at once; the caller decides which
    // ones to tell, and when.
    reader->sink = holdindexmessage;
    reader->sinkcontext = messages;
}

struct indexiterobject {
    // Holds a strong reference to the index, released in iterdealloc, so the names stay alive
    // while iterating.
    PyObject_HEAD
    PyObject *index;
    // The number of the next entry whose name the iterator returns.
    size_t next;
};

PyTypeObject *indextype = nullptr;
static PyTypeObject *indexitertype = nullptr;

// Raises DataError for a message of the index's own, of kind kind (a str
// of the module's kinds or its own).
static void raiseown(PyObject *source, const char *kind, const char *id, size_t idlength, unsigned long line,
                     const std::string &text)
{
    // The message is marked QV_MALFORMED and placed at a single line. raisemessage turns it into
    // the DataError that is then adjusted.
    heldmessage message{QV_MALFORMED, id != nullptr, id != nullptr ? std::string(id, idlength) : std::string(), text,
                        0, 0, false, line, line, false};
    raisemessage(source, &message);
    PyObject *type, *value, *trace;
    // The exception is fetched and normalized so that value is an instance whose "kind" attribute
    // can be set.
    PyErr_Fetch(&type, &value, &trace);
    PyErr_NormalizeException(&type, &value, &trace);
    if (value != nullptr) {
        PyObject *name = PyUnicode_FromString(kind);
        if (name != nullptr)
            PyObject_SetAttrString(value, "kind", name);
        Py_XDECREF(name);
        PyErr_Clear();
    }
    // Puts the original exception back as the pending one.
    PyErr_Restore(type, value, trace);
}

static PyObject *pathstr(const indexobject *x)
{
    // Returns a new reference, as getters must.
    return Py_NewRef(x->name);
}

// ---------------------------------------------------------------------------
// Building: one pass of the reader.

// The BGZF blocks of the file: each block's file offset, the end of the
// last, and the offset of each block's text in the whole text (beside
// them in textstarts). Returns false with an exception set.
static bool scanblocks(indexobject *x, std::vector<uint64_t> *blocks, std::vector<uint64_t> *textstarts)
{
    // Walks the file block by block from offset 0, taking each block's length from its BC
    // subfield. Example: blocks of 100 and 50 bytes whose footers say 1000 and 0 give blocks {0,
    // 100, 150} and textstarts {0, 1000, 1000}.
    uint64_t at = 0, text = 0;
    const uint64_t size = static_cast<uint64_t>(x->filesize);
    try {
        while (at < size) {
            unsigned char header[64];
            // Reading 64 bytes covers a block header with a short extra field; near the file's end
            // fewer bytes come, and bgzfblocksize checks against got.
            const ssize_t got = pread(x->fd, header, sizeof header, static_cast<off_t>(at));
            size_t blocksize;
            if (got < 0) {
                PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, x->name);
                return false;
            }
            unsigned char footer[4];
            // A block smaller than 26 bytes cannot hold an 18-byte header and an 8-byte trailer,
            // and a block running past the file's end is not whole; either refuses the file.
            if (!bgzfblocksize(header, static_cast<size_t>(got), &blocksize) || blocksize < 26 ||
                at + blocksize > size ||
                pread(x->fd, footer, 4, static_cast<off_t>(at + blocksize - 4)) != 4) {
                PyErr_Format(PyExc_ValueError,
                             "%S cannot be indexed: its gzip member at byte %llu is not a BGZF block (recompress it "
                             "with bgzip)",
                             x->name, static_cast<unsigned long long>(at));
                return false;
            }
            blocks->push_back(at);
            textstarts->push_back(text);
            // The last four bytes of a gzip member are ISIZE, the little-endian length of its
            // decompressed text, which is added to the running text offset.
            text += footer[0] | static_cast<uint64_t>(footer[1]) << 8 | static_cast<uint64_t>(footer[2]) << 16 |
                    static_cast<uint64_t>(footer[3]) << 24;
            at += blocksize;
        }
        // The file's end closes the last block, so both vectors hold one more element than there
        // are blocks.
        blocks->push_back(at);
        textstarts->push_back(text);
    } catch (const std::bad_alloc &) {
        PyErr_NoMemory();
        return false;
    }
    return true;
}

// The virtual offset of a text offset: the block it falls in (the last
// block whose text begins at or before it, not an empty one).
static uint64_t virtualoffset(const std::vector<uint64_t> &blocks, const std::vector<uint64_t> &textstarts,
                              uint64_t offset, size_t *hint)
{
    // The hint only moves forward, because the pass gives entries in rising offset order; the
    // whole pass therefore walks the blocks once.
    size_t b = *hint;
    // Steps past every block whose text begins at or before offset, so a block with no text is
    // passed by. Example: with textstarts {0, 1000, 2000, 2000}, offset 1500 stops at block 1.
    while (b + 1 < textstarts.size() && textstarts[b + 1] <= offset)
        ++b;
    *hint = b;
    // The block's file offset goes in the high bits and the offset within its text in the low 16.
    // For the example, that is blocks[1] << 16 | 500.
    return blocks[b] << 16 | (offset - textstarts[b]);
}

// Reads the file once, keeping each entry's place and name. Returns false
// with an exception set: the file's own errors as read() raises them at
// its end, a name given twice, an alignment.
static bool buildindex(indexobject *x)
{
    indexdata *d = x->data;
    std::vector<uint64_t> textstarts;
    // The block table must exist before the pass, since each entry's text offset is turned into a
    // virtual offset as it is read.
    if (x->bgzf && !scanblocks(x, &d->blocks, &textstarts))
        return false;
    QVsource *source;
    // Opening the file may block, so the GIL is released; no Python call is made inside.
    Py_BEGIN_ALLOW_THREADS
    source = QVsourceopen(x->path->c_str());
    Py_END_ALLOW_THREADS
    if (source == nullptr) {
        PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, x->name);
        return false;
    }
    QVreader reader;
    // The messages are bound to this reader through its sink, with max_length for the body-cut
    // rewrite.
    messagelist messages{{}, false, x->maxlength};
    setupreader(&reader, source, x, &messages);
    std::vector<heldmessage> errors, filewide;
    bool memoryshort = false, alignment = false, toomany = false;
    size_t duplicate = SIZE_MAX, hint = 0;
    Py_BEGIN_ALLOW_THREADS
    try {
        // Starts with 16 empty slots; the table grows below as entries come.
        d->slots.assign(16, 0);
        for (;;) {
            entryview view;
            const int got = readentry(&reader, &view);
            // Once the reader has looked at the file, an alignment format detected under "auto"
            // ends the pass; the refusal is raised after the reader is closed.
            if (reader.looked && isalignment(reader.format)) {
                alignment = true;
                break;
            }
            // Messages about an entry given out are told when it is
            // fetched; the others are the file's faults.
            // What the first look found (a byte-order mark skipped, a
            // doubtful format) is about the file, told by index() itself.
            for (heldmessage &message : messages.held)
                if (message.kind == QV_BYTE_ORDER_MARK || message.kind == QV_FORMAT_DOUBT)
                    filewide.push_back(std::move(message));
                else if (got <= 0 || message.lost || message.ordinal != reader.ordinal)
                    errors.push_back(std::move(message));
            // Held messages moved out above leave empty husks, and the rest are about the entry
            // just read, to be told again when it is fetched; clearing drops both.
            messages.held.clear();
            if (messages.full) {
                memoryshort = true;
                break;
            }
            if (got <= 0)
                break;
            const size_t i = d->lines.size();
            // Slots store i + 1 in 32 bits with 0 as empty, so the count must stay below
            // UINT32_MAX.
            if (i + 1 >= UINT32_MAX) {
                toomany = true;
                break;
            }
            // view.offset is the entry's offset in the text; a BGZF file keeps the virtual offset
            // of it instead.
            d->starts.push_back(x->bgzf ? virtualoffset(d->blocks, textstarts, view.offset, &hint) : view.offset);
            d->lines.push_back(view.line);
            d->nameat.push_back(d->names.size());
            d->names.append(view.id, view.idlength);
            // Once the table is less than twice the count, it is rebuilt at the next size and
            // every earlier entry is placed again. Entry i is placed below.
            if (d->slots.size() < (i + 1) * 2) {
                // placename reads nameat[j + 1], so the closing bound is pushed while names are
                // placed and popped afterwards, leaving one start per entry.
                d->nameat.push_back(d->names.size());
                d->slots.assign(slotsfor(i + 1), 0);
                for (size_t j = 0; j < i; ++j)
                    placename(d, j);
                d->nameat.pop_back();
            }
            d->nameat.push_back(d->names.size());
            // Placing entry i needs its closing bound, which is again pushed for the call and
            // popped after it.
            const size_t same = placename(d, i);
            d->nameat.pop_back();
            if (same != SIZE_MAX) {
                duplicate = same;
                // Keeps entry i's closing bound after a duplicate, so the error below can read its
                // name.
                d->nameat.push_back(d->names.size());
                break;
            }
        }
        // Only a pass that ran to its end closes the arrays: one more nameat bound and the end
        // offset, so the last entry spans up to it.
        if (duplicate == SIZE_MAX && !alignment && !memoryshort && !toomany) {
            d->nameat.push_back(d->names.size());
            // For BGZF, the end is the virtual offset of the file's end, with a within-block part
            // of 0.
            d->starts.push_back(x->bgzf ? d->blocks.back() << 16 : static_cast<uint64_t>(x->filesize));
        }
    } catch (const std::bad_alloc &) {
        memoryshort = true;
    }
    Py_END_ALLOW_THREADS
    const bool failed = reader.failed;
    const int error = reader.error;
    std::string reason = reader.reason;
    const entryformat format = reader.format;
    QVreaderclose(&reader, nullptr);
    QVsourceclose(source, nullptr);
    // Failures are raised in a fixed order: memory, count, alignment, duplicate, the reader's own
    // failure, then the file's messages. Warnings about the whole file come last.
    if (memoryshort) {
        PyErr_NoMemory();
        return false;
    }
    if (toomany) {
        PyErr_Format(PyExc_ValueError, "%S cannot be indexed: it holds more than %u entries", x->name,
                     UINT32_MAX - 2);
        return false;
    }
    if (alignment) {
        PyErr_Format(PyExc_ValueError,
                     "%S cannot be indexed: it is %s, an alignment, whose rows are interleaved (each entry's "
                     "residues lie in every block); read it with pirclean.read",
                     x->name, QVformatname(format));
        return false;
    }
    if (duplicate != SIZE_MAX) {
        // The duplicate is always the last entry read, since the pass stops at it.
        const size_t i = d->lines.size() - 1;
        const char *name = d->names.data() + d->nameat[i];
        const size_t length = d->nameat[i + 1] - d->nameat[i];
        raiseown(x->name, "duplicate_id", name, length, static_cast<unsigned long>(d->lines[i]),
                 "identifier " + std::string(name, length) + " given twice, at lines " +
                     std::to_string(d->lines[duplicate]) + " and " + std::to_string(d->lines[i]) +
                     ": an index needs each once");
        return false;
    }
    if (failed && error == ENOMEM) {
        PyErr_NoMemory();
        return false;
    }
    // A reason that is just the system's text for error comes from the operating system, so it is
    // raised as OSError naming the file, not as a data message.
    if (failed && reason == strerror(error)) {
        errno = error;
        PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, x->name);
        return false;
    }
    // Any other failure is told first, before the messages that came with the entries.
    if (failed)
        errors.insert(errors.begin(), heldmessage{QV_READ_ERROR, false, "", reason, 0, 0, false, 0, 0, false});
    if (!errors.empty()) {
        raisemessages(x->name, errors);
        return false;
    }
    for (const heldmessage &message : filewide) {
        // In strict mode the first file-wide message is raised. Otherwise each one is warned, and
        // a warning made into an exception stops the build.
        if (x->strict) {
            raisemessage(x->name, &message);
            return false;
        }
        if (!warnmessage(x->name, &message))
            return false;
    }
    // Under "auto", this is the format the reader detected; it is what the .pci records and what
    // format reports.
    x->format = format;
    return true;
}

// ---------------------------------------------------------------------------
// Keeping the index beside the file.

static bool writeall(int fd, const void *bytes, size_t n)
{
    const char *p = static_cast<const char *>(bytes);
    // Writes until every byte is out: a short write goes on from where it stopped, and an
    // interrupted write is retried.
    while (n > 0) {
        const ssize_t put = write(fd, p, n);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += put;
        n -= static_cast<size_t>(put);
    }
    return true;
}

// The .pci's bytes: the header, the arrays, the names, the hash.
static std::string pcibytes(const indexobject *x)
{
    // The layout is header, starts, lines, nameat, blocks, names, then an 8-byte hash of all of
    // it. loadindex reads the parts in this same order and lengths.
    const indexdata *d = x->data;
    // Value-initialized, so any field not set below is zero.
    pciheader h = {};
    memcpy(h.magic, pcimagic, sizeof h.magic);
    h.filesize = static_cast<uint64_t>(x->filesize);
    h.mtimesec = x->mtime.tv_sec;
    h.mtimensec = x->mtime.tv_nsec;
    h.format = static_cast<uint32_t>(x->format);
    h.bgzf = x->bgzf;
    h.maxid = x->maxid;
    h.count = d->count();
    h.nameslength = d->names.size();
    h.blockcount = d->blocks.size();
    std::string out(reinterpret_cast<const char *>(&h), sizeof h);
    auto put = [&out](const std::vector<uint64_t> &v) {
        // An empty vector is skipped, so data() is never read for one.
        if (!v.empty())
            out.append(reinterpret_cast<const char *>(v.data()), v.size() * sizeof(uint64_t));
    };
    put(d->starts);
    put(d->lines);
    put(d->nameat);
    put(d->blocks);
    out += d->names;
    // The hash covers everything before it, header included; loadindex recomputes it and rejects
    // any mismatch.
    const uint64_t hash = hashbytes(out.data(), out.size());
    out.append(reinterpret_cast<const char *>(&hash), sizeof hash);
    return out;
}

// Writes PATH.pci whole or not at all. Returns false with OSError set.
static bool keepindex(indexobject *x, const std::string &pci)
{
    std::string bytes;
    try {
        // Serialized with the GIL held, because pcibytes allocates and may throw; only the file
        // work below runs without it.
        bytes = pcibytes(x);
    } catch (const std::bad_alloc &) {
        PyErr_NoMemory();
        return false;
    }
    QVoutput output;
    bool written = false;
    int error = 0;
    Py_BEGIN_ALLOW_THREADS
    if (QVoutputopen(&output, pci.c_str())) {
        written = writeall(output.fd, bytes.data(), bytes.size());
        if (!written) {
            // errno is saved right after the failing call, before any later call can change it.
            error = errno;
            QVoutputabandon(&output);
        } else if (!QVoutputcommit(&output)) {
            error = errno;
            written = false;
        }
    } else {
        error = errno;
    }
    Py_END_ALLOW_THREADS
    if (!written) {
        // Restoring the saved errno lets PyErr_SetFromErrnoWithFilename describe the failure that
        // actually happened.
        errno = error;
        PyErr_SetFromErrnoWithFilename(PyExc_OSError, pci.c_str());
    }
    return written;
}

// Takes the index kept in pci when it is whole and made for this file as
// it is now, with these options; false (nothing taken, no exception) for
// any other, which is then rebuilt.
static bool loadindex(indexobject *x, const std::string &pci, entryformat asked)
{
    // Any failure here returns false with no exception, and the caller then builds the index
    // afresh.
    const int fd = open(pci.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    std::string bytes;
    // A usable .pci is a regular file holding at least a header and the 8-byte hash.
    bool read = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= static_cast<off_t>(sizeof(pciheader) + 8);
    try {
        if (read) {
            bytes.resize(static_cast<size_t>(st.st_size));
            size_t at = 0;
            while (at < bytes.size()) {
                // Reads until the buffer is full. Anything less, from an error or an early end,
                // leaves read false.
                const ssize_t got = ::read(fd, &bytes[at], bytes.size() - at);
                if (got <= 0)
                    break;
                at += static_cast<size_t>(got);
            }
            read = at == bytes.size();
        }
    } catch (const std::bad_alloc &) {
        read = false;
    }
    close(fd);
    if (!read)
        return false;
    pciheader h;
    memcpy(&h, bytes.data(), sizeof h);
    const size_t n = bytes.size() - 8;
    uint64_t hash;
    memcpy(&hash, bytes.data() + n, 8);
    // Reuse needs the same file size and modification time, the same BGZF state and max_id, and a
    // valid non-alignment format. It must also match the format asked for, unless "auto" was
    // asked. Each count must be no larger than the bytes there are.
    if (memcmp(h.magic, pcimagic, sizeof h.magic) != 0 || h.filesize != static_cast<uint64_t>(x->filesize) ||
        h.mtimesec != x->mtime.tv_sec || h.mtimensec != x->mtime.tv_nsec || h.bgzf != (x->bgzf ? 1u : 0u) ||
        h.maxid != x->maxid || h.format >= ENTRYFORMAT_COUNT || isalignment(static_cast<entryformat>(h.format)) ||
        (asked != AUTO_ENTRIES && h.format != static_cast<uint32_t>(asked)) || h.count >= UINT32_MAX ||
        h.count > n || h.nameslength > n || h.blockcount > n)
        return false;
    // The number of 64-bit words pcibytes wrote: starts and nameat with count + 1 elements each,
    // lines with count, and blocks with blockcount.
    const uint64_t words = (h.count + 1) + h.count + (h.count + 1) + h.blockcount;
    // The .pci must be exactly header, words, names and hash long, and its hash must match;
    // anything else is treated as a partial or foreign file.
    if (sizeof h + words * 8 + h.nameslength != n || hashbytes(bytes.data(), n) != hash)
        return false;
    indexdata *d = x->data;
    const char *p = bytes.data() + sizeof h;
    // Copies count words from p into v and moves p past them; the calls below must keep pcibytes'
    // order.
    auto take = [&p](std::vector<uint64_t> *v, uint64_t count) {
        v->resize(count);
        if (count > 0)
            memcpy(v->data(), p, count * 8);
        p += count * 8;
    };
    try {
        take(&d->starts, h.count + 1);
        take(&d->lines, h.count);
        take(&d->nameat, h.count + 1);
        take(&d->blocks, h.blockcount);
        d->names.assign(p, h.nameslength);
        // Never trusted blindly: places in order within the file, names
        // within their arena, each name once.
        const uint64_t limit = x->bgzf ? static_cast<uint64_t>(x->filesize) << 16 : static_cast<uint64_t>(x->filesize);
        // The names must fill their arena exactly, offsets and name bounds must never decrease,
        // lines must start at 1, and block offsets must strictly rise. For BGZF the last block
        // bound must be the file's end.
        bool sound = d->nameat[0] == 0 && d->nameat[h.count] == h.nameslength && d->starts[h.count] <= limit;
        for (uint64_t i = 0; sound && i < h.count; ++i)
            sound = d->starts[i] <= d->starts[i + 1] && d->nameat[i] <= d->nameat[i + 1] && d->lines[i] >= 1;
        for (uint64_t i = 0; sound && i + 1 < h.blockcount; ++i)
            sound = d->blocks[i] < d->blocks[i + 1];
        sound = sound && (!x->bgzf || (h.blockcount >= 1 && d->blocks.back() == static_cast<uint64_t>(x->filesize)));
        if (sound) {
            // The slot table is not stored; it is rebuilt here, and a name found twice rejects the
            // whole .pci.
            d->slots.assign(slotsfor(h.count), 0);
            for (uint64_t i = 0; sound && i < h.count; ++i)
                sound = placename(d, i) == SIZE_MAX;
        }
        if (!sound) {
            *d = indexdata{};
            return false;
        }
    } catch (const std::bad_alloc &) {
        *d = indexdata{};
        return false;
    }
    x->format = static_cast<entryformat>(h.format);
    return true;
}

// ---------------------------------------------------------------------------
// Fetching one entry.

struct blockreading {
    // An in-memory stream handed to the reader through readblocks: at is how far it has been read.
    const char *bytes;
    size_t size, at;
};

// Copies as much as room allows from where the last call stopped; once everything is given, it
// returns 0, the end of input.
long readblocks(void *context, char *into, size_t room, int *, const char **)
{
    blockreading *r = static_cast<blockreading *>(context);
    const size_t n = r->size - r->at < room ? r->size - r->at : room;
    memcpy(into, r->bytes + r->at, n);
    r->at += n;
    return static_cast<long>(n);
}

static bool readbytes(indexobject *x, char *into, size_t n, uint64_t at)
{
    size_t done = 0;
    while (done < n) {
        // pread leaves the descriptor's offset alone, so fetches never disturb one another's
        // position.
        const ssize_t got = pread(x->fd, into + done, n - done, static_cast<off_t>(at + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            // Running out before n bytes means the file is shorter than the index says, reported
            // as EIO.
            if (got == 0)
                errno = EIO;
            return false;
        }
        done += static_cast<size_t>(got);
    }
    return true;
}

// The changed file's message: the index no longer says where its entries
// are.
static void raisechanged(indexobject *x)
{
    // Raised when the file's size or time differ from those at indexing, or when the bytes at an
    // entry's place no longer read as that entry.
    PyErr_Format(PyExc_RuntimeError, "%S changed since it was indexed: index it again", x->name);
}

static PyObject *fetch(indexobject *x, size_t i)
{
    indexdata *d = x->data;
    // After close() the descriptor is gone, so every fetch fails here.
    if (x->fd < 0) {
        PyErr_SetString(PyExc_ValueError, "the index is closed");
        return nullptr;
    }
    struct stat st;
    // A change in size or modification time means the recorded offsets may point anywhere, so
    // nothing is read.
    if (fstat(x->fd, &st) != 0 || st.st_size != x->filesize || st.st_mtim.tv_sec != x->mtime.tv_sec ||
        st.st_mtim.tv_nsec != x->mtime.tv_nsec) {
        raisechanged(x);
        return nullptr;
    }
    // starts[i + 1] is the next entry's start, or the end offset for the last entry.
    const uint64_t start = d->starts[i], end = d->starts[i + 1];
    uint64_t from = start, to = end, skip = 0;
    if (x->bgzf) {
        // The blocks from the one the entry begins in to the one it ends
        // in, then the end-of-file block.
        from = start >> 16;
        // The low 16 bits say how much of the first block's text comes before the entry; that much
        // is skipped after decoding.
        skip = start & 0xffff;
        to = end >> 16;
        // When the entry ends inside a block, or within the block where it begins, to moves to the
        // first block offset beyond it, so the whole last block is read. Example: blocks {0, 100,
        // 150}, start 0<<16|10, end 0<<16|900 give bytes 0 to 100.
        if ((end & 0xffff) != 0 || to == from) {
            size_t b = 0;
            const std::vector<uint64_t> &blocks = d->blocks;
            size_t lo = 0, hi = blocks.size();
            // Binary search for the first block offset greater than to.
            while (lo < hi) {
                const size_t mid = (lo + hi) / 2;
                if (blocks[mid] <= to)
                    lo = mid + 1;
                else
                    hi = mid;
            }
            b = lo;
            // If no block begins after to, the last element, the file's end, closes the range.
            to = b < blocks.size() ? blocks[b] : blocks.back();
        }
    }
    // A range that runs backwards cannot come from this file as it was indexed.
    if (to < from) {
        raisechanged(x);
        return nullptr;
    }
    // The bytes are the call's own, read with the GIL held: another
    // thread's close() cannot give the descriptor to another file meanwhile.
    std::vector<char> bytes;
    const size_t n = static_cast<size_t>(to - from);
    try {
        // BGZF needs room for the end-of-file block after the entry's blocks, so the decoder takes
        // the bytes as a complete stream.
        bytes.resize(n + (x->bgzf ? sizeof bgzfend : 0));
    } catch (const std::bad_alloc &) {
        return PyErr_NoMemory();
    }
    if (!readbytes(x, bytes.data(), n, from))
        return PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, x->name);
    // size includes the appended end-of-file block, which readblocks then hands out with the rest.
    blockreading blocks = {bytes.data(), bytes.size(), 0};
    QVsource *source;
    if (x->bgzf) {
        memcpy(bytes.data() + n, bgzfend, sizeof bgzfend);
        // The path is passed so the source names the file as building did.
        source = QVsourcecallback(readblocks, &blocks, x->path->c_str());
    } else {
        source = QVsourcememory(bytes.data(), n, x->path->c_str());
    }
    if (source == nullptr)
        return PyErr_NoMemory();
    QVreader reader;
    messagelist messages{{}, false, x->maxlength};
    setupreader(&reader, source, x, &messages);
    // The entry's messages name the lines of the whole file, and its
    // number in it.
    char scratch[4096];
    // Reads and throws away the decoded text ahead of the entry. If the source ends first, skip
    // stays above 0 and the fetch is taken as a changed file.
    while (skip > 0) {
        const long got = QVsourceread(source, scratch, skip < sizeof scratch ? skip : sizeof scratch);
        if (got <= 0)
            break;
        skip -= static_cast<uint64_t>(got);
    }
    // Setting both line counters to the line before the entry makes every message and line number
    // count from the top of the whole file.
    source->linefeeds = static_cast<unsigned long>(d->lines[i] - 1);
    reader.lastline = static_cast<unsigned long>(d->lines[i] - 1);
    entryview view;
    const int got = skip == 0 ? readentry(&reader, &view) : 0;
    PyObject *entry = nullptr;
    const char *name = d->names.data() + d->nameat[i];
    const size_t length = d->nameat[i + 1] - d->nameat[i];
    // An entry that fails to read, or reads under another name, means the file changed. A read
    // that failed for lack of memory is still MemoryError.
    if (got <= 0 || view.idlength != length || memcmp(view.id, name, length) != 0) {
        if (reader.failed && reader.error == ENOMEM)
            PyErr_NoMemory();
        else
            raisechanged(x);
    } else if (messages.full) {
        PyErr_NoMemory();
    } else {
        bool told = true;
        for (const heldmessage &message : messages.held) {
            // The messages read() would have told for this entry are told now: strict raises the
            // first, and otherwise each is warned. A warning made into an error stops the fetch.
            if (x->strict) {
                raisemessage(x->name, &message);
                told = false;
                break;
            }
            if (!warnmessage(x->name, &message)) {
                told = false;
                break;
            }
        }
        if (told) {
            // Each field is made only if the one before it succeeded, so the first failure stops
            // the chain with its exception set.
            PyObject *id = textobject(view.id, view.idlength);
            PyObject *title = id != nullptr ? textobject(view.title, view.titlelength) : nullptr;
            PyObject *seq = title != nullptr ? textobject(view.body, view.bodylength) : nullptr;
            // The type text is at most two characters, measured with strnlen.
            PyObject *type = seq != nullptr ? textobject(view.type, strnlen(view.type, 2)) : nullptr;
            // An entry without qualities gets None.
            PyObject *qual = type == nullptr ? nullptr
                             : view.qual != nullptr ? textobject(view.qual, view.quallength)
                                                    : Py_NewRef(Py_None);
            if (qual != nullptr)
                entry = newentry(id, title, seq, type, qual);
            else {
                // On failure, every field already made is released; the exception from the failing
                // call stays set.
                Py_XDECREF(id);
                Py_XDECREF(title);
                Py_XDECREF(seq);
                Py_XDECREF(type);
            }
        }
    }
    // The reader and source are closed on every path, success or not.
    QVreaderclose(&reader, nullptr);
    QVsourceclose(source, nullptr);
    return entry;
}

// ---------------------------------------------------------------------------
// The mapping.

// The entry named key, or SIZE_MAX (no exception) when none is; SIZE_MAX
// with an exception for a key that is no str.
static size_t lookup(indexobject *x, PyObject *key)
{
    // A key that is not a str gives SIZE_MAX with no exception, so it counts as absent.
    if (!PyUnicode_Check(key))
        return SIZE_MAX;
    const char *bytes;
    size_t n;
    PyObject *keep = nullptr;
    if (!textbytes(key, &bytes, &n, &keep)) {
        // A str that cannot be turned into bytes cannot match any name, so its error is cleared
        // and the key counts as absent.
        PyErr_Clear();
        return SIZE_MAX;
    }
    const size_t i = findname(x->data, bytes, n);
    // keep owns the buffer bytes points into, so it is released only after the search.
    Py_XDECREF(keep);
    return i;
}

static Py_ssize_t indexlength(PyObject *self)
{
    // The count of entries, which is the length of lines.
    return static_cast<Py_ssize_t>(reinterpret_cast<indexobject *>(self)->data->count());
}

static PyObject *indexsubscript(PyObject *self, PyObject *key)
{
    indexobject *x = reinterpret_cast<indexobject *>(self);
    const size_t i = lookup(x, key);
    if (i == SIZE_MAX) {
        // An exception raised during lookup is kept; KeyError is set only when the name was simply
        // not there.
        if (!PyErr_Occurred())
            PyErr_SetObject(PyExc_KeyError, key);
        return nullptr;
    }
    return fetch(x, i);
}

static int indexcontains(PyObject *self, PyObject *key)
{
    indexobject *x = reinterpret_cast<indexobject *>(self);
    const size_t i = lookup(x, key);
    // Returns -1 if lookup left an exception, else whether a name matched.
    return PyErr_Occurred() ? -1 : i != SIZE_MAX;
}

static PyObject *indexget(PyObject *self, PyObject *const *args, Py_ssize_t n)
{
    // Under METH_FASTCALL the argument count arrives unchecked, so it is checked here.
    if (n < 1 || n > 2) {
        PyErr_SetString(PyExc_TypeError, "get() takes a key and an optional default");
        return nullptr;
    }
    indexobject *x = reinterpret_cast<indexobject *>(self);
    const size_t i = lookup(x, args[0]);
    if (i == SIZE_MAX)
        return PyErr_Occurred() ? nullptr : Py_NewRef(n == 2 ? args[1] : Py_None);
    return fetch(x, i);
}

static PyObject *indexiter(PyObject *self)
{
    // Iteration gives the names in file order, without reading any entry.
    indexiterobject *it = PyObject_New(indexiterobject, indexitertype);
    if (it == nullptr)
        return nullptr;
    it->index = Py_NewRef(self);
    it->next = 0;
    return reinterpret_cast<PyObject *>(it);
}

static PyObject *view(PyObject *self, const char *kind)
{
    // The collections.abc views run over this mapping's length, iteration and subscript. values()
    // and items() therefore fetch each entry when it is reached, and they fail once the index is
    // closed.
    PyObject *abc = PyImport_ImportModule("collections.abc");
    PyObject *cls = abc != nullptr ? PyObject_GetAttrString(abc, kind) : nullptr;
    Py_XDECREF(abc);
    PyObject *made = cls != nullptr ? PyObject_CallOneArg(cls, self) : nullptr;
    Py_XDECREF(cls);
    return made;
}

static PyObject *indexkeys(PyObject *self, PyObject *)
{
    return view(self, "KeysView");
}

static PyObject *indexvalues(PyObject *self, PyObject *)
{
    return view(self, "ValuesView");
}

static PyObject *indexitems(PyObject *self, PyObject *)
{
    return view(self, "ItemsView");
}

static PyObject *indexclose(PyObject *self, PyObject *)
{
    indexobject *x = reinterpret_cast<indexobject *>(self);
    // Closing twice is harmless: the descriptor is set to -1 and is closed only while it is 0 or
    // above.
    if (x->fd >= 0)
        close(x->fd);
    x->fd = -1;
    Py_RETURN_NONE;
}

static PyObject *indexexit(PyObject *self, PyObject *)
{
    return exitbyclosing(self, indexclose);
}

static void indexdealloc(PyObject *self)
{
    indexobject *x = reinterpret_cast<indexobject *>(self);
    // Also runs for an object that index() abandoned early, where fd is -1 and data or path may be
    // null; deleting a null pointer does nothing.
    if (x->fd >= 0)
        close(x->fd);
    delete x->data;
    delete x->path;
    Py_XDECREF(x->name);
    PyTypeObject *type = Py_TYPE(self);
    type->tp_free(self);
    // Index is a heap type, and each instance holds a reference to it that is dropped here.
    Py_DECREF(type);
}

static PyObject *indexformat(PyObject *self, void *)
{
    return PyUnicode_FromString(QVformatname(reinterpret_cast<indexobject *>(self)->format));
}

static PyObject *indexname(PyObject *self, void *)
{
    return pathstr(reinterpret_cast<indexobject *>(self));
}

static PyObject *indexrepr(PyObject *self)
{
    indexobject *x = reinterpret_cast<indexobject *>(self);
    return PyUnicode_FromFormat("<pirclean.Index of %R: %zu entries, %s>", x->name, x->data->count(),
                                QVformatname(x->format));
}

static PyObject *iternext(PyObject *self)
{
    indexiterobject *it = reinterpret_cast<indexiterobject *>(self);
    const indexdata *d = reinterpret_cast<indexobject *>(it->index)->data;
    // Returning nullptr with no exception set ends the iteration. Names stay in memory, so keys
    // can be listed even after close().
    if (it->next >= d->count())
        return nullptr;
    const size_t i = it->next++;
    // Gives the name of entry i as a str, taken from its slice of the names arena.
    return textobject(d->names.data() + d->nameat[i], d->nameat[i + 1] - d->nameat[i]);
}

static void iterdealloc(PyObject *self)
{
    // Drops the reference to the index taken in indexiter.
    Py_XDECREF(reinterpret_cast<indexiterobject *>(self)->index);
    PyTypeObject *type = Py_TYPE(self);
    // Frees the memory PyObject_New allocated for the iterator.
    PyObject_Free(self);
    Py_DECREF(type);
}

// get is METH_FASTCALL, so its function is cast through a plain function pointer type to fit
// PyCFunction.
static PyMethodDef indexmethods[] = {
    {"get", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(indexget)), METH_FASTCALL,
     PyDoc_STR("get($self, key, default=None, /)\n--\n\nThe entry named key, else default.")},
    {"keys", indexkeys, METH_NOARGS, PyDoc_STR("keys($self, /)\n--\n\nThe identifiers, in file order.")},
    {"values", indexvalues, METH_NOARGS, PyDoc_STR("values($self, /)\n--\n\nThe entries, each read when reached.")},
    {"items", indexitems, METH_NOARGS, PyDoc_STR("items($self, /)\n--\n\n(identifier, entry) pairs, in file order.")},
    {"close", indexclose, METH_NOARGS,
     PyDoc_STR("close($self, /)\n--\n\nCloses the file: entries can no longer be fetched.")},
    {"__enter__", enterself, METH_NOARGS, PyDoc_STR("Returns the index itself.")},
    {"__exit__", indexexit, METH_VARARGS, PyDoc_STR("Closes the index.")},
    {nullptr, nullptr, 0, nullptr},
};

static PyGetSetDef indexfields[] = {
    {"format", indexformat, nullptr, PyDoc_STR("The format of the entries (\"pir\", \"fasta\", ...)."), nullptr},
    {"name", indexname, nullptr, PyDoc_STR("The path indexed, as given."), nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

bool readyindextypes()
{
    // Each type is made once and kept; later calls only report whether both exist.
    if (indextype == nullptr) {
        PyType_Slot slots[] = {
            {Py_tp_doc, const_cast<char *>("The read-only mapping pirclean.index() returns: identifier to Entry, in "
                                           "file order.")},
            {Py_tp_dealloc, reinterpret_cast<void *>(indexdealloc)},
            {Py_tp_repr, reinterpret_cast<void *>(indexrepr)},
            {Py_tp_iter, reinterpret_cast<void *>(indexiter)},
            {Py_mp_length, reinterpret_cast<void *>(indexlength)},
            {Py_mp_subscript, reinterpret_cast<void *>(indexsubscript)},
            {Py_sq_length, reinterpret_cast<void *>(indexlength)},
            {Py_sq_contains, reinterpret_cast<void *>(indexcontains)},
            {Py_tp_methods, indexmethods},
            {Py_tp_getset, indexfields},
            {0, nullptr},
        };
        // DISALLOW_INSTANTIATION means an Index comes only from index(), and MAPPING makes match
        // statements treat it as a mapping.
        PyType_Spec shape = {"pirclean.Index", sizeof(indexobject), 0,
                            Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE | Py_TPFLAGS_DISALLOW_INSTANTIATION |
                                Py_TPFLAGS_MAPPING,
                            slots};
        indextype = reinterpret_cast<PyTypeObject *>(PyType_FromSpec(&shape));
    }
    if (indexitertype == nullptr) {
        PyType_Slot slots[] = {
            {Py_tp_dealloc, reinterpret_cast<void *>(iterdealloc)},
            {Py_tp_iter, reinterpret_cast<void *>(PyObject_SelfIter)},
            {Py_tp_iternext, reinterpret_cast<void *>(iternext)},
            {0, nullptr},
        };
        PyType_Spec shape = {"pirclean._IndexKeys", sizeof(indexiterobject), 0,
                            Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE | Py_TPFLAGS_DISALLOW_INSTANTIATION, slots};
        indexitertype = reinterpret_cast<PyTypeObject *>(PyType_FromSpec(&shape));
    }
    return indextype != nullptr && indexitertype != nullptr;
}

// ---------------------------------------------------------------------------
// index().

// Opens the file and tells what it holds: plain or BGZF; anything else
// refused, saying why. Returns false with an exception set.
static bool openindexed(indexobject *x)
{
    const std::string &path = *x->path;
    // "-" means standard input, which cannot be read again at an entry's place.
    if (path == "-") {
        PyErr_SetString(PyExc_ValueError,
                        "standard input cannot be indexed: an index reads its entries again where they lie, so it "
                        "needs a file (write the input to one)");
        return false;
    }
    // Not blocked on a FIFO without a writer: it is refused below.
    x->fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st;
    if (x->fd < 0 || fstat(x->fd, &st) != 0) {
        PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, x->name);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, x->name);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        PyErr_Format(PyExc_ValueError,
                     "%S cannot be indexed: it is not a regular file (a pipe, a device or a socket cannot be read "
                     "again where an entry lies)",
                     x->name);
        return false;
    }
    // The size and time at open are what the .pci and every fetch are compared against.
    x->filesize = st.st_size;
    x->mtime = st.st_mtim;
    unsigned char first[64];
    // The first 64 bytes are enough to recognize compression and to check the first BGZF block
    // header.
    const ssize_t got = pread(x->fd, first, sizeof first, 0);
    if (got < 0) {
        PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, x->name);
        return false;
    }
    const char *compressed = QVcompressionname(first, static_cast<size_t>(got));
    size_t blocksize;
    // A gzip member whose header has a BC subfield is taken as BGZF. scanblocks later checks every
    // other block and refuses the file if one is not BGZF.
    if (compressed != nullptr && strcmp(compressed, "gzip") == 0 &&
        bgzfblocksize(first, static_cast<size_t>(got), &blocksize)) {
        x->bgzf = true;
        // seqdecoders lists the decoders this build has; BGZF entries are decoded by its gzip
        // decoder.
        if (strstr(seqdecoders, "gzip") == nullptr) {
            PyErr_Format(PyExc_ValueError, "%S cannot be indexed: this build reads no gzip data", x->name);
            return false;
        }
        return true;
    }
    // Gzip without BC has no block boundaries, so no entry can be reached without decoding all
    // that precedes it.
    if (compressed != nullptr && strcmp(compressed, "gzip") == 0) {
        PyErr_Format(PyExc_ValueError,
                     "%S cannot be indexed: it is gzip data, whose entries can only be reached by decoding all "
                     "that comes before them; recompress it with bgzip (BGZF) to make it indexable",
                     x->name);
        return false;
    }
    if (compressed != nullptr) {
        PyErr_Format(PyExc_ValueError,
                     "%S cannot be indexed: it is %s data, whose entries can only be reached by decoding all that "
                     "comes before them; decompress it, or compress it with bgzip (BGZF), to index it",
                     x->name, compressed);
        return false;
    }
    return true;
}

PyObject *indexfunction(PyObject *, PyObject *args, PyObject *keywords)
{
    static const char *names[] = {"path",   "format", "keep_gaps", "max_length", "max_title",
                                  "max_id", "strict", "keep",      nullptr};
    PyObject *pathobject;
    const char *formatname = "auto";
    int keepgaps = 0, strict = 0, keep = 0;
    PyObject *maxlength = nullptr, *maxtitle = nullptr, *maxid = nullptr;
    // path is positional and format may also be positional; all the other options are
    // keyword-only.
    if (!PyArg_ParseTupleAndKeywords(args, keywords, "O|s$pOOOpp:index", const_cast<char **>(names), &pathobject,
                                     &formatname, &keepgaps, &maxlength, &maxtitle, &maxid, &strict, &keep))
        return nullptr;
    entryformat format;
    if (!QVformatnamed(formatname, &format)) {
        PyErr_Format(PyExc_ValueError, "format must be one of: %s (not '%s')", QVformatnames, formatname);
        return nullptr;
    }
    if (isalignment(format)) {
        PyErr_Format(PyExc_ValueError,
                     "%s input cannot be indexed: an alignment's rows are interleaved (each entry's residues lie in "
                     "every block); read it with pirclean.read",
                     formatname);
        return nullptr;
    }
    size_t limitlength, limittitle, limitid;
    if (!limitvalue(maxlength, "max_length", &limitlength) || !limitvalue(maxtitle, "max_title", &limittitle) ||
        !limitvalue(maxid, "max_id", &limitid))
        return nullptr;
    // Only str, bytes or an object with __fspath__ gets past here, so PyOS_FSPath sees one of
    // those.
    if (!PyUnicode_Check(pathobject) && !PyBytes_Check(pathobject) &&
        !PyObject_HasAttrString(pathobject, "__fspath__")) {
        PyErr_Format(PyExc_TypeError, "index() takes a path (str or os.PathLike), not %.100s",
                     Py_TYPE(pathobject)->tp_name);
        return nullptr;
    }
    PyObject *path = PyOS_FSPath(pathobject);
    // A bytes path is decoded, so the name shown in messages is always a str.
    if (path != nullptr && PyBytes_Check(path))
        Py_SETREF(path, PyUnicode_DecodeFSDefaultAndSize(PyBytes_AS_STRING(path), PyBytes_GET_SIZE(path)));
    if (path == nullptr)
        return nullptr;
    PyObject *encoded = PyUnicode_EncodeFSDefault(path);
    if (encoded == nullptr) {
        Py_DECREF(path);
        return nullptr;
    }
    // Every field is set before the first Py_DECREF(self), so indexdealloc always finds fd at -1
    // and data and path valid or null.
    indexobject *x = PyObject_New(indexobject, indextype);
    if (x == nullptr) {
        Py_DECREF(encoded);
        Py_DECREF(path);
        return nullptr;
    }
    x->data = new (std::nothrow) indexdata{};
    x->path = new (std::nothrow)
        std::string(PyBytes_AS_STRING(encoded), static_cast<size_t>(PyBytes_GET_SIZE(encoded)));
    Py_DECREF(encoded);
    x->name = path;
    x->fd = -1;
    x->format = format;
    x->bgzf = false;
    x->strict = strict != 0;
    x->keep = keepgaps ? KEEP_GAPS : KEEP_LETTERS;
    x->maxlength = limitlength;
    x->maxtitle = limittitle;
    x->maxid = limitid;
    PyObject *self = reinterpret_cast<PyObject *>(x);
    if (x->data == nullptr || x->path == nullptr) {
        Py_DECREF(self);
        return PyErr_NoMemory();
    }
    // An embedded NUL would make open() see a shorter path than the one given.
    if (strlen(x->path->c_str()) != x->path->size()) {
        PyErr_SetString(PyExc_ValueError, "a path holds no NUL character");
        Py_DECREF(self);
        return nullptr;
    }
    if (!openindexed(x)) {
        Py_DECREF(self);
        return nullptr;
    }
    const std::string pci = *x->path + ".pci";
    // A .pci is reused only when loadindex takes it whole; otherwise the file is read again and
    // the .pci is rewritten.
    if (keep && loadindex(x, pci, format))
        return self;
    // A failed build, or with keep a failed write of the .pci, discards the index and leaves the
    // exception set.
    if (!buildindex(x) || (keep && !keepindex(x, pci))) {
        Py_DECREF(self);
        return nullptr;
    }
    return self;
}
