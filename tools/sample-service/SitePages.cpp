#include "SitePages.h"

#include "PlaceCatalog.h"

namespace {

QByteArray html(const QString &text)
{
    return text.toHtmlEscaped().toUtf8();
}

QByteArray document(const QString &title, const QByteArray &body)
{
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>"
        + html(title) + "</title>\n<link rel=\"stylesheet\" href=\"/static/site.css\">\n</head>\n"
        + "<body>\n" + body + "</body>\n</html>\n";
}

HttpResponse page(const QString &title, const QByteArray &body)
{
    HttpResponse response;
    response.body = document(title, body);
    return response;
}

QByteArray mailRow(const QString &address)
{
    return "<div class=\"row\"><a href=\"mailto:" + address.toUtf8() + "\">" + address.toUtf8()
        + "</a></div>\n";
}

QByteArray contactBody(const Place &p, const QString &heading, const QStringList &addresses)
{
    QByteArray body = "<h1>" + html(heading) + "</h1>\n<p>" + html(p.name) + ", "
        + html(p.singleLineAddress()) + "</p>\n";
    for (const QString &address : addresses)
        body += "<p>Write to <b>" + address.toUtf8() + "</b> and we answer within a day.</p>\n";
    return body + "<p><a href=\"/\">Home</a></p>\n";
}

} // namespace

QByteArray detailsPage(const Place &p)
{
    const QByteArray domain = p.mailDomain.toUtf8();
    QByteArray body
        = "<div id=\"content\">\n<h1>" + html(p.name) + "</h1>\n<div class=\"about\">\n";
    body += "<div class=\"row\"><span>Address</span> " + html(p.singleLineAddress()) + "</div>\n";
    if (!p.phone.isEmpty())
        body += "<div class=\"row\"><span>Phone</span> " + html(p.phone) + "</div>\n";
    switch (p.detailsMail) {
    case DetailsMail::Plain:
        body += mailRow(QStringLiteral("info@") + p.mailDomain);
        break;
    case DetailsMail::EncodedAt:
        body += mailRow(QStringLiteral("contact&#064;") + p.mailDomain);
        break;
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
    if (name.isEmpty() || name == QLatin1String("en")) {
        QByteArray body = "<header>\n<img src=\"/img/logo@2x.png\" alt=\"logo\">\n<nav>\n";
        if (p.richSite) {
            body += "<a href=\"/menu\">Menu</a>\n"
                    "<a href=\"/contact-us\">Get in touch</a>\n"
                    "<A HREF='about.html'>About us</A>\n"
                    "<a href=\"SUPPORT_URL\">Support</a>\n"
                    "<a href=\"/CONTACT-US\">Write to us</a>\n"
                    "<a href=\"/notices/2024\">Recall notice</a>\n"
                    "<a href=\"/team\"><span>Customer service</span></a>\n"
                    "<a href=\"mailto:hello@DOMAIN\">Email us</a>\n"
                    "<a href='HELP_URL'>Helpful links</a>\n";
        } else {
            body += "<a href=\"/menu\">Menu</a>\n"
                    "<a href=\"/gallery\">Gallery</a>\n"
                    "<a href=\"/contact-us\">Contact</a>\n"
                    "<a href=\"about.html\">About us</a>\n";
        }
        body += "</nav>\n</header>\n<main>\n<h1>" + html(p.name) + "</h1>\n<p>Welcome! Questions? "
            + (p.richSite ? "Use the links above." : "Mail us at welcome@DOMAIN.")
            + "</p>\n</main>\n<footer>&copy; " + html(p.name) + "</footer>\n";
        body.replace("DOMAIN", domain.toUtf8());
        body.replace("SUPPORT_URL", (httpSite + QStringLiteral("/support.html")).toUtf8());
        body.replace("HELP_URL", (httpsSite + QStringLiteral("/help")).toUtf8());
        return page(p.name, body);
    }
    if (name == QLatin1String("contact-us"))
        return page(QStringLiteral("Contact"),
            contactBody(p, QStringLiteral("Contact us"),
                p.richSite ? QStringList { QStringLiteral("sales@") + domain,
                    QStringLiteral("Sales@") + domain, QStringLiteral("info@") + domain }
                           : QStringList { QStringLiteral("sales@") + domain }));
    if (name == QLatin1String("about.html"))
        return page(QStringLiteral("About us"),
            contactBody(p, QStringLiteral("About us"), { QStringLiteral("team@") + domain }));
    if (p.richSite && name == QLatin1String("support.html"))
        return page(QStringLiteral("Support"),
            contactBody(p, QStringLiteral("Support"), { QStringLiteral("support@") + domain }));
    if (p.richSite && name == QLatin1String("help"))
        return page(QStringLiteral("Help"),
            contactBody(
                p, QStringLiteral("Helpful links"), { QStringLiteral("help-desk@") + domain }));
    if (p.richSite && name == QLatin1String("notices/2024"))
        return page(QStringLiteral("Notices"), contactBody(p, QStringLiteral("Recall notice"), {}));
    if (name == QLatin1String("menu") || name == QLatin1String("gallery")
        || name == QLatin1String("team"))
        return page(name, "<h1>" + html(name) + "</h1>\n<p>Nothing to see here.</p>\n");
    return HttpResponse::notFound();
}
