#include "Settings.h"

#include "PasswordProtector.h"

void setRandomProxiesFromText(Settings &settings, const QString &text)
{
    settings.eRandomProxies = text.isEmpty() ? QStringList{} : QStringList{text};
}

bool LoadSettings(Settings &settings, const QString &, const PasswordProtector &, QString *)
{
    const QString exportFields = settings.eExportFields;
    settings = Settings{};
    settings.eExportFields = exportFields;
    return true;
}

bool SaveSettings(const Settings &, const QString &, const PasswordProtector &, QString *)
{
    return false;
}

QString settingsFileText(const Settings &, const PasswordProtector &)
{
    return {};
}
