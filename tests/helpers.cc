#include "helpers.h"

#include "run/driver.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

#include "dictionary/dictionary.h"

namespace fs = std::filesystem;

std::string makescratch(void)
{
    // Test processes run side by side: names come from the random device,
    // and a name already taken is simply skipped.
    static std::random_device rd;
    fs::path base = fs::temp_directory_path();
    for (;;) {
        fs::path p = base / ("topotest-" + std::to_string(rd()));
        std::error_code ec;
        if (fs::create_directory(p, ec))
            return p.string();
        if (ec)
            throw fs::filesystem_error("cannot make a scratch folder", p, ec);
    }
}

void writefile(const std::string &path, const std::string &text)
{
    FILE *fp = fopen(path.c_str(), "wb");
    ASSERT_NE(fp, nullptr) << path;
    ASSERT_EQ(fwrite(text.data(), 1, text.size(), fp), text.size());
    ASSERT_EQ(fclose(fp), 0);
}

std::string readfile(const std::string &path)
{
    FILE *fp = fopen(path.c_str(), "rb");
    if (!fp)
        return "<missing>";
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, fp)) > 0)
        text.append(buf, n);
    fclose(fp);
    return text;
}

std::string docfiles(const std::string &dir)
{
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(dir)) {
        std::string name = e.path().filename().string();
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".DOC") == 0)
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    std::string list;
    for (const auto &n : names)
        list += (list.empty() ? "" : " ") + n;
    return list;
}

namespace {

// The folder of this test program's fixtures, removed when it ends.
struct FixtureFolder {
    std::string path = makescratch();
    int count = 0;
    std::vector<std::string> left;   // fixture files not removed yet
    ~FixtureFolder()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    // Removes every fixture file it can: on POSIX each goes at once, while
    // its stream still reads it; on Windows an open file cannot go, so it
    // goes at a later call, once the test has closed it. Thousands of
    // fixtures then never fill the disk.
    void tidy(void)
    {
        std::vector<std::string> still;
        for (const std::string &f : left)
            if (remove(f.c_str()) != 0)
                still.push_back(f);
        left.swap(still);
    }
};

} // namespace

FILE *fixture(const std::string &text)
{
    // A file of our own folder: tmpfile() on Windows makes its file in the
    // root of the drive, where an ordinary user may not write.
    static FixtureFolder folder;
    std::string path = folder.path + "/fixture-" + std::to_string(folder.count++);
    FILE *fp = fopen(path.c_str(), "w+b");
    if (!fp) {
        ADD_FAILURE() << "cannot make the fixture " << path;
        return nullptr;
    }
    if (fwrite(text.data(), 1, text.size(), fp) != text.size() || fflush(fp) != 0) {
        ADD_FAILURE() << "cannot write the fixture " << path;
        fclose(fp);
        return nullptr;
    }
    rewind(fp);
    folder.left.push_back(path);
    folder.tidy();
    return fp;
}

void InScratch::SetUp()
{
    home = fs::current_path().string();
    dir = makescratch();
    fs::current_path(dir);
}

void InScratch::TearDown()
{
    fs::current_path(home);
    std::error_code ec;
    fs::remove_all(dir, ec);
}

code_entry codes[NCODES];
int lastcode;
resultset results;

linewalk *testwalk(void)
{
    static linewalk w;
    return &w;
}

int tfindword(FILE *fp, const char *key, int keylen)
{
    return findword(fp, key, keylen, codes, &lastcode, testwalk());
}

int tfindplain(FILE *fp, const char *key, int keylen)
{
    return sayfound(lookplain(fp, key, keylen, codes, &lastcode));
}

void tprepcodes(void)
{
    prepcodes(codes, &lastcode);
}

int tmakefiles(FILE *dict)
{
    resultinit(&results, "", "", dict, tellfail);
    const int r = makefiles(&results, codes, lastcode);
    rewind(dict);
    return r;
}

int tscandict(FILE *fp)
{
    return scandict(fp, codes, lastcode, &results, testwalk());
}

int tscanplain(FILE *fp)
{
    return scanplain(fp, codes, lastcode, &results);
}

int tcloseout(void)
{
    return closeout(&results);
}

void setcodes(std::initializer_list<const char *> texts)
{
    memset(codes, 0, sizeof codes);
    int k = 0;
    for (const char *t : texts) {
        snprintf(codes[k].text, sizeof codes[k].text, "%s", t);
        k++;
    }
    lastcode = k - 1;
}

std::string hostiledict(std::mt19937 &rng, size_t lines, bool sorted)
{
    const char alphabet[] = "ab ny*/1:\r\0\xe9\t";
    std::vector<std::string> v;
    for (size_t k = 0; k < lines; k++) {
        std::string l;
        const size_t len = rng() % 7 == 0 ? 100 + rng() % 60 : rng() % 10;
        for (size_t i = 0; i < len; i++)
            l += alphabet[rng() % (sizeof alphabet - 1)];
        // Codes of both kinds, marks for capitals and subclasses, a note,
        // codes of one byte, an entry without codes.
        static const char *const fields[] = {"1a/2b", "1a'/:x", "2b-lake/1a", "note/1a/2b'", "0c/2b",
                                             "1/2-x", "", "1a/1a/:x/", "2b-/2b-k"};
        if (rng() % 3)
            l += std::string("*") + fields[rng() % (sizeof fields / sizeof fields[0])];
        v.push_back(l);
    }
    if (sorted)
        std::sort(v.begin(), v.end());
    std::string text;
    for (const auto &l : v)
        text += l + (rng() % 4 ? "\n" : "\r\n");
    return text;
}


std::string numbered(char letter, int n)
{
    std::string text;
    char line[32];
    for (int k = 0; k < n; k++) {
        snprintf(line, sizeof line, "%c%05d*1a\n", letter, k);
        text += line;
    }
    return text;
}
