#include "StableHash.h"

quint64 stableHash(const QString &text, quint64 seed)
{
    // FNV-1a over the UTF-8 bytes, with the seed folded in first.
    quint64 hash = 14695981039346656037ULL ^ (seed * 1099511628211ULL);
    const QByteArray bytes = text.toUtf8();
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    // A final mix, so that neighbouring inputs spread over all bits.
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdULL;
    hash ^= hash >> 33;
    return hash;
}
