/*
 * Builds DNS queries and reads DNS answers as plain byte arrays, with no network access and no
 * state kept between calls. The query is a fixed header followed by one question. An answer is
 * walked from its header over the questions to the answer records, and readName steps over the
 * name that opens each entry. Every length is checked against the message size before the position
 * moves on, and one bad entry fails the whole parse.
 */
#include "DnsMessage.h"

#include <QUrl>

namespace {

constexpr int kHeaderSize = 12;
constexpr int kMaxNameOctets = 255;
constexpr int kMaxLabelOctets = 63;

// Makes no bounds check: callers ensure that at + 1 lies inside the message.
quint16 read16(const QByteArray &m, int at)
{
    return quint16((quint8(m[at]) << 8) | quint8(m[at + 1]));
}

void append16(QByteArray &m, quint16 value)
{
    m.append(char(value >> 8));
    m.append(char(value & 0xff));
}

// Reads the name at pos; pos moves past the name as it stands there (a pointer counts two
// octets). Pointers may only point backwards, which ends every loop.
bool readName(const QByteArray &m, int &pos, QString *name)
{
    QByteArray text;
    int at = pos;
    bool jumped = false;
    int octets = 0;
    for (;;) {
        if (at >= m.size())
            return false;
        const quint8 length = quint8(m[at]);
        if ((length & 0xc0) == 0xc0) {
            if (at + 1 >= m.size())
                return false;
            // The low 14 bits are an offset from the message start: C0 0C gives 12, the first
            // octet after the header.
            const int target = ((length & 0x3f) << 8) | quint8(m[at + 1]);
            if (target >= at)
                return false;
            // Only the first pointer sets pos, since the record goes on right after it, wherever
            // the name's remaining labels lie.
            if (!jumped)
                pos = at + 2;
            jumped = true;
            at = target;
            continue;
        }
        if (length & 0xc0)
            return false;
        if (length == 0) {
            if (!jumped)
                pos = at + 1;
            break;
        }
        if (at + 1 + length > m.size())
            return false;
        // Labels after a backward jump can lead to the same pointer again; each such round adds
        // octets, so this limit ends it.
        octets += length + 1;
        if (octets > kMaxNameOctets)
            return false;
        if (!text.isEmpty())
            text.append('.');
        text.append(m.constData() + at + 1, length);
        at += 1 + length;
    }
    if (name)
        *name = QString::fromLatin1(text).toLower();
    return true;
}

} // namespace

QByteArray dnsQuery(const QString &name, DnsType type)
{
    QString plain = name;
    if (plain.endsWith(QLatin1Char('.')))
        plain.chop(1);
    const QByteArray ace = QUrl::toAce(plain);
    // The two extra octets are the first length and the closing zero; dots become lengths, so
    // "a.bc" takes 6.
    if (ace.isEmpty() || ace.size() + 2 > kMaxNameOctets)
        return {};
    QByteArray m;
    append16(m, 0); // id
    append16(m, 0x0100); // a standard query, recursion desired
    append16(m, 1); // one question
    append16(m, 0);
    append16(m, 0);
    append16(m, 0);
    for (const QByteArray &label : ace.split('.')) {
        if (label.isEmpty() || label.size() > kMaxLabelOctets)
            return {};
        m.append(char(label.size()));
        m.append(label);
    }
    m.append('\0');
    append16(m, quint16(type));
    append16(m, 1); // IN
    return m;
}

bool parseDnsAnswer(const QByteArray &message, DnsType asked, DnsAnswer &answer)
{
    // Reset first, but a later false can still leave the rcode and records read so far.
    answer = DnsAnswer();
    if (message.size() < kHeaderSize)
        return false;
    const quint16 flags = read16(message, 2);
    if (!(flags & 0x8000))
        return false;
    answer.rcode = flags & 0x000f;
    const int questions = read16(message, 4);
    const int answers = read16(message, 6);
    int pos = kHeaderSize;
    for (int i = 0; i < questions; ++i) {
        if (!readName(message, pos, nullptr) || pos + 4 > message.size())
            return false;
        pos += 4;
    }
    for (int i = 0; i < answers; ++i) {
        if (!readName(message, pos, nullptr) || pos + 10 > message.size())
            return false;
        const quint16 type = read16(message, pos);
        const quint16 klass = read16(message, pos + 2);
        const int length = read16(message, pos + 8);
        pos += 10;
        if (pos + length > message.size())
            return false;
        const int end = pos + length;
        // CNAMEs and records of other types that a server adds are passed over.
        if (klass == 1 && type == quint16(asked)) {
            if (asked == DnsType::MX) {
                // The exchange name follows a two-octet preference.
                int at = pos + 2;
                QString exchange;
                if (length < 3 || !readName(message, at, &exchange) || at > end)
                    return false;
                answer.exchanges.append(exchange);
            } else if (length != (asked == DnsType::A ? 4 : 16)) {
                return false;
            }
            ++answer.records;
        }
        pos = end;
    }
    return true;
}
