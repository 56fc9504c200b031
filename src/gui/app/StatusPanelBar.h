#pragma once

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QLabel;

// A status bar of text panels side by side, as the main window needs: panel rectangles can be
// asked for, so that a progress gauge can be laid exactly over one of them.
//
// Each panel is given a width: a positive width is fixed, 0 makes the panel as wide as its text
// (no room at all while it is empty), and a negative width makes it take the room the others
// leave. A text longer than its panel ends in "…" and shows whole as the panel's tooltip.
//
// A text set is answered by panelText() at once, but shown (measured, laid out) once the event
// loop next runs: a count set for every row a run lists then costs one measure a pass, not one
// a row.
class StatusPanelBar final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int FitsText = 0;
    static constexpr int TakesTheRest = -1;

    explicit StatusPanelBar(const QList<int> &widths, QWidget *parent = nullptr);

    int panelCount() const { return int(m_panels.size()); }
    QString panelText(int panel) const;
    void setPanelText(int panel, const QString &text);
    // A tooltip of the panel's own, shown instead of the text when the text is not cut.
    void setPanelToolTip(int panel, const QString &text);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The panel's rectangle in this bar's coordinates.
    QRect panelRect(int panel) const;

    // Makes widget a child of the bar lying exactly over the panel, and keeps it there when the
    // panels move.
    void placeOverPanel(int panel, QWidget *widget);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void layoutPanels();
    int panelWidth(int panel) const;
    void measure(int panel);
    void showText(int panel);
    void scheduleShow();
    // Shows the texts set since the last pass; const callers ask for a settled layout.
    void showPending();
    void settle() const;

    QList<QLabel *> m_panels;
    QList<int> m_widths;
    // A panel's text width as last measured (the panels that fit their texts), and whether its
    // text or tooltip changed since it was last shown.
    QList<int> m_measured;
    QList<bool> m_stale;
    bool m_showPosted = false;
    QStringList m_texts;
    QStringList m_toolTips;
    QPointer<QWidget> m_placed;
    int m_placedPanel = -1;
};
