#include "RenderChannel.h"

#include <QDataStream>
#include <QIODevice>
#include <QtEndian>

QByteArray RenderChannel::frame(const RenderMessage &message)
{
    QByteArray body;
    {
        QDataStream out(&body, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_4);
        out << quint8(message.kind) << message.id << message.runMs << message.readMs
            << qint32(message.outcome) << message.flag << message.refused << message.url
            << message.text;
    }
    QByteArray framed(4, Qt::Uninitialized);
    qToBigEndian(quint32(body.size()), framed.data());
    framed.append(body);
    return framed;
}

std::optional<RenderMessage> RenderChannel::next()
{
    if (m_broken || m_buffer.size() - m_offset < 4)
        return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(m_buffer.constData() + m_offset);
    if (length > kMaxFrame) {
        m_broken = true;
        return std::nullopt;
    }
    if (m_buffer.size() - m_offset - 4 < qsizetype(length))
        return std::nullopt;
    const QByteArray body = m_buffer.mid(m_offset + 4, length);
    m_offset += 4 + length;
    // Consumed bytes are dropped once they are most of the buffer, not on every message.
    if (m_offset > m_buffer.size() / 2) {
        m_buffer.remove(0, m_offset);
        m_offset = 0;
    }
    QDataStream in(body);
    in.setVersion(QDataStream::Qt_6_4);
    RenderMessage message;
    quint8 kind = 0;
    qint32 outcome = 0;
    in >> kind >> message.id >> message.runMs >> message.readMs >> outcome >> message.flag
        >> message.refused >> message.url >> message.text;
    if (in.status() != QDataStream::Ok) {
        m_broken = true;
        return std::nullopt;
    }
    message.kind = RenderMessage::Kind(kind);
    message.outcome = RenderMessage::Outcome(outcome);
    return message;
}
