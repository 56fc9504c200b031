#pragma once

#include "search/Prompter.h"

#include <QList>
#include <QStringList>

// Answers message boxes from a queue (Cancel when empty) and records every text asked.
class ScriptedPrompter final : public Prompter
{
public:
    void message(Icon icon, const QString &text) override;
    bool confirm(Icon icon, const QString &text) override;

    QList<bool> answers;
    QStringList texts;
    QList<Icon> icons;
};
