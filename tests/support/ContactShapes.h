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
    QStringList thorough; // listed by the thorough search (ExtractContactEmailsFromPage), in order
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
        { "TYPO3 encrypted mail link",
            u"<a href=\"javascript:linkTo_UnCryptMailto('nbjmup+jogpAtipq/ef');\">E-Mail</a>"_qs,
            { u"info@shop.de"_qs }, {}, {} },
        { "TYPO3 link percent-escaped, another offset",
            u"<a href=\"javascript:linkTo_UnCryptMailto(%27ocknvq%2CmqpvcmvBdcgemgtgk%2Fowgnngt0fg"
            u"%27);\">Mail</a>"_qs,
            { u"kontakt@baeckerei-mueller.de"_qs }, {}, {} },
        { "TYPO3 mail token with a subject",
            u"<a href=\"#\" data-mailto-token=\"pdlowr-riilfhCwlvfkohuhl1dw?vxemhfw=Dqiudjh\" "
            u"data-mailto-vector=\"3\">Schreiben Sie uns</a>"_qs,
            { u"office@tischlerei.at"_qs }, {}, {} },
        { "address percent-escaped in a payment link",
            u"<a href=\"https://www.paypal.com/cgi-bin/webscr?cmd=_xclick&amp;"
            u"business=sales%40shop.com&amp;item_name=Gutschein\">Buy</a>"_qs,
            { u"sales@shop.com"_qs }, {}, {} },
        { "Cloudflare protected text holding a character reference",
            u"<span data-cfemail=\"422b2c242d646174767935272b2c2a2337316c2336\">[email]</span>"_qs,
            { u"info@weinhaus.at"_qs }, {}, {} },
        { "written out across elements",
            u"<p>Mail: support<span>(at)</span>fairkom<span>.</span>eu</p>"_qs,
            { u"support@fairkom.eu"_qs }, {}, {} },
        { "written out, block elements keep words apart",
            u"<div>Kontakt</div><div>info(at)gaertnerei<b>.</b>ch</div>"_qs,
            { u"info@gaertnerei.ch"_qs }, {}, { u"kontaktinfo@gaertnerei.ch"_qs } },
        { "ROT13 marked by the page",
            u"<span class=\"email rot13\">vasb@sevfrhe-naan.qr</span>"
            u"<a data-rot13=\"znvygb:grnz@tnregarerv.pu\">Team</a>"
            u"<script>document.write(str_rot13('unyyb@lbtnenhz.qr'));</script>"_qs,
            { u"info@friseur-anna.de"_qs, u"team@gaertnerei.ch"_qs, u"hallo@yogaraum.de"_qs },
            { u"vasb@sevfrhe-naan.qr"_qs, u"grnz@tnregarerv.pu"_qs, u"unyyb@lbtnenhz.qr"_qs },
            { u"vasb@sevfrhe-naan.qr"_qs, u"grnz@tnregarerv.pu"_qs } },
        { "form samples and placeholders",
            u"<form><input type=\"email\" placeholder=\"max.mustermann@beispiel.de\">"
            u"<input name=\"from\" value=\"you@shop.de\"></form>"
            u"<p>Example: yourname@yourdomain.com, john.doe@example.co.uk, name@mail.de</p>"
            u"<p>Real: anna.berger@mail.de</p>"_qs,
            { u"anna.berger@mail.de"_qs },
            { u"max.mustermann@beispiel.de"_qs, u"you@shop.de"_qs, u"yourname@yourdomain.com"_qs,
                u"john.doe@example.co.uk"_qs, u"name@mail.de"_qs, u"anna.berger@mail.de"_qs },
            { u"you@shop.de"_qs, u"yourname@yourdomain.com"_qs, u"name@mail.de"_qs } },
        { "suffixes that do not exist",
            u"<p>dev@shop.localhost scan@menu.qr info@bakery.comaccount icon@2x.png "
            u"kontakt@bakery.co.uk</p>"_qs,
            { u"kontakt@bakery.co.uk"_qs },
            { u"dev@shop.localhost"_qs, u"scan@menu.qr"_qs, u"info@bakery.comaccount"_qs,
                u"kontakt@bakery.co.uk"_qs },
            { u"scan@menu.qr"_qs } },
        { "tracker ids and message ids",
            u"<p>0123456789abcdef0123456789abcdef@errors.shop.de "
            u"20011206013228.3c46c331ffd@lists.shop.org 200104021523.laa08828@mx.shop.org "
            u"2001.report@shop.org</p>"_qs,
            { u"2001.report@shop.org"_qs },
            { u"0123456789abcdef0123456789abcdef@errors.shop.de"_qs,
                u"20011206013228.3c46c331ffd@lists.shop.org"_qs,
                u"200104021523.laa08828@mx.shop.org"_qs, u"2001.report@shop.org"_qs },
            { u"0123456789abcdef0123456789abcdef@errors.shop.de"_qs } },
    };
    return shapes;
}
