// The GenBank reader over any bytes.
// - The program's loop (filterreader) with the GenBank rules writes, with
//   --keep-type, exactly what a plain model of those rules gives, line by
//   line: entries, messages, counts and status, keeping letters or letters
//   and gap marks, with the limits taken from the input's last bytes.
// - The same bytes given by a callback in pieces of 1 to 16 bytes give the
//   same output and messages.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "filter/filter.h"
#include "seqio/read/reader.h"
#include "seqio/seqio.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/lines_model.h"
#include "tests/support/pieces.h"

namespace {

// What one run takes from the fuzzer's last bytes: the kept set and three limits, each QV_NOLIMIT
// or a number from 1 up. The same settings go to both the model and the program's loop.
struct settings {
    keepset keep;
    size_t maxid, maxtitle, maxlength;
};

// What one run gives, compared field by field between the model and the program; the counts stand
// for the matching fields of filtercounts.
struct outcome {
    std::string output;
    std::string messages; // "KIND TEXT" lines
    int status = 0;
    long entries = 0, residues = 0, dropped = 0, truncated = 0, lost = 0;
};

// Bytes that begin a continuation line: a line whose first byte is one of these is never read as a
// keyword line.
bool blankortab(int c)
{
    return c == ' ' || c == '\t';
}

// White space as the model takes it: blank and the bytes 9 to 13 (tab, LF, VT, FF, CR).
bool white(int c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool letter(int c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool startswith(const std::string &text, const std::string &head)
{
    return text.compare(0, head.size(), head) == 0;
}

// The line starts with word, and the word ends at the line's end or at a blank or tab: "LOCUS\tX"
// and "LOCUS" match, "LOCUSX" does not.
bool keyword(const std::string &line, const std::string &word)
{
    return startswith(line, word) && (line.size() == word.size() || blankortab(line[word.size()]));
}

std::string lower(std::string text)
{
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The words of a line from offset from: runs of bytes other than white
// space and NUL.
std::vector<std::string> words(const std::string &line, size_t from)
{
    std::vector<std::string> found;
    std::string word;
    // The loop runs one past the end, so that a word reaching the line's end is still added;
    // words("LOCUS  AB1 100 bp", 5) gives AB1, 100 and bp.
    for (size_t i = from; i <= line.size(); ++i) {
        if (i == line.size() || white(static_cast<unsigned char>(line[i])) || line[i] == '\0') {
            if (!word.empty())
                found.push_back(word);
            word.clear();
        } else {
            word += line[i];
        }
    }
    return found;
}

// The entry's type from the LOCUS line's words, compared without case: an "aa" word gives P1 and
// wins over the rest. Otherwise a "bp" word, or a word holding "rna" or "dna", gives R (when any
// word holds "rna") or else D, followed by C for "circular" or else L. "LOCUS X 100 bp mRNA" gives
// RL; a line with none of these gives "".
std::string moleculetype(const std::string &locus)
{
    const std::vector<std::string> w = words(locus, 5);
    bool protein = false, bases = false, rna = false, dna = false, circular = false;
    // Starts at 1 to pass over the first word, the identifier.
    for (size_t i = 1; i < w.size(); ++i) {
        const std::string l = lower(w[i]);
        if (l == "aa")
            protein = true;
        else if (l == "bp")
            bases = true;
        else if (l == "circular")
            circular = true;
        else if (l.find("rna") != std::string::npos)
            rna = true;
        else if (l.find("dna") != std::string::npos)
            dna = true;
    }
    if (protein)
        return "P1";
    if (bases || rna || dna)
        return std::string(rna ? "R" : "D") + (circular ? "C" : "L");
    return ""; // none named
}

// Whether text holds "Fragment" or "Fragments" as a whole run of letters and digits, with case:
// "(Fragment)" does, "Fragmented" and "fragment" do not. The loop runs one past the end so that a
// word at the end is checked.
bool fragment(const std::string &text)
{
    std::string word;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && (letter(static_cast<unsigned char>(text[i])) || (text[i] >= '0' && text[i] <= '9'))) {
            word += text[i];
            continue;
        }
        if (word == "Fragment" || word == "Fragments")
            return true;
        word.clear();
    }
    return false;
}

// A line as the reader sees it: its first byte as it stands in the input
// (the line feed for an empty line), its text without the line feed and a
// CR right before it, and whether a line feed ended it.
struct line {
    int first;
    std::string text;
    bool linefeed;
    size_t at; // where it begins in the input
};

// Splits the input at line feeds; a last piece without one is a line whose linefeed is false. Only
// a CR right before a line feed is removed: "A\r\nB" gives "A" (ended) and "B" (not ended). Empty
// input gives no lines.
std::vector<line> lines(const std::string &in)
{
    std::vector<line> all;
    for (size_t at = 0; at < in.size();) {
        const size_t linefeed = in.find('\n', at);
        line l;
        l.at = at;
        // Read before the CR is removed, so an empty line's first byte is its line feed, or the CR
        // before it.
        l.first = static_cast<unsigned char>(in[at]);
        l.linefeed = linefeed != std::string::npos;
        l.text = in.substr(at, (l.linefeed ? linefeed : in.size()) - at);
        if (l.linefeed && !l.text.empty() && l.text.back() == '\r')
            l.text.pop_back();
        all.push_back(l);
        at = l.linefeed ? linefeed + 1 : in.size();
    }
    return all;
}

// The GenBank rules written plainly: find a LOCUS line, take the identifier, title and type from
// the lines up to ORIGIN, pack the sequence lines up to "//", and write each entry as ">TYPE;ID",
// the title, and the body with "*". Records without a LOCUS line, records cut short, and lines
// that are not records each add one message and one to lost.
outcome model(const std::string &in, const settings &s)
{
    outcome o;
    const std::vector<line> all = lines(in);
    size_t i = 0;
    auto say = [&](QVmessagekind kind, const std::string &text) {
        o.messages += std::to_string(kind) + " " + text + "\n";
    };
    auto kept = [&](int c) { return letter(c) || (s.keep == KEEP_GAPS && (c == '-' || c == '.' || c == '/')); };
    // The identifier keeps maxid - 1 bytes: a maxid of 5 keeps 4. The limit helper never gives 0,
    // so this does not wrap.
    const size_t idroom = s.maxid == QV_NOLIMIT ? QV_NOLIMIT : s.maxid - 1;
    long ordinal = 0; // entries given out or lost
    std::string lastid;
    bool lastnamed = false; // the last entry given out or lost had an identifier
    // A record that had keyword lines but no LOCUS line: one MALFORMED message naming its
    // identifier if one was found, counted as lost. It becomes the entry that later skipped-line
    // messages name.
    auto tellorphan = [&](const std::string &id, bool named) {
        say(QV_MALFORMED, named ? "Entry without a LOCUS line: " + id.substr(0, idroom) : "Entry without a LOCUS line");
        o.lost += 1;
        ordinal += 1;
        if (named)
            lastid = id.substr(0, idroom);
        lastnamed = named;
    };
    // Lines between records that are not allowed there: told once, from
    // the first to the last, naming the entry before them.
    size_t foreignfirst = 0, foreignlast = 0;
    // Indices are kept one higher, so that 0 means none is noted. Only the first and last count:
    // lines noted at indices 2 and 6 are told as 5 lines, blank ones between them included.
    auto foreign = [&](size_t index) {
        foreignfirst = foreignfirst == 0 ? index + 1 : foreignfirst;
        foreignlast = index + 1;
    };
    // One SKIPPED_LINES message for the noted span, counted as lost. It names the last entry by
    // identifier, by number when that entry had none, or says "before the first entry" when no
    // entry came yet.
    auto tellforeign = [&] {
        if (foreignfirst == 0)
            return;
        const size_t count = foreignlast - foreignfirst + 1;
        const std::string what = count == 1 ? std::string("1 line that is not a GenBank record")
                                            : std::to_string(count) + " lines that are not GenBank records";
        say(QV_SKIPPED_LINES, what + (ordinal == 0  ? " skipped before the first entry"
                                      : lastnamed ? " skipped after entry " + lastid
                                                  : " skipped after entry number " + std::to_string(ordinal)));
        o.lost += 1;
        foreignfirst = foreignlast = 0;
    };
    // Before the first record: whether a line marks another format's
    // record, as recognition tells.
    auto marksother = [&](const line &l) {
        // Asks linemarks about the input from this line to the end. A line counts as foreign here
        // only if it marks a format that is neither GenBank nor left to recognition.
        QVsource *rest = QVsourcememory(in.data() + l.at, in.size() - l.at, "rest");
        const entryformat marked = linemarks(rest);
        QVsourceclose(rest, nullptr);
        return marked != AUTO_ENTRIES && marked != GENBANK_ENTRIES;
    };
    auto nonblank = [](const line &l) {
        return std::any_of(l.text.begin(), l.text.end(), [](char c) { return !white(static_cast<unsigned char>(c)); });
    };
    // False until the first LOCUS line or record without one. Until then, only lines that mark
    // another format are foreign; after it, any line outside a record that is not blank is.
    bool begun = false;
    // The identifier of the rank given, from a keyword line's first word.
    auto takeid = [](std::string &id, int &rank, const std::string &text, size_t from, int r) {
        const std::vector<std::string> w = words(text, from);
        // A lower rank never replaces a higher one (LOCUS 1, ACCESSION 2, VERSION 3), and an equal
        // rank replaces: VERSION then ACCESSION keeps VERSION's word, while two ACCESSION lines
        // keep the later one.
        if (w.empty() || r < rank)
            return;
        rank = r;
        id = w[0];
    };
    // Set when the previous entry ended at a LOCUS line that was already read and stored in locus,
    // so the next pass skips the search.
    bool havelocus = false;
    std::string locus;
    for (;;) {
        if (!havelocus) {
            std::string id;
            int rank = 0;
            bool inrecord = false, found = false;
            while (i < all.size()) {
                const line &l = all[i++];
                const bool marked = !begun && !blankortab(l.first) && marksother(l);
                // The 0 test is needed because strchr finds the string's terminating NUL. Lines
                // that begin with any byte other than L, /, A, V, D or O are never keyword lines.
                if (!strchr("L/AVDO", l.first) || l.first == 0) {
                    if (!inrecord && (begun ? nonblank(l) : marked))
                        foreign(i - 1);
                    continue;
                }
                const std::string &t = l.text;
                if (keyword(t, "LOCUS")) {
                    if (inrecord) {
                        // Lines noted before this record are dropped without a message once it is
                        // told.
                        tellorphan(id, rank > 0);
                        foreignfirst = foreignlast = 0;
                        begun = true;
                    }
                    tellforeign();
                    locus = t;
                    found = true;
                    break;
                }
                // "//" ends a record without a LOCUS line even when no keyword line came before
                // it, so a lone "//" is also told as an entry without a LOCUS line.
                if (startswith(t, "//")) {
                    tellorphan(id, rank > 0);
                    foreignfirst = foreignlast = 0;
                    begun = true;
                    id.clear();
                    rank = 0;
                    inrecord = false;
                    continue;
                }
                const bool accession = keyword(t, "ACCESSION"), version = keyword(t, "VERSION");
                if (accession || version || keyword(t, "DEFINITION") || keyword(t, "ORIGIN"))
                    inrecord = true;
                else if ((begun || marked) && !inrecord)
                    foreign(i - 1);
                if (accession || version)
                    takeid(id, rank, t, version ? 7 : 9, version ? 3 : 2);
            }
            // At the end of input, an open record is told as lost. Otherwise, noted lines are told
            // only if some entry came before them.
            if (!found) {
                if (inrecord) {
                    tellorphan(id, rank > 0);
                    foreignfirst = foreignlast = 0;
                } else if (ordinal > 0) {
                    tellforeign();
                }
                break;
            }
        }
        begun = true;
        havelocus = false;
        // The LOCUS line's first word gives the identifier at the lowest rank, so a later
        // ACCESSION or VERSION line replaces it.
        std::string id, title, type = moleculetype(locus);
        int rank = 0;
        bool isfragment = false;
        takeid(id, rank, locus, 5, 1);
        auto shownid = [&] { return id.substr(0, idroom); };
        // The length the LOCUS line declares: the number before "bp" or
        // "aa".
        bool declared = false;
        size_t declaredlength = 0;
        {
            const std::vector<std::string> w = words(locus, 5);
            // The first word, from the third on, that is "bp" or "aa" after a word of digits only:
            // for AB1, 100, bp this gives 100. A number too big for size_t stops the search with
            // no length declared.
            for (size_t k = 2; k < w.size() && !declared; ++k) {
                const std::string unit = lower(w[k]);
                const std::string &number = w[k - 1];
                if ((unit != "bp" && unit != "aa") ||
                    !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
                    continue;
                size_t value = 0;
                bool fits = true;
                for (char c : number) {
                    if (value > (SIZE_MAX - 9) / 10) {
                        fits = false;
                        break;
                    }
                    value = value * 10 + static_cast<size_t>(c - '0');
                }
                if (!fits)
                    break;
                declared = true;
                declaredlength = value;
            }
        }
        // Trims blanks and tabs, then appends the piece after one blank; empty pieces add nothing.
        // Each piece is checked for the Fragment word on its own.
        auto taketitle = [&](const std::string &t, size_t from) {
            size_t a = std::min(from, t.size()), b = t.size();
            while (a < b && blankortab(t[a]))
                ++a;
            while (b > a && blankortab(t[b - 1]))
                --b;
            if (a == b)
                return;
            isfragment = isfragment || fragment(t.substr(a, b - a));
            title += (title.empty() ? "" : " ") + t.substr(a, b - a);
        };
        // How the entry ended: READ at "//" after ORIGIN, TAIL at another line inside the sequence
        // that starts with a letter or "/", LOST at "//" before ORIGIN, NEXT at a LOCUS line, and
        // ENDED at the end of input or at an ORIGIN or sequence line without a line feed.
        enum { READ, TAIL, LOST, NEXT, ENDED } end = ENDED;
        size_t tailline = 0; // TAIL: the line that ended the sequence
        std::string body;
        bool full = false, cut = false;
        long dropped = 0;
        // Skips the leading blanks, tabs and digits (the position numbers), then keeps bytes up to
        // maxlength. Once the body is full, the next byte that would be kept sets cut and stops
        // packing. With maxlength 3, "  1 acgt" keeps "acg" and cut is set at "t". Later digits
        // and other bytes that are not kept and not white are counted as dropped.
        auto pack = [&](const std::string &t) {
            size_t a = 0;
            while (a < t.size() && (blankortab(t[a]) || (t[a] >= '0' && t[a] <= '9')))
                ++a;
            for (; a < t.size() && !cut; ++a) {
                const int c = static_cast<unsigned char>(t[a]);
                if (!full && body.size() == s.maxlength)
                    full = true;
                if (full)
                    cut = kept(c);
                else if (kept(c))
                    body += t[a];
                else if (!white(c))
                    ++dropped;
            }
        };
        // True right after a DEFINITION line, so that the lines after it that start with a blank
        // or tab add to the title. Such lines are skipped anywhere else.
        bool definition = false;
        while (i < all.size()) {
            const line &l = all[i];
            const int c = l.first;
            if (blankortab(c) && !definition) {
                ++i;
                continue;
            }
            if (!blankortab(c) && (!strchr("L/AVDO", c) || c == 0)) {
                definition = false;
                ++i;
                continue;
            }
            ++i;
            const std::string &t = l.text;
            if (blankortab(c)) {
                taketitle(t, 0);
                continue;
            }
            definition = keyword(t, "DEFINITION");
            if (definition) {
                taketitle(t, 10);
            } else if (keyword(t, "ACCESSION")) {
                takeid(id, rank, t, 9, 2);
            } else if (keyword(t, "VERSION")) {
                takeid(id, rank, t, 7, 3);
            } else if (keyword(t, "ORIGIN")) {
                // An ORIGIN line without a line feed is the input's last line, and end stays
                // ENDED.
                if (!l.linefeed)
                    break;
                // Only a title read before ORIGIN can turn a protein into F1.
                if (isfragment && type == "P1")
                    type = "F1";
                while (i < all.size()) {
                    const line &sl = all[i++];
                    if (sl.first == '/' || letter(sl.first)) {
                        if (startswith(sl.text, "//")) {
                            end = READ;
                            break;
                        }
                        if (keyword(sl.text, "LOCUS")) {
                            end = NEXT;
                            locus = sl.text;
                            break;
                        }
                        end = TAIL;
                        tailline = i - 1;
                        break;
                    }
                    // A last sequence line without a line feed is not packed, and the entry ends
                    // as ENDED.
                    if (!sl.linefeed)
                        break;
                    pack(sl.text);
                }
                break;
            } else if (keyword(t, "LOCUS")) {
                end = NEXT;
                locus = t;
                break;
            } else if (startswith(t, "//")) {
                end = LOST;
                break;
            }
        }
        if (end == LOST) {
            say(QV_MALFORMED, "Entry without a sequence (no ORIGIN line): " + shownid());
            o.lost += 1;
            ordinal += 1;
            lastid = shownid();
            lastnamed = true;
            continue;
        }
        if (end == NEXT) {
            say(QV_MALFORMED, "Entry cut off by the next LOCUS line: " + shownid());
            o.lost += 1;
            ordinal += 1;
            lastid = shownid();
            lastnamed = true;
            havelocus = true;
            continue;
        }
        if (end == ENDED) {
            say(QV_ENTRY_CUTOFF, "Entry cut off by the end of input: " + shownid());
            o.lost += 1;
            break;
        }
        // Judged before cutting. The title is cut to maxtitle before its NULs are dropped, so the
        // NULs count toward the limit.
        const bool idcut = id.size() > idroom, titlecut = title.size() > s.maxtitle;
        id = shownid();
        title = title.substr(0, std::min(s.maxtitle, title.size()));
        // A NUL of the title is dropped (and counted as a stray byte).
        size_t nuls = 0;
        title = dropnuls(title, &nuls);
        if (idcut)
            say(QV_ID_CUT, "Identifier truncated: " + id);
        if (titlecut)
            say(QV_TITLE_CUT, "Title truncated: " + id);
        // A length that differs from the declared one is told only when the body was not cut.
        if (cut)
            say(QV_BODY_CUT, "Sequence Truncated to: " + std::to_string(s.maxlength + 2));
        else if (declared && body.size() != declaredlength)
            say(QV_LENGTH_DIFFERS, "Sequence length " + std::to_string(body.size()) +
                                       " differs from the " + std::to_string(declaredlength) + " declared: " + id);
        // An entry with no type named is written as P1.
        o.output += ">" + (type.empty() ? "P1" : type) + ";" + id + "\n" + title + "\n" +
                    body + "*\n";
        o.entries += 1;
        o.residues += static_cast<long>(body.size());
        o.dropped += dropped;
        // Adds at most one per entry, however many of its parts were cut.
        o.truncated += idcut || titlecut || cut;
        ordinal += 1;
        lastid = id;
        lastnamed = true;
        // The line that ended the sequence and any later line that is not blank, the "//"
        // included, are told as one span naming this entry.
        if (end == TAIL) {
            // The lines from the one that ended the sequence up to the
            // record's "//", the next LOCUS line or the end of input.
            foreign(tailline);
            while (i < all.size()) {
                const line &tl = all[i];
                if (blankortab(tl.first) || tl.first == '\n' || tl.first == '\r') {
                    if (nonblank(tl))
                        foreign(i);
                    ++i;
                    continue;
                }
                if (startswith(tl.text, "//")) {
                    foreign(i);
                    ++i;
                    break;
                }
                if (keyword(tl.text, "LOCUS")) {
                    locus = tl.text;
                    havelocus = true;
                    ++i;
                    break;
                }
                foreign(i);
                ++i;
            }
            tellforeign();
        }
    }
    // Input shorter than QV_LOOKAHEAD and made only of white space gives no message and status 0.
    bool blank = in.size() < QV_LOOKAHEAD;
    for (char c : in)
        blank = blank && white(static_cast<unsigned char>(c));
    if (o.entries == 0 && o.lost == 0 && !blank)
        say(QV_NO_ENTRIES, "no sequence entries found");
    // Status 1 when anything was lost, or when input that is not blank gave no entry.
    o.status = o.lost > 0 || (o.entries == 0 && !blank) ? 1 : 0;
    return o;
}

// Stores the reader's messages in the same "KIND TEXT" form that the model writes.
void keepmessage(void *context, const QVmessage *message)
{
    *static_cast<std::string *>(context) += std::to_string(message->kind) + " " + message->text + "\n";
}

// Accepts every byte written to the output sink.
bool keepoutput(void *context, const char *bytes, size_t n, int *)
{
    static_cast<std::string *>(context)->append(bytes, n);
    return true;
}

// The program's loop over source, as the settings say.
outcome run(QVsource *source, const settings &s)
{
    FUZZ_CHECK(source != nullptr);
    outcome o;
    QVreader reader;
    // The limits are always set here, QV_NOLIMIT included. The source is closed at the end, so
    // each call needs a new one.
    QVreaderinit(&reader, source, GENBANK_ENTRIES, s.keep);
    reader.maxid = s.maxid;
    reader.maxtitle = s.maxtitle;
    reader.maxlength = s.maxlength;
    reader.sink = keepmessage;
    reader.sinkcontext = &o.messages;
    QVsink sink;
    QVsinkfunction(&sink, keepoutput, &o.output);
    filteroptions options = {};
    options.from = GENBANK_ENTRIES;
    options.keep = s.keep;
    options.write.width = -1;
    // Type prefixes written and no line width set, to match the model's output.
    options.write.keeptype = true;
    filtercounts counts = {};
    o.status = filterreader(&reader, &sink, &options, &counts);
    o.entries = counts.entries;
    o.residues = counts.residues;
    o.dropped = counts.dropped;
    o.truncated = counts.truncated;
    o.lost = counts.lost;
    QVreaderclose(&reader, nullptr);
    QVsourceclose(source, nullptr);
    return o;
}

// A limit from the fuzzer's bytes: 0 is none.
size_t limit(fuzzbytes &bytes, int highest)
{
    const int n = take_number(bytes, 0, highest);
    return n == 0 ? QV_NOLIMIT : static_cast<size_t>(n);
}

} // namespace

// Each setting is taken from the end of the bytes in this order; take_number takes one byte for a
// range up to 256 and two beyond. So the last byte picks keep, the one before it maxid, the next
// two maxtitle, the next two maxlength, and one more the step.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzbytes bytes = {data, size};
    settings s;
    s.keep = take_number(bytes, 0, 1) == 0 ? KEEP_LETTERS : KEEP_GAPS;
    s.maxid = limit(bytes, 40);
    s.maxtitle = limit(bytes, 300);
    s.maxlength = limit(bytes, 9000);
    const size_t step = static_cast<size_t>(take_number(bytes, 1, 16));
    const std::string input = withoutbyteordermarks(take_rest(bytes));
    linesmodel::check(input, GENBANK_ENTRIES, s.keep);

    // Input of CR line ends is read as if they were line feeds.
    const outcome expected = model(crlines(input), s);
    // The program reads the raw input, while the model above read it with CR line ends turned into
    // line feeds.
    const outcome got = run(QVsourcememory(input.data(), input.size(), "fuzz"), s);
    FUZZ_CHECK(got.output == expected.output);
    // Less the count of stray bytes (which names the source), held to its
    // rule by the filter and FASTA targets and the unit tests.
    FUZZ_CHECK(withoutstray(got.messages) == expected.messages);
    FUZZ_CHECK(got.status == expected.status);
    FUZZ_CHECK(got.entries == expected.entries && got.residues == expected.residues);
    FUZZ_CHECK(got.dropped == expected.dropped && got.truncated == expected.truncated && got.lost == expected.lost);

    // The same input given in pieces of step bytes must give the same output, messages and status
    // as the run over memory.
    Pieces given = {&input, step};
    const outcome inpieces = run(QVsourcecallback(givepieces, &given, "pieces"), s);
    FUZZ_CHECK(inpieces.output == got.output && withoutstray(inpieces.messages) == withoutstray(got.messages) &&
               inpieces.status == got.status);
    return 0;
}
