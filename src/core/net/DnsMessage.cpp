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
// octets). Pointers may only point backwards, which ends every loop. The name comes as its
// labels stand, joined by dots.
bool readRawName(const QByteArray &m, int &pos, QByteArray *name)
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
            const int target = ((length & 0x3f) << 8) | quint8(m[at + 1]);
            if (target >= at)
                return false;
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
        octets += length + 1;
        if (octets > kMaxNameOctets)
            return false;
        if (!text.isEmpty())
            text.append('.');
        text.append(m.constData() + at + 1, length);
        at += 1 + length;
    }
    if (name)
        *name = text;
    return true;
}

// DNS names compare without regard to the case of ASCII letters only (RFC 4343).
QByteArray asciiLower(QByteArray name)
{
    for (char &c : name) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return name;
}

bool readName(const QByteArray &m, int &pos, QString *name)
{
    QByteArray raw;
    if (!readRawName(m, pos, name ? &raw : nullptr))
        return false;
    if (name)
        *name = QString::fromLatin1(asciiLower(raw));
    return true;
}

constexpr quint16 kResponse = 0x8000;
constexpr quint16 kOpcodeMask = 0x7800;

// The one question of a message: its name (lower case), type and class; false when the message
// does not hold exactly one that can be read. pos ends behind it.
bool readQuestion(const QByteArray &m, QByteArray &name, quint16 &type, quint16 &klass, int &pos)
{
    if (m.size() < kHeaderSize || read16(m, 4) != 1)
        return false;
    pos = kHeaderSize;
    if (!readRawName(m, pos, &name) || pos + 4 > m.size())
        return false;
    name = asciiLower(name);
    type = read16(m, pos);
    klass = read16(m, pos + 2);
    pos += 4;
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

bool parseDnsAnswer(const QByteArray &message, const QByteArray &query, DnsAnswer &answer)
{
    answer = DnsAnswer();
    QByteArray askedName, answeredName;
    quint16 askedType = 0, askedClass = 0, answeredType = 0, answeredClass = 0;
    int pos = 0;
    if (!readQuestion(query, askedName, askedType, askedClass, pos)
        || !readQuestion(message, answeredName, answeredType, answeredClass, pos))
        return false;
    // An answer to another question, or to a question of another sender, says nothing of this
    // one, whatever its code: the same id, kind of query and question, or it is not the answer.
    const quint16 flags = read16(message, 2);
    if (!(flags & kResponse) || (flags & kOpcodeMask) != (read16(query, 2) & kOpcodeMask)
        || read16(message, 0) != read16(query, 0) || answeredName != askedName
        || answeredType != askedType || answeredClass != askedClass)
        return false;
    const DnsType asked = DnsType(askedType);
    answer.rcode = flags & 0x000f;
    const int answers = read16(message, 6);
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
