// pirclean's command line: the options read into what a run needs, and the
// help and version texts.
#ifndef FILTER_OPTIONS_H
#define FILTER_OPTIONS_H

#include "filter/filter.h"

// What the command line asks for: a run, or only the help or version text.
enum commandrequest { RUN_REQUEST, HELP_REQUEST, VERSION_REQUEST };

struct commandline {
    commandrequest request;
    filteroptions options; // for a run: the limits always set
    const char *output;    // -o FILE, or null for standard output
    const char *params;    // -p FILE, or null
    const char *ids;       // --ids FILE or --exclude-ids FILE, or null
    bool excludeids;       // the list names the entries to drop
    int pathcount;         // the input paths (none: standard input), in argv
    char *const *paths;
};

// Reads argv into *line (argv is reordered as getopt_long does, so that the
// paths come after the options). The first --help or --version ends the
// reading there and is the request; nothing else is done for it. For a run
// the input format is AUTO_ENTRIES unless --from names one, and each limit
// is QV_NOLIMIT unless given: the command line's N, else the parameter
// file's where it sets one (read with getpars, which sets the process-wide
// limits): MAXilen - 1, MAXtlen - 1 and MAXslen - 2 characters (a capacity
// below 2 taken as 2, as the readers take it). Ends the process on a usage
// error ("pirclean: WHAT" and "Try 'pirclean --help' for more
// information." on stderr, status 2) and on a parameter file that cannot
// be opened ("pirclean: FILE: REASON", status 1).
void parsecommandline(int argc, char **argv, commandline *line);

// Writes the help text to standard output. Returns the exit status: 0, or 1
// when it could not be written.
int showhelp();

// Writes the version, the compressed formats built and the licence to
// standard output. Returns as showhelp.
int showversion();

#endif
