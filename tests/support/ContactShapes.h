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
        { "addresses a contact form offers",
            u"<form action=\"/kontakt\" method=\"post\"><label>An</label><select name=\"to\">"
            u"<option value=\"\">Bitte w\u00e4hlen</option>"
            u"<option value=\"verkauf@autohaus-berg.de\">Verkauf</option>"
            u"<option value=\"service@autohaus-berg.de\">Service</option>"
            u"<option value='teile&#64;autohaus-berg.de'>Teile</option></select>"
            u"<input type=\"hidden\" name=\"cc\" value=\"zentrale@autohaus-berg.de\">"
            u"<input type=\"email\" name=\"from\" placeholder=\"ihre.email@beispiel.de\" value=\"\">"
            u"<input type=\"text\" name=\"von\" value=\"max.mustermann@mail.de\"></form>"
            u"<form action=\"https://www.paypal.com/cgi-bin/webscr\" method=\"post\">"
            u"<input type=\"hidden\" name=\"cmd\" value=\"_donations\">"
            u"<input type=\"hidden\" name=\"business\" value=\"kasse@foerderverein-lindenschule.de\">"
            u"</form>"_qs,
            { u"verkauf@autohaus-berg.de"_qs, u"service@autohaus-berg.de"_qs,
                u"zentrale@autohaus-berg.de"_qs, u"kasse@foerderverein-lindenschule.de"_qs,
                u"teile@autohaus-berg.de"_qs },
            { u"verkauf@autohaus-berg.de"_qs, u"service@autohaus-berg.de"_qs,
                u"zentrale@autohaus-berg.de"_qs, u"ihre.email@beispiel.de"_qs,
                u"max.mustermann@mail.de"_qs, u"kasse@foerderverein-lindenschule.de"_qs },
            { u"ihre.email@beispiel.de"_qs, u"max.mustermann@mail.de"_qs } },
        { "written out in words",
            u"<p>Schreiben Sie an: buero \u00e4t architekten-lohse punkt de</p>"
            u"<p>E-mail: info (a) kapsalon-bloem.nl</p>"
            u"<p>Write to bookings at harbour-inn dot co dot uk. We are at the harbour, a dot on "
            u"the map at the end of the pier.</p>"
            u"<li>secretaria [put the at sign here] colegio-santa-ana.es</li>"
            u"<p>Punkt 12 Uhr treffen wir uns am Markt; le point de vente est au point 3.</p>"_qs,
            { u"buero@architekten-lohse.de"_qs, u"info@kapsalon-bloem.nl"_qs,
                u"bookings@harbour-inn.co.uk"_qs, u"secretaria@colegio-santa-ana.es"_qs },
            {}, {} },
        { "Joomla cloak where no browser runs it",
            u"<div class=\"moduletable\" title=\"<span id='cloak5f2e'>Diese E-Mail-Adresse ist vor "
            u"Spambots gesch\u00fctzt!</span><script type='text/javascript'>\n"
            u" document.getElementById('cloak5f2e').innerHTML = '';\n"
            u" var prefix = '&#109;a' + 'i&#108;' + '&#116;o';\n"
            u" var path = 'hr' + 'ef' + '=';\n"
            u" var addy5f2e = 'r&#97;th&#97;&#117;s' + '&#64;';\n"
            u" addy5f2e = addy5f2e + 'g&#101;m&#101;&#105;nd&#101;-w&#97;ld&#101;ck' + '&#46;' + "
            u"'d&#101;';\n"
            u" var addy_text5f2e = 'Rathaus' + ' ' + 'Waldeck';\n"
            u"</script>\">Kontakt</div>"
            u"<script type=\"text/javascript\">\n <!--\n var addy71234 = 'buchung' + '&#64;';\n"
            u" addy71234 = addy71234 + 'pension-seeblick' + '&#46;' + 'at';\n"
            u" var addy80 = unbekannt + '&#64;pension-seeblick.at';\n"
            u" document.write('<a ' + path + '\\'' + prefix + ':' + addy71234 + '\\'>');\n"
            u" //-->\n</script>"_qs,
            { u"rathaus@gemeinde-waldeck.de"_qs, u"buchung@pension-seeblick.at"_qs }, {}, {} },
        { "phone digits run into a role box",
            u"<p>Fax: 04 61 46 27 69info@moebel-hansen.dk</p>"
            u"<p>Tel. 0461 462769<span>kontakt(at)moebel-hansen.dk</span></p>"
            u"<p>Werkstatt: 2anna.lund@moebel-hansen.dk</p>"_qs,
            { u"info@moebel-hansen.dk"_qs, u"2anna.lund@moebel-hansen.dk"_qs,
                u"kontakt@moebel-hansen.dk"_qs },
            { u"69info@moebel-hansen.dk"_qs, u"2anna.lund@moebel-hansen.dk"_qs },
            { u"69info@moebel-hansen.dk"_qs, u"462769kontakt@moebel-hansen.dk"_qs } },
        { "a street number on its own line before an address",
            u"<address>Hafenstra\u00dfe 12\npost@werft-jensen.de<br>Am Kai 7<br>"
            u"<span>Am Kai 7</span>\n<span>buero(at)werft-jensen.de</span></address>"_qs,
            { u"post@werft-jensen.de"_qs, u"buero@werft-jensen.de"_qs },
            { u"post@werft-jensen.de"_qs }, { u"12post@werft-jensen.de"_qs, u"7buero@werft-jensen.de"_qs } },
        { "placeholder names in many languages",
            u"<p>Unsere Mitarbeiter erreichen Sie unter vorname.nachname@stadtwerke-nord.de, die "
            u"Zentrale unter zentrale@stadtwerke-nord.de.</p><p>prenom.nom@mairie-sainte-anne.fr "
            u"nome_cognome@comune-esempio.it Imie.Nazwisko@urzad-gminy.pl "
            u"etunimi.sukunimi@kunta-esimerkki.fi fornamn-efternamn@kommun-exempel.se "
            u"voornaam.achternaam@gemeente-voorbeeld.nl nombreapellido@ayuntamiento-ejemplo.es</p>"_qs,
            { u"zentrale@stadtwerke-nord.de"_qs },
            { u"vorname.nachname@stadtwerke-nord.de"_qs, u"zentrale@stadtwerke-nord.de"_qs,
                u"prenom.nom@mairie-sainte-anne.fr"_qs, u"nome_cognome@comune-esempio.it"_qs,
                u"Imie.Nazwisko@urzad-gminy.pl"_qs, u"etunimi.sukunimi@kunta-esimerkki.fi"_qs,
                u"fornamn-efternamn@kommun-exempel.se"_qs,
                u"voornaam.achternaam@gemeente-voorbeeld.nl"_qs,
                u"nombreapellido@ayuntamiento-ejemplo.es"_qs },
            { u"vorname.nachname@stadtwerke-nord.de"_qs } },
        { "null sink, archive ids and syntax examples",
            u"<pre>Message-ID: &lt;k3x9qz@mx04.lists.vereinsarchiv.org&gt;\n"
            u"In-Reply-To: &lt;a7b2c9d1@smtp2.uni-nord.de&gt;\n"
            u"cron: mail to /dev/null@cron.uni-nord.de</pre>"
            u"<p>Addresses are written user@host.com or foo@bar.com; someone@somewhere.com is an "
            u"example.</p><p>Questions: archiv@uni-nord.de, redaktion4@vereinsarchiv.org</p>"_qs,
            { u"archiv@uni-nord.de"_qs, u"redaktion4@vereinsarchiv.org"_qs },
            { u"k3x9qz@mx04.lists.vereinsarchiv.org"_qs, u"a7b2c9d1@smtp2.uni-nord.de"_qs,
                u"null@cron.uni-nord.de"_qs, u"user@host.com"_qs, u"foo@bar.com"_qs,
                u"someone@somewhere.com"_qs, u"archiv@uni-nord.de"_qs,
                u"redaktion4@vereinsarchiv.org"_qs },
            { u"null@cron.uni-nord.de"_qs, u"user@host.com"_qs } },
    };
    return shapes;
}
