/*
 * Turns the bytes of a body into text by the charset its content type declares. decodeBody tries
 * Qt's decoders first, then iconv for names Qt does not know, and last a guess between UTF-8 and
 * Latin-1. Malformed bytes do not make it fail; a caller that sets useUtf8 skips the choice
 * altogether.
 */
#include "BodyDecoder.h"

#include <QList>
#include <QStringDecoder>
#include <QSysInfo>
#include <cerrno>
#include <iconv.h>
#include <optional>

namespace {

// The name comes from outside and is passed on to iconv_open. Leaving out "/" keeps iconv suffixes
// such as "//IGNORE" from being requested through it.
bool isCharsetName(const QByteArray &name)
{
    if (name.isEmpty() || name.size() > 64)
        return false;
    for (const char c : name) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                || c == '-' || c == '_' || c == '.' || c == ':';
        if (!allowed)
            return false;
    }
    return true;
}

std::optional<QString> iconvDecode(const QByteArray &charset, const QByteArray &body)
{
    // Naming the byte order matches QString's units in memory and keeps iconv from writing a byte
    // order mark.
    const char *target = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "UTF-16LE" : "UTF-16BE";
    iconv_t cd = iconv_open(target, charset.constData());
    if (cd == iconv_t(-1))
        return std::nullopt;

    QString result;
    result.reserve(body.size());
    QByteArray out(4096, Qt::Uninitialized);
    char *in = const_cast<char *>(body.constData());
    size_t inLeft = size_t(body.size());
    const auto flush = [&](size_t outLeft) {
        // Bytes written, two for each UTF-16 unit: with 4090 of 4096 left, 6 bytes make 3 units.
        const qsizetype produced = out.size() - qsizetype(outLeft);
        result.append(QStringView(reinterpret_cast<const char16_t *>(out.constData()), produced / 2));
    };
    while (inLeft > 0) {
        char *outPtr = out.data();
        size_t outLeft = size_t(out.size());
        const size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        flush(outLeft);
        // E2BIG only means that out is full; in has moved on, and the next turn continues there.
        if (rc == size_t(-1) && errno != E2BIG) {
            // An invalid or cut-off sequence: one replacement character, then go on behind it.
            result.append(QChar::ReplacementCharacter);
            ++in;
            --inLeft;
            // Returns the converter to its initial state, which matters for charsets with shift
            // sequences.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return result;
}

QString utf8OrLatin1(const QByteArray &body)
{
    // Stateless makes a sequence cut off at the end count as an error instead of being held for
    // more input.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(body);
    if (!utf8.hasError())
        return text;
    // Latin-1 gives every byte a character, so this cannot fail.
    return QString::fromLatin1(body);
}

} // namespace

QByteArray declaredCharset(const QByteArray &contentType)
{
    const QList<QByteArray> parts = contentType.split(';');
    // Part 0 is the media type; parameters start at 1, and the first charset wins.
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray part = parts[i].trimmed();
        const qsizetype eq = part.indexOf('=');
        if (eq < 0 || part.left(eq).trimmed().toLower() != "charset")
            continue;
        QByteArray value = part.mid(eq + 1).trimmed();
        // The size test keeps a single quote from counting as both the opening and the closing
        // one.
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return value.trimmed();
    }
    return {};
}

QString decodeBody(const QByteArray &body, const QByteArray &contentType, bool useUtf8)
{
    if (useUtf8)
        return QString::fromUtf8(body);
    const QByteArray charset = declaredCharset(contentType);
    if (isCharsetName(charset)) {
        if (const auto encoding = QStringConverter::encodingForName(charset.constData())) {
            QStringDecoder decoder(*encoding);
            return decoder.decode(body);
        }
        // Empty only when iconv does not know the name; then the guess below decides.
        if (const auto text = iconvDecode(charset, body))
            return *text;
    }
    return utf8OrLatin1(body);
}
