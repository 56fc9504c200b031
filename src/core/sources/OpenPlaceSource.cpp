#include "OpenPlaceSource.h"

#include "settings/Settings.h"
#include "sources/ListPlace.h"
#include "sources/OpenMerge.h"
#include "sources/PlaceSourceContext.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSet>

namespace {

// What one directory's search hands to the run, kept instead: its places are listed only once
// both directories are searched and the places they share are joined. Everything else (the
// client, the settings, the texts, Stop) is the run's own.
class CollectingContext final : public PlaceSourceContext
{
public:
    CollectingContext(PlaceSourceContext &run, int &expectedElsewhere)
        : m_run(run)
        , m_expectedElsewhere(expectedElsewhere)
    {
        GeoCodeList = run.GeoCodeList;
        FBToken = run.FBToken;
    }
    ~CollectingContext() { m_run.GeoCodeList = GeoCodeList; }

    const StopFlag &shouldStop() const override { return m_run.shouldStop(); }
    PageDownloader &IdHTTP1() override { return m_run.IdHTTP1(); }
    Settings &settings() override { return m_run.settings(); }
    const ServicesConfig &services() const override { return m_run.services(); }
    void setStatusText(int panel, const QString &text) override { m_run.setStatusText(panel, text); }
    // The run claims the joined place later; here an id counts once.
    bool claimPlace(const QString &id) override
    {
        if (m_ids.contains(id))
            return false;
        m_ids.insert(id);
        return true;
    }
    void listRow(const LeadRow &row) override { rows.push_back(row); }
    void harvestThenList(LeadRow row, const QString &, PlaceFinish) override
    {
        rows.push_back(std::move(row));
    }
    void placesExpected(int count) override
    {
        expected = count;
        m_run.placesExpected(m_expectedElsewhere + count);
    }
    void placePassedOver() override
    {
        ++passedOver;
        m_run.placePassedOver();
    }
    void setRunRegion(const QString &isoCode) override
    {
        region = isoCode;
        m_run.setRunRegion(isoCode);
    }

    std::vector<LeadRow> rows;
    int expected = 0;
    int passedOver = 0;
    QString region;

private:
    PlaceSourceContext &m_run;
    const int &m_expectedElsewhere;
    QSet<QString> m_ids;
};

} // namespace

QString OpenPlaceSource::completionText(int places, int foundInBoth)
{
    return QStringLiteral("Process Completed! %1 places, %2 found in both.")
        .arg(places)
        .arg(foundInBoth);
}

SearchEnd OpenPlaceSource::search(
    PlaceSourceContext &context, const QString &Category, const QString &Location, int Radius)
{
    int noneBefore = 0;
    CollectingContext osm(context, noneBefore);
    SearchEnd osmEnd = m_osm.search(osm, Category, Location, Radius);
    if (context.shouldStop())
        return {};
    // Both directories geocode alike: a location one does not know, the other does not either.
    if (!osmEnd.failed && osmEnd.closing.startsWith(QLatin1String("Location not found")))
        return osmEnd;
    int osmExpected = osm.expected;
    CollectingContext overture(context, osmExpected);
    const SearchEnd overtureEnd = m_overture.search(overture, Category, Location, Radius);
    if (context.shouldStop())
        return {};

    // What one directory found is listed even when the other failed; the failure ends the run.
    const QString region = osm.region.isEmpty() ? overture.region : osm.region;
    MergedPlaces merged = mergeOpenPlaces(std::move(osm.rows), std::move(overture.rows),
        context.settings().eDelimiter, region);
    context.placesExpected(osm.passedOver + overture.passedOver + int(merged.rows.size()));
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    for (LeadRow &row : merged.rows) {
        if (context.shouldStop())
            return {};
        claimAndList(context, std::move(row));
        if (sinceEvents.elapsed() >= 15) {
            QCoreApplication::processEvents();
            sinceEvents.restart();
        }
    }
    if (context.shouldStop())
        return {};
    if (osmEnd.failed)
        return osmEnd;
    if (overtureEnd.failed)
        return overtureEnd;
    QString text = completionText(int(merged.rows.size()), merged.foundInBoth);
    // What the query service remarked (an answer cut short, say) is still said.
    const QString completed = QStringLiteral("Process Completed! ");
    if (osmEnd.closing.startsWith(completed))
        text += u' ' + osmEnd.closing.mid(completed.size());
    return text;
}
