#include "StatusPanelBar.h"

#include <QHBoxLayout>
#include <QLabel>

StatusPanelBar::StatusPanelBar(const QList<int> &widths, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int width : widths) {
        auto *panel = new QLabel(this);
        panel->setFrameShape(QFrame::StyledPanel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setFixedWidth(width);
        panel->setMinimumHeight(19);
        // A long message must not widen its panel and push the others aside.
        panel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        layout->addWidget(panel);
        m_panels.append(panel);
    }
    layout->addStretch(1);
}

QString StatusPanelBar::panelText(int panel) const
{
    return panel >= 0 && panel < m_panels.size() ? m_panels.at(panel)->text() : QString();
}

void StatusPanelBar::setPanelText(int panel, const QString &text)
{
    if (panel >= 0 && panel < m_panels.size())
        m_panels.at(panel)->setText(text);
}

QRect StatusPanelBar::panelRect(int panel) const
{
    if (panel < 0 || panel >= m_panels.size())
        return {};
    if (auto *box = layout())
        box->activate();
    return m_panels.at(panel)->geometry();
}
