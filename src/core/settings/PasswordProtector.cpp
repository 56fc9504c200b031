/*
 * Turns a password into Base64 text and back with an authenticated cipher, so that altered text or
 * another key gives a failure instead of a wrong password. Protecting loads the key or makes one,
 * encrypts the UTF-16 bytes under a new nonce and joins nonce, cipher text and tag; unprotecting
 * cuts the same three parts apart by their fixed sizes. Both go through readKey, which fills the
 * cache m_key from the key file. The sizes, their order and the associated data must stay the same
 * on both sides, or stored values can no longer be read.
 */
#include "PasswordProtector.h"

#include "AppFolder.h"

#include <QFile>
#include <QFileInfo>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace {

constexpr int kKeySize = 32;
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;
// Binds a protected value to its use, so a blob made for anything else never decrypts here.
constexpr char kAssociatedData[] = "Quorvex settings ePassword 1";

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext newContext()
{
    return CipherContext(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
}

const unsigned char *bytes(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

// The non-const data() detaches a shared array first, so OpenSSL writes into this copy alone.
unsigned char *bytes(QByteArray &data)
{
    return reinterpret_cast<unsigned char *>(data.data());
}

// The password's UTF-16 code units, little-endian, so that any text (lone surrogates included)
// comes back exactly.
QByteArray utf16Bytes(const QString &text)
{
    QByteArray out;
    out.reserve(text.size() * 2);
    for (const QChar c : text) {
        // Low byte first: U+20AC is stored as AC 20.
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

bool textFromUtf16Bytes(const QByteArray &data, QString *text)
{
    // Each code unit takes two bytes, so an odd count cannot be text from utf16Bytes; it also
    // keeps data[i + 1] below in range.
    if (data.size() % 2 != 0)
        return false;
    QString out;
    out.reserve(data.size() / 2);
    // Without quint8 a byte such as AC could be sign-extended where char is signed and spoil the
    // high half; AC 20 gives 0x00AC | 0x2000 = 0x20AC.
    for (qsizetype i = 0; i < data.size(); i += 2)
        out.append(QChar(char16_t(quint8(data[i]) | (quint8(data[i + 1]) << 8))));
    *text = out;
    return true;
}

} // namespace

PasswordProtector::PasswordProtector(QString keyFileName)
    : m_keyFileName(std::move(keyFileName))
{ }

bool PasswordProtector::readKey(QByteArray *key) const
{
    // An empty m_key means nothing is cached yet; once it is filled, the file is not read again by
    // this object.
    if (m_key.size() == kKeySize) {
        *key = m_key;
        return true;
    }
    QFile file(m_keyFileName);
    if (!QFileInfo(m_keyFileName).isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    // One byte more than a key is asked for, so that a longer file shows itself: it yields 33
    // bytes and is refused, as is a shorter one.
    const QByteArray data = file.read(kKeySize + 1);
    if (data.size() != kKeySize)
        return false;
    m_key = data;
    *key = data;
    return true;
}

bool PasswordProtector::createKey(QByteArray *key, QString *error) const
{
    QByteArray fresh(kKeySize, '\0');
    if (RAND_bytes(bytes(fresh), kKeySize) != 1) {
        if (error)
            *error = QStringLiteral("No random key could be made for \"%1\".").arg(m_keyFileName);
        return false;
    }
    // A key file that is there but unusable (cut off, damaged) protects nothing that can still be
    // read, so it is replaced.
    if (!writeOwnerOnlyFile(m_keyFileName, fresh, error))
        return false;
    // Cached only after the file is written, so no password is encrypted under a key that was
    // never stored.
    m_key = fresh;
    *key = fresh;
    return true;
}

bool PasswordProtector::protect(
    const QString &password, QString *protectedText, QString *error) const
{
    // An empty password needs no key, so none is read or made for it.
    if (password.isEmpty()) {
        protectedText->clear();
        return true;
    }
    QByteArray key;
    if (!readKey(&key)) {
        // Something other than a file, such as a folder, stands at the key's path: stop here with
        // a plain message before createKey tries to write there.
        if (QFileInfo(m_keyFileName).exists() && !QFileInfo(m_keyFileName).isFile()) {
            if (error)
                *error = QStringLiteral("Cannot create file \"%1\". It is not a file.")
                             .arg(m_keyFileName);
            return false;
        }
        if (!createKey(&key, error))
            return false;
    }

    const QByteArray plain = utf16Bytes(password);
    // GCM must not see the same nonce twice under one key, so each call draws a new one; the same
    // password therefore gives a different text each time.
    QByteArray nonce(kNonceSize, '\0');
    QByteArray cipher(plain.size(), '\0');
    QByteArray tag(kTagSize, '\0');
    const CipherContext ctx = newContext();
    int length = 0;
    int finalLength = 0;
    // The order matters: cipher first, then the nonce length, then key and nonce. An update with a
    // null output feeds in the associated data, which must come before the text, and the tag
    // exists only after the final step.
    const bool ok = ctx && RAND_bytes(bytes(nonce), kNonceSize) == 1
        && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1
        && EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, bytes(key), bytes(nonce)) == 1
        && EVP_EncryptUpdate(ctx.get(), nullptr, &length,
               reinterpret_cast<const unsigned char *>(kAssociatedData),
               int(sizeof kAssociatedData - 1))
            == 1
        && EVP_EncryptUpdate(ctx.get(), bytes(cipher), &length, bytes(plain), int(plain.size()))
            == 1
        && EVP_EncryptFinal_ex(ctx.get(), bytes(cipher) + length, &finalLength) == 1
        && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, bytes(tag)) == 1;
    if (!ok) {
        if (error)
            *error = QStringLiteral("The password could not be encrypted.");
        return false;
    }
    // GCM adds no padding, so the cipher text is as long as the plain bytes: "abc" gives 6, the
    // whole blob 12 + 6 + 16 = 34 bytes, and its Base64 48 characters.
    cipher.truncate(length + finalLength);
    *protectedText = QString::fromLatin1((nonce + cipher + tag).toBase64());
    return true;
}

bool PasswordProtector::unprotect(const QString &protectedText, QString *password) const
{
    // Standard Base64 only (a character outside Latin-1 becomes "?", which aborts the decoding):
    // anything else is a clear password from an older file.
    const auto decoded = QByteArray::fromBase64Encoding(
        protectedText.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Fewer than 28 bytes cannot hold a nonce and a tag; this also keeps the middle part's length
    // below from going negative.
    if (!decoded || decoded.decoded.size() < kNonceSize + kTagSize)
        return false;
    QByteArray key;
    if (!readKey(&key))
        return false;

    const QByteArray &blob = decoded.decoded;
    const QByteArray nonce = blob.left(kNonceSize);
    QByteArray tag = blob.right(kTagSize);
    const QByteArray cipher = blob.mid(kNonceSize, blob.size() - kNonceSize - kTagSize);
    QByteArray plain(cipher.size(), '\0');
    const CipherContext ctx = newContext();
    int length = 0;
    int finalLength = 0;
    // The tag is set before the final step, which compares it; until that succeeds the bytes in
    // plain are unverified and must not be handed out.
    const bool ok = ctx
        && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1
        && EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, bytes(key), bytes(nonce)) == 1
        && EVP_DecryptUpdate(ctx.get(), nullptr, &length,
               reinterpret_cast<const unsigned char *>(kAssociatedData),
               int(sizeof kAssociatedData - 1))
            == 1
        && EVP_DecryptUpdate(ctx.get(), bytes(plain), &length, bytes(cipher), int(cipher.size()))
            == 1
        && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, bytes(tag)) == 1
        && EVP_DecryptFinal_ex(ctx.get(), bytes(plain) + length, &finalLength) == 1;
    if (!ok)
        return false;
    plain.truncate(length + finalLength);
    return textFromUtf16Bytes(plain, password);
}
