#include "StatusPanelBar.h"

#include <QEvent>
#include <QLabel>
#include <QResizeEvent>

// Panels are placed by hand rather than by a layout: a layout would widen the window to the
// texts' full widths instead of letting the panel that takes the rest shorten its text.
StatusPanelBar::StatusPanelBar(const QList<int> &widths, QWidget *parent)
    : QWidget(parent)
    , m_widths(widths)
{
    for (qsizetype i = 0; i < widths.size(); ++i) {
        auto *panel = new QLabel(this);
        panel->setFrameShape(QFrame::StyledPanel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setIndent(2);
        m_panels.append(panel);
        m_texts.append(QString());
        m_toolTips.append(QString());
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

int StatusPanelBar::panelWidth(int panel) const
{
    const int width = m_widths.at(panel);
    if (width > 0)
        return width;
    if (width < 0 || m_texts.at(panel).isEmpty())
        return 0;
    const QLabel *label = m_panels.at(panel);
    // The text, the label's indent on both sides, its frame, and a little air.
    return label->fontMetrics().horizontalAdvance(m_texts.at(panel)) + 2 * label->indent()
        + 2 * label->frameWidth() + 6;
}

int StatusPanelBar::fixedPanelsWidth() const
{
    int total = 0;
    for (int p = 0; p < m_panels.size(); ++p)
        total += panelWidth(p);
    return total;
}

void StatusPanelBar::layoutPanels()
{
    const int rest = qMax(0, width() - fixedPanelsWidth());
    int left = 0;
    for (int p = 0; p < m_panels.size(); ++p) {
        QLabel *panel = m_panels.at(p);
        const int w = m_widths.at(p) < 0 ? rest : panelWidth(p);
        panel->setGeometry(left, 0, w, height());
        // A panel without room would still draw its frame as a mark.
        panel->setVisible(w > 0);
        left += w;
        showText(p);
    }
    if (m_placed)
        m_placed->setGeometry(panelRect(m_placedPanel));
}

void StatusPanelBar::showText(int panel)
{
    QLabel *label = m_panels.at(panel);
    const QString &text = m_texts.at(panel);
    const int room = label->width() - 2 * label->indent() - 2 * label->frameWidth() - 2;
    const QString shown = label->fontMetrics().elidedText(text, Qt::ElideRight, qMax(0, room));
    if (label->text() != shown)
        label->setText(shown);
    const QString tip = shown != text ? text : m_toolTips.at(panel);
    if (label->toolTip() != tip)
        label->setToolTip(tip);
}

QString StatusPanelBar::panelText(int panel) const
{
    return panel >= 0 && panel < m_panels.size() ? m_texts.at(panel) : QString();
}

void StatusPanelBar::setPanelText(int panel, const QString &text)
{
    if (panel < 0 || panel >= m_panels.size() || m_texts.at(panel) == text)
        return;
    const int before = panelWidth(panel);
    m_texts[panel] = text;
    // Only a panel that fits its text moves the others.
    if (panelWidth(panel) != before)
        layoutPanels();
    else
        showText(panel);
}

void StatusPanelBar::setPanelToolTip(int panel, const QString &text)
{
    if (panel < 0 || panel >= m_panels.size())
        return;
    m_toolTips[panel] = text;
    showText(panel);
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

void StatusPanelBar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Another font or style measures the texts anew.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        layoutPanels();
}
