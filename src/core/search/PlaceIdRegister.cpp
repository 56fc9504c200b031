#include "PlaceIdRegister.h"

namespace {
QString bracketed(const QString &id)
{
    return QLatin1Char('[') + id + QLatin1Char(']');
}
} // namespace

bool PlaceIdRegister::hasBracket(const QString &id)
{
    return id.contains(QLatin1Char('[')) || id.contains(QLatin1Char(']'));
}

void PlaceIdRegister::switchToText()
{
    m_text = text();
    m_textMode = true;
    m_order.clear();
    m_live.clear();
    m_next.clear();
    m_chains.clear();
    m_liveCount = 0;
}

bool PlaceIdRegister::contains(const QString &id) const
{
    if (m_textMode)
        return m_text.contains(bracketed(id));
    // Every entry is a bracket-free "[x]", so an occurrence of "[" + id + "]" with a bracket-free
    // id can only be a whole entry; an id holding a bracket can never occur.
    if (hasBracket(id))
        return false;
    return m_chains.contains(id);
}

void PlaceIdRegister::add(const QString &id)
{
    if (!m_textMode && hasBracket(id))
        switchToText();
    if (m_textMode) {
        m_text += bracketed(id);
        return;
    }
    const size_t position = m_order.size();
    m_order.push_back(id);
    m_live.push_back(true);
    m_next.push_back(kNoEntry);
    ++m_liveCount;
    const auto it = m_chains.find(id);
    if (it == m_chains.end()) {
        m_chains.insert(id, { position, position });
    } else {
        m_next[it->last] = position;
        it->last = position;
    }
}

void PlaceIdRegister::release(const QString &id)
{
    // An id holding a bracket can span several bracket-free entries ("a][b" in "[a][b]").
    if (!m_textMode && hasBracket(id) && text().contains(bracketed(id)))
        switchToText();
    if (m_textMode) {
        m_text.remove(bracketed(id));
        return;
    }
    if (hasBracket(id))
        return;
    const auto it = m_chains.find(id);
    if (it == m_chains.end())
        return;
    for (size_t position = it->first; position != kNoEntry; position = m_next[position]) {
        m_live[position] = false;
        m_order[position].clear();
        --m_liveCount;
    }
    m_chains.erase(it);
    // Keep the entries from growing without bound when many were released.
    if (m_order.size() > 1024 && size_t(m_liveCount) * 2 < m_order.size())
        compact();
}

void PlaceIdRegister::compact()
{
    // A chain is released whole, so the entries linked from a live entry are live too.
    std::vector<size_t> newPosition(m_order.size(), kNoEntry);
    size_t kept = 0;
    for (size_t i = 0; i < m_order.size(); ++i) {
        if (m_live[i])
            newPosition[i] = kept++;
    }
    std::vector<size_t> next(kept);
    for (size_t i = 0; i < m_order.size(); ++i) {
        if (!m_live[i])
            continue;
        next[newPosition[i]] = m_next[i] == kNoEntry ? kNoEntry : newPosition[m_next[i]];
        m_order[newPosition[i]] = std::move(m_order[i]);
    }
    m_order.resize(kept);
    m_live.assign(kept, true);
    m_next = std::move(next);
    for (Chain &chain : m_chains) {
        chain.first = newPosition[chain.first];
        chain.last = newPosition[chain.last];
    }
}

void PlaceIdRegister::clear()
{
    *this = PlaceIdRegister {};
}

QString PlaceIdRegister::text() const
{
    if (m_textMode)
        return m_text;
    QString result;
    for (size_t i = 0; i < m_order.size(); ++i) {
        if (m_live[i])
            result += bracketed(m_order[i]);
    }
    return result;
}

bool PlaceIdRegister::isEmpty() const
{
    return m_textMode ? m_text.isEmpty() : m_liveCount == 0;
}
