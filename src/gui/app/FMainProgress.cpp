// What the window shows of a run beyond the status texts: the gauge, the window title, the
// place of each search in a list of searches, and which buttons can act.
#include "FMain.h"

#include "StatusPanelBar.h"
#include "search/SearchRun.h"
#include "search/SearchSession.h"

#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace {
// Steps of the gauge for each search of a list: its share of the whole list.
constexpr int kStepsPerSearch = 1000;
// The panel that shows where a list of searches is.
constexpr int kListPanel = 5;
} // namespace

void TfrmMain::runBegins()
{
    m_runGoing = true;
    m_runDone = 0;
    m_runTotal = -1;
    m_listIndex = 0;
    m_listCount = 0;
    m_listText.clear();
    m_listNotes.clear();
    m_noteShown = false;
    // The directory this run asks, whoever set it.
    updateDirectoryLabel();
    StatusBar1->setPanelText(kListPanel, QString());
    StatusBar1->setPanelToolTip(kListPanel, QString());
    // Until the directory says how many places there are, the gauge can only say that it works.
    MainGauge->setRange(0, 0);
    if (!m_titleTimer) {
        // Many places may be done in one burst: the title (a window-system call) follows at
        // most a few times a second.
        m_titleTimer = new QTimer(this);
        m_titleTimer->setSingleShot(true);
        m_titleTimer->setInterval(150);
        connect(m_titleTimer, &QTimer::timeout, this, &TfrmMain::showTitleCount);
    }
    updateRunButtons();
}

void TfrmMain::listSearchBegins(
    int index, int count, const QString &category, const QString &location)
{
    m_listIndex = index;
    m_listCount = count;
    m_runDone = 0;
    m_runTotal = -1;
    m_listText = listSearchText(index, count, category, location);
    // Short in its panel; the whole of it, and what the searches before said, as its tooltip.
    StatusBar1->setPanelText(kListPanel,
        QStringLiteral("Search %1 of %2").arg(QString::number(index + 1), QString::number(count)));
    QString tip = m_listText;
    if (!m_listNotes.isEmpty())
        tip += u'\n' + m_listNotes.join(u'\n');
    StatusBar1->setPanelToolTip(kListPanel, tip);
    // The whole list's progress: the searches done, nothing yet of this one.
    MainGauge->setRange(0, count * kStepsPerSearch);
    MainGauge->setValue(index * kStepsPerSearch);
    showTitleCount();
}

void TfrmMain::listSearchNote(const QString &note)
{
    m_listNotes.append(QStringLiteral("Search %1: ").arg(m_listIndex + 1) + note);
    m_noteShown = StatusBar1->panelText(0) == note;
}

void TfrmMain::runProgressed(int done, int total)
{
    if (!m_runGoing)
        return;
    m_runDone = done;
    m_runTotal = total;
    if (m_listCount > 0) {
        // Searches done, plus the share of the one under way once its size is known.
        const int share
            = total > 0 ? int(qint64(qBound(0, done, total)) * kStepsPerSearch / total) : 0;
        MainGauge->setRange(0, m_listCount * kStepsPerSearch);
        MainGauge->setValue(m_listIndex * kStepsPerSearch + share);
    } else if (total >= 0) {
        MainGauge->setRange(0, qMax(1, total));
        MainGauge->setValue(qBound(0, done, qMax(1, total)));
    } else if (MainGauge->maximum() != 0) {
        MainGauge->setRange(0, 0);
    }
    // The first change shows at once; later ones within the interval are taken together.
    if (!m_titleTimer->isActive()) {
        showTitleCount();
        m_titleTimer->start();
    }
}

void TfrmMain::showTitleCount()
{
    QString title = AppName + QLatin1Char(' ') + AppVersion;
    if (m_runGoing && m_listCount > 0)
        title += QStringLiteral(" \u2014 Search %1 of %2")
                     .arg(QString::number(m_listIndex + 1), QString::number(m_listCount));
    if (m_runGoing && (m_runDone > 0 || m_runTotal >= 0)) {
        title += QStringLiteral(" \u2014 ") + QString::number(m_runDone)
            + (m_runTotal >= 0 ? QStringLiteral(" of ") + QString::number(m_runTotal)
                               : QStringLiteral(" found"));
    }
    setWindowTitle(title);
}

void TfrmMain::runEnds(bool completed)
{
    m_runGoing = false;
    m_noteShown = false;
    if (m_titleTimer)
        m_titleTimer->stop();
    showTitleCount();
    MainGauge->setRange(0, 100);
    MainGauge->setValue(completed ? 100 : 0);
    updateRunButtons();
}

void TfrmMain::updateRunButtons()
{
    const RunFlags &flags = m_session->flags;
    const bool running = m_runGoing || flags.GettingData || flags.RunInProgress;
    btnStart->setEnabled(!running && !m_startDeferred);
    btnSearchList->setEnabled(!running && !m_startDeferred);
    btnStop->setEnabled(running || m_startDeferred);
}
