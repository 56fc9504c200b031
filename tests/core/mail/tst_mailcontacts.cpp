/*
 * Checks, without any network, the functions that complete a row's contact columns. Mailbox kinds,
 * registrable domains, country codes and phone numbers are tested alone first, then the choice of
 * the best address, and last completeContacts(), which fills the columns of a whole row. Verdicts
 * come from small tables wrapped in a function, in the place where a real lookup would answer.
 * Each test reads its cases from the _data function of the same name, and no state passes from one
 * to the next.
 */
#include "mail/BestEmail.h"
#include "mail/InternationalPhone.h"
#include "mail/EmailScanner.h"
#include "mail/EmailSources.h"
#include "mail/MailCheck.h"
#include "mail/PublicSuffix.h"

#include <QHash>
#include <QTest>

using Verdicts = QHash<QString, MailVerdict>;
// Lets a table of verdicts be a test data column. The alias is needed because the comma in
// QHash<QString, MailVerdict> would split the macro's argument in two.
Q_DECLARE_METATYPE(Verdicts)

namespace {

// The returned function holds its own copy of the table, so it stays valid after the argument is
// gone. A domain not in the table is Unknown. The keys are matched by case, so callers have to ask
// in lower case, as the tables are written.
std::function<MailVerdict(const QString &)> verdicts(const Verdicts &known)
{
    return [known](const QString &domain) { return known.value(domain, MailVerdict::Unknown); };
}

} // namespace

class tst_MailContacts : public QObject
{
    Q_OBJECT

private slots:
    void mailboxKinds_data();
    void mailboxKinds();
    void registrable_data();
    void registrable();
    void best_data();
    void best();
    void countries_data();
    void countries();
    void phones_data();
    void phones();
    void completeRow_data();
    void completeRow();
};

void tst_MailContacts::mailboxKinds_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("kind");
    const int general = int(MailboxKind::General);
    const int person = int(MailboxKind::Person);
    const int special = int(MailboxKind::Special);
    // The box name also names the data row, so a failure shows which word is no longer recognised.
    for (const char *box : { "info", "kontakt", "contact", "office", "hello", "hallo", "mail",
             "post", "buero", "bureau", "service", "team", "welcome", "reservations", "bookings",
             "sales", "vertrieb" })
        QTest::newRow(box) << QLatin1String(box) + u"@shop.de"_qs << general;
    for (const char *box : { "jobs", "karriere", "career", "careers", "bewerbung", "presse",
             "press", "media", "datenschutz", "privacy", "dpo", "gdpr", "webmaster", "hostmaster",
             "postmaster", "abuse", "noreply", "no-reply", "donotreply", "newsletter",
             "unsubscribe", "rechnung", "invoice", "billing", "buchhaltung", "accounting" })
        QTest::newRow(box) << QLatin1String(box) + u"@shop.de"_qs << special;
    QTest::newRow("capitals") << u"Info@Shop.de"_qs << general;
    // The tag after the plus sign does not count: info+web is judged as info.
    QTest::newRow("plus tag") << u"info+web@shop.de"_qs << general;
    QTest::newRow("a person") << u"anna.schmidt@shop.de"_qs << person;
    // The whole mailbox name must match. "information" begins with "info" and "pressroom" with
    // "press", yet both count as persons.
    QTest::newRow("box inside a name") << u"information@shop.de"_qs << person;
    QTest::newRow("pressroom") << u"pressroom@shop.de"_qs << person;
}

void tst_MailContacts::mailboxKinds()
{
    QFETCH(QString, address);
    QFETCH(int, kind);
    QCOMPARE(int(mailboxKind(address)), kind);
}

// The registrable domain is the public suffix with one more label: co.uk is a suffix, so
// shop.example.co.uk gives example.co.uk and not co.uk. The result is in lower case without the
// final dot.
void tst_MailContacts::registrable_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("domain");
    QTest::newRow("plain") << u"www.example.com"_qs << u"example.com"_qs;
    QTest::newRow("two-part suffix") << u"shop.example.co.uk"_qs << u"example.co.uk"_qs;
    QTest::newRow("capitals, final dot") << u"WWW.Example.DE."_qs << u"example.de"_qs;
    // A suffix with no label before it belongs to nobody, so the result is empty.
    QTest::newRow("a suffix alone") << u"co.uk"_qs << QString();
    // github.io is itself on the suffix list, so each name under it is a domain of its own and two
    // such sites never count as the same one.
    QTest::newRow("private suffix") << u"anna.github.io"_qs << u"anna.github.io"_qs;
    QTest::newRow("idn") << u"www.bäckerei-müller.de"_qs << u"bäckerei-müller.de"_qs;
    QTest::newRow("empty") << QString() << QString();
}

void tst_MailContacts::registrable()
{
    QFETCH(QString, host);
    QFETCH(QString, domain);
    QCOMPARE(registrableDomain(host), domain);
}

// The cases fix the order of the rules: addresses known to take no mail drop out, then the
// website's domain decides, then the kind of mailbox, and last the position in the list.
void tst_MailContacts::best_data()
{
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<Verdicts>("known");
    QTest::addColumn<QString>("website");
    QTest::addColumn<QString>("finalUrl");
    QTest::addColumn<QString>("best");
    const Verdicts none;
    QTest::newRow("empty") << QStringList() << none << u"https://shop.de"_qs << QString()
                           << QString();
    // Listed from the lowest rank to the highest, so taking the first address would fail here.
    QTest::newRow("general over person over special")
        << QStringList { u"jobs@shop.de"_qs, u"anna@shop.de"_qs, u"info@shop.de"_qs } << none
        << u"https://shop.de"_qs << QString() << u"info@shop.de"_qs;
    QTest::newRow("person over special")
        << QStringList { u"presse@shop.de"_qs, u"anna@shop.de"_qs } << none << u"https://shop.de"_qs
        << QString() << u"anna@shop.de"_qs;
    // A special mailbox on the site's own domain beats a general one elsewhere, so the domain is
    // weighed before the kind.
    QTest::newRow("the site's domain over a general box elsewhere")
        << QStringList { u"info@gmail.com"_qs, u"datenschutz@shop.de"_qs } << none
        << u"https://www.shop.de/kontakt"_qs << QString() << u"datenschutz@shop.de"_qs;
    QTest::newRow("subdomains share the registrable domain")
        << QStringList { u"info@other.de"_qs, u"anna@mail.shop.co.uk"_qs } << none
        << u"http://www.shop.co.uk"_qs << QString() << u"anna@mail.shop.co.uk"_qs;
    // The website's own text still names old-shop.de; the address matches the page that was
    // finally reached.
    QTest::newRow("the domain after redirects")
        << QStringList { u"info@other.de"_qs, u"anna@new-shop.de"_qs } << none
        << u"http://old-shop.de"_qs << u"https://www.new-shop.de/"_qs << u"anna@new-shop.de"_qs;
    QTest::newRow("website without scheme")
        << QStringList { u"info@other.de"_qs, u"anna@shop.de"_qs } << none << u"shop.de"_qs
        << QString() << u"anna@shop.de"_qs;
    QTest::newRow("no mail is never best, even on the site's domain")
        << QStringList { u"info@shop.de"_qs, u"jobs@other.de"_qs }
        << Verdicts { { u"shop.de"_qs, MailVerdict::NoMail } } << u"https://shop.de"_qs << QString()
        << u"jobs@other.de"_qs;
    // other.de is known to accept and shop.de is not known at all, yet info@ wins by kind: a
    // confirmed domain gives no advantage.
    QTest::newRow("unknown counts as accepting")
        << QStringList { u"anna@other.de"_qs, u"info@shop.de"_qs }
        << Verdicts { { u"other.de"_qs, MailVerdict::Accepts } } << QString() << QString()
        << u"info@shop.de"_qs;
    // No website and two general mailboxes leave nothing but the order to decide.
    QTest::newRow("equals: the first") << QStringList { u"kontakt@a.de"_qs, u"info@b.de"_qs }
                                       << none << QString() << QString() << u"kontakt@a.de"_qs;
    QTest::newRow("all undeliverable")
        << QStringList { u"info@gone.de"_qs } << Verdicts { { u"gone.de"_qs, MailVerdict::NoMail } }
        << QString() << QString() << QString();
}

void tst_MailContacts::best()
{
    QFETCH(QStringList, addresses);
    QFETCH(Verdicts, known);
    QFETCH(QString, website);
    QFETCH(QString, finalUrl);
    QFETCH(QString, best);
    QCOMPARE(bestEmail(addresses, verdicts(known), website, QUrl(finalUrl)), best);
}

void tst_MailContacts::countries_data()
{
    QTest::addColumn<QString>("country");
    QTest::addColumn<QString>("code");
    QTest::newRow("code") << u"DE"_qs << u"DE"_qs;
    QTest::newRow("code, lower case") << u" de "_qs << u"DE"_qs;
    QTest::newRow("english name") << u"Germany"_qs << u"DE"_qs;
    QTest::newRow("name in capitals") << u"UNITED STATES"_qs << u"US"_qs;
    QTest::newRow("usa") << u"USA"_qs << u"US"_qs;
    // UK is in common use, but the ISO code is GB, so this one needs treatment of its own.
    QTest::newRow("uk") << u"UK"_qs << u"GB"_qs;
    QTest::newRow("united kingdom") << u"United Kingdom"_qs << u"GB"_qs;
    QTest::newRow("italy") << u"Italy"_qs << u"IT"_qs;
    // Names are known in English. Any other text gives an empty code instead of a guess.
    QTest::newRow("native name is not english") << u"Deutschland"_qs << QString();
    // Two letters alone are not enough; the code has to stand for a region.
    QTest::newRow("no code") << u"XQ"_qs << QString();
    QTest::newRow("empty") << QString() << QString();
}

void tst_MailContacts::countries()
{
    QFETCH(QString, country);
    QFETCH(QString, code);
    QCOMPARE(countryRegionCode(country), code);
}

void tst_MailContacts::phones_data()
{
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("region");
    QTest::addColumn<QString>("e164");
    // The leading 0 is for calls within Germany and gives way to +49: 030 1234567 becomes
    // +49301234567.
    QTest::newRow("national, german") << u"030 1234567"_qs << u"DE"_qs << u"+49301234567"_qs;
    QTest::newRow("american") << u"(413) 637-9820"_qs << u"US"_qs << u"+14136379820"_qs;
    // %20 is a space from a link. Italian numbers keep their leading 0 after the country code, so
    // 02 becomes +3902.
    QTest::newRow("percent escapes, italian")
        << u"02%201234%205678"_qs << u"IT"_qs << u"+390212345678"_qs;
    QTest::newRow("tel: prefix") << u"tel:+49-30-1234567"_qs << u"DE"_qs << u"+49301234567"_qs;
    // %2B has to be decoded to '+' before the number is read, or the country code would be lost.
    QTest::newRow("escaped tel: link")
        << u"tel:%2B4930%201234567"_qs << u"DE"_qs << u"+49301234567"_qs;
    QTest::newRow("international form, no region")
        << u"+49 30 1234567"_qs << QString() << u"+49301234567"_qs;
    // Without a region nothing tells which country the number belongs to, so the result is empty,
    // while the form with +49 above needs no region.
    QTest::newRow("national form, no region") << u"030 1234567"_qs << QString() << QString();
    // A complete American number, but the region is DE: a number that does not belong to the row's
    // country is dropped.
    QTest::newRow("not valid for the region") << u"+1 413 637 9820"_qs << u"DE"_qs << QString();
    QTest::newRow("too short") << u"12"_qs << u"DE"_qs << QString();
    QTest::newRow("words") << u"call us"_qs << u"DE"_qs << QString();
    QTest::newRow("empty") << QString() << u"DE"_qs << QString();
}

void tst_MailContacts::phones()
{
    QFETCH(QString, phone);
    QFETCH(QString, region);
    QFETCH(QString, e164);
    QCOMPARE(internationalPhone(phone, region), e164);
}

void tst_MailContacts::completeRow_data()
{
    QTest::addColumn<QString>("delimiter");
    QTest::addColumn<QString>("email");
    QTest::addColumn<Verdicts>("known");
    QTest::addColumn<QString>("keptEmail");
    QTest::addColumn<QString>("undeliverable");
    QTest::addColumn<QString>("best");
    // One domain that takes no mail and one that does. Any other domain in the rows is Unknown and
    // has to stay.
    const Verdicts gone { { u"gone.de"_qs, MailVerdict::NoMail },
        { u"shop.de"_qs, MailVerdict::Accepts } };
    QTest::newRow("nothing moves")
        << u","_qs << u"jobs@shop.de;anna@other.de"_qs << gone << u"jobs@shop.de;anna@other.de"_qs
        << QString() << u"jobs@shop.de"_qs;
    // a@ and b@ move together in the order they had, and info@ between them stays.
    QTest::newRow("moved in order, same separator")
        << u","_qs << u"a@gone.de;info@shop.de;b@gone.de"_qs << gone << u"info@shop.de"_qs
        << u"a@gone.de;b@gone.de"_qs << u"info@shop.de"_qs;
    // The character between addresses depends on the delimiter: ';' where that is a comma, as in
    // the rows above, and ',' where it is a semicolon.
    QTest::newRow("other delimiter, comma between addresses")
        << u";"_qs << u"a@gone.de,info@shop.de"_qs << gone << u"info@shop.de"_qs << u"a@gone.de"_qs
        << u"info@shop.de"_qs;
    QTest::newRow("everything moves")
        << u","_qs << u"a@gone.de"_qs << gone << QString() << u"a@gone.de"_qs << QString();
    // The domain is looked up in lower case, but the address moves just as it was written.
    QTest::newRow("domain in capitals")
        << u","_qs << u"A@Gone.DE"_qs << gone << QString() << u"A@Gone.DE"_qs << QString();
    QTest::newRow("unknown stays")
        << u","_qs << u"info@nobody-knows.de"_qs << gone << u"info@nobody-knows.de"_qs << QString()
        << u"info@nobody-knows.de"_qs;
    QTest::newRow("no email") << u","_qs << QString() << gone << QString() << QString()
                              << QString();
}

void tst_MailContacts::completeRow()
{
    QFETCH(QString, delimiter);
    QFETCH(QString, email);
    QFETCH(Verdicts, known);
    LeadRow row;
    row[ColEmail] = email;
    row[ColWebsite] = u"https://www.shop.de"_qs;
    row[ColPhone] = u"030 1234567"_qs;
    row[ColCountry] = u"Germany"_qs;
    // Each address with a page of its own (one with the characters that join addresses): the
    // sources of the addresses kept stay beside them.
    const auto pageOf = [](const QString &address) {
        // %2C and %3B stand for comma and semicolon. If the list of pages were decoded or split at
        // them, the sources would no longer match their addresses.
        return u"https://www.shop.de/k%2Co%3Bn?for="_qs + address;
    };
    // Builds the source column for a list of addresses, one page each in the same order. Applied
    // to the addresses that were kept, it gives the sources expected after the row is completed.
    const auto sourcesOf = [&](const QString &addresses) {
        QStringList pages;
        for (const QString &address : listedAddresses(addresses, delimiter))
            pages.append(pageOf(address));
        return joinEmails(pages, delimiter);
    };
    row[ColEmailSource] = sourcesOf(email);
    completeContacts(row, verdicts(known), delimiter);
    QTEST(row[ColEmail], "keptEmail");
    QCOMPARE(row[ColEmailSource], sourcesOf(row[ColEmail]));
    QTEST(row[ColUndeliverable], "undeliverable");
    QTEST(row[ColBestEmail], "best");
    // The phone stays as the directory wrote it; the international form goes into a column of its
    // own.
    QCOMPARE(row[ColPhone], u"030 1234567"_qs);
    QCOMPARE(row[ColInternationalPhone], u"+49301234567"_qs);

    // No country in the row: the region of the search's location stands in, else none.
    row[ColCountry].clear();
    // The same row is completed again, so a value left by an earlier call must not decide the new
    // one.
    completeContacts(row, verdicts(known), delimiter, QUrl(), u"DE"_qs);
    QCOMPARE(row[ColInternationalPhone], u"+49301234567"_qs);
    // With neither country nor region the national number cannot be placed. The +49 number from
    // the call before has to be cleared, not left standing.
    completeContacts(row, verdicts(known), delimiter);
    QCOMPARE(row[ColInternationalPhone], QString());
}

QTEST_GUILESS_MAIN(tst_MailContacts)
#include "tst_mailcontacts.moc"
