/*
 * Puts the rows of the last session back into the list after a yes; the answer is recorded only
 * after relistRows has returned, and a count of zero or less ends without a question.
 */
#include "SessionRestore.h"

#include "journal/LeadJournal.h"
#include "search/Prompter.h"
#include "search/SearchSession.h"

int offerRestore(LeadJournal &journal, SearchSession &session, Prompter &prompter)
{
    const qint64 count = journal.previousSessionRowCount();
    if (count <= 0)
        return 0;
    if (!prompter.question(
            QStringLiteral("Restore the %1 results of your last session?").arg(count))) {
        journal.declineRestore();
        return 0;
    }
    const RestoredRows restored = journal.previousSessionRows();
    session.relistRows(restored.rows, restored.sources);
    journal.recordRestore();
    return int(restored.rows.size());
}
