#include "Settings.h"

#include "AppFolder.h"
#include "PasswordProtector.h"
#include "text/AsciiScan.h"
#include "text/UUtilities.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringDecoder>
#include <QStringEncoder>

#include <cmath>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString openingTag(const QString &key)
{
    return QStringLiteral("<%%") + key + QStringLiteral("%%>");
}

QString closingTag(const QString &key)
{
    return QStringLiteral("<%%/") + key + QStringLiteral("%%>");
}

// With the key ePort and the value 80 this gives <%%ePort%%>80<%%/ePort%%> and a line break. The
// value goes in as it is, without any escaping.
QString entry(const QString &key, const QString &value)
{
    return openingTag(key) + value + closingTag(key) + kCrLf;
}

// On is written as -1, which readFlag takes as on because it is a number other than zero.
QString flagText(bool on)
{
    return on ? QStringLiteral("-1") : QStringLiteral("0");
}

// A number in the user's number format gives on unless it is zero; else "True" or "False" in any
// letter case; anything else, the empty text included, is no boolean.
bool readFlag(const QString &value, bool *flag)
{
    // The default locale decides the decimal sign. Group separators are refused, so where the
    // comma groups digits "1,000" is no number and ends as no boolean.
    QLocale locale;
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    bool isNumber = false;
    const double number = locale.toDouble(value, &isNumber);
    // Infinity and not-a-number can also parse as a double; they are kept from counting as on and
    // fall through to the word tests, which refuse them.
    if (isNumber && std::isfinite(number)) {
        *flag = number != 0;
        return true;
    }
    if (AsciiScan::equalsIgnoringCase(value, u"True")) {
        *flag = true;
        return true;
    }
    if (AsciiScan::equalsIgnoringCase(value, u"False")) {
        *flag = false;
        return true;
    }
    return false;
}

// A byte-order mark decides the encoding and is cut off before decoding, so that it does not
// become a character in front of the first tag. Bytes without a mark are taken to be in the
// system's encoding, the one SaveSettings writes.
QString decodeBytes(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QStringDecoder(QStringDecoder::Utf8)(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringDecoder::Utf16LE)(bytes.mid(2));
    if (bytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringDecoder::Utf16BE)(bytes.mid(2));
    return QStringDecoder(QStringDecoder::System, QStringDecoder::Flag::Stateless)(bytes);
}

// Every line, the last one included, ends in CR LF; CR, LF and CR LF all end a line.
bool lineBreaksAreNormal(const QString &text)
{
    const QChar *data = text.constData();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = data[i].unicode();
        if (c == u'\r') {
            if (i + 1 >= n || data[i + 1] != u'\n')
                return false;
            // Steps over the LF of the pair, which the next round would otherwise take for a lone
            // one.
            ++i;
        } else if (c == u'\n') {
            return false;
        }
    }
    // Reached only when every break found is a CR LF pair. A text such as "a" still fails here,
    // because its last line has no break.
    return n == 0 || text.endsWith(kCrLf);
}

// Copies the stretches between breaks and puts CR LF after each: "a", CR, "b", LF, LF, "c" becomes
// a, b, an empty line and c, each ended by CR LF. Empty lines are therefore kept, and an empty
// text stays empty.
QString normaliseLineBreaks(const QString &text)
{
    if (lineBreaksAreNormal(text))
        return text; // the usual case; a large file is not copied once more
    QString out;
    // Only an estimate, with room for a sixteenth more characters and the final break; a text with
    // many short lines makes the string grow further.
    out.reserve(text.size() + text.size() / 16 + 2);
    const QChar *data = text.constData();
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = data[i].unicode();
        if (c != u'\r' && c != u'\n')
            continue;
        out.append(data + start, i - start);
        out.append(kCrLf);
        // The LF after a CR belongs to the same break; without this step a CR LF would give two
        // line ends.
        if (c == u'\r' && i + 1 < n && data[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n) {
        out.append(data + start, n - start);
        out.append(kCrLf);
    }
    return out;
}

// Every code unit up to 32 counts as blank, so space, tab, CR and LF all do. The empty text gives
// true as well.
bool onlyBlanks(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() > 32)
            return false;
    }
    return true;
}

enum class Kind { Flag, Text, Password, ProxyList };

// Ties a key's name in the file to the field that holds its value. A Flag row must set flag and a
// Text row must set text, since readKey and valueText follow these pointers without a null test.
// The other two kinds are handled by name in readKey and use neither.
struct Key
{
    const char *name;
    Kind kind;
    bool Settings::*flag;
    QString Settings::*text;
};

// The reading order; the writing order differs and lives in settingsFileText.
const Key kReadOrder[] = {
    { "rNoProxy", Kind::Flag, &Settings::rNoProxy, nullptr },
    { "rUseProxy", Kind::Flag, &Settings::rUseProxy, nullptr },
    { "rAuthentification", Kind::Flag, &Settings::rAuthentification, nullptr },
    { "eHost", Kind::Text, nullptr, &Settings::eHost },
    { "ePort", Kind::Text, nullptr, &Settings::ePort },
    { "eUserName", Kind::Text, nullptr, &Settings::eUserName },
    { "ePassword", Kind::Password, nullptr, &Settings::ePassword },
    { "rRandomProxy", Kind::Flag, &Settings::rRandomProxy, nullptr },
    { "eRandomProxies", Kind::ProxyList, nullptr, nullptr },
    { "eExportFields", Kind::Text, nullptr, &Settings::eExportFields },
    { "eRandom", Kind::Text, nullptr, &Settings::eRandom },
    { "cExtractEmails", Kind::Flag, &Settings::cExtractEmails, nullptr },
};

// Keys this program added to the file. They are written after eDelimiter, in this order, and
// read after it, so that an unreadable one never costs the user the older settings.
const Key kAddedKeys[] = {
    { "cGuardFormulas", Kind::Flag, &Settings::cGuardFormulas, nullptr },
};

// Keys of the lead journal, written and read after the place directory.
const Key kJournalKeys[] = {
    { "cKeepJournal", Kind::Flag, &Settings::cKeepJournal, nullptr },
    { "cSkipKnown", Kind::Flag, &Settings::cSkipKnown, nullptr },
};

// Keys of the web-site harvest, written and read after the journal's.
const Key kHarvestKeys[] = {
    { "cThoroughSearch", Kind::Flag, &Settings::cThoroughSearch, nullptr },
};

// Keys of the web-site harvest written and read after eSitesAtOnce.
const Key kLaterHarvestKeys[] = {
    { "cRunScripts", Kind::Flag, &Settings::cRunScripts, nullptr },
    { "cCheckMail", Kind::Flag, &Settings::cCheckMail, nullptr },
};

// Written and read after the window's last search.
const Key kRememberKey = { "cRememberSearch", Kind::Flag, &Settings::cRememberSearch, nullptr };

// Serves the loops in settingsFileText that write the smaller tables. A password or proxy list put
// in one of those tables would come out empty, as neither can be written as its plain field.
QString valueText(const Settings &settings, const Key &key)
{
    switch (key.kind) {
    case Kind::Flag:
        return flagText(settings.*key.flag);
    case Kind::Text:
        return settings.*key.text;
    case Kind::Password:
    case Kind::ProxyList:
        break; // the original keys only; written on their own
    }
    return {};
}

// The presence test on the bare name, then the value between the tags; false with an error text
// for a flag that reads as no boolean.
bool readKey(Settings &settings, const QString &whole, const Key &key,
    const PasswordProtector &protector, QString *error)
{
    const QString name = QLatin1String(key.name);
    // A key that is not there is no error: the field keeps the value it had before the call.
    if (!whole.contains(name, Qt::CaseSensitive))
        return true;
    // The cut is made on a copy, so whole stays complete for the keys still to be read.
    QString working = whole;
    const QString value = CutBetween(working, openingTag(name), closingTag(name), 0);
    switch (key.kind) {
    case Kind::Text:
        settings.*key.text = value;
        break;
    case Kind::Password: {
        QString clear;
        // When unprotect returns false, the text from the file itself is taken as the password.
        settings.ePassword = protector.unprotect(value, &clear) ? clear : value;
        break;
    }
    case Kind::ProxyList:
        setRandomProxiesFromText(settings, value);
        break;
    case Kind::Flag:
        // readFlag sets the field only when it succeeds, so after an unreadable value the flag
        // still holds its earlier state.
        if (!readFlag(value, &(settings.*key.flag))) {
            if (error)
                *error = QStringLiteral("'%1' is not a valid boolean value").arg(value);
            return false;
        }
        break;
    }
    return true;
}

} // namespace

void setRandomProxiesFromText(Settings &settings, const QString &text)
{
    settings.eRandomProxies = splitLines(text);
}

QString settingsTextFromBytes(const QByteArray &bytes)
{
    // Decoding has to come first, because in UTF-16 a line break is more than one byte and can
    // only be found among characters.
    return normaliseLineBreaks(decodeBytes(bytes));
}

bool readSettingsBytes(
    Settings &settings, const QByteArray &bytes, const PasswordProtector &protector, QString *error)
{
    const QString whole = settingsTextFromBytes(bytes);
    for (const Key &key : kReadOrder) {
        if (!readKey(settings, whole, key, protector, error))
            return false;
    }
    QString working = whole;
    const QString delimiter = CutBetween(working, openingTag(QStringLiteral("eDelimiter")),
        closingTag(QStringLiteral("eDelimiter")), 0);
    settings.eDelimiter = onlyBlanks(delimiter) ? QStringLiteral(",") : delimiter;
    for (const Key &key : kAddedKeys) {
        if (!readKey(settings, whole, key, protector, error))
            return false;
    }
    working = whole;
    // Anything but the known values is no choice, so the default rule decides.
    const QString source = CutBetween(working, openingTag(QStringLiteral("cmbPlaceSource")),
        closingTag(QStringLiteral("cmbPlaceSource")), 0);
    if (source == QLatin1String("graph") || source == QLatin1String("openstreetmap")
        || source == QLatin1String("overture") || source == QLatin1String("open"))
        settings.cmbPlaceSource = source;
    for (const Key &key : kJournalKeys) {
        if (!readKey(settings, whole, key, protector, error))
            return false;
    }
    for (const Key &key : kHarvestKeys) {
        if (!readKey(settings, whole, key, protector, error))
            return false;
    }
    working = whole;
    // Anything but a whole number from 1 to 16 is no choice: the default holds.
    bool ok = false;
    const int sites = CutBetween(working, openingTag(QStringLiteral("eSitesAtOnce")),
        closingTag(QStringLiteral("eSitesAtOnce")), 0)
                          .toInt(&ok);
    if (ok && sites >= kMinSitesAtOnce && sites <= kMaxSitesAtOnce)
        settings.eSitesAtOnce = sites;
    for (const Key &key : kLaterHarvestKeys) {
        if (!readKey(settings, whole, key, protector, error))
            return false;
    }
    // The search list's tags come after every other one.
    for (const auto &[name, value] :
        { std::pair { "memListCategories", &Settings::memListCategories },
            std::pair { "memListLocations", &Settings::memListLocations } }) {
        if (!whole.contains(openingTag(QLatin1String(name)), Qt::CaseSensitive))
            continue;
        working = whole;
        QString lines = CutBetween(
            working, openingTag(QLatin1String(name)), closingTag(QLatin1String(name)), 0);
        lines.replace(kCrLf, QStringLiteral("\n"));
        if (lines.endsWith(QLatin1Char('\n')))
            lines.chop(1);
        settings.*value = lines;
    }
    // Then the last search of the window, and whether it is kept.
    for (const auto &[name, value] : { std::pair { "eListRadius", &Settings::eListRadius },
             std::pair { "edtCategory", &Settings::edtCategory },
             std::pair { "edtLocation", &Settings::edtLocation },
             std::pair { "edtRadius", &Settings::edtRadius } }) {
        if (!whole.contains(openingTag(QLatin1String(name)), Qt::CaseSensitive))
            continue;
        working = whole;
        settings.*value = CutBetween(
            working, openingTag(QLatin1String(name)), closingTag(QLatin1String(name)), 0);
    }
    if (whole.contains(openingTag(QStringLiteral("cRememberSearch")), Qt::CaseSensitive)
        && !readKey(settings, whole, kRememberKey, protector, error))
        return false;
    return true;
}

bool LoadSettings(
    Settings &settings, const QString &fileName, const PasswordProtector &protector, QString *error)
{
    // Set aside because the next assignment wipes every field. A file that holds the key replaces
    // it later.
    const QString exportFields = settings.eExportFields;
    settings = Settings {};
    settings.eExportFields = exportFields;

    const QFileInfo info(fileName);
    // The reset has been done by now, so without a file the caller is left with the defaults.
    if (!info.exists())
        return true;
    // Never open what is not a plain file: a folder cannot be read and a pipe could block.
    if (!info.isFile()) {
        if (error)
            *error = QStringLiteral("Cannot open file \"%1\". It is not a file.").arg(fileName);
        return false;
    }
    if (info.size() > kMaxSettingsFileSize) {
        if (error)
            *error = QStringLiteral("Cannot read file \"%1\". It is too large.").arg(fileName);
        return false;
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error
                = QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString());
        return false;
    }
    // Asks for one byte more than the limit, since the file may have grown after its size was
    // checked. A file of exactly 67108864 bytes passes; one more byte shows up in bytes.size() and
    // is refused.
    const QByteArray bytes = file.read(kMaxSettingsFileSize + 1);
    if (bytes.size() > kMaxSettingsFileSize) {
        if (error)
            *error = QStringLiteral("Cannot read file \"%1\". It is too large.").arg(fileName);
        return false;
    }
    // A failed read can still return some bytes or none, which would look like a short or empty
    // file, so the error is checked before anything is parsed.
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error
                = QStringLiteral("Cannot read file \"%1\". %2").arg(fileName, file.errorString());
        return false;
    }
    return readSettingsBytes(settings, bytes, protector, error);
}

bool settingsFileText(
    const Settings &settings, const PasswordProtector &protector, QString *text, QString *error)
{
    QString password;
    if (!protector.protect(settings.ePassword, &password, error))
        return false;
    QString proxies;
    for (const QString &line : settings.eRandomProxies)
        proxies += line + kCrLf;

    *text = entry(QStringLiteral("rUseProxy"), flagText(settings.rUseProxy))
        + entry(QStringLiteral("rNoProxy"), flagText(settings.rNoProxy))
        + entry(QStringLiteral("rAuthentification"), flagText(settings.rAuthentification))
        + entry(QStringLiteral("eHost"), settings.eHost)
        + entry(QStringLiteral("ePort"), settings.ePort)
        + entry(QStringLiteral("eUserName"), settings.eUserName)
        + entry(QStringLiteral("ePassword"), password)
        + entry(QStringLiteral("eExportFields"), settings.eExportFields)
        + entry(QStringLiteral("eRandom"), settings.eRandom)
        + entry(QStringLiteral("rRandomProxy"), flagText(settings.rRandomProxy))
        + entry(QStringLiteral("eRandomProxies"), proxies)
        + entry(QStringLiteral("cExtractEmails"), flagText(settings.cExtractEmails))
        + entry(QStringLiteral("eDelimiter"), settings.eDelimiter);
    for (const Key &key : kAddedKeys)
        *text += entry(QLatin1String(key.name), valueText(settings, key));
    if (!settings.cmbPlaceSource.isEmpty())
        *text += entry(QStringLiteral("cmbPlaceSource"), settings.cmbPlaceSource);
    for (const Key &key : kJournalKeys)
        *text += entry(QLatin1String(key.name), valueText(settings, key));
    for (const Key &key : kHarvestKeys)
        *text += entry(QLatin1String(key.name), valueText(settings, key));
    *text += entry(QStringLiteral("eSitesAtOnce"), QString::number(settings.eSitesAtOnce));
    for (const Key &key : kLaterHarvestKeys)
        *text += entry(QLatin1String(key.name), valueText(settings, key));
    const auto lines = [](QString value) {
        value.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        value.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        return value.isEmpty() ? value : value.replace(QLatin1Char('\n'), kCrLf) + kCrLf;
    };
    *text += entry(QStringLiteral("memListCategories"), lines(settings.memListCategories))
        + entry(QStringLiteral("memListLocations"), lines(settings.memListLocations))
        + entry(QStringLiteral("eListRadius"), settings.eListRadius);
    // A search the user asked not to keep leaves nothing behind.
    const bool kept = settings.cRememberSearch;
    *text += entry(QStringLiteral("edtCategory"), kept ? settings.edtCategory : QString())
        + entry(QStringLiteral("edtLocation"), kept ? settings.edtLocation : QString())
        + entry(QStringLiteral("edtRadius"), kept ? settings.edtRadius : QStringLiteral("0"))
        + entry(QLatin1String(kRememberKey.name), valueText(settings, kRememberKey));
    return true;
}

bool SaveSettings(const Settings &settings, const QString &fileName,
    const PasswordProtector &protector, QString *error)
{
    QString text;
    // The text is complete before the file is touched, so a password that cannot be protected
    // leaves the old file as it is.
    if (!settingsFileText(settings, protector, &text, error))
        return false;
    // The locale's encoding, which on Linux is UTF-8; no byte-order mark.
    QStringEncoder encoder(QStringEncoder::System);
    const QByteArray bytes = encoder(text);

    return writeOwnerOnlyFile(fileName, bytes, error);
}
