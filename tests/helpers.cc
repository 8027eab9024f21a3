#include "helpers.h"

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

FILE *fixture(const std::string &text)
{
    FILE *fp = tmpfile();
    if (!fp)
        return nullptr;
    fwrite(text.data(), 1, text.size(), fp);
    rewind(fp);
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
