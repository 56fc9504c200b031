#pragma once

#include <QHash>
#include <QString>
#include <vector>

// The register of place ids taken in since the program started (DupStr). It behaves exactly like
// one text of bracketed ids: registering appends "[" + id + "]", an id is registered when
// "[" + id + "]" occurs anywhere in the text, and releasing removes every occurrence.
//
// Real place ids hold no brackets; for them the text never needs to exist and every operation is
// a hash look-up, so a run of a million places is not slowed down. Only once an id holding a
// bracket appears is the literal text built, because then an id can match across entries.
class PlaceIdRegister
{
public:
    bool contains(const QString &id) const;
    void add(const QString &id);
    void release(const QString &id);
    void clear();

    // The register as the one text of bracketed ids.
    QString text() const;
    bool isEmpty() const;

private:
    static bool hasBracket(const QString &id);
    void switchToText();

    // Fast form: the entries in order (released ones marked dead), each linked to the next entry
    // of the same id, and the first and last entry of each id.
    struct Chain
    {
        size_t first;
        size_t last;
    };
    static constexpr size_t kNoEntry = size_t(-1);
    void compact();

    std::vector<QString> m_order;
    std::vector<bool> m_live;
    std::vector<size_t> m_next;
    QHash<QString, Chain> m_chains;
    qsizetype m_liveCount = 0;
    // Exact text form, used once an id with a bracket was seen.
    bool m_textMode = false;
    QString m_text;
};
