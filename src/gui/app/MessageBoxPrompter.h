#pragma once

#include "search/Prompter.h"

#include <QList>
#include <QStringList>

class QWidget;

// Prompter on QMessageBox. Tests queue answers with setNextAnswers(); a queued answer is given
// without showing a box, and every text asked is recorded with its icon.
class MessageBoxPrompter final : public Prompter
{
public:
    explicit MessageBoxPrompter(QWidget *parent = nullptr)
        : m_parent(parent)
    { }

    void message(Icon icon, const QString &text) override;
    bool confirm(Icon icon, const QString &text) override;
    bool question(const QString &text) override;

    // Test seam, shared by every prompter of the process.
    static void setNextAnswers(const QList<bool> &answers);
    static QStringList &shownTexts();
    static QList<Icon> &shownIcons();

private:
    QWidget *m_parent;
};
