/*
 * Reads the part of the Overpass query language that this service answers and runs it over a list
 * of candidates. readOverpassQuery takes the quoted strings out, splits the rest at its semicolons
 * and matches each statement against fixed forms, which fills a list of steps; the strings come
 * back by number once the structure is known. It also notes the first area and the category, from
 * which overpassAnswer makes its elements. runOverpassQuery then carries out the steps in order
 * over named sets of candidate indexes. Both rely on posixSearch, which keeps the patterns it has
 * compiled.
 */
#include "OverpassQuery.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <regex.h>

namespace {

// Quoted strings are taken out and decoded; the rest keeps "#N" in their place, so that a text
// the user typed cannot look like a filter or an area.
bool separateStrings(const QString &query, QString &code, QStringList &strings, QString &error)
{
    // For example, ["shop"~'a]b'] turns into ["#0"~"#1"], with shop and a]b in strings. The
    // bracket inside the string is gone from the code, so later forms can simply look for the next
    // closing one.
    code.clear();
    strings.clear();
    for (qsizetype i = 0; i < query.size(); ++i) {
        const QChar c = query.at(i);
        if (c != QLatin1Char('"') && c != QLatin1Char('\'')) {
            code.append(c);
            continue;
        }
        QString value;
        qsizetype j = i + 1;
        for (; j < query.size() && query.at(j) != c; ++j) {
            if (query.at(j) != QLatin1Char('\\') || j + 1 == query.size()) {
                value.append(query.at(j));
                continue;
            }
            // Stepping over the escaped character here keeps an escaped quote from ending the
            // string.
            const QChar escaped = query.at(++j);
            switch (escaped.unicode()) {
            case 'n':
                value.append(QLatin1Char('\n'));
                break;
            case 't':
                value.append(QLatin1Char('\t'));
                break;
            case 'u': {
                bool ok = false;
                // j stands on the u, so the digits are the next four characters; the size test
                // refuses a query that ends among them. Afterwards j moves to the last digit and
                // the loop steps past it.
                const uint unit = query.mid(j + 1, 4).toUInt(&ok, 16);
                if (!ok || query.mid(j + 1, 4).size() != 4) {
                    error = QStringLiteral("parse error: invalid \\u escape in a string");
                    return false;
                }
                value.append(QChar(static_cast<char16_t>(unit)));
                j += 4;
                break;
            }
            case '"':
            case '\'':
            case '\\':
                value.append(escaped);
                break;
            default:
                // Any other escape stays as written: it belongs to the regular expression.
                value.append(QLatin1Char('\\'));
                value.append(escaped);
            }
        }
        if (j >= query.size()) {
            error = QStringLiteral("parse error: unexpected end of input in a string");
            return false;
        }
        // The size before the append is the index that the string will get. The placeholder has
        // double quotes whichever kind the query used, and the form in readFilter expects them.
        code += QStringLiteral("\"#%1\"").arg(strings.size());
        strings.append(value);
        i = j;
    }
    return true;
}

// Plain text that a regular expression matches: the first alternative of each group, optional
// parts kept, one character of each bracket class, escapes read.
QString sampleText(const QString &regex)
{
    // Three examples: car[ _]repair gives "car repair", dentists? gives "dentists", and
    // (pizza|sushi) bar gives "pizza bar".
    QString text;
    for (qsizetype i = 0; i < regex.size(); ++i) {
        const QChar c = regex.at(i);
        if (c == QLatin1Char('\\') && i + 1 < regex.size()) {
            text.append(regex.at(++i));
        } else if (c == QLatin1Char('[')) {
            qsizetype j = i + 1;
            if (j < regex.size() && regex.at(j) == QLatin1Char('^'))
                ++j;
            // The first character is taken unread, so a closing bracket in this position belongs
            // to the class. If the class is never closed, the scan ends with it.
            if (j < regex.size())
                text.append(regex.at(j));
            // The class ends at the first "]" after its first character.
            j = regex.indexOf(QLatin1Char(']'), j + 1);
            i = j < 0 ? regex.size() : j;
        } else if (c == QLatin1Char('|')) {
            // Past the first alternative: skip to the end of the group.
            int depth = 0;
            // Nested groups are counted, so the skip ends at the parenthesis that closes the
            // present group, or at the end of the text outside any group. i stops one short of it,
            // and the main loop then meets the parenthesis and drops it.
            qsizetype j = i + 1;
            for (; j < regex.size(); ++j) {
                if (regex.at(j) == QLatin1Char('\\'))
                    ++j;
                else if (regex.at(j) == QLatin1Char('('))
                    ++depth;
                else if (regex.at(j) == QLatin1Char(')') && depth-- == 0)
                    break;
            }
            i = j - 1;
        } else if (!QStringLiteral("()?*+^$").contains(c)) {
            text.append(c);
        }
    }
    return text;
}

bool readNumbers(const QRegularExpressionMatch &match, int count, double *out)
{
    // Group 0 is the whole match, so the numbers start at group 1. On failure the values read
    // before it stay in out.
    for (int k = 0; k < count; ++k) {
        bool ok = false;
        out[k] = match.captured(k + 1).toDouble(&ok);
        if (!ok)
            return false;
    }
    return true;
}

bool readArea(const QString &text, OverpassArea &area, QString &written)
{
    // The inner group does not capture, so each number takes exactly one capture and readNumbers
    // can fetch them in order.
    const QString number = QStringLiteral(R"(\s*(-?\d+(?:\.\d+)?)\s*)");
    static const QRegularExpression around(QStringLiteral("^around:") + number + QLatin1Char(',')
        + number + QLatin1Char(',') + number + QLatin1Char('$'));
    static const QRegularExpression box(QLatin1Char('^') + number + QLatin1Char(',') + number
        + QLatin1Char(',') + number + QLatin1Char(',') + number + QLatin1Char('$'));
    double values[4] = {};
    area = OverpassArea();
    if (const auto match = around.match(text); match.hasMatch() && readNumbers(match, 3, values)) {
        area.around = true;
        area.radius = values[0];
        area.lat = values[1];
        area.lon = values[2];
        // Keeps the numbers as typed but without blanks: "around:500, 48.1, 11.5" becomes
        // "around:500,48.1,11.5". overpassAnswer uses this text as part of its key, so 48.1 and
        // 48.10 count as different areas.
        written = QStringLiteral("around:") + match.captured(1) + QLatin1Char(',')
            + match.captured(2) + QLatin1Char(',') + match.captured(3);
    } else if (const auto match = box.match(text);
               match.hasMatch() && readNumbers(match, 4, values)) {
        // A box is written south, west, north, east, so latitudes and longitudes alternate.
        area.south = values[0];
        area.west = values[1];
        area.north = values[2];
        area.east = values[3];
        written = QStringLiteral("bbox:") + match.captured(1) + QLatin1Char(',') + match.captured(2)
            + QLatin1Char(',') + match.captured(3) + QLatin1Char(',') + match.captured(4);
    } else {
        return false;
    }
    return std::abs(area.lat) <= 90 && std::abs(area.lon) <= 180 && area.south <= area.north
        && std::abs(area.south) <= 90 && std::abs(area.north) <= 90 && std::abs(area.west) <= 180
        && std::abs(area.east) <= 180;
}

bool readFilter(const QString &text, const QStringList &strings, OverpassFilter &filter)
{
    // Accepts a key alone, or a key with an operator and a value. The key may be a bare word or
    // quoted, and a leading ~ makes it a pattern, as in [~"^contact:"~"@"]. The value has to be
    // quoted.
    static const QRegularExpression form(QStringLiteral(
        R"re(^\s*(~?)\s*(?:"#(\d+)"|([A-Za-z_][\w:]*))\s*(?:(=|!=|~|!~)\s*"#(\d+)"\s*(,\s*i)?\s*)?$)re"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return false;
    filter = OverpassFilter();
    filter.keyIsRegex = !match.captured(1).isEmpty();
    // Quotes in the code come only from separateStrings, so the number behind # is a valid index
    // into strings.
    filter.key
        = match.captured(2).isEmpty() ? match.captured(3) : strings.at(match.captured(2).toInt());
    const QString op = match.captured(4);
    // Without an operator the filter keeps the kind that OverpassFilter starts with. A key pattern
    // is refused here, as it has to come with a value pattern.
    if (op.isEmpty())
        return !filter.keyIsRegex;
    filter.value = strings.at(match.captured(5).toInt());
    filter.caseInsensitive = !match.captured(6).isEmpty();
    filter.kind = op == QLatin1String("=") ? OverpassFilter::Kind::Equals
        : op == QLatin1String("!=")        ? OverpassFilter::Kind::NotEquals
        : op == QLatin1String("~")         ? OverpassFilter::Kind::Matches
                                           : OverpassFilter::Kind::NotMatches;
    // Only a regular expression may carry the case flag, and a key pattern needs one.
    const bool regex = filter.kind == OverpassFilter::Kind::Matches
        || filter.kind == OverpassFilter::Kind::NotMatches;
    if ((filter.caseInsensitive || filter.keyIsRegex) && !regex)
        return false;
    return true;
}

// One query statement, its strings taken out; sets must have been written before they are read.
bool readStatement(const QString &code, const QStringList &strings, const QSet<QString> &sets,
    OverpassStatement &statement, QString &outputSet, QString &error)
{
    // Group 1 is the type, 2 the set read, 3 all filters and areas in one piece and 4 the set
    // written.
    static const QRegularExpression form(QStringLiteral(
        R"re(^\s*(nwr|node|way|relation)\s*(?:\.\s*(\w+))?((?:\s*(?:\[[^\]]*\]|\([^)]*\)))*)\s*(?:->\s*\.\s*(\w+))?\s*$)re"));
    const QRegularExpressionMatch match = form.match(code);
    if (!match.hasMatch()) {
        error = QStringLiteral("parse error: unknown statement \"%1\"").arg(code.trimmed());
        return false;
    }
    statement = OverpassStatement();
    statement.type = match.captured(1);
    statement.inputSet = match.captured(2);
    // A statement that names no target writes the default set, called "_".
    outputSet = match.captured(4).isEmpty() ? QStringLiteral("_") : match.captured(4);
    if (!statement.inputSet.isEmpty() && !sets.contains(statement.inputSet)) {
        error = QStringLiteral("static error: the set .%1 is used before it is written.")
                    .arg(statement.inputSet);
        return false;
    }
    static const QRegularExpression part(QStringLiteral(R"(\[([^\]]*)\]|\(([^)]*)\))"));
    for (auto it = part.globalMatch(match.captured(3)); it.hasNext();) {
        const QRegularExpressionMatch piece = it.next();
        // The start position tells a filter from an area even for an empty [], whose captured text
        // would look the same as a group that took no part.
        if (piece.capturedStart(1) >= 0) {
            OverpassFilter filter;
            if (!readFilter(piece.captured(1), strings, filter)) {
                error
                    = QStringLiteral("parse error: unknown tag filter [%1]").arg(piece.captured(1));
                return false;
            }
            // The address tells whether the key or the value is at hand. posixSearch runs on an
            // empty text only for its valid result, so that a bad pattern is reported before the
            // query runs.
            for (const QString *regex : { &filter.key, &filter.value }) {
                const bool isRegex = regex == &filter.key
                    ? filter.keyIsRegex
                    : filter.kind == OverpassFilter::Kind::Matches
                        || filter.kind == OverpassFilter::Kind::NotMatches;
                bool valid = true;
                if (isRegex)
                    posixSearch(*regex, filter.caseInsensitive, QString(), &valid);
                if (!valid) {
                    error = QStringLiteral("static error: Invalid regular expression: \"%1\"")
                                .arg(*regex);
                    return false;
                }
            }
            statement.filters.append(filter);
        } else {
            QString written;
            OverpassArea area;
            if (!readArea(piece.captured(2), area, written)) {
                error = QStringLiteral("static error: no around:RADIUS,LAT,LON and no bounding "
                                       "box (south,west,north,east) in (%1).")
                            .arg(piece.captured(2));
                return false;
            }
            // A candidate has to lie in each further area as well. Only the first one's text is
            // kept, since readOverpassQuery names the search by it.
            if (statement.hasArea) {
                statement.moreAreas.append(area);
                continue;
            }
            statement.hasArea = true;
            statement.area = area;
            statement.areaText = written;
        }
    }
    // A statement that reads a set needs no area of its own: what the set holds goes back to
    // statements that had to have one.
    if (statement.inputSet.isEmpty() && !statement.hasArea) {
        error = QStringLiteral("static error: this service answers only queries in an area: "
                               "around:RADIUS,LAT,LON or (south,west,north,east).");
        return false;
    }
    return true;
}

// The top-level statements: a union's parentheses hold statements of their own.
QStringList splitStatements(const QString &code, bool &ok)
{
    // From nwr(1);(node(2);way(3););out; come three parts, the second being the whole union, which
    // readOverpassQuery splits by another call. Both kinds of bracket share one count, so whether
    // they pair up properly is left to the statement forms.
    QStringList parts;
    QString current;
    int depth = 0;
    ok = true;
    for (const QChar c : code) {
        if (c == QLatin1Char('(') || c == QLatin1Char('['))
            ++depth;
        else if (c == QLatin1Char(')') || c == QLatin1Char(']'))
            --depth;
        // Has to be noted at once, because a later opening bracket can bring the count back to
        // zero, as in ")(".
        if (depth < 0)
            ok = false;
        if (c == QLatin1Char(';') && depth == 0) {
            parts.append(current);
            current.clear();
        } else {
            current.append(c);
        }
    }
    if (depth != 0)
        ok = false;
    // The last statement may lack its semicolon.
    if (!current.trimmed().isEmpty())
        parts.append(current);
    return parts;
}

void firstCategory(OverpassQuery &out)
{
    // A pattern beats an equality wherever the two stand:
    // ["opening_hours"="24/7"]["shop"~"bakery"] gives bakery. Without any pattern the first
    // non-empty equality stays, and categoryPattern remains empty, which vocabularyValue and
    // tagOtherKind test for.
    for (const OverpassStep &step : std::as_const(out.steps)) {
        for (const OverpassStatement &statement : step.statements) {
            for (const OverpassFilter &filter : statement.filters) {
                if (filter.kind == OverpassFilter::Kind::Matches) {
                    out.categoryPattern = filter.value;
                    out.categoryCaseInsensitive = filter.caseInsensitive;
                    out.category = sampleText(filter.value);
                    return;
                }
                if (filter.kind == OverpassFilter::Kind::Equals && out.category.isEmpty())
                    out.category = filter.value;
            }
        }
    }
}

} // namespace

bool OverpassArea::contains(double pointLat, double pointLon) const
{
    // The edges of a box count as inside.
    if (!around)
        return pointLat >= south && pointLat <= north && pointLon >= west && pointLon <= east;
    const double toRadians = std::numbers::pi / 180;
    const double dLat = (pointLat - lat) * toRadians;
    const double dLon = (pointLon - lon) * toRadians;
    // The haversine formula on a sphere with a radius of 6371 km. A point 0.009 degrees due north
    // is about 1001 m away, so a radius of 1000 leaves it out. The minimum keeps rounding from
    // pushing the argument of asin above 1, where the result would be NaN.
    const double a = std::sin(dLat / 2) * std::sin(dLat / 2)
        + std::cos(lat * toRadians) * std::cos(pointLat * toRadians) * std::sin(dLon / 2)
            * std::sin(dLon / 2);
    return 2 * 6371000.0 * std::asin(std::min(1.0, std::sqrt(a))) <= radius;
}

// Tells whether the pattern is found anywhere in the text, so bar is found in barber; a caller
// that wants a whole match has to add anchors. False also stands for a pattern that does not
// compile, and valid, which may be null, tells the two apart.
bool posixSearch(const QString &regex, bool caseInsensitive, const QString &text, bool *valid)
{
    // A query runs its few patterns over every candidate: each is compiled once.
    struct Compiled
    {
        regex_t regex;
        bool ok = false;
        ~Compiled()
        {
            // regfree may run only on what regcomp has filled successfully.
            if (ok)
                regfree(&regex);
        }
    };
    // Each thread has its own store, so no lock is needed, and entries last until the thread ends.
    // The case flag is part of the key because it is compiled into the pattern.
    thread_local std::map<std::pair<QString, bool>, std::unique_ptr<Compiled>> compiledPatterns;
    std::unique_ptr<Compiled> &entry = compiledPatterns[{ regex, caseInsensitive }];
    // Indexing has added a null pointer if the pattern is new. One that fails to compile keeps its
    // entry with ok false and is not tried again.
    if (!entry) {
        entry = std::make_unique<Compiled>();
        const int flags = REG_EXTENDED | REG_NOSUB | (caseInsensitive ? REG_ICASE : 0);
        entry->ok = regcomp(&entry->regex, regex.toUtf8().constData(), flags) == 0;
    }
    if (valid)
        *valid = entry->ok;
    if (!entry->ok)
        return false;
    return regexec(&entry->regex, text.toUtf8().constData(), 0, nullptr, 0) == 0;
}

bool readOverpassQuery(const QString &query, OverpassQuery &out, QString &error)
{
    // Nothing of an earlier query may remain. After a false return, out can be partly filled and
    // is not meant for running.
    out = OverpassQuery();
    if (!query.trimmed().startsWith(QLatin1String("[out:json]"))) {
        error = QStringLiteral("static error: this service answers only queries that start "
                               "with [out:json].");
        return false;
    }
    QString code;
    QStringList strings;
    // Strings go first, since splitStatements would otherwise count semicolons and brackets inside
    // quoted text.
    if (!separateStrings(query, code, strings, error))
        return false;
    bool balanced = true;
    QStringList parts = splitStatements(code, balanced);
    if (!balanced) {
        error = QStringLiteral("parse error: unbalanced brackets or parentheses.");
        return false;
    }
    // The settings: [out:json] and any [key:value] after it.
    static const QRegularExpression settings(
        QStringLiteral(R"(^\s*(?:\[\s*\w+\s*:[^\]]*\]\s*)+$)"));
    // [out:json][timeout:60] passes, for example. The settings are checked for their form and then
    // dropped, values included.
    if (parts.isEmpty() || !settings.match(parts.first()).hasMatch()) {
        error = QStringLiteral("parse error: the settings [out:json] stand alone before the "
                               "first statement.");
        return false;
    }
    parts.removeFirst();

    // The default set counts as written from the start, so a first statement may read it and finds
    // nothing there.
    QSet<QString> sets { QStringLiteral("_") };
    // Words after out, such as center or tags, are accepted and have no effect on the result.
    static const QRegularExpression outForm(QStringLiteral(R"(^\s*out(?:\s+\w+)*\s*$)"));
    static const QRegularExpression unionForm(
        QStringLiteral(R"(^\s*\((.*)\)\s*(?:->\s*\.\s*(\w+))?\s*$)"),
        QRegularExpression::DotMatchesEverythingOption);
    for (const QString &part : std::as_const(parts)) {
        if (part.trimmed().isEmpty())
            continue;
        OverpassStep step;
        if (outForm.match(part).hasMatch()) {
            step.out = true;
        } else if (const auto group = unionForm.match(part); group.hasMatch()) {
            bool ok = true;
            // The members of a union gather in one step. sets grows only after the whole step, so
            // a member can name only sets that earlier steps wrote, or the default one.
            for (const QString &member : splitStatements(group.captured(1), ok)) {
                if (member.trimmed().isEmpty())
                    continue;
                OverpassStatement statement;
                QString memberOutput;
                if (!readStatement(member, strings, sets, statement, memberOutput, error))
                    return false;
                step.statements.append(statement);
            }
            if (!group.captured(2).isEmpty())
                step.outputSet = group.captured(2);
        } else {
            OverpassStatement statement;
            if (!readStatement(part, strings, sets, statement, step.outputSet, error))
                return false;
            step.statements.append(statement);
        }
        sets.insert(step.outputSet);
        out.steps.append(step);
    }

    bool printed = false;
    for (const OverpassStep &step : std::as_const(out.steps)) {
        printed = printed || step.out;
        for (const OverpassStatement &statement : step.statements) {
            // The first area found becomes the query's own, and overpassAnswer places its elements
            // there, whatever areas later statements name.
            if (statement.hasArea && out.areaText.isEmpty()) {
                out.area = statement.area;
                out.areaText = statement.areaText;
            }
        }
    }
    if (!printed) {
        error = QStringLiteral("static error: the query prints nothing: it has no out statement.");
        return false;
    }
    // Has to wait until the steps are complete, as it walks through their filters.
    firstCategory(out);
    return true;
}

QList<int> runOverpassQuery(const OverpassQuery &query, const QList<OverpassCandidate> &candidates)
{
    // A candidate has to meet the type, each area and each filter; nwr stands for any of the three
    // types.
    const auto passes = [&](const OverpassStatement &statement, const OverpassCandidate &c) {
        if (statement.type != QLatin1String("nwr") && statement.type != c.type)
            return false;
        if (statement.hasArea && !statement.area.contains(c.lat, c.lon))
            return false;
        for (const OverpassArea &area : statement.moreAreas) {
            if (!area.contains(c.lat, c.lon))
                return false;
        }
        for (const OverpassFilter &filter : statement.filters) {
            // A key pattern can fit several tags, so their values are gathered and a single
            // fitting one is enough. A plain key yields at most one value.
            QStringList values;
            for (auto it = c.tags.begin(); it != c.tags.end(); ++it) {
                const bool keyMatches = filter.keyIsRegex
                    ? posixSearch(filter.key, filter.caseInsensitive, it.key())
                    : it.key() == filter.key;
                if (keyMatches)
                    values.append(it.value());
            }
            bool ok = false;
            switch (filter.kind) {
            case OverpassFilter::Kind::HasKey:
                ok = !values.isEmpty();
                break;
            case OverpassFilter::Kind::Equals:
                ok = values.contains(filter.value);
                break;
            case OverpassFilter::Kind::NotEquals:
                // Holds for a candidate without the key too, as it has no value that could be
                // equal.
                ok = !values.contains(filter.value);
                break;
            case OverpassFilter::Kind::Matches:
            case OverpassFilter::Kind::NotMatches: {
                // Without a fitting key this stays false, so Matches fails and NotMatches holds:
                // ["name"!~"pizza"] keeps a place that has no name.
                bool any = false;
                for (const QString &value : values)
                    any = any || posixSearch(filter.value, filter.caseInsensitive, value);
                ok = (filter.kind == OverpassFilter::Kind::Matches) == any;
                break;
            }
            }
            if (!ok)
                return false;
        }
        return true;
    };

    QMap<QString, QList<int>> sets;
    QList<int> printed;
    for (const OverpassStep &step : query.steps) {
        if (step.out) {
            // Takes the default set as it stands at this step, or an empty list if nothing has
            // written it yet. A later out replaces the result of an earlier one.
            printed = sets.value(QStringLiteral("_"));
            continue;
        }
        QList<int> result;
        // A candidate that several members of a union find is listed once.
        QSet<int> seen;
        for (const OverpassStatement &statement : step.statements) {
            QList<int> input;
            if (statement.inputSet.isEmpty()) {
                for (int i = 0; i < candidates.size(); ++i)
                    input.append(i);
            } else {
                input = sets.value(statement.inputSet);
            }
            for (const int i : std::as_const(input)) {
                if (!seen.contains(i) && passes(statement, candidates.at(i))) {
                    seen.insert(i);
                    result.append(i);
                }
            }
        }
        // The members add their finds one after the other; sorting brings the indexes back into
        // candidate order.
        std::sort(result.begin(), result.end());
        // Stored only after the statements have run, so a step that writes the set it reads still
        // works on the old contents.
        sets.insert(step.outputSet, result);
    }
    return printed;
}
