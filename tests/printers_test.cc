// topolook's printers fed records directly, no program started: the bytes
// each writes for each kind of record, on standard output and in its
// messages.
#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "helpers.h"
#include "look/html.h"
#include "look/options.h"
#include "look/printers.h"

namespace {

std::string drain(FILE *fp)
{
    std::string s;
    rewind(fp);
    int c;
    while ((c = getc(fp)) != EOF)
        s += static_cast<char>(c);
    return s;
}

/// One printer made as the options make it, writing into files of its own.
struct printed {
    FILE *out = tmpfile();
    FILE *msgs = tmpfile();
    output o;
    std::unique_ptr<printer> p;

    explicit printed(const options &opts)
    {
        o.to = out;
        // The messages of the TAB printer go to a file of the test's; the
        // others say nothing there.
        if (!opts.quiet && !opts.json)
            p.reset(new tabprinter(&o, msgs));
        else
            p = makeprinter(opts, &o);
    }
    ~printed()
    {
        fclose(out);
        fclose(msgs);
    }
    std::string text()
    {
        o.sync();
        return drain(out);
    }
};

options opts(lookmode m, bool json, bool quiet, bool codes = false)
{
    options o;
    o.mode = m;
    o.json = json;
    o.quiet = quiet;
    o.codes = codes;
    return o;
}

// The same records through every printer: what each writes.
TEST(Printers, EachRecordInEachForm)
{
    const std::string name = "ynys\tm\xc3\xb4n", dirpath = "OUT/ynys%09m%C3%B4n";
    const kinentry kin = {2, 17, "llan", "2ab/4cd"};
    const std::vector<nearname> none, near = {{1, 3, "alder"}, {2, 9, "al\xff"}};
    const std::vector<codenear> nocodes;
    const std::string why = "\"zz\": not found: every line sorts before it";
    const struct {
        const char *what;
        options o;
        std::string out, msgs;
    } rows[] = {
        {"TAB", opts(lookmode::names, false, false),
         "ynys\\tm\xc3\xb4n\tRELSHIP.DOC\t:r\n"
         "ynys\\tm\xc3\xb4n\t2\tllan\t2ab/4cd\n"
         "ynys\\tm\xc3\xb4n\tOUT/ynys%09m%C3%B4n\n",
         "topolook: \"zz\": not found: every line sorts before it\n"
         "topolook: \"zz\": not found: every line sorts before it\n"},
        {"JSON", opts(lookmode::names, true, false),
         "{\"name\": \"ynys\\tm\xc3\xb4n\", \"file\": \"RELSHIP.DOC\", \"kind\": \"relationship\", \"code\": \":r\", "
         "\"place\": \"ynys\\tm\xc3\xb4n\", \"text\": \":r\", \"capitals\": false, \"subclass\": null, \"line\": 4}\n"
         "{\"name\": \"ynys\\tm\xc3\xb4n\", \"count\": 2, \"place\": \"llan\", \"codes\": [\"2ab\", \"4cd\"], \"line\": 17}\n"
         "{\"name\": \"ynys\\tm\xc3\xb4n\", \"dir\": \"OUT/ynys%09m%C3%B4n\"}\n"
         "{\"name\": \"zz\", \"result\": \"not found\", \"explanation\": \"\\\"zz\\\": not found: every line sorts "
         "before it\", \"suggestions\": [], \"line\": null}\n"
         "{\"name\": \"zz\", \"result\": \"not found\", \"explanation\": \"\\\"zz\\\": not found: every line sorts "
         "before it\", \"suggestions\": [{\"name\": \"alder\", \"line\": 3}, {\"name\": {\"bytes\": \"YWz/\"}, "
         "\"line\": 9}], \"line\": 12}\n",
         ""},
        // -q: only the folders -w wrote, which its page promises to list.
        {"quiet", opts(lookmode::names, false, true), "ynys\\tm\xc3\xb4n\tOUT/ynys%09m%C3%B4n\n", ""},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        printed pr(row.o);
        pr.p->code({name, relname, ":r", false, 4});
        pr.p->kin({name, kin, 0, 1});
        pr.p->folder({name, dirpath});
        const std::string zz = "zz";
        pr.p->unanswered({zz, result::notfound, why, none, nocodes, 0});
        pr.p->unanswered({zz, result::notfound, why, near, nocodes, 12});
        EXPECT_EQ(pr.text(), row.out);
        EXPECT_EQ(drain(pr.msgs), row.msgs);
    }
}

// A code's suggestions in JSON: the codes and how many entries hold each.
TEST(Printers, CodeSuggestions)
{
    FILE *out = tmpfile();
    output o;
    o.to = out;
    jsonprinter p(&o, true, false);
    const std::string code = "4gbb", said = "code \"4gbb\": no entry holds it; did you mean \"4bb\" (112 entries) or \"4gb\" (89)?";
    const std::vector<nearname> none;
    const std::vector<codenear> codes = {{"4bb", 112}, {"4gb", 89}};
    p.unanswered({code, result::noentry, said, none, codes, 0});
    o.sync();
    EXPECT_EQ(drain(out), "{\"code\": \"4gbb\", \"result\": \"no entry\", \"explanation\": \"code \\\"4gbb\\\": no "
                          "entry holds it; did you mean \\\"4bb\\\" (112 entries) or \\\"4gb\\\" (89)?\", "
                          "\"suggestions\": [{\"code\": \"4bb\", \"entries\": 112}, {\"code\": \"4gb\", \"entries\": 89}], "
                          "\"line\": null}\n");
    fclose(out);
}

// -c in JSON names each code's kind; the TAB line is the same either way.
TEST(Printers, CodesListed)
{
    const std::string name = "alder";
    const struct {
        bool json;
        std::string out;
    } rows[] = {
        {false, "alder\tSUBSTIT0.DOC\t1a\nalder\tRELSHIP.DOC\t:r\n"},
        {true, "{\"name\": \"alder\", \"file\": \"SUBSTIT0.DOC\", \"code\": \"1a\", \"kind\": \"class\"}\n"
               "{\"name\": \"alder\", \"file\": \"RELSHIP.DOC\", \"code\": \":r\", \"kind\": \"relationship\"}\n"},
    };
    for (const auto &row : rows) {
        printed pr(opts(lookmode::names, row.json, false, true));
        pr.p->code({name, "SUBSTIT0.DOC", "1a", true, 2});
        pr.p->code({name, relname, ":r", false, 2});
        EXPECT_EQ(pr.text(), row.out) << row.json;
    }
}

// A hit goes through the printer's aim() and hit(), as the scan's sink
// hands it: a subclass hit is two lines, the place in capitals where its
// code says so, a field's TAB escaped, the JSON keeping the place as the
// dictionary has it.
TEST(Printers, Hits)
{
    const std::string name = "al\tder";
    const char place[] = "aber\tdyfi", caps[] = "ABER\tDYFI";
    const hitmark plain = {false, nullptr, 0}, sub = {true, "river", 5};
    const hitrec h1 = {name, "CLASS0.DOC", "2cd", place, place, 9, plain, 7};
    const hitrec h2 = {name, "CLASS0.DOC", "2cd", place, caps, 9, sub, 8};
    const struct {
        bool json, bycode;
        std::string out;
    } rows[] = {
        {false, false,
         "al\\tder\tCLASS0.DOC\taber\\tdyfi\n"
         "al\\tder\tCLASS0.DOC\triver - ABER\\tDYFI\n"
         "al\\tder\tCLASS0.DOC\tABER\\tDYFI\n"},
        {true, false,
         "{\"name\": \"al\\tder\", \"file\": \"CLASS0.DOC\", \"kind\": \"class\", \"code\": \"2cd\", \"place\": "
         "\"aber\\tdyfi\", \"text\": \"aber\\tdyfi\", \"capitals\": false, \"subclass\": null, \"line\": 7}\n"
         "{\"name\": \"al\\tder\", \"file\": \"CLASS0.DOC\", \"kind\": \"subclass\", \"code\": \"2cd\", \"place\": "
         "\"aber\\tdyfi\", \"text\": \"river - ABER\\tDYFI\", \"capitals\": true, \"subclass\": \"river\", \"line\": 8}\n"
         "{\"name\": \"al\\tder\", \"file\": \"CLASS0.DOC\", \"kind\": \"class\", \"code\": \"2cd\", \"place\": "
         "\"aber\\tdyfi\", \"text\": \"ABER\\tDYFI\", \"capitals\": true, \"subclass\": null, \"line\": 8}\n"},
        // A code asked is the ask itself: no code key of its own.
        {true, true,
         "{\"code\": \"al\\tder\", \"file\": \"CLASS0.DOC\", \"kind\": \"class\", \"place\": \"aber\\tdyfi\", "
         "\"text\": \"aber\\tdyfi\", \"capitals\": false, \"subclass\": null, \"line\": 7}\n"
         "{\"code\": \"al\\tder\", \"file\": \"CLASS0.DOC\", \"kind\": \"subclass\", \"place\": \"aber\\tdyfi\", "
         "\"text\": \"river - ABER\\tDYFI\", \"capitals\": true, \"subclass\": \"river\", \"line\": 8}\n"
         "{\"code\": \"al\\tder\", \"file\": \"CLASS0.DOC\", \"kind\": \"class\", \"place\": \"aber\\tdyfi\", "
         "\"text\": \"ABER\\tDYFI\", \"capitals\": true, \"subclass\": null, \"line\": 8}\n"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.out);
        FILE *out = tmpfile();
        output o;
        o.to = out;
        const aimrec t = {name, "CLASS0.DOC", 0, "2cd"};
        if (row.json) {
            jsonprinter p(&o, row.bycode, false);
            p.aim({"another", "WATER0.DOC", 1, "6x"});   // the hits find their own target's head
            p.aim(t);
            p.hit(1, h1);
            p.hit(1, h2);
        } else {
            tabprinter p(&o);
            p.aim({"another", "WATER0.DOC", 1, "6x"});   // the hits find their own target's head
            p.aim(t);
            p.hit(1, h1);
            p.hit(1, h2);
        }
        o.sync();
        EXPECT_EQ(drain(out), row.out);
        fclose(out);
    }
}

// A full disk shows: the printer's output keeps the first failure.
TEST(Printers, WriteFailureKept)
{
    FILE *full = fopen("/dev/full", "w");
    if (!full)
        GTEST_SKIP() << "no /dev/full here";
    output o;
    o.to = full;
    tabprinter p(&o);
    const std::string name = "alder";
    p.code({name, relname, ":r", false, 0});
    o.sync();
    EXPECT_TRUE(o.failed);
    EXPECT_EQ(o.err, ENOSPC);
    fclose(full);
}

} // namespace

namespace {

// The count printer gathers and says at the end: RELSHIP.DOC's lines from
// the code records, each class file's from the hits (a subclass hit two),
// a class file without hits as 0, in the order of the asks and their codes.
TEST(Printers, Counts)
{
    const std::string names[2] = {"alder", "beech"};
    code_entry table[NCODES] = {};
    char files[NCODES][NAMEMAX];
    const char *codes[] = {"1a", ":r", "2b"};
    for (int i = 0; i <= 2; i++)
        snprintf(table[i].text, sizeof table[i].text, "%s", codes[i]);
    namefiles(table, 2, files);
    for (bool json : {false, true}) {
        SCOPED_TRACE(json);
        FILE *out = tmpfile();
        output put;
        put.to = out;
        countprinter p(&put, false, json ? form::json : form::tab);
        p.code({names[0], relname, ":r", false, 0});
        // The targets in the order the scan aims them: by code, then by ask.
        p.aim({names[0], files[0], 0 * NCODES + 0, table[0].text});
        p.aim({names[1], files[0], 1 * NCODES + 0, table[0].text});
        p.aim({names[0], files[2], 0 * NCODES + 2, table[2].text});
        p.aim({names[1], files[2], 1 * NCODES + 2, table[2].text});
        const hitmark plain = {false, nullptr, 0}, sub = {false, "lake", 4};
        p.hit(0, {names[0], "SUBSTIT0.DOC", "1a", "x", "x", 1, plain, 0});
        p.hit(0, {names[0], "SUBSTIT0.DOC", "1a", "y", "y", 1, sub, 0});
        p.hit(3, {names[1], "CLASS0.DOC", "2b", "z", "z", 1, plain, 0});
        for (int k = 0; k < 2; k++)
            p.answered({names[k], k * NCODES, table, 2, files});
        p.done();
        put.sync();
        EXPECT_EQ(drain(out), json ? "{\"name\": \"alder\", \"file\": \"RELSHIP.DOC\", \"count\": 1}\n"
                                     "{\"name\": \"alder\", \"file\": \"SUBSTIT0.DOC\", \"count\": 3}\n"
                                     "{\"name\": \"alder\", \"file\": \"CLASS0.DOC\", \"count\": 0}\n"
                                     "{\"name\": \"beech\", \"file\": \"RELSHIP.DOC\", \"count\": 0}\n"
                                     "{\"name\": \"beech\", \"file\": \"SUBSTIT0.DOC\", \"count\": 0}\n"
                                     "{\"name\": \"beech\", \"file\": \"CLASS0.DOC\", \"count\": 1}\n"
                                   : "alder\tRELSHIP.DOC\t1\nalder\tSUBSTIT0.DOC\t3\nalder\tCLASS0.DOC\t0\n"
                                     "beech\tRELSHIP.DOC\t0\nbeech\tSUBSTIT0.DOC\t0\nbeech\tCLASS0.DOC\t1\n");
        fclose(out);
    }
}

} // namespace

// A CSV field as RFC 4180 has it: in quotes where it holds a comma, a
// quote, a CR or an LF, its quotes doubled; every other byte as it is,
// but on a terminal, where a control is shown by its stand-in first.
TEST(Printers, CsvFields)
{
    const struct {
        std::string field;
        bool tty;
        std::string want;
    } rows[] = {
        {"alder", false, "alder"},
        {"", false, ""},
        {"a,b", false, "\"a,b\""},
        {"say \"x\"", false, "\"say \"\"x\"\"\""},
        {"\"", false, "\"\"\"\""},
        {"a\rb", false, "\"a\rb\""},
        {"a\nb", false, "\"a\nb\""},
        {"a\tb;c", false, "a\tb;c"},
        {std::string("n\0x", 3), false, std::string("n\0x", 3)},
        {"t\xc5\xb7 ddewi", false, "t\xc5\xb7 ddewi"},
        {"\xff\x80", false, "\xff\x80"},
        {"a\nb", true, "a^Jb"},
        {"a\x1b[2J,b", true, "\"a^[[2J,b\""},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(testing::PrintToString(r.field));
        std::string got;
        csvfield(r.field.data(), r.field.size(), r.tty, &got);
        EXPECT_EQ(got, r.want);
    }
}

// A JSON hit put together in one piece against the plain form, member by
// member: on places of every kind of byte (plain, quotes, controls, UTF-8,
// bytes that are not), in capitals or not, with and without a subclass,
// lines of every width, names and codes asked.
TEST(Printers, JsonHitsWholeAgreeWithPlain)
{
    const std::string alphabet[] = {"a", "z", " ", "~", "'", "-", "\"", "\\", "\t", "\x7f", "\xc3\xa9", "\xc2\x85", "\xff"};
    std::mt19937 rng(45);
    for (bool bycode : {false, true}) {
        output whole, plainout;
        jsonprinter p(&whole, bycode, false), q(&plainout, bycode, false);
        for (int t = 0; t < 3; t++) {
            static const std::string asked[] = {"ynys m\xc3\xb4n", "a\"b", "\xff"};
            const aimrec a = {asked[t], "CLASS0.DOC", t, "2cd"};
            p.aim(a);
            q.aim(a);
        }
        const std::string asker = "al\tder";
        for (int round = 0; round < 3000; round++) {
            std::string place;
            for (size_t k = rng() % 20; k-- > 0;)
                place += rng() % 4 ? alphabet[rng() % 4] : alphabet[rng() % (sizeof alphabet / sizeof alphabet[0])];
            std::string caps = place;
            for (char &c : caps)
                c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
            const bool capitals = rng() % 3 == 0, sub = rng() % 4 == 0;
            const hitmark m = {capitals, sub ? "2cd-lake" : nullptr, sub ? size_t{8} : 0};
            const size_t line = rng() % 2 ? rng() % 10 : rng();
            const hitrec r = {asker, "CLASS0.DOC", "2cd", place.data(), capitals ? caps.data() : place.data(),
                              place.size(), m, line};
            const size_t target = static_cast<size_t>(round % 3);
            p.hit(target, r);
            q.hitplain(target, r);
            ASSERT_EQ(whole.text, plainout.text) << testing::PrintToString(place);
            whole.text.clear();
            plainout.text.clear();
        }
    }
}

// The bytes of a page: markup, controls and broken UTF-8 as text;
// addresses percent-encoded and read back; a '%' without two digits
// refused.
TEST(Pages, Escaping)
{
    const struct {
        std::string in, text, url;
    } rows[] = {
        {"<a href='x'>&\"", "&lt;a href=&#39;x&#39;&gt;&amp;&quot;", "%3Ca%20href%3D%27x%27%3E%26%22"},
        {"t\xc5\xb7 ddewi", "t\xc5\xb7 ddewi", "t%C5%B7%20ddewi"},
        {"a\x1b[1m\x7f\xff\t", "a\\x1b[1m\\x7f\\xff\\x09", "a%1B%5B1m%7F%FF%09"},
        {"\xe2\x80\xae" "evil", "\\xe2\\x80\\xae" "evil", "%E2%80%AEevil"},
        {"A-z._~09/", "A-z._~09/", "A-z._~09%2F"},
        {"", "", ""},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.in);
        std::string text, url, back;
        htmltext(row.in, &text);
        urlbytes(row.in, &url);
        EXPECT_EQ(text, row.text);
        EXPECT_EQ(url, row.url);
        EXPECT_TRUE(urldecode(url, false, &back));
        EXPECT_EQ(back, row.in);
    }
    const struct {
        std::string in;
        bool plus, ok;
        std::string out;
    } reads[] = {
        {"a+b%2B", true, true, "a b+"}, {"a+b", false, true, "a+b"}, {"%", false, false, ""},
        {"%4", false, false, ""},       {"a%4g", false, false, ""},  {"%00%ff%FF", false, true, std::string("\0\xff\xff", 3)},
        {"%u0041", false, false, ""},
    };
    for (const auto &r : reads) {
        SCOPED_TRACE(r.in);
        std::string got;
        EXPECT_EQ(urldecode(r.in, r.plus, &got), r.ok);
        if (r.ok) {
            EXPECT_EQ(got, r.out);
        }
    }
}

// A page shows PAGELINES lines of each file from its page on, counts them
// all, and says whether more follow: at the lengths around the page's.
TEST(Pages, PagedLines)
{
    const std::string name = "aber";
    const hitmark plain = {false, nullptr, 0}, sub = {true, "river", 5};
    for (const size_t lines : {size_t{999}, size_t{1000}, size_t{1001}, size_t{2000}}) {
        for (const size_t page : {size_t{0}, size_t{1}}) {
            SCOPED_TRACE(std::to_string(lines) + " lines, page " + std::to_string(page));
            output o;
            std::string body;
            o.send = [](void *ctx, const char *p, size_t n) {
                static_cast<std::string *>(ctx)->append(p, n);
                return true;
            };
            o.sendctx = &body;
            htmlprinter p(&o, true, page);
            p.aim({name, "CLASS0.DOC", 0, "2cd"});
            std::vector<std::string> places;
            // A subclass hit is two lines: the last hit of an odd count is one.
            for (size_t k = 0; k < lines; k += 2) {
                places.push_back("p" + std::to_string(100000 + k));
                const std::string &pl = places.back();
                p.hit(0, {name, "CLASS0.DOC", "2cd", pl.c_str(), pl.c_str(), pl.size(), k + 1 < lines ? sub : plain, 0});
            }
            p.done();
            o.sync();
            EXPECT_NE(body.find(std::to_string(lines) + " lines"), std::string::npos);
            size_t items = 0;
            for (size_t at = body.find("<li"); at != std::string::npos; at = body.find("<li", at + 1))
                items++;
            const size_t from = page * PAGELINES;
            EXPECT_EQ(items, lines > from ? std::min(lines - from, size_t{PAGELINES}) : 0);
            EXPECT_EQ(p.more(), lines > from + PAGELINES);
        }
    }
}

// The file printer writes one result file as topo writes it: RELSHIP.DOC's
// codes, or the named class file's lines, CR LF.
TEST(Pages, OneFileByteForByte)
{
    const std::string name = "aber";
    const hitmark plain = {false, nullptr, 0}, sub = {true, "river", 5};
    for (const char *file : {"RELSHIP.DOC", "CLASS0.DOC", "WATER0.DOC"}) {
        SCOPED_TRACE(file);
        FILE *out = tmpfile();
        output o;
        o.to = out;
        fileprinter p(&o, file);
        p.code({name, "RELSHIP.DOC", "+dz", false, 0});
        p.code({name, "CLASS0.DOC", "2cd", true, 0});
        p.aim({name, "CLASS0.DOC", 0, "2cd"});
        p.aim({name, "WATER0.DOC", 1, "6x"});
        p.hit(0, {name, "CLASS0.DOC", "2cd", "ab", "AB", 2, sub, 0});
        p.hit(1, {name, "WATER0.DOC", "6x", "cd", "cd", 2, plain, 0});
        o.sync();
        const std::string want = std::string(file) == "RELSHIP.DOC" ? "+dz\r\n"
                                 : std::string(file) == "CLASS0.DOC" ? " river - AB\r\n AB\r\n"
                                                                     : " cd\r\n";
        EXPECT_EQ(drain(out), want);
        fclose(out);
    }
}
