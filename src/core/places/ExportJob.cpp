#include "ExportJob.h"

#include "places/ExportFile.h"
#include "places/ExportWriter.h"
#include "places/ResultModel.h"
#include "places/XlsxExport.h"

#include <QBuffer>
#include <QThread>

namespace {
// Rows written between two looks at Cancel and two progress reports: small enough that Cancel
// answers at once, large enough that the reports cost nothing next to the writing.
constexpr int kRowsAtOnce = 2000;
} // namespace

ExportJob::ExportJob(
    const ResultModel &results, const QList<int> &rows, Options options, QObject *parent)
    : QObject(parent)
    , m_rows(results.snapshot(rows))
    , m_options(std::move(options))
    , m_total(m_rows->rowCount())
{ }

ExportJob::~ExportJob()
{
    if (m_thread) {
        m_cancel = true;
        m_thread->wait();
        delete m_thread;
    }
}

void ExportJob::start()
{
    if (m_thread)
        return;
    m_running = true;
    auto outcome = std::make_shared<Outcome>(Outcome::Failed);
    auto error = std::make_shared<QString>();
    m_thread = QThread::create([this, outcome, error] { *outcome = run(*error); });
    connect(m_thread, &QThread::finished, this, [this, outcome, error] {
        m_running = false;
        // Cancel pressed after the last row still keeps the old file: the writing of the
        // thread is then undone by run() itself, so the outcome it gives is the one to tell.
        emit finished(*outcome, *error);
    });
    report(0);
    m_thread->start(QThread::LowPriority);
}

void ExportJob::cancel()
{
    m_cancel = true;
}

void ExportJob::report(int written)
{
    // From the job's thread; the signal reaches the window queued.
    if (m_reported.exchange(written) != written)
        emit progress(written, m_total);
}

ExportJob::Outcome ExportJob::run(QString &error)
{
    return m_options.workbook ? writeWorkbook(error) : writeDelimited(error);
}

ExportJob::Outcome ExportJob::writeDelimited(QString &error)
{
    ExportFile file(m_options.fileName);
    const auto fail = [&](const QString &reason) {
        error = reason;
        file.cancel();
        return Outcome::Failed;
    };
    if (!file.openFile())
        return fail(file.errorString());
    // A writer puts its byte-order mark and header (if any) before every piece; the first
    // piece keeps them, the others are written without.
    const RowsWriter write = m_options.writer
        ? m_options.writer
        : RowsWriter([this](QIODevice &out, const ResultModel &model, const QList<int> &rows) {
              return writeRecords(out, model, m_options.exportFields, m_options.delimiter, rows,
                  m_options.guardFormulas);
          });
    QByteArray piece;
    QBuffer buffer(&piece);
    buffer.open(QIODevice::WriteOnly);
    write(buffer, *m_rows, {});
    const qsizetype head = piece.size();
    if (file.write(piece) != piece.size())
        return fail(file.errorString());
    for (int first = 0; first < m_total; first += kRowsAtOnce) {
        if (m_cancel) {
            file.cancel();
            return Outcome::Cancelled;
        }
        QList<int> rows;
        for (int r = first, end = qMin(m_total, first + kRowsAtOnce); r < end; ++r)
            rows.append(r);
        piece.clear();
        buffer.seek(0);
        write(buffer, *m_rows, rows);
        const QByteArrayView body = QByteArrayView(piece).sliced(head);
        if (file.write(body.data(), body.size()) != body.size())
            return fail(file.errorString());
        report(qMin(m_total, first + kRowsAtOnce));
    }
    if (m_cancel) {
        file.cancel();
        return Outcome::Cancelled;
    }
    if (!file.commit())
        return fail(file.errorString());
    return Outcome::Written;
}

ExportJob::Outcome ExportJob::writeWorkbook(QString &error)
{
    // The writer makes the workbook beside the target and replaces it only once it is complete;
    // a Cancel pressed meanwhile keeps the old file as it was.
    QList<int> rows(m_total);
    for (int r = 0; r < m_total; ++r)
        rows[r] = r;
    if (!SaveWorkbook(m_options.fileName, *m_rows, m_options.exportFields, rows,
            m_options.fallbackCategory, &error, &m_cancel))
        return m_cancel ? Outcome::Cancelled : Outcome::Failed;
    report(m_total);
    return Outcome::Written;
}
