// The format names of the documentation against the format tables: where
// the man page, README or the type stubs list the names --from (format=)
// or --to (to=) takes, they list every name of the table and no other.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "seqio/seqio.h"

namespace {

std::string readsource(const char *path)
{
    std::ifstream file(std::string(PIRCLEAN_SOURCE_DIR) + "/" + path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::set<std::string> inputnames()
{
    std::set<std::string> names;
    std::istringstream words(QVformatnames);
    for (std::string word; words >> word;)
        names.insert(word);
    return names;
}

std::set<std::string> outputnames()
{
    std::set<std::string> names;
    for (int i = 0; i < OUTPUTFORMAT_COUNT; ++i)
        names.insert(QVoutputname(static_cast<outputformat>(i)));
    return names;
}

std::string listed(const std::set<std::string> &names)
{
    std::string text;
    for (const std::string &name : names)
        text += " " + name;
    return text;
}

// The names an option's entry of the man page sets in bold (".B name",
// ".BR name ,"): the words of lower-case letters and digits, from the
// entry's ".BI" line to the next paragraph.
std::set<std::string> manpagenames(const std::string &page, const std::string &entry)
{
    std::set<std::string> names;
    const size_t start = page.find(entry + "\n");
    if (start == std::string::npos)
        return names;
    const size_t end = page.find("\n.TP", start);
    std::istringstream lines(page.substr(start, end - start));
    const std::regex bold("^\\.BR? ([a-z0-9]+)( .*)?$");
    for (std::string line; std::getline(lines, line);) {
        std::smatch found;
        if (std::regex_match(line, found, bold))
            names.insert(found[1]);
    }
    return names;
}

// The names an option's row of README's table gives: the last word of each
// `quoted` piece that is lower-case letters and digits ("`--to pir`" gives
// pir, "`--from FORMAT`" nothing).
std::set<std::string> readmenames(const std::string &readme, const std::string &row)
{
    std::set<std::string> names;
    const size_t start = readme.find("\n| `" + row);
    if (start == std::string::npos)
        return names;
    const std::string line = readme.substr(start + 1, readme.find('\n', start + 1) - start - 1);
    const std::regex quoted("`(?:[^`]* )?([a-z0-9]+)`");
    for (std::sregex_iterator at(line.begin(), line.end(), quoted), end; at != end; ++at)
        names.insert((*at)[1]);
    return names;
}

TEST(FormatNames, ManPageListsTheTables)
{
    const std::string page = readsource("docs/pirclean.1");
    ASSERT_FALSE(page.empty());
    EXPECT_EQ(listed(inputnames()), listed(manpagenames(page, ".BI \\-\\-from \" format\"")));
    EXPECT_EQ(listed(outputnames()), listed(manpagenames(page, ".BI \\-\\-to \" format\"")));
}

TEST(FormatNames, ReadmeListsTheTables)
{
    const std::string readme = readsource("README.md");
    ASSERT_FALSE(readme.empty());
    EXPECT_EQ(listed(inputnames()), listed(readmenames(readme, "--from FORMAT")));
    EXPECT_EQ(listed(outputnames()), listed(readmenames(readme, "--to pir")));
}

// The stubs type format= and to= as str and point to pirclean.formats and
// pirclean.outputs, which the module makes from the tables; a Literal that
// holds a format's name would be a copy of a table, and must be all of it.
TEST(FormatNames, StubsHoldNoPartialList)
{
    const std::string stubs = readsource("python/pirclean/__init__.pyi");
    ASSERT_FALSE(stubs.empty());
    const std::regex literal("Literal\\[([^\\]]*)\\]");
    const std::regex quoted("\"([^\"]*)\"");
    const std::set<std::string> inputs = inputnames(), outputs = outputnames();
    for (std::sregex_iterator at(stubs.begin(), stubs.end(), literal), end; at != end; ++at) {
        const std::string items = (*at)[1];
        std::set<std::string> names;
        for (std::sregex_iterator item(items.begin(), items.end(), quoted); item != end; ++item)
            names.insert((*item)[1]);
        if (names == inputs || names == outputs)
            continue;
        for (const std::string &name : names)
            EXPECT_TRUE(inputs.count(name) == 0 && outputs.count(name) == 0)
                << (*at)[0] << " holds a part of a table: " << listed(inputs) << " or" << listed(outputs);
    }
    EXPECT_NE(std::string::npos, stubs.find("format: str = \"auto\"")) << "read's format";
    EXPECT_NE(std::string::npos, stubs.find("to: str = \"pir\"")) << "write's to";
    EXPECT_NE(std::string::npos, stubs.find("pirclean.formats"));
    EXPECT_NE(std::string::npos, stubs.find("pirclean.outputs"));
}

} // namespace
