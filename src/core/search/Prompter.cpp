/*
 * Turns a question into a confirmation, so OK counts as Yes.
 */
#include "Prompter.h"

Prompter::~Prompter() = default;

bool Prompter::question(const QString &text)
{
    return confirm(Icon::Information, text);
}
