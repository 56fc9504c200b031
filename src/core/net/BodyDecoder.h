#pragma once

#include <QByteArray>
#include <QString>

// The charset parameter of a Content-Type value, unquoted; empty when there is none.
QByteArray declaredCharset(const QByteArray &contentType);

// The text of a response body. With useUtf8 it is read as UTF-8 whatever the response declares.
// Otherwise the declared charset is used (through iconv when Qt has no decoder for it); with none
// declared, or one that nothing here knows, the body is UTF-8 if it is valid UTF-8, else Latin-1.
QString decodeBody(const QByteArray &body, const QByteArray &contentType, bool useUtf8);
