/*
 * Answers DNS over HTTPS queries with made-up records for the sample's domains. The query is taken
 * from a POST body or the dns parameter, its first question is parsed, and the name's hash picks
 * how that domain behaves. The reply is then built byte by byte from the query's ID, its question
 * and at most one record.
 */
#include "DohAnswer.h"

#include "StableHash.h"

namespace {

// Network byte order, high byte first: 0x8183 is appended as 81 83.
void put16(QByteArray &m, int value)
{
    m.append(char((value >> 8) & 0xff));
    m.append(char(value & 0xff));
}

// Turns "mail.a.com" into 4 mail 1 a 3 com 0. Empty labels are skipped because a zero length would
// end the name early.
QByteArray wireName(const QByteArray &dotted)
{
    QByteArray out;
    for (const QByteArray &label : dotted.split('.')) {
        if (!label.isEmpty())
            out += char(label.size()) + label;
    }
    return out + '\0';
}

struct Question
{
    QByteArray name; // lower case, dotted
    int type = 0;
    int end = 0; // where the question ends in the query
};

bool readQuestion(const QByteArray &query, Question &q)
{
    // 17 bytes is the least possible: a 12-byte header, a one-byte root name, then type and class.
    if (query.size() < 17 || quint8(query[5]) != 1)
        return false;
    int at = 12;
    while (at < query.size() && query[at] != '\0') {
        const int length = quint8(query[at]);
        // Lengths above 63 include compression pointers, which are not followed here. The second
        // test keeps a byte after the label for the next length or the terminator.
        if (length > 63 || at + 1 + length >= query.size())
            return false;
        if (!q.name.isEmpty())
            q.name += '.';
        q.name += query.mid(at + 1, length).toLower();
        at += 1 + length;
    }
    // Here at is on the terminating zero; it and the four bytes of type and class must fit.
    if (at + 5 > query.size())
        return false;
    q.type = (quint8(query[at + 1]) << 8) | quint8(query[at + 2]);
    q.end = at + 5;
    return true;
}

} // namespace

HttpResponse dohAnswer(const HttpRequest &request)
{
    QByteArray query;
    if (request.method == "POST")
        query = request.body;
    else
        query = QByteArray::fromBase64(
            request.queryValue(QStringLiteral("dns")).toLatin1(), QByteArray::Base64UrlEncoding);
    Question q;
    if (!readQuestion(query, q)) {
        HttpResponse bad;
        bad.status = 400;
        bad.contentType = "text/plain";
        bad.body = "not a DNS query\n";
        return bad;
    }

    enum class Kind { Mx, AddressOnly, NullMx, Missing, Refused };
    Kind kind = Kind::Refused;
    // The leading dot means the bare domain is refused too.
    if (q.name.endsWith(".quorvex-sample.com")) {
        // Names of mail hosts of the sample's domains exist as well.
        switch (stableHash(QString::fromLatin1(q.name)) % 12) {
        case 0:
            kind = Kind::NullMx;
            break;
        case 1:
            kind = Kind::Missing;
            break;
        case 2:
            kind = Kind::AddressOnly;
            break;
        default:
            kind = Kind::Mx;
        }
    }
    // An AddressOnly name asked for MX gets code 0 with no records, unlike a Missing one, which
    // gets 3.
    const int rcode = kind == Kind::Refused ? 5 : kind == Kind::Missing ? 3 : 0;
    QList<QPair<int, QByteArray>> records;
    if (q.type == 15 && kind == Kind::Mx) {
        QByteArray data;
        put16(data, 10);
        records.append({ 15, data + wireName("mail." + q.name) });
    } else if (q.type == 15 && kind == Kind::NullMx) {
        // Preference 0 and the root name say the domain takes no mail. The explicit length keeps
        // the zero bytes.
        records.append({ 15, QByteArray("\0\0\0", 3) });
    } else if (q.type == 1 && (kind == Kind::Mx || kind == Kind::AddressOnly)) {
        records.append({ 1, QByteArray("\x7f\0\0\x01", 4) });
    }

    QByteArray m = query.left(2);
    put16(m, 0x8180 | rcode);
    put16(m, 1);
    put16(m, int(records.size()));
    put16(m, 0);
    put16(m, 0);
    // Only the question is copied, so anything after it in the query is dropped, matching the zero
    // count of additional records.
    m += query.mid(12, q.end - 12);
    for (const auto &[type, data] : records) {
        // A pointer to offset 12, where the name starts right after the header.
        put16(m, 0xc00c); // the question's name
        put16(m, type);
        put16(m, 1);
        // High half of the 32-bit lifetime; with the next line it makes 3600 seconds.
        put16(m, 0);
        put16(m, 3600);
        put16(m, int(data.size()));
        m += data;
    }
    HttpResponse response;
    response.contentType = "application/dns-message";
    response.body = m;
    return response;
}
