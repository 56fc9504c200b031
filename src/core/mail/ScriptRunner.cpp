#include "ScriptRunner.h"

#include "text/AsciiScan.h"

#include <QElapsedTimer>

namespace {

// Whether mark occurs in script followed by an assignment to it (= or +=, not a comparison):
// reading a page's text writes nothing.
bool assigns(QStringView script, QStringView mark)
{
    for (qsizetype at = AsciiScan::indexOf(script, mark); at >= 0;
         at = AsciiScan::indexOf(script, mark, at + mark.size())) {
        qsizetype next = at + mark.size();
        while (next < script.size() && script.at(next).isSpace())
            ++next;
        if (next < script.size() && script.at(next) == QLatin1Char('+'))
            ++next;
        if (next < script.size() && script.at(next) == QLatin1Char('=')
            && (next + 1 >= script.size() || script.at(next + 1) != QLatin1Char('=')))
            return true;
    }
    return false;
}

// What a script calls when it writes text into the page or decodes a hidden one.
bool writesText(QStringView script)
{
    // WordPress's emoji loader decodes characters only to draw them on a canvas; it is on a great
    // many pages and writes none of their text.
    if (AsciiScan::indexOf(script, u"_wpemojiSettings") >= 0)
        return false;
    static const QStringView calls[]
        = { u"document.write", u"insertAdjacentHTML", u"String.fromCharCode", u"unescape", u"atob",
              u"decodeURIComponent", u"addy", u"cloak", u"mailto" };
    for (const QStringView mark : calls) {
        if (AsciiScan::indexOf(script, mark) >= 0)
            return true;
    }
    static const QStringView properties[]
        = { u"innerHTML", u"outerHTML", u"textContent", u"innerText" };
    for (const QStringView mark : properties) {
        if (assigns(script, mark))
            return true;
    }
    return false;
}

} // namespace

bool mayWriteText(QStringView page)
{
    for (qsizetype at = AsciiScan::indexOf(page, u"<script"); at >= 0;
         at = AsciiScan::indexOf(page, u"<script", at + 7)) {
        const qsizetype tagEnd = page.indexOf(QLatin1Char('>'), at);
        if (tagEnd < 0)
            return false;
        const QStringView tag = page.mid(at, tagEnd - at);
        // Scripts fetched from elsewhere are never fetched by the sealed page, and data blocks
        // never run.
        if (AsciiScan::indexOf(tag, u"src=") >= 0 || AsciiScan::indexOf(tag, u"json") >= 0
            || AsciiScan::indexOf(tag, u"template") >= 0)
            continue;
        qsizetype end = AsciiScan::indexOf(page, u"</script", tagEnd);
        if (end < 0)
            end = page.size();
        if (writesText(page.mid(tagEnd + 1, end - tagEnd - 1)))
            return true;
        at = end;
    }
    // Scripts in event attributes and links run too, but write nothing before someone clicks.
    return false;
}

TimedScriptRunner::TimedScriptRunner(
    ScriptRunner &runner, std::function<qint64()> leftMs, std::function<void(qint64)> spend)
    : m_runner(runner)
    , m_leftMs(std::move(leftMs))
    , m_spend(std::move(spend))
{ }

QString TimedScriptRunner::renderedText(
    const QString &html, const QUrl &url, const std::function<bool()> &stop)
{
    const qint64 allowedMs = m_leftMs();
    if (allowedMs <= 0)
        return {};
    QElapsedTimer clock;
    clock.start();
    QString text = m_runner.renderedText(
        html, url, [&] { return (stop && stop()) || clock.elapsed() >= allowedMs; });
    m_spend(clock.elapsed());
    return text;
}
