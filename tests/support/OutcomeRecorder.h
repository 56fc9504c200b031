#pragma once

#include "search/LeadRecorder.h"

#include <QList>

// Remembers how the runs ended, as the journal keeps them.
class OutcomeRecorder final : public LeadRecorder
{
public:
    bool runStarted(const RunDescription &) override { return true; }
    void rowListed(const LeadRow &) override { }
    void runEnded(RunOutcome outcome) override { outcomes.append(outcome); }
    bool knownIdsReady() const override { return true; }
    void waitForKnownIds(const std::function<bool()> &) override { }
    bool knownFromEarlierRun(const QString &) const override { return false; }
    void rowsDeleted(const QStringList &) override { }
    QList<RunOutcome> outcomes;
};
