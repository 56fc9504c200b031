#include "BrowserEmulation.h"

#include "net/Registry.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

namespace {

const QString kIEName = QStringLiteral("iexplore.exe");
constexpr qint64 kMaxVersionFileBytes = 256 * 1024 * 1024;

} // namespace

QString GetIEPath(const Registry &registry)
{
    QString command;
    registry.readText(RegistryRoot::ClassesRoot,
                      QStringLiteral("Applications\\iexplore.exe\\shell\\open\\command"), QString(),
                      command);
    const qsizetype at = command.indexOf(kIEName);
    if (at < 0)
        return {};
    // The quote that opens a quoted path goes, and so do the arguments. A command may also start
    // with the bare file name or an unquoted path: nothing of those is dropped.
    const qsizetype from = command.startsWith(u'"') ? 1 : 0;
    return command.mid(from, at - from) + kIEName;
}

QString fileVersionOf(const QString &path)
{
    // Only a regular file is read: a device or a pipe named here could be endless.
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return QStringLiteral("0");
    const QByteArray data = file.read(kMaxVersionFileBytes);
    // The fixed file information starts with this signature, then the structure version and the
    // two file-version words, all little-endian.
    static const QByteArray signature("\xBD\x04\xEF\xFE", 4);
    const qsizetype at = data.indexOf(signature);
    if (at < 0 || at + 16 > data.size())
        return QStringLiteral("0");
    const uchar *fields = reinterpret_cast<const uchar *>(data.constData() + at);
    const quint32 most = qFromLittleEndian<quint32>(fields + 8);
    const quint32 least = qFromLittleEndian<quint32>(fields + 12);
    return QStringLiteral("%1.%2.%3.%4")
            .arg(most >> 16)
            .arg(most & 0xFFFF)
            .arg(least >> 16)
            .arg(least & 0xFFFF);
}

QString GetIEFileVersion(const Registry &registry)
{
    const QString path = GetIEPath(registry);
    if (path.isEmpty())
        return QStringLiteral("0");
    return fileVersionOf(path);
}

QString GetIERegistryVersion(const Registry &registry)
{
    QString version;
    registry.readText(RegistryRoot::LocalMachine, QStringLiteral("Software\\Microsoft\\Internet Explorer"),
                      QStringLiteral("Version"), version);
    return version.isEmpty() ? QStringLiteral("0") : version;
}

quint32 browserEmulationNumber(const QString &IEVersion)
{
    quint32 number = 11001;
    if (IEVersion.isEmpty())
        return number;
    // Later marks override earlier ones, so "9.11" ends as 11001 although it begins with "9".
    const struct
    {
        const char *mark;
        quint32 number;
    } table[] = {{"8", 8888}, {"9", 9999}, {"10", 10001}, {"11", 11001}, {"9.11", 11001}, {"12", 12001}};
    for (const auto &row : table) {
        if (IEVersion.startsWith(QLatin1String(row.mark)))
            number = row.number;
    }
    return number;
}

void SetIERegistryKey(Registry &registry, const QString &IEVersion)
{
    const quint32 number = browserEmulationNumber(IEVersion);
    const QString key = QString::fromUtf16(kBrowserEmulationKey);
    // A failed write is not reported: the browser then keeps its default mode.
    if (registry.writeDword(RegistryRoot::CurrentUser, key, QStringLiteral("Quorvex.exe"), number))
        registry.writeDword(RegistryRoot::CurrentUser, key, QStringLiteral("Zentarro.exe"), number);
}

void writeBrowserEmulation(Registry &registry)
{
    QString version = GetIEFileVersion(registry);
    if (version == QLatin1String("0"))
        version = GetIERegistryVersion(registry);
    SetIERegistryKey(registry, version);
}
