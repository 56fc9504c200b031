/*
 * Looks up fields in an assembled record and converts leaf values, changing nothing. path() walks
 * nested structs through field(), while text() and number() fall back to an empty string or def
 * when the kind does not fit.
 */
#include "parquet/ParquetValue.h"

#include "parquet/ParquetMetadata.h"

namespace parquet {

const Value *Value::field(std::string_view name) const
{
    if (kind != Kind::Struct || !node)
        return nullptr;
    // The caller's FileMetaData owns the nodes; children are indexes into it, reached through
    // the node's own position (nodes are stored contiguously).
    const SchemaNode *base = node - node->index;
    // Items pair with children by position, so i picks both the name and the value; the smaller
    // count bounds the loop.
    for (std::size_t i = 0; i < node->children.size() && i < items.size(); ++i)
        if (base[node->children[i]].name == name)
            return &items[i];
    return nullptr;
}

const Value *Value::path(std::string_view dotted) const
{
    // "bbox.xmin" looks up "bbox" here, then "xmin" in the result; a missing part makes at null
    // and ends the walk.
    const Value *at = this;
    while (at) {
        const std::size_t dot = dotted.find('.');
        at = at->field(dotted.substr(0, dot));
        if (dot == std::string_view::npos)
            return at;
        dotted.remove_prefix(dot + 1);
    }
    return nullptr;
}

QString Value::text() const
{
    if (kind != Kind::Bytes)
        return {};
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

double Value::number(double def) const
{
    switch (kind) {
    case Kind::Boolean:
        return boolean ? 1.0 : 0.0;
    case Kind::Int32:
        return int32;
    case Kind::Int64:
        // Beyond 2^53 in magnitude the result may be rounded to a nearby double.
        return static_cast<double>(int64);
    case Kind::Float:
        return float32;
    case Kind::Double:
        return float64;
    default:
        return def;
    }
}

} // namespace parquet
