// The checker's rules of one line: its bytes as topo reads them, whether
// it is an entry, its codes, its name, its line end.
#include <cstring>
#include <string>

#include "check/pass.h"
#include "console/console.h"
#include "unicode/compose.h"

namespace checking {

namespace {

// A code as the code preparation leaves it.
std::string bare(const char *p, size_t n)
{
    return std::string(p, barelen(p, n));
}

// Whether a relationship code (a field that begins with no digit) of the
// line l holds a mark it is cut at: the fields start at the bits of
// starts, the marks stand at the bits of marks, all below 64. Each mark's
// field is the one that starts last at or before it; marks are few, and
// most stand in class codes, so the test at each is foreseen.
inline bool relmarked(const char *l, uint64_t starts, uint64_t marks)
{
    for (; marks; marks &= marks - 1) {
        const int m = lowbit(marks);
        const uint64_t before = starts & (~uint64_t{0} >> (63 - m));   // the starts at or below m
        if (before && !isdigit09(static_cast<unsigned char>(l[highbit(before)])))
            return true;
    }
    return false;
}

// The code fields of an entry, as the lookup puts them in the code table:
// found from the places of the '/' in the line, b.
void checkcodes(checkstate &st, const char *l, size_t len, size_t keylen, const linebits &b)
{
    size_t flen;
    const char *p = codefields(l, len, keylen, &flen);
    if (!p)
        return;   // not coded: the lookup says so itself
    const size_t start = static_cast<size_t>(p - l), end = start + flen;
    // A note begins with a-z; a first field that begins as a word does
    // otherwise is a relationship code, and its meaning changes unseen.
    const unsigned char first = static_cast<unsigned char>(*p);
    if (start == keylen && flen > 0 && ((first >= 'A' && first <= 'Z') || first >= 0x80)) {
        const char *slash = static_cast<const char *>(memchr(p, '/', flen));
        finding(st, false, "first field %s begins with %s, not a-z, so it is no note: topo takes it for a relationship code and writes it to RELSHIP.DOC",
                quote(p, slash ? static_cast<size_t>(slash - p) : flen).c_str(),
                first >= 0x80 ? "a byte from 0x80 up" : "a capital");
    }
    if (st.quick && end < 64 && flen <= size_t{CODEMAX}) {
        // The usual entry, told from its '/' alone: no more than NCODES
        // fields, none empty, none that begins with 0, none too long.
        const uint64_t range = ((uint64_t{1} << end) - 1) & ~((uint64_t{1} << start) - 1);
        const uint64_t slashes = b.slash[0] & range;
        const uint64_t starts = ((slashes << 1) | uint64_t{1} << start) & range;   // each field's first byte
        const uint64_t ends = ((slashes >> 1) | uint64_t{1} << (end - 1)) & range;   // each field's last byte
        const bool empty = (starts & slashes) != 0 || (slashes >> (end - 1) & 1) != 0;
        // Nor a relationship code cut at its marks, which the field walk
        // tells: looked for only where a mark stands at all.
        if (!empty && (starts & b.zero[0]) == 0 && ((starts | ends) & b.blank[0]) == 0 && bitcount(slashes) < NCODES &&
            !relmarked(l, starts, b.mark[0] & range))
            return;
    }
    int k = 0;
    for (size_t from = start;;) {
        const size_t to = nextbit(b.slash, from, end);   // the field [from, to)
        const size_t n = to - from;
        const char *f = l + from;
        if (++k > NCODES) {
            finding(st, true, "entry has more than %d code fields; topo keeps the first %d, so %s is ignored",
                    NCODES, NCODES, quote(f, end - from).c_str());
            return;
        }
        if (n == 0) {
            finding(st, false, "empty code field; it becomes an empty line in RELSHIP.DOC");
        } else if (bitat(b.zero, from)) {
            finding(st, false, "code %s begins with 0; it names no class and goes to a NOCLASS file",
                    quote(f, n).c_str());
        }
        // A blank at either end of a code is easily typed and never seen.
        if (n > 0 && bitat(b.blank, from))
            finding(st, false, "code %s begins with a blank; topo takes it for a relationship code and writes it to RELSHIP.DOC",
                    quote(f, n).c_str());
        else if (n > 0 && bitat(b.blank, to - 1) && isdigit09(static_cast<unsigned char>(*f)))
            finding(st, false, "code %s ends with a blank; topo looks for it with the blank, so a line that has the code without it is not in its class file",
                    quote(f, n).c_str());
        else if (n > 0 && bitat(b.blank, to - 1))
            finding(st, false, "code %s ends with a blank, which RELSHIP.DOC keeps", quote(f, n).c_str());
        // A relationship code is cut at its marks as a class code is, and
        // RELSHIP.DOC gets what is left (a blank first is said above).
        if (n > 0 && !isdigit09(static_cast<unsigned char>(*f)) && !bitat(b.blank, from)) {
            const size_t kept = n < size_t{CODEMAX} ? n : size_t{CODEMAX}, cut = barelen(f, kept);
            if (cut < kept)
                finding(st, false, "relationship code %s is cut at its marks ('-' and the apostrophe), so RELSHIP.DOC gets %s",
                        quote(f, n).c_str(), quote(f, cut).c_str());
        }
        if (n > size_t{CODEMAX}) {
            std::string kept = bare(f, CODEMAX), whole = bare(f, n);
            if (kept != whole)
                finding(st, true, "code %s is cut to its first %d bytes, so topo looks for %s",
                        quote(f, n).c_str(), CODEMAX, quote(kept.data(), kept.size()).c_str());
        }
        if (to == end)
            return;
        from = to + 1;
    }
}

// The name of n bytes at p against Unicode's composed form (NFC): a
// name in another form is not the name a keyboard types, and two names
// equal once composed look the same. Only well-formed UTF-8 is judged.
void checkform(checkstate &st, const char *p, size_t n)
{
    std::string nfc;
    if (!composed(p, n, &nfc))
        return;
    const bool other = nfc.size() != n || memcmp(nfc.data(), p, n) != 0;
    if (other)
        finding(st, false, "name %s is not in Unicode's composed form (NFC); typed as %s, it is not found",
                quote(p, n).c_str(), quote(nfc.data(), nfc.size()).c_str());
    auto at = st.forms.emplace(nfc, std::make_pair(std::string(p, n), st.line));
    const std::pair<std::string, size_t> &seen = at.first->second;
    if (!at.second && (seen.first.size() != n || memcmp(seen.first.data(), p, n) != 0))
        finding(st, false, "name %s and %s (line %llu) are one name once composed (NFC): they look the same, but topo takes them for two",
                quote(p, n).c_str(), quote(seen.first.data(), seen.first.size()).c_str(),
                static_cast<unsigned long long>(seen.second));
}

} // namespace

// Looks at the line the walker handed out: the line scan.
void viewline(lineview &v, const linewalk &w)
{
    v.p = w.line;
    v.len = w.len;
    v.cut = w.cut;
    v.whole = w.whole;
    v.end = w.eol;
    linescan(v.p, v.cut, &v.b);
    const size_t starat = nextbit(v.b.star, 0, v.cut);
    v.star = starat < v.cut ? v.p + starat : nullptr;
    v.laststar = v.star ? v.p + lastbit(v.b.star, v.cut) : nullptr;
    v.keylen = v.star ? starat + 1 : 0;
}

// What the bytes of the line do to topo's reading of it: a byte order
// mark, a line too long, a NUL, a CR that ends nothing.
void checkbytes(checkstate &st, const lineview &v)
{
    if (v.len >= 3 && memcmp(v.p, "\xef\xbb\xbf", 3) == 0) {
        if (st.line == 1)
            finding(st, true, "the file begins with a UTF-8 byte order mark, so the first name can never be typed");
        else
            finding(st, true, "line begins with a UTF-8 byte order mark, so its name can never be typed");
    }
    const size_t have = v.len < v.whole ? v.len : v.whole;   // of the characters, at p
    if (v.whole > size_t{LINEMAX})
        finding(st, true, "line is %llu bytes long; topo reads only the first %d, so %s is cut off",
                static_cast<unsigned long long>(v.whole), LINEMAX,
                quote(v.p + LINEMAX, have - LINEMAX, v.whole > have).c_str());
    const size_t kept = have < size_t{LINEMAX} ? have : size_t{LINEMAX};
    const char *nul = v.cut < kept ? static_cast<const char *>(memchr(v.p, '\0', kept)) : nullptr;
    if (nul)
        finding(st, true, "NUL byte at column %llu; topo reads the line only up to it, so %s is ignored",
                static_cast<unsigned long long>(nul - v.p + 1),
                quote(nul + 1, static_cast<size_t>(v.p + kept - nul - 1)).c_str());
    const size_t crat = nextbit(v.b.cr, 0, v.cut);
    if (crat < v.cut)
        finding(st, true, "CR without LF at column %llu does not end the line; what follows it belongs to this line",
                static_cast<unsigned long long>(crat + 1));
    const size_t ctlat = nextbit(v.b.ctrl, 0, v.cut);
    if (ctlat < v.cut)
        finding(st, false, "control character %s at column %llu; an editor may hide it, and topo shows it only as a stand-in",
                quote(v.p + ctlat, static_cast<unsigned char>(v.p[ctlat]) == 0xc2 ? 2 : 1).c_str(),
                static_cast<unsigned long long>(ctlat + 1));
}

// What topo makes of the line as an entry: whether it is one, whether the
// lookup reaches it, its codes and its name.
void checkentry(checkstate &st, const lineview &v, bool unreachable)
{
    if (v.cut == 0) {
        finding(st, false, "empty line");
        return;
    }
    if (!v.star) {
        finding(st, true, "line has no '*'; topo never lists it, and its codes never count");
        return;
    }
    if (unreachable && st.mode == PRINT) {
        // Each counts as an error; the line where its lookup stops says the
        // others together, and --all says them one by one too. A name
        // entered twice is a fix of its own: always said.
        const checkstate::stop at = stopof(st, v);
        if (at.same || st.all)
            finding(st, true, "%s cannot be found: the lookup stops at line %llu, %s",
                    quote(v.p, v.keylen - 1).c_str(), static_cast<unsigned long long>(at.line),
                    at.same ? "where the same name stands first" : "which sorts after it");
        else
            st.count->errors++;
    }
    checkcodes(st, v.p, v.cut, v.keylen, v.b);
    if (v.keylen >= 2 && v.p[v.keylen - 2] == ' ')
        finding(st, false, "name %s ends with a blank before its '*'; typed without the blank, it is not found",
                quote(v.p, v.keylen - 1).c_str());
    if (v.keylen - 1 > size_t{WORDMAX})
        finding(st, false, "name is %s long; at most %d bytes can be typed", lengthsaid(v.p, v.keylen - 1, conutf8()).c_str(),
                WORDMAX);
    // Only a name with a byte that Unicode's composed form may change (K
    // among the capitals) is looked at by its rules.
    const bool capitals = nextbit(v.b.upper, 0, v.keylen - 1) < v.keylen - 1;
    if (capitals || nextbit(v.b.unicode, 0, v.keylen - 1) < v.keylen - 1)
        checkform(st, v.p, v.keylen - 1);
    if (capitals)
        finding(st, false, "name %s has capital letters; the prompt asks for low-case letters",
                quote(v.p, v.keylen - 1).c_str());
    if (v.laststar != v.star)
        finding(st, false, "second '*'; class files list the name up to the last '*', as %s",
                quote(v.p, static_cast<size_t>(v.laststar - v.p)).c_str());
}

// LF and CR LF mixed: said once, at the first line whose end differs from
// the first line's.
void checkend(checkstate &st, const lineview &v)
{
    if (v.end == ENDNONE)
        return;
    if (st.firstendline == 0) {
        st.firstend = v.end;
        st.firstendline = st.line;
    } else if (v.end != st.firstend && !st.mixsaid) {
        st.mixsaid = true;
        finding(st, false, "line ends in %s, but line %llu ends in %s",
                v.end == ENDCRLF ? "CR LF" : "LF alone", static_cast<unsigned long long>(st.firstendline),
                st.firstend == ENDCRLF ? "CR LF" : "LF alone");
    }
}

// Only what the lookups need of the line: its name.
void viewname(lineview &v, const linewalk &w)
{
    v.p = w.line;
    v.cut = w.cut;
    v.star = static_cast<const char *>(memchr(v.p, '*', v.cut));
    v.keylen = v.star ? static_cast<size_t>(v.star - v.p) + 1 : 0;
}

} // namespace checking
