#include "PlaceIdRegister.h"

namespace {
QString bracketed(const QString &id)
{
    return QLatin1Char('[') + id + QLatin1Char(']');
}
}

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
    m_positions.clear();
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
    return m_positions.contains(id);
}

void PlaceIdRegister::add(const QString &id)
{
    if (!m_textMode && hasBracket(id))
        switchToText();
    if (m_textMode) {
        m_text += bracketed(id);
        return;
    }
    m_positions[id].push_back(m_order.size());
    m_order.push_back(id);
    m_live.push_back(true);
    ++m_liveCount;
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
    const auto it = m_positions.find(id);
    if (it == m_positions.end())
        return;
    for (size_t position : it.value()) {
        m_live[position] = false;
        m_order[position].clear();
        --m_liveCount;
    }
    m_positions.erase(it);
    // Keep the order vector from growing without bound when many entries were released.
    if (m_order.size() > 1024 && size_t(m_liveCount) * 2 < m_order.size()) {
        std::vector<QString> order;
        std::vector<bool> live;
        order.reserve(size_t(m_liveCount));
        m_positions.clear();
        for (size_t i = 0; i < m_order.size(); ++i) {
            if (!m_live[i])
                continue;
            m_positions[m_order[i]].push_back(order.size());
            order.push_back(std::move(m_order[i]));
        }
        live.assign(order.size(), true);
        m_order = std::move(order);
        m_live = std::move(live);
    }
}

void PlaceIdRegister::clear()
{
    *this = PlaceIdRegister{};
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
