/*
 * Checks two free functions with tables of strings: pickUpToken, which looks for an access token
 * in an address, and tokenPageAddress, which picks or builds an address from a ServicesConfig. Qt
 * Test calls the _data slot first, then runs the slot of the same name once per row, and that slot
 * fetches the columns by name. Rows share no state and nothing is loaded from the network.
 */
#include "settings/ServicesConfig.h"
#include "signin/TokenPage.h"
#include "signin/TokenPickup.h"

#include <QTest>

class tst_TokenPickup : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a table with its test by name, so the _data suffix must stay, and both must be
    // private slots to be found.
    void pickUp_data();
    void pickUp();
    void tokenPage_data();
    void tokenPage();
};

void tst_TokenPickup::pickUp_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("token");

    QTest::newRow("token at the end")
        << u"https://example.test/done?accesstoken=EAAB12"_qs << true << u"EAAB12"_qs;
    // In the accesstoken form an & does not end the token, unlike in the access_token redirect
    // rows further down.
    QTest::newRow("further parameter stays in the token")
        << u"https://example.test/done?accesstoken=EAAB12&expires=3600"_qs << true
        << u"EAAB12&expires=3600"_qs;
    QTest::newRow("fragment") << u"https://example.test/done#accesstoken=XYZ"_qs << true
                              << u"XYZ"_qs;
    QTest::newRow("cut at a bracket")
        << u"https://example.test/?accesstoken=AB]CD"_qs << true << u"AB"_qs;
    QTest::newRow("other letter case only is ignored")
        << u"https://example.test/done?AccessToken=EAAB12"_qs << false << QString();
    QTest::newRow("upper case only is ignored")
        << u"https://example.test/done?ACCESSTOKEN=EAAB12"_qs << false << QString();
    // The exact word decides that the address is looked at; the mark itself is found in any case.
    QTest::newRow("first mark in any case wins")
        << u"https://example.test/?AccessToken=ONE&accesstoken=TWO"_qs << true
        << u"ONE&accesstoken=TWO"_qs;
    // The word alone sets found, but without a = behind it the token stays empty. A caller
    // therefore has to look at both members.
    QTest::newRow("word without the mark")
        << u"https://example.test/accesstoken"_qs << true << QString();
    QTest::newRow("mark with nothing behind")
        << u"https://example.test/?accesstoken="_qs << true << QString();
    QTest::newRow("no token anywhere")
        << u"https://example.test/login?next=1"_qs << false << QString();

    // The redirect form spells the word with an underscore, and here & does end the token:
    // EAAGm0&expires_in=5183 gives EAAGm0.
    QTest::newRow("desktop redirect")
        << u"https://www.facebook.com/connect/login_success.html#access_token=EAAGm0&expires_in=5183"_qs
        << true << u"EAAGm0"_qs;
    QTest::newRow("desktop redirect, token last")
        << u"https://www.facebook.com/connect/login_success.html#expires_in=1&access_token=EAAGm0"_qs
        << true << u"EAAGm0"_qs;
    // The right page without access_token is no pickup, so found stays false.
    QTest::newRow("desktop redirect with an error")
        << u"https://www.facebook.com/connect/login_success.html?error=access_denied"_qs << false
        << QString();
    // Same path and token as the accepted redirect, with just the host changed; the next row
    // changes just the scheme.
    QTest::newRow("redirect form on another host")
        << u"https://evil.test/connect/login_success.html#access_token=EAAGm0"_qs << false
        << QString();
    QTest::newRow("redirect form without TLS")
        << u"http://www.facebook.com/connect/login_success.html#access_token=EAAGm0"_qs << false
        << QString();
}

void tst_TokenPickup::pickUp()
{
    QFETCH(QString, url);
    QFETCH(bool, found);
    QFETCH(QString, token);

    const TokenPickup pickup = pickUpToken(url);
    QCOMPARE(pickup.found, found);
    QCOMPARE(pickup.token, token);
}

void tst_TokenPickup::tokenPage_data()
{
    QTest::addColumn<QString>("tokenPage");
    QTest::addColumn<QString>("appId");
    QTest::addColumn<QString>("address");

    // The configured page is returned unchanged and wins over the app id, although both are set.
    QTest::newRow("configured page")
        << u"http://127.0.0.1:8080/token"_qs << u"123"_qs << u"http://127.0.0.1:8080/token"_qs;
    QTest::newRow("app id only")
        << QString() << u"123456"_qs
        << u"https://www.facebook.com/dialog/oauth?client_id=123456&redirect_uri=https://www.facebook.com/connect/login_success.html&response_type=token"_qs;
    // The app id is percent-encoded, & to %26 and = to %3D, so the whole text remains one
    // client_id value.
    QTest::newRow("app id cannot add parameters")
        << QString() << u"1&redirect_uri=x"_qs
        << u"https://www.facebook.com/dialog/oauth?client_id=1%26redirect_uri%3Dx&redirect_uri=https://www.facebook.com/connect/login_success.html&response_type=token"_qs;
    // There is no default page: with both settings empty the address is empty too.
    QTest::newRow("nothing configured") << QString() << QString() << QString();
}

void tst_TokenPickup::tokenPage()
{
    QFETCH(QString, tokenPage);
    QFETCH(QString, appId);
    QFETCH(QString, address);

    ServicesConfig services;
    services.tokenPage = tokenPage;
    services.appId = appId;
    QCOMPARE(tokenPageAddress(services), address);
}

QTEST_APPLESS_MAIN(tst_TokenPickup)
#include "tst_tokenpickup.moc"
