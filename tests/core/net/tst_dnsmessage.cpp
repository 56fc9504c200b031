/*
 * Checks that DNS queries are built byte for byte and that answers are parsed or refused, on
 * messages held in memory. Most answers come from a real query: dnsQuery() makes the question,
 * answer() turns it into a reply with the given rcode and records, and parseDnsAnswer() reads
 * that. The slots ending in _data fill a table, and Qt Test runs the slot of the same name once
 * for each row. Broken messages are made by cutting or patching a good one at fixed offsets, so
 * those offsets depend on the name asked for.
 */
#include "DnsAnswers.h"
#include "net/DnsMessage.h"

#include <QTest>

using namespace DnsAnswers;

class tst_DnsMessage : public QObject
{
    Q_OBJECT

private slots:
    void query();
    void queryRefusesWhatIsNoName_data();
    void queryRefusesWhatIsNoName();
    void answers_data();
    void answers();
    void brokenAnswers_data();
    void brokenAnswers();
};

void tst_DnsMessage::query()
{
    const QByteArray q = dnsQuery(u"Shop.Example.de."_qs, DnsType::MX);
    // id 0, RD, one question; labels in their ASCII form (lower case); type MX, class IN.
    QCOMPARE(q.toHex(),
        QByteArray("000001000001000000000000"
                   "0473686f70076578616d706c6502646500"
                   "000f0001"));
    // Skips the 12-byte header. The umlaut label is sent in its xn-- form, 15 bytes long, hence
    // the length byte 0x0f, and 0x02 opens the label "de": 1 + 15 + 1 = 17 bytes.
    QCOMPARE(dnsQuery(u"bäckerei.de"_qs, DnsType::AAAA).mid(12, 17),
        QByteArray("\x0fxn--bckerei-5wa\x02", 17));
    QByteArray qname;
    quint16 qtype = 0;
    QVERIFY(question(dnsQuery(u"a.b"_qs, DnsType::A), qname, qtype));
    QCOMPARE(qname, QByteArray("a.b"));
    QCOMPARE(qtype, quint16(1));
}

void tst_DnsMessage::queryRefusesWhatIsNoName_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << QString();
    QTest::newRow("empty label") << u"a..b"_qs;
    QTest::newRow("label of 64") << QString(64, u'a') + u".de"_qs;
    // Each label keeps within 63 bytes, so only the total can refuse this name: 4 * (1 + 62) + (1
    // + 3) = 256 bytes of labels with their length bytes, over the 255 that DNS allows.
    QTest::newRow("name of 256") << (QString(62, u'a') + u'.').repeated(4) + u"abc"_qs;
}

void tst_DnsMessage::queryRefusesWhatIsNoName()
{
    QFETCH(QString, name);
    QVERIFY(dnsQuery(name, DnsType::MX).isEmpty());
}

void tst_DnsMessage::answers_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<int>("rcode");
    QTest::addColumn<QStringList>("exchanges");
    QTest::addColumn<int>("records");
    const QByteArray mxQuery = dnsQuery(u"shop.de"_qs, DnsType::MX);
    const QByteArray aQuery = dnsQuery(u"shop.de"_qs, DnsType::A);
    const int MX = int(DnsType::MX);
    QTest::newRow("two mx") << MX
                            << answer(mxQuery, 0, { mx(10, "mx1.shop.de"), mx(20, "MX2.Shop.DE") })
                            << 0 << QStringList { u"mx1.shop.de"_qs, u"mx2.shop.de"_qs } << 2;
    // The root name "." comes back as one empty exchange and counts as a record, which keeps
    // "accepts no mail" apart from "has no MX record", where the list itself is empty.
    QTest::newRow("null mx") << MX << answer(mxQuery, 0, { mx(0, ".") }) << 0
                             << QStringList { QString() } << 1;
    QTest::newRow("nxdomain") << MX << answer(mxQuery, 3, {}) << 3 << QStringList() << 0;
    QTest::newRow("servfail") << MX << answer(mxQuery, 2, {}) << 2 << QStringList() << 0;
    QTest::newRow("other types passed over")
        << MX << answer(mxQuery, 0, { Record { 5, name("alias.de") }, mx(5, "mx.alias.de") }) << 0
        << QStringList { u"mx.alias.de"_qs } << 1;
    QTest::newRow("a records") << int(DnsType::A)
                               << answer(aQuery, 0,
                                      { address(QHostAddress(u"192.0.2.1"_qs)),
                                          address(QHostAddress(u"192.0.2.2"_qs)) })
                               << 0 << QStringList() << 2;
    // The type handed to the parser decides what is counted, not the question inside the message:
    // the answer is still well formed, but its A record is passed over and 0 remain.
    QTest::newRow("aaaa asked, a given")
        << int(DnsType::AAAA) << answer(aQuery, 0, { address(QHostAddress(u"192.0.2.1"_qs)) }) << 0
        << QStringList() << 0;

    // An exchange written as a pointer into the question.
    QByteArray pointed = answer(mxQuery, 0, {});
    // Byte 7 is the low byte of the answer count in the header. It must be raised by hand because
    // the record is appended after answer() has written a count of 0.
    pointed[7] = 1;
    pointed += QByteArray::fromHex("c00c000f000100000e100004"
                                   "000a"
                                   "c00c");
    QTest::newRow("compressed exchange")
        << MX << pointed << 0 << QStringList { u"shop.de"_qs } << 1;
}

void tst_DnsMessage::answers()
{
    QFETCH(int, type);
    QFETCH(QByteArray, message);
    DnsAnswer answer;
    // Success means only that the message could be read. NXDOMAIN and SERVFAIL also return true
    // and are told apart by rcode, here 3 and 2.
    QVERIFY(parseDnsAnswer(message, DnsType(type), answer));
    QTEST(answer.rcode, "rcode");
    QTEST(answer.exchanges, "exchanges");
    QTEST(answer.records, "records");
}

void tst_DnsMessage::brokenAnswers_data()
{
    QTest::addColumn<QByteArray>("message");
    const QByteArray mxQuery = dnsQuery(u"shop.de"_qs, DnsType::MX);
    const QByteArray good = answer(mxQuery, 0, { mx(10, "mx.shop.de") });
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("header only, short") << good.left(11);
    QTest::newRow("the query itself") << mxQuery;
    QTest::newRow("cut in the record") << good.left(good.size() - 3);
    // 12 header bytes and 8 of the name: the cut falls after "de", just before the zero byte that
    // closes the name.
    QTest::newRow("cut in the question") << good.left(20);
    QByteArray loop = answer(mxQuery, 0, {});
    loop[7] = 1;
    // The record's name points at itself.
    const int at = int(loop.size());
    loop += QByteArray(1, char(0xc0)) + QByteArray(1, char(at))
        + QByteArray::fromHex("000f00010000000000030000");
    QTest::newRow("pointer loop") << loop;
    QByteArray forward = answer(mxQuery, 0, {});
    forward[7] = 1;
    forward += QByteArray::fromHex("c0ff000f00010000000000030000");
    QTest::newRow("pointer forward") << forward;
    QByteArray longLength = good;
    // The record data is 14 bytes, 2 of preference and 12 of name, so the length field starts 16
    // bytes from the end. Its high byte turns 14 into 0x7f0e, far more than is left.
    longLength[good.size() - 16] = char(0x7f);
    QTest::newRow("rdata longer than the message") << longLength;
    QByteArray badLabel = good;
    // Offset 12 is the length byte of the question's first label. Its top two bits mean a plain
    // label when 00 and a pointer when 11; 0x80 sets them to 10, which is neither.
    badLabel[12] = char(0x80);
    QTest::newRow("reserved label bits") << badLabel;
}

void tst_DnsMessage::brokenAnswers()
{
    QFETCH(QByteArray, message);
    DnsAnswer answer;
    QVERIFY(!parseDnsAnswer(message, DnsType::MX, answer));
}

QTEST_GUILESS_MAIN(tst_DnsMessage)
#include "tst_dnsmessage.moc"
