/*
 * Checks parsecommandline from argv in to the commandline it fills. Each row of ReadsEachOption
 * starts from defaults(), changes only what its arguments ask for, and is compared field by field
 * by expectsame. Other tests check that every format name in the tables parses back to its format
 * and appears in the help text, and that a help or version request ends the reading. They also
 * check that parameter-file limits give way to the command line's, and that usage errors exit with
 * the exact message shown. limitsguard puts back the process-wide MAX values that a parameter file
 * changes, so rows cannot leak into one another.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "filter/options.h"
#include "seqio/seqio.h"

namespace {

// A writable argv: "pirclean", the arguments and the closing null.
struct arguments {
    // The strings that argv points into: nothing may be added to texts once argv is built, or the
    // pointers could move with the strings.
    std::vector<std::string> texts;
    std::vector<char *> argv;

    explicit arguments(std::vector<std::string> args) : texts(std::move(args))
    {
        // The program name goes in first, before any pointer is taken, so argv[0] is "pirclean"
        // and the options start at argv[1].
        texts.insert(texts.begin(), "pirclean");
        for (std::string &text : texts)
            argv.push_back(text.data());
        // The closing null is not counted by argc(), which is one less than argv's size.
        argv.push_back(nullptr);
    }
    // Counts the texts alone, "pirclean" included, as main's argc would.
    int argc() const { return static_cast<int>(texts.size()); }
};

// What a run with no options gets: every limit at the readers' default.
commandline defaults()
{
    // Zeroed, so every field not set below starts false, null or zero.
    commandline line = {};
    // A width of -1 leaves the line width to the format: QVwriteentry uses the format table's
    // width only when options->width is negative.
    line.options.write.width = -1;
    line.options.from = AUTO_ENTRIES;
    line.options.limits = true;
    // No limit on the identifier, title or body length unless an option or a parameter file sets
    // one.
    line.options.maxid = QV_NOLIMIT;
    line.options.maxtitle = QV_NOLIMIT;
    line.options.maxlength = QV_NOLIMIT;
    return line;
}

// Lets EXPECT_EQ compare texts that may be null: a null pointer shows as "(null)" rather than
// building a std::string from it.
std::string textof(const char *text)
{
    return text != nullptr ? text : "(null)";
}

// Every field of expected against line, for row i.
void expectsame(const commandline &expected, const commandline &line, const std::vector<std::string> &paths,
                size_t i)
{
    // want is the row's expected options and got is what the parse produced.
    const filteroptions &want = expected.options, &got = line.options;
    // Every row of ReadsEachOption is an ordinary run, never a help or version request.
    EXPECT_EQ(RUN_REQUEST, line.request) << "row " << i;
    EXPECT_EQ(want.from, got.from) << "row " << i;
    EXPECT_EQ(want.keep, got.keep) << "row " << i;
    EXPECT_EQ(want.strict, got.strict) << "row " << i;
    EXPECT_EQ(want.stats, got.stats) << "row " << i;
    EXPECT_EQ(want.write.format, got.write.format) << "row " << i;
    EXPECT_EQ(want.write.width, got.write.width) << "row " << i;
    EXPECT_EQ(want.write.keeptype, got.write.keeptype) << "row " << i;
    // The type is compared as text, since the parse may point into argv while the expected value
    // is a literal.
    EXPECT_EQ(textof(want.write.type), textof(got.write.type)) << "row " << i;
    EXPECT_EQ(want.write.modeller, got.write.modeller) << "row " << i;
    EXPECT_EQ(want.maxid, got.maxid) << "row " << i;
    EXPECT_EQ(want.maxtitle, got.maxtitle) << "row " << i;
    EXPECT_EQ(want.maxlength, got.maxlength) << "row " << i;
    EXPECT_EQ(textof(expected.output), textof(line.output)) << "row " << i;
    EXPECT_EQ(textof(expected.params), textof(line.params)) << "row " << i;
    EXPECT_EQ(textof(expected.ids), textof(line.ids)) << "row " << i;
    EXPECT_EQ(expected.excludeids, line.excludeids) << "row " << i;
    EXPECT_EQ(want.namesmaymiss, got.namesmaymiss) << "row " << i;
    // An ASSERT, so the loop below never indexes line.paths past what the parse filled.
    ASSERT_EQ(static_cast<int>(paths.size()), line.pathcount) << "row " << i;
    for (size_t p = 0; p < paths.size(); ++p)
        EXPECT_STREQ(paths[p].c_str(), line.paths[p]) << "row " << i << " path " << p;
}

// The process-wide limits, which a parameter file sets, put back when the
// guard goes.
struct limitsguard {
    // The values are taken when the guard is made, before a parameter file changes them, and the
    // destructor puts them back even when an ASSERT leaves the test early.
    int nseq = MAXnseq, slen = MAXslen, ilen = MAXilen, tlen = MAXtlen;
    ~limitsguard()
    {
        MAXnseq = nseq;
        MAXslen = slen;
        MAXilen = ilen;
        MAXtlen = tlen;
    }
};

TEST(ParseCommandLine, ReadsEachOption)
{
    struct parsecase {
        std::vector<std::string> args;
        // A lambda with no captures, so it converts to this plain function pointer.
        void (*expect)(commandline &); // turns the defaults into what args ask
        std::vector<std::string> paths;
    };
    // Where an option is given twice the later one counts: "--from a3m --from auto" and
    // "--to=fasta --to pir" end at the defaults.
    const parsecase cases[] = {
        {{}, [](commandline &) {}, {}},
        {{"--from", "fasta"}, [](commandline &l) { l.options.from = FASTA_ENTRIES; }, {}},
        {{"--from", "fasta", "--from", "pir"}, [](commandline &l) { l.options.from = PIR_ENTRIES; }, {}},
        {{"--from", "genbank"}, [](commandline &l) { l.options.from = GENBANK_ENTRIES; }, {}},
        {{"--from", "a3m", "--from", "auto"}, [](commandline &) {}, {}},
        {{"--to", "fasta"}, [](commandline &l) { l.options.write.format = FASTA_OUTPUT; }, {}},
        {{"--to=fasta", "--to", "pir"}, [](commandline &) {}, {}},
        {{"-w", "0"}, [](commandline &l) { l.options.write.width = 0; }, {}},
        {{"-w75"}, [](commandline &l) { l.options.write.width = 75; }, {}},
        {{"--width", "2147483647"}, [](commandline &l) { l.options.write.width = 2147483647; }, {}},
        {{"--keep-gaps"}, [](commandline &l) { l.options.keep = KEEP_GAPS; }, {}},
        {{"--keep-type"}, [](commandline &l) { l.options.write.keeptype = true; }, {}},
        {{"--type", "DL"}, [](commandline &l) { l.options.write.type = "DL"; }, {}},
        {{"--modeller"}, [](commandline &l) { l.options.write.modeller = true; }, {}},
        {{"--strict", "-s"},
         [](commandline &l) {
             l.options.strict = true;
             l.options.stats = true;
         },
         {}},
        {{"--max-id", "30", "--max-title", "40", "--max-length", "50"},
         [](commandline &l) {
             l.options.maxid = 30;
             l.options.maxtitle = 40;
             l.options.maxlength = 50;
         },
         {}},
        {{"--max-length", "2147483645", "--max-id", "1"},
         [](commandline &l) {
             l.options.maxlength = 2147483645;
             l.options.maxid = 1;
         },
         {}},
        {{"-o", "out.pir", "a.pir", "-", "b.pir"}, [](commandline &l) { l.output = "out.pir"; },
         {"a.pir", "-", "b.pir"}},
        // Options may follow the paths; "--" ends them.
        {{"a.pir", "--to", "fasta", "b.pir"}, [](commandline &l) { l.options.write.format = FASTA_OUTPUT; },
         {"a.pir", "b.pir"}},
        {{"--", "-w", "--to"}, [](commandline &) {}, {"-w", "--to"}},
        {{"--ids", "list.txt"}, [](commandline &l) { l.ids = "list.txt"; }, {}},
        {{"--exclude-ids=drop.txt", "--ids-may-miss"},
         [](commandline &l) {
             l.ids = "drop.txt";
             l.excludeids = true;
             l.options.namesmaymiss = true;
         },
         {}},
        {{"--output=x", "--stats"},
         [](commandline &l) {
             l.output = "x";
             l.options.stats = true;
         },
         {}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        // A fresh argv for each row, living until the parse and the comparison are done.
        arguments args(cases[i].args);
        commandline expected = defaults();
        cases[i].expect(expected);
        commandline line;
        // Whatever the row leaves unset must come back at the defaults, since expectsame compares
        // every field.
        parsecommandline(args.argc(), args.argv.data(), &line);
        expectsame(expected, line, cases[i].paths, i);
    }
}

// Every name of the format tables is taken by --from or --to and shown in
// the help text, which is made from the tables.
TEST(ParseCommandLine, FormatNamesComeFromTheTables)
{
    testing::internal::CaptureStdout();
    ASSERT_EQ(0, showhelp());
    const std::string help = testing::internal::GetCapturedStdout();
    // Each format list is the help text from its own heading up to the next one.
    const size_t from = help.find("--from FORMAT"), to = help.find("--to FORMAT"), width = help.find("-w, --width");
    // Checking the order first keeps the substr lengths below from wrapping round.
    ASSERT_TRUE(from < to && to < width) << help;
    // The names as the help lists them: each followed by ",", " " or a line end.
    auto lists = [](const std::string &text, const std::string &name) {
        // A name counts only with a blank before it and ",", " " or a line end after it, so a name
        // seen inside a longer word is not taken as listed.
        for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1))
            if ((text[at - 1] == ' ') && strchr(" ,\n", text[at + name.size()]) != nullptr)
                return true;
        return false;
    };
    const std::string fromtext = help.substr(from, to - from), totext = help.substr(to, width - to);
    for (int i = 0; i <= ENTRYFORMAT_COUNT; ++i) {
        const entryformat format = static_cast<entryformat>(i);
        // The name comes from the format table, so a format added there is checked without
        // changing this test.
        const std::string name = QVformatname(format);
        arguments args({"--from", name});
        commandline line;
        parsecommandline(args.argc(), args.argv.data(), &line);
        EXPECT_EQ(format, line.options.from) << name;
        EXPECT_TRUE(lists(fromtext, name)) << name << " is missing from:\n" << fromtext;
    }
    // Output formats are counted to OUTPUTFORMAT_COUNT, the same bound as the static_assert on the
    // writers' table.
    for (int i = 0; i < OUTPUTFORMAT_COUNT; ++i) {
        const outputformat format = static_cast<outputformat>(i);
        const std::string name = QVoutputname(format);
        arguments args({"--to", name});
        commandline line;
        parsecommandline(args.argc(), args.argv.data(), &line);
        EXPECT_EQ(format, line.options.write.format) << name;
        EXPECT_TRUE(lists(totext, name)) << name << " is missing from:\n" << totext;
    }
    // Filled into lines of at most 79 characters, as the rest of the help.
    for (size_t start = 0, end; (end = help.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_LE(end - start, 79u) << help.substr(start, end - start);
}

// Reading stops at the first help or version option: arguments after it, even unknown ones, are
// neither checked nor reported.
TEST(ParseCommandLine, HelpAndVersionStopTheReading)
{
    struct requestcase {
        std::vector<std::string> args;
        commandrequest request;
    };
    const requestcase cases[] = {
        {{"-h"}, HELP_REQUEST},
        {{"--help", "--bogus"}, HELP_REQUEST},
        {{"-V"}, VERSION_REQUEST},
        {{"--version", "--help"}, VERSION_REQUEST},
        {{"--max-id", "5", "--version"}, VERSION_REQUEST},
        // The parameter file is not read for a request.
        {{"-p", "/nonexistent/params", "-h"}, HELP_REQUEST},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        arguments args(cases[i].args);
        commandline line;
        parsecommandline(args.argc(), args.argv.data(), &line);
        EXPECT_EQ(cases[i].request, line.request) << "row " << i;
    }
}

// A parameter file in a temporary folder, removed with it.
struct paramsfile {
    std::string path;
    explicit paramsfile(const char *text)
    {
        char name[] = "/tmp/options_test.XXXXXX";
        // mkstemp fills in the XXXXXX of name in place, so the path is copied only after the call.
        const int fd = mkstemp(name);
        path = name;
        // fdopen takes over fd, and the fclose below closes it.
        FILE *file = fdopen(fd, "w");
        fputs(text, file);
        fclose(file);
    }
    ~paramsfile() { unlink(path.c_str()); }
};

TEST(ParseCommandLine, LimitsFromTheParameterFileUnlessGiven)
{
    struct limitscase {
        const char *params;
        std::vector<std::string> more;
        // The expected limits: an identifier one less than MAX_ID_LEN, a title one less than
        // MAX_TITLE_LEN, and a body two less than MAX_SEQ_LEN.
        size_t maxid, maxtitle, maxlength;
    };
    // Row one: MAX_ID_LEN 8 gives 7, MAX_SEQ_LEN 7 gives 5, MAX_TITLE_LEN 6 gives 5; in row two
    // --max-length 8 and --max-id 30 take the place of the file's values while the title keeps 5.
    const limitscase cases[] = {
        {"MAX_ID_LEN 8\nMAX_SEQ_LEN 7\nMAX_TITLE_LEN 6\n", {}, 7, 5, 5},
        {"MAX_ID_LEN 8\nMAX_SEQ_LEN 7\nMAX_TITLE_LEN 6\n", {"--max-length", "8", "--max-id", "30"}, 30, 5, 8},
        // What the file does not set is not limited, even where it names
        // the old value; a keyword without a value sets nothing.
        {"MAX_SEQ_LEN 100000\n", {}, QV_NOLIMIT, QV_NOLIMIT, 99998},
        {"MAX_TITLE_LEN 500\nMAX_ID_LEN\n", {}, QV_NOLIMIT, 499, QV_NOLIMIT},
        {"PEN 10\n", {"--max-title", "9"}, QV_NOLIMIT, 9, QV_NOLIMIT},
        // Capacities the readers take as 2: one character of a line, no
        // residue (the leading blank and the NUL fill the buffer).
        {"MAX_ID_LEN 0\nMAX_SEQ_LEN 2\nMAX_TITLE_LEN -5\n", {}, 1, 1, 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Made before the file and the parse, so the MAX values a row's file sets are put back
        // before the next row.
        limitsguard guard;
        paramsfile file(cases[i].params);
        // The parameter file comes first, so the options in more are read after it.
        std::vector<std::string> texts = {"--params", file.path};
        texts.insert(texts.end(), cases[i].more.begin(), cases[i].more.end());
        arguments args(texts);
        commandline line;
        parsecommandline(args.argc(), args.argv.data(), &line);
        EXPECT_EQ(file.path, textof(line.params)) << "row " << i;
        EXPECT_EQ(cases[i].maxid, line.options.maxid) << "row " << i;
        EXPECT_EQ(cases[i].maxtitle, line.options.maxtitle) << "row " << i;
        EXPECT_EQ(cases[i].maxlength, line.options.maxlength) << "row " << i;
    }
}

// The whole of text, matched exactly by the death test's regular expression.
std::string exactly(const std::string &text)
{
    // Anchored at both ends, so the child's whole stderr must be the message, with nothing before
    // or after.
    std::string pattern = "^";
    for (char c : text) {
        // Each character special to the regular expression is escaped, so "(", "." or "?" in a
        // message match only themselves.
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos)
            pattern += '\\';
        pattern += c;
    }
    return pattern + "$";
}

TEST(ParseCommandLineDeathTest, UsageErrorsEndWithStatusTwo)
{
    struct errorcase {
        std::vector<std::string> args;
        std::string message;
    };
    // The --from message lists QVformatnames and the --to one the output table's names, so both
    // follow the tables.
    const errorcase cases[] = {
        {{"--bogus", "a.pir"}, "unknown option '--bogus'"},
        {{"-x"}, "unknown option '-x'"},
        {{"--strict", "-sx"}, "unknown option '-x'"},
        {{"a.pir", "--output"}, "option '--output' needs a value"},
        {{"-w"}, "option '-w' needs a value"},
        {{"--keep-gaps=yes"}, "option '--keep-gaps' takes no value"},
        {{"--stats=1"}, "option '--stats' takes no value"},
        {{"--max-id", "0"}, "invalid number for --max-id: '0' (a whole number from 1 to 2147483646)"},
        {{"--max-length", "12x"}, "invalid number for --max-length: '12x' (a whole number from 1 to 2147483645)"},
        {{"--max-title", "2147483647"},
         "invalid number for --max-title: '2147483647' (a whole number from 1 to 2147483646)"},
        {{"--width", "-1"}, "invalid number for --width: '-1' (a whole number from 0 to 2147483647)"},
        {{"--width", ""}, "invalid number for --width: '' (a whole number from 0 to 2147483647)"},
        {{"--from", "gb"}, std::string("invalid format for --from: 'gb' (one of: ") + QVformatnames + ")"},
        {{"--to", "FASTA"}, std::string("invalid format for --to: 'FASTA' (") + QVoutputname(PIR_OUTPUT) + ", " +
                                QVoutputname(FASTA_OUTPUT) + " or " + QVoutputname(FASTQ_OUTPUT) + ")"},
        {{"--to", "fastq", "--quality", "II"}, "invalid quality 'II' (one character from '!' to '~', such as I)"},
        {{"--to", "fastq", "--quality", " "}, "invalid quality ' ' (one character from '!' to '~', such as I)"},
        {{"--quality", "I"}, "--quality applies to FASTQ output (--to fastq)"},
        {{"--to", "fastq", "-w", "60"}, "--width applies to PIR and FASTA output (FASTQ is written one line a sequence)"},
        {{"--type", "P"}, "invalid type code 'P' (two characters, such as P1 or DL)"},
        {{"--type", "P;"}, "invalid type code 'P;' (two characters, such as P1 or DL)"},
        {{"--type", "P "}, "invalid type code 'P ' (two characters, such as P1 or DL)"},
        {{"--ids", "a", "--exclude-ids", "b"}, "give one list of identifiers: --ids or --exclude-ids, once"},
        {{"--ids", "a", "--ids", "b"}, "give one list of identifiers: --ids or --exclude-ids, once"},
        {{"--ids-may-miss", "a.pir"}, "--ids-may-miss needs --ids or --exclude-ids"},
        {{"--ids"}, "option '--ids' needs a value"},
    };
    // EXPECT_EXIT runs each parse in a child process, which must exit with status 2 after writing
    // the message and the "Try" line.
    for (const errorcase &c : cases) {
        arguments args(c.args);
        commandline line;
        const std::string expected =
            std::string("pirclean: ") + c.message + "\nTry 'pirclean --help' for more information.\n";
        EXPECT_EXIT(parsecommandline(args.argc(), args.argv.data(), &line), testing::ExitedWithCode(2),
                    exactly(expected))
            << c.message;
    }
}

TEST(ParseCommandLineDeathTest, ParameterFileThatCannotBeOpenedEndsWithStatusOne)
{
    // A parameter file that cannot be opened is no usage error: the status is 1, and the message
    // is the path with the system's text for ENOENT.
    arguments args({"-p", "/nonexistent/run.params"});
    commandline line;
    EXPECT_EXIT(parsecommandline(args.argc(), args.argv.data(), &line), testing::ExitedWithCode(1),
                exactly("pirclean: /nonexistent/run.params: No such file or directory\n"));
}

} // namespace
