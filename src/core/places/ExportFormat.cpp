/*
 * Translates between export formats, the names an option takes and the endings of file names. The
 * ending tests ignore letter case and fall back to delimited text. exportTargetFor() builds on
 * them to settle a typed name: a telling ending wins over the chosen format, otherwise the choice
 * supplies the ending.
 */
#include "ExportFormat.h"

#include <QFileInfo>

bool exportFormatFromName(QStringView name, ExportFormat &format)
{
    static const struct
    {
        const char16_t *name;
        ExportFormat format;
    } names[] = {
        { u"csv", ExportFormat::Delimited },
        { u"xlsx", ExportFormat::Workbook },
        { u"hubspot", ExportFormat::HubSpot },
        { u"vcard", ExportFormat::VCard },
        { u"jsonl", ExportFormat::JsonLines },
    };
    // The match is exact, letter case included; format keeps its old value when no name fits.
    for (const auto &entry : names) {
        if (name == QStringView(entry.name)) {
            format = entry.format;
            return true;
        }
    }
    return false;
}

ExportFormat exportFormatOfFileName(const QString &fileName)
{
    const auto endsWith
        = [&fileName](QLatin1StringView end) { return fileName.endsWith(end, Qt::CaseInsensitive); };
    if (endsWith(QLatin1StringView(".xlsx")))
        return ExportFormat::Workbook;
    if (endsWith(QLatin1StringView(".vcf")))
        return ExportFormat::VCard;
    if (endsWith(QLatin1StringView(".jsonl")))
        return ExportFormat::JsonLines;
    if (endsWith(QLatin1StringView(".hubspot.csv")))
        return ExportFormat::HubSpot;
    return ExportFormat::Delimited;
}

QString exportFormatSuffix(ExportFormat format)
{
    switch (format) {
    case ExportFormat::Workbook:
        return QStringLiteral(".xlsx");
    case ExportFormat::VCard:
        return QStringLiteral(".vcf");
    case ExportFormat::JsonLines:
        return QStringLiteral(".jsonl");
    case ExportFormat::Delimited:
    case ExportFormat::HubSpot:
        break;
    }
    return QStringLiteral(".csv");
}

ExportTarget exportTargetFor(const QString &fileName, ExportFormat chosen)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    const ExportFormat named = exportFormatOfFileName(fileName);
    // Delimited here may only mean that no ending was recognised, so the plain suffix is looked at
    // next.
    if (named != ExportFormat::Delimited)
        return { fileName, named };
    if (suffix == u"csv")
        return { fileName, chosen == ExportFormat::HubSpot ? chosen : ExportFormat::Delimited };
    if (suffix == u"txt" || chosen == ExportFormat::Delimited)
        return { fileName, ExportFormat::Delimited };
    // An unknown ending is kept and added to: "list.v2" with Workbook chosen becomes
    // "list.v2.xlsx". HubSpot turns "leads" into "leads.csv", whose name alone would read as
    // Delimited, so the format travels with it.
    return { fileName + exportFormatSuffix(chosen), chosen };
}
