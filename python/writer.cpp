// pirclean.write: Entry objects written by the library's writers
// (QVwriteentry under a QVwriteoptions, as the program fills it) into a
// byte sink over a buffer that goes to a file descriptor or to a Python
// file object's write.
//
// A path is written as the program's -o writes it, through the library's
// output file (QVoutputopen decides how, by what stands at the path).
#include "python/binding.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <unistd.h>

#include "seqio/seqio.h"

// What the writers fill before it goes out: one write(2), or one call of
// the file object's write, per 256 KiB.
static const size_t output_size = 256 * 1024;

struct output {
    char *bytes;
    size_t size;
    int fd;          // where a path is written, or -1
    PyObject *write; // the file object's bound write, or null
    PyObject *path;  // the path a failed write(2) names, or null
    bool raised;     // the file object's write raised: the exception is set
};

// Raises the OSError of a failed write(2), naming the path written.
static void raisewriteerror(const output *out, int error)
{
    errno = error != 0 ? error : EIO;
    if (out->path != nullptr)
        PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, out->path);
    else
        PyErr_SetFromErrno(PyExc_OSError);
}

// Writes n bytes at bytes to the descriptor (the GIL let go) or the file
// object. Returns false with errno in *error, or with raised set.
static bool sendbytes(output *out, const char *bytes, size_t n, int *error)
{
    if (out->fd >= 0) {
        bool written = true;
        Py_BEGIN_ALLOW_THREADS
        while (n > 0) {
            const ssize_t done = ::write(out->fd, bytes, n);
            if (done < 0 && errno == EINTR)
                continue;
            if (done <= 0) {
                *error = done < 0 ? errno : EIO;
                written = false;
                break;
            }
            bytes += done;
            n -= static_cast<size_t>(done);
        }
        Py_END_ALLOW_THREADS
        return written;
    }
    while (n > 0) {
        PyObject *piece = PyBytes_FromStringAndSize(bytes, static_cast<Py_ssize_t>(n));
        PyObject *result = piece != nullptr ? PyObject_CallOneArg(out->write, piece) : nullptr;
        Py_XDECREF(piece);
        if (result == nullptr) {
            out->raised = true;
            *error = EIO;
            return false;
        }
        // A raw file may take fewer bytes than it was given; a buffered
        // one takes all of them and may say None.
        size_t taken = n;
        if (result != Py_None) {
            const Py_ssize_t said = PyLong_AsSsize_t(result);
            if (said < 0 || static_cast<size_t>(said) > n) {
                if (!PyErr_Occurred())
                    PyErr_Format(PyExc_OSError, "the file object's write returned %zd for %zu bytes", said, n);
                Py_DECREF(result);
                out->raised = true;
                *error = EIO;
                return false;
            }
            taken = static_cast<size_t>(said);
        }
        Py_DECREF(result);
        if (taken == 0) {
            PyErr_SetString(PyExc_BlockingIOError, "the file object's write took nothing (a non-blocking file)");
            out->raised = true;
            *error = EAGAIN;
            return false;
        }
        bytes += taken;
        n -= taken;
    }
    return true;
}

static bool flushoutput(output *out, int *error)
{
    const size_t size = out->size;
    out->size = 0;
    return size == 0 || sendbytes(out, out->bytes, size, error);
}

// The sink's function: the bytes join the buffer, which goes out when full.
static bool sinkwrite(void *context, const char *bytes, size_t n, int *error)
{
    output *out = static_cast<output *>(context);
    if (n > output_size - out->size && !flushoutput(out, error))
        return false;
    if (n >= output_size)
        return sendbytes(out, bytes, n, error);
    memcpy(out->bytes + out->size, bytes, n);
    out->size += n;
    return true;
}

// The writers put an entry straight into the buffer when it has room.
static char *sinkroom(void *context, size_t *size)
{
    output *out = static_cast<output *>(context);
    *size = output_size - out->size;
    return out->bytes + out->size;
}

static void sinkput(void *context, size_t n)
{
    static_cast<output *>(context)->size += n;
}

// What no file can hold as the entry's: the first fault of the text, or
// null. An identifier ends at a blank and at a NUL, and no line ends in a
// CR (a CR before a line feed is part of the line end).
static const char *linefault(const char *text, size_t n)
{
    if (memchr(text, '\n', n) != nullptr)
        return "a line break";
    if (n > 0 && text[n - 1] == '\r')
        return "a carriage return at its end";
    return nullptr;
}

// A title is written up to a NUL, as the program writes one it read.
static const char *titlefault(const char *title, size_t n)
{
    if (const char *fault = linefault(title, n))
        return fault;
    if (memchr(title, '\0', n) != nullptr)
        return "a NUL character";
    return nullptr;
}

// An identifier ends at white space where a reader reads it: FASTA's at a
// tab, PIR's at a blank, and every other reader at any of them.
static const char *idfault(const char *id, size_t n)
{
    if (const char *fault = linefault(id, n))
        return fault;
    const size_t at = strcspn(id, " \t\v\f\r");
    if (at < n && id[at] != '\0')
        return id[at] == ' ' ? "a blank" : id[at] == '\t' ? "a tab" : "white space";
    if (memchr(id, '\0', n) != nullptr)
        return "a NUL character";
    return nullptr;
}

// What a sequence holds that reads back: letters, and the gap marks "-",
// "." and "/" that keep_gaps keeps. Readers drop anything else (digits,
// other marks, bytes beyond ASCII), and "*", ">" and ";" would end the
// body or begin a line as a header or a comment.
static bool keptinseq(unsigned char c)
{
    return static_cast<unsigned char>((c | 0x20) - 'a') <= 'z' - 'a' || (c >= '-' && c <= '/');
}

// Where the first byte that does not read back stands, or n. Sequences
// are long: 16 bytes are looked at a time where SSE2 is there.
static size_t firstrefused(const char *seq, size_t n)
{
    size_t at = 0;
#if defined(__SSE2__)
    const __m128i lower = _mm_set1_epi8(0x20), a = _mm_set1_epi8('a'), letters = _mm_set1_epi8('z' - 'a');
    const __m128i dash = _mm_set1_epi8('-'), marks = _mm_set1_epi8('/' - '-');
    for (; at + 16 <= n; at += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(seq + at));
        const __m128i letter = _mm_sub_epi8(_mm_or_si128(bytes, lower), a);
        const __m128i mark = _mm_sub_epi8(bytes, dash);
        const __m128i kept = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(letter, letters), letter),
                                          _mm_cmpeq_epi8(_mm_min_epu8(mark, marks), mark));
        const int refused = ~_mm_movemask_epi8(kept) & 0xffff;
        if (refused != 0)
            return at + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(refused)));
    }
#endif
    for (; at < n; ++at)
        if (!keptinseq(static_cast<unsigned char>(seq[at])))
            return at;
    return n;
}

// The first fault of a sequence, in said (of 16 bytes), or null.
static const char *seqfault(const char *seq, size_t n, char said[16])
{
    const size_t at = firstrefused(seq, n);
    if (at == n)
        return nullptr;
    const unsigned char c = static_cast<unsigned char>(seq[at]);
    switch (c) {
    case '\n':
    case '\r': return "a line break";
    case ' ':
    case '\t':
    case '\v':
    case '\f': return "white space";
    default: break;
    }
    if (c < ' ' || c == 0x7f)
        return "a control character";
    if (c >= 0x80)
        return "a character that is not ASCII";
    if (c >= '0' && c <= '9')
        return "a digit";
    snprintf(said, 16, "a '%c'", c);
    return said;
}

// The text of one of an entry's attributes, with a reference held for as
// long as the entry is written (another thread may replace the attribute).
struct heldtext {
    PyObject *object;
    PyObject *encoded;
    const char *bytes;
    size_t n;
};

static bool holdtext(heldtext *held, PyObject *text)
{
    held->object = Py_NewRef(text);
    if (!textbytes(text, &held->bytes, &held->n, &held->encoded)) {
        Py_CLEAR(held->object);
        return false;
    }
    return true;
}

static void releasetext(heldtext *held)
{
    Py_CLEAR(held->object);
    Py_CLEAR(held->encoded);
}

static void refuse(Py_ssize_t index, const heldtext *id, const char *what, const char *where)
{
    PyObject *name = textobject(id->bytes, id->n);
    if (name != nullptr)
        PyErr_Format(PyExc_ValueError, "entry %zd (id %R) cannot be written: %s in its %s", index, name, what, where);
    Py_XDECREF(name);
}

// What keeps a quality from being written as FASTQ: another length than
// the sequence's, or a character no quality line holds ("!" to "~").
static const char *qualfault(const char *qual, size_t n, size_t seqlength)
{
    if (n != seqlength)
        return "a length other than its seq's";
    for (size_t i = 0; i < n; ++i)
        if (qual[i] < '!' || qual[i] > '~')
            return "a character other than '!' to '~'";
    return nullptr;
}

// What the writers told about the entry being written (a MODELLER line's
// ":" written "_"), raised as DataWarning once it is written.
static void keepwritertext(void *context, const QVmessage *message)
{
    static_cast<std::vector<std::string> *>(context)->emplace_back(message->text);
}

// Writes every entry of entries into out. Returns the count, or -1 with
// an exception set.
static Py_ssize_t writeall(PyObject *entries, output *out, const QVwriteoptions *given)
{
    PyObject *iterator = PyObject_GetIter(entries);
    if (iterator == nullptr)
        return -1;
    std::vector<std::string> told;
    QVwriteoptions writing = *given;
    writing.sink = keepwritertext;
    writing.sinkcontext = &told;
    const QVwriteoptions *options = &writing;
    QVsink sink;
    QVsinkfunction(&sink, sinkwrite, out);
    sink.room = sinkroom;
    sink.put = sinkput;
    Py_ssize_t count = 0;
    bool failed = false;
    for (PyObject *item; (item = PyIter_Next(iterator)) != nullptr;) {
        if (!PyObject_TypeCheck(item, entrytype)) {
            PyErr_Format(PyExc_TypeError, "entry %zd is a %.100s, not a pirclean.Entry (Entry.from_seqrecord makes "
                                          "one of a SeqRecord)",
                         count, Py_TYPE(item)->tp_name);
            Py_DECREF(item);
            failed = true;
            break;
        }
        const entryobject *entry = reinterpret_cast<entryobject *>(item);
        heldtext id = {}, title = {}, seq = {}, type = {}, qual = {};
        bool ready = holdtext(&id, entry->id) && holdtext(&title, entry->title) && holdtext(&seq, entry->seq) &&
                     holdtext(&type, entry->type) && (entry->qual == Py_None || holdtext(&qual, entry->qual));
        // FASTQ wants a quality: the entry's, else the one given for all.
        if (ready && options->format == FASTQ_OUTPUT && entry->qual == Py_None && options->quality == '\0') {
            refuse(count, &id, "no quality to write as FASTQ (quality=\"I\" gives every residue one)", "qual");
            ready = false;
        }
        // What a reader made is written as the program writes what it
        // reads; anything else is checked first.
        if (ready && !entry->asread) {
            const char *fault;
            char said[16];
            if ((fault = idfault(id.bytes, id.n)) != nullptr)
                refuse(count, &id, fault, "id");
            else if ((fault = titlefault(title.bytes, title.n)) != nullptr)
                refuse(count, &id, fault, "title");
            else if ((fault = seqfault(seq.bytes, seq.n, said)) != nullptr)
                refuse(count, &id, fault, "seq");
            else if (entry->qual != Py_None && options->format == FASTQ_OUTPUT &&
                     (fault = qualfault(qual.bytes, qual.n, seq.n)) != nullptr)
                refuse(count, &id, fault, "qual");
            else if (options->keeptype && options->type == nullptr &&
                     (type.n > 2 || memchr(type.bytes, '\n', type.n) != nullptr ||
                      memchr(type.bytes, '\r', type.n) != nullptr || memchr(type.bytes, '\0', type.n) != nullptr))
                refuse(count, &id, "not a type code of one or two characters", "type");
            ready = fault == nullptr && !PyErr_Occurred();
        }
        if (ready) {
            entryview view = {};
            view.id = id.bytes;
            view.idlength = id.n;
            view.title = title.bytes;
            view.titlelength = title.n;
            view.body = seq.bytes;
            view.bodylength = seq.n;
            if (entry->qual != Py_None) {
                view.qual = qual.bytes;
                view.quallength = qual.n;
            }
            const size_t typelength = type.n < 2 ? type.n : 2;
            memcpy(view.type, type.bytes, typelength);
            view.type[typelength] = '\0';
            told.clear();
            if (QVwriteentry(&sink, options, &view) == 0) {
                if (!out->raised)
                    raisewriteerror(out, sink.error);
                ready = false;
            }
            // A warning filtered into an error stops the writing.
            for (size_t i = 0; ready && i < told.size(); ++i)
                ready = PyErr_WarnEx(datawarning, told[i].c_str(), 1) == 0;
        }
        releasetext(&id);
        releasetext(&title);
        releasetext(&seq);
        releasetext(&type);
        releasetext(&qual);
        Py_DECREF(item);
        if (!ready) {
            failed = true;
            break;
        }
        count += 1;
        // A long list is written without returning to Python: Ctrl-C is
        // looked at now and then.
        if (count % 4096 == 0 && PyErr_CheckSignals() < 0) {
            failed = true;
            break;
        }
    }
    Py_DECREF(iterator);
    int error = 0;
    if (failed || PyErr_Occurred()) {
        // The entries before the one that failed go out as a stream would
        // have taken them, unless the output itself failed; its own
        // failure now gives way to the first exception.
        if (sink.error == 0 && !out->raised && out->write != nullptr) {
            PyObject *type, *value, *trace;
            PyErr_Fetch(&type, &value, &trace);
            if (!flushoutput(out, &error))
                PyErr_Clear();
            PyErr_Restore(type, value, trace);
        }
        return -1;
    }
    if (!flushoutput(out, &error)) {
        if (!out->raised)
            raisewriteerror(out, error);
        return -1;
    }
    return count;
}

// Writes to a path as the program's -o does: opened before any entry is
// taken, put in place at the end.
static Py_ssize_t writepath(PyObject *entries, PyObject *path, output *out, const QVwriteoptions *options)
{
    PyObject *encoded = PyUnicode_EncodeFSDefault(path);
    if (encoded == nullptr)
        return -1;
    std::string target;
    try {
        target.assign(PyBytes_AS_STRING(encoded), static_cast<size_t>(PyBytes_GET_SIZE(encoded)));
    } catch (const std::bad_alloc &) {
        Py_DECREF(encoded);
        PyErr_NoMemory();
        return -1;
    }
    Py_DECREF(encoded);
    if (strlen(target.c_str()) != target.size()) {
        PyErr_SetString(PyExc_ValueError, "a path holds no NUL character");
        return -1;
    }
    QVoutput file;
    int opened;
    Py_BEGIN_ALLOW_THREADS
    opened = QVoutputopen(&file, target.c_str());
    Py_END_ALLOW_THREADS
    if (!opened) {
        if (errno == ENOMEM)
            PyErr_NoMemory();
        else
            PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, path);
        return -1;
    }
    out->fd = file.fd;
    out->path = path;
    const Py_ssize_t count = writeall(entries, out, options);
    int committed = 0;
    Py_BEGIN_ALLOW_THREADS
    if (count >= 0)
        committed = QVoutputcommit(&file);
    else
        QVoutputabandon(&file);
    Py_END_ALLOW_THREADS
    if (count >= 0 && !committed) {
        PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, path);
        return -1;
    }
    return count;
}

// The output options as the program's command line sets them.
static bool writeoptions(const char *to, PyObject *width, int keeptype, PyObject *type, int modeller,
                         PyObject *quality, QVwriteoptions *options, char code[3])
{
    *options = QVwriteoptions{};
    options->width = -1;
    if (!QVoutputnamed(to, &options->format)) {
        // "pir" or "fasta": every name of the writers' table.
        char names[256] = "";
        for (int i = 0; i < OUTPUTFORMAT_COUNT; ++i) {
            const size_t used = strlen(names);
            snprintf(names + used, sizeof names - used, "%s\"%s\"", i == 0 ? "" : i + 1 == OUTPUTFORMAT_COUNT ? " or " : ", ",
                     QVoutputname(static_cast<outputformat>(i)));
        }
        PyErr_Format(PyExc_ValueError, "to must be %s (not '%s')", names, to);
        return false;
    }
    if (width != nullptr && width != Py_None) {
        const long n = PyLong_Check(width) && !PyBool_Check(width) ? PyLong_AsLong(width) : -1;
        if (n < 0 || n > 2147483647L) {
            PyErr_Clear();
            PyErr_SetString(PyExc_ValueError, "width must be None or a whole number from 0 (one line) up");
            return false;
        }
        options->width = static_cast<int>(n);
    }
    options->keeptype = keeptype != 0;
    options->modeller = modeller != 0;
    if (type != nullptr && type != Py_None) {
        const char *text = PyUnicode_Check(type) ? PyUnicode_AsUTF8(type) : nullptr;
        if (text == nullptr || strlen(text) != 2 || text[0] == ';' || text[1] == ';' ||
            strchr(" \t\n\v\f\r", text[0]) != nullptr || strchr(" \t\n\v\f\r", text[1]) != nullptr) {
            PyErr_Clear();
            PyErr_SetString(PyExc_ValueError, "type must be None or a two-character code such as \"P1\" or \"DL\" "
                                              "(no ';', no white space)");
            return false;
        }
        memcpy(code, text, 3);
        options->type = code;
    }
    if (quality != nullptr && quality != Py_None) {
        const char *text = PyUnicode_Check(quality) ? PyUnicode_AsUTF8(quality) : nullptr;
        if (text == nullptr || strlen(text) != 1 || text[0] < '!' || text[0] > '~') {
            PyErr_Clear();
            PyErr_SetString(PyExc_ValueError, "quality must be None or one character from '!' to '~', such as \"I\"");
            return false;
        }
        if (options->format != FASTQ_OUTPUT) {
            PyErr_SetString(PyExc_ValueError, "quality applies to FASTQ output (to=\"fastq\")");
            return false;
        }
        options->quality = text[0];
    }
    if (options->format == FASTQ_OUTPUT && options->width > 0) {
        PyErr_SetString(PyExc_ValueError, "width applies to PIR and FASTA output (FASTQ is written one line a sequence)");
        return false;
    }
    return true;
}

PyObject *writefunction(PyObject *, PyObject *args, PyObject *keywords)
{
    static const char *names[] = {"entries", "target", "to", "width", "keep_type", "type", "modeller", "quality", nullptr};
    PyObject *entries, *target, *width = nullptr, *type = nullptr, *quality = nullptr;
    const char *to = "pir";
    int keeptype = 0, modeller = 0;
    if (!PyArg_ParseTupleAndKeywords(args, keywords, "OO|sOpOpO:write", const_cast<char **>(names), &entries, &target,
                                     &to, &width, &keeptype, &type, &modeller, &quality))
        return nullptr;
    QVwriteoptions options;
    char code[3];
    if (!writeoptions(to, width, keeptype, type, modeller, quality, &options, code))
        return nullptr;

    output out = {};
    out.fd = -1;
    out.bytes = static_cast<char *>(PyMem_RawMalloc(output_size));
    if (out.bytes == nullptr)
        return PyErr_NoMemory();
    Py_ssize_t count = -1;
    PyObject *path = nullptr;
    PyObject *file = nullptr;
    bool standard = false;
    if (PyUnicode_Check(target) || PyBytes_Check(target) || PyObject_HasAttrString(target, "__fspath__")) {
        path = PyOS_FSPath(target);
        if (path != nullptr && PyBytes_Check(path))
            Py_SETREF(path, PyUnicode_DecodeFSDefaultAndSize(PyBytes_AS_STRING(path), PyBytes_GET_SIZE(path)));
        standard = path != nullptr && PyUnicode_CompareWithASCIIString(path, "-") == 0;
    }
    if (path == nullptr && PyErr_Occurred()) {
        // not a path after all
    } else if (standard) {
        // Standard output is Python's: what print wrote before goes first.
        PyObject *stdoutobject = PySys_GetObject("stdout");
        if (stdoutobject == nullptr || stdoutobject == Py_None) {
            PyErr_SetString(PyExc_OSError, "there is no sys.stdout to write to");
        } else {
            PyObject *flushed = PyObject_CallMethod(stdoutobject, "flush", nullptr);
            Py_XDECREF(flushed);
            if (flushed != nullptr) {
                file = PyObject_GetAttrString(stdoutobject, "buffer");
                if (file == nullptr) {
                    PyErr_Clear();
                    file = Py_NewRef(stdoutobject);
                }
            }
        }
    } else if (path != nullptr) {
        count = writepath(entries, path, &out, &options);
    } else if (PyObject_HasAttrString(target, "write")) {
        file = Py_NewRef(target);
    } else {
        PyErr_Format(PyExc_TypeError, "write() takes a path (str or os.PathLike), \"-\" or a binary file object, not "
                                      "%.100s",
                     Py_TYPE(target)->tp_name);
    }
    if (file != nullptr) {
        PyObject *io = PyImport_ImportModule("io");
        PyObject *textclass = io != nullptr ? PyObject_GetAttrString(io, "TextIOBase") : nullptr;
        const int text = textclass != nullptr ? PyObject_IsInstance(file, textclass) : -1;
        Py_XDECREF(textclass);
        Py_XDECREF(io);
        if (text > 0)
            PyErr_SetString(PyExc_TypeError, "a text file object cannot take the bytes: open the file in binary "
                                             "mode ('wb')");
        out.write = text == 0 ? PyObject_GetAttrString(file, "write") : nullptr;
        if (out.write != nullptr) {
            count = writeall(entries, &out, &options);
            if (count >= 0 && standard) {
                PyObject *flushed = PyObject_CallMethod(file, "flush", nullptr);
                if (flushed == nullptr)
                    count = -1;
                Py_XDECREF(flushed);
            }
        }
        Py_XDECREF(out.write);
        Py_DECREF(file);
    }
    Py_XDECREF(path);
    PyMem_RawFree(out.bytes);
    if (count < 0)
        return nullptr;
    return PyLong_FromSsize_t(count);
}
