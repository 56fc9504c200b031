#include "XlsxExport.h"

#include "places/ExportFile.h"
#include "places/ExportWriter.h"
#include "places/ResultColumns.h"
#include "places/ResultModel.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <type_traits>
#include <vector>

#include <xlsxwriter.h>

namespace {
// Excel's limit for the text of one cell, in UTF-16 code units.
constexpr qsizetype kCellTextMax = 32767;
constexpr int kSheetNameMax = 31;
static_assert(kWorkbookRowsPerSheet + 1 == LXW_ROW_MAX, "a sheet holds its header and the rows");
std::atomic<int> rowsPerSheetForTesting { 0 };
// Column widths, in characters: wide enough for the header and nine values in ten, never so
// wide that one long address pushes every other column off the screen.
constexpr double kWidthMin = 6;
constexpr double kWidthMax = 60;
constexpr double kWidthPadding = 2;

bool isNumberColumn(int column)
{
    return column == ColReviews || column == ColCheckins || column == ColLatitude
        || column == ColLongitude;
}

// A plain decimal number (sign, digits, a point, an exponent), nothing around it, with no more
// significant digits than a double keeps exactly: anything else stays text as it came.
bool readNumber(const QString &text, double &number)
{
    static const QRegularExpression pattern(
        QStringLiteral("^[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)([eE][+-]?[0-9]{1,3})?$"));
    if (!pattern.match(text).hasMatch())
        return false;
    qsizetype significant = 0;
    bool leading = true;
    for (const QChar c : text) {
        if (c == u'e' || c == u'E')
            break;
        if (c < u'0' || c > u'9')
            continue;
        if (leading && c == u'0')
            continue;
        leading = false;
        ++significant;
    }
    if (significant > 15)
        return false;
    bool ok = false;
    number = text.toDouble(&ok);
    return ok && std::isfinite(number);
}

// The length a reader sees: characters, not UTF-16 units or UTF-8 bytes.
qsizetype shownLength(QAnyStringView value)
{
    return value.visit([](auto view) -> qsizetype {
        using View = decltype(view);
        qsizetype length = 0;
        if constexpr (std::is_same_v<View, QUtf8StringView>) {
            for (const char byte : view)
                length += (static_cast<unsigned char>(byte) & 0xC0) != 0x80 ? 1 : 0;
        } else if constexpr (std::is_same_v<View, QStringView>) {
            for (const QChar c : view)
                length += c.isLowSurrogate() ? 0 : 1;
        } else {
            length = view.size();
        }
        return length;
    });
}

// Whether XML 1.0 admits the code point at all. The format has no escape for the others that
// every reader decodes, and one of them makes the whole sheet unreadable.
bool isXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF)
        || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// text without what XML 1.0 forbids: controls other than tab, line feed and carriage return,
// U+FFFE, U+FFFF, and a surrogate that is not part of a pair.
QString xmlText(QStringView text)
{
    QString kept;
    kept.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            kept += c;
            kept += text.at(++i);
        } else if (isXmlChar(c.unicode())) {
            kept += c;
        }
    }
    return kept;
}

bool needsCare(QStringView text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == u'_' || c.isSurrogate() || u >= 0xFFFE)
            return true;
    }
    return false;
}

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Whether the underscore at i starts a sequence a reader would decode as _xHHHH_.
bool startsEscape(QStringView text, qsizetype i)
{
    if (i + 6 >= text.size() || text.at(i + 1) != u'x' || text.at(i + 6) != u'_')
        return false;
    for (qsizetype k = i + 2; k < i + 6; ++k) {
        if (!isHexDigit(text.at(k)))
            return false;
    }
    return true;
}

// The text of a cell as the file stores it. A reader decodes every _xHHHH_ sequence, so one
// that is part of the value keeps its underscore as _x005F_ (libxlsxwriter does not do this).
// The limit of a cell holds for the stored text, so the value is cut after that escaping, at a
// whole character; what the reader sees is then the start of the value.
QByteArray cellText(QAnyStringView value)
{
    const QString raw = value.toString();
    if (raw.size() <= kCellTextMax && !needsCare(raw))
        return raw.toUtf8();
    const QString text = xmlText(raw);
    static const QString escapedUnderscore = QStringLiteral("_x005F_");
    QString stored;
    stored.reserve(std::min(text.size(), kCellTextMax));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool pair = text.at(i).isHighSurrogate();
        const bool escape = text.at(i) == u'_' && startsEscape(text, i);
        const qsizetype units = escape ? escapedUnderscore.size() : pair ? 2 : 1;
        if (stored.size() + units > kCellTextMax)
            break;
        if (escape)
            stored += escapedUnderscore;
        else
            stored += text.at(i);
        if (pair)
            stored += text.at(++i);
    }
    return stored.toUtf8();
}

std::vector<double> columnWidths(
    const ResultModel &model, const QList<int> &columns, const QList<int> &rows)
{
    std::vector<double> widths;
    std::vector<qsizetype> lengths;
    lengths.reserve(size_t(rows.size()));
    for (int column : columns) {
        lengths.clear();
        for (int row : rows)
            lengths.push_back(shownLength(model.valueView(row, column)));
        qsizetype typical = 0;
        if (!lengths.empty()) {
            const auto at = lengths.begin() + qsizetype(lengths.size() * 9 / 10);
            std::nth_element(lengths.begin(), at, lengths.end());
            typical = at == lengths.end() ? lengths.back() : *at;
        }
        const qsizetype header = resultColumnCaptions().at(column).size();
        widths.push_back(
            std::clamp(double(std::max(header, typical)) + kWidthPadding, kWidthMin, kWidthMax));
    }
    return widths;
}

QString sheetCategory(
    const ResultModel &model, const QList<int> &rows, const QString &fallbackCategory)
{
    if (rows.isEmpty())
        return fallbackCategory;
    const QString first = model.value(rows.first(), ColCategory);
    for (int row : rows) {
        if (model.valueView(row, ColCategory) != first)
            return QStringLiteral("Leads");
    }
    return first;
}

QString libraryError(lxw_error error)
{
    return QString::fromUtf8(lxw_strerror(error));
}

// The names of the sheets: the first is the category's, each further one that name (cut to fit)
// with the sheet's number, none equal to another in any letter case.
QStringList sheetNames(const QString &first, int count)
{
    QStringList names { first };
    const auto taken = [&names](const QString &name) {
        return std::any_of(names.cbegin(), names.cend(),
            [&name](const QString &t) { return t.compare(name, Qt::CaseInsensitive) == 0; });
    };
    for (int number = 2; number <= count; ++number) {
        const QString suffix = u' ' + QString::number(number);
        QString name;
        for (qsizetype keep = std::min(first.size(), kSheetNameMax - suffix.size()); keep >= 0;
             --keep) {
            if (keep > 0 && first.at(keep - 1).isHighSurrogate())
                continue;
            QString stem = first.left(keep);
            while (stem.endsWith(u' ') || stem.endsWith(u'\''))
                stem.chop(1);
            name = (stem + suffix).trimmed();
            if (!taken(name))
                break;
        }
        names.append(name);
    }
    return names;
}

// Writes the whole workbook to fileName, which libxlsxwriter opens itself; its scratch files go
// to scratchFolder.
bool writeWorkbook(const QString &fileName, const QString &scratchFolder, const ResultModel &model,
    const QList<int> &columns, const QList<int> &rows, const QString &sheetName, QString &error)
{
    const QByteArray path = QFile::encodeName(fileName);
    QByteArray scratch = QFile::encodeName(scratchFolder);
    // Constant memory: each row goes to disk as it is written, so a list of 100k rows does not
    // sit in memory a second time.
    lxw_workbook_options options {};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = scratch.data();
    lxw_workbook *workbook = workbook_new_opt(path.constData(), &options);
    if (!workbook) {
        error = QStringLiteral("the workbook could not be started");
        return false;
    }
    lxw_format *bold = workbook_add_format(workbook);
    if (!bold) {
        workbook_close(workbook);
        error = QStringLiteral("the sheet could not be made");
        return false;
    }
    format_set_bold(bold);

    const std::vector<double> widths = columnWidths(model, columns, rows);
    lxw_error failure = LXW_NO_ERROR;
    const auto keep = [&failure](lxw_error result) {
        if (failure == LXW_NO_ERROR)
            failure = result;
    };
    const qsizetype perSheet = workbookRowsPerSheet();
    const QStringList names = sheetNames(sheetName, workbookSheetCount(rows.size()));
    for (qsizetype s = 0; s < names.size() && failure == LXW_NO_ERROR; ++s) {
        const QByteArray name = names.at(s).toUtf8();
        lxw_worksheet *sheet = workbook_add_worksheet(workbook, name.constData());
        if (!sheet) {
            workbook_close(workbook);
            error = QStringLiteral("the sheet could not be made");
            return false;
        }
        // In constant-memory mode everything that precedes the cells in the sheet comes first.
        for (int i = 0; i < columns.size(); ++i)
            worksheet_set_column(sheet, lxw_col_t(i), lxw_col_t(i), widths.at(size_t(i)), nullptr);
        worksheet_freeze_panes(sheet, 1, 0);
        for (int i = 0; i < columns.size(); ++i)
            keep(worksheet_write_string(sheet, 0, lxw_col_t(i),
                resultColumnCaptions().at(columns.at(i)).toUtf8().constData(), bold));

        lxw_row_t line = 1;
        const qsizetype end = std::min(rows.size(), (s + 1) * perSheet);
        for (qsizetype r = s * perSheet; r < end && failure == LXW_NO_ERROR; ++r) {
            const int row = rows.at(r);
            for (int i = 0; i < columns.size() && failure == LXW_NO_ERROR; ++i) {
                const int column = columns.at(i);
                const QAnyStringView value = model.valueView(row, column);
                double number = 0;
                if (isNumberColumn(column) && readNumber(value.toString(), number))
                    keep(worksheet_write_number(sheet, line, lxw_col_t(i), number, nullptr));
                else
                    keep(worksheet_write_string(
                        sheet, line, lxw_col_t(i), cellText(value).constData(), nullptr));
            }
            ++line;
        }
    }
    // Closing writes the file; it also frees the workbook when the cells failed.
    const lxw_error closed = workbook_close(workbook);
    keep(closed);
    if (failure != LXW_NO_ERROR) {
        error = libraryError(failure);
        return false;
    }
    return true;
}

} // namespace

QString workbookSheetName(const QString &category)
{
    QString name;
    for (const QChar c : category) {
        switch (c.unicode()) {
        case u'[':
        case u']':
        case u':':
        case u'*':
        case u'?':
        case u'/':
        case u'\\':
            name += u' ';
            break;
        default:
            name += c.category() == QChar::Other_Control ? QChar(u' ') : c;
        }
    }
    name = xmlText(name).simplified();
    // Excel reads an apostrophe at either end as quoting, so there are none.
    const auto strip = [&name] {
        while (name.startsWith(u'\'') || name.startsWith(u' '))
            name.remove(0, 1);
        while (name.endsWith(u'\'') || name.endsWith(u' '))
            name.chop(1);
    };
    strip();
    if (name.size() > kSheetNameMax) {
        qsizetype keep = kSheetNameMax;
        if (name.at(keep - 1).isHighSurrogate())
            --keep;
        name.truncate(keep);
        strip();
    }
    if (name.isEmpty() || name.compare(u"History", Qt::CaseInsensitive) == 0)
        return name.isEmpty() ? QStringLiteral("Leads") : name + QStringLiteral(" leads");
    return name;
}

int workbookRowsPerSheet()
{
    const int rows = rowsPerSheetForTesting.load();
    return rows > 0 ? rows : kWorkbookRowsPerSheet;
}

void setWorkbookRowsPerSheetForTesting(int rows)
{
    rowsPerSheetForTesting.store(rows);
}

int workbookSheetCount(qsizetype rows)
{
    const qsizetype perSheet = workbookRowsPerSheet();
    return int(std::max<qsizetype>(1, (rows + perSheet - 1) / perSheet));
}

bool SaveWorkbook(const QString &AFileName, const ResultModel &model, const QString &exportFields,
    const QList<int> &rows, const QString &fallbackCategory, QString *error,
    const std::atomic<bool> *cancelled)
{
    const auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };
    QList<int> kept;
    kept.reserve(rows.size());
    for (int row : rows) {
        if (row >= 0 && row < model.rowCount())
            kept.append(row);
    }

    // libxlsxwriter writes only to a path: the workbook and its scratch files are made beside
    // the target, and the finished file replaces it (or is handed to a device or FIFO).
    ExportFile file(AFileName);
    if (!file.openScratchPath())
        return fail(file.errorString());
    QString reason;
    if (!writeWorkbook(file.scratchPath(), file.scratchFolder(), model,
            chosenExportColumns(exportFields), kept,
            workbookSheetName(sheetCategory(model, kept, fallbackCategory)), reason))
        return fail(reason);
    if (cancelled && cancelled->load())
        return fail(QString());
    if (!file.commit())
        return fail(file.errorString());
    return true;
}
