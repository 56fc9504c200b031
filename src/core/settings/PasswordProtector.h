#pragma once

#include <QString>

// Keeps the proxy password out of settings.dat in clear: AES-256-GCM with a random per-user key
// held in a key file of mode 0600 beside the settings.
class PasswordProtector
{
public:
    explicit PasswordProtector(QString keyFileName);

    // Base64 of nonce, cipher text and tag; the empty text for an empty password.
    QString protect(const QString &password) const;
    // False when the text is not a value this key protected (an older file's clear password).
    bool unprotect(const QString &protectedText, QString *password) const;

    QString keyFileName() const { return m_keyFileName; }

private:
    QString m_keyFileName;
};
