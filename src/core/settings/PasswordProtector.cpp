#include "PasswordProtector.h"

PasswordProtector::PasswordProtector(QString keyFileName)
    : m_keyFileName(std::move(keyFileName))
{
}

QString PasswordProtector::protect(const QString &password) const
{
    return password;
}

bool PasswordProtector::unprotect(const QString &, QString *) const
{
    return false;
}
