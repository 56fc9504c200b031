#include "VersionDescriptor.h"

#include "text/UUtilities.h"

#include <QRegularExpression>
#include <cmath>

bool offeredVersionText(const QString &descriptor, QString &version)
{
    const QStringList lines = splitLines(descriptor);
    if (lines.size() < 3)
        return false;
    version = lines.at(2);
    const qsizetype at = version.indexOf(QLatin1String("Version="), 0, Qt::CaseSensitive);
    if (at >= 0)
        version.remove(at, 8);
    return true;
}

double versionNumber(const QString &text)
{
    // Digits with an optional point part and exponent, blanks around allowed; never a group
    // separator or a comma, so the answer does not depend on the locale.
    static const QRegularExpression number(QStringLiteral(
        "^[ \\t]*[+-]?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?[ \\t]*$"));
    if (!number.match(text).hasMatch())
        return 0.0;
    bool ok = false;
    // QString::toDouble reads the C locale's form whatever QLocale::setDefault says.
    const double value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

bool isNewerVersion(const QString &offered, const QString &own)
{
    return !(versionNumber(own) >= versionNumber(offered));
}
