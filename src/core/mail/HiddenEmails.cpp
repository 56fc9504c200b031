#include "HiddenEmails.h"

#include "EmailScanner.h"
#include "text/AsciiScan.h"

#include <QUrl>

namespace {

// No address is longer than this (254 characters, 255 bytes in protected form); a longer stretch
// is never read in full, so that a page of nothing but marks still costs one pass.
constexpr qsizetype kMaxEncoded = 1024;

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

bool isLocalChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')
        || u == u'_' || u == u'-' || u == u'.';
}

bool isLabelChar(QChar c)
{
    return c != QLatin1Char('.') && isLocalChar(c);
}

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r')
        || c == QLatin1Char('\n') || c == QChar(0xA0);
}

bool startsWithIgnoringCase(QStringView text, qsizetype at, QStringView mark)
{
    return at + mark.size() <= text.size()
        && AsciiScan::equalsIgnoringCase(text.mid(at, mark.size()), mark);
}

// A number of up to maxDigits digits of the given base at text[at]; the count of digits read.
qsizetype readNumber(QStringView text, qsizetype at, int base, qsizetype maxDigits, char32_t *value)
{
    qsizetype n = 0;
    char32_t v = 0;
    while (at + n < text.size() && n < maxDigits) {
        const int d = hexValue(text[at + n]);
        if (d < 0 || d >= base)
            break;
        v = v * char32_t(base) + char32_t(d);
        ++n;
    }
    *value = v;
    return n;
}

bool appendCodePoint(QString &out, char32_t c)
{
    if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return false;
    const char32_t one[] = { c };
    out += QString::fromUcs4(one, 1);
    return true;
}

// A character reference at text[at] (an "&"): its length, with its characters appended to out;
// 0 when it is none.
qsizetype decodeReference(QStringView text, qsizetype at, QString &out)
{
    if (startsWithIgnoringCase(text, at, u"&#x")) {
        char32_t c = 0;
        const qsizetype digits = readNumber(text, at + 3, 16, 6, &c);
        if (digits == 0 || !appendCodePoint(out, c))
            return 0;
        const qsizetype end = at + 3 + digits;
        return end - at + (end < text.size() && text[end] == QLatin1Char(';') ? 1 : 0);
    }
    if (startsWithIgnoringCase(text, at, u"&#")) {
        char32_t c = 0;
        const qsizetype digits = readNumber(text, at + 2, 10, 7, &c);
        if (digits == 0 || !appendCodePoint(out, c))
            return 0;
        const qsizetype end = at + 2 + digits;
        return end - at + (end < text.size() && text[end] == QLatin1Char(';') ? 1 : 0);
    }
    static const struct
    {
        QStringView name;
        QChar c;
    } named[] = {
        { u"&commat;", QLatin1Char('@') },
        { u"&period;", QLatin1Char('.') },
        { u"&amp;", QLatin1Char('&') },
        { u"&lt;", QLatin1Char('<') },
        { u"&gt;", QLatin1Char('>') },
        { u"&quot;", QLatin1Char('"') },
        { u"&nbsp;", QLatin1Char(' ') },
    };
    for (const auto &entry : named) {
        // Named references are case-sensitive in HTML.
        if (text.mid(at, entry.name.size()) == entry.name) {
            out += entry.c;
            return entry.name.size();
        }
    }
    return 0;
}

// A script escape at text[at] (a backslash): \uXXXX or \xXX.
qsizetype decodeEscape(QStringView text, qsizetype at, QString &out)
{
    if (at + 1 >= text.size())
        return 0;
    const QChar kind = text[at + 1];
    const qsizetype digits = kind == QLatin1Char('u') ? 4 : kind == QLatin1Char('x') ? 2 : 0;
    if (digits == 0)
        return 0;
    char32_t c = 0;
    if (readNumber(text, at + 2, 16, digits, &c) != digits || !appendCodePoint(out, c))
        return 0;
    return 2 + digits;
}

// The stretch of an attribute value or text at text[at]: up to a quote, a blank, "<" or ">",
// at most kMaxEncoded characters.
qsizetype valueEnd(QStringView text, qsizetype at)
{
    const qsizetype limit = std::min(text.size(), at + kMaxEncoded);
    qsizetype end = at;
    while (end < limit) {
        const QChar c = text[end];
        if (c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('<')
            || c == QLatin1Char('>') || isBlank(c))
            break;
        ++end;
    }
    return end;
}

void addIfAddress(QStringList &list, const QString &candidate)
{
    const QString address = candidate.trimmed();
    if (isWholeAddress(address) && !isJunkAddress(address))
        addEmail(list, address);
}

// Every occurrence of mark (letter case ignored), and the value behind it.
template <typename OnValue> void forEachMarked(QStringView text, QStringView mark, OnValue onValue)
{
    for (qsizetype at = AsciiScan::indexOf(text, mark); at >= 0;
         at = AsciiScan::indexOf(text, mark, at + mark.size())) {
        const qsizetype start = at + mark.size();
        onValue(text.mid(start, valueEnd(text, start) - start));
    }
}

// A bracketed word at text[at] ("[at]", "(dot)", ...), blanks allowed in front and behind: the
// index behind it, or -1.
qsizetype bracketedWord(QStringView text, qsizetype at, QStringView word, bool angleToo)
{
    qsizetype i = at;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    if (i >= text.size())
        return -1;
    const QChar open = text[i];
    QChar close;
    if (open == QLatin1Char('['))
        close = QLatin1Char(']');
    else if (open == QLatin1Char('('))
        close = QLatin1Char(')');
    else if (open == QLatin1Char('{'))
        close = QLatin1Char('}');
    else if (angleToo && open == QLatin1Char('<'))
        close = QLatin1Char('>');
    else
        return -1;
    if (!startsWithIgnoringCase(text, i + 1, word) || i + 1 + word.size() >= text.size()
        || text[i + 1 + word.size()] != close)
        return -1;
    i += word.size() + 2;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    return i;
}

} // namespace

QString decodedView(QStringView page)
{
    QString out;
    out.reserve(page.size());
    qsizetype copied = 0;
    for (qsizetype i = 0; i < page.size(); ++i) {
        const QChar c = page[i];
        if (c != QLatin1Char('&') && c != QLatin1Char('\\'))
            continue;
        QString decoded;
        const qsizetype length = c == QLatin1Char('&') ? decodeReference(page, i, decoded)
                                                       : decodeEscape(page, i, decoded);
        if (length == 0)
            continue;
        out += page.mid(copied, i - copied);
        out += decoded;
        i += length - 1;
        copied = i + 1;
    }
    out += page.mid(copied);
    return out;
}

QString decodeCloudflareEmail(QStringView hex)
{
    if (hex.size() < 4 || hex.size() % 2 != 0 || hex.size() > kMaxEncoded)
        return {};
    QByteArray bytes;
    bytes.reserve(hex.size() / 2);
    for (qsizetype i = 0; i < hex.size(); i += 2) {
        const int high = hexValue(hex[i]);
        const int low = hexValue(hex[i + 1]);
        if (high < 0 || low < 0)
            return {};
        bytes.append(char(high * 16 + low));
    }
    const char key = bytes.at(0);
    QByteArray address = bytes.mid(1);
    for (char &b : address)
        b = char(b ^ key);
    return QString::fromUtf8(address);
}

void ExtractHiddenEmailsFromPage(QStringList &EmailList, const QString &ASource)
{
    const QString view = decodedView(ASource);
    ExtractEmailsFromPage(EmailList, view);

    forEachMarked(view, u"mailto:", [&](QStringView value) {
        const qsizetype query = value.indexOf(QLatin1Char('?'));
        const QStringView address = query < 0 ? value : value.left(query);
        if (address.contains(QLatin1Char('%')))
            addIfAddress(EmailList, QUrl::fromPercentEncoding(address.toUtf8()));
    });
    const auto protectedAddress = [&](QStringView value) {
        const QString address = decodeCloudflareEmail(value);
        addIfAddress(EmailList, address.left(address.indexOf(QLatin1Char('?'))));
    };
    forEachMarked(ASource, u"/cdn-cgi/l/email-protection#", protectedAddress);
    forEachMarked(ASource, u"data-cfemail=\"", protectedAddress);
    forEachMarked(ASource, u"data-cfemail='", protectedAddress);

    for (const QString &address : writtenOutEmails(view))
        addEmail(EmailList, address);
}

QStringList writtenOutEmails(QStringView text)
{
    QStringList found;
    // Where the last address ended: its local part is not read again as the next one's.
    qsizetype previousEnd = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('[') && c != QLatin1Char('(') && c != QLatin1Char('{')
            && c != QLatin1Char('<'))
            continue;
        // The at-sign: the local part stands right in front of it, blanks between allowed.
        qsizetype localEnd = i;
        while (localEnd > previousEnd && isBlank(text[localEnd - 1]))
            --localEnd;
        qsizetype localStart = localEnd;
        while (localStart > previousEnd && isLocalChar(text[localStart - 1]))
            --localStart;
        if (localStart == localEnd)
            continue;
        const qsizetype domainStart = bracketedWord(text, localEnd, u"at", true);
        if (domainStart < 0)
            continue;

        QString address = text.mid(localStart, localEnd - localStart).toString();
        address += QLatin1Char('@');
        qsizetype at = domainStart;
        const qsizetype limit = std::min(text.size(), domainStart + kMaxEncoded);
        bool wantLabel = true;
        while (at < limit) {
            if (wantLabel) {
                const qsizetype labelStart = at;
                while (at < limit && isLabelChar(text[at]))
                    ++at;
                if (at == labelStart)
                    break;
                address += text.mid(labelStart, at - labelStart);
                wantLabel = false;
                continue;
            }
            // A plain dot only when a label follows at once: a full stop ends the address.
            if (text[at] == QLatin1Char('.') && at + 1 < limit && isLabelChar(text[at + 1])) {
                address += QLatin1Char('.');
                ++at;
                wantLabel = true;
                continue;
            }
            const qsizetype behind = bracketedWord(text, at, u"dot", false);
            if (behind < 0 || behind >= limit || !isLabelChar(text[behind]))
                break;
            address += QLatin1Char('.');
            at = behind;
            wantLabel = true;
        }
        if (isWholeAddress(address) && !isJunkAddress(address)) {
            found.append(address);
            previousEnd = at;
            i = at - 1;
        }
    }
    return found;
}

QString firstPhoneLink(QStringView page)
{
    // The first of either quoting.
    const qsizetype doubled = AsciiScan::indexOf(page, u"href=\"tel:");
    const qsizetype single = AsciiScan::indexOf(page, u"href='tel:");
    qsizetype at = doubled;
    QChar quote = QLatin1Char('"');
    if (single >= 0 && (doubled < 0 || single < doubled)) {
        at = single;
        quote = QLatin1Char('\'');
    }
    if (at < 0)
        return {};
    const qsizetype start = at + 10;
    const qsizetype end = page.indexOf(quote, start);
    if (end < 0 || end - start > kMaxEncoded)
        return {};
    return QUrl::fromPercentEncoding(page.mid(start, end - start).toUtf8()).trimmed();
}
