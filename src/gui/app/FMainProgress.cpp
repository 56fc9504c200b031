// What the window shows of a run beyond the status texts: the gauge and the window title.
#include "FMain.h"

#include "search/SearchSession.h"

#include <QProgressBar>
#include <QTimer>

void TfrmMain::runBegins()
{
    m_runGoing = true;
    m_runDone = 0;
    m_runTotal = -1;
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
}

void TfrmMain::runProgressed(int done, int total)
{
    if (!m_runGoing)
        return;
    m_runDone = done;
    m_runTotal = total;
    if (total >= 0) {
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
    if (m_titleTimer)
        m_titleTimer->stop();
    showTitleCount();
    MainGauge->setRange(0, 100);
    MainGauge->setValue(completed ? 100 : 0);
}
