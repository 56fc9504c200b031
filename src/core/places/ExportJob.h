#pragma once

#include "places/ExportFormat.h"

#include <QList>
#include <QObject>
#include <QString>
#include <atomic>
#include <memory>

class QThread;
class ResultModel;

// One export of rows to a file, written on a thread of its own so that the window goes on
// while a long list is written. The rows are copied when the job is made: the list may change,
// sort or lose rows meanwhile without touching the file. Cancelled or failed, the job leaves an
// existing file of that name as it was.
class ExportJob final : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        QString fileName;
        bool workbook = false; // an Excel workbook, else written by writer
        // What writes the rows of any other format; none: delimited text by writeRecords.
        RowsWriter writer;
        QString exportFields;
        QString delimiter;
        bool guardFormulas = true;
        QString fallbackCategory; // the sheet's name when no row names one
    };
    enum class Outcome { Written, Failed, Cancelled };
    Q_ENUM(Outcome)

    ExportJob(const ResultModel &results, const QList<int> &rows, Options options,
        QObject *parent = nullptr);
    // Cancels a job still running and waits for its thread.
    ~ExportJob() override;

    void start();
    // The file stays as it was; finished() follows with Cancelled.
    void cancel();
    bool isRunning() const { return m_running; }

    int total() const { return m_total; }
    const Options &options() const { return m_options; }

signals:
    // Rows written so far; a workbook tells only its start and its end.
    void progress(int written, int total);
    void finished(ExportJob::Outcome outcome, const QString &error);

private:
    Outcome run(QString &error);
    Outcome writeDelimited(QString &error);
    Outcome writeWorkbook(QString &error);
    void report(int written);

    std::unique_ptr<ResultModel> m_rows; // the copy the thread reads
    Options m_options;
    int m_total = 0;
    std::atomic<bool> m_cancel { false };
    std::atomic<int> m_reported { -1 };
    QThread *m_thread = nullptr;
    bool m_running = false;
};
