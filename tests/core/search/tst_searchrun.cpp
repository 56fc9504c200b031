/*
 * Checks what SearchRun decides before it fetches anything: how a radius is read, and when a start
 * is ignored, refused with a warning or ended for want of a geocoding key. Together the tests fix
 * the order of these steps: a busy session is noticed first, then empty inputs, then the radius is
 * put right, and then the keys are looked at. Each test builds its own session and sets its flags
 * and key list by hand, so no server is needed.
 */
#include "ScriptedPrompter.h"
#include "places/ResultModel.h"
#include "search/SearchRun.h"
#include "search/SearchSession.h"
#include "settings/ServicesConfig.h"
#include "settings/Settings.h"

#include <QSignalSpy>
#include <QTest>

class tst_SearchRun : public QObject
{
    Q_OBJECT

private slots:
    void readsRadius_data();
    void readsRadius();
    void checksInputs_data();
    void checksInputs();
    void ignoresStartWhileBusy_data();
    void ignoresStartWhileBusy();
    void reportsMissingKey_data();
    void reportsMissingKey();
};

void tst_SearchRun::readsRadius_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("radius");
    QTest::newRow("plain") << u"5000"_qs << true << 5000;
    // A minus sign is accepted here; readRadius() checks the form of the number and the range of
    // an int, not whether the distance makes sense.
    QTest::newRow("negative") << u"-5"_qs << true << -5;
    QTest::newRow("plus sign") << u"+7"_qs << true << 7;
    QTest::newRow("surrounding blanks") << u" 12 "_qs << true << 12;
    QTest::newRow("largest") << u"2147483647"_qs << true << 2147483647;
    // Written as a subtraction because 2147483648 does not fit an int, so the literal with a minus
    // before it would have a wider type.
    QTest::newRow("smallest") << u"-2147483648"_qs << true << int(-2147483647 - 1);
    // One more than the largest int: refused, and not wrapped round to a negative number.
    QTest::newRow("beyond 32 bits") << u"2147483648"_qs << false << 0;
    QTest::newRow("letters") << u"abc"_qs << false << 0;
    QTest::newRow("thousands separator") << u"1,000"_qs << false << 0;
    QTest::newRow("decimal point") << u"1.5"_qs << false << 0;
    QTest::newRow("unit") << u"5 km"_qs << false << 0;
    QTest::newRow("sign alone") << u"-"_qs << false << 0;
    QTest::newRow("empty") << QString() << false << 0;
}

void tst_SearchRun::readsRadius()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(int, radius);
    int got = 0;
    QCOMPARE(readRadius(text, got), ok);
    // The value is compared for readable text alone; what a refused text leaves in it is not laid
    // down.
    if (ok)
        QCOMPARE(got, radius);
}

void tst_SearchRun::checksInputs_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("location");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("warning");
    QTest::newRow("no category") << QString() << u"Rome"_qs
                                 << int(SearchRun::Outcome::MissingCategory)
                                 << u"Please provide a category to search!"_qs;
    QTest::newRow("no location") << u"pizza"_qs << QString()
                                 << int(SearchRun::Outcome::MissingLocation)
                                 << u"Please provide a location to search!"_qs;
    // With both inputs empty the category is asked for first, and one warning is shown, not two.
    QTest::newRow("neither") << QString() << QString() << int(SearchRun::Outcome::MissingCategory)
                             << u"Please provide a category to search!"_qs;
}

void tst_SearchRun::checksInputs()
{
    QFETCH(QString, category);
    QFETCH(QString, location);
    QFETCH(int, outcome);
    QFETCH(QString, warning);
    Settings settings;
    ServicesConfig services;
    // A key is present, so that its absence cannot be what ends the start.
    services.geocodingKeys = QStringList { u"KEY"_qs };
    ResultModel results;
    ScriptedPrompter prompter;
    SearchSession session(settings, services, results, prompter);
    session.GeoCodeList = services.geocodingKeys;
    session.flags.ShouldStop = true; // a Stop before this Start
    QSignalSpy status(&session, &SearchSession::statusTextChanged);
    SearchRun run(session);
    bool radiusTouched = false;
    // An unreadable radius is put right through this handler, and the radius here is empty. That
    // it stays uncalled shows that the inputs are checked before the radius.
    run.setRadiusInputHandler([&](const QString &) { radiusTouched = true; });

    QCOMPARE(int(run.start(category, location, u""_qs)), outcome);
    QCOMPARE(prompter.texts, QStringList { warning });
    QCOMPARE(prompter.icons, QList<Prompter::Icon> { Prompter::Icon::Warning });
    QVERIFY(!session.flags.GettingData);
    QVERIFY(!session.flags.RunInProgress);
    // The old Stop is cleared even though this start came to nothing.
    QVERIFY(!session.flags.ShouldStop);
    QVERIFY(!radiusTouched);
    QVERIFY(status.isEmpty());
    // A refused start uses up no key.
    QCOMPARE(session.GeoCodeList, services.geocodingKeys);
}

void tst_SearchRun::ignoresStartWhileBusy_data()
{
    QTest::addColumn<bool>("gettingData");
    QTest::addColumn<bool>("unwinding");
    // GettingData goes off as soon as a run is stopped, while RunInProgress stays on until it has
    // unwound. Either state must keep a new start out.
    QTest::newRow("run in progress") << true << true;
    QTest::newRow("stopped run still unwinding") << false << true;
}

void tst_SearchRun::ignoresStartWhileBusy()
{
    QFETCH(bool, gettingData);
    QFETCH(bool, unwinding);
    Settings settings;
    ServicesConfig services;
    ResultModel results;
    ScriptedPrompter prompter;
    SearchSession session(settings, services, results, prompter);
    session.flags.GettingData = gettingData;
    session.flags.RunInProgress = unwinding;
    // Set for the stopped run. A start that cleared it would take back the Stop of a run that has
    // not yet unwound.
    session.flags.ShouldStop = !gettingData;
    QSignalSpy status(&session, &SearchSession::statusTextChanged);
    SearchRun run(session);
    // The inputs are empty on purpose: if they were checked before the busy state, a warning would
    // appear.
    QCOMPARE(run.start(QString(), QString(), QString()), SearchRun::Outcome::Ignored);
    QVERIFY(prompter.texts.isEmpty());
    QVERIFY(status.isEmpty());
    QCOMPARE(session.flags.ShouldStop, !gettingData); // untouched
}

// No key ever configured is worth a word; keys used up for quota end the run as completed.
void tst_SearchRun::reportsMissingKey_data()
{
    QTest::addColumn<QStringList>("configured");
    QTest::addColumn<QString>("text");
    QTest::newRow("never configured")
        << QStringList {} << u"No geocoding key is configured: add one to services.ini."_qs;
    QTest::newRow("all removed for quota") << QStringList { u"K1"_qs } << u"Process Completed!"_qs;
}

void tst_SearchRun::reportsMissingKey()
{
    QFETCH(QStringList, configured);
    QFETCH(QString, text);
    Settings settings;
    ServicesConfig services;
    services.geocodingKeys = configured;
    ResultModel results;
    ScriptedPrompter prompter;
    SearchSession session(settings, services, results, prompter);
    // Empties the list that the session draws its keys from, while the configured keys stay in the
    // services. The two rows differ in those configured keys alone, and that decides the text.
    session.GeoCodeList.clear();
    QSignalSpy status(&session, &SearchSession::statusTextChanged);
    QString radiusInput = u"untouched"_qs;
    SearchRun run(session);
    run.setRadiusInputHandler([&](const QString &t) { radiusInput = t; });

    // "5 km" is not a whole number, so the input is set to "0" and the start goes on. The answer
    // is Ran although nothing could be fetched.
    QCOMPARE(run.start(u"pizza"_qs, u"Rome"_qs, u"5 km"_qs), SearchRun::Outcome::Ran);
    QCOMPARE(radiusInput, u"0"_qs);
    // One text on panel 0 and nothing else, so the end is not announced a second time.
    QCOMPARE(status.size(), 1);
    QCOMPARE(status.at(0).at(0).toInt(), 0);
    QCOMPARE(status.at(0).at(1).toString(), text);
    QVERIFY(!session.flags.GettingData);
    QVERIFY(!session.flags.RunInProgress);
    QVERIFY(prompter.texts.isEmpty());
}

QTEST_GUILESS_MAIN(tst_SearchRun)
#include "tst_searchrun.moc"
