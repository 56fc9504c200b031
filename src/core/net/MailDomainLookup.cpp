#include "MailDomainLookup.h"

#include "net/DnsMessage.h"

#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRunnable>
#include <QSslConfiguration>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
#include <qapplicationstatic.h>

#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <netinet/in.h>
#include <resolv.h>

namespace {

constexpr qint64 kMaxAnswerBytes = 65535; // a DNS message is never larger

// The threads that wait for the system's resolver, for every lookup of the program.
struct ResolverThreads : QThreadPool
{
    ResolverThreads() { setMaxThreadCount(kMaxQuestionsAtOnce); }
};

} // namespace

Q_APPLICATION_STATIC(ResolverThreads, resolverThreads)

// What the system's resolver said to one question.
struct MailDomainLookup::SystemReply
{
    QByteArray query; // as it was sent, its id among it
    QByteArray message; // the answer; empty when none came (a time-out, refused, no server)
};

// Where the resolver's threads hand their answers in: to the lookup while it lives, else nowhere.
struct MailDomainLookup::Inbox
{
    QMutex mutex;
    MailDomainLookup *owner = nullptr;
};

struct MailDomainLookup::Job
{
    QString domain;
    DnsType step = DnsType::MX;
    QPointer<QObject> question; // the QNetworkReply under way
    QPointer<QNetworkAccessManager> client; // the reply's own client
    int asked = 0; // the questions asked so far; an answer names the one it answers
    QTimer timer;
    bool done = false;
    bool askedAgain = false; // a question over HTTPS that got nothing back was sent once more
};

namespace {

// What answered() takes when no DNS answer came: nothing at all (time-out, or no HTTP answer),
// or an answer that says nothing (an HTTP error, a message that is no DNS answer).
constexpr int kNothingCame = -2;
constexpr int kNoAnswer = -1;

} // namespace

MailDomainLookup::MailDomainLookup(MailLookupWay way, QObject *parent)
    : QObject(parent)
    , m_way(std::move(way))
    , m_inbox(std::make_shared<Inbox>())
{
    if (m_way.atOnce <= 0)
        m_way.atOnce = m_way.kind == MailLookupWay::Kind::System ? kMaxQuestionsAtOnce : 8;
    m_way.atOnce = std::clamp(m_way.atOnce, 1, kMaxQuestionsAtOnce);
    m_inbox->owner = this;
}

MailDomainLookup::~MailDomainLookup()
{
    // A resolver's thread that is still waiting hands its answer in to nobody; what it handed in
    // already goes with this object's events.
    {
        const QMutexLocker locker(&m_inbox->mutex);
        m_inbox->owner = nullptr;
    }
    // Nobody hears verdicts any more: the questions under way are simply dropped.
    for (const std::shared_ptr<Job> &job : std::as_const(m_running)) {
        job->done = true;
        if (job->question)
            job->question->deleteLater();
    }
}

void MailDomainLookup::lookUp(const QString &domain)
{
    ++m_asked;
    m_queue.push_back(domain);
    startNext();
}

void MailDomainLookup::abort()
{
    const std::deque<QString> queued = std::exchange(m_queue, {});
    const QList<std::shared_ptr<Job>> running = m_running;
    for (const std::shared_ptr<Job> &job : running)
        settle(job, MailVerdict::Unknown);
    for (const QString &domain : queued)
        emit verdictReady(domain, MailVerdict::Unknown);
}

void MailDomainLookup::startNext()
{
    // Through a proxy the first question goes alone: the first requests that meet a freshly
    // started proxy at once were seen to stall until their time-out.
    const int atOnce
        = m_way.kind == MailLookupWay::Kind::OverHttps && !m_proxyAnswered ? 1 : m_way.atOnce;
    while (!m_queue.empty() && m_running.size() < atOnce) {
        auto job = std::make_shared<Job>();
        job->domain = m_queue.front();
        m_queue.pop_front();
        if (m_way.kind == MailLookupWay::Kind::Nothing) {
            emit verdictReady(job->domain, MailVerdict::Unknown);
            continue;
        }
        m_running.append(job);
        job->timer.setSingleShot(true);
        connect(&job->timer, &QTimer::timeout, this, [this, weak = std::weak_ptr<Job>(job)] {
            if (const std::shared_ptr<Job> job = weak.lock())
                answered(job, kNothingCame, false, false);
        });
        ask(job);
    }
}

void MailDomainLookup::ask(const std::shared_ptr<Job> &job)
{
    if (job->question)
        job->question->deleteLater();
    job->timer.start(m_way.timeoutMs);
    if (m_way.kind == MailLookupWay::Kind::System)
        askSystem(job);
    else
        askOverHttps(job);
}

namespace {

// One question to the system's resolver, as configured in /etc/resolv.conf, or to nameserver
// instead of its servers; blocks for as long as the resolver waits. The query is made here
// rather than inside the resolver, so that its answer is read against what was sent.
void askResolver(const QByteArray &name, DnsType type, const QHostAddress &nameserver,
    QByteArray &query, QByteArray &message)
{
    struct __res_state state = {};
    if (res_ninit(&state) != 0)
        return;
    // An answer after the lookup's own time-out is of no use, and a thread that still waits
    // holds up the program's exit: each server gets one try of two seconds.
    state.retrans = 2;
    state.retry = 1;
    bool usable = true;
    if (!nameserver.isNull()) {
        bool ipv4 = false;
        const quint32 address = nameserver.toIPv4Address(&ipv4);
        if (ipv4) {
            state.nsaddr_list[0].sin_family = AF_INET;
            state.nsaddr_list[0].sin_port = htons(53);
            state.nsaddr_list[0].sin_addr.s_addr = htonl(address);
            state.nscount = 1;
        } else {
            usable = false;
        }
    }
    query.resize(NS_PACKETSZ);
    const int queryLength = usable
        ? res_nmkquery(&state, ns_o_query, name.constData(), ns_c_in, int(type), nullptr, 0,
            nullptr, reinterpret_cast<unsigned char *>(query.data()), int(query.size()))
        : -1;
    if (queryLength > 0) {
        query.resize(queryLength);
        message.resize(int(kMaxAnswerBytes));
        // A server's failure or refusal (SERVFAIL, REFUSED) makes the resolver try the next
        // one and, at the end, give nothing: only answers that say something come back.
        const int length = res_nsend(&state,
            reinterpret_cast<const unsigned char *>(query.constData()), queryLength,
            reinterpret_cast<unsigned char *>(message.data()), int(message.size()));
        message.resize(std::clamp(length, 0, int(message.size())));
    } else {
        query.clear();
    }
    res_nclose(&state);
}

} // namespace

void MailDomainLookup::askSystem(const std::shared_ptr<Job> &job)
{
    const QByteArray name = QUrl::toAce(job->domain);
    if (name.isEmpty()) {
        settle(job, MailVerdict::Unknown);
        return;
    }
    // The resolver blocks while it waits: the question goes to a thread of its own, and its
    // answer comes back as an event of this object's thread.
    const int question = ++job->asked;
    resolverThreads()->start(
        QRunnable::create([inbox = m_inbox, weak = std::weak_ptr<Job>(job), question, name,
                              type = job->step, nameserver = m_way.nameserver] {
            auto reply = std::make_shared<SystemReply>();
            askResolver(name, type, nameserver, reply->query, reply->message);
            const QMutexLocker locker(&inbox->mutex);
            if (MailDomainLookup *owner = inbox->owner) {
                QMetaObject::invokeMethod(
                    owner,
                    [owner, weak, question, reply] {
                        if (const std::shared_ptr<Job> job = weak.lock())
                            owner->systemAnswered(job, question, *reply);
                    },
                    Qt::QueuedConnection);
            }
        }));
}

void MailDomainLookup::systemAnswered(
    const std::shared_ptr<Job> &job, int question, const SystemReply &reply)
{
    if (job->done || question != job->asked)
        return;
    DnsAnswer answer;
    if (reply.message.isEmpty() || !parseDnsAnswer(reply.message, reply.query, answer)) {
        answered(job, kNoAnswer, false, false);
        return;
    }
    const bool nullMx = job->step == DnsType::MX && answer.exchanges.size() == 1
        && answer.exchanges.first().isEmpty();
    answered(job, answer.rcode, answer.records > 0, nullMx);
}

void MailDomainLookup::askOverHttps(const std::shared_ptr<Job> &job)
{
    const QByteArray query = dnsQuery(job->domain, job->step);
    if (query.isEmpty()) {
        settle(job, MailVerdict::Unknown);
        return;
    }
    QUrl url(m_way.dohUrl);
    QUrlQuery parameters(url);
    parameters.addQueryItem(QStringLiteral("dns"),
        QString::fromLatin1(
            query.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)));
    url.setQuery(parameters);
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "application/dns-message");
    // As every request of the program: a connection is never reused, so no question is sent on
    // one that the proxy is closing.
    request.setRawHeader("Connection", "close");
    if (url.scheme() == QLatin1String("https")) {
        // Read once: the system's roots take a good part of a second to load.
        if (!m_tlsReady) {
            m_tls = QSslConfiguration::defaultConfiguration();
            m_tls.setProtocol(QSsl::TlsV1_2OrLater);
            m_tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
            QList<QSslCertificate> roots = QSslConfiguration::systemCaCertificates();
            if (!m_way.caFile.isEmpty())
                roots += QSslCertificate::fromPath(m_way.caFile, QSsl::Pem);
            m_tls.setCaCertificates(roots);
            m_tlsReady = true;
        }
        request.setSslConfiguration(m_tls);
    }
    // A client of its own for every question: questions that share one client's connections to
    // the proxy stall now and then in Qt 6.4 when several meet at once.
    if (job->client)
        job->client->deleteLater();
    job->client = new QNetworkAccessManager(this);
    // Never the system's proxy, never straight out: the chosen one. Its credentials go with it:
    // when they are refused nobody answers again, and the question fails.
    QNetworkProxy proxy = networkProxyFor(m_way.proxy);
    if (m_way.proxy.basicAuthentication) {
        proxy.setUser(m_way.proxy.userName);
        proxy.setPassword(m_way.proxy.password);
    }
    job->client->setProxy(proxy);
    job->client->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = job->client->get(request);
    reply->setReadBufferSize(kMaxAnswerBytes + 1);
    job->question = reply;
    const DnsType asked = job->step;
    connect(reply, &QNetworkReply::finished, this,
        [this, reply, asked, query, client = job->client, weak = std::weak_ptr<Job>(job)] {
            reply->deleteLater();
            if (client)
                client->deleteLater();
            if (!m_proxyAnswered) {
                m_proxyAnswered = true;
                QTimer::singleShot(0, this, &MailDomainLookup::startNext);
            }
            const std::shared_ptr<Job> job = weak.lock();
            if (!job || job->done || job->question != reply)
                return;
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            DnsAnswer answer;
            if (reply->error() != QNetworkReply::NoError || status != 200
                || !parseDnsAnswer(reply->read(kMaxAnswerBytes), query, answer)) {
                answered(job, status == 0 ? kNothingCame : kNoAnswer, false, false);
                return;
            }
            const bool nullMx = asked == DnsType::MX && answer.exchanges.size() == 1
                && answer.exchanges.first().isEmpty();
            answered(job, answer.rcode, answer.records > 0, nullMx);
        });
}

void MailDomainLookup::answered(const std::shared_ptr<Job> &job, int rcode, bool found, bool nullMx)
{
    if (job->done)
        return;
    // A request through a proxy that got nothing back (seen now and then with several at once
    // through one proxy) is sent once more before the domain is called unknown.
    if (rcode == kNothingCame && m_way.kind == MailLookupWay::Kind::OverHttps && !job->askedAgain) {
        job->askedAgain = true;
        ask(job);
        return;
    }
    if (rcode == DnsNxDomain) {
        settle(job, MailVerdict::NoMail);
    } else if (rcode != DnsNoError) {
        settle(job, MailVerdict::Unknown);
    } else if (nullMx) {
        settle(job, MailVerdict::NoMail);
    } else if (found) {
        settle(job, MailVerdict::Accepts);
    } else if (job->step == DnsType::AAAA) {
        settle(job, MailVerdict::NoMail);
    } else {
        // No MX: the address records stand for one (RFC 5321 5.1).
        job->step = job->step == DnsType::MX ? DnsType::A : DnsType::AAAA;
        ask(job);
    }
}

void MailDomainLookup::settle(const std::shared_ptr<Job> &job, MailVerdict verdict)
{
    if (job->done)
        return;
    job->done = true;
    job->timer.stop();
    if (job->question) {
        if (auto *reply = qobject_cast<QNetworkReply *>(job->question.data()))
            reply->abort();
        job->question->deleteLater();
    }
    if (job->client)
        job->client->deleteLater();
    m_running.removeOne(job);
    const QString domain = job->domain;
    emit verdictReady(domain, verdict);
    startNext();
}
