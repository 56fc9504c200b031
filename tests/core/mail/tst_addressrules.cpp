#include "mail/AddressRules.h"
#include "mail/PublicSuffix.h"

#include <QTest>

class tst_AddressRules : public QObject
{
    Q_OBJECT

private slots:
    void registrableDomains_data();
    void registrableDomains();
    void placeholderTable_data();
    void placeholderTable();
    void contactAddresses_data();
    void contactAddresses();
    void formFieldValuesBlanked_data();
    void formFieldValuesBlanked();
    void formFieldValuesBlankedOnALongPage();
    void sampleNamesInEveryJoin();
    void gluedDigits_data();
    void gluedDigits();
};

void tst_AddressRules::registrableDomains_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("domain");
    QTest::newRow("plain") << u"shop.de"_qs << u"shop.de"_qs;
    // `co.uk` is the suffix, so exactly one more label is kept and `www` falls away; the answer
    // comes back in lower case.
    QTest::newRow("two-label suffix, capitals") << u"WWW.Shop.Co.UK"_qs << u"shop.co.uk"_qs;
    QTest::newRow("new generic suffix") << u"mail.bakery.photography"_qs
                                        << u"bakery.photography"_qs;
    QTest::newRow("punycode suffix") << u"xn--80ak6aa92e.xn--p1ai"_qs
                                     << u"xn--80ak6aa92e.xn--p1ai"_qs;
    // `blogspot.com` counts as a suffix here, so `cafe` stays part of the domain instead of being
    // cut off like a subdomain.
    QTest::newRow("private suffix") << u"cafe.blogspot.com"_qs << u"cafe.blogspot.com"_qs;
    QTest::newRow("trailing dot") << u"shop.de."_qs << u"shop.de"_qs;
    // libpsl's implicit "*" rule would take any of these.
    QTest::newRow("unknown last label") << u"shop.localhost"_qs << QString();
    // The last label is looked up whole: `comaccount` is not shortened to `com` to make it fit.
    QTest::newRow("glued to the next word") << u"bakery.comaccount"_qs << QString();
    QTest::newRow("file name") << u"2x.png"_qs << QString();
    QTest::newRow("two letters, no country") << u"menu.qr"_qs << QString();
    // A suffix with no label before it leaves nothing to register, so the answer is empty.
    QTest::newRow("a suffix itself") << u"co.uk"_qs << QString();
    QTest::newRow("one label") << u"localhost"_qs << QString();
    QTest::newRow("empty") << QString() << QString();
}

void tst_AddressRules::registrableDomains()
{
    QFETCH(QString, host);
    QFETCH(QString, domain);
    // QCOMPARE takes a null and an empty QString as equal, so the rows expecting QString() accept
    // either.
    QCOMPARE(registrableDomain(host), domain);
}

void tst_AddressRules::placeholderTable_data()
{
    QTest::addColumn<QString>("sample");
    QTest::addColumn<QString>("real");
    // One row per rule of the table; each names a sample it must catch and a real address
    // beside it that it must leave.
    QTest::newRow("domain.*") << u"info@domain.com"_qs << u"info@mydomain.com"_qs;
    QTest::newRow("yourdomain.*") << u"contact@yourdomain.co.uk"_qs << u"contact@your.co.uk"_qs;
    QTest::newRow("example.*") << u"sales@EXAMPLE.de"_qs << u"sales@examples.de"_qs;
    // The sample has a subdomain, so the rule must look at `test.at` and not at the whole host;
    // `testshop.at` shows that a matching beginning is not enough.
    QTest::newRow("test.*") << u"user@mail.test.at"_qs << u"user@testshop.at"_qs;
    QTest::newRow("email.com") << u"you@email.com"_qs << u"you@email.de"_qs;
    QTest::newRow("beispiel.de") << u"max.mustermann@beispiel.de"_qs << u"max@beispiel.at"_qs;
    QTest::newRow("adresse.de") << u"ihre-email@adresse.de"_qs << u"ihre-email@adressen.de"_qs;
    // People have real addresses at this host, so domain and local part must both match. The
    // capital in `Name` shows that letter case is ignored.
    QTest::newRow("mail.de with a sample local part")
        << u"Name@mail.de"_qs << u"anna.berger@mail.de"_qs;
    // Ties the eight rows above to the table: a ninth rule fails here until it gets a row and the
    // number is raised.
    QCOMPARE(placeholderRules().size(), 8);
}

void tst_AddressRules::placeholderTable()
{
    QFETCH(QString, sample);
    QFETCH(QString, real);
    QVERIFY(isPlaceholderAddress(sample));
    // The contact check must refuse the sample too, which fails if it stops consulting the table.
    QVERIFY(!isContactAddress(sample));
    QVERIFY(!isPlaceholderAddress(real));
    QVERIFY(isContactAddress(real));
}

void tst_AddressRules::contactAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("listed");
    QTest::newRow("ordinary") << u"info@baeckerei-mueller.de"_qs << true;
    QTest::newRow("every sample local part at mail.de")
        << u"you@mail.de your@mail.de youremail@mail.de yourmail@mail.de yourname@mail.de johndoe@mail.de "
           u"john.doe@mail.de jane.doe@mail.de max.mustermann@mail.de deineemail@mail.de "
           u"ihre-email@mail.de name@mail.de email@mail.de user@mail.de test@mail.de"_qs
        << false;
    QTest::newRow("sample local part at a real domain") << u"name@shop.de"_qs << true;
    QTest::newRow("tracker id at any host")
        << u"0123456789abcdefABCDEF0123456789@errors.shop.de"_qs << false;
    QTest::newRow("31 hexadecimal digits") << u"0123456789abcdef0123456789abcde@shop.de"_qs
                                           << true;
    QTest::newRow("33 hexadecimal digits") << u"0123456789abcdef0123456789abcdef0@shop.de"_qs
                                           << true;
    QTest::newRow("message id, 14 digits")
        << u"20011206013228.3c46c331ffd@lists.shop.org"_qs << false;
    QTest::newRow("message id, 12 digits") << u"200104021523.laa08828@mx.shop.org"_qs << false;
    QTest::newRow("11 digits and a dot") << u"20010402152.office@shop.org"_qs << true;
    QTest::newRow("digits without a dot") << u"200104021523@shop.org"_qs << true;
    QTest::newRow("unknown suffix") << u"dev@shop.localhost"_qs << false;
    // Names that look like a placeholder name but are none.
    QTest::newRow("near placeholder names")
        << u"first@shop.de nome.rossi@shop.it vorname@shop.de nachname.vorname@shop.de "
           u"prenom.nomade@shop.fr anna.berger@shop.de"_qs
        << true;
    QTest::newRow("syntax examples")
        << u"user@host.com foo@bar.com someone@somewhere.com username@server.net "
           u"me@mysite.org name@company.com"_qs
        << false;
    QTest::newRow("half a syntax example") << u"user@tischlerei.de info@host.com"_qs << true;
    QTest::newRow("the null sink") << u"null@cron.shop.de NULL@shop.de"_qs << false;
    QTest::newRow("archive ids at numbered machines")
        << u"k3x9qz@mx04.lists.shop.org a7b2c9d1@smtp2.uni-nord.de 12345@mail1.shop.de"_qs
        << false;
    QTest::newRow("short parts elsewhere")
        << u"k3x9qz@shop24.de k3x9qz@mail.shop.de abcdef@mx04.shop.org "
           u"k3x9qzw1a@mx04.shop.org k3x9@mx04.shop.org"_qs
        << true;
}

void tst_AddressRules::contactAddresses()
{
    QFETCH(QString, address);
    QFETCH(bool, listed);
    // The message names the address that failed, since the row name alone would not tell which of
    // several it was.
    for (const QString &one : address.split(u' '))
        QVERIFY2(isContactAddress(one) == listed, qPrintable(one));
}

void tst_AddressRules::formFieldValuesBlanked_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("blanked");
    QTest::newRow("hints, and samples in typed inputs, in both quotes and none")
        << u"<input placeholder=\"a@b.de\" value='you@d.de'><INPUT VALUE=name@f.de type=email>"
           u"<input type=\"search\" value=\"max.mustermann@beispiel.de\">"_qs
        << u"<input placeholder=\"      \" value='        '><INPUT VALUE=          type=email>"
           u"<input type=\"search\" value=\"                          \">"_qs;
    // What the form sends: its recipients are the site's addresses.
    const QString offered
        = u"<select name=\"to\"><option value=\"verkauf@autohaus-berg.de\">Verkauf</option>"
          u"<option value='werkstatt&#64;autohaus-berg.de'>Werkstatt</option></select>"
          u"<input type=\"hidden\" name=\"recipient\" value=\"teile@autohaus-berg.de\">"
          u"<input type=\"hidden\" name=\"business\" value=\"you@d.de\">"
          u"<input type=\"radio\" name=\"dept\" value=\"name@f.de\">"
          u"<input type=\"email\" name=\"from\" value=\"info@autohaus-berg.de\">"
          u"<button value=\"you@d.de\">Send</button>"_qs;
    QTest::newRow("offered addresses stay") << offered << offered;
    QTest::newRow("longer names and script stay")
        << u"<div data-value=\"a@b.de\"></div><script>f.value=\"c@d.de\"</script>"_qs
        << u"<div data-value=\"a@b.de\"></div><script>f.value=\"c@d.de\"</script>"_qs;
    QTest::newRow("a value outside any tag stays")
        << u"<p>Set value=you@d.de in the form</p>"_qs << u"<p>Set value=you@d.de in the form</p>"_qs;
    QTest::newRow("unclosed quote") << u"<input value=\"you@b.de"_qs << u"<input value=\"        "_qs;
    QTest::newRow("a sample again after another value, types in capitals or longer")
        << u"<input type=\"TEXT\" value=\"you@d.de\"><input type=Email value=\"info@shop.de\">"
           u"<input type=\"text\" value=\"you@d.de\"><input type=\"text-x\" value=\"you@d.de\">"
           u"<input value=\"you@d.de\" type=hidden><input value=\"you@d.de\">"_qs
        << u"<input type=\"TEXT\" value=\"        \"><input type=Email value=\"info@shop.de\">"
           u"<input type=\"text\" value=\"        \"><input type=\"text-x\" value=\"you@d.de\">"
           u"<input value=\"you@d.de\" type=hidden><input value=\"        \">"_qs;
}

void tst_AddressRules::formFieldValuesBlanked()
{
    QFETCH(QString, page);
    QFETCH(QString, blanked);
    QCOMPARE(withoutFormFieldValues(page), blanked);
}

// A page of millions of characters (its copy made in large pieces of memory): the fields at
// either end are blanked, everything between stays.
void tst_AddressRules::formFieldValuesBlankedOnALongPage()
{
    const QString field = u"<input value=\"you@d.de\">"_qs;
    const QString blankField = u"<input value=\"        \">"_qs;
    const QString middle = u"<option value=\"info@shop.de\">"_qs.repeated(200000);
    QCOMPARE(withoutFormFieldValues(field + middle + field), blankField + middle + blankField);
}

// Every row of the table, in every way its two words are joined and in capitals, is a sample at
// any domain.
void tst_AddressRules::sampleNamesInEveryJoin()
{
    for (const SampleName &name : sampleNames()) {
        for (const QString &join : { u"."_qs, u"_"_qs, u"-"_qs, QString() }) {
            const QString address = name.first + join + name.last + u"@gemeinde-nord.de"_qs;
            QVERIFY2(!isContactAddress(address), qPrintable(address));
            QVERIFY2(!isContactAddress(address.toUpper()), qPrintable(address));
        }
        const QString reversed = name.last + u"."_qs + name.first + u"x@gemeinde-nord.de"_qs;
        QVERIFY2(isContactAddress(reversed), qPrintable(reversed));
    }
}

void tst_AddressRules::gluedDigits_data()
{
    QTest::addColumn<QString>("found");
    QTest::addColumn<QString>("listed");
    QTest::newRow("fax digits and a general box")
        << u"462769info@moebel-hansen.dk"_qs << u"info@moebel-hansen.dk"_qs;
    QTest::newRow("a special box") << u"0461462769presse@shop.de"_qs << u"presse@shop.de"_qs;
    QTest::newRow("a person's name stays") << u"12anna@shop.de"_qs << u"12anna@shop.de"_qs;
    QTest::newRow("digits alone stay") << u"2024@shop.de"_qs << u"2024@shop.de"_qs;
    QTest::newRow("digits behind stay") << u"info24@shop.de"_qs << u"info24@shop.de"_qs;
    QTest::newRow("a box inside a word stays")
        << u"12information@shop.de"_qs << u"12information@shop.de"_qs;
}

void tst_AddressRules::gluedDigits()
{
    QFETCH(QString, found);
    QFETCH(QString, listed);
    QCOMPARE(withoutGluedDigits(found), listed);
}

QTEST_GUILESS_MAIN(tst_AddressRules)
#include "tst_addressrules.moc"
