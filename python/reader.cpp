// pirclean.read: the iterator. Each holds one reader (QVreader) read on a
// thread of its own (reading.cpp), and builds an Entry of each entry the
// batches bring. It holds the GIL except while it waits for a batch; a
// Python file object's read is called here, on the reading thread's
// request, with the GIL.
//
// Messages: those about an entry that is yielded (a cut, a repair) come
// with it, as warnings or, with strict, as a DataError in its place; the
// others (an entry lost, input without entries) and a failure of the input
// are raised once every entry has been yielded.
#include "python/binding.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <pthread.h>
#include <unistd.h>

#include "python/reading.h"
#include "seqio/seqio.h"

struct readerobject {
    PyObject_HEAD
    readstate *state;
    PyObject *file;    // the caller's file object, or null
    PyObject *readinto1; // its bound readinto1, or null (none, or it has no read1)
    PyObject *readinto; // its bound readinto, or null (its read is used)
    PyObject *read;
    PyObject *landing; // the bytearray the file object reads into, or null
    PyObject *name;    // str: the source as messages name it
    bool strict;
    bool busy;         // an iteration is under way (another thread must not enter)
    bool finished;     // every entry was yielded and the end was told
    const char *format; // the format read, once the reading thread said
    batch *current;    // the batch being yielded
    size_t next, nextwarning;
    PyObject *lasttype;
    char lasttypecode[3];
    // An exception the file object's read raised, raised at the end.
    PyObject *raisedtype, *raised, *raisedtrace;
};

// Ends the reading thread (woken wherever it waits) and releases the
// source, its descriptor and every buffer. The GIL is let go while the
// thread ends.
static void stopreading(readerobject *r)
{
    readstate *s = r->state;
    if (s == nullptr)
        return;
    r->state = nullptr;
    r->current = nullptr;
    if (s->process != getpid()) {
        // A child made by fork: the threads that read are the parent's,
        // and waiting for them would never end. What they hold is left.
        return;
    }
    if (s->threadstarted) {
        {
            std::lock_guard<std::mutex> guard(s->lock);
            s->stopping.store(true);
            s->freed.notify_all();
        }
        QVwake(&s->waker);
        Py_BEGIN_ALLOW_THREADS
        pthread_join(s->thread, nullptr);
        Py_END_ALLOW_THREADS
    }
    releasestate(s);
}

// The most a file object is asked for at a time: what it reads lands in a
// bytearray of this size, kept from one read to the next.
static const size_t landing_size = 256 * 1024;

// Calls the file object's readinto1 (one read of a buffered file, so that
// what a pipe has sent comes at once and an exception loses nothing it
// read) or readinto. It reads into a bytearray of the module's own, copied
// into the reading thread's buffer: a view of it the file object keeps
// keeps the bytearray, never the reader's memory, which closing frees.
// Another is made when the file object kept one. Returns the bytes read,
// or -1 with an exception set.
static long callreadinto(readerobject *r, char *into, size_t room)
{
    if (r->landing != nullptr && Py_REFCNT(r->landing) > 1)
        Py_CLEAR(r->landing);
    if (r->landing == nullptr && (r->landing = PyByteArray_FromStringAndSize(nullptr, landing_size)) == nullptr)
        return -1;
    PyObject *whole = PyMemoryView_FromObject(r->landing);
    PyObject *view = whole != nullptr ? PySequence_GetSlice(whole, 0, static_cast<Py_ssize_t>(room)) : nullptr;
    Py_XDECREF(whole);
    if (view == nullptr)
        return -1;
    PyObject *result = nullptr;
    if (r->readinto1 != nullptr) {
        result = PyObject_CallOneArg(r->readinto1, view);
        // io.BufferedIOBase's readinto1 calls read1, which a file of its
        // own may not have: readinto is used from then on.
        if (result == nullptr && PyErr_ExceptionMatches(PyExc_OSError)) {
            PyObject *type, *value, *trace;
            PyErr_Fetch(&type, &value, &trace);
            PyObject *io = PyImport_ImportModule("io");
            PyObject *unsupported = io != nullptr ? PyObject_GetAttrString(io, "UnsupportedOperation") : nullptr;
            Py_XDECREF(io);
            PyErr_Clear();
            if (unsupported != nullptr && PyErr_GivenExceptionMatches(type, unsupported)) {
                Py_XDECREF(type);
                Py_XDECREF(value);
                Py_XDECREF(trace);
                Py_CLEAR(r->readinto1);
            } else {
                PyErr_Restore(type, value, trace);
            }
            Py_XDECREF(unsupported);
        }
    }
    if (r->readinto1 == nullptr)
        result = PyObject_CallOneArg(r->readinto, view);
    Py_DECREF(view);
    if (result == nullptr)
        return -1;
    if (result == Py_None) {
        Py_DECREF(result);
        PyErr_SetString(PyExc_BlockingIOError, "the file object's readinto had no data (a non-blocking file)");
        return -1;
    }
    const Py_ssize_t n = PyLong_AsSsize_t(result);
    Py_DECREF(result);
    if (n < 0 || static_cast<size_t>(n) > room) {
        if (!PyErr_Occurred())
            PyErr_Format(PyExc_ValueError, "the file object's readinto returned %zd for %zu bytes", n, room);
        return -1;
    }
    memcpy(into, PyByteArray_AS_STRING(r->landing), static_cast<size_t>(n));
    return static_cast<long>(n);
}

// Calls the file object's read into the reading thread's buffer. Returns
// the bytes read, 0 at the end, -1 when it raised (the exception set).
static long callread(readerobject *r, char *into, size_t room)
{
    if (room > landing_size)
        room = landing_size;
    if (r->readinto1 != nullptr || r->readinto != nullptr)
        return callreadinto(r, into, room);
    PyObject *result = PyObject_CallFunction(r->read, "n", static_cast<Py_ssize_t>(room));
    if (result == nullptr)
        return -1;
    if (result == Py_None) {
        Py_DECREF(result);
        PyErr_SetString(PyExc_BlockingIOError, "the file object's read had no data (a non-blocking file)");
        return -1;
    }
    Py_buffer buffer;
    if (PyObject_GetBuffer(result, &buffer, PyBUF_SIMPLE) != 0) {
        PyErr_Format(PyExc_TypeError, "the file object's read returned %.100s, not bytes: open it in binary mode ('rb')",
                     Py_TYPE(result)->tp_name);
        Py_DECREF(result);
        return -1;
    }
    long n = static_cast<long>(buffer.len);
    if (static_cast<size_t>(buffer.len) > room) {
        PyErr_Format(PyExc_ValueError, "the file object's read returned %zd bytes for %zu", buffer.len, room);
        n = -1;
    } else {
        memcpy(into, buffer.buf, static_cast<size_t>(buffer.len));
    }
    PyBuffer_Release(&buffer);
    Py_DECREF(result);
    return n;
}

// Answers the reading thread's read of the file object (GIL held, lock not).
static void serveread(readerobject *r)
{
    readstate *s = r->state;
    char *into;
    size_t room;
    {
        std::lock_guard<std::mutex> guard(s->lock);
        into = s->into;
        room = s->room;
    }
    long got = callread(r, into, room);
    if (got < 0) {
        // Kept whole for the end, as it was raised: an exception raised in
        // C (KeyboardInterrupt from a read that a signal ended) comes
        // without its value until normalised.
        if (r->raisedtype == nullptr) {
            PyErr_Fetch(&r->raisedtype, &r->raised, &r->raisedtrace);
            PyErr_NormalizeException(&r->raisedtype, &r->raised, &r->raisedtrace);
            if (r->raisedtrace != nullptr)
                PyException_SetTraceback(r->raised, r->raisedtrace);
        } else {
            PyErr_Clear();
        }
    }
    std::lock_guard<std::mutex> guard(s->lock);
    s->got = got;
    s->served = true;
    s->freed.notify_all();
}

// The next batch, waiting for it with the GIL let go (a read of the file
// object asked meanwhile is served). Null when no more come, or with an
// exception set when a signal's handler raised while waiting.
static batch *nextbatch(readerobject *r)
{
    readstate *s = r->state;
    std::unique_lock<std::mutex> guard(s->lock);
    for (;;) {
        r->format = s->format;
        // A read of the file object goes first: the reading thread then
        // reads on while the batch is built.
        if (s->requested && !s->served) {
            guard.unlock();
            serveread(r);
            guard.lock();
            continue;
        }
        if (!s->full.empty()) {
            batch *b = s->full.front();
            s->full.pop_front();
            return b;
        }
        if (s->done)
            return nullptr;
        bool waited = false;
        guard.unlock();
        Py_BEGIN_ALLOW_THREADS
        guard.lock();
        waited = !s->posted.wait_for(guard, std::chrono::milliseconds(100), [s] {
            return !s->full.empty() || (s->requested && !s->served) || s->done;
        });
        guard.unlock();
        Py_END_ALLOW_THREADS
        // A long wait (a pipe, a terminal) lets Ctrl-C through.
        if (waited && PyErr_CheckSignals() < 0)
            return nullptr;
        guard.lock();
    }
}

static const char *kindname(QVmessagekind kind)
{
    static const char *const names[] = {"id_cut",       "title_cut",  "body_cut",     "missing_star",
                                        "no_title",     "zero_length", "read_error",  "entry_cutoff",
                                        "no_entries",   "malformed",  "byte_order_mark", "format_doubt",
                                        "not_sequence", "stray_bytes", "modeller_code", "skipped_lines",
                                        "length_differs"};
    static_assert(sizeof names / sizeof names[0] == QV_MESSAGEKIND_COUNT, "a name per message kind");
    return static_cast<unsigned>(kind) < QV_MESSAGEKIND_COUNT ? names[kind] : "unknown";
}

// Sets attributes on an exception or warning; false with an exception set.
static bool setattributes(PyObject *object, PyObject *source, const heldmessage *message)
{
    PyObject *id = message != nullptr && message->hasid ? textobject(message->id.data(), message->id.size())
                                                        : Py_NewRef(Py_None);
    if (id == nullptr)
        return false;
    PyObject *kind = PyUnicode_FromString(message != nullptr ? kindname(message->kind) : "read_error");
    PyObject *text = message != nullptr ? textobject(message->text.data(), message->text.size()) : Py_NewRef(Py_None);
    // The input line where the entry or the lines told of begin: None
    // where there is none (a read error, input without entries).
    PyObject *line = message != nullptr && message->line > 0 ? PyLong_FromUnsignedLong(message->line)
                                                             : Py_NewRef(Py_None);
    // The last line the message is about: line for an entry's message.
    PyObject *lastline = message != nullptr && message->line > 0
                             ? PyLong_FromUnsignedLong(message->lastline > message->line ? message->lastline
                                                                                         : message->line)
                             : Py_NewRef(Py_None);
    const bool set = kind != nullptr && text != nullptr && line != nullptr && lastline != nullptr &&
                     PyObject_SetAttrString(object, "source", source) == 0 &&
                     PyObject_SetAttrString(object, "id", id) == 0 && PyObject_SetAttrString(object, "kind", kind) == 0 &&
                     PyObject_SetAttrString(object, "text", text) == 0 &&
                     PyObject_SetAttrString(object, "line", line) == 0 &&
                     PyObject_SetAttrString(object, "lastline", lastline) == 0;
    Py_DECREF(id);
    Py_XDECREF(kind);
    Py_XDECREF(text);
    Py_XDECREF(line);
    Py_XDECREF(lastline);
    return set;
}

// "SOURCE: TEXT" ("SOURCE:LINE: TEXT" or "SOURCE:FIRST-LAST: TEXT" for a
// message that names its lines), and " (entry ID)" when the text does not
// end with the entry's identifier.
static PyObject *messagetext(PyObject *source, const heldmessage *message)
{
    PyObject *text = textobject(message->text.data(), message->text.size());
    if (text == nullptr)
        return nullptr;
    if (message->placed && message->line > 0) {
        PyObject *place = message->lastline > message->line
                              ? PyUnicode_FromFormat("%U:%lu-%lu", source, message->line, message->lastline)
                              : PyUnicode_FromFormat("%U:%lu", source, message->line);
        if (place == nullptr) {
            Py_DECREF(text);
            return nullptr;
        }
        source = place;
    } else {
        Py_INCREF(source);
    }
    const std::string &id = message->id;
    const std::string &said = message->text;
    const bool named = !message->hasid || (said.size() >= id.size() && said.compare(said.size() - id.size(), id.size(), id) == 0);
    PyObject *whole;
    if (named) {
        whole = PyUnicode_FromFormat("%U: %U", source, text);
    } else {
        PyObject *name = textobject(id.data(), id.size());
        whole = name != nullptr ? PyUnicode_FromFormat("%U: %U (entry %U)", source, text, name) : nullptr;
        Py_XDECREF(name);
    }
    Py_DECREF(text);
    Py_DECREF(source);
    return whole;
}

// Raises DataError for one message (strict, or a warning turned into one).
void raisemessage(PyObject *source, const heldmessage *message)
{
    PyObject *text = messagetext(source, message);
    if (text == nullptr)
        return;
    PyObject *error = PyObject_CallOneArg(dataerror, text);
    Py_DECREF(text);
    if (error == nullptr)
        return;
    PyObject *messages = PyList_New(0);
    PyObject *one = messages != nullptr ? Py_BuildValue("(sN N)", kindname(message->kind),
                                                        message->hasid ? textobject(message->id.data(), message->id.size())
                                                                       : Py_NewRef(Py_None),
                                                        textobject(message->text.data(), message->text.size()))
                                        : nullptr;
    if (one != nullptr && PyList_Append(messages, one) == 0 && setattributes(error, source, message) &&
        PyObject_SetAttrString(error, "messages", messages) == 0)
        PyErr_SetObject(dataerror, error);
    Py_XDECREF(one);
    Py_XDECREF(messages);
    Py_DECREF(error);
}

// Warns of a message about the entry about to be yielded. Returns false
// with an exception set (warnings filtered into errors).
bool warnmessage(PyObject *source, const heldmessage *message)
{
    static PyObject *warnfunction = nullptr;
    if (warnfunction == nullptr) {
        PyObject *warnings = PyImport_ImportModule("warnings");
        if (warnings == nullptr)
            return false;
        warnfunction = PyObject_GetAttrString(warnings, "warn");
        Py_DECREF(warnings);
        if (warnfunction == nullptr)
            return false;
    }
    PyObject *text = messagetext(source, message);
    if (text == nullptr)
        return false;
    PyObject *warning = PyObject_CallOneArg(datawarning, text);
    Py_DECREF(text);
    if (warning == nullptr)
        return false;
    PyObject *result = nullptr;
    if (setattributes(warning, source, message))
        result = PyObject_CallFunction(warnfunction, "OOi", warning, Py_None, 1);
    Py_DECREF(warning);
    Py_XDECREF(result);
    return result != nullptr;
}

// The end of the input, told once every entry was yielded: the file
// object's exception, MemoryError, the OSError of a read error, or a
// DataError for corrupt data and for every entry lost. Returns false with
// the exception set, true when the input was read whole.
static bool tellend(readerobject *r)
{
    readstate *s = r->state;
    if (r->raisedtype != nullptr) {
        PyErr_Restore(r->raisedtype, r->raised, r->raisedtrace);
        r->raisedtype = r->raised = r->raisedtrace = nullptr;
        return false;
    }
    if (s->failed && s->error == ENOMEM) {
        PyErr_NoMemory();
        return false;
    }
    if (s->failed && s->reason == strerror(s->error)) {
        errno = s->error;
        PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, r->name);
        return false;
    }
    std::vector<heldmessage> said;
    try {
        if (s->failed)
            said.push_back(heldmessage{QV_READ_ERROR, false, "", s->reason, 0, 0, false, 0, 0, false});
        for (const heldmessage &message : s->errors)
            said.push_back(message);
    } catch (const std::bad_alloc &) {
        PyErr_NoMemory();
        return false;
    }
    if (said.empty())
        return true;
    raisemessages(r->name, said);
    return false;
}

void raisemessages(PyObject *source, const std::vector<heldmessage> &said)
{
    PyObject *messages = PyList_New(0);
    if (messages == nullptr)
        return;
    for (const heldmessage &message : said) {
        PyObject *one = Py_BuildValue("(sNN)", kindname(message.kind),
                                      message.hasid ? textobject(message.id.data(), message.id.size())
                                                    : Py_NewRef(Py_None),
                                      textobject(message.text.data(), message.text.size()));
        if (one == nullptr || PyList_Append(messages, one) != 0) {
            Py_XDECREF(one);
            Py_DECREF(messages);
            return;
        }
        Py_DECREF(one);
    }
    PyObject *first = messagetext(source, &said[0]);
    PyObject *text = nullptr;
    if (first != nullptr)
        text = said.size() == 1 ? Py_NewRef(first)
                                : PyUnicode_FromFormat("%U (and %zu more: see .messages)", first, said.size() - 1);
    PyObject *error = text != nullptr ? PyObject_CallOneArg(dataerror, text) : nullptr;
    if (error != nullptr && setattributes(error, source, &said[0]) &&
        PyObject_SetAttrString(error, "messages", messages) == 0)
        PyErr_SetObject(dataerror, error);
    Py_XDECREF(error);
    Py_XDECREF(text);
    Py_XDECREF(first);
    Py_DECREF(messages);
}

// The type code as a str, the last one kept: most inputs have one code.
static PyObject *typeobject(readerobject *r, const char *type)
{
    if (r->lasttype == nullptr || strncmp(r->lasttypecode, type, sizeof r->lasttypecode) != 0) {
        PyObject *made = textobject(type, strnlen(type, 2));
        if (made == nullptr)
            return nullptr;
        Py_XSETREF(r->lasttype, made);
        memcpy(r->lasttypecode, type, sizeof r->lasttypecode);
    }
    return Py_NewRef(r->lasttype);
}

static PyObject *buildentry(readerobject *r, const batchentry *entry)
{
    PyObject *id = textobject(entry->id, entry->idlength);
    PyObject *title = id != nullptr ? textobject(entry->title, entry->titlelength) : nullptr;
    PyObject *seq = title != nullptr ? textobject(entry->seq, entry->seqlength) : nullptr;
    PyObject *type = seq != nullptr ? typeobject(r, entry->type) : nullptr;
    PyObject *qual = type == nullptr ? nullptr
                     : entry->qual != nullptr ? textobject(entry->qual, entry->quallength)
                                              : Py_NewRef(Py_None);
    if (qual == nullptr) {
        Py_XDECREF(id);
        Py_XDECREF(title);
        Py_XDECREF(seq);
        Py_XDECREF(type);
        return nullptr;
    }
    return newentry(id, title, seq, type, qual);
}

// Ends the iteration: no more entries, the thread ended, the source
// released.
static void finish(readerobject *r)
{
    r->finished = true;
    if (r->current != nullptr && r->state != nullptr)
        givebatch(r->state, r->current);
    r->current = nullptr;
    stopreading(r);
}

// How many times a process of this module forked, as its child counts:
// a reader made before a fork is never read in the child. A count read
// for each entry (getpid is a system call each time).
static std::atomic<unsigned> forked{0};
static pthread_once_t forkwatch = PTHREAD_ONCE_INIT;

static void countfork()
{
    forked.fetch_add(1, std::memory_order_relaxed);
}

static void watchforks()
{
    pthread_atfork(nullptr, nullptr, countfork);
}

static unsigned forkcount()
{
    pthread_once(&forkwatch, watchforks);
    return forked.load(std::memory_order_relaxed);
}

static PyObject *readernext(PyObject *self)
{
    readerobject *r = reinterpret_cast<readerobject *>(self);
    if (r->finished || r->state == nullptr)
        return nullptr;
    if (r->busy) {
        PyErr_SetString(PyExc_ValueError, "this reader is being iterated by another thread");
        return nullptr;
    }
    if (r->state->forks != forked.load(std::memory_order_relaxed)) {
        PyErr_SetString(PyExc_RuntimeError, "a reader cannot be read in a process forked after it was opened");
        return nullptr;
    }
    r->busy = true;
    PyObject *entry = nullptr;
    for (;;) {
        batch *b = r->current;
        if (b != nullptr && r->next < b->entries.size()) {
            const size_t at = r->next;
            bool refused = false;
            while (r->nextwarning < b->warnings.size() && b->warnings[r->nextwarning].entry == at) {
                const heldmessage *message = &b->warnings[r->nextwarning++];
                if (r->strict) {
                    raisemessage(r->name, message);
                    refused = true;
                    break;
                }
                if (!warnmessage(r->name, message)) {
                    refused = true;
                    break;
                }
            }
            if (refused) {
                finish(r);
                break;
            }
            entry = buildentry(r, &b->entries[at]);
            if (entry == nullptr) {
                finish(r);
                break;
            }
            r->next += 1;
            break;
        }
        if (b != nullptr) {
            r->current = nullptr;
            givebatch(r->state, b);
        }
        b = nextbatch(r);
        if (b == nullptr) {
            if (!PyErr_Occurred())
                tellend(r);
            finish(r);
            break;
        }
        r->current = b;
        r->next = 0;
        r->nextwarning = 0;
    }
    r->busy = false;
    return entry;
}

static PyObject *readerclose(PyObject *self, PyObject *)
{
    readerobject *r = reinterpret_cast<readerobject *>(self);
    if (r->busy) {
        PyErr_SetString(PyExc_ValueError, "this reader is being iterated by another thread");
        return nullptr;
    }
    r->finished = true;
    stopreading(r);
    Py_RETURN_NONE;
}

PyObject *enterself(PyObject *self, PyObject *)
{
    return Py_NewRef(self);
}

PyObject *exitbyclosing(PyObject *self, PyCFunction close)
{
    PyObject *closed = close(self, nullptr);
    if (closed == nullptr)
        return nullptr;
    Py_DECREF(closed);
    Py_RETURN_FALSE;
}

static PyObject *readerexit(PyObject *self, PyObject *)
{
    return exitbyclosing(self, readerclose);
}

static void readerdealloc(PyObject *self)
{
    readerobject *r = reinterpret_cast<readerobject *>(self);
    PyObject_GC_UnTrack(self);
    stopreading(r);
    Py_CLEAR(r->file);
    Py_CLEAR(r->readinto1);
    Py_CLEAR(r->readinto);
    Py_CLEAR(r->read);
    Py_CLEAR(r->landing);
    Py_CLEAR(r->name);
    Py_CLEAR(r->lasttype);
    Py_CLEAR(r->raisedtype);
    Py_CLEAR(r->raised);
    Py_CLEAR(r->raisedtrace);
    PyTypeObject *type = Py_TYPE(self);
    type->tp_free(self);
    Py_DECREF(type);
}

static int readertraverse(PyObject *self, visitproc visit, void *arg)
{
    readerobject *r = reinterpret_cast<readerobject *>(self);
    Py_VISIT(Py_TYPE(self));
    Py_VISIT(r->file);
    Py_VISIT(r->readinto1);
    Py_VISIT(r->readinto);
    Py_VISIT(r->read);
    Py_VISIT(r->raisedtype);
    Py_VISIT(r->raised);
    Py_VISIT(r->raisedtrace);
    return 0;
}

static int readerclear(PyObject *self)
{
    readerobject *r = reinterpret_cast<readerobject *>(self);
    if (!r->busy) {
        r->finished = true;
        stopreading(r);
    }
    Py_CLEAR(r->file);
    Py_CLEAR(r->readinto1);
    Py_CLEAR(r->readinto);
    Py_CLEAR(r->read);
    Py_CLEAR(r->raisedtype);
    Py_CLEAR(r->raised);
    Py_CLEAR(r->raisedtrace);
    return 0;
}

static PyObject *readerformat(PyObject *self, void *)
{
    readerobject *r = reinterpret_cast<readerobject *>(self);
    const char *format = r->format;
    if (format == nullptr && r->state != nullptr) {
        std::lock_guard<std::mutex> guard(r->state->lock);
        format = r->format = r->state->format;
    }
    if (format == nullptr)
        Py_RETURN_NONE;
    return PyUnicode_FromString(format);
}

static PyObject *readername(PyObject *self, void *)
{
    return Py_NewRef(reinterpret_cast<readerobject *>(self)->name);
}

static PyObject *readerclosed(PyObject *self, void *)
{
    return PyBool_FromLong(reinterpret_cast<readerobject *>(self)->state == nullptr);
}

static PyMethodDef readermethods[] = {
    {"close", readerclose, METH_NOARGS,
     PyDoc_STR("close($self, /)\n--\n\nStops reading: the reading thread ends, the file is closed (a caller's file "
               "object is left open) and no more entries come. Closing again does nothing.")},
    {"__enter__", enterself, METH_NOARGS, PyDoc_STR("Returns the reader itself.")},
    {"__exit__", readerexit, METH_VARARGS, PyDoc_STR("Closes the reader.")},
    {nullptr, nullptr, 0, nullptr},
};

static PyGetSetDef readerfields[] = {
    {"format", readerformat, nullptr,
     PyDoc_STR("The format being read (\"pir\", \"fasta\", ...) once the first entries are in, else None."), nullptr},
    {"name", readername, nullptr, PyDoc_STR("The source as messages name it: its path, \"standard input\", or the "
                                            "file object's name."),
     nullptr},
    {"closed", readerclosed, nullptr, PyDoc_STR("True once the reader has released its source."), nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyTypeObject *readertype = nullptr;
PyTypeObject *preparsedtype = nullptr;

// ---------------------------------------------------------------------------
// read(): the source opened, the reader set up, the thread started.

bool limitvalue(PyObject *value, const char *name, size_t *limit)
{
    if (value == nullptr || value == Py_None) {
        *limit = QV_NOLIMIT;
        return true;
    }
    if (!PyLong_Check(value) || PyBool_Check(value)) {
        PyErr_Format(PyExc_TypeError, "%s must be None or an int, not %.100s", name, Py_TYPE(value)->tp_name);
        return false;
    }
    const unsigned long long n = PyLong_AsUnsignedLongLong(value);
    if (PyErr_Occurred() || n < 1) {
        PyErr_Clear();
        PyErr_Format(PyExc_ValueError, "%s must be None or a whole number of at least 1", name);
        return false;
    }
    *limit = n >= QV_NOLIMIT ? QV_NOLIMIT : static_cast<size_t>(n);
    return true;
}

// Whether object is an instance of io's class name.
static int isioclass(PyObject *object, const char *name)
{
    PyObject *io = PyImport_ImportModule("io");
    if (io == nullptr)
        return -1;
    PyObject *cls = PyObject_GetAttrString(io, name);
    Py_DECREF(io);
    if (cls == nullptr)
        return -1;
    const int is = PyObject_IsInstance(object, cls);
    Py_DECREF(cls);
    return is;
}

// Sets up the source of a path ("-": descriptor 0), opened as the program
// opens one (read ahead where that pays); a pipe or a terminal is read so
// that stopping can wake it, and the entries read so far go out before it
// waits.
static bool openpath(readerobject *r, PyObject *path)
{
    readstate *s = r->state;
    PyObject *encoded = PyUnicode_EncodeFSDefault(path);
    if (encoded == nullptr)
        return false;
    try {
        s->sourcename.assign(PyBytes_AS_STRING(encoded), static_cast<size_t>(PyBytes_GET_SIZE(encoded)));
    } catch (const std::bad_alloc &) {
        Py_DECREF(encoded);
        PyErr_NoMemory();
        return false;
    }
    Py_DECREF(encoded);
    if (strlen(s->sourcename.c_str()) != s->sourcename.size()) {
        PyErr_SetString(PyExc_ValueError, "a path holds no NUL character");
        return false;
    }
    s->named = true;
    const bool standard = s->sourcename == "-";
    r->name = standard ? PyUnicode_FromString("standard input") : Py_NewRef(path);
    if (r->name == nullptr)
        return false;
    QVsource *source;
    int error;
    // The thread that iterates keeps a processor busy building entries
    // while the reading thread reads: a plain file is read ahead on a
    // third thread only where a third processor is there for it.
    const QVsourceoptions options = {3};
    Py_BEGIN_ALLOW_THREADS
    source = QVsourceopenwith(s->sourcename.c_str(), &options);
    error = errno;
    Py_END_ALLOW_THREADS
    if (source == nullptr) {
        errno = error;
        if (errno == ENOMEM)
            PyErr_NoMemory();
        else
            PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, path);
        return false;
    }
    s->source = source;
    if (!QVsourcewakeable(source, &s->waker, beforewaiting, s)) {
        PyErr_SetFromErrno(PyExc_OSError);
        return false;
    }
    return true;
}

// Sets up the source of a caller's binary file object.
static bool openfileobject(readerobject *r, PyObject *file)
{
    readstate *s = r->state;
    const int text = isioclass(file, "TextIOBase");
    if (text != 0) {
        if (text > 0)
            PyErr_SetString(PyExc_TypeError, "a text file object cannot be read: open the file in binary mode ('rb')");
        return false;
    }
    r->file = Py_NewRef(file);
    r->readinto = PyObject_GetAttrString(file, "readinto");
    if (r->readinto == nullptr) {
        PyErr_Clear();
        r->read = PyObject_GetAttrString(file, "read");
        if (r->read == nullptr)
            return false;
    } else if ((r->readinto1 = PyObject_GetAttrString(file, "readinto1")) == nullptr) {
        PyErr_Clear();
    }
    PyObject *name = PyObject_GetAttrString(file, "name");
    if (name == nullptr)
        PyErr_Clear();
    if (name != nullptr && PyUnicode_Check(name)) {
        PyObject *encoded = PyUnicode_EncodeFSDefault(name);
        if (encoded == nullptr) {
            Py_DECREF(name);
            return false;
        }
        try {
            s->sourcename.assign(PyBytes_AS_STRING(encoded), static_cast<size_t>(PyBytes_GET_SIZE(encoded)));
            s->named = true;
        } catch (const std::bad_alloc &) {
            Py_DECREF(encoded);
            Py_DECREF(name);
            PyErr_NoMemory();
            return false;
        }
        Py_DECREF(encoded);
        r->name = name;
    } else {
        Py_XDECREF(name);
        r->name = PyUnicode_FromFormat("<%s object>", Py_TYPE(file)->tp_name);
        if (r->name == nullptr)
            return false;
    }
    s->source = QVsourcecallback(readfileobject, s, s->named ? s->sourcename.c_str() : nullptr);
    if (s->source == nullptr) {
        PyErr_NoMemory();
        return false;
    }
    return true;
}

// Starts the reading thread with every signal blocked in it, so that
// signals keep going to Python's main thread.
static bool startreading(readstate *s)
{
    sigset_t all, saved;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &saved);
    const int failed = pthread_create(&s->thread, nullptr, readingthread, s);
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    if (failed != 0) {
        errno = failed;
        PyErr_SetFromErrno(PyExc_OSError);
        return false;
    }
    s->threadstarted = true;
    return true;
}

static PyObject *openreader(PyTypeObject *type, PyObject *args, PyObject *keywords, bool unbounded)
{
    static const char *names[] = {"source", "format", "keep_gaps", "max_length", "max_title", "max_id", "strict",
                                  nullptr};
    PyObject *source;
    const char *formatname = "auto";
    int keepgaps = 0, strict = 0;
    PyObject *maxlength = nullptr, *maxtitle = nullptr, *maxid = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, keywords, "O|spOOOp:read", const_cast<char **>(names), &source,
                                     &formatname, &keepgaps, &maxlength, &maxtitle, &maxid, &strict))
        return nullptr;
    entryformat format;
    if (!QVformatnamed(formatname, &format)) {
        PyErr_Format(PyExc_ValueError, "format must be one of: %s (not '%s')", QVformatnames, formatname);
        return nullptr;
    }
    size_t limitlength, limittitle, limitid;
    if (!limitvalue(maxlength, "max_length", &limitlength) || !limitvalue(maxtitle, "max_title", &limittitle) ||
        !limitvalue(maxid, "max_id", &limitid))
        return nullptr;

    readerobject *r = PyObject_GC_New(readerobject, type);
    if (r == nullptr)
        return nullptr;
    r->state = nullptr;
    r->file = r->readinto1 = r->readinto = r->read = r->landing = r->name = r->lasttype = nullptr;
    r->raisedtype = r->raised = r->raisedtrace = nullptr;
    r->strict = strict != 0;
    r->busy = r->finished = false;
    r->current = nullptr;
    r->format = nullptr;
    r->next = r->nextwarning = 0;
    memset(r->lasttypecode, 0, sizeof r->lasttypecode);
    PyObject_GC_Track(r);
    PyObject *self = reinterpret_cast<PyObject *>(r);

    readstate *s = new (std::nothrow) readstate{};
    if (s == nullptr) {
        Py_DECREF(self);
        return PyErr_NoMemory();
    }
    s->waker.fd = -1;
    s->unbounded = unbounded;
    s->process = getpid();
    s->forks = forkcount();
    r->state = s;
    for (batch &b : s->batches)
        s->spare.push_back(&b);

    PyObject *path = nullptr;
    if (PyUnicode_Check(source) || PyBytes_Check(source) || PyObject_HasAttrString(source, "__fspath__")) {
        path = PyOS_FSPath(source);
        if (path != nullptr && PyBytes_Check(path))
            Py_SETREF(path, PyUnicode_DecodeFSDefaultAndSize(PyBytes_AS_STRING(path), PyBytes_GET_SIZE(path)));
        if (path == nullptr || !openpath(r, path)) {
            Py_XDECREF(path);
            Py_DECREF(self);
            return nullptr;
        }
        Py_DECREF(path);
    } else if (PyObject_HasAttrString(source, "read")) {
        if (!openfileobject(r, source)) {
            Py_DECREF(self);
            return nullptr;
        }
    } else {
        PyErr_Format(PyExc_TypeError, "read() takes a path (str or os.PathLike), \"-\" or a binary file object, not "
                                      "%.100s",
                     Py_TYPE(source)->tp_name);
        Py_DECREF(self);
        return nullptr;
    }

    QVreaderinit(&s->reader, s->source, format, keepgaps ? KEEP_GAPS : KEEP_LETTERS);
    s->reader.maxlength = limitlength;
    s->reader.maxtitle = limittitle;
    s->reader.maxid = limitid;
    s->reader.sink = holdmessage;
    s->reader.sinkcontext = s;
    s->reader.entrylines = false; // an Entry has no line: messages have theirs
    s->reader.linecounts = false; // nor are the counts of lines given out
    if (unbounded) {
        // Everything read now, on this thread: only a path is read so.
        if (r->file != nullptr) {
            PyErr_SetString(PyExc_TypeError, "a path is needed");
            Py_DECREF(self);
            return nullptr;
        }
        Py_BEGIN_ALLOW_THREADS
        readall(s);
        Py_END_ALLOW_THREADS
    } else if (!startreading(s)) {
        Py_DECREF(self);
        return nullptr;
    }
    return self;
}

PyObject *readfunction(PyObject *, PyObject *args, PyObject *keywords)
{
    return openreader(readertype, args, keywords, false);
}

PyObject *preparsedfunction(PyObject *, PyObject *args, PyObject *keywords)
{
    return openreader(preparsedtype, args, keywords, true);
}

// The reader's type, and the same iterator over entries all read
// beforehand, for measuring what building the entries alone costs.
static PyTypeObject *makereadertype(const char *name, const char *doc)
{
    PyType_Slot slots[] = {
        {Py_tp_doc, const_cast<char *>(doc)},
        {Py_tp_dealloc, reinterpret_cast<void *>(readerdealloc)},
        {Py_tp_traverse, reinterpret_cast<void *>(readertraverse)},
        {Py_tp_clear, reinterpret_cast<void *>(readerclear)},
        {Py_tp_iter, reinterpret_cast<void *>(PyObject_SelfIter)},
        {Py_tp_iternext, reinterpret_cast<void *>(readernext)},
        {Py_tp_methods, readermethods},
        {Py_tp_getset, readerfields},
        {0, nullptr},
    };
    PyType_Spec shape = {name, sizeof(readerobject), 0,
                        Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_IMMUTABLETYPE |
                            Py_TPFLAGS_DISALLOW_INSTANTIATION,
                        slots};
    return reinterpret_cast<PyTypeObject *>(PyType_FromSpec(&shape));
}

bool readyreadertypes()
{
    if (readertype == nullptr)
        readertype = makereadertype(
            "pirclean.Reader",
            "The iterator pirclean.read() returns: it yields Entry objects and is its own context manager (the "
            "with statement closes it). Dropping it or closing it early ends its reading thread and closes its "
            "file at once.");
    if (preparsedtype == nullptr)
        preparsedtype = makereadertype("pirclean._Preparsed", "Entries read beforehand (see _preparsed).");
    return readertype != nullptr && preparsedtype != nullptr;
}
