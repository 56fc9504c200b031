#include "EmailScanner.h"

#include "text/AsciiScan.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

bool isLocalChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')
        || u == u'_' || u == u'-' || u == u'.';
}

bool isDomainChar(QChar c)
{
    return c != QLatin1Char('.') && isLocalChar(c);
}

bool isHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

bool isAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

bool allHex(QStringView text)
{
    return std::all_of(text.begin(), text.end(), isHexDigit);
}

// QStringView::lastIndexOf without the call: addresses are short.
qsizetype lastIndexOfChar(QStringView text, char16_t c)
{
    qsizetype i = text.size();
    while (i > 0 && text[i - 1].unicode() != c)
        --i;
    return i - 1;
}

bool endsWithIgnoringCase(QStringView text, QStringView tail)
{
    return text.size() >= tail.size()
        && AsciiScan::equalsIgnoringCase(text.right(tail.size()), tail);
}

} // namespace

const QRegularExpression &emailPattern()
{
    static const QRegularExpression pattern = [] {
        QRegularExpression re(
            QStringLiteral(R"([_a-zA-Z\d\-\.]+@[_a-zA-Z\d\-]+(\.[_a-zA-Z\d\-]+)+)"));
        re.optimize();
        return re;
    }();
    return pattern;
}

// Every character a match can hold is an address character or "@", and the first part of the
// pattern cannot step over an "@", so a match that uses a given "@" starts at the beginning of
// the run of address characters in front of it (or where the previous match ended) and ends
// inside the run behind it. Trying that one start per "@" gives the very matches of a plain
// pass: the other starts in front of the same "@" fail exactly when this one does.
void forEachEmailMatch(QStringView text, const std::function<void(QStringView)> &onMatch)
{
    const qsizetype n = text.size();
    qsizetype at = text.indexOf(QLatin1Char('@'));
    // A page without an at-sign is not read backwards for its last dot.
    if (at < 0)
        return;
    // No match can use an "@" behind the last dot.
    const qsizetype lastDot = text.lastIndexOf(QLatin1Char('.'));
    qsizetype previousEnd = 0;
    while (at >= 0 && at < lastDot) {
        qsizetype start = at;
        while (start > previousEnd && isLocalChar(text[start - 1]))
            --start;
        // Behind the "@" a match needs a domain part, a dot and one more domain character.
        qsizetype stop = at + 1;
        while (stop < n && isDomainChar(text[stop]))
            ++stop;
        const bool matches = start < at && stop > at + 1 && stop + 1 < n
            && text[stop] == QLatin1Char('.') && isDomainChar(text[stop + 1]);
        if (matches) {
            // The checks above mean the pattern matches from the run's first character; how far
            // is plain to see: its greedy domain takes every further dot that a label follows.
            stop += 2;
            while (stop < n && isDomainChar(text[stop]))
                ++stop;
            while (stop + 1 < n && text[stop] == QLatin1Char('.') && isDomainChar(text[stop + 1])) {
                stop += 2;
                while (stop < n && isDomainChar(text[stop]))
                    ++stop;
            }
            onMatch(text.mid(start, stop - start));
            previousEnd = stop;
            at = AsciiScan::indexOfChar(text, u'@', previousEnd);
            continue;
        }
        // At-signs can stand a few characters apart: the next is looked for near by first.
        at = AsciiScan::indexOfChar(text, u'@', at + 1);
    }
}

QStringList emailMatches(QStringView text)
{
    QStringList result;
    forEachEmailMatch(text, [&result](QStringView match) { result.append(match.toString()); });
    return result;
}

QStringList plainEmailMatches(const QString &text)
{
    QStringList result;
    QRegularExpressionMatchIterator it = emailPattern().globalMatch(text);
    while (it.hasNext())
        result.append(it.next().captured(0));
    return result;
}

bool isWholeAddress(QStringView text)
{
    const qsizetype at = text.indexOf(QLatin1Char('@'));
    if (at <= 0 || !std::all_of(text.begin(), text.begin() + at, isLocalChar))
        return false;
    // One or more labels behind the "@", then at least one more behind a dot each.
    qsizetype labels = 0;
    qsizetype length = 0;
    for (qsizetype i = at + 1; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('.')) {
            if (length == 0)
                return false;
            ++labels;
            length = 0;
        } else if (isDomainChar(c)) {
            ++length;
        } else {
            return false;
        }
    }
    return labels >= 1 && length > 0;
}

bool isJunkAddress(QStringView address)
{
    const qsizetype at = lastIndexOfChar(address, u'@');
    const QStringView local = address.left(at < 0 ? 0 : at);
    const QStringView domain = address.mid(at + 1);
    const QStringView last = domain.mid(lastIndexOfChar(domain, u'.') + 1);

    const bool punycode = last.size() > 4 && AsciiScan::equalsIgnoringCase(last.left(4), u"xn--");
    if (!punycode
        && (last.size() < 2 || last.size() > 24
            || !std::all_of(last.begin(), last.end(), isAsciiLetter)))
        return true;
    static constexpr QStringView fileExtensions[] = { u"png", u"jpg", u"jpeg", u"gif", u"svg",
        u"webp", u"avif", u"bmp", u"ico", u"tif", u"tiff", u"css", u"js" };
    for (const QStringView extension : fileExtensions) {
        if (AsciiScan::equalsIgnoringCase(last, extension))
            return true;
    }
    static constexpr QStringView documentationDomains[]
        = { u"example.com", u"example.net", u"example.org" };
    for (const QStringView documentation : documentationDomains) {
        if (AsciiScan::equalsIgnoringCase(domain, documentation))
            return true;
        if (domain.size() > documentation.size() && endsWithIgnoringCase(domain, documentation)
            && domain[domain.size() - documentation.size() - 1] == QLatin1Char('.'))
            return true;
    }
    // Error trackers put their 32-digit keys in front of their own domain.
    if ((endsWithIgnoringCase(domain, u"sentry.io")
            || endsWithIgnoringCase(domain, u"wixpress.com"))
        && local.size() == 32 && allHex(local))
        return true;
    return false;
}

QStringView listedAddress(QStringView text, qsizetype start, QStringView match)
{
    QStringView address = match;
    if (start > 0) {
        const QChar before = text[start - 1];
        // A "\u003c" or "%3C" in front of an address runs into it, as the pattern takes
        // letters and digits: the escape's digits are no part of the address.
        if (before == QLatin1Char('\\') && match.size() > 5 && match[0] == QLatin1Char('u')
            && allHex(match.mid(1, 4)))
            address = match.mid(5);
        else if (before == QLatin1Char('%') && match.size() > 2 && allHex(match.left(2)))
            address = match.mid(2);
    }
    if (address.size() != match.size() && !isWholeAddress(address))
        return {};
    if (isJunkAddress(address))
        return {};
    return address;
}

void ExtractEmailsFromPage(QStringList &EmailList, const QString &ASource)
{
    QSet<QString> held;
    held.reserve(EmailList.size());
    for (const QString &entry : std::as_const(EmailList))
        held.insert(AsciiScan::toLower(entry));
    const QStringView text(ASource);
    // The key of each match is written into one buffer: only a new address costs a copy.
    QString key;
    key.reserve(256);
    forEachEmailMatch(text, [&](QStringView match) {
        const QStringView address = listedAddress(text, match.data() - text.data(), match);
        if (address.isEmpty())
            return;
        key.resize(address.size());
        for (qsizetype i = 0; i < address.size(); ++i)
            key[i] = QChar(AsciiScan::lower(address[i].unicode()));
        if (held.contains(key))
            return;
        held.insert(key);
        EmailList.append(address.toString());
    });
}

void addEmail(QStringList &EmailList, const QString &address)
{
    for (const QString &entry : std::as_const(EmailList)) {
        if (AsciiScan::equalsIgnoringCase(entry, address))
            return;
    }
    EmailList.append(address);
}

QString joinEmails(const QStringList &emails, const QString &delimiter)
{
    return emails.join(delimiter == QLatin1String(",") ? QLatin1Char(';') : QLatin1Char(','));
}
