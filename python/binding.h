// The Python module's own parts, shared by its files: the Entry type, the
// reader's iterator, the writer, and the module's exceptions.
//
// The module is built on the CPython API alone: an entry is built on the
// thread that iterates in a few hundred nanoseconds (its type has no
// dictionary and is not tracked by the cyclic collector: its attributes
// are always str), and the iterator releases the GIL only where it waits
// for the reading thread or calls the system, never per entry.
#ifndef PYTHON_BINDING_H
#define PYTHON_BINDING_H

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>
#include <vector>

// An entry: four str attributes, never anything else. asread says that
// the entry is as a reader made it, none of its attributes set since: the
// writers take it as the program takes what it reads, unchecked.
struct entryobject {
    PyObject_HEAD
    PyObject *id;
    PyObject *title;
    PyObject *seq;
    PyObject *type;
    PyObject *qual; // str, or None
    bool asread;
};

// The module's types, made when the module is (heap types).
extern PyTypeObject *entrytype;
extern PyTypeObject *readertype;
extern PyTypeObject *preparsedtype;

// pirclean.DataError (a ValueError) and pirclean.DataWarning (a
// UserWarning), made when the module is.
extern PyObject *dataerror;
extern PyObject *datawarning;

// A str of the n bytes at text: ASCII is copied as it is, anything else
// decoded as UTF-8 with surrogateescape, so that no byte is lost and none
// raises. Returns a new reference, or null with MemoryError set.
PyObject *textobject(const char *text, size_t n);

// A new Entry of five new references (stolen, even on failure), as a
// reader made it. Returns null with MemoryError set.
PyObject *newentry(PyObject *id, PyObject *title, PyObject *seq, PyObject *type, PyObject *qual);

// The bytes of a str as UTF-8, surrogateescape undoing textobject's
// decoding: ASCII in place, anything else encoded into *keep (a new
// reference the caller releases, else null). Returns false with an
// exception set.
bool textbytes(PyObject *text, const char **bytes, size_t *n, PyObject **keep);

// Messages of a reader (python/reading.h), told as the module tells them:
// a DataError for one message, a DataWarning for one (false with an
// exception set, warnings filtered into errors), and a DataError for a
// list of them (the first named, the rest in its messages). source is
// the name messages give the input.
struct heldmessage;
void raisemessage(PyObject *source, const heldmessage *message);
bool warnmessage(PyObject *source, const heldmessage *message);
void raisemessages(PyObject *source, const std::vector<heldmessage> &said);

// A context manager's two methods for an object that is its own: __enter__
// gives it back, __exit__ calls its close (a METH_NOARGS function) and
// lets any exception go on.
PyObject *enterself(PyObject *self, PyObject *);
PyObject *exitbyclosing(PyObject *self, PyCFunction close);

// A limit of read() and index() given as None (no limit, QV_NOLIMIT) or
// a whole number of at least 1; false with TypeError or ValueError set.
bool limitvalue(PyObject *value, const char *name, size_t *limit);

// The module's functions.
PyObject *readfunction(PyObject *module, PyObject *args, PyObject *keywords);
PyObject *preparsedfunction(PyObject *module, PyObject *args, PyObject *keywords);
PyObject *writefunction(PyObject *module, PyObject *args, PyObject *keywords);
PyObject *indexfunction(PyObject *module, PyObject *args, PyObject *keywords);
extern PyTypeObject *indextype;

// Sets up the types of the module's files; returns false with an
// exception set.
bool readyentrytype();
bool readyreadertypes();
bool readyindextypes();

#endif
