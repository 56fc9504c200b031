#pragma once

#include <QString>
#include <QStringView>
#include <QUrl>
#include <functional>

// Runs a page's own scripts and gives back the document they leave: the shell's sealed page, in
// which nothing the scripts ask for is fetched. Called from the search's thread or from a site
// reader's thread; the call waits (events flowing) until the text is there.
class ScriptRunner
{
public:
    virtual ~ScriptRunner() = default;
    // The rendered document of html as if it had been read from url: its markup, a line break,
    // then its visible text. Empty when the scripts could not be run (no engine, the time is up
    // before anything could be read, stop turned true).
    virtual QString renderedText(
        const QString &html, const QUrl &url, const std::function<bool()> &stop)
        = 0;
};

// Renders through another runner within an allowance of time that downloads share: each render
// may take what is left of it when it starts, and what it took is spent. A page whose scripts
// never yield then costs its site no more than the site's own limit.
class TimedScriptRunner final : public ScriptRunner
{
public:
    TimedScriptRunner(
        ScriptRunner &runner, std::function<qint64()> leftMs, std::function<void(qint64)> spend);
    QString renderedText(
        const QString &html, const QUrl &url, const std::function<bool()> &stop) override;

private:
    ScriptRunner &m_runner;
    std::function<qint64()> m_leftMs;
    std::function<void(qint64)> m_spend;
};

// Whether a page holds an inline script that may write text (document.write, innerHTML, decoding
// calls, the cloaks of content systems): only such pages are worth the sealed page.
bool mayWriteText(QStringView page);
