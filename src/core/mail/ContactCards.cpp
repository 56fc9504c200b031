/*
 * Turns chosen rows of the result model into two export formats, a CSV of companies and a series
 * of vCards. Both writers pair addresses with their source pages by position, skip row numbers
 * outside the model, and collect their output in a buffer that goes to the device whenever it has
 * grown large enough, the rest following after the last row. Both return false at the first failed
 * write, and what was written before it stays on the device.
 */
#include "ContactCards.h"

#include "mail/EmailSources.h"
#include "mail/SiteDomain.h"
#include "mail/SocialProfiles.h"
#include "places/ExportWriter.h"
#include "places/ResultModel.h"

#include <QIODevice>
#include <QUrl>

namespace {

// 65536, counted in UTF-16 units for the CSV text and in bytes for the vCards. It is a threshold
// and no upper limit, since it is checked only after a complete row.
constexpr qsizetype kFlushAt = 1 << 16;

// The address of each listed address's page, in the order of Email.
struct ListedAddress
{
    QString address;
    QString source;
};

QList<ListedAddress> listedWithSources(
    const ResultModel &model, int row, const QString &delimiter)
{
    const QStringList addresses = listedAddresses(model.value(row, ColEmail), delimiter);
    const QStringList sources = listedAddresses(model.value(row, ColEmailSource), delimiter);
    QList<ListedAddress> listed;
    // The two lists belong together by index alone. Where there are fewer sources than addresses,
    // value(i) gives an empty string, while at(i) would be out of range.
    for (qsizetype i = 0; i < addresses.size(); ++i)
        listed.append({ addresses.at(i), sources.value(i) });
    return listed;
}

// Below the threshold this does nothing and reports success; force writes whatever is left. The
// text is cleared even if the write failed, so a caller has to stop on false and cannot try again.
bool flush(QIODevice &out, QString &text, bool force = false)
{
    if (!force && text.size() < kFlushAt)
        return true;
    const bool written = writeText(out, text);
    text.clear();
    return written;
}

// A URI as a vCard value: what the row holds, percent-encoded where a URI must be, so that no
// blank or line break ever reaches the card. A comma or semicolon in it is percent-encoded too:
// RFC 6350 writes URIs unescaped, and readers that take every value for text would split there.
QString uriValue(const QString &value)
{
    const QString text = value.trimmed();
    if (text.isEmpty())
        return {};
    const QUrl url = text.contains(QLatin1String("://")) ? QUrl(text)
                                                          : QUrl(QStringLiteral("http://") + text);
    return url.isValid() ? listSafeUrl(url) : QString();
}

// The order has to match the model's columns from ColFacebook on, because writeVCards uses one
// index for both.
const char *const kServiceTypes[kSocialNetworkCount]
    = { "Facebook", "Instagram", "LinkedIn", "X", "YouTube", "TikTok" };

} // namespace

QString escapeVCardText(const QString &text)
{
    // Every character escaped here is a single UTF-16 unit, so surrogate pairs pass through the
    // default case unharmed.
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        switch (c.unicode()) {
        case u'\\':
            out += QLatin1StringView("\\\\");
            break;
        case u',':
            out += QLatin1StringView("\\,");
            break;
        case u';':
            out += QLatin1StringView("\\;");
            break;
        case u'\r':
            // CRLF is one line break; a lone CR is one too.
            if (i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            out += QLatin1StringView("\\n");
            break;
        case u'\n':
            out += QLatin1StringView("\\n");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QByteArray foldVCardLine(const QString &line)
{
    const QByteArray bytes = line.toUtf8();
    QByteArray folded;
    // Each fold adds three bytes (CR, LF, blank) and follows at least 71 bytes of content, as a
    // cut moves back by three at most. Reserving three for every 70 bytes, and two for the final
    // CRLF, is therefore enough.
    folded.reserve(bytes.size() + bytes.size() / 70 * 3 + 2);
    qsizetype at = 0;
    qsizetype room = 75; // the first line; each later one starts with a blank
    while (bytes.size() - at > room) {
        // 200 ASCII bytes become pieces of 75, 74 and 51. If a two-byte character occupies bytes
        // 74 and 75, the cut at 75 falls on its second byte and moves back to 74, so the whole
        // character opens the next line.
        qsizetype cut = at + room;
        // Back to the start of the character the cut would split.
        while (cut > at && (static_cast<unsigned char>(bytes.at(cut)) & 0xC0) == 0x80)
            --cut;
        folded.append(bytes.constData() + at, cut - at);
        folded.append("\r\n ");
        at = cut;
        room = 74;
    }
    folded.append(bytes.constData() + at, bytes.size() - at);
    folded.append("\r\n");
    return folded;
}

bool writeHubSpotCompanies(QIODevice &out, const ResultModel &model, const QList<int> &rows,
    const QString &delimiter, bool guardFormulas)
{
    static const char *const header[] = { "Company name", "Company Domain Name", "Website URL",
        "Phone Number", "Street Address", "City", "State/Region", "Postal Code", "Country/Region",
        "Facebook Company Page", "LinkedIn Company Page", "Twitter Handle", "Email",
        "Email Source" };
    // The mark goes straight to the device, ahead of anything buffered, since it must be the first
    // three bytes of the output.
    if (out.write("\xEF\xBB\xBF", 3) != 3)
        return false;
    QString text;
    for (const char *name : header) {
        if (!text.isEmpty())
            text += u',';
        appendDelimitedField(text, QLatin1StringView(name), false);
    }
    text += QLatin1StringView("\r\n");
    for (int row : rows) {
        if (row < 0 || row >= model.rowCount())
            continue;
        const QList<ListedAddress> listed = listedWithSources(model, row, delimiter);
        ListedAddress first;
        const QString best = model.value(row, ColBestEmail);
        // Best Email is looked up in the list to get the page it was found on; without a Best
        // Email the first entry is taken.
        for (const ListedAddress &entry : listed) {
            if (best.isEmpty() || entry.address.compare(best, Qt::CaseInsensitive) == 0) {
                first = entry;
                break;
            }
        }
        // A Best Email that is not in the list is still exported, with an empty source.
        if (first.address.isEmpty())
            first.address = best;
        QString phone = model.value(row, ColInternationalPhone);
        if (phone.isEmpty())
            phone = model.value(row, ColPhone);
        const QString x = model.value(row, ColX);
        // The values follow the header's order one for one; a column added or moved in one array
        // needs the same change in the other.
        const QString values[] = { model.value(row, ColBusinessName),
            siteDomain(model.value(row, ColWebsite)), model.value(row, ColWebsite), phone,
            model.value(row, ColAddress), model.value(row, ColCity), model.value(row, ColState),
            model.value(row, ColZipCode), model.value(row, ColCountry),
            model.value(row, ColFacebook), model.value(row, ColLinkedIn),
            x.isEmpty() ? QString() : profileHandle(x), first.address, first.source };
        // Unlike for the header, an empty text cannot mark the first field here, because the
        // buffer may still hold earlier rows.
        bool firstField = true;
        for (const QString &value : values) {
            if (!firstField)
                text += u',';
            firstField = false;
            appendDelimitedField(text, value, guardFormulas);
        }
        text += QLatin1StringView("\r\n");
        if (!flush(out, text))
            return false;
    }
    // The forced flush also writes the header when no row was exported.
    return flush(out, text, true);
}

bool writeVCards(
    QIODevice &out, const ResultModel &model, const QList<int> &rows, const QString &delimiter)
{
    QByteArray bytes;
    // Folds but does not escape, so each caller has to pass text values through escapeVCardText
    // first.
    const auto line = [&bytes](const QString &content) { bytes += foldVCardLine(content); };
    for (int row : rows) {
        if (row < 0 || row >= model.rowCount())
            continue;
        const QString name = escapeVCardText(model.value(row, ColBusinessName));
        line(QStringLiteral("BEGIN:VCARD"));
        line(QStringLiteral("VERSION:4.0"));
        line(QStringLiteral("KIND:org"));
        line(QStringLiteral("FN:") + name);
        line(QStringLiteral("ORG:") + name);

        const QStringList undeliverable
            = listedAddresses(model.value(row, ColUndeliverable), delimiter);
        const auto deliverable = [&undeliverable](const QString &address) {
            return !undeliverable.contains(address, Qt::CaseInsensitive);
        };
        QList<ListedAddress> listed = listedWithSources(model, row, delimiter);
        // Filtering the list here keeps undeliverable addresses out of both the EMAIL lines and
        // the NOTE below.
        listed.removeIf([&](const ListedAddress &entry) { return !deliverable(entry.address); });
        const QString best = model.value(row, ColBestEmail);
        if (!best.isEmpty() && deliverable(best))
            line(QStringLiteral("EMAIL;PREF=1:") + escapeVCardText(best));
        // The best address is skipped because it already has its PREF line. If it is empty, it
        // equals no listed address and all of them are written.
        for (const ListedAddress &entry : std::as_const(listed)) {
            if (entry.address.compare(best, Qt::CaseInsensitive) != 0)
                line(QStringLiteral("EMAIL:") + escapeVCardText(entry.address));
        }

        const QString phone = model.value(row, ColInternationalPhone);
        if (!phone.isEmpty())
            line(QStringLiteral("TEL;VALUE=uri;TYPE=work:tel:") + phone);

        // Street, locality, region, postal code, country; a place that gives its address in one
        // piece has it as the street.
        QString street = model.value(row, ColAddress);
        if (street.isEmpty())
            street = model.value(row, ColFullAddress);
        const QString parts[]
            = { street, model.value(row, ColCity), model.value(row, ColState),
                  model.value(row, ColZipCode), model.value(row, ColCountry) };
        // ADR has seven components, and the first two, post office box and extended address, stay
        // empty. With the semicolon set before each part this gives ";;Main St
        // 1;Bonn;;53111;Germany" for a place without a state.
        QString adr = QStringLiteral(";");
        bool anyPart = false;
        for (const QString &part : parts) {
            adr += u';' + escapeVCardText(part);
            anyPart = anyPart || !part.isEmpty();
        }
        // adr always holds its semicolons, so only anyPart can tell that there is no address to
        // write.
        if (anyPart)
            line(QStringLiteral("ADR;TYPE=work:") + adr);

        const QString website = uriValue(model.value(row, ColWebsite));
        if (!website.isEmpty())
            line(QStringLiteral("URL:") + website);
        const QString lat = model.value(row, ColLatitude);
        const QString lon = model.value(row, ColLongitude);
        bool latOk = false;
        bool lonOk = false;
        // The conversion only checks that both texts are numbers; the card gets them as the model
        // holds them, with no rounding. An empty value fails the check, and so leaves GEO out.
        lat.toDouble(&latOk);
        lon.toDouble(&lonOk);
        if (latOk && lonOk)
            line(QStringLiteral("GEO:geo:") + lat + u',' + lon);

        QStringList notes;
        for (const ListedAddress &entry : std::as_const(listed)) {
            if (!entry.source.isEmpty())
                notes.append(entry.address + QStringLiteral(" found on ") + entry.source);
        }
        // The line breaks put in here reach the card as "\n" through escapeVCardText, which keeps
        // NOTE a single content line.
        if (!notes.isEmpty())
            line(QStringLiteral("NOTE:") + escapeVCardText(QStringLiteral("Email Source:\n")
                + notes.join(u'\n')));

        for (int network = 0; network < kSocialNetworkCount; ++network) {
            const QString profile = model.value(row, ColFacebook + network).trimmed();
            if (profile.isEmpty())
                continue;
            const QString property = QStringLiteral("SOCIALPROFILE;SERVICE-TYPE=")
                + QLatin1StringView(kServiceTypes[network]);
            // A handle kept as the directory wrote it is a text value, an address a URI.
            if (profile.contains(QLatin1String("://")))
                line(property + u':' + uriValue(profile));
            else
                line(property + QStringLiteral(";VALUE=text:") + escapeVCardText(profile));
        }
        line(QStringLiteral("END:VCARD"));
        // Checked after END:VCARD, so that each write hands over complete cards.
        if (bytes.size() >= kFlushAt) {
            if (out.write(bytes) != bytes.size())
                return false;
            bytes.clear();
        }
    }
    return out.write(bytes) == bytes.size();
}
