#include "ContactShapes.h"
#include "mail/AddressRules.h"
#include "mail/EmailScanner.h"
#include "mail/HiddenEmails.h"

#include <QTest>

class tst_HiddenEmails : public QObject
{
    Q_OBJECT

private slots:
    void findsEveryShape_data();
    void findsEveryShape();
    void decodesCloudflare_data();
    void decodesCloudflare();
    void decodedViewLeavesTheRest_data();
    void decodedViewLeavesTheRest();
    void writtenOut_data();
    void writtenOut();
    void firstPhoneLink_data();
    void firstPhoneLink();
    void staysLinearOnMarks();
    void elementsAtEveryOffset();
    void findsFormsBehindDenseMarks_data();
    void findsFormsBehindDenseMarks();
    void joomlaCloaks_data();
    void joomlaCloaks();
    void joomlaCloaksEverNew();
    void joomlaCloaksOfManyVariables();
    void marksAtEveryOffset_data();
    void marksAtEveryOffset();
};

void tst_HiddenEmails::findsEveryShape_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("thorough");
    QTest::addColumn<QStringList>("plain");
    QTest::addColumn<QStringList>("junk");
    for (const ContactShape &shape : contactShapes())
        QTest::newRow(shape.name) << shape.page << shape.thorough << shape.plain << shape.junk;
}

// What the thorough search lists of a page; the page as it is alone: what the plain search
// lists.
void tst_HiddenEmails::findsEveryShape()
{
    QFETCH(QString, page);
    QFETCH(QStringList, thorough);
    QFETCH(QStringList, plain);
    QFETCH(QStringList, junk);
    QStringList plainFound;
    ExtractEmailsFromPage(plainFound, page);
    QCOMPARE(plainFound, plain);
    QStringList found;
    ExtractContactEmailsFromPage(found, page);
    QCOMPARE(found, thorough);
    // By now found equals thorough, so this loop guards the table itself: it fails when an address
    // named as junk also stands among the expected ones, in whatever case.
    for (const QString &address : junk)
        QVERIFY2(!found.contains(address, Qt::CaseInsensitive), qPrintable(address));
}

void tst_HiddenEmails::decodesCloudflare_data()
{
    QTest::addColumn<QString>("hex");
    QTest::addColumn<QString>("decoded");
    QTest::newRow("published example")
        << u"f091809582839f9eb080999e97848582849c95de939f9d"_qs << u"aperson@pingturtle.com"_qs;
    QTest::newRow("capital digits")
        << u"EE96988B948A8FAE808F988B9CC08D8183"_qs << u"xvezda@naver.com"_qs;
    // "ü" is two bytes in UTF-8, each XOR the key.
    QTest::newRow("UTF-8 bytes") << u"01c2bd"_qs << u"\u00fc"_qs;
    // The first byte is the key, so nothing is left to decode. The two rows below are refused
    // whole: no part of a damaged string is returned.
    QTest::newRow("key alone") << u"f0"_qs << QString();
    QTest::newRow("odd length") << u"f09180958"_qs << QString();
    QTest::newRow("not hex") << u"f0918z"_qs << QString();
}

void tst_HiddenEmails::decodesCloudflare()
{
    QFETCH(QString, hex);
    QFETCH(QString, decoded);
    QCOMPARE(decodeCloudflareEmail(hex), decoded);
}

void tst_HiddenEmails::decodedViewLeavesTheRest_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("view");
    // The number may be decimal or hexadecimal, with x in either case. U+1F600 lies above U+FFFF
    // and takes two UTF-16 units in a QString.
    QTest::newRow("references and escapes")
        << u"a&#64;b &#X41;&#x1F600; \\u00e9\\x41 &commat;&period;&amp;&lt;&gt;"_qs
        << u"a@b A\U0001F600 \u00e9A @.&<>"_qs;
    QTest::newRow("broken forms stay")
        << u"&#; &#xZZ; &#0; &#x110000; &COMMAT; &unknown; \\u12 \\x4 \\q trailing\\"_qs
        << u"&#; &#xZZ; &#0; &#x110000; &COMMAT; &unknown; \\u12 \\x4 \\q trailing\\"_qs;
}

void tst_HiddenEmails::decodedViewLeavesTheRest()
{
    QFETCH(QString, page);
    QFETCH(QString, view);
    QCOMPARE(decodedView(page), view);
}

void tst_HiddenEmails::writtenOut_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("every bracket")
        << u"a[at]shop.de b (at) shop (dot) de c{at}shop{dot}de d <AT> shop [Dot] de"_qs
        << QStringList { u"a@shop.de"_qs, u"b@shop.de"_qs, u"c@shop.de"_qs, u"d@shop.de"_qs };
    QTest::newRow("dotted local part, full stop after")
        << u"Write to first.last [at] mail [dot] shop [dot] com."_qs
        << QStringList { u"first.last@mail.shop.com"_qs };
    QTest::newRow("angle brackets never stand for a dot")
        << u"x [at] shop <dot> de"_qs << QStringList {};
    QTest::newRow("no local part, no domain, or a bare at")
        << u"[at] shop.de, info [at] , info at shop.de, info [at]shop"_qs << QStringList {};
    QTest::newRow("junk is not listed") << u"logo [at] 2x [dot] png"_qs << QStringList {};
    QTest::newRow("one after the other")
        << u"a [at] b.de [at] c.de"_qs << QStringList { u"a@b.de"_qs };
    // A bracketed "a" or at-sign.
    QTest::newRow("(a) glued and between blanks")
        << u"Praxis: empfang(a)praxis-lindner.de, Labor: labor (a) praxis-lindner.de"_qs
        << QStringList { u"empfang@praxis-lindner.de"_qs, u"labor@praxis-lindner.de"_qs };
    QTest::newRow("[@] and [.]") << u"bookings [@] hotel-alpenrose [.] at"_qs
                                 << QStringList { u"bookings@hotel-alpenrose.at"_qs };
    QTest::newRow("an (a) in a list is no at-sign")
        << u"see item (a) above; option (b) below; clause (a) 3.2"_qs << QStringList {};
    // Words between blanks, the English ones only with a dot written out.
    QTest::newRow("at and dot in words")
        << u"Questions? info at tischlerei-brandt dot de or INFO AT TISCHLEREI-BRANDT DOT DE"_qs
        << QStringList { u"info@tischlerei-brandt.de"_qs, u"INFO@TISCHLEREI-BRANDT.DE"_qs };
    QTest::newRow("dots in words in the local part too")
        << u"Mail jan dot devries at bakkerij-devries dot nl"_qs
        << QStringList { u"jan.devries@bakkerij-devries.nl"_qs };
    QTest::newRow("brackets for the dot, words for the at-sign")
        << u"kontakt at weingut-hahn (punkt) de"_qs << QStringList { u"kontakt@weingut-hahn.de"_qs };
    QTest::newRow("bracketed local words")
        << u"info(ät)zahnarzt-vogel(punkt)de, hola [arroba] taller-ruiz [punto] es, "
           u"ciao {chiocciola} trattoria-sole (punto) it, bonjour (arobase) atelier-roux (point) fr, "
           u"post (apenstaartje) fietsenmaker (punt) nl, hej (snabel-a) snickeri (punkt) se"_qs
        << QStringList { u"info@zahnarzt-vogel.de"_qs, u"hola@taller-ruiz.es"_qs,
               u"ciao@trattoria-sole.it"_qs, u"bonjour@atelier-roux.fr"_qs,
               u"post@fietsenmaker.nl"_qs, u"hej@snickeri.se"_qs };
    QTest::newRow("local words between blanks, with plain dots too")
        << u"info ät zahnarzt-vogel punkt de / ventas arroba taller-ruiz.es / "
           u"contact arobase atelier-roux point fr / post apenstaartje fietsenmaker punt nl / "
           u"info chiocciola trattoria-sole punto it / order snabel-a snickeri punkt se"_qs
        << QStringList { u"info@zahnarzt-vogel.de"_qs, u"ventas@taller-ruiz.es"_qs,
               u"contact@atelier-roux.fr"_qs, u"post@fietsenmaker.nl"_qs,
               u"info@trattoria-sole.it"_qs, u"order@snickeri.se"_qs };
    QTest::newRow("the words after the address are no labels")
        << u"Termine: praxis ät hausarzt-klein punkt de punkt 12 Uhr"_qs
        << QStringList { u"praxis@hausarzt-klein.de"_qs };
    QTest::newRow("ordinary text with at, dot, point, punkt")
        << u"We met at noon. Look at the dot com era; he laughed at the dot com boom. "
           u"Write to us at cafe dot com. At this point we stop at 5 dot 30. "
           u"Treffpunkt 12 Uhr, Punkt 12 Uhr am Markt. Le point de vente est au point 3. "
           u"Al punto de venta a las 5. Meet me at home dot later"_qs
        << QStringList {};
    QTest::newRow("a role box's name before at is no sentence word")
        << u"contact at harbour-inn dot co dot uk, mail at harbour-inn dot co dot uk"_qs
        << QStringList { u"contact@harbour-inn.co.uk"_qs, u"mail@harbour-inn.co.uk"_qs };
    QTest::newRow("a plain at with plain dots is running text")
        << u"Find us at cafe-roma.it and at www.cafe-roma.it"_qs << QStringList {};
    QTest::newRow("no known suffix") << u"info at server dot local, a (at) b (dot) qq"_qs
                                     << QStringList {};
    // Instructions where the at-sign goes.
    QTest::newRow("instructions for the at-sign")
        << u"anfrage[put the at sign here]kanzlei-weber.de; office (replace with @) "
           u"kanzlei-weber.de; team{insert at-sign}kanzlei-weber.de"_qs
        << QStringList { u"anfrage@kanzlei-weber.de"_qs, u"office@kanzlei-weber.de"_qs,
               u"team@kanzlei-weber.de"_qs };
    QTest::newRow("removal beside a real at-sign")
        << u"sekretariat(remove this)@schule-am-see.de and verwaltung@(nospam)schule-am-see.de"_qs
        << QStringList { u"sekretariat@schule-am-see.de"_qs, u"verwaltung@schule-am-see.de"_qs };
    QTest::newRow("a removal without an at-sign, an aside") << u"info(remove this)schule.de and "
                                                          u"office (see the map) schule.de"_qs
                                                       << QStringList {};
    // The domain of "x at ..." is read 1024 characters far: its reach ends inside the "[at]"
    // behind the last "qq", which must still be read whole for the address that begins there.
    QString farBracket = u"x at bbbbbb"_qs;
    for (int k = 0; k < 144; ++k)
        farBracket += u" dot qq"_qs;
    farBracket += u" dot qq "_qs;
    QTest::newRow("a bracket cut off by one address's reach begins the next")
        << farBracket + u"[at] shop.de"_qs << QStringList { u"qq@shop.de"_qs };
    // Each kind of blank, bracket and at-sign behind a local part, at every place of a step of
    // eight characters, and as the page's last characters.
    for (int pad = 0; pad < 9; ++pad) {
        QTest::addRow("every start, %d characters in", pad)
            << QString(pad, u',') + u"a(at)b.de,c\t[at]\rd.de;e\u00a0{at}\nf.de;g@(nospam)h.de;"
                                     u"i <at> j.de;k at l dot de;m [at] n.de"_qs
            << QStringList { u"a@b.de"_qs, u"c@d.de"_qs, u"e@f.de"_qs, u"g@h.de"_qs,
                   u"i@j.de"_qs, u"k@l.de"_qs, u"m@n.de"_qs };
    }
}

void tst_HiddenEmails::writtenOut()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(writtenOutEmails(text), expected);
}

void tst_HiddenEmails::firstPhoneLink_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("phone");
    // Decoding comes before trimming: the leading %20 becomes a blank only then. The link to /x is
    // passed over.
    QTest::newRow("percent-decoded and trimmed")
        << u"<a href=\"/x\">x</a><a href=\"tel:%20+39%2006%20123456 \">Call</a>"
           u"<a href=\"tel:+1\">"_qs
        << u"+39 06 123456"_qs;
    QTest::newRow("single quotes, capitals, first wins")
        << u"<A HREF='TEL:+49-30-1234'>x</A> <a href=\"tel:+1\">"_qs << u"+49-30-1234"_qs;
    QTest::newRow("a number in the text is no link") << u"<p>tel: +39 06 1</p>"_qs << QString();
    // Without the closing quote there is no number, rather than the rest of the page.
    QTest::newRow("unclosed") << u"<a href=\"tel:+39"_qs << QString();
}

void tst_HiddenEmails::firstPhoneLink()
{
    QFETCH(QString, page);
    QFETCH(QString, phone);
    // The :: is needed because this slot has the same name and hides the free function.
    QCOMPARE(::firstPhoneLink(page), phone);
}

// Pages made of nothing but the marks the decoders look for: a pass that read each mark's
// stretch anew, or backtracked, would take seconds here instead of milliseconds.
void tst_HiddenEmails::staysLinearOnMarks()
{
    for (const QString &unit :
        { u"mailto:"_qs, u"a[at]"_qs, u"a[at]b[dot]"_qs, u"data-cfemail=\""_qs,
            u"/cdn-cgi/l/email-protection#ab"_qs, u"&#64;"_qs, u"\\u00"_qs,
            u"linkTo_UnCryptMailto('"_qs, u"data-mailto-token=\""_qs, u"rot13('"_qs,
            u"<b class=\"rot13\">"_qs, u"data-rot13=\""_qs, u"href=\"%4"_qs, u"<span>(at)"_qs }) {
        // Brings each page close to 200000 characters whatever the unit: "mailto:" has 7, so 28571
        // copies give 199997.
        const QString page = unit.repeated(200000 / int(unit.size()));
        QStringList found;
        ExtractHiddenEmailsFromPage(found, page);
        QVERIFY(found.isEmpty());
    }
}


// An address split into elements is found wherever its brackets fall in the steps of sixteen
// characters that the closing brackets are looked for in.
void tst_HiddenEmails::elementsAtEveryOffset()
{
    for (int pad = 0; pad <= 16; ++pad) {
        const QString page = u"<p>"_qs + QString(pad, u' ')
            + u"support<span>(at)</span>fairkom<span>.</span>eu, a{at}b, "
              u"info<b>[at]</b>gaertnerei<b>.</b>ch</p>"_qs;
        QStringList found;
        ExtractContactEmailsFromPage(found, page);
        QCOMPARE(found, (QStringList { u"support@fairkom.eu"_qs, u"info@gaertnerei.ch"_qs }));
    }
}

void tst_HiddenEmails::findsFormsBehindDenseMarks_data()
{
    QTest::addColumn<QString>("form");
    QTest::newRow("mail link") << QStringLiteral("<a href=\"mailto:info%40shop.de\">mail</a>");
    QTest::newRow("reference") << QStringLiteral("info&#64;shop.de");
    QTest::newRow("script escape") << QStringLiteral("'info\\u0040shop.de'");
    QTest::newRow("protected attribute")
        << QStringLiteral("<span data-cfemail=\"00696e666f4073686f702e6465\"></span>");
    QTest::newRow("protected link")
        << QStringLiteral("<a href=\"/cdn-cgi/l/email-protection#00696e666f4073686f702e6465\">x</a>");
}

// A page whose first thousands of characters are thick with one kind of mark: the forms marked
// by other characters further on are still read.
void tst_HiddenEmails::findsFormsBehindDenseMarks()
{
    QFETCH(QString, form);
    const QString page = QStringLiteral("a(b) ").repeated(4000) + form;
    QStringList found;
    ExtractContactEmailsFromPage(found, page);
    QVERIFY2(found.contains(QStringLiteral("info@shop.de")), qPrintable(found.join(u',')));
}

void tst_HiddenEmails::joomlaCloaks_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("expected");
    const QString cloak = u"var addy12 = 'info' + '&#64;';\naddy12 = addy12 + 'shop' + '&#46;' + 'de';\n"_qs;
    const QString other = u"var addy7 = 'post' + '&#64;';\naddy7 = addy7 + 'hof-lind' + '&#46;' + 'at';\n"_qs;
    QTest::newRow("cloak") << cloak << QStringList { u"info@shop.de"_qs };
    QTest::newRow("repeated and interleaved, each once in page order")
        << cloak + other + cloak + other + cloak << QStringList { u"info@shop.de"_qs, u"post@hof-lind.at"_qs };
    QTest::newRow("same address written otherwise, or in capitals")
        << cloak + u"var addy3 = 'info@shop.de'; var addy4 = 'INFO' + '&#x40;SHOP.DE';"_qs
        << QStringList { u"info@shop.de"_qs };
    QTest::newRow("one variable used again for the next cloak")
        << u"var addy1 = 'info' + '&#64;'; addy1 = addy1 + 'shop.de'; var addy1 = 'post' + '&#64;';"
           u" addy1 = addy1 + 'shop.de'; var addy2 = addy1 + 'x';"_qs
        << QStringList { u"info@shop.de"_qs, u"post@shop.de"_qs, u"post@shop.dex"_qs };
    QTest::newRow("goes on from another variable")
        << u"var addy1 = 'info' + '@'; var addy2 = addy1 + 'shop' + '.de';"_qs
        << QStringList { u"info@shop.de"_qs };
    QTest::newRow("unknown identifier")
        << u"var addy3 = unbekannt + '&#64;shop.de'; addy4 = addy9 + 'x@shop.de';"_qs
        << QStringList {};
    QTest::newRow("comparison, longer name, no name")
        << u"if (addy1 == 'a@shop.de') myaddy2 = 'b@shop.de'; addy = 'c@shop.de'; addy_ = 'd@shop.de';"_qs
        << QStringList { u"d@shop.de"_qs };
    QTest::newRow("escapes in literals")
        << u"var addy5 = 'info' + '\\\\u0040' + \"shop&#46;de\"; var addy6 = 'post' + '@' + 'sh\\op.de';"_qs
        << QStringList { u"info@shop.de"_qs, u"post@shop.de"_qs };
    QTest::newRow("mail link and query")
        << u"var addy6 = 'mailto:' + 'info' + '&#64;' + 'shop.de?subject=Hallo';"_qs
        << QStringList { u"info@shop.de"_qs };
    QTest::newRow("inside an attribute after broken markup")
        << u"<div title=\"<scr ipt var addy9 = 'kontakt' + '&#64;'; addy9 = addy9 + 'praxis-lind' +"
           u" '&#46;' + 'de'; \">"_qs
        << QStringList { u"kontakt@praxis-lind.de"_qs };
    QTest::newRow("at the start and at the end")
        << u"addy1='a@shop.de' addy2 = 'b@shop.de'"_qs
        << QStringList { u"a@shop.de"_qs, u"b@shop.de"_qs };
    QTest::newRow("no address, junk") << u"var addy1 = 'a' + '&#64;'; addy2 = 'x@y'; addy3 = 'a@b.de@';"_qs
                                      << QStringList {};
}

// Joomla's cloaks read from the source, whether or not a browser would run them.
void tst_HiddenEmails::joomlaCloaks()
{
    QFETCH(QString, source);
    QFETCH(QStringList, expected);
    QCOMPARE(joomlaCloakAddresses(source), expected);
}

// A page of more different cloaks than the reader keeps in mind: every one is still found.
void tst_HiddenEmails::joomlaCloaksEverNew()
{
    QString source;
    QStringList expected;
    for (int i = 0; i < 40000; ++i) {
        source += u"var addy1 = 'info%1' + '&#64;';\naddy1 = addy1 + 'shop' + '&#46;' + 'de';\n"_qs.arg(i);
        expected.append(u"info%1@shop.de"_qs.arg(i));
    }
    // And again: each once.
    source += source;
    QCOMPARE(joomlaCloakAddresses(source), expected);
}

// Hundreds of variables, each line going on from its own and from one set long before, while
// new ones keep being added.
void tst_HiddenEmails::joomlaCloaksOfManyVariables()
{
    QString source;
    QStringList expected;
    for (int k = 0; k < 600; ++k) {
        source += u"var addy%1 = 'n%1' + '&#64;';\naddy%1 = addy%1 + 'shop' + '&#46;' + 'de';\n"
                  u"var addy_x%1 = addy%2 + 'x';\n"_qs.arg(k).arg(k / 2);
        expected.append(u"n%1@shop.de"_qs.arg(k));
        if (k % 2 == 0)
            expected.append(u"n%1@shop.dex"_qs.arg(k / 2));
    }
    QCOMPARE(joomlaCloakAddresses(source), expected);
}

void tst_HiddenEmails::marksAtEveryOffset_data()
{
    QTest::addColumn<QString>("form");
    QTest::newRow("mail link, mark in capitals")
        << u"<a HREF=\"MailTo:info%40shop.de\">x</a>"_qs;
    QTest::newRow("protected attribute, mark in capitals")
        << u"<span DATA-CFEMAIL=\"00696e666f4073686f702e6465\"></span>"_qs;
    QTest::newRow("protected link")
        << u"<a href=\"/cdn-cgi/l/email-protection#00696e666f4073686f702e6465\">x</a>"_qs;
    QTest::newRow("escaped in a link's query") << u"<a href='/pay?business=info%40shop.de'>x</a>"_qs;
    QTest::newRow("ROT13 call") << u"<script>rot13('vasb@fubc.qr')</script>"_qs;
}

// Each form whose mark is looked for many places at a time, at every offset of such a step, at
// the page's very end and behind near misses of its mark: found all the same.
void tst_HiddenEmails::marksAtEveryOffset()
{
    QFETCH(QString, form);
    for (int offset = 0; offset <= 17; ++offset) {
        for (const QString &before : { QString(offset, u'x'), u"href mailto data- rot1 "_qs.left(offset) }) {
            QStringList found;
            ExtractHiddenEmailsFromPage(found, before + form);
            QVERIFY2(found.contains(u"info@shop.de"_qs), qPrintable(before + form));
            found.clear();
            ExtractHiddenEmailsFromPage(found, before + form + before);
            QVERIFY2(found.contains(u"info@shop.de"_qs), qPrintable(before + form + before));
        }
    }
}

QTEST_GUILESS_MAIN(tst_HiddenEmails)
#include "tst_hiddenemails.moc"
