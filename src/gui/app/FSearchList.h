#pragma once

#include <QDialog>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class Prompter;
struct Settings;

// The search-list dialog: categories and locations, one a line, and one radius for all. Start
// accepts it once both lists hold a value; the lists are what the caller then runs.
class TfrmSearchList final : public QDialog
{
    Q_OBJECT

public:
    TfrmSearchList(Prompter &prompter, QWidget *parent = nullptr);

    // The dialog's last lists and radius, to fill it and to keep what the user typed.
    void loadFrom(const Settings &settings);
    void saveTo(Settings &settings) const;
    // One search to start a list from: the category and location as the first lines.
    void startFrom(const QString &category, const QString &location, const QString &radius);

    // The values of the boxes: blanks around each line and blank lines dropped.
    QStringList categories() const;
    QStringList locations() const;
    QString radius() const;

    QPlainTextEdit *memCategories = nullptr;
    QPlainTextEdit *memLocations = nullptr;
    QLineEdit *edtRadius = nullptr;
    QPushButton *btnStart = nullptr;
    QPushButton *btnCancel = nullptr;

    void btnStartClick();

private:
    Prompter &m_prompter;
};
