// pirclean.Entry: an entry's identifier, title, sequence and type code as
// four str and its quality (a str of FASTQ input, else None), with
// equality, a readable repr, pickling, and the way to and from Biopython's
// SeqRecord.
#include "python/binding.h"

#include <cstdint>
#include <cstring>

// Whether the n bytes at text are all ASCII: their bits or-ed together a
// word at a time (a loop the compiler makes vectors of).
static bool allascii(const char *text, size_t n)
{
    uint64_t any = 0;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        memcpy(&word, text + i, sizeof word);
        any |= word;
    }
    for (; i < n; ++i)
        any |= static_cast<unsigned char>(text[i]);
    return (any & 0x8080808080808080ull) == 0;
}

PyObject *textobject(const char *text, size_t n)
{
    // ASCII, as nearly every entry is, is copied into a new str whole: the
    // decoder would copy it a word at a time, looking at each. Anything
    // else is decoded, bytes that are not UTF-8 kept as surrogates.
    if (n > 1 && allascii(text, n)) {
        PyObject *made = PyUnicode_New(static_cast<Py_ssize_t>(n), 127);
        if (made != nullptr)
            memcpy(PyUnicode_DATA(made), text, n);
        return made;
    }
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

PyObject *newentry(PyObject *id, PyObject *title, PyObject *seq, PyObject *type, PyObject *qual)
{
    entryobject *entry = PyObject_New(entryobject, entrytype);
    if (entry == nullptr) {
        Py_XDECREF(id);
        Py_XDECREF(title);
        Py_XDECREF(seq);
        Py_XDECREF(type);
        Py_XDECREF(qual);
        return nullptr;
    }
    entry->id = id;
    entry->title = title;
    entry->seq = seq;
    entry->type = type;
    entry->qual = qual;
    entry->asread = true;
    return reinterpret_cast<PyObject *>(entry);
}

static PyObject *entrynew(PyTypeObject *type, PyObject *args, PyObject *keywords)
{
    static const char *names[] = {"id", "title", "seq", "type", "qual", nullptr};
    PyObject *id, *title, *seq, *code = nullptr, *qual = Py_None;
    if (!PyArg_ParseTupleAndKeywords(args, keywords, "UUU|UO:Entry", const_cast<char **>(names), &id, &title, &seq,
                                     &code, &qual))
        return nullptr;
    if (qual != Py_None && !PyUnicode_Check(qual)) {
        PyErr_Format(PyExc_TypeError, "an Entry's qual must be str or None, not %.100s", Py_TYPE(qual)->tp_name);
        return nullptr;
    }
    entryobject *entry = reinterpret_cast<entryobject *>(type->tp_alloc(type, 0));
    if (entry == nullptr)
        return nullptr;
    entry->id = Py_NewRef(id);
    entry->title = Py_NewRef(title);
    entry->seq = Py_NewRef(seq);
    entry->type = code != nullptr ? Py_NewRef(code) : PyUnicode_FromString("P1");
    entry->qual = Py_NewRef(qual);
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
    Py_XDECREF(entry->qual);
    PyTypeObject *type = Py_TYPE(self);
    type->tp_free(self);
    Py_DECREF(type);
}

// The attributes, each a str (qual a str or None): anything else is
// refused, so an entry never holds what cannot be written, and never a
// cycle.
static PyObject **field(PyObject *self, void *which)
{
    entryobject *entry = reinterpret_cast<entryobject *>(self);
    PyObject **fields[] = {&entry->id, &entry->title, &entry->seq, &entry->type, &entry->qual};
    return fields[reinterpret_cast<intptr_t>(which)];
}

static PyObject *getfield(PyObject *self, void *which)
{
    return Py_NewRef(*field(self, which));
}

static const char *const fieldnames[] = {"id", "title", "seq", "type", "qual"};
static const intptr_t qualfield = 4;

static int setfield(PyObject *self, PyObject *value, void *which)
{
    const char *name = fieldnames[reinterpret_cast<intptr_t>(which)];
    if (value == nullptr) {
        PyErr_Format(PyExc_AttributeError, "an Entry's %s cannot be deleted", name);
        return -1;
    }
    const bool qual = reinterpret_cast<intptr_t>(which) == qualfield;
    if (!PyUnicode_Check(value) && !(qual && value == Py_None)) {
        PyErr_Format(PyExc_TypeError, "an Entry's %s must be str%s, not %.100s", name, qual ? " or None" : "",
                     Py_TYPE(value)->tp_name);
        return -1;
    }
    Py_SETREF(*field(self, which), Py_NewRef(value));
    reinterpret_cast<entryobject *>(self)->asread = false;
    return 0;
}

// The attributes' names, interned: a name written in Python code is the
// same object, so an Entry's own attribute is found by a pointer compare,
// without looking through the type for its descriptor.
static PyObject *interned[5];

static PyObject *entrygetattr(PyObject *self, PyObject *name)
{
    if (Py_IS_TYPE(self, entrytype)) {
        entryobject *entry = reinterpret_cast<entryobject *>(self);
        PyObject *const fields[] = {entry->id, entry->title, entry->seq, entry->type, entry->qual};
        for (int i = 0; i < 5; ++i)
            if (name == interned[i])
                return Py_NewRef(fields[i]);
    }
    // A subclass may give a name its own meaning.
    return PyObject_GenericGetAttr(self, name);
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
    {"qual", getfield, setfield,
     PyDoc_STR("The quality (str) of a FASTQ read, one character for each of seq (Sanger's, as read), or None for "
               "the other formats."),
     reinterpret_cast<void *>(4)},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

static PyObject *entrycompare(PyObject *self, PyObject *other, int op)
{
    if ((op != Py_EQ && op != Py_NE) || !PyObject_TypeCheck(other, entrytype))
        Py_RETURN_NOTIMPLEMENTED;
    const entryobject *a = reinterpret_cast<entryobject *>(self);
    const entryobject *b = reinterpret_cast<entryobject *>(other);
    PyObject *const left[] = {a->id, a->title, a->seq, a->type, a->qual};
    PyObject *const right[] = {b->id, b->title, b->seq, b->type, b->qual};
    bool same = true;
    for (int i = 0; same && i < 5; ++i) {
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


// A long sequence or quality as the repr shows it: its first 30 and last
// 10 characters and its length; a short one as its repr. New reference.
static PyObject *shownfield(PyObject *text)
{
    const Py_ssize_t length = PyUnicode_GET_LENGTH(text);
    if (length <= 60)
        return PyObject_Repr(text);
    PyObject *head = PyUnicode_Substring(text, 0, 30);
    PyObject *tail = PyUnicode_Substring(text, length - 10, length);
    PyObject *shown = head != nullptr && tail != nullptr ? PyUnicode_FromFormat("%U...%U", head, tail) : nullptr;
    PyObject *made = shown != nullptr ? PyUnicode_FromFormat("%R (length %zd)", shown, length) : nullptr;
    Py_XDECREF(head);
    Py_XDECREF(tail);
    Py_XDECREF(shown);
    return made;
}

// Entry(id='...', title='...', seq='...', type='P1'), and qual='...' where
// the entry has one; a sequence or quality of more than 60 characters shows
// its first 30 and last 10 and its length.
static PyObject *entryrepr(PyObject *self)
{
    const entryobject *entry = reinterpret_cast<entryobject *>(self);
    const char *name = _PyType_Name(Py_TYPE(self));
    PyObject *seq = shownfield(entry->seq);
    if (seq == nullptr)
        return nullptr;
    PyObject *text;
    if (entry->qual == Py_None) {
        text = PyUnicode_FromFormat("%s(id=%R, title=%R, seq=%U, type=%R)", name, entry->id, entry->title, seq,
                                    entry->type);
    } else {
        PyObject *qual = shownfield(entry->qual);
        text = qual != nullptr ? PyUnicode_FromFormat("%s(id=%R, title=%R, seq=%U, type=%R, qual=%U)", name, entry->id,
                                                      entry->title, seq, entry->type, qual)
                               : nullptr;
        Py_XDECREF(qual);
    }
    Py_DECREF(seq);
    return text;
}

static PyObject *entryreduce(PyObject *self, PyObject *)
{
    const entryobject *entry = reinterpret_cast<entryobject *>(self);
    return Py_BuildValue("O(OOOOO)", reinterpret_cast<PyObject *>(Py_TYPE(self)), entry->id, entry->title, entry->seq,
                         entry->type, entry->qual);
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

// The quality as Biopython's letter annotation "phred_quality": a list of
// int, each character's code less Sanger's offset 33. New reference.
static PyObject *phredscores(PyObject *qual)
{
    const Py_ssize_t n = PyUnicode_GET_LENGTH(qual);
    PyObject *scores = PyList_New(n);
    for (Py_ssize_t i = 0; scores != nullptr && i < n; ++i) {
        PyObject *score = PyLong_FromLong(static_cast<long>(PyUnicode_READ_CHAR(qual, i)) - 33);
        if (score == nullptr)
            Py_CLEAR(scores);
        else
            PyList_SET_ITEM(scores, i, score);
    }
    return scores;
}

// The quality of Biopython's "phred_quality" scores: each score (0 to 93)
// as the character of code score + 33. New reference, or null with
// ValueError or TypeError set.
static PyObject *qualityofscores(PyObject *scores)
{
    PyObject *sequence = PySequence_Fast(scores, "the record's phred_quality must be a sequence of int");
    if (sequence == nullptr)
        return nullptr;
    const Py_ssize_t n = PySequence_Fast_GET_SIZE(sequence);
    PyObject *qual = PyUnicode_New(n, 127);
    for (Py_ssize_t i = 0; qual != nullptr && i < n; ++i) {
        const long score = PyLong_AsLong(PySequence_Fast_GET_ITEM(sequence, i));
        if (score < 0 || score > 93) {
            if (!PyErr_Occurred() || PyErr_ExceptionMatches(PyExc_OverflowError)) {
                PyErr_Clear();
                PyErr_Format(PyExc_ValueError, "phred_quality score %zd is %ld: only 0 to 93 have a FASTQ character",
                             i, score);
            }
            Py_CLEAR(qual);
            break;
        }
        PyUnicode_WRITE(PyUnicode_1BYTE_KIND, PyUnicode_DATA(qual), i, static_cast<Py_UCS4>(score + 33));
    }
    Py_DECREF(sequence);
    return qual;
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
    if (named != nullptr && entry->qual != Py_None) {
        PyObject *scores = phredscores(entry->qual);
        PyObject *letters = scores != nullptr ? Py_BuildValue("{sO}", "phred_quality", scores) : nullptr;
        if (letters == nullptr || PyDict_SetItemString(named, "letter_annotations", letters) != 0)
            Py_CLEAR(named);
        Py_XDECREF(letters);
        Py_XDECREF(scores);
    }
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

// The quality of a record: its letter annotation "phred_quality" where
// it has one, else None. New reference, or null with an exception set.
static PyObject *qualityof(PyObject *record)
{
    PyObject *letters = PyObject_GetAttrString(record, "letter_annotations");
    if (letters == nullptr) {
        PyErr_Clear();
        return Py_NewRef(Py_None);
    }
    PyObject *scores = PyMapping_Check(letters) ? PyMapping_GetItemString(letters, "phred_quality") : nullptr;
    Py_DECREF(letters);
    if (scores == nullptr) {
        PyErr_Clear();
        return Py_NewRef(Py_None);
    }
    PyObject *qual = qualityofscores(scores);
    Py_DECREF(scores);
    return qual;
}

static PyObject *fromsequencerecord(PyObject *cls, PyObject *record)
{
    PyObject *id = textattribute(record, "id");
    PyObject *description = id != nullptr ? textattribute(record, "description") : nullptr;
    PyObject *title = description != nullptr ? titleof(id, description) : nullptr;
    PyObject *recordseq = title != nullptr ? PyObject_GetAttrString(record, "seq") : nullptr;
    PyObject *seq = recordseq != nullptr ? PyObject_Str(recordseq) : nullptr;
    PyObject *type = seq != nullptr ? typecodeof(record) : nullptr;
    PyObject *qual = type != nullptr ? qualityof(record) : nullptr;
    PyObject *entry = qual != nullptr ? PyObject_CallFunctionObjArgs(cls, id, title, seq, type, qual, nullptr) : nullptr;
    Py_XDECREF(qual);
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
               "nucleic acid, annotations[\"topology\"] from the type code; a FASTQ entry's qual as "
               "letter_annotations[\"phred_quality\"] (each character's code less 33). Needs Biopython "
               "(ImportError otherwise).")},
    {"from_seqrecord", fromsequencerecord, METH_O | METH_CLASS,
     PyDoc_STR("from_seqrecord($type, record, /)\n--\n\n"
               "An Entry from a Biopython SeqRecord: id from record.id, title from record.description less the "
               "id and the blank at its front (as to_seqrecord and Biopython's FASTA reader make it) and less "
               "Biopython's \"<unknown description>\", seq from str(record.seq), type from "
               "record.annotations[\"PIR-type\"] where it is a str, else from annotations[\"molecule_type\"] "
               "(any RNA, mRNA included: \"RL\", or \"RC\" where annotations[\"topology\"] is \"circular\"; "
               "DNA: \"DL\" or \"DC\"), else \"P1\"; qual from letter_annotations[\"phred_quality\"] (each "
               "score 0 to 93 plus 33), else None.")},
    {"__reduce__", entryreduce, METH_NOARGS, PyDoc_STR("Pickling: an Entry is made again from its four attributes.")},
    {nullptr, nullptr, 0, nullptr},
};

PyTypeObject *entrytype = nullptr;

bool readyentrytype()
{
    static PyType_Slot slots[] = {
        {Py_tp_doc, const_cast<char *>(
             "Entry(id, title, seq, type='P1', qual=None)\n--\n\n"
             "A sequence entry: four str attributes, id, title, seq and type (the two-character PIR type code), "
             "and qual, the quality of a FASTQ read (a str of one character for each of seq), None for the other "
             "formats.\n\n"
             "pirclean.read() yields them and pirclean.write() writes them. len(entry) is the length of seq; an "
             "Entry is true even when seq is empty. Entries compare equal when all five attributes are, and have "
             "no order (< and the like raise TypeError); an Entry is not hashable (its attributes may change). "
             "Any byte of an identifier or "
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
        {Py_tp_getattro, reinterpret_cast<void *>(entrygetattr)},
        {Py_tp_methods, entrymethods},
        {0, nullptr},
    };
    static PyType_Spec shape = {"pirclean.Entry", sizeof(entryobject), 0,
                               Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE | Py_TPFLAGS_IMMUTABLETYPE, slots};
    if (entrytype != nullptr)
        return true;
    for (int i = 0; i < 5; ++i)
        if (interned[i] == nullptr && (interned[i] = PyUnicode_InternFromString(fieldnames[i])) == nullptr)
            return false;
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
