#pragma once

class LeadJournal;
class SearchSession;
class Prompter;

// At start-up: when the last session of the program listed rows that are still in the journal,
// asks whether to list them again and, on Yes, lists them as if just found. Waits, events
// flowing, for the journal's answers. The number of rows listed again.
int offerRestore(LeadJournal &journal, SearchSession &session, Prompter &prompter);
