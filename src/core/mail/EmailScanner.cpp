#include "EmailScanner.h"

#include "text/AsciiScan.h"

#include <QRegularExpression>
#include <QSet>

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
    const QRegularExpression &pattern = emailPattern();
    const qsizetype n = text.size();
    // No match can use an "@" behind the last dot.
    const qsizetype lastDot = text.lastIndexOf(QLatin1Char('.'));
    qsizetype previousEnd = 0;
    qsizetype at = text.indexOf(QLatin1Char('@'));
    while (at >= 0 && at < lastDot) {
        qsizetype start = at;
        while (start > previousEnd && isLocalChar(text[start - 1]))
            --start;
        // Behind the "@" a match needs a domain part, a dot and one more domain character; only
        // then is the expression run, and only to find how far the match reaches.
        qsizetype stop = at + 1;
        while (stop < n && isDomainChar(text[stop]))
            ++stop;
        const bool matches = start < at && stop > at + 1 && stop + 1 < n
            && text[stop] == QLatin1Char('.') && isDomainChar(text[stop + 1]);
        if (matches) {
            while (stop < n && isLocalChar(text[stop]))
                ++stop;
            // The checks above mean the stretch matches from its first character, so no anchor
            // is asked for: an anchored match would leave the JIT for the slow interpreter. The
            // stretch is plain ASCII, so the UTF-16 check of the subject can be skipped too.
            const QRegularExpressionMatch match
                = pattern.match(text.mid(start, stop - start), 0, QRegularExpression::NormalMatch,
                    QRegularExpression::DontCheckSubjectStringMatchOption);
            if (match.hasMatch()) {
                const qsizetype length = match.capturedLength(0);
                onMatch(text.mid(start, length));
                previousEnd = start + length;
                at = text.indexOf(QLatin1Char('@'), previousEnd);
                continue;
            }
        }
        at = text.indexOf(QLatin1Char('@'), at + 1);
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

void ExtractEmailsFromPage(QStringList &EmailList, const QString &ASource)
{
    QSet<QString> held;
    held.reserve(EmailList.size());
    for (const QString &entry : std::as_const(EmailList))
        held.insert(AsciiScan::toLower(entry));
    forEachEmailMatch(ASource, [&](QStringView match) {
        QString key = AsciiScan::toLower(match);
        if (held.contains(key))
            return;
        held.insert(std::move(key));
        EmailList.append(match.toString());
    });
}

QString joinEmails(const QStringList &emails, const QString &delimiter)
{
    return emails.join(delimiter == QLatin1String(",") ? QLatin1Char(';') : QLatin1Char(','));
}
