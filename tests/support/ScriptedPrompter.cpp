/*
 * Adds one entry to both icons and texts per call; only confirm uses up an answer.
 */
#include "ScriptedPrompter.h"

void ScriptedPrompter::message(Icon icon, const QString &text)
{
    icons.append(icon);
    texts.append(text);
}

bool ScriptedPrompter::confirm(Icon icon, const QString &text)
{
    icons.append(icon);
    texts.append(text);
    return answers.isEmpty() ? false : answers.takeFirst();
}
