// The forms of the vector code against each other: the scalar ones, SSE2
// and AVX2 (where the machine has them). The pair filter must find the
// same place on any bytes, for any set; the line scan, the common length
// and the line-head search (the first bytes its head) must give the same.
// The start filter must find the same place in every form, and the place
// where the first three bytes of a code (all of a shorter one) stand; its
// masks of whole steps every such place.
// Input: the number of entries (and, in bit 4, whether every code of the
// start filter has three bytes, as its Bloom filters need; in bit 5,
// whether every other entry is a pair before its third byte alone), three bytes
// for each (first byte, lowest and highest second byte; for the start
// filter a code of one to three of them), then the bytes to search, from
// every start.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dictionary/dictionary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    size_t n = data[0] % 16;
    const bool three = (data[0] & 16) != 0;
    const bool thirds = (data[0] & 32) != 0;   // pairs before their third bytes alone
    data++, size--;
    if (size < 3 * n)
        return 0;
    static pairset ps;
    static startset ss;
    pairclear(&ps);
    startclear(&ss);
    std::vector<std::string> codes;
    for (size_t k = 0; k < n; k++) {
        unsigned char b0 = data[3 * k], lo = data[3 * k + 1], hi = data[3 * k + 2];
        if (thirds && k % 2 == 0)
            pairthird(&ps, b0, lo, hi);   // the pair b0 lo, before hi alone
        else
            pairadd(&ps, b0, lo < hi ? lo : hi, lo < hi ? hi : lo);
        codes.push_back(std::string(reinterpret_cast<const char *>(data + 3 * k), three ? 3 : 1 + (b0 ^ lo ^ hi) % 3));
        startadd(&ss, reinterpret_cast<const unsigned char *>(codes.back().data()), codes.back().size());
    }
    startdone(&ss);
    data += 3 * n, size -= 3 * n;
    if (size < 1)
        return 0;
    // w[last] must be readable: the last byte is the end, as an LF is.
    std::vector<unsigned char> w(data, data + size);
    const size_t last = size - 1;
    const int forms[] = {FORMSSE2, FORMAVX2};
    for (size_t i = 0; i <= last; i += 1 + i / 8) {
        vectorform(FORMSCALAR);
        size_t want = pairnextplain(&ps, w.data(), i, last);
        if (pairnext(&ps, w.data(), i, last) != want)
            abort();
        for (int form : forms) {
            if (!vectorform(form))
                continue;
            if (pairnext(&ps, w.data(), i, last) != want)
                abort();
        }
    }
    // The start filter reads the byte after w[last] too.
    std::vector<unsigned char> w3(w);
    w3.push_back(data[0]);
    // first[p]: the first place from p on where a code stands.
    std::vector<size_t> first(last + 1, last);
    for (size_t p = last; p-- > 0;) {
        first[p] = first[p + 1];
        for (const std::string &c : codes)
            if (memcmp(w3.data() + p, c.data(), c.size()) == 0)
                first[p] = p;
    }
    for (size_t i = 0; i <= last; i += 1 + i / 8) {
        for (int form : {FORMSCALAR, FORMSSE2, FORMAVX2}) {
            if (vectorform(form) && startnext(&ss, w3.data(), i, last) != first[i])
                abort();
        }
    }
    // The masks of whole steps of 64: bit k where a code stands at i + k.
    for (size_t i = 0; i + 64 <= last; i += 1 + i / 4) {
        const size_t steps = (last - i) / 64;
        std::vector<uint64_t> want(steps, 0), ends(steps, 0), got(steps);
        // The LF count of every byte from i on.
        const size_t lfs = countlfplain(reinterpret_cast<const char *>(w3.data()) + i, w3.size() - i);
        for (size_t k = 0; k < 64 * steps; k++) {
            if (first[i + k] == i + k)
                want[k / 64] |= uint64_t{1} << (k % 64);
            if (w3[i + k] == '\n' || w3[i + k] == '\0')
                ends[k / 64] |= uint64_t{1} << (k % 64);
        }
        for (int form : {FORMSCALAR, FORMSSE2, FORMAVX2}) {
            if (!vectorform(form))
                continue;
            startmasks(&ss, w3.data() + i, 64 * steps, got.data());
            if (got != want)
                abort();
            endmasks(w3.data() + i, 64 * steps, got.data());
            if (got != ends)
                abort();
            if (lfcount(w3.data() + i, w3.size() - i) != lfs)
                abort();
        }
    }
    // The line scan and the common length, on the first bytes as a line
    // and the rest as a second one.
    size_t len = size < size_t{LINEMAX + 1} ? size : size_t{LINEMAX + 1};
    std::vector<char> a(len + OVERREAD, 0), b(len + OVERREAD, 0);
    memcpy(a.data(), data, len);
    memcpy(b.data(), data + size - len, len);
    vectorform(FORMSCALAR);
    linebits want;
    linescan(a.data(), len, &want);
    size_t common = commonlen(a.data(), b.data(), len);
    for (int form : forms) {
        if (!vectorform(form))
            continue;
        linebits got;
        linescan(a.data(), len, &got);
        if (memcmp(&got, &want, sizeof got) != 0 || commonlen(a.data(), b.data(), len) != common)
            abort();
    }
    // The line-head search: the first bytes as the head, the rest as text.
    keyhead h;
    h.n = 1 + data[0] % HEADMAX;
    for (size_t j = 0; j < h.n; j++)
        h.b[j] = j + 1 < size ? data[j + 1] : 'a';
    std::vector<unsigned char> t(w.begin(), w.end());
    t.resize(t.size() + HEADMAX, 0);
    for (size_t i = 0; i <= last; i += 1 + i / 8) {
        vectorform(FORMSCALAR);
        const size_t want2 = headnext(h, t.data(), i, last);
        for (int form : forms) {
            if (vectorform(form) && headnext(h, t.data(), i, last) != want2)
                abort();
        }
    }
    vectorform(FORMBEST);
    return 0;
}
