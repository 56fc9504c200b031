#pragma once

#include "search/Prompter.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <vector>

// A prompter for runs nobody watches: messages go to standard error, questions are declined.
class SilentPrompter final : public Prompter
{
public:
    void message(Icon, const QString &text) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    }
    bool confirm(Icon, const QString &) override { return false; }
};

// A figure in KiB from a /proc status file (VmRSS, VmHWM, ...); -1 when it cannot be read.
inline long statusKiB(const QString &file, const char *key)
{
    QFile status(file);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// The same figure of this process.
inline long statusKiB(const char *key)
{
    return statusKiB(QStringLiteral("/proc/self/status"), key);
}

template <typename T> T median(std::vector<T> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}
