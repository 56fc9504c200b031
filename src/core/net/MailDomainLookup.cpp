#include "MailDomainLookup.h"

#include "net/DnsMessage.h"

#include <QDnsLookup>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrlQuery>
#include <algorithm>

namespace {

constexpr qint64 kMaxAnswerBytes = 65535; // a DNS message is never larger

} // namespace

struct MailDomainLookup::Job
{
    QString domain;
    DnsType step = DnsType::MX;
    QPointer<QObject> question; // the QDnsLookup or QNetworkReply under way
    QPointer<QNetworkAccessManager> client; // the reply's own client
    QTimer timer;
    bool done = false;
    // The system resolver gave an answer that may as well have been a failure.
    bool unsure = false;
    // Asking whether the name exists at all, to tell an empty name from a failed resolver.
    bool confirming = false;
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
{
    m_way.atOnce = std::clamp(m_way.atOnce, 1, kMaxQuestionsAtOnce);
}

MailDomainLookup::~MailDomainLookup()
{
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

void MailDomainLookup::askSystem(const std::shared_ptr<Job> &job)
{
    const QDnsLookup::Type type = job->confirming ? QDnsLookup::ANY
        : job->step == DnsType::MX                ? QDnsLookup::MX
        : job->step == DnsType::A                 ? QDnsLookup::A
                                                  : QDnsLookup::AAAA;
    auto *lookup = new QDnsLookup(type, job->domain, this);
    if (!m_way.nameserver.isNull())
        lookup->setNameserver(m_way.nameserver);
    job->question = lookup;
    connect(lookup, &QDnsLookup::finished, this, [this, lookup, weak = std::weak_ptr<Job>(job)] {
        lookup->deleteLater();
        const std::shared_ptr<Job> job = weak.lock();
        if (!job || job->done || job->question != lookup)
            return;
        switch (lookup->error()) {
        case QDnsLookup::NoError: {
            if (job->confirming) {
                // The name exists, and has neither MX nor address.
                settle(job, MailVerdict::NoMail);
                return;
            }
            const auto mx = lookup->mailExchangeRecords();
            const bool nullMx = mx.size() == 1
                && (mx.first().exchange().isEmpty() || mx.first().exchange() == u".");
            const bool found = job->step == DnsType::MX ? !mx.isEmpty()
                                                        : !lookup->hostAddressRecords().isEmpty();
            answered(job, DnsNoError, found, nullMx);
            break;
        }
        case QDnsLookup::NotFoundError: // NXDOMAIN, and only that
            answered(job, DnsNxDomain, false, false);
            break;
        case QDnsLookup::InvalidReplyError:
            // Qt 6.4 says this of an empty answer (NOERROR, no records) and just as well of a
            // resolver that refused the connection or gave up. Taken as empty for now; the
            // own time-out, shorter than the resolver's, turns silence into unknown first, and
            // a name found empty throughout is asked once more before it is called mail-less.
            if (job->confirming) {
                settle(job, MailVerdict::Unknown);
                return;
            }
            job->unsure = true;
            answered(job, DnsNoError, false, false);
            break;
        default:
            answered(job, kNoAnswer, false, false);
            break;
        }
    });
    lookup->lookup();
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
        [this, reply, asked, client = job->client, weak = std::weak_ptr<Job>(job)] {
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
                || !parseDnsAnswer(reply->read(kMaxAnswerBytes), asked, answer)) {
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
    if (rcode == kNothingCame && m_way.kind == MailLookupWay::Kind::OverHttps
        && !job->askedAgain) {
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
    } else if (job->step == DnsType::AAAA && job->unsure) {
        // Whether the resolver answers at all for the name: a name that exists answers ANY
        // (RFC 8482 allows a short answer, which still is one).
        job->confirming = true;
        ask(job);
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
