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
        m_measured.append(0);
        m_stale.append(false);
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
    return width < 0 ? 0 : m_measured.at(panel);
}

void StatusPanelBar::measure(int panel)
{
    if (m_widths.at(panel) != FitsText)
        return;
    const QLabel *label = m_panels.at(panel);
    const QString &text = m_texts.at(panel);
    // The text, the label's indent on both sides, its frame, and a little air.
    m_measured[panel] = text.isEmpty() ? 0
                                       : label->fontMetrics().horizontalAdvance(text)
            + 2 * label->indent() + 2 * label->frameWidth() + 6;
}

void StatusPanelBar::layoutPanels()
{
    for (int p = 0; p < m_panels.size(); ++p) {
        if (m_stale.at(p))
            measure(p);
    }
    int fixed = 0;
    for (int p = 0; p < m_panels.size(); ++p)
        fixed += panelWidth(p);
    const int rest = qMax(0, width() - fixed);
    int left = 0;
    for (int p = 0; p < m_panels.size(); ++p) {
        QLabel *panel = m_panels.at(p);
        const int w = m_widths.at(p) < 0 ? rest : panelWidth(p);
        panel->setGeometry(left, 0, w, height());
        // A panel without room would still draw its frame as a mark.
        panel->setVisible(w > 0);
        left += w;
        showText(p);
        m_stale[p] = false;
    }
    if (m_placed)
        m_placed->setGeometry(m_panels.at(m_placedPanel)->geometry());
}

void StatusPanelBar::showText(int panel)
{
    QLabel *label = m_panels.at(panel);
    const QString &text = m_texts.at(panel);
    const int frame = 2 * label->indent() + 2 * label->frameWidth();
    const int room = label->width() - frame - 2;
    // Eliding shapes the text again: only a text that may not fit is cut. The rounded width
    // must leave a pixel, so that a text a fraction wider than the room is still cut.
    int advance = 0;
    if (m_widths.at(panel) == FitsText && label->width() == m_measured.at(panel))
        advance = m_measured.at(panel) - frame - 6;
    else if (!text.isEmpty())
        advance = label->fontMetrics().horizontalAdvance(text);
    const QString shown = text.isEmpty() || advance < room
        ? text
        : label->fontMetrics().elidedText(text, Qt::ElideRight, qMax(0, room));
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
    m_texts[panel] = text;
    m_stale[panel] = true;
    scheduleShow();
}

void StatusPanelBar::scheduleShow()
{
    if (m_showPosted)
        return;
    m_showPosted = true;
    QMetaObject::invokeMethod(this, [this] { showPending(); }, Qt::QueuedConnection);
}

void StatusPanelBar::showPending()
{
    m_showPosted = false;
    bool moved = false;
    for (int p = 0; p < m_panels.size(); ++p) {
        if (!m_stale.at(p))
            continue;
        const int before = m_measured.at(p);
        measure(p);
        // Only a panel that fits its text moves the others.
        moved = moved || m_measured.at(p) != before;
    }
    if (moved) {
        layoutPanels();
        return;
    }
    for (int p = 0; p < m_panels.size(); ++p) {
        if (m_stale.at(p)) {
            showText(p);
            m_stale[p] = false;
        }
    }
}

void StatusPanelBar::settle() const
{
    if (m_showPosted)
        const_cast<StatusPanelBar *>(this)->showPending();
}

void StatusPanelBar::setPanelToolTip(int panel, const QString &text)
{
    if (panel < 0 || panel >= m_panels.size())
        return;
    m_toolTips[panel] = text;
    m_stale[panel] = true;
    scheduleShow();
}

QRect StatusPanelBar::panelRect(int panel) const
{
    if (panel < 0 || panel >= m_panels.size())
        return {};
    settle();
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
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        m_stale.fill(true);
        layoutPanels();
    }
}
