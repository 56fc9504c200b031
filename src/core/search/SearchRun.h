#pragma once

#include "search/SearchList.h"

#include <QList>
#include <QString>
#include <functional>

class SearchSession;

// The radius input read as a decimal integer (an optional sign and digits, within 32 bits;
// surrounding blanks are ignored). False when it does not read as one.
bool readRadius(const QString &text, int &radius);

// What the first panel says as a search of a list begins (index from 0, of count), and the
// window keeps as that search's whole name.
QString listSearchText(int index, int count, const QString &category, const QString &location);

// What Start does, on the session: the checks, geocoding and the paged place search.
class SearchRun final
{
public:
    enum class Outcome {
        Ignored, // a run is in progress or a stopped run is still unwinding
        MissingCategory, // warned, nothing fetched
        MissingLocation, // warned, nothing fetched
        Ran,
        Failed, // the place directory failed; its closing text says which service and why
    };

    explicit SearchRun(SearchSession &session)
        : m_session(session)
    { }

    // The radius input as the run changes it before it starts: "0" for an empty or unreadable
    // radius, else unchanged. Called before the first request.
    void setRadiusInputHandler(std::function<void(const QString &)> handler)
    {
        m_radiusInput = std::move(handler);
    }

    // In a list of searches: told as each search begins (index from 0, of count), before its
    // first text, and of each search's note besides completing, once it is shown.
    void setListObserver(std::function<void(int index, int count, const SearchRequest &)> begins,
        std::function<void(const QString &note)> note)
    {
        m_listBegins = std::move(begins);
        m_listNote = std::move(note);
    }

    // Category, location and radius as typed; runs inside the call until the search has ended.
    Outcome start(const QString &category, const QString &location, const QString &radius);
    // A list of searches, one after the other in its order, as one run: the checks of Start
    // for every search before the first request, one stop for all, one closing text. A single
    // search runs exactly as start() runs it. A location that is not found is reported and the
    // list goes on; a failed directory ends it.
    Outcome startList(const QList<SearchRequest> &searches);

private:
    SearchSession &m_session;
    std::function<void(const QString &)> m_radiusInput;
    std::function<void(int, int, const SearchRequest &)> m_listBegins;
    std::function<void(const QString &)> m_listNote;
};
