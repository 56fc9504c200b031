#include "StatusPanelBar.h"

#include <QLabel>
#include <QResizeEvent>

// Panels are placed by hand rather than by a layout: their widths are fixed and may add up to
// more than the window is wide (the last panel is then cut off), which a layout would refuse by
// widening the window.
StatusPanelBar::StatusPanelBar(const QList<int> &widths, QWidget *parent)
    : QWidget(parent)
{
    for (int width : widths) {
        auto *panel = new QLabel(this);
        panel->setFrameShape(QFrame::StyledPanel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setIndent(2);
        panel->resize(width, sizeHint().height());
        m_panels.append(panel);
    }
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    layoutPanels();
}

QSize StatusPanelBar::sizeHint() const
{
    return { 0, qMax(19, fontMetrics().height() + 6) };
}

QSize StatusPanelBar::minimumSizeHint() const
{
    return sizeHint();
}

void StatusPanelBar::layoutPanels()
{
    int left = 0;
    for (QLabel *panel : std::as_const(m_panels)) {
        panel->setGeometry(left, 0, panel->width(), height());
        left += panel->width();
    }
    if (m_placed)
        m_placed->setGeometry(panelRect(m_placedPanel));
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
    return m_panels.at(panel)->geometry();
}

void StatusPanelBar::placeOverPanel(int panel, QWidget *widget)
{
    widget->setParent(this);
    widget->setGeometry(panelRect(panel));
    widget->raise();
    m_placed = widget;
    m_placedPanel = panel;
}

void StatusPanelBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutPanels();
}
