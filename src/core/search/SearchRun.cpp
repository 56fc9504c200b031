/*
 * Checks the typed searches, then runs them one after another against a single place source,
 * blocking the caller until the last has ended. start() wraps its input as a list of one, so both
 * entries share startList, which branches where a list needs its own texts and notes. Each search
 * goes through the session in a fixed order: runStarted, the source's search, finishHarvests,
 * runEnded. The session's ShouldStop flag ends the whole list, as does a failed search.
 */
#include "SearchRun.h"

#include "search/Prompter.h"
#include "search/SearchSession.h"
#include "settings/Settings.h"
#include "sources/PlaceSource.h"

#include <QSet>
#include <limits>

QString listSearchText(int index, int count, const QString &category, const QString &location)
{
    return QStringLiteral("Search %1 of %2: %3 in %4")
        .arg(QString::number(index + 1), QString::number(count), category, location);
}

namespace {

// Clears the run flags however the run ends.
class RunGuard
{
public:
    // Raises both flags for the guard's lifetime, so that the early returns of startList need no
    // clean-up of their own.
    explicit RunGuard(RunFlags &flags)
        : m_flags(flags)
    {
        m_flags.GettingData = true;
        m_flags.RunInProgress = true;
    }
    ~RunGuard()
    {
        m_flags.GettingData = false;
        m_flags.RunInProgress = false;
    }
    RunGuard(const RunGuard &) = delete;
    RunGuard &operator=(const RunGuard &) = delete;

private:
    RunFlags &m_flags;
};

} // namespace

// Leaves radius untouched when it returns false. Unlike isPlainRadius it takes a sign and
// surrounding blanks, so " -5 " reads as -5.
bool readRadius(const QString &text, int &radius)
{
    const QString trimmed = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < trimmed.size() && (trimmed[i] == QLatin1Char('+') || trimmed[i] == QLatin1Char('-'))) {
        negative = trimmed[i] == QLatin1Char('-');
        ++i;
    }
    if (i == trimmed.size())
        return false;
    qint64 value = 0;
    for (; i < trimmed.size(); ++i) {
        const char16_t c = trimmed[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c - u'0');
        // Checked at every digit so that a long input cannot overflow the 64-bit value. The bound
        // is one above the largest int because the sign is not applied yet: "-2147483648" must
        // pass here, while "2147483648" is refused by the range check below.
        if (value > qint64(1) << 31)
            return false;
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min())
        return false;
    radius = int(value);
    return true;
}

SearchRun::Outcome SearchRun::start(
    const QString &category, const QString &location, const QString &radius)
{
    return startList({ SearchRequest { category, location, radius } });
}

SearchRun::Outcome SearchRun::startList(const QList<SearchRequest> &searches)
{
    RunFlags &flags = m_session.flags;
    // Both flags count: after a stop GettingData may already be clear while the earlier call is
    // still returning further up the stack.
    if (flags.GettingData || flags.RunInProgress)
        return Outcome::Ignored;
    // A stop left over from the previous run would otherwise end the loop below before its first
    // search.
    flags.ShouldStop = false;
    for (const SearchRequest &search : searches) {
        if (search.category.isEmpty()) {
            m_session.prompter().message(
                Prompter::Icon::Warning, QStringLiteral("Please provide a category to search!"));
            return Outcome::MissingCategory;
        }
    }
    // A second pass, so a missing category anywhere in the list is reported before a missing
    // location, even one in an earlier search.
    for (const SearchRequest &search : searches) {
        if (search.location.isEmpty()) {
            m_session.prompter().message(
                Prompter::Icon::Warning, QStringLiteral("Please provide a location to search!"));
            return Outcome::MissingLocation;
        }
    }
    if (searches.isEmpty()) {
        m_session.prompter().message(
            Prompter::Icon::Warning, QStringLiteral("Please provide a category to search!"));
        return Outcome::MissingCategory;
    }
    // Taken only after the checks, so a refused start leaves both flags down.
    RunGuard guard(flags);
    QList<int> meters;
    bool radiusReset = false;
    for (const SearchRequest &search : searches) {
        int value = 0;
        // An unreadable radius does not refuse the search: it runs with 0. In a list, one such
        // radius is enough to set the input to "0", once for all searches.
        if (search.radius.isEmpty() || !readRadius(search.radius, value)) {
            value = 0;
            radiusReset = true;
        }
        meters.append(value);
    }
    if (radiusReset && m_radiusInput)
        m_radiusInput(QStringLiteral("0"));

    const PlaceSourceKind kind = placeSourceKind(m_session.settings().cmbPlaceSource);
    const std::unique_ptr<PlaceSource> source = makePlaceSource(kind);
    const bool list = searches.size() > 1;
    if (list)
        source->beginList();
    QStringList notes; // what the searches of a list said besides completing
    QSet<QString> skipped; // a place skipped by several searches counts once
    bool failed = false;
    SearchEnd end;
    // Both conditions are looked at between searches, so after a stop or a failure the remaining
    // searches never begin.
    for (qsizetype i = 0; i < searches.size() && !flags.ShouldStop && !failed; ++i) {
        const SearchRequest &search = searches.at(i);
        if (list) {
            if (m_listBegins)
                m_listBegins(int(i), int(searches.size()), search);
            m_session.setStatusText(0,
                listSearchText(int(i), int(searches.size()), search.category, search.location));
        }
        m_session.runStarted(
            placeSourceSetting(kind), search.category, search.location, meters.at(i));
        end = source->search(m_session, search.category, search.location, meters.at(i));
        // The rows of the sites still being read come before the run's closing words.
        m_session.finishHarvests();
        // Read after finishHarvests, since events flow during that wait and a stop may arrive in
        // it. A search that failed while being stopped counts as stopped, not as failed.
        const bool stopped = flags.ShouldStop;
        failed = end.failed && !stopped;
        // A single search shows its closing text unaltered and leaves here; the collected notes
        // and the skipped count below belong to lists alone.
        if (!list) {
            if (!stopped) {
                m_session.setStatusText(
                    0, end.closing.isEmpty() ? QStringLiteral("Process Completed!") : end.closing);
            }
            m_session.runEnded(failed);
            return failed ? Outcome::Failed : Outcome::Ran;
        }
        QString note = end.closing;
        // The joined closing text opens with these words itself, so they are cut from each note:
        // "Process Completed! X" is kept as "X".
        const QString completed = QStringLiteral("Process Completed! ");
        if (note.startsWith(completed))
            note = note.mid(completed.size());
        // Said at once, and again at the end, so that a later search's texts cannot hide it.
        if (!note.isEmpty() && !stopped) {
            m_session.setStatusText(0, note);
            // A failed search's note is shown but not collected, because its whole closing text is
            // set after the loop. Equal notes from several searches are kept once.
            if (!failed && !notes.contains(note))
                notes.append(note);
            if (m_listNote)
                m_listNote(note);
        }
        m_session.runEnded(failed);
        skipped.unite(m_session.skippedKnownIds());
    }
    // A stopped list gets no closing text here, and its outcome is Ran, as for a single stopped
    // search.
    if (flags.ShouldStop)
        return Outcome::Ran;
    if (failed) {
        m_session.setStatusText(0, end.closing);
        return Outcome::Failed;
    }
    QString closing = QStringLiteral("Process Completed!");
    if (!notes.isEmpty())
        closing += QLatin1Char(' ') + notes.join(QLatin1Char(' '));
    const Settings &settings = m_session.settings();
    // With both settings on the count is given even when it is 0; otherwise only when something
    // was skipped.
    if (!skipped.isEmpty() || (settings.cKeepJournal && settings.cSkipKnown))
        closing += QStringLiteral(" Skipped places found in earlier runs: %1.")
                       .arg(QString::number(skipped.size()));
    m_session.setStatusText(0, closing);
    return Outcome::Ran;
}
