// The checker's findings: said as a compiler says them, or held back.
#include <cstdarg>
#include <cstring>
#include <string>

#include "check/pass.h"
#include "console/console.h"

namespace checking {

// With more set, the dots follow even when all n bytes are shown: checkbytes() sets it when the
// line runs on past the bytes it holds.
std::string quote(const char *p, size_t n, bool more)
{
    std::string s = "\"";
    const size_t shown = utf8cut(p, n, SHOWMAX);   // never part of a character
    quotebytes(p, shown, &s, conutf8());
    s += '"';
    if (shown < n || more)
        s += "...";
    return s;
}

void finding(checkstate &st, bool error, const char *fmt, ...)
{
    // A finding dropped here is not counted either; the PRINT pass that follows zeroes the counts
    // and makes them anew.
    if (st.mode == COLLECT || (st.mode == COUNT && st.heldover))
        return;
    // A file name has no bound but the system's: the finding is made as
    // long as it needs to be.
    std::string text = st.name;
    char head[64];
    snprintf(head, sizeof head, ":%llu: %s: ", static_cast<unsigned long long>(st.line), error ? "error" : "warning");
    text += head;
    va_list ap, again;
    va_start(ap, fmt);
    // The first vsnprintf uses up ap, so a second formatting needs its own copy.
    va_copy(again, ap);
    char msg[512];
    const int n = vsnprintf(msg, sizeof msg, fmt, ap);
    va_end(ap);
    if (n >= 0 && static_cast<size_t>(n) < sizeof msg) {
        text += msg;
    } else if (n > 0) {
        const size_t at = text.size();
        // One byte more than the message, for the NUL vsnprintf writes: a message of 600 bytes
        // grows text by 601, then the NUL is cut off.
        text.resize(at + static_cast<size_t>(n) + 1);
        vsnprintf(&text[at], static_cast<size_t>(n) + 1, fmt, again);
        text.resize(at + static_cast<size_t>(n));
    }
    va_end(again);
    if (st.mode == PRINT) {
        st.out.put(st.out.ctx, text.data(), text.size());
    } else if (st.held.size() + text.size() < HELDMAX) {
        (st.held += text) += '\n';
    } else {
        // One finding too many drops all those held, since the PRINT pass says every one again
        // from the first line.
        st.heldover = true;
        st.held.clear();
    }
    if (error) {
        st.count->errors++;
        st.count->said++;
    } else {
        st.count->warnings++;
    }
}

} // namespace checking

void checksummary(const char *name, const checkcount *count, FILE *out)
{
    auto many = [](size_t n, const char *one, const char *more) {
        return std::to_string(n) + " " + (n == 1 ? one : more);
    };
    // The temporary strings live until fprintf returns, so their c_str() pointers hold. With 5
    // errors and 2 said, this gives "5 errors (2 shown; --all shows each)".
    fprintf(out, "%s: %s, %s, %s, %s", saidpath(name).c_str(), many(count->lines, "line", "lines").c_str(),
            many(count->entries, "entry", "entries").c_str(),
            (many(count->errors, "error", "errors") +
             (count->said < count->errors ? " (" + std::to_string(count->said) + " shown; --all shows each)" : ""))
                .c_str(),
            many(count->warnings, "warning", "warnings").c_str());
    if (count->outoforder)
        fprintf(out, "; sort it with topocheck --sort %s", strcmp(name, "-") == 0 ? "-o OUT -" : saidpath(name).c_str());
    putc('\n', out);
}
