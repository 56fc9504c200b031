// DNS answers of any shape, as a DoH server or a proxy may send them. Byte 0 picks the type asked
// for (the name asked is shop.de, as in the seeds); the rest is the message. A message read as
// an answer holds no more names than records, every name fits the wire's limit, and MX answers
// name one exchange per record.
#include "net/DnsMessage.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    static const DnsType types[] = { DnsType::MX, DnsType::A, DnsType::AAAA };
    const DnsType asked = types[data[0] % 3];
    const QByteArray message(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    static const QByteArray queries[] = { dnsQuery(QStringLiteral("shop.de"), types[0]),
        dnsQuery(QStringLiteral("shop.de"), types[1]),
        dnsQuery(QStringLiteral("shop.de"), types[2]) };
    DnsAnswer answer;
    if (!parseDnsAnswer(message, queries[data[0] % 3], answer))
        return 0;
    if (answer.rcode < 0 || answer.rcode > 15 || answer.records < 0)
        std::abort();
    if (asked == DnsType::MX && answer.exchanges.size() != answer.records)
        std::abort();
    if (asked != DnsType::MX && !answer.exchanges.isEmpty())
        std::abort();
    for (const QString &exchange : std::as_const(answer.exchanges)) {
        if (exchange.size() > 254)
            std::abort();
    }
    return 0;
}
