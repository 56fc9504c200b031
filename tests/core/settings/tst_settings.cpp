/*
 * Saves and loads Settings through files in a temporary folder, and checks the bytes and
 * permissions on disk as well as the values that come back. SaveSettings and LoadSettings both
 * take a PasswordProtector, whose key lies in a second file: saving a password makes that file
 * when needed, while loading never does. init empties the folder, so each test starts with neither
 * file. Where a test must show that loading resets what the file does not mention, it loads into
 * the result of everyValueChanged instead of a fresh Settings.
 */
#include "settings/PasswordProtector.h"
#include "settings/Settings.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// Truncates, so nothing of a longer older file is left behind the new bytes. A failed check in
// here marks the test as failed but returns only from this helper.
void writeAll(const QString &fileName, const QByteArray &bytes)
{
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The mask drops the file type and keeps the permission bits, including set-user-id, set-group-id
// and sticky, so a plain 0600 means none of those is set. When stat fails the result is -1, which
// equals no mode.
int mode(const QString &fileName)
{
    struct stat info
    {
    };
    return stat(QFile::encodeName(fileName).constData(), &info) == 0 ? int(info.st_mode & 07777)
                                                                     : -1;
}

// Makes one entry as the settings file has it: entry("eHost", "h") gives
// "<%%eHost%%>h<%%/eHost%%>" and CR LF. The value goes in as it is, so tests can pass line breaks,
// NUL or invalid UTF-8.
QByteArray entry(const char *key, const QByteArray &value)
{
    return "<%%" + QByteArray(key) + "%%>" + value + "<%%/" + QByteArray(key) + "%%>\r\n";
}

// Gives values that differ from the defaults, so that a setting lost on saving or not reset on
// loading shows up in a comparison. cRememberSearch stays on: with it off, the three edt values
// would not be saved and the round trip could not come out equal.
Settings everyValueChanged()
{
    Settings s;
    s.rNoProxy = false;
    s.rUseProxy = true;
    s.rAuthentification = true;
    s.eHost = u"proxy.example.org"_qs;
    s.ePort = u"3128"_qs;
    s.eUserName = u"J\u00fcrgen"_qs;
    // Contains the file's own tag marks and letters outside ASCII, so it would stand out in the
    // file, or upset the reading of it, if it were written in clear.
    s.ePassword = u"p\u00e4ss <%%w\u00f6rd%%>"_qs;
    s.rRandomProxy = true;
    // The empty entry in the middle has to survive the round trip as an empty line.
    s.eRandomProxies = { u"10.0.0.1:8080"_qs, u""_qs, u"10.0.0.2:3128"_qs };
    s.eExportFields = u"Category,Business Name,Email"_qs;
    s.eRandom = u"0"_qs;
    s.cExtractEmails = true;
    s.eDelimiter = u";"_qs;
    s.cGuardFormulas = false;
    s.cThoroughSearch = false;
    s.eSitesAtOnce = 9;
    s.cRunScripts = false;
    s.memListCategories = u"dentists\nbakery ;|"_qs;
    s.memListLocations = u"K\u00f6ln\nBonn"_qs;
    s.cCheckMail = false;
    s.eListRadius = u"2500"_qs;
    s.edtCategory = u"pizza ;|"_qs;
    s.edtLocation = u"K\u00f6ln"_qs;
    s.edtRadius = u"750"_qs;
    return s;
}

} // namespace

// Each test makes its own PasswordProtector, and a second one on the same key file stands for a
// later start of the program. The folder is shared by all tests and only its contents change.
class tst_Settings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void defaultsWithoutFile();
    void defaultSaveIsExact();
    void roundTripOfEveryValue();
    void aSearchNotRememberedLeavesNothing();
    void proxyListSpansLines();
    void loading_data();
    void loading();
    void flagsReadInTheUsersNumberFormat();
    void byteOrderMarks_data();
    void byteOrderMarks();
    void clearPasswordIsProtectedByTheNextSave();
    void wrongKeyTakesValueAsClearText();
    void failedSaveLeavesOldFileWhole();
    void badInputNeverCrashes_data();
    void badInputNeverCrashes();
    void hugeOrMisplacedFiles();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QString settingsFile() const { return path(u"settings.dat"_qs); }
    QString keyFile() const { return path(u"settings.key"_qs); }

    QTemporaryDir m_dir;
};

void tst_Settings::init()
{
    QVERIFY(m_dir.isValid());
    // Removes the folder itself with all that is in it, then makes it again under the same path.
    // This also clears away the folder that hugeOrMisplacedFiles puts in place of the settings
    // file.
    QDir(m_dir.path()).removeRecursively();
    QVERIFY(QDir().mkpath(m_dir.path()));
}

void tst_Settings::defaultsWithoutFile()
{
    Settings s = everyValueChanged();
    s.eExportFields = u"Email"_qs;
    PasswordProtector protector(keyFile());
    // A missing file is no error: loading succeeds, sets the defaults and creates neither the
    // settings file nor a key.
    QVERIFY(LoadSettings(s, settingsFile(), protector));
    Settings expected;
    expected.eExportFields = u"Email"_qs; // loading never resets it
    QCOMPARE(s, expected);
    QVERIFY(!QFile::exists(settingsFile()));
    QVERIFY(!QFile::exists(keyFile()));
}

void tst_Settings::defaultSaveIsExact()
{
    PasswordProtector protector(keyFile());
    QString error;
    QVERIFY2(SaveSettings(Settings {}, settingsFile(), protector, &error), qPrintable(error));
    // A flag is written as -1 for on and 0 for off, and the entries come in a fixed order. A new
    // setting, a changed default or another order has to be entered here too.
    const QByteArray expected = "<%%rUseProxy%%>0<%%/rUseProxy%%>\r\n"
                                "<%%rNoProxy%%>-1<%%/rNoProxy%%>\r\n"
                                "<%%rAuthentification%%>0<%%/rAuthentification%%>\r\n"
                                "<%%eHost%%><%%/eHost%%>\r\n"
                                "<%%ePort%%>80<%%/ePort%%>\r\n"
                                "<%%eUserName%%><%%/eUserName%%>\r\n"
                                "<%%ePassword%%><%%/ePassword%%>\r\n"
                                "<%%eExportFields%%><%%/eExportFields%%>\r\n"
                                "<%%eRandom%%>3<%%/eRandom%%>\r\n"
                                "<%%rRandomProxy%%>0<%%/rRandomProxy%%>\r\n"
                                "<%%eRandomProxies%%><%%/eRandomProxies%%>\r\n"
                                "<%%cExtractEmails%%>0<%%/cExtractEmails%%>\r\n"
                                "<%%eDelimiter%%>,<%%/eDelimiter%%>\r\n"
                                "<%%cGuardFormulas%%>-1<%%/cGuardFormulas%%>\r\n"
                                "<%%cKeepJournal%%>-1<%%/cKeepJournal%%>\r\n"
                                "<%%cSkipKnown%%>0<%%/cSkipKnown%%>\r\n"
                                "<%%cThoroughSearch%%>-1<%%/cThoroughSearch%%>\r\n"
                                "<%%eSitesAtOnce%%>4<%%/eSitesAtOnce%%>\r\n"
                                "<%%cRunScripts%%>-1<%%/cRunScripts%%>\r\n"
                                "<%%cCheckMail%%>-1<%%/cCheckMail%%>\r\n"
                                "<%%memListCategories%%><%%/memListCategories%%>\r\n"
                                "<%%memListLocations%%><%%/memListLocations%%>\r\n"
                                "<%%eListRadius%%>0<%%/eListRadius%%>\r\n"
                                "<%%edtCategory%%><%%/edtCategory%%>\r\n"
                                "<%%edtLocation%%><%%/edtLocation%%>\r\n"
                                "<%%edtRadius%%>0<%%/edtRadius%%>\r\n"
                                "<%%cRememberSearch%%>-1<%%/cRememberSearch%%>\r\n";
    QCOMPARE(fileBytes(settingsFile()), expected);
    QCOMPARE(mode(settingsFile()), 0600);
    QVERIFY(!QFile::exists(keyFile())); // an empty password needs no key

    Settings loaded = everyValueChanged();
    // Loading does not reset this one to its default, so it is emptied by hand before the
    // comparison with a fresh Settings.
    loaded.eExportFields.clear();
    QVERIFY(LoadSettings(loaded, settingsFile(), protector));
    QCOMPARE(loaded, Settings {});
}

void tst_Settings::roundTripOfEveryValue()
{
    // An older, world-readable file is replaced by one only the user can read.
    writeAll(settingsFile(), "old");
    QVERIFY(QFile::setPermissions(
        settingsFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
    const Settings saved = everyValueChanged();
    {
        // The block ends the life of this protector before the file is read again, so nothing it
        // holds in memory can help the load below.
        PasswordProtector protector(keyFile());
        QString error;
        QVERIFY2(SaveSettings(saved, settingsFile(), protector, &error), qPrintable(error));
    }
    const QByteArray bytes = fileBytes(settingsFile());
    // Text is stored as UTF-8, in which ü is the two bytes C3 BC.
    QVERIFY(bytes.contains("<%%eUserName%%>J\xc3\xbcrgen<%%/eUserName%%>\r\n"));
    QVERIFY(!bytes.contains(saved.ePassword.toUtf8()));
    // Looks for a part of the password as well, since the whole would also be missing if it were
    // only split or escaped.
    QVERIFY(!bytes.contains("w\xc3\xb6rd"));
    for (const QString &name : { settingsFile(), keyFile() })
        QCOMPARE(mode(name), 0600);

    Settings loaded;
    PasswordProtector protector(keyFile()); // a new run reads the key from its file
    QVERIFY(LoadSettings(loaded, settingsFile(), protector));
    QCOMPARE(loaded, saved);
}

void tst_Settings::proxyListSpansLines()
{
    Settings s;
    s.eRandomProxies = { u"10.0.0.1:8080"_qs, u"10.0.0.2:3128"_qs };
    PasswordProtector protector(keyFile());
    QVERIFY(SaveSettings(s, settingsFile(), protector));
    // Each proxy ends with CR LF, the last one too, so the closing tag starts a line of its own.
    // The neighbouring tags are part of the comparison to show that nothing else comes between the
    // entries.
    QVERIFY(fileBytes(settingsFile())
                .contains("\r\n<%%eRandomProxies%%>10.0.0.1:8080\r\n10.0.0.2:3128\r\n"
                          "<%%/eRandomProxies%%>\r\n<%%cExtractEmails%%>"));
    Settings loaded;
    QVERIFY(LoadSettings(loaded, settingsFile(), protector));
    QCOMPARE(loaded.eRandomProxies, s.eRandomProxies);

    // Lines end in CR, LF or both; a final break adds no line, an empty middle line stays.
    setRandomProxiesFromText(s, u"a\rb\n\nc\r\n"_qs);
    QCOMPARE(s.eRandomProxies, (QStringList { u"a"_qs, u"b"_qs, u""_qs, u"c"_qs }));
    // An empty text means no proxies, not a list with one empty proxy.
    setRandomProxiesFromText(s, u""_qs);
    QVERIFY(s.eRandomProxies.isEmpty());
}

void tst_Settings::loading_data()
{
    QTest::addColumn<QByteArray>("file");
    // What LoadSettings returns. False does not mean that nothing was loaded: reading stops at the
    // flag it cannot read, the values read before it stay and the later ones keep their defaults.
    // Before and after refer to the reader's own order of keys, not to their order in the file.
    QTest::addColumn<bool>("complete");
    QTest::addColumn<QStringList>(
        "expected"); // "key=value" of the settings that differ from the defaults

    // rNoProxy is read first and keeps its 0. "yes" is neither True nor False nor a number, so
    // eHost, cExtractEmails and eDelimiter are not reached although their entries are good.
    QTest::newRow("a flag reading yes ends the load") << entry("rNoProxy", "0")
            + entry("rUseProxy", "yes") + entry("eHost", "h") + entry("cExtractEmails", "-1")
            + entry("eDelimiter", ";") << false << QStringList { u"rNoProxy=0"_qs };
    // Any number other than zero turns a flag on, so 2.5 does.
    QTest::newRow("True and 1 in any case")
        << entry("rUseProxy", "True") + entry("rAuthentification", "1") + entry("rNoProxy", "fALSE")
            + entry("rRandomProxy", "2.5") + entry("cExtractEmails", "tRUE")
        << true
        << QStringList { u"rNoProxy=0"_qs, u"rUseProxy=1"_qs, u"rAuthentification=1"_qs,
               u"rRandomProxy=1"_qs, u"cExtractEmails=1"_qs };
    // Blanks around a number are ignored and a signed zero is still zero. rUseProxy comes out off,
    // which is its default, so it is not among the expected differences.
    QTest::newRow("numbers with blanks and signs")
        << entry("rUseProxy", " -0 ") + entry("rNoProxy", "+0.0") + entry("rRandomProxy", "1e3")
        << true << QStringList { u"rNoProxy=0"_qs, u"rRandomProxy=1"_qs };
    // An empty flag is unreadable, not off. eHost is read before rRandomProxy and so keeps its
    // value.
    QTest::newRow("an empty flag ends the load") << entry("eHost", "h") + entry("rRandomProxy", "")
                                                 << false << QStringList { u"eHost=h"_qs };
    // The key's name alone makes the flag count as present, and without tags there is no value to
    // read. As rAuthentification comes before eHost, the host is lost here.
    QTest::newRow("a flag named without its tags ends the load")
        << "rAuthentification\r\n" + entry("eHost", "h") << false << QStringList {};
    QTest::newRow("not a number in any format")
        << entry("rUseProxy", "1,000") + entry("eHost", "h") << false << QStringList {};
    QTest::newRow("infinity is no number") << entry("rUseProxy", "inf") << false << QStringList {};
    // Whether a key is present is decided by its exact spelling anywhere in the text, but its tags
    // are then found in any case. The second line supplies the exact spelling; the next row leaves
    // it out and the default stays.
    QTest::newRow("capital tags are found when the bare key is there") << QByteArray(
        "<%%EHOST%%>h<%%/EHOST%%>\r\neHost\r\n") << true << QStringList { u"eHost=h"_qs };
    QTest::newRow("capital tags alone are not")
        << QByteArray("<%%EHOST%%>h<%%/EHOST%%>\r\n") << true << QStringList {};
    // "eRandom" is the beginning of "eRandomProxies", so the key counts as present. Its own tags
    // are not found, and the result is an empty value in place of the default 3.
    QTest::newRow("eRandom counts as present inside eRandomProxies")
        << entry("eRandomProxies", "1.2.3.4:80\r\n") << true
        << QStringList { u"eRandom="_qs, u"eRandomProxies=1.2.3.4:80"_qs };
    // An entry with nothing in it is a value too: ePort becomes empty and does not fall back to
    // 80. eRandom takes any text, as no number is asked for when loading.
    QTest::newRow("values are not trimmed or unescaped")
        << entry("eHost", " a&amp;b ") + entry("eRandom", "x") + entry("ePort", "") << true
        << QStringList { u"eHost= a&amp;b "_qs, u"eRandom=x"_qs, u"ePort="_qs };
    // A lone LF and a lone CR both become CR LF in eExportFields. In the proxy list they separate
    // the entries, and the CR at the end adds no third one.
    QTest::newRow("line breaks become CR LF")
        << entry("eExportFields", "a\nb\rc") + entry("eRandomProxies", "p1\np2\r") << true
        << QStringList { u"eExportFields=a\r\nb\r\nc"_qs, u"eRandom="_qs,
               u"eRandomProxies=p1|p2"_qs };
    QTest::newRow("order in the file does not matter")
        << entry("eDelimiter", "|") + entry("ePort", "8080") + entry("rNoProxy", "0") << true
        << QStringList { u"eDelimiter=|"_qs, u"ePort=8080"_qs, u"rNoProxy=0"_qs };
    QTest::newRow("first tag of a key wins") << entry("eHost", "first") + entry("eHost", "second")
                                             << true << QStringList { u"eHost=first"_qs };
    // A delimiter of nothing but white space is refused and the comma stays, as it does when the
    // closing tag is missing. Blanks around another character are kept, so " ; " is taken as three
    // characters.
    QTest::newRow("delimiter of a blank") << entry("eDelimiter", " ") << true << QStringList {};
    QTest::newRow("delimiter of a tab") << entry("eDelimiter", "\t") << true << QStringList {};
    QTest::newRow("delimiter of line breaks")
        << entry("eDelimiter", "\r\n") << true << QStringList {};
    QTest::newRow("delimiter kept as written")
        << entry("eDelimiter", " ; ") << true << QStringList { u"eDelimiter= ; "_qs };
    QTest::newRow("delimiter without closing tag")
        << QByteArray("<%%eDelimiter%%>;") << true << QStringList {};
    QTest::newRow("empty file") << QByteArray() << true << QStringList {};
    QTest::newRow("formula guard read like the other flags")
        << entry("cGuardFormulas", "False") + entry("eDelimiter", "|") << true
        << QStringList { u"cGuardFormulas=0"_qs, u"eDelimiter=|"_qs };
    // The same fault as with rAuthentification above, but this key is read after eHost, so the
    // host is kept.
    QTest::newRow("formula guard named without its tags ends the load")
        << "cGuardFormulas\r\n" + entry("eHost", "h") << false << QStringList { u"eHost=h"_qs };
    // Both flags and texts of the older keys come through, although the guard's entry stands first
    // in the file. The delimiter may be longer than one character.
    QTest::newRow("an unreadable formula guard costs none of the older keys")
        << entry("cGuardFormulas", "maybe") + entry("eDelimiter", "||") + entry("rUseProxy", "1")
        << false << QStringList { u"rUseProxy=1"_qs, u"eDelimiter=||"_qs };
    // A file written before the thorough search existed turns it on.
    QTest::newRow("thorough search off, read after the journal's keys")
        << entry("cThoroughSearch", "0") + entry("cSkipKnown", "0") << true
        << QStringList { u"cThoroughSearch=0"_qs };
    // cSkipKnown is read before cThoroughSearch, so its -1 has already turned it on when the load
    // ends.
    QTest::newRow("an unreadable thorough search costs none of the older keys")
        << entry("cThoroughSearch", "no") + entry("cSkipKnown", "-1") << false
        << QStringList { u"cSkipKnown=1"_qs };
    // Anything but a whole number from 1 to 16 leaves the default of 4.
    QTest::newRow("sites at once")
        << entry("eSitesAtOnce", "16") << true << QStringList { u"eSitesAtOnce=16"_qs };
    QTest::newRow("sites at once out of range")
        << entry("eSitesAtOnce", "17") << true << QStringList {};
    QTest::newRow("sites at once not a number")
        << entry("eSitesAtOnce", "four") << true << QStringList {};
    QTest::newRow("sites at once zero") << entry("eSitesAtOnce", "0") << true << QStringList {};
    QTest::newRow("page scripts off, read after sites at once")
        << entry("eSitesAtOnce", "2") + entry("cRunScripts", "0") << true
        << QStringList { u"eSitesAtOnce=2"_qs, u"cRunScripts=0"_qs };
    // The number is read before the flag. Unlike a flag, a number that cannot be used does not end
    // the load, as the rows above show.
    QTest::newRow("unreadable page scripts flag keeps the sites at once")
        << entry("eSitesAtOnce", "3") + entry("cRunScripts", "perhaps") << false
        << QStringList { u"eSitesAtOnce=3"_qs };
    // The search list's lines, whatever line breaks the file was given.
    QTest::newRow("search lists line by line")
        << entry("memListCategories", "dentists\nbakery ;|\r\n") + entry("memListLocations", "Bonn")
            + entry("eListRadius", "")
        << true
        << QStringList { u"memListCategories=dentists\nbakery ;|"_qs, u"memListLocations=Bonn"_qs,
               u"eListRadius="_qs };
    // Unlike eRandom, these keys count only when their own tags are there. Named inside a value
    // they change nothing, and eListRadius keeps its default 0 instead of becoming empty.
    QTest::newRow("search list tags named in a value")
        << entry("eHost", "memListLocations eListRadius") << true
        << QStringList { u"eHost=memListLocations eListRadius"_qs };
    // The mail check is read last: an unreadable one costs nothing read before it.
    QTest::newRow("mail check off")
        << entry("cCheckMail", "0") + entry("eSitesAtOnce", "2") << true
        << QStringList { u"cCheckMail=0"_qs, u"eSitesAtOnce=2"_qs };
    QTest::newRow("an unreadable mail check costs none of the older keys")
        << entry("cCheckMail", "sometimes") + entry("eSitesAtOnce", "2") << false
        << QStringList { u"eSitesAtOnce=2"_qs };
}

// Loads into settings that are already changed, so each key missing from the file must come back
// as its default. The wanted result starts from the defaults and takes over only the differences
// that the row names.
void tst_Settings::loading()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, complete);
    QFETCH(QStringList, expected);

    writeAll(settingsFile(), file);
    Settings s = everyValueChanged();
    s.eExportFields.clear();
    PasswordProtector protector(keyFile());
    QString error;
    QCOMPARE(LoadSettings(s, settingsFile(), protector, &error), complete);
    // The error text is filled exactly when the load is incomplete.
    QCOMPARE(error.isEmpty(), complete);

    Settings want;
    // A key without a branch below fails the test, so a row that names a new setting needs a
    // branch for it first.
    for (const QString &assignment : expected) {
        const QString key = assignment.section(u'=', 0, 0);
        // Takes all that follows the first "=", so a value may contain that character itself.
        // "eHost= a&amp;b " gives the value with both its blanks.
        const QString value = assignment.section(u'=', 1);
        const bool on = value == u"1";
        if (key == u"rNoProxy")
            want.rNoProxy = on;
        else if (key == u"rUseProxy")
            want.rUseProxy = on;
        else if (key == u"rAuthentification")
            want.rAuthentification = on;
        else if (key == u"rRandomProxy")
            want.rRandomProxy = on;
        else if (key == u"cExtractEmails")
            want.cExtractEmails = on;
        else if (key == u"cGuardFormulas")
            want.cGuardFormulas = on;
        else if (key == u"cThoroughSearch")
            want.cThoroughSearch = on;
        else if (key == u"cSkipKnown")
            want.cSkipKnown = on;
        else if (key == u"cCheckMail")
            want.cCheckMail = on;
        else if (key == u"eSitesAtOnce")
            want.eSitesAtOnce = value.toInt();
        else if (key == u"cRunScripts")
            want.cRunScripts = on;
        else if (key == u"eHost")
            want.eHost = value;
        else if (key == u"ePort")
            want.ePort = value;
        else if (key == u"eRandom")
            want.eRandom = value;
        else if (key == u"eExportFields")
            want.eExportFields = value;
        else if (key == u"eDelimiter")
            want.eDelimiter = value;
        else if (key == u"eRandomProxies")
            want.eRandomProxies = value.split(u'|');
        else if (key == u"memListCategories")
            want.memListCategories = value;
        else if (key == u"memListLocations")
            want.memListLocations = value;
        else if (key == u"eListRadius")
            want.eListRadius = value;
        else
            QFAIL(qPrintable(key));
    }
    QCOMPARE(s, want);
}

void tst_Settings::flagsReadInTheUsersNumberFormat()
{
    writeAll(settingsFile(), entry("rNoProxy", "0,0") + entry("rUseProxy", "0,5"));
    PasswordProtector protector(keyFile());
    Settings s;
    // With a comma as the decimal sign, "0,0" is zero and turns its flag off, while "0,5" is not
    // zero and turns its flag on. Both end up opposite to their defaults.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const bool german = LoadSettings(s, settingsFile(), protector);
    // The default locale holds for the whole process. It is put back before the first check,
    // because a failing check leaves the function at once and later tests would run with German
    // numbers.
    QLocale::setDefault(QLocale::c());
    QVERIFY(german);
    QVERIFY(!s.rNoProxy);
    QVERIFY(s.rUseProxy);
    QVERIFY(!LoadSettings(s, settingsFile(), protector)); // "0,0" is no number in the C locale
}

void tst_Settings::byteOrderMarks_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // The three characters after "Z" and the word take two, three and four bytes in UTF-8, and the
    // last is a surrogate pair in UTF-16, so an encoding taken for another one would show.
    const QString text = u"<%%eHost%%>Z\u00fcrich \u20ac \U0001F600<%%/eHost%%>\r\n"
                         u"<%%eRandomProxies%%>a\nb\n<%%/eRandomProxies%%>"_qs;
    QTest::newRow("UTF-8 mark") << QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    // The encoder writes no mark of its own unless told to, so it is put in front by hand.
    QTest::newRow("UTF-16 LE mark")
        << QByteArray("\xFF\xFE") + QStringEncoder(QStringEncoder::Utf16LE)(text);
    QTest::newRow("UTF-16 BE mark")
        << QByteArray("\xFE\xFF") + QStringEncoder(QStringEncoder::Utf16BE)(text);
    // Works only where the locale's encoding has all these characters, as UTF-8 does.
    QTest::newRow("no mark, the locale's encoding")
        << QByteArray(QStringEncoder(QStringEncoder::System)(text));
}

void tst_Settings::byteOrderMarks()
{
    QFETCH(QByteArray, bytes);
    writeAll(settingsFile(), bytes);
    Settings s;
    PasswordProtector protector(keyFile());
    QVERIFY(LoadSettings(s, settingsFile(), protector));
    QCOMPARE(s.eHost, u"Z\u00fcrich \u20ac \U0001F600"_qs);
    QCOMPARE(s.eRandomProxies, (QStringList { u"a"_qs, u"b"_qs }));
}

void tst_Settings::clearPasswordIsProtectedByTheNextSave()
{
    writeAll(settingsFile(), entry("ePassword", "s3cret!") + entry("eHost", "h"));
    PasswordProtector protector(keyFile());
    Settings s;
    QVERIFY(LoadSettings(s, settingsFile(), protector));
    // A value that is not in the protected form is taken as the password itself, so one typed into
    // the file by hand works.
    QCOMPARE(s.ePassword, u"s3cret!"_qs);

    QVERIFY(SaveSettings(s, settingsFile(), protector));
    const QByteArray bytes = fileBytes(settingsFile());
    QVERIFY(!bytes.contains("s3cret"));
    // 15 is the length of the opening tag "<%%ePassword%%>", so the text begins with the stored
    // value.
    const QByteArray stored = bytes.mid(bytes.indexOf("<%%ePassword%%>") + 15);
    // Decoding is strict: one character outside Base64 makes it fail instead of being passed over.
    const auto blob = QByteArray::fromBase64Encoding(
        stored.left(stored.indexOf("<%%/")), QByteArray::AbortOnBase64DecodingErrors);
    QVERIFY(blob);
    // The seven characters of "s3cret!" take 14 bytes, which gives 12 + 14 + 16 = 42.
    QCOMPARE(blob.decoded.size(), 12 + 2 * 7 + 16); // nonce, UTF-16 text, tag

    // The same password is never written the same way twice.
    QString first, second;
    // Only the protected texts are compared here; that such a text can be read back is checked by
    // the load below.
    QVERIFY(protector.protect(s.ePassword, &first));
    QVERIFY(protector.protect(s.ePassword, &second));
    QVERIFY(first != second);

    Settings again;
    QVERIFY(LoadSettings(again, settingsFile(), protector));
    QCOMPARE(again.ePassword, u"s3cret!"_qs);
}

// Loading does not fail when the key does not fit. The Base64 text from the file then becomes the
// password, as it cannot be told from one that was typed in.
void tst_Settings::wrongKeyTakesValueAsClearText()
{
    Settings s;
    s.ePassword = u"hunter2"_qs;
    QVERIFY(SaveSettings(s, settingsFile(), PasswordProtector(keyFile())));
    const QByteArray bytes = fileBytes(settingsFile());
    const QString stored = QString::fromLatin1(bytes.mid(bytes.indexOf("<%%ePassword%%>") + 15))
                               .section(u"<%%/"_qs, 0, 0);

    // A key of the right length with other bytes, one that is too short and an empty file all have
    // the same effect. Each load gets a new protector, which has to read the key file as it is
    // now.
    for (const QByteArray &otherKey : { QByteArray(32, 'k'), QByteArray(5, 'k'), QByteArray() }) {
        writeAll(keyFile(), otherKey);
        Settings loaded;
        QVERIFY(LoadSettings(loaded, settingsFile(), PasswordProtector(keyFile())));
        QCOMPARE(loaded.ePassword, stored);
    }
    QFile::remove(keyFile());
    Settings loaded;
    QVERIFY(LoadSettings(loaded, settingsFile(), PasswordProtector(keyFile())));
    QCOMPARE(loaded.ePassword, stored);
    QVERIFY(!QFile::exists(keyFile())); // reading never makes a key

    // A damaged key file is replaced by the next save.
    writeAll(keyFile(), "short");
    QVERIFY(SaveSettings(s, settingsFile(), PasswordProtector(keyFile())));
    // The five bytes of "short" are no usable key, so a full one of 32 bytes takes their place,
    // and the password saved with it can be read back.
    QCOMPARE(fileBytes(keyFile()).size(), 32);
    QVERIFY(LoadSettings(loaded, settingsFile(), PasswordProtector(keyFile())));
    QCOMPARE(loaded.ePassword, u"hunter2"_qs);
}

void tst_Settings::failedSaveLeavesOldFileWhole()
{
    PasswordProtector protector(keyFile());
    QVERIFY(SaveSettings(Settings {}, settingsFile(), protector));
    const QByteArray before = fileBytes(settingsFile());

    // A file-size limit makes the write fail even for root, who ignores permissions.
    Settings big;
    big.eExportFields = QString(64 * 1024, u'x');
    rlimit old {};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &old) == 0);
    // Going over the limit raises SIGXFSZ, which would end the whole test program. With the signal
    // ignored, the write just fails and SaveSettings can report it.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered, because the hard one could not be raised again without
    // privileges. The 64 KiB of export fields are far more than these 4096 bytes.
    small.rlim_cur = 4096;
    QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
    QString error;
    const bool saved = SaveSettings(big, settingsFile(), protector, &error);
    // Limit and signal handler are put back before any check, since a failing check would leave
    // them in force for the tests that follow.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(!saved);
    QVERIFY2(error.contains(settingsFile()), qPrintable(error));
    QCOMPARE(fileBytes(settingsFile()), before);
    // Hidden files are listed too, so a temporary file left next to the settings would be found.
    // There is no key file because neither save had a password.
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden),
        (QStringList { u"settings.dat"_qs }));

    // A folder that is not there: the error names the file and says why.
    const QString missing = path(u"no/such/folder/settings.dat"_qs);
    QVERIFY(!SaveSettings(Settings {}, missing, protector, &error));
    QVERIFY2(error.startsWith(u"Cannot create file \"%1\". "_qs.arg(missing)), qPrintable(error));
    // The fixed words around the file name are 23 characters long, so more than 24 leaves room for
    // a reason of at least two characters.
    QVERIFY(error.size() > missing.size() + 24);

    // With a password, the key cannot be made there either: nothing is written in clear.
    Settings withPassword;
    withPassword.ePassword = u"pw"_qs;
    // The key file's folder is missing as well, so there is nowhere to keep a new key, and the
    // save must fail rather than leave the password readable.
    QVERIFY(!SaveSettings(
        withPassword, missing, PasswordProtector(path(u"no/such/folder/k"_qs)), &error));
    QVERIFY(!QFile::exists(missing));
}

void tst_Settings::badInputNeverCrashes_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("complete");
    // The value eHost should have after the load; empty is its default.
    QTest::addColumn<QString>("host");

    QByteArray garbage(64 * 1024, '\0');
    // A fixed seed gives the same bytes in each run, so a failure can be repeated.
    QRandomGenerator random(20261214);
    for (char &b : garbage)
        b = char(random.bounded(256));
    QTest::newRow("binary garbage") << garbage << true << QString();
    QTest::newRow("garbage around an entry")
        << garbage.left(999) + "\n" + entry("eHost", "h") + garbage.right(999) << true << u"h"_qs;
    // A text value without its closing tag is not taken and the load goes on to its end. In the
    // next row a flag is cut off the same way, and there the load ends.
    QTest::newRow("cut off inside a tag")
        << entry("rNoProxy", "0") + "<%%eHost%%>abc<%%/eHo" << true << QString();
    QTest::newRow("cut off inside a flag tag")
        << entry("eHost", "h") + "<%%cExtractEmails%%>-1<%%/cExtract" << false << u"h"_qs;
    // The length is given because the bytes contain NUL, at which a plain C string would end.
    // After the two bytes of the mark come five more, which is two and a half UTF-16 units.
    QTest::newRow("odd UTF-16 length") << QByteArray("\xFF\xFE<\0%\0%", 7) << true << QString();
    QTest::newRow("unpaired UTF-16 surrogate")
        << QByteArray("\xFE\xFF\xD8\x00") + QStringEncoder(QStringEncoder::Utf16BE)(u"eHost"_qs)
        << true << QString();
    // FF is never valid in UTF-8, and C3 lacks the byte that must follow it. Each becomes one
    // replacement character, while the bracket and the letter after them are kept.
    QTest::newRow("invalid UTF-8 in a value")
        << entry("eHost", "a\xff\xc3(b") << true << u"a\ufffd\ufffd(b"_qs;
    // The length of 3 keeps the NUL and the "b" behind it, and both have to arrive in the host.
    QTest::newRow("NUL characters")
        << entry("eHost", QByteArray("a\0b", 3)) << true << (u"a"_qs + QChar(0) + u"b"_qs);
}

void tst_Settings::badInputNeverCrashes()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, complete);
    QFETCH(QString, host);
    writeAll(settingsFile(), file);
    file.clear();
    Settings s;
    PasswordProtector protector(keyFile());
    QCOMPARE(LoadSettings(s, settingsFile(), protector), complete);
    QCOMPARE(s.eHost, host);
}

void tst_Settings::hugeOrMisplacedFiles()
{
    PasswordProtector protector(keyFile());
    Settings s;
    {
        // A value of 50 million characters is read whole, and the entry behind it is still found.
        const qsizetype size = 50 * 1000 * 1000;
        writeAll(settingsFile(), entry("eHost", QByteArray(size, 'x')) + entry("eRandom", "7"));
        QVERIFY(LoadSettings(s, settingsFile(), protector));
        QCOMPARE(s.eHost.size(), size);
        QCOMPARE(s.eRandom, u"7"_qs);
    }
    {
        writeAll(settingsFile(), entry("eHost", "h"));
        QFile file(settingsFile());
        // One byte over the limit is enough to be refused, although the file begins with a good
        // entry.
        QVERIFY(file.resize(kMaxSettingsFileSize + 1)); // sparse: cheap to make
        QString error;
        QVERIFY(!LoadSettings(s, settingsFile(), protector, &error));
        QVERIFY(error.contains(settingsFile()));
        // The host and eRandom from the block above are gone: a refused load leaves the defaults,
        // not the values from before.
        QCOMPARE(s, Settings {});
    }
    // A folder where the file should be.
    QVERIFY(QFile::remove(settingsFile()));
    QVERIFY(QDir().mkpath(settingsFile()));
    // Gives the failing load something to reset, as the settings are at their defaults by now.
    s.eHost = u"left over"_qs;
    QVERIFY(!LoadSettings(s, settingsFile(), protector));
    QCOMPARE(s, Settings {});
    QString error;
    QVERIFY(!SaveSettings(s, settingsFile(), protector, &error));
    QVERIFY(error.contains(settingsFile()));
}

void tst_Settings::aSearchNotRememberedLeavesNothing()
{
    const PasswordProtector protector(keyFile());
    Settings s = everyValueChanged();
    // The values stay in memory, and only what is written changes: the three edt entries are still
    // there, but with their defaults.
    s.cRememberSearch = false;
    QVERIFY(SaveSettings(s, settingsFile(), protector));
    const QByteArray bytes = fileBytes(settingsFile());
    QVERIFY(!bytes.contains("pizza"));
    // These are the last four entries of the file, so the comparison also fixes their order. The 0
    // for the radius is its default, not the 750 that was set.
    QVERIFY(bytes.endsWith("<%%edtCategory%%><%%/edtCategory%%>\r\n"
                           "<%%edtLocation%%><%%/edtLocation%%>\r\n"
                           "<%%edtRadius%%>0<%%/edtRadius%%>\r\n"
                           "<%%cRememberSearch%%>0<%%/cRememberSearch%%>\r\n"));
    Settings loaded;
    QVERIFY(LoadSettings(loaded, settingsFile(), protector));
    QVERIFY(!loaded.cRememberSearch);
    QCOMPARE(loaded.edtCategory, QString());
    QCOMPARE(loaded.edtRadius, u"0"_qs);
    // The radius of the search list is not covered by the flag and is saved as before.
    QCOMPARE(loaded.eListRadius, u"2500"_qs);
}

QTEST_GUILESS_MAIN(tst_Settings)
#include "tst_settings.moc"
