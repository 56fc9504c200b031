#include "OverpassQuery.h"

#include <QRegularExpression>
#include <QStringList>
#include <cmath>

namespace {

// Quoted strings are taken out and decoded; the rest keeps "#N" in their place, so that a text
// the user typed cannot look like a filter or an area.
bool separateStrings(const QString &query, QString &code, QStringList &strings, QString &error)
{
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
        code += QStringLiteral("\"#%1\"").arg(strings.size());
        strings.append(value);
        i = j;
    }
    return true;
}

// The text a regular expression matches literally: "\." is ".", "\\" is "\", a class of one
// character "[.]" is that character.
QString literalText(const QString &regex)
{
    QString text;
    for (qsizetype i = 0; i < regex.size(); ++i) {
        const QChar c = regex.at(i);
        if (c == QLatin1Char('\\') && i + 1 < regex.size()) {
            text.append(regex.at(++i));
        } else if (c == QLatin1Char('[') && i + 2 < regex.size()
            && regex.at(i + 2) == QLatin1Char(']') && regex.at(i + 1) != QLatin1Char('^')) {
            text.append(regex.at(i + 1));
            i += 2;
        } else {
            text.append(c);
        }
    }
    return text;
}

bool readNumbers(const QRegularExpressionMatch &match, int count, double *out)
{
    for (int k = 0; k < count; ++k) {
        bool ok = false;
        out[k] = match.captured(k + 1).toDouble(&ok);
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

bool readOverpassQuery(const QString &query, OverpassQuery &out, QString &error)
{
    out = OverpassQuery();
    if (!query.trimmed().startsWith(QLatin1String("[out:json]"))) {
        error = QStringLiteral("static error: this service answers only queries that start "
                               "with [out:json].");
        return false;
    }
    QString code;
    QStringList strings;
    if (!separateStrings(query, code, strings, error))
        return false;

    static const QRegularExpression filter(QString::fromLatin1(
        R"re(\[\s*~?\s*(?:"#\d+"|[A-Za-z_][\w:]*)\s*~\s*"#(\d+)"\s*,\s*i\s*\])re"));
    const QRegularExpressionMatch tag = filter.match(code);
    if (!tag.hasMatch()) {
        error = QStringLiteral("static error: no tag filter with a case-insensitive regular "
                               "expression, like [\"name\"~\"value\",i].");
        return false;
    }
    out.category = literalText(strings.at(tag.captured(1).toInt()));

    const QString number = QStringLiteral(R"(\s*(-?\d+(?:\.\d+)?)\s*)");
    static const QRegularExpression around(
        QStringLiteral("around:") + number + QLatin1Char(',') + number + QLatin1Char(',') + number);
    static const QRegularExpression box(QStringLiteral(R"((?:\(|\[bbox:))") + number
        + QLatin1Char(',') + number + QLatin1Char(',') + number + QLatin1Char(',') + number
        + QStringLiteral(R"([)\]])"));
    double values[4] = {};
    if (const auto match = around.match(code); match.hasMatch() && readNumbers(match, 3, values)) {
        out.around = true;
        out.radius = values[0];
        out.lat = values[1];
        out.lon = values[2];
        out.areaText = match.captured(0).remove(QLatin1Char(' '));
    } else if (const auto match = box.match(code);
               match.hasMatch() && readNumbers(match, 4, values)) {
        out.south = values[0];
        out.west = values[1];
        out.north = values[2];
        out.east = values[3];
        out.areaText = QStringLiteral("bbox:") + match.captured(1) + QLatin1Char(',')
            + match.captured(2) + QLatin1Char(',') + match.captured(3) + QLatin1Char(',')
            + match.captured(4);
    } else {
        error = QStringLiteral("static error: no around:RADIUS,LAT,LON and no bounding box "
                               "(south,west,north,east) in the query.");
        return false;
    }
    if (std::abs(out.lat) > 90 || std::abs(out.lon) > 180 || out.south > out.north
        || std::abs(out.south) > 90 || std::abs(out.north) > 90 || std::abs(out.west) > 180
        || std::abs(out.east) > 180) {
        error = QStringLiteral("static error: coordinates out of range.");
        return false;
    }
    return true;
}
