#pragma once

#include "places/ExportFormat.h"
#include "search/SearchList.h"

#include <QList>
#include <QString>
#include <QStringList>

// The command line of quorvex-cli.
struct CliOptions
{
    QString category; // the first --category
    QString location; // the first --location
    QStringList categories; // every --category, in order
    QStringList locations; // every --location, in order
    QString listFile; // --list FILE: the searches, one a line
    QString radius = QStringLiteral("0");
    QString token;
    bool hasToken = false;
    QString output; // empty: standard output
    QString columns;
    bool hasColumns = false;
    // --format NAME; without it the output's name decides (standard output: delimited text).
    ExportFormat format = ExportFormat::Delimited;
    bool hasFormat = false;
    QString source; // "graph", "openstreetmap" or "overture"; empty: the settings' choice
    bool skipKnown = false; // --skip-known
    bool noJournal = false; // --no-journal
    bool help = false; // --help: print cliHelp() and run nothing
    bool version = false; // --version
    bool noThorough = false; // --no-thorough
    bool noScripts = false; // --no-scripts
    int sitesAtOnce = 0; // --sites-at-once N (1 to 16); 0: the settings' value
    bool noMailCheck = false; // --no-mail-check
};

// False with an error text for a usage error (unknown option, missing value, stray argument).
// An absent --category or --location counts as an empty one: the run's own check reports it.
bool parseCliOptions(const QStringList &arguments, CliOptions &options, QString &error);

// The searches the command line asks for: the lines of --list FILE, else every --category for
// every --location (an absent one counts as one empty value, which the run's check reports).
// False with an error text when the file cannot be read or a line of it is bad.
bool cliSearches(const CliOptions &options, QList<SearchRequest> &searches, QString &error);

QString cliUsage();

// Whether a run with these arguments may want the sealed page that runs page scripts (the
// settings have the last word): it then needs a GUI application, made before the application
// object exists, so this reads the raw arguments.
bool mayRunPageScripts(const QStringList &arguments);

// The usage followed by what each option does, for --help.
QString cliHelp();
