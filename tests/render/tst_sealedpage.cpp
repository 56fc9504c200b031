#include "FixtureServer.h"
#include "ScriptRenderer.h"
#include "mail/AddressRules.h"
#include "mail/EmailHarvester.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <unistd.h>

namespace {

// The addresses the thorough search lists from what the scripts left.
QStringList addressesIn(const QString &rendered)
{
    QStringList found;
    ExtractContactEmailsFromPage(found, rendered);
    return found;
}

const QUrl kPageUrl(QStringLiteral("https://www.shop-example.de/kontakt"));

} // namespace

class tst_SealedPage : public QObject
{
    Q_OBJECT

private slots:
    // Pages end their load long before these; a loaded machine must not make a test fail.
    void initTestCase() { m_renderer.setTimeLimits(15000, 15000); }
    void scriptsWriteAddresses_data();
    void scriptsWriteAddresses();
    void nothingIsFetched();
    void endlessScriptEndsAtTheLimit();
    void coldStartAllowanceIsGivenOnce();
    void waitsOnAReadersThread();
    void keptPagesForgetThePageBefore();
    void stopEndsTheWait();
    void onlyPagesThatMayWrite_data();
    void onlyPagesThatMayWrite();
    void harvestReadsWhatScriptsWrote();
    void withoutSandboxNothingRuns();
    void largePageIsReadAsItself_data();
    void largePageIsReadAsItself();
    void unloadHandlersCannotSpoilTheNextSite_data();
    void unloadHandlersCannotSpoilTheNextSite();
    void aRendererPastItsMemoryIsEnded_data();
    void aRendererPastItsMemoryIsEnded();
    void helperEndsWhenIdle();

private:
    ScriptRenderer m_renderer;
};

void tst_SealedPage::scriptsWriteAddresses_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("address");
    // Whether the thorough reading of the page as fetched finds it too.
    QTest::addColumn<bool>("inSource");
    // As Joomla's e-mail cloak writes it.
    QTest::newRow("Joomla cloak")
        << u"<html><body><p>Mail: <span id=\"cloak4f2a\">Diese E-Mail-Adresse ist vor "
           u"Spambots gesch\u00fctzt!</span><script type='text/javascript'>"
           u"document.getElementById('cloak4f2a').innerHTML = '';"
           u"var prefix = '&#109;a' + 'i&#108;' + '&#116;o';"
           u"var path = 'hr' + 'ef' + '=';"
           u"var addy4f2a = 'info' + '&#64;';"
           u"addy4f2a = addy4f2a + 'weingut-berger' + '&#46;' + 'at';"
           u"var addy_text4f2a = 'info' + '&#64;' + 'weingut-berger' + '&#46;' + 'at';"
           u"document.getElementById('cloak4f2a').innerHTML += '<a ' + path + '\\'' + prefix + "
           u"':' + addy4f2a + '\\'>'+addy_text4f2a+'<\\/a>';"
           u"</script></p></body></html>"_qs
        << u"info@weingut-berger.at"_qs << true;
    QTest::newRow("document.write")
        << u"<html><body><script>var user = 'kontakt'; var site = 'baeckerei-huber.de';"
           u"document.write('<a href=\"mailto:' + user + '@' + site + '\">Schreiben</a>');"
           u"</script></body></html>"_qs
        << u"kontakt@baeckerei-huber.de"_qs << false;
    QTest::newRow("character codes")
        << u"<html><body><p id=m></p><script>document.getElementById('m').textContent = "
           u"String.fromCharCode(104,105,64,121,111,103,97,46,99,104);</script></body></html>"_qs
        << u"hi@yoga.ch"_qs << false;
}

void tst_SealedPage::scriptsWriteAddresses()
{
    QFETCH(QString, html);
    QFETCH(QString, address);
    QFETCH(bool, inSource);
    QVERIFY(mayWriteText(html));
    // Not in the page as fetched, even to the thorough reading, unless it reads the script too.
    QCOMPARE(addressesIn(html).contains(address), inSource);
    const QString rendered = m_renderer.renderedText(html, kPageUrl, {});
    QVERIFY2(addressesIn(rendered).contains(address), qPrintable(rendered));
}

// Whatever a page asks for, nothing reaches a server: scripts, styles, images, frames, fetches,
// beacons, sockets, forms, a move to another address.
void tst_SealedPage::nothingIsFetched()
{
    FixtureServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    server.setFallback(
        [](const FixtureServer::Request &) { return FixtureServer::text("<p>fetched</p>"); });
    const QString o = server.origin();
    QString html = uR"(<html><head><script src="ORIGIN/remote.js"></script>
<link rel=stylesheet href="ORIGIN/style.css"><link rel=prefetch href="ORIGIN/next"></head><body>
<img src="ORIGIN/pixel.gif"><iframe src="ORIGIN/frame"></iframe>
<form id=f action="ORIGIN/form" method=post></form><p id=out>start</p><script>
fetch('ORIGIN/fetch').catch(function () {});
var x = new XMLHttpRequest(); x.open('GET', 'ORIGIN/xhr'); x.send();
if (navigator.sendBeacon) navigator.sendBeacon('ORIGIN/beacon', 'x');
try { new WebSocket('ORIGIN/ws'.replace('http', 'ws')); } catch (e) {}
var i = new Image(); i.src = 'ORIGIN/image2.png';
window.open('ORIGIN/popup');
document.getElementById('out').innerHTML = 'team' + '@' + 'tischlerei-maier.de';
setTimeout(function () { document.getElementById('f').submit(); location.href = 'ORIGIN/moved'; }, 10);
</script></body></html>)"_qs;
    html.replace(u"ORIGIN"_qs, o);
    const int refusedBefore = m_renderer.refusedRequests();
    const QString rendered = m_renderer.renderedText(html, QUrl(o + u"/home"_qs), {});
    QVERIFY2(rendered.contains(u"team@tischlerei-maier.de"_qs), qPrintable(rendered));
    // Give anything that slipped through time to arrive.
    QTest::qWait(300);
    QCOMPARE(server.pathsAndQueries(), QByteArrayList());
    QCOMPARE(server.connectionCount(), 0);
    QVERIFY(m_renderer.refusedRequests() > refusedBefore);
}

void tst_SealedPage::endlessScriptEndsAtTheLimit()
{
    ScriptRenderer renderer;
    renderer.setTimeLimits(500, 500);
    // Once the engine runs (its start gets time of its own).
    QVERIFY(renderer.renderedText(u"<p>warm</p>"_qs, kPageUrl, {}).contains(u"warm"_qs));
    QElapsedTimer clock;
    clock.start();
    const QString rendered = renderer.renderedText(
        u"<html><body><p>x</p><script>for (;;) {}</script></body></html>"_qs, kPageUrl, {});
    // Unless the document was read before the loop began, the page is given up.
    QVERIFY(clock.elapsed() < 5000);
    QVERIFY(rendered.isEmpty() || renderer.givenUp() == 0);
    // The page after it still renders.
    const QString next = renderer.renderedText(
        u"<html><body><script>document.write('a' + '@' + 'b-shop.de');</script></body></html>"_qs,
        kPageUrl, {});
    QVERIFY2(next.contains(u"a@b-shop.de"_qs), qPrintable(next));
}

// The engine's start gets time of its own once: a page whose scripts never yield after the
// first one (a renderer ended) gets its limits only, as every page after it.
void tst_SealedPage::coldStartAllowanceIsGivenOnce()
{
    ScriptRenderer renderer;
    renderer.setTimeLimits(500, 500);
    const QString endless = u"<html><body><p>x</p><script>for (;;) {}</script></body></html>"_qs;
    QElapsedTimer clock;
    clock.start();
    // The first page starts the engine; its caller stops waiting after a while.
    QVERIFY(renderer.renderedText(endless, kPageUrl, [&clock] { return clock.elapsed() > 3000; })
                .isEmpty());
    for (int i = 0; i < 2; ++i) {
        clock.restart();
        QVERIFY(renderer.renderedText(endless, kPageUrl, {}).isEmpty());
        QVERIFY2(clock.elapsed() < ScriptRenderer::kColdStartMs / 2,
            qPrintable(QString::number(clock.elapsed())));
    }
}

// Site readers hand their pages over from their own threads and wait there.
void tst_SealedPage::waitsOnAReadersThread()
{
    QStringList results(3);
    QList<QThread *> threads;
    for (int i = 0; i < 3; ++i) {
        threads.append(QThread::create([this, i, &results] {
            results[i] = m_renderer.renderedText(u"<html><body><script>document.write('shop"_qs
                    + QString::number(i) + u"' + '@' + 'laden.de');</script></body></html>"_qs,
                kPageUrl, {});
        }));
        threads.last()->start();
    }
    for (QThread *thread : threads)
        QTRY_VERIFY_WITH_TIMEOUT(thread->isFinished(), 20000);
    qDeleteAll(threads);
    for (int i = 0; i < 3; ++i)
        QVERIFY2(results[i].contains(u"shop"_qs + QString::number(i) + u"@laden.de"_qs),
            qPrintable(results[i]));
}

void tst_SealedPage::stopEndsTheWait()
{
    ScriptRenderer renderer;
    renderer.setTimeLimits(10000, 10000);
    QElapsedTimer clock;
    clock.start();
    const QString rendered
        = renderer.renderedText(u"<html><body><script>for (;;) {}</script></body></html>"_qs,
            kPageUrl, [&clock] { return clock.elapsed() > 300; });
    QVERIFY(rendered.isEmpty());
    QVERIFY(clock.elapsed() < 3000);
}

// The few pages kept between renders start every page afresh: nothing one site's scripts left
// behind (a variable, the document, the history) reaches the next site's page.
void tst_SealedPage::keptPagesForgetThePageBefore()
{
    for (int i = 0; i < ScriptRenderer::kPagesAtOnce + 1; ++i)
        m_renderer.renderedText(u"<html><body><script>var addy9 = 'alt' + '@' + 'vorher.de';"
                                "document.write(addy9);</script></body></html>"_qs,
            QUrl(u"https://www.vorher.de/kontakt"_qs), {});
    const QString rendered = m_renderer.renderedText(
        u"<html><body><p id=\"t\"></p><script>document.getElementById('t').innerHTML = "
        "'left: ' + typeof addy9 + ', short history: ' + (history.length < 3) + ', at ' + "
        "location.hostname;</script></body></html>"_qs,
        kPageUrl, {});
    QVERIFY2(rendered.contains(u"left: undefined, short history: true, at "_qs + kPageUrl.host()),
        qPrintable(rendered));
    QVERIFY(!rendered.contains(u"vorher"_qs));
}

void tst_SealedPage::onlyPagesThatMayWrite_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<bool>("mayWrite");
    QTest::newRow("no script") << u"<p>info@shop.de</p>"_qs << false;
    QTest::newRow("tracking only")
        << u"<script>window.dataLayer = window.dataLayer || []; gtag('js', new Date());</script>"_qs
        << false;
    QTest::newRow("remote script") << u"<script src=\"cloak.js\">addy</script>"_qs << false;
    QTest::newRow("structured data")
        << u"<script type=\"application/ld+json\">{\"email\":\"mailto:a\"}</script>"_qs << false;
    QTest::newRow("document.write") << u"<SCRIPT>document.write('x')</SCRIPT>"_qs << true;
    QTest::newRow("atob") << u"<script>el.href = atob('bWFp');</script>"_qs << true;
    QTest::newRow("unclosed") << u"<script>var addy = 1"_qs << true;
    // Page text only read or compared is not written.
    QTest::newRow("text read")
        << u"<script>var t = el.innerHTML; if (el.innerText === '' || x.textContent == t) go();"
           "</script>"_qs
        << false;
    QTest::newRow("text appended") << u"<script>el.innerHTML += '<a>';</script>"_qs << true;
    QTest::newRow("text set") << u"<script>el.textContent='x'</script>"_qs << true;
    const QString emoji = u"<script>window._wpemojiSettings = {\"baseUrl\":\"x\"};"
                          "!function(e){var t=String.fromCharCode;c.fillText(t(55356,56826),0,0)}"
                          "(window);</script>"_qs;
    QTest::newRow("emoji loader") << emoji << false;
    QTest::newRow("emoji loader and a cloak")
        << emoji + u"<script>document.write('x')</script>"_qs << true;
}

void tst_SealedPage::onlyPagesThatMayWrite()
{
    QFETCH(QString, html);
    QFETCH(bool, mayWrite);
    QCOMPARE(mayWriteText(html), mayWrite);
}

// The harvest hands a page with a script-built address to the runner and lists what came back;
// without a runner the address stays hidden.
void tst_SealedPage::harvestReadsWhatScriptsWrote()
{
    const QString page = u"<html><body><script>var u = 'buero'; var d = 'malerei-koch.de';"
                         u"document.write('<a href=\"mailto:' + u + '@' + d + '\">Mail</a>');"
                         u"</script></body></html>"_qs;
    for (const bool runScripts : { true, false }) {
        HarvestRules rules;
        rules.cExtractEmails = true;
        rules.cThoroughSearch = true;
        rules.eDelimiter = u","_qs;
        rules.scriptRunner = runScripts ? &m_renderer : nullptr;
        const QString site = u"http://malerei-koch.de/"_qs;
        EmailHarvester harvester(
            site, rules,
            [&page](const QString &, QString &text) {
                text = page;
                return true;
            },
            [] { return false; }, [](const QString &) {});
        QCOMPARE(
            harvester.harvest(site).emails, runScripts ? u"buero@malerei-koch.de"_qs : QString());
    }
}

void tst_SealedPage::withoutSandboxNothingRuns()
{
    if (geteuid() != 0)
        QSKIP("the sandbox is usable for an ordinary user");
    const QByteArray saved = qgetenv("QTWEBENGINE_DISABLE_SANDBOX");
    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    QVERIFY(!ScriptRenderer::sandboxUsable());
    ScriptRenderer renderer;
    QSignalSpy notices(&renderer, &ScriptRenderer::notice);
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(renderer.renderedText(
                     u"<script>document.write('a@b-shop.de')</script>"_qs, kPageUrl, {}),
            QString());
    }
    QTRY_COMPARE(notices.size(), 1);
    QTest::qWait(50);
    QCOMPARE(notices.size(), 1);
    QCOMPARE(notices.at(0).at(0).toString(),
        u"Page scripts not run: the web engine's sandbox is not available."_qs);
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", saved);
}

void tst_SealedPage::largePageIsReadAsItself_data()
{
    QTest::addColumn<QString>("paragraph");
    QTest::addColumn<int>("count");
    // About 1.25 M characters, 3.3 MB once encoded for a data address.
    QTest::newRow("non-ASCII text")
        << u"<p>Preise ab 12,50 \u20ac \u2013 Gr\u00f6\u00dfen \u00e4\u00f6\u00fc \u2014 "
           u"\u201eQualit\u00e4t\u201c</p>"_qs
        << 25000;
    // Under the limit in base64, over it once its spaces, brackets and quotes are escaped.
    QTest::newRow("markup full of escaped characters")
        << u"<p class=\"a b\"><a href=\"/x?y=1&z=2\">< > \" ' % #</a></p>\n"_qs << 26800;
}

// A page too large for the engine's data addresses (markup of about a million characters, under
// the markup cap, over two mebibytes once encoded) still loads, and what is read is its own
// document, never the one the kept page held before.
void tst_SealedPage::largePageIsReadAsItself()
{
    QFETCH(QString, paragraph);
    QFETCH(int, count);
    const QString before = m_renderer.renderedText(
        u"<html><body><script>document.write('alt' + '@' + 'site-a.de');</script></body></html>"_qs,
        QUrl(u"https://www.site-a.de/kontakt"_qs), {});
    QVERIFY2(before.contains(u"alt@site-a.de"_qs), qPrintable(before.left(500)));
    QString large = u"<html><body><p id=t></p>"_qs;
    for (int i = 0; i < count; ++i)
        large += paragraph;
    large += u"<script>document.getElementById('t').textContent = 'neu' + '@' + "
             u"'site-b.de at ' + location.hostname;</script></body></html>"_qs;
    QVERIFY(large.size() < ScriptRenderer::kMaxMarkup);
    const QString rendered
        = m_renderer.renderedText(large, QUrl(u"https://www.site-b.de/kontakt"_qs), {});
    QVERIFY(!rendered.contains(u"site-a"_qs));
    QVERIFY2(
        rendered.contains(u"neu@site-b.de at www.site-b.de"_qs), qPrintable(rendered.left(300)));
}

void tst_SealedPage::unloadHandlersCannotSpoilTheNextSite_data()
{
    QTest::addColumn<QString>("event");
    QTest::newRow("pagehide") << u"pagehide"_qs;
    QTest::newRow("unload") << u"unload"_qs;
    QTest::newRow("beforeunload") << u"beforeunload"_qs;
}

// A page whose handler loops for ever when it is left costs only its own page: the next site's
// render gets a page that is clean, and finds its address.
void tst_SealedPage::unloadHandlersCannotSpoilTheNextSite()
{
    QFETCH(QString, event);
    ScriptRenderer renderer;
    renderer.setTimeLimits(3000, 3000);
    const QString hostile = u"<html><body><script>addEventListener('"_qs + event
        + u"', function () { for (;;) {} }); window.on"_qs + event
        + u" = function () { for (;;) {} }; document.write('erst' + '@' + 'haken.de');"
          u"</script></body></html>"_qs;
    for (int site = 0; site < 3; ++site) {
        const QString first = renderer.renderedText(hostile, kPageUrl, {});
        QVERIFY2(first.contains(u"erst@haken.de"_qs), qPrintable(first));
        const QString next = renderer.renderedText(
            u"<html><body><script>document.write('danach' + %1 + '@' + 'ordentlich.de');"
            u"</script></body></html>"_qs.arg(site),
            QUrl(u"https://www.ordentlich.de/"_qs), {});
        QVERIFY2(next.contains(u"danach%1@ordentlich.de"_qs.arg(site)), qPrintable(next));
    }
}

void tst_SealedPage::aRendererPastItsMemoryIsEnded_data()
{
    QTest::addColumn<QString>("bomb");
    // The script heap has a limit of its own, which may end the renderer before its memory is
    // found too large.
    QTest::addColumn<bool>("scriptHeap");
    QTest::newRow("document.write")
        << u"var s = 'x'.repeat(1 << 20); for (var i = 0; i < 1200; ++i) document.write(s);"_qs
        << false;
    QTest::newRow("nodes") << u"for (var i = 0; i < 8000000; ++i) "
                              u"document.body.appendChild(document.createElement('p'));"_qs
                           << false;
    QTest::newRow("script heap")
        << u"var keep = []; for (;;) keep.push({a: [1, 2, 3], b: 'x' + keep.length});"_qs << true;
    QTest::newRow("array buffers") << u"var keep = []; for (var i = 0; i < 1200; ++i) "
                                      u"{ var b = new Uint8Array(1 << 20); b.fill(1); "
                                      u"keep.push(b); }"_qs
                                   << false;
}

// A page that swells its renderer (a flood of markup, of nodes, of objects, of buffers) has it
// ended past the memory allowed, long before it could take the machine's; the page gives no
// text and the next one renders.
void tst_SealedPage::aRendererPastItsMemoryIsEnded()
{
    QFETCH(QString, bomb);
    QFETCH(bool, scriptHeap);
    const int givenUpBefore = m_renderer.givenUp();
    const int endedBefore = m_renderer.endedForMemory();
    const QString rendered = m_renderer.renderedText(u"<html><body><script>"_qs + bomb
            + u"document.write('spaet' + '@' + 'bombe.de');</script></body></html>"_qs,
        kPageUrl, {});
    QVERIFY(!rendered.contains(u"spaet@bombe.de"_qs));
    QCOMPARE(m_renderer.givenUp(), givenUpBefore + 1);
    QVERIFY(m_renderer.endedForMemory() == endedBefore + 1
        || (scriptHeap && m_renderer.endedForMemory() == endedBefore));
    const QString next = m_renderer.renderedText(
        u"<html><body><script>document.write('weiter' + '@' + 'bombe.de');</script></body></html>"_qs,
        kPageUrl, {});
    QVERIFY2(next.contains(u"weiter@bombe.de"_qs), qPrintable(next));
}

// No web engine runs while no page needs one: the helper starts with the first page and ends,
// with its engine's processes, once none has been asked for a while.
void tst_SealedPage::helperEndsWhenIdle()
{
    ScriptRenderer renderer;
    renderer.setKeepIdleMs(300);
    QVERIFY(!renderer.helperRunning());
    QVERIFY(renderer.renderedText(u"<p>eins</p>"_qs, kPageUrl, {}).contains(u"eins"_qs));
    const qint64 pid = renderer.helperProcessId();
    QVERIFY(pid > 0);
    QTRY_VERIFY_WITH_TIMEOUT(!renderer.helperRunning(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(u"/proc/%1"_qs.arg(pid)), 10000);
    // The next page starts a new one.
    QVERIFY(renderer.renderedText(u"<p>zwei</p>"_qs, kPageUrl, {}).contains(u"zwei"_qs));
    QVERIFY(renderer.helperRunning());
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    tst_SealedPage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sealedpage.moc"
