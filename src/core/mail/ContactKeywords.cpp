/*
 * Hands out copies of one static list made at the first call; QStringList shares its data until a
 * copy is changed, so a caller that alters its copy leaves the others as they were.
 */
#include "ContactKeywords.h"

QStringList contactKeywords()
{
    static const QStringList keywords = { QStringLiteral("contact"), QStringLiteral("support"),
        QStringLiteral("call"), QStringLiteral("email"), QStringLiteral("directions"),
        QStringLiteral("customer service"), QStringLiteral("help"),
        QStringLiteral("client services"), QStringLiteral("support"), QStringLiteral("help"),
        QStringLiteral("affiliates"), QStringLiteral("resellers"), QStringLiteral("survey"),
        QStringLiteral("about") };
    return keywords;
}
