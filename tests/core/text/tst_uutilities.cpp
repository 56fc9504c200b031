/*
 * Pins down the exact behaviour of small text helpers: cutting between marks, URL encoding,
 * cleaning, splitting, sorting, waiting, JSON unescaping and a fast character search. Most are
 * tested by tables that spell out the result for empty, missing and extreme input. CutBetween and
 * SortUnique are also called repeatedly on their own output, because they change their argument in
 * place. The delay tests need a running event loop, and the character search is compared with
 * QString::indexOf as its reference. Several expected values differ from common standards, so they
 * record a contract and should not be adjusted to match one.
 */
#include "text/AsciiScan.h"
#include "text/UUtilities.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

// The _data slots supply the rows for the slot of the same name; the remaining ones build their
// input themselves.
class tst_UUtilities : public QObject
{
    Q_OBJECT

private slots:
    void cutBetween_data();
    void cutBetween();
    void cutBetweenWalksThroughText();
    void encodeURLParam_data();
    void encodeURLParam();
    void removeLineBreaksAndBackslashes_data();
    void removeLineBreaksAndBackslashes();
    void splitText_data();
    void splitText();
    void sortUnique_data();
    void sortUnique();
    void delayProcessesEventsAtLeastOnce();
    void delayWaitsItsFullTime();
    void decodeUnicode_data();
    void decodeUnicode();
    void indexOfCharAtEveryDistance();
};

// Besides the returned value, each row states what is left of the working text, since the next cut
// starts from there.
void tst_UUtilities::cutBetween_data()
{
    QTest::addColumn<QString>("working");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<int>("shift");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("workingAfter");

    QTest::newRow("empty working text") << u""_qs << u"a"_qs << u";"_qs << 0 << u""_qs << u""_qs;
    // Without the start mark nothing is consumed, so the caller can still look for another mark in
    // the same text.
    QTest::newRow("start mark absent")
        << u"id=7;"_qs << u"zip="_qs << u";"_qs << 0 << u""_qs << u"id=7;"_qs;
    // Here the start mark has been found and is consumed although the cut fails: "b" is left, not
    // "a[b".
    QTest::newRow("end mark absent") << u"a[b"_qs << u"["_qs << u"]"_qs << 0 << u""_qs << u"b"_qs;
    // The rest begins with the end mark itself, so the same mark can serve as the start of the
    // next cut.
    QTest::newRow("end mark not consumed") << u"id=7;Name=Ann;city=Rome;"_qs << u"NAME="_qs
                                           << u";"_qs << 0 << u"Ann"_qs << u";city=Rome;"_qs;
    QTest::newRow("value keeps its letter case")
        << u"x NaMe=MiXeD;"_qs << u"name="_qs << u";"_qs << 0 << u"MiXeD"_qs << u";"_qs;
    QTest::newRow("end mark folds too")
        << u"<a>val</A>"_qs << u"<A>"_qs << u"</a>"_qs << 0 << u"val"_qs << u"</A>"_qs;
    // Folding covers ASCII letters alone: the capital É does not find é, and the text stays
    // untouched.
    QTest::newRow("accented letters do not fold")
        << u"\u00e9t\u00e9"_qs << u"\u00c9"_qs << u"t"_qs << 0 << u""_qs << u"\u00e9t\u00e9"_qs;
    // The semicolon at the very front is ignored, because the search for the end mark begins
    // behind the start mark.
    QTest::newRow("first start mark wins, end only behind it")
        << u";x[1;y[2;"_qs << u"["_qs << u";"_qs << 0 << u"1"_qs << u";y[2;"_qs;
    // QString::indexOf would find an empty string at once. Here an empty mark counts as absent, so
    // the text remains whole.
    QTest::newRow("empty start mark is never found")
        << u"abc"_qs << u""_qs << u"c"_qs << 0 << u""_qs << u"abc"_qs;
    QTest::newRow("empty end mark is never found")
        << u"abc"_qs << u"a"_qs << u""_qs << 0 << u""_qs << u"bc"_qs;
    QTest::newRow("start mark at the very end")
        << u"abc"_qs << u"C"_qs << u"x"_qs << 0 << u""_qs << u""_qs;
    // Full lower-casing turns U+0130 into two code units, which would shift the positions behind
    // it. The fold must keep the length for the cut to land correctly.
    QTest::newRow("non-ASCII beside letters")
        << u"\u0130D=1;"_qs << u"\u0130d="_qs << u";"_qs << 0 << u"1"_qs << u";"_qs;
    // A shift moves both the start of the value and where the working text continues.
    QTest::newRow("shift 1") << u"a=xy;z"_qs << u"a="_qs << u";"_qs << 1 << u"y"_qs << u"z"_qs;
    // Both positions fall below zero and are held at the start: the value runs from index 0 to the
    // semicolon, and the whole text is left.
    QTest::newRow("shift before the start")
        << u"ab;cd"_qs << u"b"_qs << u";"_qs << -10 << u"ab"_qs << u"ab;cd"_qs;
    // "<same>" is a placeholder for the test function, because a table row cannot express that
    // three arguments are one object.
    QTest::newRow("marks are the working text")
        << u"abc"_qs << u"<same>"_qs << u"<same>"_qs << 0 << u""_qs << u""_qs;
    // Adding the largest int to a position must not wrap to a negative one. It has to end up
    // behind the text, leaving value and rest empty.
    QTest::newRow("huge shift") << u"ab;cd"_qs << u"b"_qs << u";"_qs
                                << std::numeric_limits<int>::max() << u""_qs << u""_qs;
    QTest::newRow("most negative shift")
        << u"ab;cd"_qs << u"b"_qs << u";"_qs << std::numeric_limits<int>::min() << u"ab"_qs
        << u"ab;cd"_qs;
}

void tst_UUtilities::cutBetween()
{
    QFETCH(QString, working);
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(int, shift);
    QFETCH(QString, result);
    QFETCH(QString, workingAfter);
    if (start == u"<same>") {
        // The text being changed is also both marks, so the cut must not depend on the marks
        // staying intact. The start mark consumes all of "abc", and no end mark follows.
        QCOMPARE(CutBetween(working, working, working, shift), result);
        QCOMPARE(working, workingAfter);
        return;
    }
    QCOMPARE(CutBetween(working, start, end, shift), result);
    QCOMPARE(working, workingAfter);
}

void tst_UUtilities::cutBetweenWalksThroughText()
{
    // The worked example: every cut continues where the last one stopped.
    QString w = u"id=7;Name=Ann;city=Rome;"_qs;
    QCOMPARE(CutBetween(w, u"NAME="_qs, u";"_qs), u"Ann"_qs);
    QCOMPARE(CutBetween(w, u";"_qs, u";"_qs), u"city=Rome"_qs);
    QCOMPARE(w, u";"_qs);
    // The single semicolon left is consumed as the start mark and no end follows, so the value and
    // the rest are both empty.
    QCOMPARE(CutBetween(w, u";"_qs, u";"_qs), QString());
    QCOMPARE(w, QString());
    QCOMPARE(CutBetween(w, u"zip="_qs, u";"_qs), QString());
    QCOMPARE(w, QString());

    // A loop with the same start mark takes one item after the other.
    w = u"|a|bb||c|"_qs;
    QStringList items;
    // The end mark is never consumed, so a lone "|" remains after the last item; waiting for an
    // empty text would add one empty item more. The double bar yields the empty third item.
    while (w.size() > 1)
        items << CutBetween(w, u"|"_qs, u"|"_qs);
    QCOMPARE(items, (QStringList { u"a"_qs, u"bb"_qs, u""_qs, u"c"_qs }));
}

void tst_UUtilities::encodeURLParam_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("encoded");
    QTest::newRow("empty") << u""_qs << u""_qs;
    // The ampersand passes through, so several parameters can be encoded in one string, but one
    // inside a value would not be escaped.
    QTest::newRow("blank, ampersand kept") << u"a b&c"_qs << u"a%20b&c"_qs;
    QTest::newRow("underscore, tilde, equals") << u"x_y~z=1"_qs << u"x%5Fy%7Ez%3D1"_qs;
    QTest::newRow("kept range") << u"-./09AZaz"_qs << u"-./09AZaz"_qs;
    // These characters are the direct neighbours of the kept runs "-" to "9", "A" to "Z" and "a"
    // to "z", and so catch a bound that is off by one.
    QTest::newRow("just outside the kept ranges") << u",:@[`{"_qs << u"%2C%3A%40%5B%60%7B"_qs;
    QTest::newRow("control and percent") << u"\u0001%\u007f"_qs << u"%01%25%7F"_qs;
    // Code units are written in hex as they are, not as UTF-8 bytes, which would give %C3%B6.
    QTest::newRow("Latin-1 code unit, not its UTF-8 bytes") << u"\u00f6"_qs << u"%F6"_qs;
    // At least two digits are written, as in %01, and no padding goes beyond that: U+0101 gives
    // %101, not %0101.
    QTest::newRow("three hex digits without a leading zero") << u"\u0101"_qs << u"%101"_qs;
    QTest::newRow("euro sign") << u"\u20ac"_qs << u"%20AC"_qs;
    QTest::newRow("surrogate halves on their own") << u"\U0001F600"_qs << u"%D83D%DE00"_qs;
}

void tst_UUtilities::encodeURLParam()
{
    QFETCH(QString, text);
    QFETCH(QString, encoded);
    QCOMPARE(EncodeURLParam(text), encoded);
}

void tst_UUtilities::removeLineBreaksAndBackslashes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("withoutLineBreaks");
    QTest::addColumn<QString>("withoutBackslashes");
    QTest::newRow("empty") << u""_qs << u""_qs << u""_qs;
    QTest::newRow("number with breaks") << u" 12.5\r\n"_qs << u"12.5"_qs << u" 12.5\r\n"_qs;
    // The pieces are joined directly, so words on separate lines run together.
    QTest::newRow("inner breaks removed, not replaced")
        << u"a\r\nb\nc"_qs << u"abc"_qs << u"a\r\nb\nc"_qs;
    // Trimming strips codes up to 32 only: a no-break space stays.
    QTest::newRow("control characters trimmed")
        << u"\t\u0001x y\u001f \u00a0"_qs << u"x y\u001f \u00a0"_qs
        << u"\t\u0001x y\u001f \u00a0"_qs;
    // A doubled backslash is removed completely, not reduced to one as unescaping would do.
    QTest::newRow("backslashes") << u"a\\/b\\\\c\\"_qs << u"a\\/b\\\\c\\"_qs << u"a/bc"_qs;
}

void tst_UUtilities::removeLineBreaksAndBackslashes()
{
    QFETCH(QString, text);
    QFETCH(QString, withoutLineBreaks);
    QFETCH(QString, withoutBackslashes);
    QCOMPARE(RemoveLineBreaks(text), withoutLineBreaks);
    QCOMPARE(RemoveBackslashes(text), withoutBackslashes);
}

void tst_UUtilities::splitText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("delimiter");
    QTest::addColumn<QStringList>("pieces");
    QTest::newRow("host and port")
        << u"host:8080"_qs << u":"_qs << QStringList { u"host"_qs, u"8080"_qs };
    QTest::newRow("no delimiter") << u"host"_qs << u":"_qs << QStringList { u"host"_qs };
    // An empty text gives one empty piece, not an empty list. In general, n delimiters give n + 1
    // pieces.
    QTest::newRow("empty text") << u""_qs << u":"_qs << QStringList { u""_qs };
    QTest::newRow("trailing delimiter")
        << u"a:b:"_qs << u":"_qs << QStringList { u"a"_qs, u"b"_qs, u""_qs };
    QTest::newRow("consecutive delimiters")
        << u"::"_qs << u":"_qs << QStringList { u""_qs, u""_qs, u""_qs };
    // With an empty delimiter the text stays in one piece and is not split into characters.
    QTest::newRow("empty delimiter") << u"a:b"_qs << u""_qs << QStringList { u"a:b"_qs };
    QTest::newRow("long delimiter, exact case")
        << u"aXYbxyc"_qs << u"XY"_qs << QStringList { u"a"_qs, u"bxyc"_qs };
}

void tst_UUtilities::splitText()
{
    QFETCH(QString, text);
    QFETCH(QString, delimiter);
    QFETCH(QStringList, pieces);
    // The list starts out filled to show that SplitText replaces its content and does not append
    // to it.
    QStringList list { u"left over"_qs };
    SplitText(text, delimiter, list);
    QCOMPARE(list, pieces);
}

void tst_UUtilities::sortUnique_data()
{
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QStringList>("sorted");
    QTest::newRow("empty") << QStringList {} << QStringList {};
    // Of entries that differ in case alone, the one that came first survives with its spelling:
    // "b" beats "B", and "A" beats "a".
    QTest::newRow("case duplicates, first met stays")
        << QStringList { u"b"_qs, u"A"_qs, u"a"_qs, u"B"_qs } << QStringList { u"A"_qs, u"b"_qs };
    QTest::newRow("mail addresses")
        << QStringList { u"info@b.com"_qs, u"Info@B.com"_qs, u"a@b.com"_qs, u"info@b.com"_qs }
        << QStringList { u"a@b.com"_qs, u"info@b.com"_qs };
    QTest::newRow("accents are not case")
        << QStringList { u"e"_qs, u"\u00e9"_qs, u"E"_qs } << QStringList { u"e"_qs, u"\u00e9"_qs };
}

void tst_UUtilities::sortUnique()
{
    QFETCH(QStringList, list);
    QFETCH(QStringList, sorted);
    // The collation is the user's; these cases sort the same in every Latin-script locale.
    SortUnique(list);
    QCOMPARE(list, sorted);
    // Adding an entry equal to one already held, then sorting again, leaves the list as it was.
    if (!list.isEmpty()) {
        // The upper-cased copy goes to the end, behind the entry it equals, so the older spelling
        // must survive. The empty list is left out because constFirst needs an element.
        list.append(list.constFirst().toUpper());
        SortUnique(list);
        QCOMPARE(list, sorted);
    }
}

void tst_UUtilities::delayProcessesEventsAtLeastOnce()
{
    for (int ms : { 0, -5 }) {
        bool ran = false;
        // A zero timer fires only when events are processed. A Delay that returned at once for 0
        // or a negative time would leave the flag false.
        QTimer::singleShot(0, this, [&ran] { ran = true; });
        Delay(ms);
        QVERIFY2(ran, qPrintable(QString::number(ms)));
    }
}

void tst_UUtilities::delayWaitsItsFullTime()
{
    // Only the lower bound is checked: a loaded machine may make the wait longer, never shorter.
    int handled = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&handled] { ++handled; });
    // At 5 ms there is room for about a dozen ticks in the wait; one is enough, so a slow machine
    // does not fail the test.
    ticker.start(5);
    QElapsedTimer clock;
    clock.start();
    Delay(60);
    QVERIFY(clock.elapsed() >= 60);
    QVERIFY(handled > 0); // events kept flowing during the wait
}

void tst_UUtilities::decodeUnicode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("decoded");
    QTest::newRow("plain") << u"Plain text 123"_qs << u"Plain text 123"_qs;
    QTest::newRow("empty") << u""_qs << u""_qs;
    QTest::newRow("umlaut") << u"M\\u00fcnchen"_qs << u"M\u00fcnchen"_qs;
    QTest::newRow("capital hex, slash") << u"Caf\\u00E9 \\/ Bar"_qs << u"Caf\u00e9 / Bar"_qs;
    QTest::newRow("every short escape") << u"\\\\\\/\\b\\f\\n\\r\\t"_qs << u"\\/\b\f\n\r\t"_qs;
    QTest::newRow("surrogate pair") << u"\\ud83d\\ude00"_qs << u"\U0001F600"_qs;
    // The expected text is built with QChar, because C++ does not allow a surrogate as a universal
    // character name in a literal.
    QTest::newRow("lone surrogate escape") << u"x\\ud800"_qs << (u"x"_qs + QChar(0xD800));
    // A decoded quote comes out as a backslash, whether it was written as an escaped quote or, in
    // the next row, as code 0022.
    QTest::newRow("decoded quote leaves a backslash") << u"say \\\"hi\\\""_qs << u"say \\hi\\"_qs;
    QTest::newRow("escaped quote code") << u"a\\u0022b"_qs << u"a\\b"_qs;
    // Strict JSON forbids raw control characters inside a string; here they pass through
    // unchanged.
    QTest::newRow("control characters stand") << u"a\tb\u0001"_qs << u"a\tb\u0001"_qs;
    // Not one JSON string: the text comes back with only its double quotes removed.
    QTest::newRow("no JSON escape") << u"bad\\x"_qs << u"bad\\x"_qs;
    QTest::newRow("broken escape keeps the others") << u"M\\u00fcn\\q"_qs << u"M\\u00fcn\\q"_qs;
    QTest::newRow("short unicode escape") << u"a\\u00f"_qs << u"a\\u00f"_qs;
    QTest::newRow("non-hex unicode escape") << u"\\u00g1"_qs << u"\\u00g1"_qs;
    QTest::newRow("trailing backslash") << u"end\\"_qs << u"end\\"_qs;
    // The unescaped quote would end a JSON string, so the escape behind it stays as written and
    // just the quote is removed.
    QTest::newRow("bare quote") << u"a\"b\\u0041"_qs << u"ab\\u0041"_qs;
    QTest::newRow("only quotes") << u"\"\""_qs << u""_qs;
}

void tst_UUtilities::decodeUnicode()
{
    QFETCH(QString, text);
    QFETCH(QString, decoded);
    QCOMPARE(DecodeUnicode(text), decoded);
}

QTEST_GUILESS_MAIN(tst_UUtilities)
// The scanners' character search against the library's, for every start and every place of the
// character within and behind the stretch it reads itself.
void tst_UUtilities::indexOfCharAtEveryDistance()
{
    // An ASCII character, a Latin-1 one and the highest code unit, so that a comparison that
    // narrows or sign-extends the unit is noticed.
    for (const char16_t wanted : { u'=', u'\u00e4', u'\uffff' }) {
        for (qsizetype size = 0; size <= 150; ++size) {
            for (const qsizetype place : { qsizetype(-1), qsizetype(0), qsizetype(7), qsizetype(8),
                     qsizetype(15), qsizetype(16), qsizetype(63), qsizetype(64), qsizetype(65),
                     size / 2, size - 1 }) {
                QString text(size, u'a');
                if (place >= 0 && place < size)
                    text[place] = QChar(wanted);
                // A second hit near the end shows that the first one is reported, and that starts
                // behind it go on to the next. With size 20 and place 7, starts up to 7 give 7,
                // starts 8 to 17 give 17, and later ones give -1.
                if (size > 3)
                    text[size - 3] = QChar(wanted);
                for (qsizetype from = -1; from <= size + 1; ++from) {
                    // QString::indexOf counts a negative start from the end of the text, whereas
                    // indexOfChar treats it as 0, so the reference is clamped first.
                    const qsizetype expected = text.indexOf(QChar(wanted), std::max<qsizetype>(from, 0));
                    QCOMPARE(AsciiScan::indexOfChar(text, wanted, from), expected);
                }
            }
        }
    }
}

#include "tst_uutilities.moc"
