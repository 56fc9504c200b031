#include "XlsxExport.h"

#include "places/ResultColumns.h"
#include "places/ResultModel.h"
#include "places/ExportWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryFile>
#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

#include <xlsxwriter.h>

namespace {
// Excel's limit for the text of one cell, in UTF-16 code units.
constexpr qsizetype kCellTextMax = 32767;
constexpr int kSheetNameMax = 31;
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

QByteArray cellText(QAnyStringView value)
{
    QString text = value.toString();
    if (text.size() > kCellTextMax) {
        qsizetype keep = kCellTextMax;
        if (text.at(keep - 1).isHighSurrogate())
            --keep;
        text.truncate(keep);
    }
    // The format writes a control character as _xHHHH_, and a reader decodes every such
    // sequence: one that is part of the value keeps its underscore as _x005F_. (libxlsxwriter
    // escapes the control characters but not this.)
    static const QRegularExpression escapeLike(QStringLiteral("_(?=x[0-9A-Fa-f]{4}_)"));
    if (text.contains(QLatin1String("_x")))
        text.replace(escapeLike, QStringLiteral("_x005F_"));
    return text.toUtf8();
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

// Writes the whole workbook to fileName, which libxlsxwriter opens itself.
bool writeWorkbook(const QString &fileName, const ResultModel &model, const QList<int> &columns,
    const QList<int> &rows, const QString &sheetName, QString &error)
{
    const QByteArray path = QFile::encodeName(fileName);
    // Constant memory: each row goes to disk as it is written, so a list of 100k rows does not
    // sit in memory a second time.
    lxw_workbook_options options {};
    options.constant_memory = LXW_TRUE;
    lxw_workbook *workbook = workbook_new_opt(path.constData(), &options);
    if (!workbook) {
        error = QStringLiteral("the workbook could not be started");
        return false;
    }
    const QByteArray name = sheetName.toUtf8();
    lxw_worksheet *sheet = workbook_add_worksheet(workbook, name.constData());
    lxw_format *bold = workbook_add_format(workbook);
    if (!sheet || !bold) {
        workbook_close(workbook);
        error = QStringLiteral("the sheet could not be made");
        return false;
    }
    format_set_bold(bold);

    // In constant-memory mode everything that precedes the cells in the sheet comes first.
    const std::vector<double> widths = columnWidths(model, columns, rows);
    for (int i = 0; i < columns.size(); ++i)
        worksheet_set_column(sheet, lxw_col_t(i), lxw_col_t(i), widths.at(size_t(i)), nullptr);
    worksheet_freeze_panes(sheet, 1, 0);

    lxw_error failure = LXW_NO_ERROR;
    const auto keep = [&failure](lxw_error result) {
        if (failure == LXW_NO_ERROR)
            failure = result;
    };
    for (int i = 0; i < columns.size(); ++i)
        keep(worksheet_write_string(sheet, 0, lxw_col_t(i),
            resultColumnCaptions().at(columns.at(i)).toUtf8().constData(), bold));

    lxw_row_t line = 1;
    for (int row : rows) {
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
    // Closing writes the file; it also frees the workbook when the cells failed.
    const lxw_error closed = workbook_close(workbook);
    keep(closed);
    if (failure != LXW_NO_ERROR) {
        error = libraryError(failure);
        return false;
    }
    return true;
}

bool copyInto(QFile &from, QSaveFile &to)
{
    QByteArray chunk;
    while (!(chunk = from.read(1 << 16)).isEmpty()) {
        if (to.write(chunk) != chunk.size())
            return false;
    }
    return from.error() == QFileDevice::NoError;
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
    name = name.simplified();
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

bool isWorkbookFileName(const QString &fileName)
{
    return fileName.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive);
}

QString exportFileNameFor(const QString &fileName, bool workbookChosen)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == u"xlsx" || suffix == u"csv" || suffix == u"txt" || !workbookChosen)
        return fileName;
    return fileName + QStringLiteral(".xlsx");
}

bool SaveWorkbook(const QString &AFileName, const ResultModel &model, const QString &exportFields,
    const QList<int> &rows, const QString &fallbackCategory, QString *error)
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

    // libxlsxwriter writes only to a path, so the workbook is made whole in a temporary file and
    // then goes into place the way the delimited export does.
    QTemporaryFile scratch(QDir::tempPath() + QStringLiteral("/quorvex-export-XXXXXX.xlsx"));
    if (!scratch.open())
        return fail(scratch.errorString());
    QString reason;
    if (!writeWorkbook(scratch.fileName(), model, chosenExportColumns(exportFields), kept,
            workbookSheetName(sheetCategory(model, kept, fallbackCategory)), reason))
        return fail(reason);

    QFile made(scratch.fileName());
    QSaveFile file(AFileName);
    if (!made.open(QIODevice::ReadOnly))
        return fail(made.errorString());
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    if (!copyInto(made, file) || !file.commit()) {
        const QString why
            = file.error() != QFileDevice::NoError ? file.errorString() : made.errorString();
        file.cancelWriting();
        return fail(why);
    }
    return true;
}
