#include "ScriptRunner.h"

#include "text/AsciiScan.h"

namespace {

// What a script calls when it writes text into the page or decodes a hidden one.
bool writesText(QStringView script)
{
    static const QStringView marks[] = { u"document.write", u"innerHTML", u"outerHTML",
        u"insertAdjacentHTML", u"textContent", u"innerText", u"String.fromCharCode",
        u"unescape", u"atob", u"decodeURIComponent", u"addy", u"cloak", u"mailto" };
    for (const QStringView mark : marks) {
        if (AsciiScan::indexOf(script, mark) >= 0)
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
