// toposerve's server. HTTP is cpp-httplib's; what is topo's own is the
// guard in front of it (a request's head read whole, bounded in bytes and
// time, before the library sees it; GET and HEAD alone; the Host checked)
// and the answers, each from topolook's steps with a printer of the page's
// form.
#include <atomic>
#include <cstdint>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include "check/check.h"
#include "console/console.h"
#include "dictionary/dictionary.h"
#include "files/files.h"
#include "look/html.h"
#include "look/run.h"
#include "results/results.h"
#include "serve/net.h"
#include "serve/pages.h"
#include "serve/server.h"

namespace {

const size_t HEADMAX = 8192;     // a request's line and headers, at most
const int REQUESTMS = 10000;     // a request's head, from its first byte to its end
const int KEEPMS = 5000;         // a kept connection's wait for its next request
const int SENDMS = 10000;        // a write that cannot go on
const size_t CONNMAX = 64;       // connections held at once; the next are refused
const size_t ANSWERMAX = 4;      // answers made at once; the others wait their turn
const size_t KEEPMAX = 100;      // requests on one connection
const size_t COMPLETEMAX = 50;   // names a completion offers
const size_t KINSHOWN = 10;      // relatives a name's page shows

// The security headers of every answer: no script but the server's own
// file, no style but its own, nothing from another site, no framing.
const char CSP[] =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src 'self'; "
    "form-action 'self'; base-uri 'none'; frame-ancestors 'none'";

void secure(httplib::Response &res)
{
    res.set_header("Content-Security-Policy", CSP);
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_header("Cache-Control", "no-store");
}

// A connection's bytes read and not yet taken by a request.
struct conn {
    socket_t s;
    std::string buf;
    size_t at = 0;
};

enum headgot { HEADOK, HEADLINELONG, HEADLONG, HEADSLOW, HEADGONE };

using clock = std::chrono::steady_clock;

int msleft(clock::time_point end)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

// Reads until c holds a whole request head (its blank line) from c.at on:
// within HEADMAX bytes and REQUESTMS of its first byte, or not at all.
headgot readhead(conn &c)
{
    c.buf.erase(0, c.at);
    c.at = 0;
    const clock::time_point end = clock::now() + std::chrono::milliseconds(REQUESTMS);
    size_t looked = 0;   // no head's end before this
    for (;;) {
        const size_t most = std::min(c.buf.size(), HEADMAX);
        for (size_t k = looked; k < most; k++) {
            if (c.buf[k] == '\n' && ((k >= 1 && c.buf[k - 1] == '\n') || (k >= 2 && c.buf[k - 1] == '\r' && c.buf[k - 2] == '\n')))
                return HEADOK;
        }
        looked = most > 2 ? most - 2 : 0;
        if (c.buf.size() >= HEADMAX)
            return memchr(c.buf.data(), '\n', HEADMAX) ? HEADLONG : HEADLINELONG;
        if (netwait(c.s, msleft(end), false) != NETREADY)
            return msleft(end) == 0 ? HEADSLOW : HEADGONE;
        char more[4096];
        const long n = netrecv(c.s, more, std::min(sizeof more, HEADMAX + 1 - c.buf.size()));
        if (n <= 0)
            return HEADGONE;
        c.buf.append(more, static_cast<size_t>(n));
    }
}

// Writes all n bytes at p, or fails: each send waits at most SENDMS
// (netsendtimeout()), so no poll is needed before it.
bool sendall(socket_t s, const char *p, size_t n)
{
    while (n > 0) {
        const long k = netsend(s, p, n);
        if (k <= 0)
            return false;
        p += k;
        n -= static_cast<size_t>(k);
    }
    return true;
}

// A plain answer of the guard's own, the connection closed after it.
void refuse(socket_t s, int status, const char *reason, const char *why, const char *more = "")
{
    char head[1024];
    netsendtimeout(s, SENDMS);
    const int n = snprintf(head, sizeof head,
                           "HTTP/1.1 %d %s\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: %zu\r\n"
                           "Connection: close\r\nContent-Security-Policy: %s\r\nX-Content-Type-Options: nosniff\r\n%s\r\n",
                           status, reason, strlen(why) + 1, CSP, more);
    if (n > 0 && static_cast<size_t>(n) < sizeof head && sendall(s, head, static_cast<size_t>(n)))
        sendall(s, why, strlen(why)) && sendall(s, "\n", 1);
}

// The head's first word, and whether some header says a body follows
// (a length other than 0, or a transfer coding).
void headof(const std::string &h, std::string *method, bool *body)
{
    *method = h.substr(0, std::min(h.find(' '), h.find('\r')));
    *body = false;
    for (size_t at = h.find('\n'); at != std::string::npos && at + 1 < h.size(); at = h.find('\n', at + 1)) {
        std::string name;
        size_t k = at + 1;
        for (; k < h.size() && h[k] != ':' && h[k] != '\n'; k++)
            name += static_cast<char>(tolower(static_cast<unsigned char>(h[k])));
        if (name == "transfer-encoding") {
            *body = true;
        } else if (name == "content-length") {
            for (k++; k < h.size() && h[k] != '\r' && h[k] != '\n'; k++)
                if (h[k] != ' ' && h[k] != '\t' && h[k] != '0')
                    *body = true;
        }
    }
}

// What httplib reads a request from: the bytes the guard read first, then
// the socket, each wait bounded.
class guardstream : public httplib::Stream {
public:
    explicit guardstream(conn &connection) : c(connection) {}
    bool is_readable() const override { return c.at < c.buf.size() || netwait(c.s, REQUESTMS, false) == NETREADY; }
    /// A write fails by itself when the peer is gone or stops reading for
    /// SENDMS: no wait before each block.
    bool is_writable() const override { return true; }
    ssize_t read(char *p, size_t n) override
    {
        if (c.at < c.buf.size()) {
            n = std::min(n, c.buf.size() - c.at);
            memcpy(p, c.buf.data() + c.at, n);
            c.at += n;
            return static_cast<ssize_t>(n);
        }
        if (netwait(c.s, REQUESTMS, false) != NETREADY)
            return -1;
        return netrecv(c.s, p, n);
    }
    ssize_t write(const char *p, size_t n) override { return sendall(c.s, p, n) ? static_cast<ssize_t>(n) : -1; }
    void get_remote_ip_and_port(std::string &ip, int &port) const override { netaddr(c.s, true, &ip, &port); }
    void get_local_ip_and_port(std::string &ip, int &port) const override { netaddr(c.s, false, &ip, &port); }
    socket_t socket() const override { return c.s; }

private:
    conn &c;
};

thread_local bool refusing = false;   // set by the pool around a connection it cannot take

// The library's server with the guard in front of each connection.
class guarded : public httplib::Server {
private:
    bool process_and_close_socket(socket_t s) override
    {
        if (refusing) {
            refuse(s, 503, "Service Unavailable", "too many connections at once; try again", "Retry-After: 1\r\n");
        } else {
            netsendtimeout(s, SENDMS);
            conn c{s, {}, 0};
            for (size_t k = 0; k < KEEPMAX; k++) {
                if (c.at == c.buf.size() && netwait(s, k == 0 ? REQUESTMS : KEEPMS, false) != NETREADY)
                    break;
                const headgot g = readhead(c);
                if (g == HEADLINELONG)
                    refuse(s, 414, "URI Too Long", "the request line is longer than 8192 bytes");
                else if (g == HEADLONG)
                    refuse(s, 431, "Request Header Fields Too Large", "the request's head is longer than 8192 bytes");
                else if (g == HEADSLOW)
                    refuse(s, 408, "Request Timeout", "the request did not come whole within 10 seconds");
                if (g != HEADOK)
                    break;
                std::string method;
                bool body;
                headof(c.buf, &method, &body);
                if (method != "GET" && method != "HEAD") {
                    refuse(s, 405, "Method Not Allowed", "only GET and HEAD are answered", "Allow: GET, HEAD\r\n");
                    break;
                }
                if (body) {
                    refuse(s, 413, "Content Too Large", "a request here has no body");
                    break;
                }
                guardstream strm(c);
                bool closed = false;
                if (!process_request(strm, k + 1 == KEEPMAX, closed, nullptr) || closed)
                    break;
            }
        }
        netshut(s);
        return true;
    }
};

// The library's task queue, holding at most CONNMAX connections: one more
// is answered 503 at once, by the thread that accepted it.
class pool : public httplib::TaskQueue {
public:
    explicit pool(size_t n)
    {
        for (size_t k = 0; k < n; k++)
            threads.emplace_back([this] { work(); });
    }
    void enqueue(std::function<void()> fn) override
    {
        {
            std::unique_lock<std::mutex> l(m);
            if (busy + jobs.size() < CONNMAX) {
                jobs.push_back(std::move(fn));
                cv.notify_one();
                return;
            }
        }
        refusing = true;
        fn();
        refusing = false;
    }
    void shutdown() override
    {
        {
            std::unique_lock<std::mutex> l(m);
            stopping = true;
        }
        cv.notify_all();
        for (std::thread &t : threads)
            t.join();
    }

private:
    void work()
    {
        for (;;) {
            std::function<void()> fn;
            {
                std::unique_lock<std::mutex> l(m);
                cv.wait(l, [this] { return stopping || !jobs.empty(); });
                if (jobs.empty())
                    return;
                fn = std::move(jobs.front());
                jobs.pop_front();
                busy++;
            }
            fn();
            std::unique_lock<std::mutex> l(m);
            busy--;
        }
    }
    std::mutex m;
    std::condition_variable cv;
    std::deque<std::function<void()>> jobs;
    std::vector<std::thread> threads;
    size_t busy = 0;
    bool stopping = false;
};

// The turns of answering: ANSWERMAX at once, so that memory stays
// bounded however many connections wait.
class turns {
public:
    void take()
    {
        std::unique_lock<std::mutex> l(m);
        cv.wait(l, [this] { return held < ANSWERMAX; });
        held++;
    }
    void give()
    {
        {
            std::unique_lock<std::mutex> l(m);
            held--;
        }
        cv.notify_one();
    }

private:
    std::mutex m;
    std::condition_variable cv;
    size_t held = 0;
};

turns answering;

// A turn held for as long as its holder lives (an answer streamed holds it
// until its last block).
struct turn {
    turn() { answering.take(); }
    ~turn() { answering.give(); }
    turn(const turn &) = delete;
    turn &operator=(const turn &) = delete;
};

// A request's target taken apart: its path and the values of its query.
struct target {
    std::string path;
    std::string query;
    bool value(const char *key, std::string *out, bool *bad) const
    {
        const std::string want = std::string(key) + '=';
        for (size_t at = 0; at <= query.size();) {
            size_t amp = query.find('&', at);
            if (amp == std::string::npos)
                amp = query.size();
            if (query.compare(at, want.size(), want) == 0) {
                if (!urldecode(query.substr(at + want.size(), amp - at - want.size()), true, out))
                    *bad = true;
                return true;
            }
            at = amp + 1;
        }
        return false;
    }
};

// What one request is answered with, by the server's configuration.
class answers {
public:
    explicit answers(const serveconf &conf) : c(conf) {}
    void answer(const httplib::Request &req, httplib::Response &res);

private:
    void index(httplib::Response &res);
    void ask(httplib::Response &res, lookmode mode, bool api, const std::string &name, size_t page);
    void file(httplib::Response &res, const std::string &name, const std::string &file);
    std::string relatives(const std::string &name);
    void codes(httplib::Response &res);
    void codesapi(httplib::Response &res);
    template <class F>
    bool reading(httplib::Response &res, F read);
    void check(httplib::Response &res, size_t page);
    void complete(httplib::Response &res, const std::string &prefix);
    void text(httplib::Response &res, int status, const std::string &why);
    void page(httplib::Response &res, int status, const std::string &title, const std::string &body);
    bool opened(httplib::Response &res, FILE **fp);
    const serveconf &c;
};

void answers::text(httplib::Response &res, int status, const std::string &why)
{
    res.status = status;
    res.set_content(why + "\n", "text/plain; charset=utf-8");
}

void answers::page(httplib::Response &res, int status, const std::string &title, const std::string &body)
{
    res.status = status;
    res.set_content(pagehead(title, c.dict) + body + pagefoot(), "text/html; charset=utf-8");
}

// The dictionary opened for a request: false, answered 503 with the
// reason, when it cannot be.
bool answers::opened(httplib::Response &res, FILE **fp)
{
    const char *why = nullptr;
    *fp = openread(c.dict.c_str(), &why);
    if (!*fp)
        text(res, 503, saidpath(c.dict) + ": " + (why ? why : strerror(errno)));
    return *fp != nullptr;
}

// Sends an answer's blocks to the library's sink as they are written.
bool tosink(void *ctx, const char *p, size_t n)
{
    httplib::DataSink &sink = *static_cast<httplib::DataSink *>(ctx);
    return sink.is_writable() && sink.write(p, n);
}

// The options of topolook that a request of name in mode asks, on the
// served dictionary: the name looked up whole, whatever its length.
options askof(const serveconf &c, lookmode mode, const std::string &name)
{
    options o;
    o.dict = c.dict.c_str();
    o.mode = mode;
    o.wholename = true;
    o.names.push_back(name);
    o.nameat.push_back(1);
    return o;
}

// Gathers a run's blocks in the string at ctx: a page, which is bounded.
bool tostring(void *ctx, const char *p, size_t n)
{
    static_cast<std::string *>(ctx)->append(p, n);
    return true;
}

// The rest of a run, its blocks sent as they are written. An answer cut
// short (the dictionary changed or could not be read, the client gone,
// memory short) ends without its last chunk, so the client can tell it
// from a whole one; the library closes the connection.
bool streamed(lookrun &r, httplib::DataSink &sink)
{
    r.out.send = tosink;
    r.out.sendctx = &sink;
    try {
        lookanswer(r);
    } catch (const std::bad_alloc &) {
        return false;
    }
    if (r.t.trouble || r.out.failed)
        return false;
    sink.done();
    return true;
}

// A name (or with bycode a code, with related a name's relatives): the API
// streams topolook's JSON lines; a page shows the records as HTML, a page of
// PAGELINES lines of each file at a time. 404 for what is not answered.
void answers::ask(httplib::Response &res, lookmode mode, bool api, const std::string &name, size_t pagenum)
{
    options o = askof(c, mode, name);
    o.json = api;
    o.entries = !api && mode == lookmode::names;
    // Relatives a window at a time, never all of them kept: the whole
    // answer for the API, a page of them for a page.
    o.kinwindow = true;
    o.kinfrom = api ? 0 : pagenum * PAGELINES;
    o.kinmost = api ? SIZE_MAX : size_t{PAGELINES};
    if (mode == lookmode::bycode) {
        std::string code = name, why;
        if (!ascode(&code, &why)) {
            std::string q = "code \"";
            quotebytes(name.data(), name.size(), &q, true);
            if (api)
                return text(res, 400, q + '"' + why);
            std::string said = "<p class=\"why\">";
            htmltext(q + '"' + why, &said);
            return page(res, 400, "Not a code", said + "</p>");
        }
    }
    // A code held by no entry is known only once the dictionary is read:
    // a first quiet pass tells, so that the status comes before the lines.
    bool held = true;
    if (mode == lookmode::bycode) {
        turn t;
        options q = o;
        q.quiet = true;
        q.json = false;
        lookrun r(q);
        r.t.quiet = true;
        r.p.reset(new quietprinter(&r.out));
        if (lookbegin(r) < 0)
            lookanswer(r);
        if (r.t.trouble)
            return text(res, 503, r.t.said);
        held = !r.t.missed;
    }
    std::shared_ptr<turn> t(new turn);
    std::shared_ptr<lookrun> r(new lookrun(o));
    r->t.quiet = true;
    htmlprinter *html = nullptr;
    if (api) {
        r->p = makeprinter(r->o, &r->out);
    } else {
        html = new htmlprinter(&r->out, mode == lookmode::bycode, pagenum);
        r->p.reset(html);
    }
    if (lookbegin(*r) >= 0 || r->b->asks.empty())
        return text(res, 503, r->t.said.empty() ? "the dictionary could not be read" : r->t.said);
    const struct ask &a = r->b->asks[0];
    const bool found = held && !r->t.missed;
    if (api) {
        // Streamed, block by block, as topolook writes them: the answer
        // is never whole in memory.
        res.status = found ? 200 : 404;
        res.set_chunked_content_provider("application/x-ndjson; charset=utf-8",
                                         [r, t](size_t, httplib::DataSink &sink) { return streamed(*r, sink); });
        return;
    }
    std::string body;
    r->out.send = tostring;
    r->out.sendctx = &body;
    lookanswer(*r);
    if (r->t.trouble)
        return text(res, 503, r->t.said);
    std::string head = "<h1>";
    htmltext(name, &head);
    head += "</h1>\n";
    if (mode == lookmode::names && found) {
        head += "<p class=\"entry\">Line " + std::to_string(a.line) + ": <code>";
        htmltext(a.entry, &head);
        head += "</code></p>\n";
        head += "<p class=\"links\">";
        head += "<a href=\"/related/";
        urlbytes(name, &head);
        head += "\">Its relatives</a> &middot; <a href=\"/api/name/";
        urlbytes(name, &head);
        head += "\">as JSON</a></p>\n";
    } else if (found) {
        head += std::string("<p class=\"links\"><a href=\"/api/") + (mode == lookmode::bycode ? "code/" : "related/");
        urlbytes(name, &head);
        head += "\">as JSON</a></p>\n";
    }
    if (mode == lookmode::names && found && pagenum == 0)
        body += relatives(name);
    if (mode == lookmode::related && found && a.kinfound > 0 && a.kinfound <= pagenum * PAGELINES)
        body += "<p class=\"count\">This page is past the last of its " + std::to_string(a.kinfound) +
                (a.kinfound == 1 ? " relative" : " relatives") + ".</p>\n";
    std::string pager;
    if (found && (pagenum > 0 || html->more())) {
        const std::string base = std::string(mode == lookmode::names ? "/name/" : mode == lookmode::bycode ? "/code/" : "/related/");
        std::string url;
        urlbytes(name, &url);
        pager = "<nav class=\"pager\">Page " + std::to_string(pagenum + 1);
        if (pagenum > 0)
            pager += " &middot; <a rel=\"prev\" href=\"" + base + url + "?page=" + std::to_string(pagenum) + "\">previous</a>";
        if (html->more())
            pager += " &middot; <a rel=\"next\" href=\"" + base + url + "?page=" + std::to_string(pagenum + 2) + "\">next " +
                     std::to_string(PAGELINES) + "</a>";
        pager += "</nav>\n";
    }
    std::string title;
    pathbytes(name.data(), name.size(), &title, true);
    page(res, found ? 200 : 404, title, head + pager + body + pager);
}

// A name's closest relatives, as --related finds them, for its page: the
// first few, and a link to them all. Empty when the dictionary cannot be
// read now (the page says the rest).
std::string answers::relatives(const std::string &name)
{
    options o = askof(c, lookmode::related, name);
    o.kinwindow = true;
    o.kinmost = KINSHOWN;
    lookrun r(o);
    r.t.quiet = true;
    htmlprinter *html = new htmlprinter(&r.out, false, 0, KINSHOWN);
    r.p.reset(html);
    std::string body;
    r.out.send = tostring;
    r.out.sendctx = &body;
    if (lookbegin(r) >= 0)
        return "";
    lookanswer(r);
    if (r.t.trouble)
        return "";
    std::string s = "<h2>Closest relatives</h2>\n" + body;
    if (html->more()) {
        s += "<p><a href=\"/related/";
        urlbytes(name, &s);
        s += "\">All of them</a></p>\n";
    }
    return s;
}

// One result file of a name, byte for byte as topo writes it.
void answers::file(httplib::Response &res, const std::string &name, const std::string &want)
{
    const options o = askof(c, lookmode::names, name);
    std::shared_ptr<turn> t(new turn);
    std::shared_ptr<lookrun> r(new lookrun(o));
    r->t.quiet = true;
    if (lookbegin(*r) >= 0 || r->b->asks.empty())
        return text(res, 503, r->t.said.empty() ? "the dictionary could not be read" : r->t.said);
    const struct ask &a = r->b->asks[0];
    bool known = want == relname && a.answered();
    for (int i = 0; a.answered() && a.got && i <= a.last; i++)
        known |= isclasscode(a.got->table[i].text) && want == a.got->files[i];
    if (!known) {
        std::string q;
        quotebytes(name.data(), name.size(), &q, true);
        return text(res, 404, a.answered() ? "topo writes no " + want + " for \"" + q + "\""
                                           : "\"" + q + "\": " + resultname(a.res));
    }
    r->p.reset(new fileprinter(&r->out, want));
    res.status = 200;
    res.set_header("Content-Disposition", "attachment; filename=\"" + want + "\"");
    res.set_chunked_content_provider("application/octet-stream",
                                     [r, t](size_t, httplib::DataSink &sink) { return streamed(*r, sink); });
}

// Reads the dictionary opened for this request by read(fp, walker), which
// returns 0 or READERROR: false, answered 503 with the reason, when it
// cannot be opened or read.
template <class F>
bool answers::reading(httplib::Response &res, F read)
{
    FILE *fp;
    if (!opened(res, &fp))
        return false;
    std::unique_ptr<linewalk> w(new linewalk);
    const int got = read(fp, w.get());
    const int e = errno;
    fclose(fp);
    if (got == READERROR)
        text(res, 503, saidpath(c.dict) + ": " + strerror(e));
    return got != READERROR;
}

// The census of the codes as JSON lines, the columns of topocheck
// --codes, streamed as the rows come.
void answers::codesapi(httplib::Response &res)
{
    FILE *fp;
    if (!opened(res, &fp))
        return;
    fclose(fp);
    std::shared_ptr<turn> t(new turn);
    const std::string dict = c.dict;
    res.set_chunked_content_provider("application/x-ndjson; charset=utf-8", [dict, t](size_t, httplib::DataSink &sink) {
        struct rows {
            output out;
            httplib::DataSink *sink;
        } r;
        r.out.send = tosink;
        r.out.sendctx = &sink;
        censussink to = {[](void *ctx, const censusrow &row) {
                             output &o = static_cast<rows *>(ctx)->out;
                             censusjson(row, &o.text);
                             o.flush(false);
                         },
                         [](void *, const std::string &) {}, &r};
        FILE *in = openread(dict.c_str());
        if (!in)
            return false;   // gone since the request was taken: cut short
        std::unique_ptr<linewalk> w(new linewalk);
        checkcount count;
        const int got = census(in, dict.c_str(), to, &count, w.get());
        fclose(in);
        r.out.sync();
        if (got == READERROR || r.out.failed)
            return false;
        sink.done();
        return true;
    });
}

// The codes page: each code with its warning beside it, and a chart of
// the largest.
void answers::codes(httplib::Response &res)
{
    turn t;
    struct gathered {
        std::string rows;
        std::vector<censusbar> bars;
    } g;
    checkcount count;
    const bool read = reading(res, [&](FILE *fp, linewalk *w) {
        censussink sink = {[](void *ctx, const censusrow &r) {
                               gathered &to = *static_cast<gathered *>(ctx);
                               censushtml(r, &to.rows);
                               to.bars.push_back({r.code, r.entries, r.isclass, r.file});
                           },
                           [](void *, const std::string &) {}, &g};
        return census(fp, c.dict.c_str(), sink, &count, w);
    });
    if (read)
        page(res, 200, "Codes", censuspage(count, g.bars, g.rows));
}

// The checker's findings, PAGELINES at a time, each with the line it
// names: one pass checks, keeping this page's findings, one more reads
// their lines.
void answers::check(httplib::Response &res, size_t pagenum)
{
    turn t;
    struct gathered {
        std::string name;
        size_t from, seen;
        std::vector<std::string> said;
    } g = {saidpath(c.dict), pagenum * PAGELINES, 0, {}};
    checkcount count;
    std::map<size_t, std::string> lines;   // the lines the page's findings name
    const bool read = reading(res, [&](FILE *fp, linewalk *w) -> int {
        findingsink sink = {[](void *ctx, const char *p, size_t n) {
                                gathered &to = *static_cast<gathered *>(ctx);
                                const size_t at = to.seen++;
                                if (at >= to.from && at < to.from + PAGELINES)
                                    to.said.emplace_back(p, n);
                            },
                            &g};
        if (checkdict(fp, c.dict.c_str(), sink, &count, w) == READERROR)
            return READERROR;
        for (const std::string &f : g.said)
            if (const size_t line = findingline(f, g.name))
                lines.emplace(line, std::string());
        if (lines.empty())
            return 0;
        rewind(fp);
        walkstart(w, fp);
        size_t line = 0;
        auto next = lines.begin();
        while (next != lines.end() && walknext(w)) {
            if (++line == next->first)
                (next++)->second.assign(w->line, w->cut);
        }
        return walkfailed(w) ? int{READERROR} : 0;
    });
    if (!read)
        return;
    std::string rows;
    for (const std::string &f : g.said) {
        auto at = lines.find(findingline(f, g.name));
        findinghtml(f, g.name, at == lines.end() ? nullptr : &at->second, &rows);
    }
    page(res, 200, "Check", checkpage(count, rows, g.seen, pagenum, PAGELINES, c.dict));
}

// The names that begin with prefix, COMPLETEMAX at most, each once: the
// bytes before an entry's first '*', of the lines from the first that
// does not sort below the prefix to the first that does not begin with it.
void answers::complete(httplib::Response &res, const std::string &prefix)
{
    turn t;
    std::string body;
    const bool read = reading(res, [&](FILE *fp, linewalk *w) {
        std::string last;
        size_t n = 0;
        walkstart(w, fp);
        while (n < COMPLETEMAX && walknext(w)) {
            const char *line = w->line;
            const size_t len = w->cut;
            const int d = bytecmp(line, std::min(len, prefix.size()), prefix.data(), prefix.size());
            if (d < 0 || (d == 0 && len < prefix.size()))
                continue;   // below the prefix
            if (d > 0)
                break;      // above every name that begins with it
            const char *star = static_cast<const char *>(memchr(line, '*', len));
            if (!star || static_cast<size_t>(star - line) < prefix.size())
                continue;
            const std::string name(line, static_cast<size_t>(star - line));
            if (n > 0 && name == last)
                continue;
            last = name;
            completejson(name, &body);
            n++;
        }
        return walkfailed(w) ? READERROR : 0;
    });
    if (read)
        res.set_content(body, "application/x-ndjson; charset=utf-8");
}

// The front page: the figures and charts of the census.
void answers::index(httplib::Response &res)
{
    turn t;
    std::vector<censusbar> bars;
    checkcount count;
    const bool read = reading(res, [&](FILE *fp, linewalk *w) {
        censussink sink = {[](void *ctx, const censusrow &r) {
                               static_cast<std::vector<censusbar> *>(ctx)->push_back(
                                   {r.code, r.entries, r.isclass, r.file});
                           },
                           [](void *, const std::string &) {}, &bars};
        return census(fp, c.dict.c_str(), sink, &count, w);
    });
    if (read)
        page(res, 200, "", indexpage(count, bars));
}

void answers::answer(const httplib::Request &req, httplib::Response &res)
{
    target tg;
    const size_t q = req.target.find('?');
    tg.path = req.target.substr(0, q);
    if (q != std::string::npos)
        tg.query = req.target.substr(q + 1);
    bool bad = false;
    size_t pagenum = 0;
    std::string value;
    if (tg.value("page", &value, &bad) && !bad) {
        // Pages from 1 in the address; 0 or a word is the first.
        size_t n = 0;
        for (const char ch : value) {
            if (ch < '0' || ch > '9' || n > 100000000) {
                n = 0;
                break;
            }
            n = n * 10 + static_cast<size_t>(ch - '0');
        }
        pagenum = n > 0 ? n - 1 : 0;
    }
    if (bad)
        return text(res, 400, "a '%' in the query is not followed by two hexadecimal digits");
    struct route {
        const char *prefix;
        lookmode mode;
        bool api;
    };
    static const route asks[] = {
        {"/name/", lookmode::names, false},       {"/code/", lookmode::bycode, false},
        {"/related/", lookmode::related, false},  {"/api/name/", lookmode::names, true},
        {"/api/code/", lookmode::bycode, true},   {"/api/related/", lookmode::related, true},
    };
    for (const route &rt : asks) {
        const size_t n = strlen(rt.prefix);
        if (tg.path.compare(0, n, rt.prefix) != 0)
            continue;
        std::string name;
        if (!urldecode(tg.path.substr(n), false, &name))
            return text(res, 400, "a '%' in the path is not followed by two hexadecimal digits");
        if (name.find('\0') != std::string::npos)
            return text(res, 400, "a name or code holds no NUL byte");
        if (name.empty())
            return text(res, 404, "no name or code given");
        return ask(res, rt.mode, rt.api, name, pagenum);
    }
    if (tg.path.compare(0, 7, "/files/") == 0) {
        const size_t slash = tg.path.rfind('/');
        std::string name, wanted;
        if (slash <= 6 || !urldecode(tg.path.substr(7, slash - 7), false, &name) ||
            !urldecode(tg.path.substr(slash + 1), false, &wanted))
            return text(res, 400, "a file's address is /files/NAME/FILE, percent-encoded");
        if (name.find('\0') != std::string::npos || name.empty())
            return text(res, 400, "a name holds no NUL byte");
        return file(res, name, wanted);
    }
    if (tg.path == "/")
        return index(res);
    if (tg.path == "/search") {
        std::string name;
        tg.value("q", &name, &bad);
        if (bad)
            return text(res, 400, "a '%' in the query is not followed by two hexadecimal digits");
        std::string to = "/";
        if (!name.empty()) {
            to = "/name/";
            urlbytes(name, &to);
        }
        res.status = 303;
        res.set_header("Location", to);
        return;
    }
    if (tg.path == "/codes")
        return codes(res);
    if (tg.path == "/api/codes")
        return codesapi(res);
    if (tg.path == "/check")
        return check(res, pagenum);
    if (tg.path == "/api/complete") {
        std::string prefix;
        tg.value("prefix", &prefix, &bad);
        if (bad)
            return text(res, 400, "a '%' in the query is not followed by two hexadecimal digits");
        return complete(res, prefix);
    }
    if (tg.path == "/static/topo.css") {
        res.set_content(stylesheet(), "text/css; charset=utf-8");
        return;
    }
    if (tg.path == "/static/topo.js") {
        res.set_content(script(), "text/javascript; charset=utf-8");
        return;
    }
    return text(res, 404, "no such page");
}

} // namespace

bool hostallowed(const std::string &host, const std::string &local, int port)
{
    const std::string p = ":" + std::to_string(port);
    const bool v6 = local.find(':') != std::string::npos;
    // An IPv4 address as IPv6 sees it (a dual-stack socket) is named as IPv4.
    const std::string addr = local.compare(0, 7, "::ffff:") == 0 ? local.substr(7) : local;
    const bool loopback = addr.compare(0, 4, "127.") == 0 || addr == "::1";
    std::string h;
    for (const char ch : host)
        h += static_cast<char>(tolower(static_cast<unsigned char>(ch)));
    if (h == ((v6 && addr == local ? "[" + addr + "]" : addr) + p))
        return true;
    return loopback && h == "localhost" + p;
}

int serve(const serveconf &c)
{
    netsetup();
    guarded svr;
    svr.new_task_queue = [] { return new pool(CONNMAX); };
    svr.set_payload_max_length(0);
    svr.set_keep_alive_max_count(KEEPMAX);
    svr.set_keep_alive_timeout(KEEPMS / 1000);
    answers a(c);
    int port = 0;
    svr.set_pre_routing_handler([&](const httplib::Request &req, httplib::Response &res) {
        secure(res);
        // The Host a browser names for the address the request came to: a
        // page of another site reaches this server only under its own name,
        // which is refused.
        if (req.get_header_value_count("Host") != 1 ||
            !hostallowed(req.get_header_value("Host"), req.local_addr, port)) {
            res.status = 421;
            res.set_content("this server answers requests for its own address alone, or localhost with its port\n",
                            "text/plain; charset=utf-8");
            return httplib::Server::HandlerResponse::Handled;
        }
        a.answer(req, res);
        return httplib::Server::HandlerResponse::Handled;
    });
    port = c.port == 0 ? svr.bind_to_any_port(c.bind) : svr.bind_to_port(c.bind, c.port) ? c.port : -1;
    if (port < 0) {
        fprintf(stderr, "toposerve: %s port %d: cannot listen there (%s)\n", c.bind.c_str(), c.port,
                errno ? strerror(errno) : "no such address");
        return 2;
    }
    const bool v6 = c.bind.find(':') != std::string::npos;
    printf("toposerve: serving %s at http://%s:%d/\n", saidpath(c.dict).c_str(),
           (v6 ? "[" + c.bind + "]" : c.bind).c_str(), port);
    fflush(stdout);
    svr.listen_after_bind();
    return 0;
}
