/*
 * Turns typed or loaded text into the search requests a run takes. Both text readers split their
 * input through textLines; listLines then drops blank lines, while readSearchList keeps their
 * positions so that an error can name the right line. crossSearches pairs boxes of values instead,
 * with the location as the outer loop. readSearchList holds a given radius to isPlainRadius and
 * fills its result only when the whole text is good.
 */
#include "SearchList.h"

#include <QRegularExpression>

namespace {

QStringList textLines(const QString &text)
{
    // The pair "\r\n" must come first among the alternatives: otherwise each Windows line end
    // would count as two breaks and the line numbers in errors would be off.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    return text.split(lineBreak);
}

} // namespace

bool isPlainRadius(const QString &value)
{
    if (value.isEmpty())
        return false;
    for (const QChar c : value) {
        if (c < u'0' || c > u'9')
            return false;
    }
    // Digits alone can still overflow: "2147483648" passes the loop, but toInt refuses it.
    bool fits = false;
    value.toInt(&fits);
    return fits;
}

QStringList listLines(const QString &text)
{
    QStringList lines;
    for (const QString &line : textLines(text)) {
        const QString value = line.trimmed();
        if (!value.isEmpty())
            lines.append(value);
    }
    return lines;
}

QList<SearchRequest> crossSearches(
    const QStringList &categories, const QStringList &locations, const QString &radius)
{
    // An empty list is one empty value, which the run's checks then name.
    const QStringList someCategory = categories.isEmpty() ? QStringList { QString() } : categories;
    const QStringList someLocation = locations.isEmpty() ? QStringList { QString() } : locations;
    QList<SearchRequest> searches;
    searches.reserve(someCategory.size() * someLocation.size());
    for (const QString &location : someLocation) {
        for (const QString &category : someCategory)
            searches.append({ category, location, radius });
    }
    return searches;
}

bool readSearchList(const QString &text, const QString &defaultRadius,
    QList<SearchRequest> &searches, QString &error)
{
    QList<SearchRequest> read;
    const QStringList lines = textLines(text);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // Returns false so that a caller can report and leave in one statement; i counts from 0,
        // the message from 1.
        const auto bad = [&error, i](const QString &why) {
            error = QStringLiteral("line %1: %2").arg(QString::number(i + 1), why);
            return false;
        };
        // The blanks around a line were dropped above, tabs among them: the fields are split on
        // the line as written.
        const QStringList fields = lines.at(i).split(QLatin1Char('\t'));
        // Splitting the untrimmed line keeps a leading tab as an empty first field: "\tParis"
        // gives two fields and is refused for its empty category, not for its field count.
        if (fields.size() < 2)
            return bad(QStringLiteral("expected CATEGORY<TAB>LOCATION<TAB>RADIUS"));
        if (fields.size() > 3)
            return bad(QStringLiteral("more than three fields (CATEGORY<TAB>LOCATION<TAB>RADIUS)"));
        SearchRequest search { fields.at(0).trimmed(), fields.at(1).trimmed(), defaultRadius };
        if (search.category.isEmpty())
            return bad(QStringLiteral("the category is empty"));
        if (search.location.isEmpty())
            return bad(QStringLiteral("the location is empty"));
        const QString radius = fields.size() == 3 ? fields.at(2).trimmed() : QString();
        if (!radius.isEmpty()) {
            // A sign would be taken by the run's lenient reading: "-1000" as no limit at all.
            if (!isPlainRadius(radius))
                return bad(QStringLiteral("the radius is not a whole number of meters from 0 up: ")
                    + radius);
            search.radius = radius;
        }
        read.append(search);
    }
    // Reached only when no line was bad, so an error leaves the caller's list as it was. A text of
    // blanks and "#" lines succeeds with an empty list.
    searches = read;
    return true;
}
