/*
 * Tells and asks the user through modal message boxes, or answers from a queue once
 * setNextAnswers() has been called. Each call first records its text, then either uses the queue
 * or shows a box and waits for it. Queue, switch and records are static and so common to all
 * instances.
 */
#include "MessageBoxPrompter.h"

#include <QApplication>
#include <QMessageBox>

namespace {
QList<bool> &queuedAnswers()
{
    static QList<bool> answers;
    return answers;
}

bool testMode = false;

QMessageBox::Icon boxIcon(Prompter::Icon icon)
{
    switch (icon) {
    case Prompter::Icon::Information:
        return QMessageBox::Information;
    case Prompter::Icon::Warning:
        return QMessageBox::Warning;
    case Prompter::Icon::Error:
        return QMessageBox::Critical;
    case Prompter::Icon::Question:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}
}

// Replaces what is left in the queue. An empty list also turns the boxes off; confirm() and
// question() then answer false.
void MessageBoxPrompter::setNextAnswers(const QList<bool> &answers)
{
    testMode = true;
    queuedAnswers() = answers;
}

QStringList &MessageBoxPrompter::shownTexts()
{
    static QStringList texts;
    return texts;
}

QList<Prompter::Icon> &MessageBoxPrompter::shownIcons()
{
    static QList<Prompter::Icon> icons;
    return icons;
}

// A message uses up one queued answer although it returns none, so the queue needs an entry for
// it: with { false, true }, a message followed by confirm() makes confirm() return true.
void MessageBoxPrompter::message(Icon icon, const QString &text)
{
    shownTexts().append(text);
    shownIcons().append(icon);
    if (testMode) {
        if (!queuedAnswers().isEmpty())
            queuedAnswers().removeFirst();
        return;
    }
    QMessageBox box(boxIcon(icon), QApplication::applicationDisplayName(), text, QMessageBox::Ok,
                    m_parent);
    box.exec();
}

bool MessageBoxPrompter::confirm(Icon icon, const QString &text)
{
    shownTexts().append(text);
    shownIcons().append(icon);
    if (testMode)
        return queuedAnswers().isEmpty() ? false : queuedAnswers().takeFirst();
    QMessageBox box(boxIcon(icon), QApplication::applicationDisplayName(), text,
                    QMessageBox::Ok | QMessageBox::Cancel, m_parent);
    box.setDefaultButton(QMessageBox::Ok);
    return box.exec() == QMessageBox::Ok;
}

bool MessageBoxPrompter::question(const QString &text)
{
    shownTexts().append(text);
    if (testMode)
        return queuedAnswers().isEmpty() ? false : queuedAnswers().takeFirst();
    QMessageBox box(QMessageBox::Question, QApplication::applicationDisplayName(), text,
                    QMessageBox::Yes | QMessageBox::No, m_parent);
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}
