// Where the window was, which columns it showed in which order and how wide, and where the last
// export went, kept between starts in window.ini beside registry.ini (the settings file holds
// only what the Settings dialog sets, and the export chooser never follows the columns shown).
#include "FMain.h"

#include "places/ResultColumns.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QSettings>
#include <QStandardPaths>
#include <QTableView>

namespace {

QString placementFile(const QString &folder)
{
    return QDir(folder).filePath(QStringLiteral("window.ini"));
}

// By caption, so that what is kept of a column stays with it when columns are added.
QString columnKey(int column)
{
    return QStringLiteral("columns/") + resultColumnCaptions().at(column);
}

const QString kOrderKey = QStringLiteral("columnOrder/captions");
const QString kHiddenKey = QStringLiteral("columnOrder/hidden");
const QString kExportFolderKey = QStringLiteral("export/folder");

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

    const QStringList &captions = resultColumnCaptions();
    // The order kept, with a column it does not name (one that came with a later version)
    // right after the column before it.
    QList<int> order;
    for (const QString &caption : kept.value(kOrderKey).toStringList()) {
        const int column = int(captions.indexOf(caption));
        if (column >= 0 && !order.contains(column))
            order.append(column);
    }
    if (!order.isEmpty()) {
        for (int c = 0; c < ColumnCount; ++c) {
            if (!order.contains(c))
                order.insert(c == 0 ? 0 : order.indexOf(c - 1) + 1, c);
        }
        QHeaderView *header = lvwResults->horizontalHeader();
        for (int visual = 0; visual < order.size(); ++visual)
            header->moveSection(header->visualIndex(order.at(visual)), visual);
    }
    int hidden = 0;
    for (const QString &caption : kept.value(kHiddenKey).toStringList()) {
        const int column = int(captions.indexOf(caption));
        // One column at least stays, whatever the file says.
        if (column >= 0 && hidden + 1 < ColumnCount) {
            lvwResults->setColumnHidden(column, true);
            ++hidden;
        }
    }
}

void TfrmMain::savePlacement() const
{
    QSettings kept(placementFile(AppDataFolder), QSettings::IniFormat);
    kept.setValue(QStringLiteral("window/geometry"), saveGeometry());
    const QHeaderView *header = lvwResults->horizontalHeader();
    QStringList order;
    QStringList hidden;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int c = header->logicalIndex(visual);
        order.append(resultColumnCaptions().at(c));
        if (header->isSectionHidden(c))
            hidden.append(resultColumnCaptions().at(c));
        // A hidden column has no width of its own to keep.
        else
            kept.setValue(columnKey(c), lvwResults->columnWidth(c));
    }
    kept.setValue(kOrderKey, order);
    kept.setValue(kHiddenKey, hidden);
    kept.sync();
}

QString TfrmMain::exportFolder() const
{
    const QSettings kept(placementFile(AppDataFolder), QSettings::IniFormat);
    const QString last = kept.value(kExportFolderKey).toString();
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    // Without a documents folder of its own, the system names one that may not be there.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

void TfrmMain::rememberExportFolder(const QString &fileName) const
{
    QSettings kept(placementFile(AppDataFolder), QSettings::IniFormat);
    kept.setValue(kExportFolderKey, QFileInfo(fileName).absolutePath());
    kept.sync();
}
