#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The messages between the program and its page helper (quorvex-render), over the helper's
// standard input and output: each a 32-bit length, then the message written by QDataStream.
struct RenderMessage
{
    enum class Kind : quint8 {
        // Program to helper.
        Render = 1, // render html as read from url, within runMs and readMs
        Cancel = 2, // the caller no longer waits for id: end it
        // Helper to program.
        Ready = 10, // the helper runs; flag: it has no network at all
        Result = 11, // id's text, with its outcome in status
    };
    enum class Outcome : qint32 {
        Rendered = 0,
        NotLoaded = 1, // the page did not load: no text
        GivenUp = 2, // its scripts did not let it be read in time
        TooLarge = 3, // its renderer grew past the memory allowed
    };

    Kind kind = Kind::Render;
    quint32 id = 0;
    qint32 runMs = 0;
    qint32 readMs = 0;
    Outcome outcome = Outcome::Rendered;
    bool flag = false;
    qint32 refused = 0; // requests refused by the helper so far
    QString url;
    QString text; // the markup to render, or the rendered text
};

// Frames messages for a stream and takes complete ones back out of what has arrived.
class RenderChannel
{
public:
    static QByteArray frame(const RenderMessage &message);
    // Appends bytes received; next() then gives the complete messages one by one.
    void append(const QByteArray &bytes) { m_buffer.append(bytes); }
    std::optional<RenderMessage> next();
    // A frame whose length is out of all bounds: the other side is not ours, or broken.
    bool broken() const { return m_broken; }

    // The time the pages that start the helper's engine get on top of their limits, once per
    // start of the helper.
    static constexpr int kColdStartMs = 20000;
    // Far above any page the program hands over, with its rendered text.
    static constexpr quint32 kMaxFrame = 64u * 1024 * 1024;

private:
    QByteArray m_buffer;
    qsizetype m_offset = 0;
    bool m_broken = false;
};
