#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class QLabel;

// A status bar of fixed-width text panels, as the main window needs: panel rectangles can be
// asked for, so that a progress gauge can be laid exactly over one of them.
class StatusPanelBar final : public QWidget
{
    Q_OBJECT

public:
    explicit StatusPanelBar(const QList<int> &widths, QWidget *parent = nullptr);

    int panelCount() const { return int(m_panels.size()); }
    QString panelText(int panel) const;
    void setPanelText(int panel, const QString &text);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The panel's rectangle in this bar's coordinates.
    QRect panelRect(int panel) const;

    // Makes widget a child of the bar lying exactly over the panel, and keeps it there when the
    // bar's height changes.
    void placeOverPanel(int panel, QWidget *widget);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutPanels();

    QList<QLabel *> m_panels;
    QPointer<QWidget> m_placed;
    int m_placedPanel = -1;
};
