#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace parquet {

struct SchemaNode;

// One assembled value of a record: a leaf's value, or a list, struct or map built from the
// definition and repetition levels. Byte arrays keep their bytes as read (strings are UTF-8 by
// the format's rule); decimals, INT96 timestamps and the like keep their stored form, and the
// schema node tells how to read them.
struct Value
{
    enum class Kind : std::uint8_t {
        Null,
        Boolean,
        Int32,
        Int64,
        Float,
        Double,
        Bytes, // BYTE_ARRAY, FIXED_LEN_BYTE_ARRAY and INT96 (its 12 bytes)
        List, // items are the elements
        Struct, // items follow node's children, one each; a field not read is Null
        Map // items are key, value, key, value, ...
    };

    Kind kind = Kind::Null;
    union {
        bool boolean;
        std::int32_t int32;
        std::int64_t int64;
        float float32;
        double float64;
    };
    std::string bytes;
    std::vector<Value> items;
    // The schema node this value was read from (the group for a Struct, List or Map; the leaf
    // for the others). Points into the FileMetaData the value was decoded with.
    const SchemaNode *node = nullptr;

    Value() : int64(0) {}

    bool isNull() const { return kind == Kind::Null; }
    // A Struct's field by name; nullptr when this is no struct or has no such field.
    const Value *field(std::string_view name) const;
    // A path of field names through nested structs ("bbox.xmin"); nullptr when one is missing.
    const Value *path(std::string_view dotted) const;
    // The bytes as UTF-8 text; empty for any other kind.
    QString text() const;
    // Any number kind as a double; def for Null and the other kinds.
    double number(double def = 0.0) const;
};

} // namespace parquet
