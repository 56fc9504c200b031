#pragma once

#include "journal/LeadJournal.h"
#include "settings/PasswordProtector.h"
#include "settings/ServicesConfig.h"
#include "settings/Settings.h"

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

class Prompter;
class ResultModel;
class SearchSession;

// What the desktop program and the command-line companion both stand on, assembled in the one
// order that works: the program's folder, the configured services, the generator, the settings
// and their password key, the result model, the search session and the lead journal it records
// to. A shell adds only what is its own (its widgets or its printing) around one of these.
//
// The settings file never stops the start: one that cannot be read leaves the defaults. The
// journal is not opened here: the window opens it at once when the settings keep it, the
// command line at its run's start, after its switches had their say.
class QuorvexCore final : public QObject
{
    Q_OBJECT

public:
    // token: a sign-in token that came with the start (the command line's --token); with one,
    // a settings file that makes no directory choice gets the Graph directory.
    QuorvexCore(LeadJournal::Program program, Prompter &prompter,
        std::optional<QString> token = std::nullopt, QObject *parent = nullptr);
    ~QuorvexCore() override;

    QString AppDataFolder;
    ServicesConfig services;
    Settings settings;

    // AppDataFolder + "/settings.dat".
    QString settingsFileName() const;
    PasswordProtector &passwordProtector() { return m_protector; }
    ResultModel &results() { return *m_results; }
    SearchSession &session() { return *m_session; }
    LeadJournal &journal() { return *m_journal; }

private:
    PasswordProtector m_protector;
    // Gone in the reverse order: the session first, as it holds the other two.
    std::unique_ptr<ResultModel> m_results;
    std::unique_ptr<LeadJournal> m_journal;
    std::unique_ptr<SearchSession> m_session;
};
