/*
 * Checks at byte level how DNS queries are built and their answers read. parseDnsAnswer gets a
 * message together with the query it should belong to, and must refuse one that is damaged or
 * answers something else. Most messages start from dnsQuery and the helpers in DnsAnswers, and
 * some are then bent by patching bytes. The offsets used for that follow the wire format: a header
 * of 12 bytes, then the question, then the records.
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
    void answersToAnotherQuestion_data();
    void answersToAnotherQuestion();
};

void tst_DnsMessage::query()
{
    // Capitals and the closing dot are there on purpose: the labels must come out in lower case
    // and end in a single zero byte.
    const QByteArray q = dnsQuery(u"Shop.Example.de."_qs, DnsType::MX);
    // id 0, RD, one question; labels in their ASCII form (lower case); type MX, class IN.
    QCOMPARE(q.toHex(),
        QByteArray("000001000001000000000000"
                   "0473686f70076578616d706c6502646500"
                   "000f0001"));
    // Skips the 12 bytes of the header. The 17 bytes are the length 0x0f, the 15 letters of the
    // ASCII form and the length of the next label, 2.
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
    // One more than the 63 bytes that a DNS label may have.
    QTest::newRow("label of 64") << QString(64, u'a') + u".de"_qs;
    // Each label is short enough, but the whole is not: 4 times 63 bytes, 4 for abc with its
    // length and 1 for the end make 257, and the limit is 255.
    QTest::newRow("name of 256") << (QString(62, u'a') + u'.').repeated(4) + u"abc"_qs;
}

void tst_DnsMessage::queryRefusesWhatIsNoName()
{
    QFETCH(QString, name);
    QVERIFY(dnsQuery(name, DnsType::MX).isEmpty());
}

// The records column counts only answers of the type asked for, and exchanges is filled for MX
// alone, so rows for addresses expect an empty list.
void tst_DnsMessage::answers_data()
{
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<int>("rcode");
    QTest::addColumn<QStringList>("exchanges");
    QTest::addColumn<int>("records");
    const QByteArray mxQuery = dnsQuery(u"shop.de"_qs, DnsType::MX);
    const QByteArray aQuery = dnsQuery(u"shop.de"_qs, DnsType::A);
    const QByteArray &MX = mxQuery;
    QTest::newRow("two mx") << MX
                            << answer(mxQuery, 0, { mx(10, "mx1.shop.de"), mx(20, "MX2.Shop.DE") })
                            << 0 << QStringList { u"mx1.shop.de"_qs, u"mx2.shop.de"_qs } << 2;
    // A lone dot as exchange means that the domain takes no mail. It gives one empty entry, which
    // is not the same as no entry at all.
    QTest::newRow("null mx") << MX << answer(mxQuery, 0, { mx(0, ".") }) << 0
                             << QStringList { QString() } << 1;
    QTest::newRow("nxdomain") << MX << answer(mxQuery, 3, {}) << 3 << QStringList() << 0;
    QTest::newRow("servfail") << MX << answer(mxQuery, 2, {}) << 2 << QStringList() << 0;
    // Type 5 is CNAME. The reader has to step over its data to reach the MX record behind it.
    QTest::newRow("other types passed over")
        << MX << answer(mxQuery, 0, { Record { 5, name("alias.de") }, mx(5, "mx.alias.de") }) << 0
        << QStringList { u"mx.alias.de"_qs } << 1;
    QTest::newRow("a records") << aQuery
                               << answer(aQuery, 0,
                                      { address(QHostAddress(u"192.0.2.1"_qs)),
                                          address(QHostAddress(u"192.0.2.2"_qs)) })
                               << 0 << QStringList() << 2;
    const QByteArray aaaaQuery = dnsQuery(u"shop.de"_qs, DnsType::AAAA);
    QTest::newRow("aaaa asked, a given")
        << aaaaQuery << answer(aaaaQuery, 0, { address(QHostAddress(u"192.0.2.1"_qs)) }) << 0
        << QStringList() << 0;
    // RFC 4343: the name comes back in the letter case a server likes.
    QByteArray shouted = answer(mxQuery, 3, {});
    // The literals are split because d and e are hex digits: written in one piece, \x02de would be
    // read as a single escape.
    shouted.replace(QByteArray("\x04shop\x02"
                               "de"),
        QByteArray("\x04SHOP\x02"
                   "De"));
    QTest::newRow("name in other letter case") << MX << shouted << 3 << QStringList() << 0;
    // The system's resolver sends an id of its own: the answer carries the same.
    QByteArray withId = aQuery;
    withId[0] = char(0xbe);
    withId[1] = char(0xef);
    QTest::newRow("id of the query")
        << withId << answer(withId, 0, { address(QHostAddress(u"192.0.2.1"_qs)) }) << 0
        << QStringList() << 1;

    // An exchange written as a pointer into the question.
    QByteArray pointed = answer(mxQuery, 0, {});
    // Byte 7 is the low half of the answer count, which has to go up by hand as the record is
    // appended by hand.
    pointed[7] = 1;
    // Both c00c are pointers to offset 12, the name in the question, so the exchange reads
    // shop.de. Between them stand type MX, class IN, a lifetime of 3600, the data length 4 and the
    // preference 10.
    pointed += QByteArray::fromHex("c00c000f000100000e100004"
                                   "000a"
                                   "c00c");
    QTest::newRow("compressed exchange")
        << MX << pointed << 0 << QStringList { u"shop.de"_qs } << 1;
}

void tst_DnsMessage::answers()
{
    QFETCH(QByteArray, query);
    QFETCH(QByteArray, message);
    DnsAnswer answer;
    QVERIFY(parseDnsAnswer(message, query, answer));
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
    // One byte short of a full header.
    QTest::newRow("header only, short") << good.left(11);
    // Matches the question in everything, but the bit that marks a response is not set.
    QTest::newRow("the query itself") << mxQuery;
    QTest::newRow("cut in the record") << good.left(good.size() - 3);
    // The name in the question fills bytes 12 to 20, so this cut takes off its closing zero.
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
    // The record ends in 14 bytes of data, 2 for the preference and 12 for the name, with the
    // length in the two bytes before. Patching the high one turns 14 into 32526.
    longLength[good.size() - 16] = char(0x7f);
    QTest::newRow("rdata longer than the message") << longLength;
    QByteArray badLabel = good;
    // Byte 12 is the length of the first label. Its top two bits may be 00 for a label or 11 for a
    // pointer; 0x80 sets them to 10.
    badLabel[12] = char(0x80);
    QTest::newRow("reserved label bits") << badLabel;
}

void tst_DnsMessage::brokenAnswers()
{
    QFETCH(QByteArray, message);
    DnsAnswer answer;
    QVERIFY(!parseDnsAnswer(message, dnsQuery(u"shop.de"_qs, DnsType::MX), answer));
}

// Each of these would otherwise read as "no such name" for shop.de; own is the query that the
// message does answer (empty: none), which shows that the question alone tells them apart.
void tst_DnsMessage::answersToAnotherQuestion_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("own");
    const QByteArray mxQuery = dnsQuery(u"shop.de"_qs, DnsType::MX);
    // Pairs the answer with the query it was made for, so that the test can show that this same
    // message is accepted for its own question.
    const auto noSuchName
        = [](const QByteArray &query) { return std::pair(answer(query, 3, {}), query); };
    const auto row = [](const char *name, const std::pair<QByteArray, QByteArray> &pair) {
        QTest::newRow(name) << pair.first << pair.second;
    };
    QByteArray otherId = mxQuery;
    otherId[1] = char(0x2a);
    row("another id", noSuchName(otherId));
    QByteArray otherOpcode = mxQuery;
    otherOpcode[2] = char(otherOpcode[2] | 0x10); // opcode 2, a status request
    auto statusAnswer = noSuchName(otherOpcode);
    // The opcode is set in the answer as well, so that it fits its own query whatever answer()
    // took over from it.
    statusAnswer.first[2] = char(statusAnswer.first[2] | 0x10);
    row("another opcode", statusAnswer);
    row("another name", noSuchName(dnsQuery(u"shop.com"_qs, DnsType::MX)));
    row("a longer name", noSuchName(dnsQuery(u"www.shop.de"_qs, DnsType::MX)));
    row("another type", noSuchName(dnsQuery(u"shop.de"_qs, DnsType::A)));
    QByteArray otherClass = mxQuery;
    // The class is the last field of a query, so its low byte is the last byte of all.
    otherClass[otherClass.size() - 1] = 3; // CHAOS
    row("another class", noSuchName(otherClass));
    // The flags 8183 mark a response with code 3, but the question count is 0, so nothing ties it
    // to shop.de.
    QTest::newRow("bare header, no question")
        << QByteArray::fromHex("000081830000000000000000") << QByteArray();
    QByteArray twoQuestions = answer(mxQuery, 3, {});
    twoQuestions[5] = 2;
    // The second question goes in right behind the first and repeats it exactly, so only the
    // number of questions is wrong.
    twoQuestions.insert(mxQuery.size(), mxQuery.mid(12));
    QTest::newRow("two questions") << twoQuestions << QByteArray();
}

void tst_DnsMessage::answersToAnotherQuestion()
{
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, own);
    DnsAnswer answer;
    QVERIFY(!parseDnsAnswer(message, dnsQuery(u"shop.de"_qs, DnsType::MX), answer));
    // Rows without a query of their own stop at the refusal above.
    if (!own.isEmpty()) {
        QVERIFY(parseDnsAnswer(message, own, answer));
        QCOMPARE(answer.rcode, 3);
    }
}

QTEST_GUILESS_MAIN(tst_DnsMessage)
#include "tst_dnsmessage.moc"
