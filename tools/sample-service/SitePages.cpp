/*
 * Builds the HTML of a place's details page and of the pages of its own web site, with e-mail
 * addresses written in many plain and disguised forms. detailsPage returns bare bytes, while
 * sitePage picks a page by its path and returns a whole response, or a 404. Both put a body
 * together from small helpers and wrap it in the same document frame. Names, titles and postal
 * addresses are escaped on the way in, but mail addresses go in raw, because some carry character
 * references that must reach the page unchanged. Nothing is stored between calls.
 */
#include "SitePages.h"

#include "PlaceCatalog.h"

namespace {

// toHtmlEscaped covers <, >, & and the double quote but not the single quote, so the result fits
// text and double-quoted attributes only.
QByteArray html(const QString &text)
{
    return text.toHtmlEscaped().toUtf8();
}

// The title is escaped here, but body is inserted as it stands, so whoever builds it must escape
// its text first.
QByteArray document(const QString &title, const QByteArray &body)
{
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>"
        + html(title) + "</title>\n<link rel=\"stylesheet\" href=\"/static/site.css\">\n</head>\n"
        + "<body>\n" + body + "</body>\n</html>\n";
}

// Sets only the body; everything else keeps the defaults of HttpResponse.
HttpResponse page(const QString &title, const QByteArray &body)
{
    HttpResponse response;
    response.body = document(title, body);
    return response;
}

// The address goes unescaped into both the link and its text. Escaping would turn "contact&#064;"
// into "contact&amp;#064;", and a browser would then no longer show an at-sign.
QByteArray mailRow(const QString &address)
{
    return "<div class=\"row\"><a href=\"mailto:" + address.toUtf8() + "\">" + address.toUtf8()
        + "</a></div>\n";
}

// Writes the addresses as bold text without mail links, so they can be found only by reading the
// text. An empty list gives a page with just the heading, name and postal address.
QByteArray contactBody(const Place &p, const QString &heading, const QStringList &addresses)
{
    QByteArray body = "<h1>" + html(heading) + "</h1>\n<p>" + html(p.name) + ", "
        + html(p.singleLineAddress()) + "</p>\n";
    for (const QString &address : addresses)
        body += "<p>Write to <b>" + address.toUtf8() + "</b> and we answer within a day.</p>\n";
    return body + "<p><a href=\"/\">Home</a></p>\n";
}

// Cloudflare's e-mail protection: a key byte, then every byte of the address XOR the key, in hex.
QByteArray protectedAddress(const QString &address, quint8 key)
{
    // The key goes first because a reader needs it to undo the rest, and XOR with the same key
    // restores each byte. With key 0x25, "v" (0x76) becomes 0x53, so the hex text starts with
    // "2553".
    QByteArray bytes(1, char(key));
    for (const char b : address.toUtf8())
        bytes.append(char(quint8(b) ^ key));
    return bytes.toHex();
}

// The German pages of a full site: its addresses hidden in every way robots are kept from them.
QByteArray kontaktBody(const Place &p)
{
    const QString domain = p.mailDomain;
    // The key depends on the last two digits of the id: 07 gives 0x27 and 99 gives 0x83, so even
    // key + 1 below stays within a byte. Text that is no number counts as 0.
    const quint8 key = quint8(0x20 + p.id.right(2).toInt());
    QByteArray body = "<h1>Kontakt</h1>\n<p>" + html(p.name) + "</p>\n";
    // Here the coded address is the fragment of the link, behind the "#".
    body += "<p>Vertrieb: <a href=\"/cdn-cgi/l/email-protection#"
        + protectedAddress(QStringLiteral("vertrieb@") + domain, key)
        + "\">[email&#160;protected]</a></p>\n";
    // The second form carries the code in an attribute of a span that is no link, under another
    // key, so the key has to be read from each code anew.
    body += "<p>Presse: <span class=\"__cf_email__\" data-cfemail=\""
        + protectedAddress(QStringLiteral("presse@") + domain, quint8(key + 1))
        + "\">[email&#160;protected]</span></p>\n";
    // "buchhaltung@" with every letter percent-escaped, and a subject behind it.
    QByteArray escaped;
    // Going over a QByteArray leaves out the closing zero byte that a plain string literal would
    // add. "b" becomes %62 and "l" becomes %6C; toUpper applies to the hex digits only.
    for (const char c : QByteArrayLiteral("buchhaltung"))
        escaped += '%' + QByteArray::number(quint8(c), 16).toUpper();
    body += "<p><a href=\"mailto:" + escaped + "%40" + domain.toUtf8()
        + "?subject=Rechnung\">Buchhaltung</a></p>\n";
    body += "<p><a href=\"https://www.instagram.com/" + p.id.toUtf8()
        + "/\">Instagram</a> <a href=\"https://www.tiktok.com/@" + p.id.toUtf8()
        + "\">TikTok</a></p>\n";
    return body + "<p><a href=\"./\">Start</a></p>\n";
}

QByteArray impressumBody(const Place &p)
{
    // A domain "a.test" becomes "a [dot] test", so both the at-sign and the dots must be put back
    // to get the address.
    QByteArray domainParts = p.mailDomain.toUtf8();
    domainParts.replace(".", " [dot] ");
    QByteArray body
        = "<h1>Impressum</h1>\n<p>" + html(p.name) + ", " + html(p.singleLineAddress()) + "</p>\n";
    body += "<p>E-Mail: geschaeftsfuehrung [at] " + domainParts + "</p>\n";
    // The full stop directly behind the domain ends the sentence and is not part of the address.
    body += "<p>Datenschutz: datenschutz(at)" + p.mailDomain.toUtf8() + ".</p>\n";
    // The reference for the at-sign holds no dot, so the replacement below changes only the dots
    // of the domain: "a.test" gives "buero&#64;a&#46;test".
    QByteArray referenced = "buero&#64;" + p.mailDomain.toUtf8();
    referenced.replace(".", "&#46;");
    body += "<p>B&uuml;ro: " + referenced + "</p>\n";
    body += "<script>var jobs = \"jobs\\u0040" + p.mailDomain.toUtf8() + "\";</script>\n";
    // What looks like an address and is none.
    body += "<img src=\"/img/map@2x.png\" alt=\"\">\n"
            "<script src=\"https://cdn.jsdelivr.net/npm/bootstrap@5.3.0/dist/js/bootstrap.min.js\">"
            "</script>\n<script>Sentry.init({ dsn: \"https://"
            "0123456789abcdef0123456789abcdef@o4504.ingest.sentry.io/42\" });</script>\n"
            "<p>Muster: max.mustermann@example.com</p>\n";
    return body;
}

// A contact form page as content systems write it: addresses that only the page's scripts put
// together (Joomla's cloak, document.write), TYPO3's encrypted link, and the samples a form shows.
QByteArray formBody(const Place &p)
{
    const QByteArray domain = p.mailDomain.toUtf8();
    // These last four characters of the id end the names of the span and of the script's variable.
    // Both must match wherever they appear, or the script would not find its span. In the dotted
    // form, each dot closes the script's string, adds the reference and opens a new string:
    // "a.test" becomes 'a' + '&#46;' + 'test'.
    const QByteArray id = p.id.right(4).toUtf8();
    QByteArray dotted = domain;
    dotted.replace(".", "' + '&#46;' + '");
    QByteArray body = "<h1>Kontaktformular</h1>\n";
    // Joomla's e-mail cloak.
    body += "<p>Verwaltung: <span id=\"cloak" + id
        + "\">Diese E-Mail-Adresse ist vor Spambots gesch&uuml;tzt!</span><script "
          "type='text/javascript'>\n"
          "document.getElementById('cloak"
        + id
        + "').innerHTML = '';\n"
          "var prefix = '&#109;a' + 'i&#108;' + '&#116;o';\n"
          "var path = 'hr' + 'ef' + '=';\n"
          "var addy"
        + id + " = 'verwaltung' + '&#64;';\naddy" + id + " = addy" + id + " + '" + dotted
        + "';\n"
          "document.getElementById('cloak"
        + id + "').innerHTML += '<a ' + path + '\\'' + prefix + ':' + addy" + id
        + " + '\\'>' + addy" + id + " + '<\\/a>';\n</script></p>\n";
    // An address that a script writes from its parts.
    body += "<p>Redaktion: <script>var user = 'redaktion'; var site = '" + domain
        + "';\ndocument.write('<a href=\"mailto:' + user + '@' + site + '\">' + user + '@' + site "
          "+ '</a>');</script></p>\n";
    // TYPO3's encrypted mail link: every character one further within its range.
    QByteArray encrypted;
    // Each of the three ranges wraps onto itself, so one step back with the same wrap decodes the
    // text: "mailto:" becomes "nbjmup+" and "@" becomes "A". Characters outside the ranges stay as
    // they are. The results hold no quote or backslash that could end the script's string early.
    for (const char c : QByteArray("mailto:anfragen@") + domain) {
        char e = c;
        // The tests look at c, not at the shifted e, so a character moves only once.
        if (c >= '+' && c <= ':')
            e = c == ':' ? '+' : char(c + 1);
        else if (c >= '@' && c <= 'Z')
            e = c == 'Z' ? '@' : char(c + 1);
        else if (c >= 'a' && c <= 'z')
            e = c == 'z' ? 'a' : char(c + 1);
        encrypted += e;
    }
    body += "<p>Anfragen: <a href=\"javascript:linkTo_UnCryptMailto('" + encrypted
        + "');\">E-Mail schreiben</a></p>\n";
    // Samples that are no one's address.
    body += "<form action=\"#\"><label>Ihre E-Mail <input type=\"email\" name=\"from\" "
            "placeholder=\"max.mustermann@beispiel.de\"></label>\n"
            "<input type=\"hidden\" name=\"echo\" value=\"you@yourdomain.com\">\n"
            "<p>Zum Beispiel: ihre-email@adresse.de</p>\n"
            "<button type=\"submit\">Senden</button></form>\n";
    return body + "<p><a href=\"./\">Start</a></p>\n";
}

} // namespace

QByteArray detailsPage(const Place &p)
{
    const QByteArray domain = p.mailDomain.toUtf8();
    QByteArray body
        = "<div id=\"content\">\n<h1>" + html(p.name) + "</h1>\n<div class=\"about\">\n";
    body += "<div class=\"row\"><span>Address</span> " + html(p.singleLineAddress()) + "</div>\n";
    // A place without a phone number gets no row at all, not an empty one.
    if (!p.phone.isEmpty())
        body += "<div class=\"row\"><span>Phone</span> " + html(p.phone) + "</div>\n";
    // There is no default branch, so a new kind of DetailsMail shows no address until it gets a
    // case here.
    switch (p.detailsMail) {
    case DetailsMail::Plain:
        body += mailRow(QStringLiteral("info@") + p.mailDomain);
        break;
    case DetailsMail::EncodedAt:
        body += mailRow(QStringLiteral("contact&#064;") + p.mailDomain);
        break;
    // "hello@" and "Hello@" differ only in letter case and "orders" is an address of its own, so
    // ignoring case leaves two addresses out of three. The capitalised one stands in plain text
    // without a link.
    case DetailsMail::CaseTwins:
        body += mailRow(QStringLiteral("hello@") + p.mailDomain);
        body += mailRow(QStringLiteral("orders&#064;") + p.mailDomain);
        body += "<div class=\"row\">Or write to Hello@" + domain + "</div>\n";
        break;
    case DetailsMail::None:
        break;
    }
    body += "</div>\n</div>\n";
    return document(p.name + QStringLiteral(" - About"), body);
}

HttpResponse sitePage(
    const Place &p, const QString &name, const QString &httpSite, const QString &httpsSite)
{
    const QString domain = p.mailDomain;
    // "en" answers with the same home page as the empty path.
    if (name.isEmpty() || name == QLatin1String("en")) {
        QByteArray body = "<header>\n<img src=\"/img/logo@2x.png\" alt=\"logo\">\n<nav>\n";
        // The capital words in the links below, such as DOMAIN and SUPPORT_URL, are marks that the
        // replacements after the footer fill in.
        if (p.richSite) {
            body += "<a href=\"/menu\">Menu</a>\n"
                    "<a href=\"/contact-us\">Get in touch</a>\n"
                    "<A HREF='about.html'>About us</A>\n"
                    "<a href=\"SUPPORT_URL\">Support</a>\n"
                    "<a href=\"/CONTACT-US\">Write to us</a>\n"
                    "<a href=\"/notices/2024\">Recall notice</a>\n"
                    "<a href=\"/team\"><span>Customer service</span></a>\n"
                    "<a href=\"mailto:hello@DOMAIN\">Email us</a>\n"
                    "<a href='HELP_URL'>Helpful links</a>\n"
                    "<a href=\"kontakt\">Kontakt</a>\n"
                    "<a href=\"impressum\">Impressum</a>\n"
                    "<a href=\"anfrage\">Kontaktformular</a>\n"
                    "<a href=\"https://www.branchenbuch.test/impressum\">Impressum des "
                    "Verzeichnisses</a>\n"
                    "<a href=\"tel:+1%20555-01ID4\">Phone</a>\n"
                    "<a href=\"https://www.facebook.com/sharer/sharer.php?u=ID\">Share</a>\n"
                    "<a href=\"https://www.facebook.com/ID/\">Facebook</a>\n"
                    "<a href=\"https://x.com/ID\">X</a>\n"
                    "<a href=\"https://www.linkedin.com/company/ID\">LinkedIn</a>\n"
                    "<a href=\"https://www.youtube.com/@ID\">YouTube</a>\n";
        } else {
            // Menu and gallery hold no address; the two contact pages are linked by the full
            // plain-HTTP address.
            body += "<a href=\"/menu\">Menu</a>\n"
                    "<a href=\"/gallery\">Gallery</a>\n"
                    "<a href=\"HTTP_SITE/contact-us\">Contact</a>\n"
                    "<a href=\"HTTP_SITE/about.html\">About us</a>\n";
        }
        body += "</nav>\n</header>\n<main>\n<h1>" + html(p.name) + "</h1>\n<p>Welcome! Questions? "
            + (p.richSite ? "Use the links above." : "Mail us at welcome@DOMAIN.")
            + "</p>\n</main>\n<footer>&copy; " + html(p.name) + "</footer>\n";
        // The replacements run over the finished body, so a new mark must not occur inside other
        // text of the page.
        body.replace("DOMAIN", domain.toUtf8());
        body.replace("HTTP_SITE", httpSite.toUtf8());
        // The whole mark, "01" included, gives way to the last four characters of the id: an id
        // ending in 0042 makes the number 555-0042.
        body.replace("01ID4", p.id.right(4).toUtf8());
        // ID is matched together with the character before it, here and in the next two lines, so
        // a place name such as "MADRID" is left alone.
        body.replace("/ID", QByteArray("/") + p.id.toUtf8());
        body.replace("@ID", QByteArray("@") + p.id.toUtf8());
        body.replace("u=ID", QByteArray("u=") + p.id.toUtf8());
        // Both site addresses must come without a closing slash, since the path added here starts
        // with one. Support goes to the plain port and help to the TLS port.
        body.replace("SUPPORT_URL", (httpSite + QStringLiteral("/support.html")).toUtf8());
        body.replace("HELP_URL", (httpsSite + QStringLiteral("/help")).toUtf8());
        return page(p.name, body);
    }
    // A full site shows three forms but two addresses once letter case is ignored; other sites
    // show one.
    if (name == QLatin1String("contact-us"))
        return page(QStringLiteral("Contact"),
            contactBody(p, QStringLiteral("Contact us"),
                p.richSite ? QStringList { QStringLiteral("sales@") + domain,
                    QStringLiteral("Sales@") + domain, QStringLiteral("info@") + domain }
                           : QStringList { QStringLiteral("sales@") + domain }));
    if (name == QLatin1String("about.html"))
        return page(QStringLiteral("About us"),
            contactBody(p, QStringLiteral("About us"), { QStringLiteral("team@") + domain }));
    // From here to the form page, the names exist on full sites only; on other sites they run
    // through to the 404 at the end.
    if (p.richSite && name == QLatin1String("support.html"))
        return page(QStringLiteral("Support"),
            contactBody(p, QStringLiteral("Support"), { QStringLiteral("support@") + domain }));
    if (p.richSite && name == QLatin1String("help"))
        return page(QStringLiteral("Help"),
            contactBody(
                p, QStringLiteral("Helpful links"), { QStringLiteral("help-desk@") + domain }));
    // The name is the whole path below the site, slash included. The page exists but shows no
    // address, so following its link yields none.
    if (p.richSite && name == QLatin1String("notices/2024"))
        return page(QStringLiteral("Notices"), contactBody(p, QStringLiteral("Recall notice"), {}));
    if (p.richSite && name == QLatin1String("kontakt"))
        return page(QStringLiteral("Kontakt"), kontaktBody(p));
    if (p.richSite && name == QLatin1String("impressum"))
        return page(QStringLiteral("Impressum"), impressumBody(p));
    if (p.richSite && name == QLatin1String("anfrage"))
        return page(QStringLiteral("Kontaktformular"), formBody(p));
    // These pages answer on both kinds of site and hold no address, though the full home page
    // links "team" with the text "Customer service".
    if (name == QLatin1String("menu") || name == QLatin1String("gallery")
        || name == QLatin1String("team"))
        return page(name, "<h1>" + html(name) + "</h1>\n<p>Nothing to see here.</p>\n");
    return HttpResponse::notFound();
}
