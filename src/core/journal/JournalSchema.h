#pragma once

#include <QString>

class QSqlDatabase;
class QSqlError;

// The layout of the journal's file, version by version. Users query these tables, so a version
// only ever adds to the one before it.
namespace JournalSchema {

// PRAGMA user_version of the layout this program writes.
constexpr int kVersion = 5;

enum class Result {
    Ready, // the file has the current layout
    Busy, // another program holds the file; try again later
    Newer, // made by a later version: left untouched
    Broken, // not a journal this program can use
    Failed, // the file cannot be written
};

// What a failed statement means for the file.
Result classify(const QSqlError &error);

// Brings the file to kVersion in one transaction (nothing to do when it is there already) and
// checks that its tables have every column this version needs. Reason says why when not Ready.
Result prepare(QSqlDatabase &db, QString *reason);

} // namespace JournalSchema
