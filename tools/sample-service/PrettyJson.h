#pragma once

#include <QByteArray>
#include <QJsonValue>

// JSON in the geocoding service's published layout: three blanks per level, members written as
// "name" : value, arrays of plain values on one line, text as UTF-8 without escaping slashes.
// Members come in name order, as that service writes them.
QByteArray prettyJson(const QJsonValue &value);

// A number as the services write it: the shortest form that reads back the same, never an exponent.
QString jsonNumber(double value);

// A text as a JSON string, quotes included: UTF-8 as it is, only quotes, backslashes and control
// characters escaped (slashes stay as they are).
QByteArray jsonString(const QString &text);
