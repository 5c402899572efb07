// The extension module pirclean._pirclean: read, write, Entry, Reader and
// the two exceptions; the package pirclean (__init__.py) gives them out.
#include "python/binding.h"

#include <cstring>
#include <string>

#include "qvutil/version.h"
#include "seqio/seqio.h"

// Builds the extension module's import step and its documented entry points. The four docstrings
// and the method table hand read, write, index and _preparsed to handlers defined elsewhere.
// PyInit__pirclean first readies the Entry, Reader and Index types, then creates the module. It
// makes the two exception classes only while their globals are null, then attaches them, the
// types, the version string and three name tuples. The exception globals are non-static, so other
// translation units can raise them, and they keep their own references apart from the module's.
PyObject *dataerror = nullptr;
// The module receives a separate reference through Py_NewRef, so this global stays valid even if
// adding it to the module fails or the module is released.
PyObject *datawarning = nullptr;

// The text before "--" follows CPython's docstring convention and becomes the function's
// __text_signature__, where $module stands for the module argument; everything after the blank
// line is the help text.
PyDoc_STRVAR(readdoc,
"read($module, /, source, format='auto', keep_gaps=False, max_length=None,\n"
"     max_title=None, max_id=None, strict=False)\n"
"--\n"
"\n"
"Reads the sequence entries of source and yields each as an Entry.\n"
"\n"
"source is a path (str or os.PathLike), \"-\" for standard input (descriptor\n"
"0), or a binary file object (anything with readinto or read; it is read,\n"
"with readinto1 where it has one, never closed). Compressed input (gzip, zstd, xz, bzip2) is recognised by\n"
"its first bytes, from any of them.\n"
"\n"
"format: \"auto\" recognises the format by content, or one of \"pir\",\n"
"\"fasta\", \"fastq\", \"genbank\", \"embl\", \"swiss\", \"clustal\", \"stockholm\",\n"
"\"a2m\", \"a3m\". A2M and A3M look like FASTA: a name ending in .a2m or .a3m\n"
"(a path, or a file object's name) says which, else format= must.\n"
"keep_gaps: keep the gap marks \"-\", \".\" and \"/\" in the sequences (an\n"
"alignment's \".\" as \"-\").\n"
"max_length, max_title, max_id: cut each sequence after max_length\n"
"residues (the warning names max_length), each title line after max_title\n"
"characters, each identifier line after max_id characters (\">\" included);\n"
"None (the default) for no limit.\n"
"\n"
"Nothing is lost or changed in silence. A message about an entry that is\n"
"still yielded (a cut, a missing \"*\" repaired) is a DataWarning, given\n"
"before the entry; with strict=True it is a DataError raised instead of\n"
"yielding that entry, which ends the reading. An entry lost, input without\n"
"entries, and corrupt or truncated compressed data raise DataError once\n"
"every entry that could be read has been yielded. A path that cannot be\n"
"opened raises its OSError (FileNotFoundError, IsADirectoryError) from\n"
"read() itself; a read error raises its OSError, and an exception of the\n"
"file object's read (KeyboardInterrupt included) is raised again, after\n"
"the entries read before it.\n"
"\n"
"The entries are read on a thread of the reader's own while the calling\n"
"thread builds them. The reader is its own context manager; closing it,\n"
"or dropping it, ends that thread and closes the file at once.");

// This uses the same signature-then-text layout as readdoc; it only describes the function, and
// writefunction does the argument parsing.
PyDoc_STRVAR(writedoc,
"write($module, /, entries, target, to='pir', width=None, keep_type=False,\n"
"      type=None, modeller=False, quality=None)\n"
"--\n"
"\n"
"Writes entries (an iterable of Entry) as the program pirclean writes them\n"
"and returns how many were written.\n"
"\n"
"target is a path (str or os.PathLike), \"-\" for sys.stdout (its binary\n"
"buffer, after what was printed before), or a binary file object (written\n"
"with its write, never closed). A path is written into a new file beside\n"
"it that replaces it only when every entry was written; otherwise the path\n"
"is left as it was.\n"
"\n"
"to: \"pir\" (\">P1;ID\", the title line, the sequence and \"*\"), \"fasta\"\n"
"(\">ID TITLE\" and the sequence) or \"fastq\" (\"@ID TITLE\", the sequence,\n"
"\"+\" and the entry's qual, each on one line).\n"
"width: residues per line, 0 for one line; None for the format's default\n"
"(PIR one line, FASTA 60; FASTQ always one line).\n"
"quality: with to=\"fastq\", the quality character (such as \"I\") of every\n"
"residue of an entry whose qual is None; without it such an entry is\n"
"refused (ValueError naming it).\n"
"keep_type: write each entry's own type code instead of P1.\n"
"type: write this two-character code (such as \"DL\") for every entry.\n"
"modeller: write MODELLER's \"sequence:ID:::::::0.00: 0.00\" as the title\n"
"line, unless the title is a MODELLER line already; a \":\" of the id is\n"
"written there as \"_\", with a DataWarning naming the entry.\n"
"\n"
"An entry read() made, none of its attributes set since, is written as the\n"
"program writes what it read: any byte of its identifier and title as it\n"
"was read. Any other entry that would not read back as it is (a line\n"
"break in its id, title or seq, white space or a NUL in its id, a NUL in\n"
"its title, a CR at the end of either, anything in its seq but letters and\n"
"the gap marks '-', '.' and '/', a type code longer than two characters\n"
"with keep_type) raises ValueError naming it, before any of it is written.");

// This uses the same layout, and its help text is what help(index) shows.
PyDoc_STRVAR(indexdoc,
"index($module, /, path, format='auto', *, keep_gaps=False, max_length=None,\n"
"      max_title=None, max_id=None, strict=False, keep=False)\n"
"--\n"
"\n"
"Reads the entries of the file at path once and returns an Index: a\n"
"read-only mapping from each entry's id to its Entry, which is read from\n"
"its own bytes when asked for (index[id], index.get(id)). len(), in,\n"
"iteration and keys() give the ids in file order.\n"
"\n"
"path is a plain file or BGZF data (bgzip). Other compressed data (gzip\n"
"that is not BGZF: recompress it with bgzip; zstd, xz, bzip2), standard\n"
"input, a pipe, and alignments (clustal, stockholm, msf, a2m, a3m), whose\n"
"rows are interleaved, raise ValueError saying why.\n"
"\n"
"format, keep_gaps, max_length, max_title, max_id and strict are read()'s:\n"
"an entry fetched is the Entry read() gives, with the same DataWarning\n"
"(with strict=True, DataError) when it is fetched. An id given twice\n"
"raises DataError naming it (kind 'duplicate_id'); an entry lost, lines\n"
"that are no entry's, and corrupt data raise DataError as read() does at\n"
"its end.\n"
"\n"
"keep=True keeps the index in PATH.pci (written whole or not at all) and\n"
"reuses it while the file's size and modification time are those it was\n"
"made for; a stale or damaged one is made again. An entry fetched after\n"
"the file changed raises RuntimeError. The Index holds the file open\n"
"until close() (it is its own context manager).");

// The function is registered under this underscored name in the method table below.
PyDoc_STRVAR(preparseddoc,
"_preparsed($module, /, source, format='auto', keep_gaps=False, max_length=None,\n"
"           max_title=None, max_id=None, strict=False)\n"
"--\n"
"\n"
"For measuring: reads every entry of the path source into memory now, and\n"
"returns an iterator that builds the same Entry objects as read() from\n"
"there, with no reading left to do.");

// A handler that takes keywords has three parameters, so it is cast to PyCFunction through the
// generic void (*)() type; METH_KEYWORDS makes Python call it with the keyword dict. The all-null
// entry ends the table.
static PyMethodDef modulefunctions[] = {
    {"read", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(readfunction)), METH_VARARGS | METH_KEYWORDS,
     readdoc},
    {"write", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(writefunction)), METH_VARARGS | METH_KEYWORDS,
     writedoc},
    {"index", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(indexfunction)), METH_VARARGS | METH_KEYWORDS,
     indexdoc},
    {"_preparsed", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(preparsedfunction)),
     METH_VARARGS | METH_KEYWORDS, preparseddoc},
    {nullptr, nullptr, 0, nullptr},
};

// An m_size of -1 declares that the module keeps its state in globals (the two exception pointers)
// rather than per-module state, and it has no slots, traverse, clear or free hooks.
static struct PyModuleDef moduledef = {
    PyModuleDef_HEAD_INIT,
    "pirclean._pirclean",
    PyDoc_STR("pirclean's reader and writers (see the package pirclean)."),
    -1,
    modulefunctions,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// A tuple of the words of text, separated by blanks.
static PyObject *words(const char *text)
{
    // Any failing step returns nullptr with the Python error already set, after releasing what was
    // made.
    PyObject *whole = PyUnicode_FromString(text);
    if (whole == nullptr)
        return nullptr;
    // A null separator splits on runs of whitespace and drops empty pieces, so "pir  fasta " gives
    // ("pir", "fasta").
    PyObject *list = PyUnicode_Split(whole, nullptr, -1);
    Py_DECREF(whole);
    if (list == nullptr)
        return nullptr;
    // The result is a tuple, so the module attribute cannot be changed in place like a list.
    PyObject *tuple = PyList_AsTuple(list);
    Py_DECREF(list);
    return tuple;
}

// A tuple of the output formats' names, in outputformat's order.
static PyObject *outputnames()
{
    // If PyTuple_New fails the loop never runs and nullptr is returned; if one name fails,
    // Py_CLEAR nulls the tuple, which ends the loop and frees the names already stored.
    PyObject *tuple = PyTuple_New(OUTPUTFORMAT_COUNT);
    for (int i = 0; tuple != nullptr && i < OUTPUTFORMAT_COUNT; ++i) {
        // Each index from 0 up to OUTPUTFORMAT_COUNT - 1 is cast to outputformat, so slot i holds
        // the name of output format i.
        PyObject *name = PyUnicode_FromString(QVoutputname(static_cast<outputformat>(i)));
        if (name == nullptr)
            Py_CLEAR(tuple);
        else
            PyTuple_SET_ITEM(tuple, i, name);
    }
    return tuple;
}

// This always takes ownership of object. A null object means its builder already failed with an
// error set, so it only reports failure. PyModule_AddObject steals the reference only on success,
// so on failure the reference is dropped here.
static bool addobject(PyObject *module, const char *name, PyObject *object)
{
    if (object == nullptr)
        return false;
    if (PyModule_AddObject(module, name, object) != 0) {
        Py_DECREF(object);
        return false;
    }
    return true;
}

// The types are readied before the module exists because they are added to it below; if any one
// fails, no module is made.
PyMODINIT_FUNC PyInit__pirclean()
{
    if (!readyentrytype() || !readyreadertypes() || !readyindextypes())
        return nullptr;
    PyObject *module = PyModule_Create(&moduledef);
    if (module == nullptr)
        return nullptr;
    // The dotted name gives the class __module__ "pirclean" and name "DataError". Because it is
    // created only while null, a repeated initialisation reuses the same class, so an except
    // clause catching it stays valid.
    if (dataerror == nullptr)
        dataerror = PyErr_NewExceptionWithDoc(
            "pirclean.DataError",
            "The data cannot be read whole: an entry lost, input without entries, corrupt or truncated compressed "
            "data, or (with strict=True) an entry cut or repaired. A ValueError.\n\n"
            "Attributes: source (the path or name read), id (the entry's identifier, or None), kind (what happened: "
            "'id_cut', 'title_cut', 'body_cut', 'missing_star', 'no_title', 'zero_length', 'read_error', "
            "'entry_cutoff', 'no_entries', 'malformed', 'byte_order_mark', 'format_doubt', 'not_sequence', 'stray_bytes', 'modeller_code' or, from index(), 'duplicate_id'), text (the message as the program words it), line "
            "(the input line where the entry, or the lines told of, begin; None where there is none), "
            "lastline (the last line told of: line for a message about an entry; None where there is none) "
            "and messages, every message told, each a tuple (kind, id, text).",
            PyExc_ValueError, nullptr);
    // As a UserWarning subclass, it is governed by the ordinary warnings filters, for example
    // turned into an error with filterwarnings("error").
    if (datawarning == nullptr)
        datawarning = PyErr_NewExceptionWithDoc(
            "pirclean.DataWarning",
            "An entry was cut or repaired and is still yielded (a UserWarning). Attributes: source, id, kind, "
            "text, line and lastline, as DataError's.",
            PyExc_UserWarning, nullptr);
    // The || chain stops at the first failure, so objects after it are never built. The addobject
    // calls run in order, so the module gets DataError, DataWarning, Entry, Reader, Index,
    // __version__, formats, outputs and decoders. If an exception class was not created, its error
    // is already set.
    if (dataerror == nullptr || datawarning == nullptr || !addobject(module, "DataError", Py_NewRef(dataerror)) ||
        !addobject(module, "DataWarning", Py_NewRef(datawarning)) ||
        !addobject(module, "Entry", Py_NewRef(reinterpret_cast<PyObject *>(entrytype))) ||
        !addobject(module, "Reader", Py_NewRef(reinterpret_cast<PyObject *>(readertype))) ||
        !addobject(module, "Index", Py_NewRef(reinterpret_cast<PyObject *>(indextype))) ||
        !addobject(module, "__version__", PyUnicode_FromString(PIRCLEAN_VERSION)) ||
        !addobject(module, "formats", words(QVformatnames)) || !addobject(module, "outputs", outputnames()) ||
        !addobject(module, "decoders", words(seqdecoders))) {
        // This releases the partly filled module together with the references it holds; the
        // globals and the readied types keep their own references.
        Py_DECREF(module);
        return nullptr;
    }
    return module;
}
