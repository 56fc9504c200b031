// Where the window was and how wide its columns were, kept between starts in window.ini beside
// registry.ini (the settings file holds only what the Settings dialog sets).
#include "FMain.h"

#include "places/ResultColumns.h"

#include <QDir>
#include <QHeaderView>
#include <QSettings>
#include <QTableView>

namespace {

QString placementFile(const QString &folder)
{
    return QDir(folder).filePath(QStringLiteral("window.ini"));
}

QString columnKey(int column)
{
    // By caption, so that a width stays with its column when columns are added.
    return QStringLiteral("columns/") + resultColumnCaptions().at(column);
}

} // namespace

void TfrmMain::restorePlacement()
{
    const QSettings kept(placementFile(AppDataFolder), QSettings::IniFormat);
    const QByteArray geometry = kept.value(QStringLiteral("window/geometry")).toByteArray();
    // Nothing kept, or nothing usable: the first start's size, centred.
    if (!geometry.isEmpty())
        restoreGeometry(geometry);
    for (int c = 0; c < ColumnCount; ++c) {
        bool ok = false;
        const int width = kept.value(columnKey(c)).toInt(&ok);
        if (ok && width > 0)
            lvwResults->setColumnWidth(c, width);
    }
}

void TfrmMain::savePlacement() const
{
    QSettings kept(placementFile(AppDataFolder), QSettings::IniFormat);
    kept.setValue(QStringLiteral("window/geometry"), saveGeometry());
    for (int c = 0; c < ColumnCount; ++c) {
        // A hidden column has no width of its own to keep.
        if (!lvwResults->isColumnHidden(c))
            kept.setValue(columnKey(c), lvwResults->columnWidth(c));
    }
    kept.sync();
}
