/*
 * Renders a decoded value tree as exact text, so that two readings can be compared as strings.
 * canonical() switches on the value's kind and asks its schema node what the stored integer or
 * bytes mean; lists, maps and structs recurse and append to the same output string. Floating-point
 * values go out as their bits, so neither rounding nor the sign of a zero can hide a difference.
 */
#pragma once

// The canonical text of a value that tests/fixtures/parquet/read-with-duckdb.mjs prints for DuckDB's
// reading: null, true/false, integers in decimal, "f:"/"d:" and the hex of a float's or double's
// bits, "x:" and the hex of bytes, "n:" and a decimal's unscaled integer, [..] lists,
// {"name":value} structs, [[key,value]] maps.
#include "parquet/ParquetMetadata.h"

#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

namespace parquet {

inline void hex(std::string_view bytes, std::string &out)
{
    static const char digits[] = "0123456789abcdef";
    // Unsigned, because a negative char would index outside the digits.
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
}

// Reverses the bytes in memory, so on a little-endian machine the highest comes first: 1.0f gives
// 3f800000.
template<typename T> inline void bitsHex(T value, std::string &out)
{
    unsigned char raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    std::string big;
    for (std::size_t i = sizeof(T); i-- > 0;)
        big += static_cast<char>(raw[i]);
    hex(big, out);
}

template<typename T> inline void number(T value, std::string &out)
{
    char buffer[48];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 UInt128;

// A big-endian two's complement integer of up to 16 bytes, in decimal.
inline void bigEndianDecimal(std::string_view bytes, std::string &out)
{
    // Starts with all bits set when the first byte is negative, which sign-extends short numbers:
    // ff 38 becomes -200. Empty input gives 0.
    Int128 v = bytes.empty() || static_cast<signed char>(bytes[0]) >= 0 ? 0 : -1;
    for (unsigned char c : bytes)
        v = static_cast<Int128>((static_cast<UInt128>(v) << 8) | c);
    const bool negative = v < 0;
    // Negated as unsigned, since the magnitude of the smallest 128-bit integer does not fit the
    // signed type.
    UInt128 u = negative ? -static_cast<UInt128>(v) : static_cast<UInt128>(v);
    std::string digits;
    // Digits come lowest first and are appended in reverse; testing at the end gives zero its one
    // digit.
    do {
        digits += static_cast<char>('0' + static_cast<int>(u % 10));
        u /= 10;
    } while (u);
    if (negative)
        out += '-';
    out.append(digits.rbegin(), digits.rend());
}

// The canonical text of read-with-duckdb.mjs.
inline void canonical(const Value &v, std::string &out)
{
    using K = Value::Kind;
    // Without a node, numbers print as plain signed integers; only a struct cannot do without one.
    const SchemaNode *node = v.node;
    const bool isUnsigned = node && node->meaning == Meaning::Integer && !node->intSigned;
    const bool isDecimal = node && node->meaning == Meaning::Decimal;
    switch (v.kind) {
    case K::Null:
        out += "null";
        return;
    case K::Boolean:
        out += v.boolean ? "true" : "false";
        return;
    case K::Int32:
        if (isDecimal)
            out += "n:";
        // Times in milliseconds are printed in microseconds. They are widened first, since
        // 86399999 * 1000 does not fit 32 bits.
        if (isUnsigned)
            number(static_cast<std::uint32_t>(v.int32), out);
        else if (node && node->meaning == Meaning::TimeMillis)
            number(static_cast<std::int64_t>(v.int32) * 1000, out);
        else
            number(v.int32, out);
        return;
    case K::Int64:
        if (isDecimal)
            out += "n:";
        if (isUnsigned)
            number(static_cast<std::uint64_t>(v.int64), out);
        else if (node && node->meaning == Meaning::TimestampMillis)
            number(v.int64 * 1000, out);
        else
            number(v.int64, out);
        return;
    case K::Float:
        out += "f:";
        bitsHex(v.float32, out);
        return;
    case K::Double:
        out += "d:";
        bitsHex(v.float64, out);
        return;
    case K::Bytes:
        if (isDecimal) {
            out += "n:";
            bigEndianDecimal(v.bytes, out);
        } else {
            out += "x:";
            hex(v.bytes, out);
        }
        return;
    case K::List:
        out += '[';
        for (std::size_t i = 0; i < v.items.size(); ++i) {
            if (i)
                out += ',';
            canonical(v.items[i], out);
        }
        out += ']';
        return;
    case K::Map:
        out += '[';
        // Keys and values alternate in items, hence the step of two.
        for (std::size_t i = 0; i + 1 < v.items.size(); i += 2) {
            if (i)
                out += ',';
            out += '[';
            canonical(v.items[i], out);
            out += ',';
            canonical(v.items[i + 1], out);
            out += ']';
        }
        out += ']';
        return;
    case K::Struct: {
        out += '{';
        // Children are indexes into the schema's array of nodes. Going back by the node's own
        // index finds the start of that array, so the nodes must lie in one block with index as
        // their position.
        const SchemaNode *base = node - node->index;
        for (std::size_t i = 0; i < node->children.size(); ++i) {
            if (i)
                out += ',';
            out += '"';
            out += base[node->children[i]].name;
            out += "\":";
            // Items run parallel to the children, so a struct value needs an item for each field,
            // null ones too.
            canonical(v.items[i], out);
        }
        out += '}';
        return;
    }
    }
}

inline std::string canonical(const Value &v)
{
    std::string out;
    canonical(v, out);
    return out;
}

} // namespace parquet
