/*
 * Turns typed or loaded text into the SearchRequest values that SearchRun::startList() runs. Box
 * text goes through listLines() and crossSearches(), which pairs each category with each location,
 * while a list file goes through readSearchList(). Both paths split lines the same way, and radii
 * stay text until the run starts.
 */
#include "SearchList.h"

#include "search/SearchRun.h"

#include <QRegularExpression>

namespace {

QStringList textLines(const QString &text)
{
    // "\r\n" comes first so that a Windows line end is one break: "a\r\nb" gives two lines, not
    // three, and the line numbers in errors stay right.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    return text.split(lineBreak);
}

} // namespace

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
    // Collected apart from the caller's list, which stays untouched when a later line is bad.
    QList<SearchRequest> read;
    const QStringList lines = textLines(text);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const auto bad = [&error, i](const QString &why) {
            error = QStringLiteral("line %1: %2").arg(QString::number(i + 1), why);
            return false;
        };
        // The blanks around a line were dropped above, tabs among them: the fields are split on
        // the line as written.
        const QStringList fields = lines.at(i).split(QLatin1Char('\t'));
        // A line "<TAB>Paris" still has two fields here and is reported below for its empty
        // category; trimmed first, it would have only one.
        if (fields.size() < 2)
            return bad(QStringLiteral("expected CATEGORY<TAB>LOCATION<TAB>RADIUS"));
        if (fields.size() > 3)
            return bad(QStringLiteral("more than three fields (CATEGORY<TAB>LOCATION<TAB>RADIUS)"));
        SearchRequest search { fields.at(0).trimmed(), fields.at(1).trimmed(), defaultRadius };
        if (search.category.isEmpty())
            return bad(QStringLiteral("the category is empty"));
        if (search.location.isEmpty())
            return bad(QStringLiteral("the location is empty"));
        if (fields.size() == 3 && !fields.at(2).trimmed().isEmpty()) {
            int meters = 0;
            // Only tests that the radius can be read; the text is kept, and startList() reads it
            // again.
            if (!readRadius(fields.at(2), meters))
                return bad(QStringLiteral("the radius is not a whole number of meters: ")
                    + fields.at(2).trimmed());
            search.radius = fields.at(2).trimmed();
        }
        read.append(search);
    }
    // Replaces what the caller's list held; a text of blank and "#" lines alone succeeds with an
    // empty list.
    searches = read;
    return true;
}
