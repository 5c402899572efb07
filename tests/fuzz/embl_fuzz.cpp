// The EMBL and UniProtKB readers over any bytes.
// - The entries (identifier, title, type code, residues, dropped count),
//   the messages and the count of lost entries are exactly what a plain
//   model of the flat-file rules gives, for letters and for letters with
//   gap marks, whatever pieces the bytes come in.
// - Under a length limit every entry is the same entry with its residues
//   cut to the limit, marked cut exactly when residues were lost.
// The last bytes choose the format, the keep set, the size of the pieces
// and the limit.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "seqio/seqio.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/lines_model.h"
#include "tests/support/entries.h"
#include "tests/support/pieces.h"

namespace {

// One entry as the reader hands it out and as the model builds it, compared field by field in
// same(). The dropped field counts bytes on sequence lines that were neither kept nor blank. The
// model never sets cut, so under no limit the reader's entries must come back uncut to match.
struct entry {
    std::string id, title, type, body;
    size_t dropped = 0;
    bool cut = false;
};

// The messages are one string that the message texts are appended to in order. The lost field
// counts each lost entry and each told run of skipped lines.
struct reading {
    std::vector<entry> entries;
    std::string messages;
    long lost = 0;
};

bool white(char c)
{
    // Blank means space or any byte from tab through carriage return (9 to 13), so form feed and
    // vertical tab count as well.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool letter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool digit(char c)
{
    return c >= '0' && c <= '9';
}

// The model: the input as lines, each record's lines looked at one by one.
class model {
public:
    model(const std::string &in, bool swiss, bool gaps) : swiss_(swiss), gaps_(gaps)
    {
        // Splits at line feeds only, and a final line feed gives no empty last line: "a\n\nb\n"
        // gives "a", "", "b". Carriage returns stay in the lines, and text() trims them off as
        // trailing blanks.
        for (size_t at = 0; at < in.size();) {
            const size_t linefeed = in.find('\n', at);
            const size_t end = linefeed == std::string::npos ? in.size() : linefeed;
            lines_.push_back(in.substr(at, end - at));
            at = end + 1;
        }
        // Empty input counts as blank, because all_of over no bytes is true, so it gets no message
        // at all.
        bool blank = std::all_of(in.begin(), in.end(), white);
        run();
        // The no-entries message comes only when nothing was given and nothing was lost. Garbage
        // lines with no ID line at all are not told as skipped lines, because run() tells them at
        // the end only once an entry has been seen.
        if (got_.entries.empty() && got_.lost == 0 && !blank)
            got_.messages += message(QV_NO_ENTRIES, "-", "no sequence entries found");
    }
    const reading &result() const { return got_; }

private:
    enum kind { ID, AC, SV, DE, SQ, END, SEQUENCE, OTHER };

    static kind kindof(const std::string &line)
    {
        // Empty lines and lines that begin with a blank are sequence lines. "//" is tested before
        // the third-byte rule, so "//x" still ends a record. A two-letter code counts only when
        // the line ends after it or a blank follows: "IDX" is OTHER, while a bare "ID" is ID.
        if (line.empty() || white(line[0]))
            return SEQUENCE;
        if (line.size() < 2)
            return OTHER;
        if (line[0] == '/' && line[1] == '/')
            return END;
        if (line.size() > 2 && !white(line[2]))
            return OTHER;
        const std::string code = line.substr(0, 2);
        const std::string codes[] = {"ID", "AC", "SV", "DE", "SQ"};
        const kind kinds[] = {ID, AC, SV, DE, SQ};
        for (size_t i = 0; i < 5; ++i)
            if (code == codes[i])
                return kinds[i];
        return OTHER;
    }

    static std::string text(const std::string &line)
    {
        // Drops the two-letter code, then leading spaces and tabs, then every trailing blank: "DE
        // Foo bar \r" gives "Foo bar".
        size_t start = std::min<size_t>(2, line.size());
        while (start < line.size() && (line[start] == ' ' || line[start] == '\t'))
            ++start;
        size_t end = line.size();
        while (end > start && white(line[end - 1]))
            --end;
        return line.substr(start, end - start);
    }

    static std::string word(const std::string &t)
    {
        size_t n = 0;
        // Stops at a space, tab or ';': "P12345; Q9;" gives "P12345".
        while (n < t.size() && t[n] != ' ' && t[n] != '\t' && t[n] != ';')
            ++n;
        return t.substr(0, n);
    }

    static bool endswith(const std::string &w, const std::string &mark)
    {
        return w.size() >= mark.size() && w.compare(w.size() - mark.size(), mark.size(), mark) == 0;
    }

    static bool fragment(const std::string &t)
    {
        // Matches "Fragment" or "Fragments" only as a whole word, bounded by non-alphanumerics or
        // the ends of the text. "(Fragment)" matches, while "Fragmented" and "xFragment" do not.
        // The search then resumes one byte on to try later occurrences.
        for (size_t at = t.find("Fragment"); at != std::string::npos; at = t.find("Fragment", at + 1)) {
            size_t after = at + 8;
            if (after < t.size() && t[after] == 's')
                ++after;
            const bool starts = at == 0 || !(letter(t[at - 1]) || digit(t[at - 1]));
            const bool ends = after == t.size() || !(letter(t[after]) || digit(t[after]));
            if (starts && ends)
                return true;
        }
        return false;
    }

    // The ID line's version, molecule and topology (EMBL).
    void idfields(const std::string &t)
    {
        // Only the fields after the first ';' are looked at, and with no ';' the entry is linear
        // DNA. Example: "X56734; SV 1; linear; mRNA; STD; PLN; 1859 BP." takes version "1" from "
        // SV 1", and 'R' from "mRNA". It stays linear.
        molecule_ = 0;
        circular_ = false;
        const size_t first = t.find(';');
        if (first == std::string::npos) {
            molecule_ = 'D';
            return;
        }
        std::string last;
        size_t at = first;
        while (at < t.size()) {
            size_t stop = t.find(';', at + 1);
            if (stop == std::string::npos)
                stop = t.size();
            std::string field = t.substr(at + 1, stop - at - 1);
            size_t q = 0;
            while (q < field.size() && (field[q] == ' ' || field[q] == '\t'))
                ++q;
            // The size test needs at least one byte after "SV " and a blank. A version once set is
            // never replaced by a later SV field.
            if (field.size() - q > 3 && field[q] == 'S' && field[q + 1] == 'V' &&
                (field[q + 2] == ' ' || field[q + 2] == '\t') && version_.empty()) {
                size_t v = q + 3;
                while (v < field.size() && (field[v] == ' ' || field[v] == '\t'))
                    ++v;
                version_ = word(field.substr(v));
                idversion_ = !version_.empty();
            }
            // Words split at blanks and tabs.
            std::string w;
            for (size_t i = q; i <= field.size(); ++i) {
                if (i == field.size() || field[i] == ' ' || field[i] == '\t') {
                    if (!w.empty()) {
                        if (w == "circular")
                            circular_ = true;
                        else if (molecule_ == 0 && endswith(w, "RNA"))
                            molecule_ = 'R';
                        else if (molecule_ == 0 && endswith(w, "DNA"))
                            molecule_ = 'D';
                        else if (molecule_ == 0 && w == "protein")
                            molecule_ = 'P';
                        last = w;
                    }
                    w.clear();
                } else {
                    w += field[i];
                }
            }
            at = stop;
        }
        // With no molecule word, the ID line's last word decides: "46 AA." gives protein, and
        // anything else gives DNA.
        if (molecule_ == 0)
            molecule_ = endswith(last, "AA.") || endswith(last, "AA") ? 'P' : 'D';
    }

    std::string identifier() const
    {
        // The accession wins over the name. EMBL adds ".version", while Swiss-Prot never does. A
        // bare name takes a version only if it came from the ID line. So with AC "X56734;" and SV
        // "X56734.1", EMBL gives "X56734.1", but with no AC line and only that SV line it gives
        // just the name.
        if (accession_.empty())
            return !swiss_ && idversion_ && !version_.empty() ? name_ + "." + version_ : name_;
        return !swiss_ && !version_.empty() ? accession_ + "." + version_ : accession_;
    }

    // The identifier as the reader makes it: a NUL in it is dropped (and
    // counted as a stray byte).
    std::string madeidentifier() const
    {
        size_t ignored = 0;
        return dropnuls(identifier(), &ignored);
    }

    void lose(QVmessagekind kind, const std::string &text)
    {
        // The identifier is both the message's subject and the tail of its text. The ordinal and
        // lastid_ advance as for a given entry, so later skipped lines are told as "after entry
        // <id>".
        const std::string id = madeidentifier();
        got_.messages += message(kind, id, text + id);
        got_.lost += 1;
        ordinal_ += 1;
        lastid_ = id;
    }

    // A length declared by a number before a word that begins with "BP"
    // or "AA" ("1859 BP.", "46 AA;"), unless one was.
    void declaredlength(const std::string &t)
    {
        // Words split at space, tab and ';'. A unit is "BP" or "AA", alone or followed by '.', and
        // the word before it must be all digits. The first such pair wins. Since declared_ is
        // reset only at the ID line, a length on the ID line outranks one on the SQ line. "SQ
        // SEQUENCE   46 AA;  5307 MW;" gives 46.
        std::vector<std::string> words;
        std::string w;
        for (size_t i = 0; i <= t.size(); ++i) {
            if (i == t.size() || t[i] == ' ' || t[i] == '\t' || t[i] == ';') {
                if (!w.empty())
                    words.push_back(w);
                w.clear();
            } else {
                w += t[i];
            }
        }
        for (size_t k = 1; k < words.size() && !declared_; ++k) {
            const std::string &unit = words[k], &number = words[k - 1];
            const bool isunit = unit.size() >= 2 && (unit.compare(0, 2, "BP") == 0 || unit.compare(0, 2, "AA") == 0) &&
                                (unit.size() == 2 || unit[2] == '.');
            if (!isunit || !std::all_of(number.begin(), number.end(), digit))
                continue;
            // A number too large for a size is none, and ends the look.
            unsigned long long value = 0;
            for (char c : number) {
                if (value > (SIZE_MAX - 9) / 10)
                    return;
                value = value * 10 + static_cast<unsigned long long>(c - '0');
            }
            declared_ = true;
            length_ = value;
        }
    }

    // Lines between records that are not blank: told once, from the first
    // to the last, naming the entry before them.
    void foreign(size_t line)
    {
        if (foreignfirst_ == 0)
            foreignfirst_ = line;
        foreignlast_ = line;
    }

    void tellforeign()
    {
        if (foreignfirst_ == 0)
            return;
        const size_t count = foreignlast_ - foreignfirst_ + 1;
        const std::string label = swiss_ ? "Swiss-Prot" : "EMBL";
        std::string text = count == 1 ? "1 line that is not " + std::string(swiss_ ? "a " : "an ") + label + " record"
                                      : std::to_string(count) + " lines that are not " + label + " records";
        text += ordinal_ == 0 ? " skipped before the first entry" : " skipped after entry " + lastid_;
        // The subject is "-" before any entry, else the last entry given or lost.
        got_.messages += message(QV_SKIPPED_LINES, ordinal_ == 0 ? "-" : lastid_, text);
        got_.lost += 1;
        foreignfirst_ = foreignlast_ = 0;
    }

    void run()
    {
        size_t i = 0;
        const size_t n = lines_.size();
        for (;;) {
            // Any line that is not blank before the next ID line is foreign, including AC, SQ,
            // "//" and sequence lines that lie outside a record.
            for (; i < n && kindof(lines_[i]) != ID; ++i)
                if (!std::all_of(lines_[i].begin(), lines_[i].end(), white))
                    foreign(i + 1);
            if (i == n) {
                if (ordinal_ > 0)
                    tellforeign();
                return;
            }
            // Pending foreign lines are told before the record that follows them, so they precede
            // its own messages.
            tellforeign();
        // The gotos land here with i on the new ID line. The foreign-line scan is skipped, so the
        // cut-off entry's lines are never counted as foreign.
        record:
            name_ = word(text(lines_[i]));
            accession_.clear();
            version_.clear();
            title_.clear();
            fragment_ = false;
            idversion_ = false;
            declared_ = false;
            // For Swiss-Prot the ID line gives only the name; the type comes from the DE fragment
            // test alone.
            if (!swiss_) {
                idfields(text(lines_[i]));
                declaredlength(text(lines_[i]));
            }
            ++i;
            bool body = false;
            // The header runs up to the SQ line. OTHER and sequence lines are passed over, and a
            // lone "." or "*" is no accession.
            while (!body) {
                if (i == n) {
                    lose(QV_ENTRY_CUTOFF, "Entry cut off by the end of input: ");
                    return;
                }
                const std::string &line = lines_[i];
                const std::string t = text(line);
                switch (kindof(line)) {
                case ID:
                    lose(QV_MALFORMED, "Entry cut off by the next ID line: ");
                    goto record;
                // i steps past the "//" here, because the jump to next skips the increment at the
                // loop's end.
                case END:
                    lose(QV_MALFORMED, "Entry without a sequence (no SQ line): ");
                    ++i;
                    goto next;
                case AC:
                    if (accession_.empty() && word(t) != "." && word(t) != "*")
                        accession_ = word(t);
                    break;
                case SV:
                    // Keeps what follows the last dot: "X56734.1" gives "1", and "7" gives "7". A
                    // version already taken from the ID line stays.
                    if (!swiss_ && version_.empty()) {
                        const std::string w = word(t);
                        const size_t dot = w.rfind('.');
                        version_ = dot == std::string::npos ? w : w.substr(dot + 1);
                    }
                    break;
                case DE:
                    // DE lines are joined with single spaces, and empty ones add nothing.
                    if (!t.empty())
                        title_ += (title_.empty() ? "" : " ") + t;
                    fragment_ = fragment_ || fragment(t);
                    break;
                case SQ:
                    declaredlength(t);
                    body = true;
                    break;
                default:
                    break;
                }
                ++i;
            }
            {
                entry e;
                e.id = madeidentifier();
                size_t ignored = 0;
                e.title = dropnuls(title_, &ignored);
                // Proteins are "P1", or "F1" when a DE line named a fragment. Nucleotides are R or
                // D followed by C (circular) or L (linear).
                if (swiss_ || molecule_ == 'P')
                    e.type = fragment_ ? "F1" : "P1";
                else
                    e.type = std::string(1, molecule_ == 'R' ? 'R' : 'D') + (circular_ ? "C" : "L");
                for (;;) {
                    if (i == n) {
                        lose(QV_ENTRY_CUTOFF, "Entry cut off by the end of input: ");
                        return;
                    }
                    const std::string &line = lines_[i];
                    const kind k = kindof(line);
                    if (k == END) {
                        ++i;
                        got_.entries.push_back(e);
                        ordinal_ += 1;
                        lastid_ = madeidentifier();
                        // The check compares the body kept, gap marks included, against the
                        // declared length. It yields a message but the entry is still given out.
                        if (declared_ && e.body.size() != length_)
                            got_.messages += message(QV_LENGTH_DIFFERS, lastid_,
                                                     "Sequence length " + std::to_string(e.body.size()) +
                                                         " differs from the " + std::to_string(length_) +
                                                         " declared: " + lastid_);
                        break;
                    }
                    if (k == SEQUENCE) {
                        // Trailing digits and blanks (the position numbers) are cut first, so "
                        // gatc ttga 60" keeps "gatcttga". Digits inside the line count as dropped,
                        // and "acgt12" loses its "12" without a count.
                        size_t use = line.size();
                        while (use > 0 && (white(line[use - 1]) || digit(line[use - 1])))
                            --use;
                        for (size_t c = 0; c < use; ++c) {
                            const char b = line[c];
                            if (letter(b) || (gaps_ && (b == '-' || b == '.' || b == '/')))
                                e.body += b;
                            else if (!white(b))
                                e.dropped += 1;
                        }
                        ++i;
                        continue;
                    }
                    if (k == ID) {
                        lose(QV_MALFORMED, "Entry cut off by the next ID line: ");
                        goto record;
                    }
                    // The entry is lost, then lines are skipped up to the next ID line (left for
                    // the outer scan) or past the next "//". The skipped lines are never told as
                    // foreign.
                    lose(QV_MALFORMED, "Entry with a line after SQ that is not a sequence line: ");
                    for (; i < n; ++i) {
                        const kind skipped = kindof(lines_[i]);
                        if (skipped == ID)
                            break;
                        if (skipped == END) {
                            ++i;
                            break;
                        }
                    }
                    break;
                }
            }
        next:;
        }
    }

    bool swiss_, gaps_;
    std::vector<std::string> lines_;
    reading got_;
    std::string name_, accession_, version_, title_;
    bool fragment_ = false, circular_ = false;
    bool idversion_ = false; // the version is the ID line's
    bool declared_ = false;
    unsigned long long length_ = 0;
    long ordinal_ = 0; // entries given out or lost
    std::string lastid_;
    size_t foreignfirst_ = 0, foreignlast_ = 0;
    char molecule_ = 0;
};

reading readall(const std::string &input, entryformat format, keepset keep, size_t step, size_t limit)
{
    // The source asks givepieces for the input at most step bytes at a time, so record lines can
    // arrive split across calls.
    Pieces given = {&input, step};
    QVsource *source = QVsourcecallback(givepieces, &given, "pieces");
    FUZZ_CHECK(source != nullptr);
    QVreader reader;
    QVreaderinit(&reader, source, format, keep);
    reader.maxlength = limit;
    reading got;
    reader.sink = keepmessages;
    reader.sinkcontext = &got.messages;
    entryview view;
    while (readentry(&reader, &view) > 0) {
        entry e;
        e.id.assign(view.id, view.idlength);
        e.title.assign(view.title, view.titlelength);
        e.type = view.type;
        e.body.assign(view.body, view.bodylength);
        e.dropped = view.dropped;
        e.cut = view.bodycut;
        // Each body must sit with a space just before it and a NUL just after it in the reader's
        // buffer.
        FUZZ_CHECK(view.body[-1] == ' ' && view.body[view.bodylength] == '\0');
        got.entries.push_back(e);
    }
    got.lost = reader.counts.lost;
    FUZZ_CHECK(!reader.failed);
    // The reader's own count must match what readentry handed out, and reading must not have
    // failed.
    FUZZ_CHECK(reader.counts.entries == static_cast<long>(got.entries.size()));
    // The reader is closed before the source it reads from.
    QVreaderclose(&reader, nullptr);
    QVsourceclose(source, nullptr);
    return got;
}

bool same(const entry &a, const entry &b)
{
    return a.id == b.id && a.title == b.title && a.type == b.type && a.body == b.body && a.dropped == b.dropped &&
           a.cut == b.cut;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzbytes bytes = {data, size};
    // The choices are taken in this order: format, keep set, piece size from 1 to 256, and limit
    // from 0 to 255. The remaining bytes, less byte-order marks, are the input.
    const bool swiss = take_number(bytes, 0, 1) == 1;
    const bool gaps = take_number(bytes, 0, 1) == 1;
    const size_t step = static_cast<size_t>(take_number(bytes, 1, 256));
    const size_t limit = static_cast<size_t>(take_number(bytes, 0, 255));
    const std::string input = withoutbyteordermarks(take_rest(bytes));
    const entryformat format = swiss ? SWISS_ENTRIES : EMBL_ENTRIES;
    const keepset keep = gaps ? KEEP_GAPS : KEEP_LETTERS;
    linesmodel::check(input, format, keep);

    // The reference read has no limit; both the model and the whole-input read are checked against
    // it.
    const reading got = readall(input, format, keep, step, QV_NOLIMIT);
    // The model holds for lines the source can hold in hand whole.
    if (input.size() < QV_LOOKAHEAD) {
        // Input of CR line ends is read as if they were line feeds.
        const reading expected = model(crlines(input), swiss, gaps).result();
        // Entries must match in number and in every field, including the cut flag, which must be
        // clear here.
        FUZZ_CHECK(got.entries.size() == expected.entries.size());
        for (size_t i = 0; i < got.entries.size(); ++i)
            FUZZ_CHECK(same(got.entries[i], expected.entries[i]));
        // Less the count of stray bytes, which the filter and FASTA targets
        // and the unit tests hold to its rule.
        FUZZ_CHECK(withoutstray(got.messages) == expected.messages);
        // Lost counts must agree as well; each lost entry and each told run of skipped lines adds
        // one.
        FUZZ_CHECK(got.lost == expected.lost);
    }
    // The same bytes whole give the same.
    const reading whole = readall(input, format, keep, input.size() + 1, QV_NOLIMIT);
    FUZZ_CHECK(whole.entries.size() == got.entries.size() && whole.messages == got.messages && whole.lost == got.lost);
    for (size_t i = 0; i < got.entries.size(); ++i)
        FUZZ_CHECK(same(whole.entries[i], got.entries[i]));

    // Under a limit: the same entries, cut where they were longer.
    const reading limited = readall(input, format, keep, step, limit);
    FUZZ_CHECK(limited.entries.size() == got.entries.size() && limited.lost == got.lost);
    for (size_t i = 0; i < got.entries.size(); ++i) {
        const entry &a = limited.entries[i], &b = got.entries[i];
        FUZZ_CHECK(a.id == b.id && a.title == b.title && a.type == b.type);
        FUZZ_CHECK(a.body == b.body.substr(0, limit));
        FUZZ_CHECK(a.cut == (b.body.size() > limit));
    }
    return 0;
}
