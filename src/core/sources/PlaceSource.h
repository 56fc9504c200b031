#pragma once

#include "places/PlaceSourceKind.h"

#include <QString>
#include <memory>

class PlaceSourceContext;

// How a search on a directory ended: the text that closes the run on the first status panel when
// it is not the plain completion text (empty otherwise; not used after a stop), and whether the
// directory failed, so that the run could not finish.
struct SearchEnd
{
    SearchEnd() = default;
    // Not explicit: a directory that only has a closing text returns it as its end.
    SearchEnd(QString text, bool failedRun = false)
        : closing(std::move(text))
        , failed(failedRun)
    { }

    QString closing;
    bool failed = false;
};

// One place directory: it turns the location into an area, searches it for the category and
// hands every place found to the context, which claims and lists it.
class PlaceSource
{
public:
    virtual ~PlaceSource();

    // Runs inside the call until the search has ended.
    virtual SearchEnd search(
        PlaceSourceContext &context, const QString &Category, const QString &Location, int Radius)
        = 0;
    // The searches that follow are one list: each location is geocoded once for all of them.
    virtual void beginList() { }
};

std::unique_ptr<PlaceSource> makePlaceSource(PlaceSourceKind kind);

struct ServicesConfig;

// The directory of a settings value; anything but "openstreetmap", "overture" or "open" is the
// Graph directory.
PlaceSourceKind placeSourceKind(const QString &setting);
// The directory a program starts with. setting is the settings' choice ("graph",
// "openstreetmap", "overture", "open", or empty for none). Without a settings file (a first start) it is
// Overture Maps. A file that makes no choice keeps the rule it was written under: the Graph
// directory where its sign-in can work (a token page or an app id is configured, or a token was
// given on the command line), else OpenStreetMap.
PlaceSourceKind chosenPlaceSource(const QString &setting, const ServicesConfig &services,
    bool tokenGiven = false, bool settingsFileFound = true);
// The settings' value of a directory.
QString placeSourceSetting(PlaceSourceKind kind);
// The directory's name as the window shows it.
QString placeSourceDisplayName(PlaceSourceKind kind);
