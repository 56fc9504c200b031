#pragma once

#include "net/ProxyChoice.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <deque>
#include <memory>

class QNetworkAccessManager;

// What the DNS says of a domain as a place to send mail.
enum class MailVerdict : int {
    Unknown = 0, // no answer came (time-out, server failure, refusal, no resolver)
    Accepts = 1, // an MX, or without one an address (the implicit MX)
    NoMail = 2, // no such name, a null MX, or neither MX nor address records
};

// How the lookups of a run are made.
struct MailLookupWay
{
    enum class Kind {
        System, // the system's resolver (libresolv, as configured in /etc/resolv.conf)
        OverHttps, // DNS over HTTPS through a proxy: nothing leaves outside it
        Nothing, // a proxy mode without a usable proxy: every verdict is unknown
    } kind
        = Kind::System;
    // System: the server asked instead of the system's own (an IPv4 address, port 53); null for
    // the system's.
    QHostAddress nameserver;
    // OverHttps: where the queries go and the proxy that carries them.
    QString dohUrl;
    ProxyParameters proxy;
    QString caFile; // extra trusted authorities (PEM)
    // How long one question may stay unanswered, so that a silent server costs a row no more
    // than this. The system's resolver is itself held to one try of 2 s for each of its servers.
    int timeoutMs = 4000;
    // Questions in flight at once; 0: 16 to the system's resolver, 8 over HTTPS (each on a
    // connection of its own through the proxy). A question to the system's resolver holds a
    // thread while it waits; QDnsLookup would allow five in the whole program, at 50 ms an answer
    // fewer domains a second than a fast run lists rows.
    int atOnce = 0;
};

constexpr int kMaxQuestionsAtOnce = 16;

// Looks up domains for mail, several at once, on the thread it lives on, never blocking it.
// Every domain asked for gets exactly one verdictReady, also after abort().
class MailDomainLookup final : public QObject
{
    Q_OBJECT

public:
    explicit MailDomainLookup(MailLookupWay way, QObject *parent = nullptr);
    ~MailDomainLookup() override;

    // Starts the lookup of domain (lower case, without the "@"), or queues it.
    void lookUp(const QString &domain);
    // Ends every lookup under way or queued at once: their verdicts are unknown.
    void abort();
    // How many domains were asked for since the lookup was made.
    int lookupsAsked() const { return m_asked; }
    const MailLookupWay &way() const { return m_way; }

signals:
    void verdictReady(const QString &domain, MailVerdict verdict);

private:
    struct Job;
    struct Inbox;
    struct SystemReply;
    void startNext();
    void ask(const std::shared_ptr<Job> &job);
    void askSystem(const std::shared_ptr<Job> &job);
    void askOverHttps(const std::shared_ptr<Job> &job);
    void systemAnswered(const std::shared_ptr<Job> &job, int question, const SystemReply &reply);
    // Takes the answer of the job's current question (rcode -1: none came).
    void answered(const std::shared_ptr<Job> &job, int rcode, bool found, bool nullMx);
    void settle(const std::shared_ptr<Job> &job, MailVerdict verdict);

    MailLookupWay m_way;
    // Where the resolver's threads hand their answers in; it outlives this object.
    std::shared_ptr<Inbox> m_inbox;
    std::deque<QString> m_queue;
    QList<std::shared_ptr<Job>> m_running;
    int m_asked = 0;
    QSslConfiguration m_tls;
    bool m_tlsReady = false;
    bool m_proxyAnswered = false; // a question went through the proxy and came back
};
