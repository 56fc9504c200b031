#include "ConsolePrompter.h"

#include <cstdio>

void ConsolePrompter::message(Icon, const QString &text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

bool ConsolePrompter::confirm(Icon icon, const QString &text)
{
    message(icon, text);
    return false;
}
