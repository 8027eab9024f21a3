// RELSHIP.DOC, the naming and creation of the class files, and the scan.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dictionary/dictionary.h"
#include "helpers.h"
#include "results/results.h"


namespace {

namespace fs = std::filesystem;

class Results : public InScratch {
protected:
    void TearDown() override
    {
        tcloseout();
        InScratch::TearDown();
    }

    // Runs makefiles over an empty dictionary and returns what it said.
    std::string make(std::initializer_list<const char *> texts, int *result = nullptr)
    {
        setcodes(texts);
        FILE *dict = fixture("");
        testing::internal::CaptureStdout();
        int r = tmakefiles(dict);
        std::string said = testing::internal::GetCapturedStdout();
        fclose(dict);
        if (result)
            *result = r;
        return said;
    }

    // Runs the scan over a dictionary of the given text; returns what it said.
    std::string scan(const std::string &text, int *result = nullptr)
    {
        FILE *dict = fixture(text);
        testing::internal::CaptureStdout();
        int r = tscandict(dict);
        std::string said = testing::internal::GetCapturedStdout();
        fclose(dict);
        if (result)
            *result = r;
        return said;
    }

    // Empties the scratch folder between the cases of a table.
    void clear(void)
    {
        for (const auto &e : fs::directory_iterator(dir))
            fs::remove(e.path());
    }

    // The one class file besides RELSHIP.DOC.
    std::string classfile(void)
    {
        std::string files = docfiles(dir);
        size_t at = files.find("RELSHIP.DOC");
        files.erase(at, 11);
        while (!files.empty() && files.front() == ' ')
            files.erase(0, 1);
        while (!files.empty() && files.back() == ' ')
            files.pop_back();
        return files;
    }

    // Which slots hold a class file: "o" for one, "-" for none.
    std::string slots(void)
    {
        std::string list;
        for (int i = 0; i <= lastcode; i++)
            list += std::string(i ? " " : "") + (results.fp[i] ? "o" : "-");
        return list;
    }
};

struct NameCase {
    const char *what;
    std::initializer_list<const char *> codes;
    const char *files;     // the .DOC files made, sorted
    const char *slots;     // which slots hold a class file
    const char *relship;   // RELSHIP.DOC's bytes
};

const NameCase namecases[] = {
    {"a run of one class", {"1a", "1b", "2c"}, "CLASS0.DOC RELSHIP.DOC SUBSTIT0.DOC SUBSTIT1.DOC",
     "o o o", ""},
    {"three of a class", {"4x", "4y", "4z"}, "MOUNTNS0.DOC MOUNTNS1.DOC MOUNTNS2.DOC RELSHIP.DOC",
     "o o o", ""},
    // Not adjacent: the class keeps counting, so nothing is opened twice.
    {"class interrupted", {"1a", "2c", "1d"}, "CLASS0.DOC RELSHIP.DOC SUBSTIT0.DOC SUBSTIT1.DOC",
     "o o o", ""},
    {"relationship code first", {":x", "1a"}, "RELSHIP.DOC SUBSTIT0.DOC", "- o", ":x\r\n"},
    // A relationship code between leaves the naming alone.
    {"relationship code inside a run", {"2a", ":x", "2b"}, "CLASS0.DOC CLASS1.DOC RELSHIP.DOC",
     "o - o", ":x\r\n"},
    {"relationship code inside a water run", {"6a", "&y", "6b"},
     "RELSHIP.DOC WATER0.DOC WATER1.DOC", "o - o", "&y\r\n"},
    {"codes of no class", {"0a", "1a", "0b"}, "NOCLASS0.DOC NOCLASS1.DOC RELSHIP.DOC SUBSTIT0.DOC",
     "o o o", ""},
    {"every class",
     {"1a", "2a", "3a", "4a", "5a", "6a", "7a", "8a", "9a"},
     "BORDERS0.DOC CLASS0.DOC GENERAL0.DOC ISLANDS0.DOC LANGUAG0.DOC MOUNTNS0.DOC RELSHIP.DOC "
     "STRETCH0.DOC SUBSTIT0.DOC WATER0.DOC",
     "o o o o o o o o o", ""},
    {"ten of one class", {"9a", "9b", "9c", "9d", "9e", "9f", "9g", "9h", "9i", "9j"},
     "ISLANDS0.DOC ISLANDS1.DOC ISLANDS2.DOC ISLANDS3.DOC ISLANDS4.DOC ISLANDS5.DOC "
     "ISLANDS6.DOC ISLANDS7.DOC ISLANDS8.DOC ISLANDS9.DOC RELSHIP.DOC",
     "o o o o o o o o o o", ""},
    {"only relationship codes, an empty one too", {":x", "", "&y"}, "RELSHIP.DOC", "- - -",
     ":x\r\n\r\n&y\r\n"},
    {"every marker and a capital", {":a", "&b", "!c", "?d", "+e", "<f", ">g", "=h", "|i", "Xj"},
     "RELSHIP.DOC", "- - - - - - - - - -",
     ":a\r\n&b\r\n!c\r\n?d\r\n+e\r\n<f\r\n>g\r\n=h\r\n|i\r\nXj\r\n"},
};

TEST_F(Results, FileNames)
{
    for (const NameCase &c : namecases) {
        SCOPED_TRACE(c.what);
        clear();
        int r = -1;
        EXPECT_EQ(make(c.codes, &r), "");
        EXPECT_EQ(r, 0);
        EXPECT_EQ(docfiles(dir), c.files);
        EXPECT_EQ(slots(), c.slots);
        EXPECT_EQ(readfile("RELSHIP.DOC"), c.relship);
        // Flagging leaves the code's text alone.
        auto t = c.codes.begin();
        for (int i = 0; i <= lastcode; i++, t++) {
            EXPECT_STREQ(codes[i].text, *t);
            EXPECT_EQ(codes[i].cf, isdigit09(static_cast<unsigned char>(**t)) ? '\0' : 'd');
        }
        tcloseout();
    }
}

TEST_F(Results, FilesAreCreatedAfresh)
{
    writefile("SUBSTIT0.DOC", "old contents\r\n");
    writefile("RELSHIP.DOC", "old contents\r\n");
    make({"1a"});
    EXPECT_EQ(tcloseout(), 1);
    EXPECT_EQ(readfile("SUBSTIT0.DOC"), "");
    EXPECT_EQ(readfile("RELSHIP.DOC"), "");
}

// A folder in the way stops the creation even for root.
TEST_F(Results, RelationshipFileBlocked)
{
    fs::create_directory("RELSHIP.DOC");
    int r = 0;
    EXPECT_EQ(make({":x", "1a"}, &r), "\n Can't Open \"RELSHIP.DOC\"\n   not a plain file");
    EXPECT_NE(r, 0);
    EXPECT_EQ(docfiles(dir), "RELSHIP.DOC");
    EXPECT_EQ(slots(), "- -");
}

TEST_F(Results, ClassFileBlocked)
{
    fs::create_directory("CLASS0.DOC");
    int r = -1;
    EXPECT_EQ(make({"1a", "2b", "3c"}, &r), "\n Can't Open \"CLASS0.DOC\"\n   not a plain file");
    EXPECT_EQ(r, 0);
    EXPECT_EQ(slots(), "o - o");

    // Its hits still show on the console and go nowhere else.
    EXPECT_EQ(scan("x*2b\ny*1a/2b/3c\n"), "\n Class    2b - x              "
                    "\n Class    1a - y              "
                    "\n Class    2b - y              "
                    "\n Class    3c - y              ");
    EXPECT_EQ(tcloseout(), 2);
    EXPECT_EQ(readfile("SUBSTIT0.DOC"), " y\r\n");
    EXPECT_EQ(readfile("GENERAL0.DOC"), " y\r\n");
}


struct ScanCase {
    const char *what;
    const char *code;   // the looked-up entry's one class code
    std::string dict;
    std::string file;   // the class file's bytes afterwards
};

// Place names and subclasses as long as a line allows.
const std::string longname(80, 'n'), longsub = "2cd-" + std::string(24, 's'), longest(116, 'm');

const ScanCase scancases[] = {
    {"no hit leaves the file empty", "1a", "x*2b\ny*3c\n", ""},
    {"plain hits in dictionary order", "1a", "a*1a\nb*2b\nc*:x/1a\n", " a\r\n c\r\n"},
    // The first occurrence decides: 2c first occurs inside 2cd.
    {"first occurrence decides the mark", "2c", "x*2cd/2c'\n", " x\r\n"},
    {"subclass", "2cd", "lake*2cd-north/1a\n", " 2cd-north - lake\r\n lake\r\n"},
    {"subclass at the line end", "2cd", "lake*1a/2cd-north\n", " 2cd-north - lake\r\n lake\r\n"},
    {"subclass with a capital", "2cd", "lake*2cd-North\n", " 2cd-North - lake\r\n lake\r\n"},
    {"dash and digit is plain", "2cd", "lake*2cd-3/1a\n", " lake\r\n"},
    {"dash at the line end is plain", "2cd", "lake*2cd-\n", " lake\r\n"},
    {"apostrophe gives capitals", "2cd", "lake*1a/2cd'\n", " LAKE\r\n"},
    {"capitals only for a-z", "2cd", "caf\xe9-au lait*2cd'\n", " CAF\xe9-AU LAIT\r\n"},
    {"apostrophe then subclass is capitals only", "2cd", "lake*2cd'-x\n", " LAKE\r\n"},
    // An occurrence inside the place name counts, judged by what follows.
    {"occurrence in the name", "2c", "x2cy*1c\n", " x2cy\r\n"},
    {"occurrence in the name with a dash", "2c", "ab2c-de*3x/2c'\n",
     " 2c-de*3x - ab2c-de\r\n ab2c-de\r\n"},
    {"line without a star gives no entry", "1a", "loose 1a words\nx*1a\n", " x\r\n"},
    {"name cut at the last star", "1a", "a*b*1a\n", " a*b\r\n"},
    {"CR LF dictionary", "2cd", "lake*2cd-north\r\nmere*2cd'\r\n",
     " 2cd-north - lake\r\n lake\r\n MERE\r\n"},
    {"one hit per line and code", "1a", "x*1a/1a'/1a-y\n", " x\r\n"},
    // Written whole, however long.
    {"long name and subclass", "2cd", longname + "*" + longsub + "/1a\n",
     " " + longsub + " - " + longname + "\r\n " + longname + "\r\n"},
    {"the longest line: a 116-character name, the star, a one-byte code", "9", longest + "*9\n",
     " " + longest + "\r\n"},
};

TEST_F(Results, ScanMarks)
{
    for (const ScanCase &c : scancases) {
        SCOPED_TRACE(c.what);
        clear();
        make({c.code});
        int r = -1;
        scan(c.dict, &r);
        EXPECT_EQ(r, 0);
        ASSERT_EQ(tcloseout(), 1);
        EXPECT_EQ(readfile(classfile()), c.file) << classfile();
    }
}

// Relationship codes are searched but never written; each class code goes
// to its own file, and each hit shows on the console in its own format.
TEST_F(Results, ScanWritesEachCodeToItsFile)
{
    make({"1ab", ":x", "2cd"});
    std::string said = scan("a*1ab/:x\nb*2cd-north/:x\nc*:x\n");
    EXPECT_EQ(tcloseout(), 2);
    EXPECT_EQ(readfile("RELSHIP.DOC"), ":x\r\n");
    EXPECT_EQ(readfile("SUBSTIT0.DOC"), " a\r\n");
    EXPECT_EQ(readfile("CLASS0.DOC"), " 2cd-north - b\r\n b\r\n");
    EXPECT_EQ(said, "\n Class   1ab - a              "
                    "\nClass 2cd   Subclass 2cd-north - b");
}

} // namespace
