#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// Pages in every shape in which sites show, hide or fake their e-mail addresses: what the
// thorough search must find on each, what the plain scan finds, and what must never be listed.
// Shared by the scanner's tests and its benchmark.
struct ContactShape
{
    const char *name;
    QString page;
    QStringList thorough; // found with the thorough search, in order
    QStringList plain; // found by the plain scan alone
    QStringList junk; // never listed
};

inline const std::vector<ContactShape> &contactShapes()
{
    static const std::vector<ContactShape> shapes = {
        { "plain address in a mail link",
            u"<a href=\"mailto:info@cafe-roma.it\">info@cafe-roma.it</a>"_qs,
            { u"info@cafe-roma.it"_qs }, { u"info@cafe-roma.it"_qs }, {} },
        { "decimal character reference", u"<p>office&#64;cafe-roma.it</p>"_qs,
            { u"office@cafe-roma.it"_qs }, {}, {} },
        { "hexadecimal references throughout", u"<p>&#x69;&#x6E;fo&#x40;cafe-roma&#x2E;it</p>"_qs,
            { u"info@cafe-roma.it"_qs }, {}, {} },
        { "named references", u"<p>sales&commat;shop&period;co&period;uk</p>"_qs,
            { u"sales@shop.co.uk"_qs }, {}, {} },
        { "script escapes",
            u"<script>var m = \"hello\\u0040bakery.fr\"; var n = 'shop\\x40bakery.fr';</script>"_qs,
            { u"hello@bakery.fr"_qs, u"shop@bakery.fr"_qs }, {}, {} },
        { "percent-escaped mail link",
            u"<a href=\"mailto:%6B%6F%6E%74%61%6B%74%40b%C3%A4ckerei.de?subject=Hallo\">Mail</a>"
            u"<a href=\"mailto:info%40baeckerei.de?subject=Hallo\">Mail</a>"_qs,
            { u"info@baeckerei.de"_qs }, {}, {} },
        { "Cloudflare protected link",
            u"<a "
            u"href=\"/cdn-cgi/l/email-protection#f091809582839f9eb080999e97848582849c95de939f9d\">"
            u"[email&#160;protected]</a>"_qs,
            { u"aperson@pingturtle.com"_qs }, {}, {} },
        { "Cloudflare data attribute",
            u"<span class=\"__cf_email__\" data-cfemail=\"ee96988b948a8fae808f988b9cc08d8183\">"
            u"[email&#160;protected]</span>"_qs,
            { u"xvezda@naver.com"_qs }, {}, {} },
        { "written out with square brackets", u"<p>info [at] cafe-roma [dot] it</p>"_qs,
            { u"info@cafe-roma.it"_qs }, {}, {} },
        { "written out with round brackets and a plain dot", u"<p>office(at)cafe-roma.it.</p>"_qs,
            { u"office@cafe-roma.it"_qs }, {}, {} },
        { "written out in capitals with braces", u"sales {AT} shop [DOT] co [DOT] uk"_qs,
            { u"sales@shop.co.uk"_qs }, {}, {} },
        { "written out with angle brackets, as a page writes them",
            u"<p>kontakt &lt;at&gt; baeckerei-mueller.de</p>"_qs,
            { u"kontakt@baeckerei-mueller.de"_qs }, {}, {} },
        { "bare at in running text",
            u"<p>Meet us at cafe-roma.it or at the corner; lunch at 12.30</p>"_qs, {}, {}, {} },
        { "images, packages and trackers",
            u"<img src=\"/img/logo@2x.png\"><script src=\"https://cdn.x.net/bootstrap@5.3.0/"
            u"dist/js/bootstrap.min.js\"></script><script>Sentry.init({dsn:'https://"
            u"0123456789abcdef0123456789abcdef@o1.ingest.sentry.io/1'})</script>"
            u"<p>Write to info@example.com or real@cafe-roma.it</p>"_qs,
            { u"real@cafe-roma.it"_qs }, { u"real@cafe-roma.it"_qs },
            { u"logo@2x.png"_qs, u"bootstrap@5.3.0"_qs,
                u"0123456789abcdef0123456789abcdef@o1.ingest.sentry.io"_qs,
                u"info@example.com"_qs } },
        { "escaped markup in a script",
            u"<script>x = \"\\u003cteam@studio.nl\\u003e\";</script>"_qs, { u"team@studio.nl"_qs },
            { u"team@studio.nl"_qs }, { u"u003cteam@studio.nl"_qs } },
        { "junk behind a hidden form",
            u"<p>logo&#64;2x.png and a [at] b [dot] c and no-reply&#64;example.org</p>"_qs, {}, {},
            { u"logo@2x.png"_qs, u"a@b.c"_qs, u"no-reply@example.org"_qs } },
    };
    return shapes;
}
