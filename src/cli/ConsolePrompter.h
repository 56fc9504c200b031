#pragma once

#include "search/Prompter.h"

// One line on standard error, at once.
void printLine(const QString &text);

// Message boxes of a headless run: the text goes to standard error; a confirmation is declined,
// since nobody is there to answer it.
class ConsolePrompter final : public Prompter
{
public:
    void message(Icon icon, const QString &text) override;
    bool confirm(Icon icon, const QString &text) override;
};
