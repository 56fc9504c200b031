#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>

// DNS messages written by hand for the tests' own servers, independent of the program's reader.
namespace DnsAnswers {

struct Record
{
    quint16 type = 0;
    QByteArray data; // RDATA as on the wire
};

inline void put16(QByteArray &m, int value)
{
    m.append(char((value >> 8) & 0xff));
    m.append(char(value & 0xff));
}

inline QByteArray name(const QByteArray &dotted)
{
    QByteArray out;
    for (const QByteArray &label : dotted.split('.')) {
        if (label.isEmpty())
            continue;
        out.append(char(label.size()));
        out.append(label);
    }
    out.append('\0');
    return out;
}

inline Record mx(int preference, const QByteArray &exchange)
{
    QByteArray data;
    put16(data, preference);
    data += name(exchange);
    return { 15, data };
}

inline Record address(const QHostAddress &host)
{
    if (host.protocol() == QAbstractSocket::IPv6Protocol) {
        const Q_IPV6ADDR v6 = host.toIPv6Address();
        return { 28, QByteArray(reinterpret_cast<const char *>(v6.c), 16) };
    }
    QByteArray data;
    const quint32 v4 = host.toIPv4Address();
    put16(data, int(v4 >> 16));
    put16(data, int(v4 & 0xffff));
    return { 1, data };
}

// The question of a query: its name (lower case, dotted) and type; false when unreadable.
inline bool question(const QByteArray &query, QByteArray &qname, quint16 &qtype, int *end = nullptr)
{
    if (query.size() < 17)
        return false;
    int at = 12;
    qname.clear();
    while (at < query.size() && query[at] != '\0') {
        const int length = quint8(query[at]);
        if (length > 63 || at + 1 + length >= query.size())
            return false;
        if (!qname.isEmpty())
            qname.append('.');
        qname.append(query.mid(at + 1, length).toLower());
        at += 1 + length;
    }
    if (at + 5 > query.size())
        return false;
    qtype = quint16((quint8(query[at + 1]) << 8) | quint8(query[at + 2]));
    if (end)
        *end = at + 5;
    return true;
}

// The answer to query with this rcode and these records, each named by a pointer to the
// question's name.
inline QByteArray answer(const QByteArray &query, int rcode, const QList<Record> &records)
{
    QByteArray qname;
    quint16 qtype = 0;
    int end = 0;
    if (!question(query, qname, qtype, &end))
        return {};
    QByteArray m = query.left(2);
    put16(m, 0x8180 | rcode); // response, recursion desired and available
    put16(m, 1);
    put16(m, int(records.size()));
    put16(m, 0);
    put16(m, 0);
    m += query.mid(12, end - 12);
    for (const Record &record : records) {
        put16(m, 0xc00c);
        put16(m, record.type);
        put16(m, 1);
        put16(m, 0);
        put16(m, 300);
        put16(m, int(record.data.size()));
        m += record.data;
    }
    return m;
}

} // namespace DnsAnswers
