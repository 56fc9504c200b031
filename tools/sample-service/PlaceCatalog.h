#pragma once

#include <QString>
#include <QStringList>

// How the generated places vary.
//   Mixed: every shape the program must cope with (no name, no link, no phone, no website,
//          websites without scheme or with two addresses, repeats across pages...).
//   Bench: every place has a details page; three in ten have no address there and a website
//          whose home page links exactly two contact pages. Every place of the query service
//          has such a website and no e-mail address of its own.
enum class Profile { Mixed, Bench };

// Where the web sites are served and which of them fail.
struct SiteRules
{
    // The plain-HTTP sites are spread over 127.0.0.1 to 127.0.0.hosts, on the plain port, so that
    // a reader that keeps hosts apart can read several at once.
    int hosts = 1;
    // This many percent of the sites of every search take the connection and never answer.
    int deadPercent = 0;
};

// The loopback addresses the web sites are served on, 127.0.0.1 first.
QStringList siteHostAddresses(const SiteRules &sites);

enum class DetailsMail { Plain, EncodedAt, CaseTwins, None };

struct Place
{
    QString id;
    QString name; // empty: the answer has no name member
    int checkins = 0;
    int ratingCount = 0;
    QString link; // empty: no link member
    QString phone; // empty: no phone member
    QString website; // empty: no website member
    QString street; // empty: not in the location object
    QString city;
    QString state;
    QString zip; // empty: not in the location object
    QString country;
    double latOffset = 0; // from the search centre
    double lngOffset = 0;
    DetailsMail detailsMail = DetailsMail::None;
    QString mailDomain;
    bool richSite = true; // the site links its contact pages in every way; else exactly two
    QString siteHost = QStringLiteral("127.0.0.1"); // where its plain-HTTP site is served
    bool deadSite = false; // the site never answers

    QString singleLineAddress() const;
};

// Places generated from a seed: a search (keyword and centre) always yields the same places, and a
// place id alone regenerates its place, so details pages and web sites need no stored state.
class PlaceCatalog final
{
public:
    PlaceCatalog(quint64 seed, Profile profile, int size, quint16 httpPort, quint16 tlsPort,
        SiteRules sites = {});

    // The ids a search answers with, in page order; the mixed profile repeats some of them.
    QStringList searchIds(const QString &query, const QString &center) const;
    // False for an id this catalogue never hands out.
    bool place(const QString &id, Place &out) const;

    int size() const { return m_size; }
    Profile profile() const { return m_profile; }
    // The plain-HTTP address of a place's site, "http://HOST:PORT/site/ID".
    QString httpSite(const Place &place) const;
    quint16 httpPort() const { return m_httpPort; }
    quint16 tlsPort() const { return m_tlsPort; }

private:
    quint64 m_seed;
    Profile m_profile;
    int m_size;
    quint16 m_httpPort;
    quint16 m_tlsPort;
    SiteRules m_sites;
};
