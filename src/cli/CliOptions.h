#pragma once

#include <QString>
#include <QStringList>

// The command line of quorvex-cli.
struct CliOptions
{
    QString category;
    QString location;
    QString radius = QStringLiteral("0");
    QString token;
    bool hasToken = false;
    QString output; // empty: standard output
    QString columns;
    bool hasColumns = false;
    QString source; // "graph" or "openstreetmap"; empty: the settings' choice
    bool skipKnown = false; // --skip-known
    bool noJournal = false; // --no-journal
    bool help = false; // --help: print cliHelp() and run nothing
    bool version = false; // --version
    bool noThorough = false; // --no-thorough
    int sitesAtOnce = 0; // --sites-at-once N (1 to 16); 0: the settings' value
    bool noMailCheck = false; // --no-mail-check
};

// False with an error text for a usage error (unknown option, missing value, stray argument).
// An absent --category or --location counts as an empty one: the run's own check reports it.
bool parseCliOptions(const QStringList &arguments, CliOptions &options, QString &error);

QString cliUsage();

// The usage followed by what each option does, for --help.
QString cliHelp();
