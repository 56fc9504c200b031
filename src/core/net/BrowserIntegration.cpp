#include "BrowserIntegration.h"

bool OpenURLInDefaultBrowser(const QString &)
{
    return false;
}
