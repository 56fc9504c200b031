#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The DNS wire format (RFC 1035) as far as the mail-domain check needs it over HTTPS: a query
// for one name and type, and the reading of its answer.
enum class DnsType : quint16 { A = 1, MX = 15, AAAA = 28 };

// RCODE values of an answer's header.
enum DnsRcode : int {
    DnsNoError = 0,
    DnsFormErr = 1,
    DnsServFail = 2,
    DnsNxDomain = 3,
    DnsRefused = 5
};

// A query for name (an IDN is written in its ASCII form) with recursion desired and id 0, as
// RFC 8484 asks for the sake of HTTP caches. Empty when the name cannot be a DNS name (an empty
// label, a label longer than 63 octets, more than 255 in all).
QByteArray dnsQuery(const QString &name, DnsType type);

struct DnsAnswer
{
    int rcode = -1;
    // The records of the asked type in the answer section: the exchanges of MX records ("" for
    // the root, a null MX), or how many addresses came.
    QStringList exchanges;
    int records = 0;
};

// Reads the answer to query, the message that was sent (by dnsQuery or the system's resolver).
// False when the bytes are no DNS answer (too short, no response bit, a name or record running
// past the end, a loop of compression pointers) or answer another question: a message id, an
// opcode or a question (name in any letter case, type, class) other than the query's. What such
// a message says, even "no such name", is not known to hold for the name asked.
bool parseDnsAnswer(const QByteArray &message, const QByteArray &query, DnsAnswer &answer);
