/*
 * Turns rows of a result model into delimited text or JSON lines and saves them to a file. Both
 * writers pick their columns through chosenExportColumns(), gather text in a string and hand it to
 * the device in UTF-8 pieces, stopping at the first refused write. They take any QIODevice, so the
 * same code can fill a buffer or a file. SaveRecordsWith() supplies the file side: it opens an
 * ExportFile, runs a writer on it and commits only if that succeeded.
 */
#include "ExportWriter.h"

#include "places/ExportFile.h"
#include "places/ResultColumns.h"
#include "places/ResultModel.h"

#include <QIODevice>
#include <numeric>
#include <type_traits>

namespace {
// Compared with QString::size(), so it counts UTF-16 units, not bytes. It is tested after a whole
// row, so a piece can run past it by part of a row.
constexpr qsizetype kFlushAt = 1 << 16;

bool startsLikeFormula(QChar first)
{
    switch (first.unicode()) {
    case u'=':
    case u'+':
    case u'-':
    case u'@':
    case u'\t':
    case u'\r':
        return true;
    default:
        return false;
    }
}

// A signed number, a decimal or a phone number in any of its usual spellings: a spreadsheet
// reads it as a value, and a quote in front would only spoil it.
bool numberLike(QStringView value)
{
    bool digit = false;
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9')
            digit = true;
        else if (u != u' ' && u != u'+' && u != u'-' && u != u'(' && u != u')' && u != u'.'
            && u != u'/')
            return false;
    }
    // Without a digit it is no number: "+49 (30) 123-45" passes, while a lone "-" does not, nor
    // does "-1e5", because of its letter.
    return digit;
}

} // namespace

void appendDelimitedField(QString &line, QAnyStringView value, bool guardFormulas)
{
    line += u'"';
    // The line already holds earlier fields, so the guard and the quote doubling below must touch
    // only what follows start.
    const qsizetype start = line.size();
    value.visit([&line](auto view) {
        if constexpr (std::is_same_v<decltype(view), QUtf8StringView>)
            line += view.toString();
        else
            line += view;
    });
    // The guard looks at the raw value, before quotes are doubled. With it on, ="x" becomes '="x",
    // then '=""x"", and ends up as "'=""x""" between the outer quotes.
    if (guardFormulas && runsAsFormula(QStringView(line).sliced(start)))
        line.insert(start, u'\'');
    // RFC 4180: a quote inside a value is written twice.
    if (line.indexOf(u'"', start) >= 0) {
        QString quoted = line.sliced(start);
        quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        line.truncate(start);
        line += quoted;
    }
    line += u'"';
}

namespace {

// A JSON string (RFC 8259): the quote, the backslash and the control characters escaped,
// everything else as it is.
void appendJsonString(QString &line, QAnyStringView value)
{
    static const char16_t hex[] = u"0123456789abcdef";
    line += u'"';
    const QString text = value.toString();
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
        case u'"':
            line += QLatin1StringView("\\\"");
            break;
        case u'\\':
            line += QLatin1StringView("\\\\");
            break;
        case u'\n':
            line += QLatin1StringView("\\n");
            break;
        case u'\r':
            line += QLatin1StringView("\\r");
            break;
        case u'\t':
            line += QLatin1StringView("\\t");
            break;
        default:
            if (u < 0x20) {
                line += QLatin1StringView("\\u00");
                line += QChar(hex[u >> 4]);
                line += QChar(hex[u & 0xF]);
            } else {
                line += c;
            }
        }
    }
    line += u'"';
}

} // namespace

bool writeText(QIODevice &out, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    return out.write(bytes) == bytes.size();
}

bool runsAsFormula(QStringView value)
{
    // The empty test comes first because front() needs at least one character.
    return !value.isEmpty() && startsLikeFormula(value.front()) && !numberLike(value);
}

QList<int> everyRow(const ResultModel &model)
{
    QList<int> rows(model.rowCount());
    std::iota(rows.begin(), rows.end(), 0);
    return rows;
}

QList<int> chosenExportColumns(const QString &exportFields)
{
    const QStringList entries = exportFields.split(u',');
    const QStringList &captions = resultColumnCaptions();
    QList<int> columns;
    // Walking the columns, not the entries, gives the output in column order and each column once,
    // however the entries are ordered or repeated. Entries that match no caption exactly are
    // ignored.
    for (int c = 0; c < ColumnCount; ++c) {
        if (entries.contains(captions.at(c), Qt::CaseSensitive))
            columns.append(c);
    }
    // An empty or wholly unknown choice means all columns, so callers never get an empty list.
    if (columns.isEmpty()) {
        for (int c = 0; c < ColumnCount; ++c)
            columns.append(c);
    }
    return columns;
}

bool writeRecords(QIODevice &out, const ResultModel &model, const QString &exportFields,
    const QString &delimiter, const QList<int> &rows, bool guardFormulas)
{
    const QList<int> columns = chosenExportColumns(exportFields);
    // A quote as delimiter could not be told from the quotes around each field, so it gives way to
    // a comma, as an empty one does.
    const QString separator
        = (delimiter.isEmpty() || delimiter == u"\"") ? QStringLiteral(",") : delimiter;
    const QString lineEnd = QStringLiteral("\r\n");

    // The mark and the header go out on every call, even with no rows. ExportJob measures them
    // with an empty row list and cuts that many bytes off later pieces, so their length must not
    // depend on the rows.
    if (out.write("\xEF\xBB\xBF", 3) != 3)
        return false;

    QString text;
    for (int i = 0; i < columns.size(); ++i) {
        if (i > 0)
            text += separator;
        appendDelimitedField(text, resultColumnCaptions().at(columns.at(i)), false);
    }
    text += lineEnd;

    for (int row : rows) {
        // Row numbers outside the model are skipped without failing; a row listed twice is written
        // twice.
        if (row < 0 || row >= model.rowCount())
            continue;
        for (int i = 0; i < columns.size(); ++i) {
            if (i > 0)
                text += separator;
            appendDelimitedField(text, model.valueView(row, columns.at(i)), guardFormulas);
        }
        text += lineEnd;
        if (text.size() >= kFlushAt) {
            if (!writeText(out, text))
                return false;
            text.clear();
        }
    }
    return writeText(out, text);
}

bool SaveRecords(const QString &AFileName, const ResultModel &model, const QString &exportFields,
    const QString &delimiter, const QList<int> &rows, QString *error, bool guardFormulas)
{
    return SaveRecordsWith(
        AFileName,
        [&](QIODevice &out) {
            return writeRecords(out, model, exportFields, delimiter, rows, guardFormulas);
        },
        error);
}

bool SaveRecordsWith(
    const QString &AFileName, const std::function<bool(QIODevice &)> &write, QString *error)
{
    ExportFile file(AFileName);
    const auto fail = [&] {
        if (error)
            *error = file.errorString();
        file.cancel();
        return false;
    };
    // The order matters: commit() replaces the target, so it is reached only when write has
    // returned true. Any earlier failure leads to cancel(), which removes the scratch file.
    if (!file.openFile() || !write(file) || !file.commit())
        return fail();
    return true;
}

bool canSaveRecords(const QString &AFileName, QString *error)
{
    return canWriteExport(AFileName, error);
}

bool writeJsonLines(
    QIODevice &out, const ResultModel &model, const QString &exportFields, const QList<int> &rows)
{
    const QList<int> columns = chosenExportColumns(exportFields);
    QStringList keys;
    // Captions are escaped once, colon included, and reused for each row; keys and columns
    // therefore share their index.
    for (int column : columns) {
        QString key;
        appendJsonString(key, resultColumnCaptions().at(column));
        keys.append(key + u':');
    }
    QString text;
    for (int row : rows) {
        if (row < 0 || row >= model.rowCount())
            continue;
        text += u'{';
        for (int i = 0; i < columns.size(); ++i) {
            if (i > 0)
                text += u',';
            text += keys.at(i);
            // Each value becomes a JSON string, numbers too, and an empty one is written as ""
            // with its key kept.
            appendJsonString(text, model.valueView(row, columns.at(i)));
        }
        text += QLatin1StringView("}\n");
        if (text.size() >= kFlushAt) {
            if (!writeText(out, text))
                return false;
            text.clear();
        }
    }
    return writeText(out, text);
}
