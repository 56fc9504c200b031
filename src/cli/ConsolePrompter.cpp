/*
 * Sends texts to standard error in the local encoding, flushed at once, and answers no to every
 * confirmation.
 */
#include "ConsolePrompter.h"

#include <cstdio>

void printLine(const QString &text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

void ConsolePrompter::message(Icon, const QString &text)
{
    printLine(text);
}

bool ConsolePrompter::confirm(Icon icon, const QString &text)
{
    message(icon, text);
    return false;
}
