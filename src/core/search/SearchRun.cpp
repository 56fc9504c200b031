#include "SearchRun.h"

#include "search/Prompter.h"
#include "search/SearchSession.h"
#include "settings/Settings.h"
#include "sources/PlaceSource.h"

#include <limits>

namespace {

// Clears the run flags however the run ends.
class RunGuard
{
public:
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
    RunFlags &flags = m_session.flags;
    if (flags.GettingData || flags.RunInProgress)
        return Outcome::Ignored;
    flags.ShouldStop = false;
    if (category.isEmpty()) {
        m_session.prompter().message(
            Prompter::Icon::Warning, QStringLiteral("Please provide a category to search!"));
        return Outcome::MissingCategory;
    }
    if (location.isEmpty()) {
        m_session.prompter().message(
            Prompter::Icon::Warning, QStringLiteral("Please provide a location to search!"));
        return Outcome::MissingLocation;
    }
    RunGuard guard(flags);
    int meters = 0;
    if (radius.isEmpty() || !readRadius(radius, meters)) {
        meters = 0;
        if (m_radiusInput)
            m_radiusInput(QStringLiteral("0"));
    }

    const PlaceSourceKind kind = placeSourceKind(m_session.settings().cmbPlaceSource);
    const std::unique_ptr<PlaceSource> source = makePlaceSource(kind);
    m_session.runStarted(placeSourceSetting(kind), category, location, meters);
    const SearchEnd end = source->search(m_session, category, location, meters);
    // The rows of the sites still being read come before the run's closing words.
    m_session.finishHarvests();
    const bool stopped = flags.ShouldStop;
    if (!stopped) {
        m_session.setStatusText(
            0, end.closing.isEmpty() ? QStringLiteral("Process Completed!") : end.closing);
    }
    m_session.runEnded(end.failed && !stopped);
    return end.failed && !stopped ? Outcome::Failed : Outcome::Ran;
}
