// The settings reader on any file content: encodings, line breaks, tags, flags and protected
// passwords. It must never fail hard, and whatever it reads must be writable and read back.
#include "settings/PasswordProtector.h"
#include "settings/Settings.h"

#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdlib>

namespace {

const PasswordProtector &protector()
{
    static const PasswordProtector instance = [] {
        const QString keyFile = QDir::tempPath() + QStringLiteral("/quorvex-fuzz-settings.key");
        QFile file(keyFile);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(QByteArray(32, 'k'));
        return PasswordProtector(keyFile);
    }();
    return instance;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    Settings settings;
    QString error;
    const bool complete = readSettingsBytes(settings, bytes, protector(), &error);
    if (complete != error.isEmpty())
        std::abort();
    if (settings.eDelimiter.isEmpty())
        std::abort();

    // A value protected now must come back in clear.
    QString stored;
    QString clear;
    if (!settings.ePassword.isEmpty()) {
        if (!protector().protect(settings.ePassword, &stored)
            || !protector().unprotect(stored, &clear) || clear != settings.ePassword)
            std::abort();
    }
    QString text;
    if (!settingsFileText(settings, protector(), &text))
        std::abort();
    return 0;
}
