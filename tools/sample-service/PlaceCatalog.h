#pragma once

#include <QString>
#include <QStringList>

// How the generated places vary.
//   Mixed: every shape the program must cope with (no name, no link, no phone, no website,
//          websites without scheme or with two addresses, repeats across pages...).
//   Bench: every place has a details page; three in ten have no address there and a website
//          whose home page links exactly two contact pages.
enum class Profile { Mixed, Bench };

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

    QString singleLineAddress() const;
};

// Places generated from a seed: a search (keyword and centre) always yields the same places, and a
// place id alone regenerates its place, so details pages and web sites need no stored state.
class PlaceCatalog final
{
public:
    PlaceCatalog(quint64 seed, Profile profile, int size, quint16 httpPort, quint16 tlsPort);

    // The ids a search answers with, in page order; the mixed profile repeats some of them.
    QStringList searchIds(const QString &query, const QString &center) const;
    // False for an id this catalogue never hands out.
    bool place(const QString &id, Place &out) const;

    int size() const { return m_size; }
    quint16 httpPort() const { return m_httpPort; }
    quint16 tlsPort() const { return m_tlsPort; }

private:
    quint64 m_seed;
    Profile m_profile;
    int m_size;
    quint16 m_httpPort;
    quint16 m_tlsPort;
};
