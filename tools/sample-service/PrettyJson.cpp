/*
 * Writes a JSON value as indented text by recursion: each container puts down its own brackets and
 * separators and calls the writer one level deeper for its contents, all appending to one byte
 * array. An opening bracket gets no indent of its own, because the caller has already written what
 * stands before it on the line.
 */
#include "PrettyJson.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <algorithm>

namespace {

QByteArray quoted(const QString &text)
{
    QByteArray out = "\"";
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c.unicode() < 0x20)
                out += "\\u" + QByteArray::number(c.unicode(), 16).rightJustified(4, '0');
            else
                out += QString(c).toUtf8();
        }
    }
    return out + '"';
}

bool isPlain(const QJsonValue &value)
{
    return !value.isArray() && !value.isObject();
}

void write(const QJsonValue &value, int level, QByteArray &out)
{
    // At level 1 the members stand six blanks in and the closing bracket three, level with the
    // line that opened the container.
    const QByteArray indent(3 * (level + 1), ' ');
    const QByteArray closing(3 * level, ' ');
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        if (object.isEmpty()) {
            out += "{}";
            return;
        }
        out += "{\n";
        for (auto it = object.begin(); it != object.end(); ++it) {
            out += indent + quoted(it.key()) + " : ";
            write(it.value(), level + 1, out);
            out += std::next(it) == object.end() ? "\n" : ",\n";
        }
        out += closing + '}';
    } else if (value.isArray()) {
        const QJsonArray array = value.toArray();
        // all_of is true for an empty array, so without this branch the inline form would print "[
        // ]".
        if (array.isEmpty()) {
            out += "[]";
            return;
        }
        // One nested array or object puts every element on a line of its own: [1, 2] stays inline,
        // [1, [2]] does not.
        const bool inline_ = std::all_of(
            array.begin(), array.end(), [](const QJsonValue &v) { return isPlain(v); });
        if (inline_) {
            out += "[ ";
            for (qsizetype i = 0; i < array.size(); ++i) {
                if (i > 0)
                    out += ", ";
                write(array.at(i), level + 1, out);
            }
            out += " ]";
            return;
        }
        out += "[\n";
        for (qsizetype i = 0; i < array.size(); ++i) {
            out += indent;
            write(array.at(i), level + 1, out);
            out += i + 1 == array.size() ? "\n" : ",\n";
        }
        out += closing + ']';
    } else if (value.isString()) {
        out += quoted(value.toString());
    } else if (value.isDouble()) {
        out += jsonNumber(value.toDouble()).toLatin1();
    } else if (value.isBool()) {
        out += value.toBool() ? "true" : "false";
    } else {
        // An undefined value ends here as well as a null one.
        out += "null";
    }
}

} // namespace

QString jsonNumber(double value)
{
    // The 'f' format rules out exponents: 0.00001 is not turned into 1e-05.
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

QByteArray jsonString(const QString &text)
{
    return quoted(text);
}

QByteArray prettyJson(const QJsonValue &value)
{
    QByteArray out;
    write(value, 0, out);
    return out + '\n';
}
