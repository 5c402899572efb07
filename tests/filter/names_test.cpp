#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "filter/filter.h"

namespace {

// A list file with the given text in a temporary folder, removed with it.
struct listfile {
    char folder[64] = "/tmp/names_test.XXXXXX";
    std::string path;

    explicit listfile(const std::string &text)
    {
        if (mkdtemp(folder) == nullptr)
            abort();
        path = std::string(folder) + "/ids.txt";
        FILE *file = fopen(path.c_str(), "wb");
        if (file == nullptr || fwrite(text.data(), 1, text.size(), file) != text.size() || fclose(file) != 0)
            abort();
    }
    ~listfile()
    {
        unlink(path.c_str());
        rmdir(folder);
    }
};

bool wanted(namelist *list, const std::string &id)
{
    return namewanted(list, id.data(), id.size());
}

// What a list file's lines make: the names in the file's order, each once;
// white space around a name and a CR line end left out; blank lines and
// "#" lines skipped.
TEST(LoadNameList, ReadsOneNameALine)
{
    struct listcase {
        std::string text;
        std::vector<std::string> names;
    };
    const listcase cases[] = {
        {"", {}},
        {"a\nb\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"  a \t\n\tb\r\n", {"a", "b"}},
        {"\n\r\n \t \n", {}},
        {"# a comment\na\n  # another\n#b\n", {"a"}},
        {"a#b\n", {"a#b"}},
        {"x y\n", {"x y"}},
        {"a\nb\na\n a\r\n", {"a", "b"}},
        {"P1;name\n", {"P1;name"}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        listfile file(cases[i].text);
        namelist list;
        ASSERT_TRUE(loadnamelist(&list, file.path.c_str(), false)) << "row " << i;
        ASSERT_EQ(cases[i].names.size(), list.count) << "row " << i;
        // Every name is listed, and found; nothing else is.
        for (const std::string &name : cases[i].names)
            EXPECT_TRUE(wanted(&list, name)) << "row " << i << ": " << name;
        for (const char *other : {"", "c", " a", "a ", "A", "#b", "b\r"}) {
            const bool listed = std::find(cases[i].names.begin(), cases[i].names.end(), other) != cases[i].names.end();
            EXPECT_EQ(listed, wanted(&list, other)) << "row " << i << ": \"" << other << "\"";
        }
        freenamelist(&list);
    }
}

// Many names, each found, in a table that grew past its first size; a
// list of dropped names turns the answer round.
TEST(LoadNameList, FindsEachOfManyNames)
{
    std::string text;
    for (int i = 0; i < 5000; ++i)
        text += "name" + std::to_string(i) + "\n";
    listfile file(text);
    for (bool exclude : {false, true}) {
        namelist list;
        ASSERT_TRUE(loadnamelist(&list, file.path.c_str(), exclude));
        ASSERT_EQ(5000u, list.count);
        for (int i = 0; i < 5000; ++i)
            ASSERT_EQ(!exclude, wanted(&list, "name" + std::to_string(i))) << i;
        for (int i = 5000; i < 6000; ++i)
            ASSERT_EQ(exclude, wanted(&list, "name" + std::to_string(i))) << i;
        freenamelist(&list);
    }
}

// The names no entry had: the count and the first five, in the list's
// order; nothing when every name was met.
TEST(TellUnmetNames, NamesTheFirstFiveAndTheCount)
{
    listfile file("a\nb\nc\nd\ne\nf\ng\n");
    namelist list;
    ASSERT_TRUE(loadnamelist(&list, file.path.c_str(), false));
    wanted(&list, "b");
    wanted(&list, "zz");
    char text[400] = {};
    FILE *out = fmemopen(text, sizeof text - 1, "w");
    ASSERT_NE(nullptr, out);
    EXPECT_EQ(6u, tellunmetnames(&list, out));
    fclose(out);
    EXPECT_EQ("pirclean: " + file.path + ": 6 identifiers that no entry had: a, c, d, e, f, ...\n", std::string(text));

    for (const char *name : {"a", "c", "d", "e", "f"})
        wanted(&list, name);
    out = fmemopen(text, sizeof text - 1, "w");
    EXPECT_EQ(1u, tellunmetnames(&list, out));
    fclose(out);
    EXPECT_EQ("pirclean: " + file.path + ": 1 identifier that no entry had: g\n", std::string(text));

    wanted(&list, "g");
    text[0] = '\0';
    out = fmemopen(text, sizeof text - 1, "w");
    EXPECT_EQ(0u, tellunmetnames(&list, out));
    fclose(out);
    EXPECT_EQ("", std::string(text));
    freenamelist(&list);
}

// A list that cannot be read says why, and holds nothing.
TEST(LoadNameList, UnreadableListSaysWhy)
{
    namelist list;
    errno = 0;
    EXPECT_FALSE(loadnamelist(&list, "/nonexistent/ids.txt", false));
    EXPECT_EQ(ENOENT, errno);
    EXPECT_EQ(nullptr, list.text);
    char folder[64] = "/tmp/names_test.XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    errno = 0;
    EXPECT_FALSE(loadnamelist(&list, folder, false));
    EXPECT_EQ(EISDIR, errno);
    rmdir(folder);
}

} // namespace
