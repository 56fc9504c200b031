#pragma once

#include <QByteArray>
#include <QString>

// Keeps the proxy password out of settings.dat in clear: AES-256-GCM with a random per-user key
// held in a key file of mode 0600 beside the settings. The key file is made by the first protect;
// reading never creates it.
class PasswordProtector final
{
public:
    explicit PasswordProtector(QString keyFileName);

    // Base64 of nonce (12 bytes), cipher text and tag (16 bytes); the empty text for an empty
    // password. False with an error text naming the key file when no key could be had.
    bool protect(const QString &password, QString *protectedText, QString *error = nullptr) const;
    // False when the text is not a value this key protected (an older file's clear password).
    bool unprotect(const QString &protectedText, QString *password) const;

private:
    bool readKey(QByteArray *key) const;
    bool createKey(QByteArray *key, QString *error) const;

    QString m_keyFileName;
    mutable QByteArray m_key; // cached once read or made
};
