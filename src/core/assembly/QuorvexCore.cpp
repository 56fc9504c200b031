#include "QuorvexCore.h"

#include "places/ResultModel.h"
#include "search/SearchSession.h"
#include "settings/AppFolder.h"
#include "sources/PlaceSource.h"
#include "text/Random.h"

#include <QFileInfo>

QuorvexCore::QuorvexCore(
    LeadJournal::Program program, Prompter &prompter, std::optional<QString> token, QObject *parent)
    : QObject(parent)
    // The configured keys and addresses live in the program's folder, so the folder comes first.
    , AppDataFolder(prepareAppDataFolder())
    , services(readServicesConfig(AppDataFolder))
    , m_protector(AppDataFolder + QStringLiteral("/settings.key"))
{
    Random::seedFromClock();
    // A settings file that cannot be read must never stop the program from starting.
    const bool settingsFileFound = QFileInfo::exists(settingsFileName());
    LoadSettings(settings, settingsFileName(), m_protector);
    // A file that makes no choice gets the directory that can work here; the choice is written
    // only when the settings dialog is confirmed.
    settings.cmbPlaceSource = placeSourceSetting(chosenPlaceSource(
        settings.cmbPlaceSource, services, token.has_value(), settingsFileFound));

    m_results = std::make_unique<ResultModel>();
    m_session = std::make_unique<SearchSession>(settings, services, *m_results, prompter);
    if (token)
        m_session->FBToken = *token;
    m_journal = std::make_unique<LeadJournal>(LeadJournal::defaultFileName(), program);
    m_session->setRecorder(m_journal.get());
}

QuorvexCore::~QuorvexCore() = default;

QString QuorvexCore::settingsFileName() const
{
    return AppDataFolder + QStringLiteral("/settings.dat");
}
