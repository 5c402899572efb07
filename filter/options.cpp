// pirclean's command line, read with getopt_long into what a run needs.
#include "filter/options.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <getopt.h>

#include "params/params.h"
#include "qvutil/version.h"
#include "seqio/seqio.h"

// The help text around the options whose values are format names, which
// are filled in from the format tables (see showhelp).
static const char usagehead[] =
    "Usage: pirclean [OPTION]... [FILE]...\n"
    "Write the sequence entries of each FILE (standard input when there is none,\n"
    "or for -) in PIR form: \">P1;\" and the identifier, the title line, and the\n"
    "letters of the body on one line closed by \"*\". The input's format is\n"
    "recognised by its content, compressed input (gzip, zstd, xz, bzip2) by its\n"
    "first bytes.\n"
    "\n";

static const char usagetail[] =
    "  -w, --width N        residues per output line, 0 for one line (default 0\n"
    "                       for PIR, 60 for FASTA)\n"
    "      --keep-gaps      keep the gap marks \"-\", \".\" and \"/\" in the bodies\n"
    "                       (\".\" of an alignment is written as \"-\")\n"
    "      --keep-type      keep the entry's two-letter type code (from \">XX;\"\n"
    "                       lines, or the molecule of a flat file; P1 otherwise)\n"
    "      --type CODE      write the two-letter type code CODE for every entry\n"
    "      --modeller       write MODELLER's \"sequence:ID:::::::0.00: 0.00\" as the\n"
    "                       title line, unless the title is a MODELLER line already\n"
    "      --quality CHAR   FASTQ output: the quality CHAR for every residue of an\n"
    "                       entry without qualities (FASTQ input keeps its own)\n"
    "  -o, --output FILE    write to FILE instead of standard output; FILE is\n"
    "                       written only when the run succeeds\n"
    "      --max-length N   cut each body after N residues (default: no limit)\n"
    "      --max-title N    cut each title line after N characters (default: no\n"
    "                       limit)\n"
    "      --max-id N       cut each identifier line after N characters, \">\"\n"
    "                       included (default: no limit; 19 --max-id, 499\n"
    "                       --max-title and 7998 --max-length were the old limits)\n"
    "  -p, --params FILE    read limits from a parameter file (MAX_SEQ_LEN,\n"
    "                       MAX_TITLE_LEN, MAX_ID_LEN); options given here win\n"
    "      --ids FILE       write only the entries whose identifier FILE lists (one\n"
    "                       a line; blank lines and lines starting with \"#\" skipped)\n"
    "      --exclude-ids FILE  write every entry but those whose identifier FILE\n"
    "                       lists\n"
    "      --ids-may-miss   exit with status 0 when a listed identifier was in no\n"
    "                       entry (it is still told)\n"
    "      --strict         exit with status 1 when any entry was cut or repaired\n"
    "  -s, --stats          write each input's format and a summary line to\n"
    "                       standard error at the end\n"
    "  -h, --help           show this help and exit\n"
    "  -V, --version        show the version and exit\n"
    "\n"
    "Exit status: 0 when every entry asked for was written; 1 when an entry was\n"
    "lost, an input could not be read or held no entry, or the output was not\n"
    "written (or, with --strict, an entry was cut or repaired; with --ids or\n"
    "--exclude-ids, a listed identifier was in no entry); 2 for a usage error.\n";

// Where an option's text begins, and how long a line of the help may be.
static const size_t help_indent = 23, help_width = 79;

// A text made piece by piece in a fixed buffer: the help's lists and
// lines are short (a piece that does not fit is left out, never overrun).
struct textpiece {
    char text[1024];
    size_t length;
};

static void append(textpiece *to, const char *text, size_t n)
{
    if (n > sizeof to->text - 1 - to->length)
        n = sizeof to->text - 1 - to->length;
    memcpy(to->text + to->length, text, n);
    to->length += n;
    to->text[to->length] = '\0';
}

static void append(textpiece *to, const char *text)
{
    append(to, text, strlen(text));
}

// Puts the names of count formats (name(i) for each) behind to as a
// sentence lists them: "a", "a or b", "a, b or c"; the first with note
// after it when there is one.
static void namelist(textpiece *to, int count, const char *(*name)(int), const char *note)
{
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            append(to, i + 1 == count ? " or " : ", ");
        append(to, name(i));
        if (i == 0 && note != nullptr)
            append(to, note);
    }
}

static const char *outputnamed(int i)
{
    return QVoutputname(static_cast<outputformat>(i));
}

// AUTO_ENTRIES first, then every format of the table.
static const char *inputnamed(int i)
{
    return QVformatname(static_cast<entryformat>(i == 0 ? AUTO_ENTRIES : i - 1));
}

// Writes an option's line of the help: its name, and its text filled into
// lines of at most help_width characters, each after help_indent blanks.
static void helpoption(const char *option, const char *text)
{
    size_t column = strlen(option);
    fputs(option, stdout);
    bool first = true;
    for (const char *at = text; *at != '\0';) {
        const size_t word = strcspn(at, " ");
        if (first && column < help_indent) {
            printf("%*s", static_cast<int>(help_indent - column), "");
            column = help_indent;
        } else if (column + 1 + word > help_width) {
            printf("\n%*s", static_cast<int>(help_indent), "");
            column = help_indent;
        } else {
            putchar(' ');
            ++column;
        }
        fwrite(at, 1, word, stdout);
        column += word;
        first = false;
        at += word;
        while (*at == ' ')
            ++at;
    }
    putchar('\n');
}

// Ends the run as a usage error: what was wrong, and where help is.
[[noreturn]] static void usageerror(const char *format, const char *what)
{
    fputs("pirclean: ", stderr);
    fprintf(stderr, format, what);
    fputs("\nTry 'pirclean --help' for more information.\n", stderr);
    exit(2);
}

// A number given on the command line: a whole number from least to most.
static int numbervalue(const char *option, const char *text, long least, long most)
{
    errno = 0;
    char *end = nullptr;
    long value = strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < least || value > most) {
        fprintf(stderr, "pirclean: invalid number for %s: '%s' (a whole number from %ld to %ld)\n", option, text,
                least, most);
        fputs("Try 'pirclean --help' for more information.\n", stderr);
        exit(2);
    }
    return static_cast<int>(value);
}

// A limit given on the command line: a whole number from 1 to most.
static int limitvalue(const char *option, const char *text, long most)
{
    return numbervalue(option, text, 1, most);
}

// An input format given on the command line.
static entryformat inputformat(const char *option, const char *text)
{
    entryformat format;
    if (QVformatnamed(text, &format))
        return format;
    fprintf(stderr, "pirclean: invalid format for %s: '%s' (one of: %s)\n", option, text, QVformatnames);
    fputs("Try 'pirclean --help' for more information.\n", stderr);
    exit(2);
}

// An output format given on the command line.
static outputformat writtenformat(const char *option, const char *text)
{
    outputformat format;
    if (QVoutputnamed(text, &format))
        return format;
    textpiece names = {};
    namelist(&names, OUTPUTFORMAT_COUNT, outputnamed, nullptr);
    fprintf(stderr, "pirclean: invalid format for %s: '%s' (%s)\n", option, text, names.text);
    fputs("Try 'pirclean --help' for more information.\n", stderr);
    exit(2);
}

// The characters a process-wide capacity keeps: the capacity less what it
// holds besides them (the NUL, and a body's leading blank), a capacity below
// 2 taken as 2 as the readers take it. At least 1: 0 would stand for the
// reader's default.
static size_t keptby(int capacity, int besides)
{
    const long kept = static_cast<long>(capacity < 2 ? 2 : capacity) - besides;
    return kept > 0 ? static_cast<size_t>(kept) : 0;
}

void parsecommandline(int argc, char **argv, commandline *line)
{
    enum {
        MAX_LENGTH = 256, MAX_TITLE, MAX_ID, STRICT, FROM, TO, KEEP_GAPS_OPTION, KEEP_TYPE, TYPE, MODELLER, IDS,
        EXCLUDE_IDS, IDS_MAY_MISS, QUALITY
    };
    static const option longoptions[] = {
        {"output", required_argument, nullptr, 'o'},  {"max-length", required_argument, nullptr, MAX_LENGTH},
        {"max-title", required_argument, nullptr, MAX_TITLE}, {"max-id", required_argument, nullptr, MAX_ID},
        {"params", required_argument, nullptr, 'p'},  {"strict", no_argument, nullptr, STRICT},
        {"stats", no_argument, nullptr, 's'},         {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},       {"from", required_argument, nullptr, FROM},
        {"to", required_argument, nullptr, TO},       {"width", required_argument, nullptr, 'w'},
        {"keep-gaps", no_argument, nullptr, KEEP_GAPS_OPTION}, {"keep-type", no_argument, nullptr, KEEP_TYPE},
        {"type", required_argument, nullptr, TYPE},   {"modeller", no_argument, nullptr, MODELLER},
        {"quality", required_argument, nullptr, QUALITY},
        {"ids", required_argument, nullptr, IDS},     {"exclude-ids", required_argument, nullptr, EXCLUDE_IDS},
        {"ids-may-miss", no_argument, nullptr, IDS_MAY_MISS},
        {nullptr, 0, nullptr, 0},
    };
    *line = {};
    filteroptions &options = line->options;
    options.write.width = -1;
    options.from = AUTO_ENTRIES;
    size_t maxlength = 0, maxtitle = 0, maxid = 0; // 0: not given
    opterr = 0; // the messages below name the program as "pirclean"
    optind = 0; // getopt_long starts afresh, at argv[1]
    for (int c; (c = getopt_long(argc, argv, ":o:p:w:shV", longoptions, nullptr)) != -1;) {
        switch (c) {
        case 'o': line->output = optarg; break;
        case 'p': line->params = optarg; break;
        case MAX_LENGTH: maxlength = limitvalue("--max-length", optarg, INT_MAX - 2); break;
        case MAX_TITLE: maxtitle = limitvalue("--max-title", optarg, INT_MAX - 1); break;
        case MAX_ID: maxid = limitvalue("--max-id", optarg, INT_MAX - 1); break;
        case STRICT: options.strict = true; break;
        case FROM: options.from = inputformat("--from", optarg); break;
        case TO: options.write.format = writtenformat("--to", optarg); break;
        case 'w': options.write.width = numbervalue("--width", optarg, 0, INT_MAX); break;
        case KEEP_GAPS_OPTION: options.keep = KEEP_GAPS; break;
        case KEEP_TYPE: options.write.keeptype = true; break;
        case TYPE:
            if (strlen(optarg) != 2 || optarg[0] == ';' || optarg[1] == ';' || isspace(static_cast<unsigned char>(optarg[0])) ||
                isspace(static_cast<unsigned char>(optarg[1])))
                usageerror("invalid type code '%s' (two characters, such as P1 or DL)", optarg);
            options.write.type = optarg;
            break;
        case MODELLER: options.write.modeller = true; break;
        case QUALITY:
            if (strlen(optarg) != 1 || optarg[0] < '!' || optarg[0] > '~')
                usageerror("invalid quality '%s' (one character from '!' to '~', such as I)", optarg);
            options.write.quality = optarg[0];
            break;
        case IDS:
        case EXCLUDE_IDS:
            // One list: entries kept by one and dropped by another would
            // leave the reader of the command to work out which wins.
            if (line->ids != nullptr)
                usageerror("%s", "give one list of identifiers: --ids or --exclude-ids, once");
            line->ids = optarg;
            line->excludeids = c == EXCLUDE_IDS;
            break;
        case IDS_MAY_MISS: options.namesmaymiss = true; break;
        case 's': options.stats = true; break;
        case 'h': line->request = HELP_REQUEST; return;
        case 'V': line->request = VERSION_REQUEST; return;
        case ':': usageerror("option '%s' needs a value", argv[optind - 1]);
        default:
            // A long option given a value it does not take comes back with its
            // val in optopt: no letter, or the letter of its short form, which
            // was not what was written.
            for (const option *known = longoptions; optopt != 0 && known->name != nullptr; ++known)
                if (known->val == optopt && known->has_arg == no_argument)
                    usageerror("option '--%s' takes no value", known->name);
            if (optopt != 0) {
                const char shortoption[] = {'-', static_cast<char>(optopt), '\0'};
                usageerror("unknown option '%s'", shortoption);
            }
            usageerror("unknown option '%s'", argv[optind - 1]);
        }
    }
    if (options.namesmaymiss && line->ids == nullptr)
        usageerror("%s", "--ids-may-miss needs --ids or --exclude-ids");
    line->pathcount = argc - optind;
    line->paths = argv + optind;
    if (options.write.format == FASTQ_OUTPUT && options.write.width > 0)
        usageerror("%s applies to PIR and FASTA output (FASTQ is written one line a sequence)", "--width");
    if (options.write.quality != '\0' && options.write.format != FASTQ_OUTPUT)
        usageerror("%s applies to FASTQ output (--to fastq)", "--quality");

    // The limits: the command line's, else the parameter file's where it
    // sets them; none otherwise.
    options.limits = true;
    options.maxlength = options.maxtitle = options.maxid = QV_NOLIMIT;
    if (line->params != nullptr) {
        FILE *file = fopen(line->params, "r");
        if (file == nullptr) {
            fprintf(stderr, "pirclean: %s: %s\n", line->params, strerror(errno));
            exit(1);
        }
        fclose(file);
        getpars(line->params);
        if (parameterset("MAX_SEQ_LEN"))
            options.maxlength = keptby(MAXslen, 2);
        if (parameterset("MAX_TITLE_LEN"))
            options.maxtitle = keptby(MAXtlen, 1);
        if (parameterset("MAX_ID_LEN"))
            options.maxid = keptby(MAXilen, 1);
    }
    if (maxlength > 0)
        options.maxlength = maxlength;
    if (maxtitle > 0)
        options.maxtitle = maxtitle;
    if (maxid > 0)
        options.maxid = maxid;
}

int showhelp()
{
    fputs(usagehead, stdout);
    textpiece from = {};
    append(&from, "what the input holds: ");
    namelist(&from, ENTRYFORMAT_COUNT + 1, inputnamed, " (the default: recognised)");
    helpoption("      --from FORMAT", from.text);
    textpiece to = {};
    append(&to, "what to write: ");
    namelist(&to, OUTPUTFORMAT_COUNT, outputnamed, " (the default)");
    helpoption("      --to FORMAT", to.text);
    fputs(usagetail, stdout);
    return fflush(stdout) == 0 ? 0 : 1;
}

int showversion()
{
    fputs("pirclean " PIRCLEAN_VERSION "\n"
          "Copyright (c) 2026 the pirclean authors.\n",
          stdout);
    printf("Compressed input: %s\n", seqdecoders[0] != '\0' ? seqdecoders : "none");
    fputs("MIT licence: see the LICENSE file that comes with it.\n", stdout);
    return fflush(stdout) == 0 ? 0 : 1;
}
