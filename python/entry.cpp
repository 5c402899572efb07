// pirclean.Entry: an entry's identifier, title, sequence and type code as
// four str, with equality, a readable repr, pickling, and the way to and
// from Biopython's SeqRecord.
#include "python/binding.h"

#include <cstring>

PyObject *textobject(const char *text, size_t n)
{
    // The decoder copies ASCII a word at a time and only looks for the
    // error handler when a byte is not UTF-8.
    return PyUnicode_DecodeUTF8(text, static_cast<Py_ssize_t>(n), "surrogateescape");
}

bool textbytes(PyObject *text, const char **bytes, size_t *n, PyObject **keep)
{
    *keep = nullptr;
    if (PyUnicode_IS_COMPACT_ASCII(text)) {
        *bytes = static_cast<const char *>(PyUnicode_DATA(text));
        *n = static_cast<size_t>(PyUnicode_GET_LENGTH(text));
        return true;
    }
    PyObject *encoded = PyUnicode_AsEncodedString(text, "utf-8", "surrogateescape");
    if (encoded == nullptr)
        return false;
    *keep = encoded;
    *bytes = PyBytes_AS_STRING(encoded);
    *n = static_cast<size_t>(PyBytes_GET_SIZE(encoded));
    return true;
}

PyObject *newentry(PyObject *id, PyObject *title, PyObject *seq, PyObject *type)
{
    entryobject *entry = PyObject_New(entryobject, entrytype);
    if (entry == nullptr) {
        Py_XDECREF(id);
        Py_XDECREF(title);
        Py_XDECREF(seq);
        Py_XDECREF(type);
        return nullptr;
    }
    entry->id = id;
    entry->title = title;
    entry->seq = seq;
    entry->type = type;
    entry->asread = true;
    return reinterpret_cast<PyObject *>(entry);
}

static PyObject *entrynew(PyTypeObject *type, PyObject *args, PyObject *keywords)
{
    static const char *names[] = {"id", "title", "seq", "type", nullptr};
    PyObject *id, *title, *seq, *code = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, keywords, "UUU|U:Entry", const_cast<char **>(names), &id, &title, &seq,
                                     &code))
        return nullptr;
    entryobject *entry = reinterpret_cast<entryobject *>(type->tp_alloc(type, 0));
    if (entry == nullptr)
        return nullptr;
    entry->id = Py_NewRef(id);
    entry->title = Py_NewRef(title);
    entry->seq = Py_NewRef(seq);
    entry->type = code != nullptr ? Py_NewRef(code) : PyUnicode_FromString("P1");
    entry->asread = false;
    if (entry->type == nullptr) {
        Py_DECREF(entry);
        return nullptr;
    }
    return reinterpret_cast<PyObject *>(entry);
}

static void entrydealloc(PyObject *self)
{
    entryobject *entry = reinterpret_cast<entryobject *>(self);
    Py_XDECREF(entry->id);
    Py_XDECREF(entry->title);
    Py_XDECREF(entry->seq);
    Py_XDECREF(entry->type);
    PyTypeObject *type = Py_TYPE(self);
    type->tp_free(self);
    Py_DECREF(type);
}

// The attributes, each a str: anything else is refused, so an entry never
// holds what cannot be written, and never a cycle.
static PyObject **field(PyObject *self, void *which)
{
    entryobject *entry = reinterpret_cast<entryobject *>(self);
    PyObject **fields[] = {&entry->id, &entry->title, &entry->seq, &entry->type};
    return fields[reinterpret_cast<intptr_t>(which)];
}

static PyObject *getfield(PyObject *self, void *which)
{
    return Py_NewRef(*field(self, which));
}

static const char *const fieldnames[] = {"id", "title", "seq", "type"};

static int setfield(PyObject *self, PyObject *value, void *which)
{
    const char *name = fieldnames[reinterpret_cast<intptr_t>(which)];
    if (value == nullptr) {
        PyErr_Format(PyExc_AttributeError, "an Entry's %s cannot be deleted", name);
        return -1;
    }
    if (!PyUnicode_Check(value)) {
        PyErr_Format(PyExc_TypeError, "an Entry's %s must be str, not %.100s", name, Py_TYPE(value)->tp_name);
        return -1;
    }
    Py_SETREF(*field(self, which), Py_NewRef(value));
    reinterpret_cast<entryobject *>(self)->asread = false;
    return 0;
}

static PyGetSetDef entryfields[] = {
    {"id", getfield, setfield, PyDoc_STR("The identifier (str): for PIR the text after \">XX;\" up to the first blank."),
     reinterpret_cast<void *>(0)},
    {"title", getfield, setfield, PyDoc_STR("The title line (str), as read; \"\" where the input has none."),
     reinterpret_cast<void *>(1)},
    {"seq", getfield, setfield,
     PyDoc_STR("The sequence (str): the body's letters (and gap marks with keep_gaps=True) on one line."),
     reinterpret_cast<void *>(2)},
    {"type", getfield, setfield,
     PyDoc_STR("The two-character type code (str) that keep_type=True writes: the input's \">XX;\" code, the "
               "molecule of a flat file, else \"P1\"."),
     reinterpret_cast<void *>(3)},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

static PyObject *entrycompare(PyObject *self, PyObject *other, int op)
{
    if ((op != Py_EQ && op != Py_NE) || !PyObject_TypeCheck(other, entrytype))
        Py_RETURN_NOTIMPLEMENTED;
    const entryobject *a = reinterpret_cast<entryobject *>(self);
    const entryobject *b = reinterpret_cast<entryobject *>(other);
    PyObject *const left[] = {a->id, a->title, a->seq, a->type};
    PyObject *const right[] = {b->id, b->title, b->seq, b->type};
    bool same = true;
    for (int i = 0; same && i < 4; ++i) {
        const int equal = PyObject_RichCompareBool(left[i], right[i], Py_EQ);
        if (equal < 0)
            return nullptr;
        same = equal == 1;
    }
    return PyBool_FromLong(same == (op == Py_EQ));
}

// len(entry): the sequence's length.
static Py_ssize_t entrylength(PyObject *self)
{
    return PyUnicode_GET_LENGTH(reinterpret_cast<entryobject *>(self)->seq);
}

// An entry is true even when its sequence is empty: having a length does
// not make it a container to test for emptiness.
static int entrytrue(PyObject *)
{
    return 1;
}

// Entry(id='...', title='...', seq='...', type='P1'); a sequence of more
// than 60 characters shows its first 30 and last 10 and its length.
static PyObject *entryrepr(PyObject *self)
{
    const entryobject *entry = reinterpret_cast<entryobject *>(self);
    const char *name = _PyType_Name(Py_TYPE(self));
    const Py_ssize_t length = PyUnicode_GET_LENGTH(entry->seq);
    if (length <= 60)
        return PyUnicode_FromFormat("%s(id=%R, title=%R, seq=%R, type=%R)", name, entry->id, entry->title,
                                    entry->seq, entry->type);
    PyObject *head = PyUnicode_Substring(entry->seq, 0, 30);
    PyObject *tail = PyUnicode_Substring(entry->seq, length - 10, length);
    PyObject *shown = head != nullptr && tail != nullptr ? PyUnicode_FromFormat("%U...%U", head, tail) : nullptr;
    PyObject *text = shown != nullptr ? PyUnicode_FromFormat("%s(id=%R, title=%R, seq=%R (length %zd), type=%R)",
                                                             name, entry->id, entry->title, shown, length,
                                                             entry->type)
                                      : nullptr;
    Py_XDECREF(head);
    Py_XDECREF(tail);
    Py_XDECREF(shown);
    return text;
}

static PyObject *entryreduce(PyObject *self, PyObject *)
{
    const entryobject *entry = reinterpret_cast<entryobject *>(self);
    return Py_BuildValue("O(OOOO)", reinterpret_cast<PyObject *>(Py_TYPE(self)), entry->id, entry->title, entry->seq,
                         entry->type);
}

// Raises type with text, the exception being raised as its cause.
static void raisewithcause(PyObject *type, const char *text)
{
    PyObject *causetype, *cause, *causetrace;
    PyErr_Fetch(&causetype, &cause, &causetrace);
    PyErr_NormalizeException(&causetype, &cause, &causetrace);
    if (causetrace != nullptr)
        PyException_SetTraceback(cause, causetrace);
    Py_XDECREF(causetype);
    Py_XDECREF(causetrace);
    PyErr_SetString(type, text);
    PyObject *raisedtype, *raised, *raisedtrace;
    PyErr_Fetch(&raisedtype, &raised, &raisedtrace);
    PyErr_NormalizeException(&raisedtype, &raised, &raisedtrace);
    PyException_SetCause(raised, cause);
    PyErr_Restore(raisedtype, raised, raisedtrace);
}

// Biopython's module attribute, with a message that says what to install
// when Biopython is absent.
static PyObject *biopython(const char *module, const char *name)
{
    PyObject *found = PyImport_ImportModule(module);
    if (found == nullptr) {
        if (PyErr_ExceptionMatches(PyExc_ImportError))
            raisewithcause(PyExc_ImportError, "Entry.to_seqrecord and Entry.from_seqrecord need Biopython (Debian "
                                              "package python3-biopython, or pip install biopython)");
        return nullptr;
    }
    PyObject *attribute = PyObject_GetAttrString(found, name);
    Py_DECREF(found);
    return attribute;
}

// The molecule a type code names, as Biopython's molecule_type says it:
// P and F protein, D DNA, R and N RNA; null for any other (XX).
static const char *moleculeof(PyObject *type)
{
    if (PyUnicode_GET_LENGTH(type) < 1)
        return nullptr;
    switch (PyUnicode_READ_CHAR(type, 0)) {
    case 'P':
    case 'F': return "protein";
    case 'D': return "DNA";
    case 'R':
    case 'N': return "RNA";
    default: return nullptr;
    }
}

// The description Biopython's readers give a record: the identifier, a
// blank and the title (the identifier alone without a title, the title
// alone without an identifier).
static PyObject *descriptionof(const entryobject *entry)
{
    if (PyUnicode_GET_LENGTH(entry->title) == 0)
        return Py_NewRef(entry->id);
    if (PyUnicode_GET_LENGTH(entry->id) == 0)
        return Py_NewRef(entry->title);
    return PyUnicode_FromFormat("%U %U", entry->id, entry->title);
}

// Sets annotations[key] to the str text; false with an exception set.
static bool annotate(PyObject *annotations, const char *key, const char *text)
{
    PyObject *value = PyUnicode_FromString(text);
    const bool set = value != nullptr && PyDict_SetItemString(annotations, key, value) == 0;
    Py_XDECREF(value);
    return set;
}

static PyObject *tosequencerecord(PyObject *self, PyObject *)
{
    const entryobject *entry = reinterpret_cast<entryobject *>(self);
    PyObject *seqclass = biopython("Bio.Seq", "Seq");
    if (seqclass == nullptr)
        return nullptr;
    PyObject *recordclass = biopython("Bio.SeqRecord", "SeqRecord");
    if (recordclass == nullptr) {
        Py_DECREF(seqclass);
        return nullptr;
    }
    PyObject *record = nullptr;
    PyObject *seq = PyObject_CallOneArg(seqclass, entry->seq);
    PyObject *annotations = Py_BuildValue("{sO}", "PIR-type", entry->type);
    // The molecule, and for a nucleic acid its topology, as Biopython's
    // GenBank and EMBL writers want them.
    const char *molecule = moleculeof(entry->type);
    if (annotations != nullptr && molecule != nullptr && !annotate(annotations, "molecule_type", molecule))
        Py_CLEAR(annotations);
    if (annotations != nullptr && molecule != nullptr && molecule[0] != 'p' && PyUnicode_GET_LENGTH(entry->type) == 2) {
        const Py_UCS4 shape = PyUnicode_READ_CHAR(entry->type, 1);
        if ((shape == 'L' || shape == 'C') && !annotate(annotations, "topology", shape == 'C' ? "circular" : "linear"))
            Py_CLEAR(annotations);
    }
    PyObject *description = descriptionof(entry);
    PyObject *arguments = seq != nullptr ? PyTuple_Pack(1, seq) : nullptr;
    PyObject *named = annotations != nullptr && description != nullptr
                          ? Py_BuildValue("{sOsOsOsO}", "id", entry->id, "name", entry->id, "description",
                                          description, "annotations", annotations)
                          : nullptr;
    if (arguments != nullptr && named != nullptr)
        record = PyObject_Call(recordclass, arguments, named);
    Py_XDECREF(named);
    Py_XDECREF(arguments);
    Py_XDECREF(description);
    Py_XDECREF(annotations);
    Py_XDECREF(seq);
    Py_DECREF(recordclass);
    Py_DECREF(seqclass);
    return record;
}

// A str attribute of a record, or null with TypeError set.
static PyObject *textattribute(PyObject *record, const char *name)
{
    PyObject *value = PyObject_GetAttrString(record, name);
    if (value != nullptr && !PyUnicode_Check(value)) {
        PyErr_Format(PyExc_TypeError, "the record's %s must be str, not %.100s", name, Py_TYPE(value)->tp_name);
        Py_CLEAR(value);
    }
    return value;
}

// The title a SeqRecord's description gives: the rest after the identifier
// and the blank that to_seqrecord and Biopython's FASTA reader put at its
// front (after a tab, the blanks and tabs that follow, as a FASTA header
// is read); "" for the identifier alone and for Biopython's "<unknown
// description>" of a record made without one; else the whole description.
static PyObject *titleof(PyObject *id, PyObject *description)
{
    if (PyUnicode_CompareWithASCIIString(description, "<unknown description>") == 0)
        return PyUnicode_FromString("");
    const Py_ssize_t idlength = PyUnicode_GET_LENGTH(id);
    const Py_ssize_t length = PyUnicode_GET_LENGTH(description);
    if (idlength == 0 || PyUnicode_Tailmatch(description, id, 0, idlength, -1) != 1)
        return Py_NewRef(description);
    if (idlength == length)
        return PyUnicode_FromString("");
    const Py_UCS4 next = PyUnicode_READ_CHAR(description, idlength);
    if (next == ' ')
        return PyUnicode_Substring(description, idlength + 1, length);
    if (next != '\t')
        return Py_NewRef(description);
    Py_ssize_t at = idlength;
    while (at < length && (PyUnicode_READ_CHAR(description, at) == ' ' || PyUnicode_READ_CHAR(description, at) == '\t'))
        ++at;
    return PyUnicode_Substring(description, at, length);
}

// Whether the str text holds word, in any case.
static bool holdsword(PyObject *text, const char *word)
{
    PyObject *lower = PyObject_CallMethod(text, "lower", nullptr);
    if (lower == nullptr) {
        PyErr_Clear();
        return false;
    }
    PyObject *wanted = PyUnicode_FromString(word);
    const int found = wanted != nullptr ? PyUnicode_Find(lower, wanted, 0, PyUnicode_GET_LENGTH(lower), 1) : -1;
    Py_XDECREF(wanted);
    Py_DECREF(lower);
    if (found < -1)
        PyErr_Clear();
    return found >= 0;
}

// The type code of a record: its annotations' "PIR-type" where that is a
// str; else from its molecule_type as the program reads a flat file's
// molecule (any RNA, mRNA included: RL or RC; DNA: DL or DC, circular where
// its topology says so; protein: P1); else "P1". New reference, or null
// with an exception set.
static PyObject *typecodeof(PyObject *record)
{
    PyObject *annotations = PyObject_GetAttrString(record, "annotations");
    if (annotations == nullptr) {
        PyErr_Clear();
        return PyUnicode_FromString("P1");
    }
    const char *type = "P1";
    PyObject *given = nullptr;
    if (PyDict_Check(annotations)) {
        given = PyDict_GetItemString(annotations, "PIR-type");
        PyObject *molecule = PyDict_GetItemString(annotations, "molecule_type");
        PyObject *topology = PyDict_GetItemString(annotations, "topology");
        const bool circular = topology != nullptr && PyUnicode_Check(topology) &&
                              PyUnicode_CompareWithASCIIString(topology, "circular") == 0;
        if (molecule != nullptr && PyUnicode_Check(molecule)) {
            if (holdsword(molecule, "rna"))
                type = circular ? "RC" : "RL";
            else if (holdsword(molecule, "dna"))
                type = circular ? "DC" : "DL";
        }
    }
    PyObject *code = given != nullptr && PyUnicode_Check(given) ? Py_NewRef(given) : PyUnicode_FromString(type);
    Py_DECREF(annotations);
    return code;
}

static PyObject *fromsequencerecord(PyObject *cls, PyObject *record)
{
    PyObject *id = textattribute(record, "id");
    PyObject *description = id != nullptr ? textattribute(record, "description") : nullptr;
    PyObject *title = description != nullptr ? titleof(id, description) : nullptr;
    PyObject *recordseq = title != nullptr ? PyObject_GetAttrString(record, "seq") : nullptr;
    PyObject *seq = recordseq != nullptr ? PyObject_Str(recordseq) : nullptr;
    PyObject *type = seq != nullptr ? typecodeof(record) : nullptr;
    PyObject *entry = type != nullptr ? PyObject_CallFunctionObjArgs(cls, id, title, seq, type, nullptr) : nullptr;
    Py_XDECREF(type);
    Py_XDECREF(seq);
    Py_XDECREF(recordseq);
    Py_XDECREF(title);
    Py_XDECREF(description);
    Py_XDECREF(id);
    return entry;
}

static PyMethodDef entrymethods[] = {
    {"to_seqrecord", tosequencerecord, METH_NOARGS,
     PyDoc_STR("to_seqrecord($self, /)\n--\n\n"
               "A Biopython SeqRecord of this entry: id and name from id, description the id, a blank and the "
               "title (as Biopython's FASTA reader makes it), the sequence as a Seq, annotations[\"PIR-type\"] "
               "from type, and annotations[\"molecule_type\"] (\"protein\", \"DNA\" or \"RNA\") and, for a "
               "nucleic acid, annotations[\"topology\"] from the type code. Needs Biopython (ImportError "
               "otherwise).")},
    {"from_seqrecord", fromsequencerecord, METH_O | METH_CLASS,
     PyDoc_STR("from_seqrecord($type, record, /)\n--\n\n"
               "An Entry from a Biopython SeqRecord: id from record.id, title from record.description less the "
               "id and the blank at its front (as to_seqrecord and Biopython's FASTA reader make it) and less "
               "Biopython's \"<unknown description>\", seq from str(record.seq), type from "
               "record.annotations[\"PIR-type\"] where it is a str, else from annotations[\"molecule_type\"] "
               "(any RNA, mRNA included: \"RL\", or \"RC\" where annotations[\"topology\"] is \"circular\"; "
               "DNA: \"DL\" or \"DC\"), else \"P1\".")},
    {"__reduce__", entryreduce, METH_NOARGS, PyDoc_STR("Pickling: an Entry is made again from its four attributes.")},
    {nullptr, nullptr, 0, nullptr},
};

PyTypeObject *entrytype = nullptr;

bool readyentrytype()
{
    static PyType_Slot slots[] = {
        {Py_tp_doc, const_cast<char *>(
             "Entry(id, title, seq, type='P1')\n--\n\n"
             "A sequence entry: four str attributes, id, title, seq and type (the two-character PIR type code).\n\n"
             "pirclean.read() yields them and pirclean.write() writes them. len(entry) is the length of seq; an "
             "Entry is true even when seq is empty. Entries compare equal when all four attributes are, and have "
             "no order (< and the like raise TypeError); an Entry is not hashable (its attributes may change). Any byte of an identifier or "
             "title read from a file is kept: bytes that are not UTF-8 stand as surrogate escapes and are written "
             "back as they were read.\n\n"
             "write() writes an entry read() made, none of its attributes set since, as the program writes what "
             "it read; any other entry that would not read back is refused: a line break in its id, title or "
             "seq, white space in its id, or anything in its seq but letters and the gap marks '-', '.' and '/' "
             "(which keep_gaps=True reads back).")},
        {Py_tp_new, reinterpret_cast<void *>(entrynew)},
        {Py_tp_dealloc, reinterpret_cast<void *>(entrydealloc)},
        {Py_tp_repr, reinterpret_cast<void *>(entryrepr)},
        {Py_tp_richcompare, reinterpret_cast<void *>(entrycompare)},
        {Py_sq_length, reinterpret_cast<void *>(entrylength)},
        {Py_nb_bool, reinterpret_cast<void *>(entrytrue)},
        {Py_tp_hash, reinterpret_cast<void *>(PyObject_HashNotImplemented)},
        {Py_tp_getset, entryfields},
        {Py_tp_methods, entrymethods},
        {0, nullptr},
    };
    static PyType_Spec shape = {"pirclean.Entry", sizeof(entryobject), 0,
                               Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE | Py_TPFLAGS_IMMUTABLETYPE, slots};
    if (entrytype != nullptr)
        return true;
    entrytype = reinterpret_cast<PyTypeObject *>(PyType_FromSpec(&shape));
    if (entrytype == nullptr)
        return false;
    // The comparison slot gives the type all six operators; entries have
    // no order, so only == and != are its own (help() lists no __lt__, and
    // a < b raises TypeError as for any object without an order).
    static const char *const unordered[] = {"__lt__", "__le__", "__gt__", "__ge__"};
    for (const char *name : unordered)
        if (PyDict_DelItemString(entrytype->tp_dict, name) != 0) {
            Py_CLEAR(entrytype);
            return false;
        }
    PyType_Modified(entrytype);
    return true;
}
