// The checker against the lookup itself: the lines it says cannot be found,
// and where it says each lookup stops, are what the plain lookup does for
// every name of the dictionary. And its quick look at the usual entry's
// codes against the field walk: the same findings, byte for byte. Input: a
// byte that picks the block size, then the dictionary.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "check/check.h"
#include "dictionary/dictionary.h"
#include "fuzzio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!takeblocksize(&data, &size))
        return 0;

    char *buf = nullptr, *walked = nullptr;
    size_t len = 0, walkedlen = 0;
    FILE *out = open_memstream(&buf, &len);
    FILE *fp = memfile(data, size);
    checkcount count;
    if (checkdict(fp, "T", out, &count) != 0)
        abort();
    fclose(out);
    out = open_memstream(&walked, &walkedlen);
    checkquick(false);
    rewind(fp);
    if (checkdict(fp, "T", out, &count) != 0)
        abort();
    checkquick(true);
    fclose(out);
    differ("findings", std::string(buf, len), std::string(walked, walkedlen));
    free(walked);
    std::map<size_t, size_t> claimed;
    const char stops[] = " cannot be found: the lookup stops at line ";
    for (char *line = buf; line && *line;) {
        char *lf = strchr(line, '\n');
        if (!lf)
            abort();
        *lf = '\0';
        if (char *at = strstr(line, stops))
            claimed[strtoul(line + 2, nullptr, 10)] = strtoul(at + strlen(stops), nullptr, 10);
        line = lf + 1;
    }
    free(buf);

    // The lookup of every name, read a line at a time: where it stops.
    rewind(fp);
    std::vector<std::string> keys;
    std::vector<long> ends;
    int n;
    while ((n = nextline(fp)) >= 0) {
        const char *star = static_cast<const char *>(memchr(rbuff, '*', static_cast<size_t>(n)));
        keys.push_back(star ? std::string(rbuff, static_cast<size_t>(star - rbuff) + 1) : "");
        ends.push_back(ftell(fp));
    }
    if (keys.size() != count.lines)
        abort();
    std::map<size_t, size_t> done;
    said();
    for (size_t i = 0; i < keys.size(); i++) {
        if (keys[i].empty())
            continue;
        rewind(fp);
        findplain(fp, keys[i].c_str(), static_cast<int>(keys[i].size()));
        said();   // its message is of no interest here
        size_t stop = static_cast<size_t>(std::find(ends.begin(), ends.end(), ftell(fp)) - ends.begin());
        if (stop != i)
            done[i + 1] = stop + 1;
    }
    fclose(fp);
    if (claimed != done)
        abort();
    return 0;
}
