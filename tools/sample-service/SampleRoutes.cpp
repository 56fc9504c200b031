#include "SampleRoutes.h"

#include "DohAnswer.h"
#include "GraphPage.h"
#include "NominatimAnswer.h"
#include "OverpassAnswer.h"
#include "OverpassQuery.h"
#include "OvertureRelease.h"
#include "SitePages.h"

#include <QUrl>

namespace {

// Title and text are plain text and are escaped here, so callers must not pass markup or text that
// is already escaped.
HttpResponse plainPage(const QString &title, const QString &text)
{
    HttpResponse response;
    response.body = "<!DOCTYPE html>\n<html lang=\"en\">\n<head><meta charset=\"utf-8\"><title>"
        + title.toHtmlEscaped().toUtf8() + "</title></head>\n<body>\n<h1>"
        + title.toHtmlEscaped().toUtf8() + "</h1>\n<p>" + text.toHtmlEscaped().toUtf8()
        + "</p>\n</body>\n</html>\n";
    return response;
}

} // namespace

SampleRoutes::SampleRoutes(
    const PlaceCatalog &catalog, GeocodingRules geocoding, QString token, QString offerVersion)
    : m_catalog(catalog)
    , m_geocoding(std::move(geocoding))
    , m_token(std::move(token))
    , m_offerVersion(std::move(offerVersion))
{ }

HttpResponse SampleRoutes::handle(const HttpRequest &request)
{
    // Empty segments are dropped: a site address written with a trailing slash and a link joined
    // to it with another slash still reach the page.
    const QStringList segments = request.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QString joined = segments.join(QLatin1Char('/'));
    // The further loopback addresses are web servers of the sites alone.
    const bool siteArea
        = segments.value(0) == QLatin1String("site") || joined == QLatin1String("static/site.css");
    if (request.localAddress != QLatin1String("127.0.0.1") && !siteArea)
        return HttpResponse::notFound();
    if (siteArea) {
        HttpResponse response = site(request, segments);
        if (!response.withheld)
            response.delayMs = m_siteDelayMs;
        return response;
    }

    if (joined == QLatin1String("maps/api/geocode/json")) {
        HttpResponse response;
        response.contentType = "application/json; charset=UTF-8";
        response.body = geocodingAnswer(request.queryValue(QStringLiteral("address")),
            request.queryValue(QStringLiteral("key")), m_geocoding);
        return response;
    }
    if (joined == QLatin1String("search"))
        return graphAnswer(request, m_catalog, m_token);
    if (joined == QLatin1String("nominatim/search"))
        return nominatimAnswer(request, m_geocoding.seed);
    if (joined == QLatin1String("overpass/api/interpreter"))
        return overpass(request);
    if (joined == QLatin1String("dns-query"))
        return dohAnswer(request);
    if (isOvertureRequest(segments))
        return overtureAnswer(request, segments);

    Place place;
    if (segments.size() == 2 && segments.at(0) == QLatin1String("details")) {
        if (!m_catalog.place(segments.at(1), place))
            return HttpResponse::notFound();
        HttpResponse response;
        response.body = detailsPage(place);
        return response;
    }
    if (joined == QLatin1String("token"))
        return tokenPage();
    if (joined == QLatin1String("done"))
        return plainPage(QStringLiteral("Access granted"),
            QStringLiteral("The access token is in this page's address."));
    if (joined == QLatin1String("updates/mainappupdate.inf"))
        return descriptor();
    if (joined == QLatin1String("tutorial"))
        return plainPage(QStringLiteral("Tutorial"),
            QStringLiteral("Type a category and a location, then press Start."));
    if (joined == QLatin1String("affiliates"))
        return plainPage(QStringLiteral("Affiliates"),
            QStringLiteral("The affiliate programme page of the sample service."));
    if (joined == QLatin1String("protect-ip"))
        return plainPage(QStringLiteral("How to protect your IP?"),
            QStringLiteral("Use a proxy, or a list of proxies picked at random."));
    if (joined.isEmpty())
        return plainPage(QStringLiteral("Quorvex sample service"),
            QStringLiteral("Geocoding, place search, details pages, web sites, the token page, "
                           "the update descriptor and the OpenStreetMap services, offline."));
    return HttpResponse::notFound();
}

// The order of the checks matters: first whether this host serves the place, then whether the site
// is dead, then the style sheet, and only then whether the place is known. The caller has made
// sure that there is at least one segment, which the access to the first one relies on.
HttpResponse SampleRoutes::site(const HttpRequest &request, const QStringList &segments) const
{
    const QString joined = segments.join(QLatin1Char('/'));
    Place place;
    const bool known = segments.size() >= 2 && segments.at(0) == QLatin1String("site")
        && m_catalog.place(segments.at(1), place);
    // A host other than the first serves only the sites it was given.
    if (request.localAddress != QLatin1String("127.0.0.1") && segments.at(0) == u"site"
        && (!known || place.siteHost != request.localAddress))
        return HttpResponse::notFound();
    // A dead site is silent for every path below its id, its own copy of the style sheet included.
    // The shared "/static/site.css" names no place and is still answered.
    if (known && place.deadSite) {
        HttpResponse silence;
        silence.withheld = true;
        return silence;
    }
    // The style sheet also under every site, where a link joined to the site's address leads.
    if (joined == QLatin1String("static/site.css")
        || (segments.size() == 4
            && segments.mid(2).join(QLatin1Char('/')) == QLatin1String("static/site.css"))) {
        HttpResponse response;
        response.contentType = "text/css; charset=utf-8";
        response.body = "body { font-family: sans-serif; }\n";
        return response;
    }
    // The style sheet needs no place, so an unknown id is turned away only after it.
    if (!known)
        return HttpResponse::notFound();
    const QString path = QStringLiteral("/site/") + place.id;
    // A full site's home page lives in its folder, as on a real server: the address without
    // the closing "/" is sent there, and relative links resolve against the final address.
    // A bench site links its pages by full address instead, so that the benchmark's count
    // of requests stays one per page.
    if (place.richSite && segments.size() == 2 && !request.path().endsWith(QLatin1Char('/'))) {
        HttpResponse moved;
        moved.status = 301;
        moved.headers.append({ "Location", (path + QLatin1Char('/')).toUtf8() });
        return moved;
    }
    // The page name is what follows the id, in lower case: "/site/ID/Contact" asks for "contact",
    // and the home page has an empty name. Both the plain and the TLS address of the site are
    // handed over for the page to use.
    return sitePage(place, segments.mid(2).join(QLatin1Char('/')).toLower(),
        m_catalog.httpSite(place),
        QStringLiteral("https://127.0.0.1:%1").arg(m_catalog.tlsPort()) + path);
}

HttpResponse SampleRoutes::tokenPage() const
{
    // The sign-in ends on an address that carries the token; the page goes there by itself after
    // a second, or at once when the button is pressed.
    const QByteArray done = "/done?accesstoken=" + QUrl::toPercentEncoding(m_token);
    HttpResponse response;
    response.body = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                    "<title>Get Access Token</title>\n"
                    "<meta http-equiv=\"refresh\" content=\"1;url="
        + done
        + "\">\n"
          "</head>\n<body>\n<h1>Sample sign-in</h1>\n"
          "<p>This offline service grants a sample access token.</p>\n"
          "<p><a id=\"get-token\" href=\""
        + done
        + "\">Get Access Token</a></p>\n"
          "<p>You are taken on in a second.</p>\n</body>\n</html>\n";
    return response;
}

// The descriptor is INI text with CRLF line ends, and its version is the one given to the
// constructor.
HttpResponse SampleRoutes::descriptor() const
{
    HttpResponse response;
    response.contentType = "text/plain; charset=utf-8";
    response.body = "[Quorvex]\r\nName=Quorvex\r\nVersion=" + m_offerVersion.toUtf8()
        + "\r\nNotes=Offered by the offline sample service.\r\n";
    return response;
}

HttpResponse SampleRoutes::overpass(const HttpRequest &request)
{
    // The query service takes the query as a form field, posted or in the address.
    const QString data = request.method == "POST" ? request.formValue(QStringLiteral("data"))
                                                  : request.formQueryValue(QStringLiteral("data"));
    OverpassQuery query;
    QString error;
    // A query that cannot be read is refused before it is counted, so it does not use up one of
    // the staged failures below.
    if (!readOverpassQuery(data, query, error))
        return overpassError(400, QStringLiteral("line 1: ") + error);

    // The count is kept per exact query text, and "seen" is the number of earlier requests: 0 the
    // first time. Two queries that differ by a single blank are counted apart.
    const int seen = m_overpassRequests.value(data);
    m_overpassRequests.insert(data, seen + 1);
    const bool busy = query.category.contains(QLatin1String("busy"), Qt::CaseInsensitive);
    const bool gateway = query.category.contains(QLatin1String("gateway"), Qt::CaseInsensitive);
    if (busy && seen == 0) {
        HttpResponse response = overpassError(429,
            QStringLiteral("runtime error: open64: 0 Success /osm3s_osm_base "
                           "Dispatcher_Client::request_read_and_idx::rate_limited. Please check "
                           "/api/status for the quota of your IP address."));
        response.headers.append({ QByteArray("Retry-After"), QByteArray("1") });
        return response;
    }
    // With "gateway" alone the first request fails with 504. With "busy" as well, the first gets
    // 429, the second 504 and the third an answer, so a client must retry twice with the same
    // text.
    if (gateway && seen == (busy ? 1 : 0))
        return overpassError(504,
            QStringLiteral("runtime error: open64: 0 Success /osm3s_osm_base "
                           "Dispatcher_Client::request_read_and_idx::timeout. The server is "
                           "probably too busy to handle your request."));
    // Unlike the two failures above, this does not depend on the count: a "slow" query carries the
    // timeout remark each time it gets this far.
    const QString remark = query.category.contains(QLatin1String("slow"), Qt::CaseInsensitive)
        ? QStringLiteral("runtime error: Query timed out in \"query\" at line 1 after 2 seconds.")
        : QString();
    return overpassAnswer(query, m_catalog, m_geocoding.seed, remark, m_overpassLimit);
}
