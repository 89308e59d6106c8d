#pragma once
// Filter texts: parsed into a tree, then compiled to an SQL condition whose
// values are all bound parameters; nothing of the text is pasted into SQL
// except column names that were resolved against the table's fields.
//
// Grammar (keywords in any case):
//   expr     := term { "or" term }
//   term     := factor { "and" factor }
//   factor   := "not" factor | "(" expr ")" | test
//   test     := operand ( cmpop operand | "is" ["not"] "null"
//                       | ["not"] "like" operand | ["not"] "in" "(" operand {"," operand} ")" )
//   operand  := field | 'text' (quotes doubled inside) | number | "null" | "true" | "false"
//             | ("upper" | "lower") "(" operand ")" | "-" number
//   field    := name | "quoted name" | [bracketed name]
//   cmpop    := "=" | "<>" | "!=" | "<" | ">" | "<=" | ">="
// Dates are texts 'yyyy-m-d' or 'm/d/yyyy' (leading zeros optional); money
// and numbers are written with a point; like takes % and _ wildcards.
#include "platform/db/Field.h"

#include <QString>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>

namespace db::detail {

struct FilterNode;

struct FilterColumn
{
    QString Column; // storage column name
    TFieldType Type = ftUnknown;
    bool CiIndexed = false; // a case-insensitive index leads with it
};
using FilterResolver = std::function<std::optional<FilterColumn>(const QString &fieldName)>;

struct CompiledFilter
{
    QString Sql;
    QVariantList Params;
};

// Throws EFilterError naming `tableName` and the position of the fault.
std::shared_ptr<FilterNode> ParseFilter(const QString &text, const QString &tableName);
CompiledFilter CompileFilter(const QString &text, const FilterResolver &resolve,
    bool caseInsensitive, const QString &tableName);

// Dates as filters write them: 'yyyy-m-d' or 'm/d/yyyy'; invalid: null date.
QDate ParseFilterDate(const QString &text);

} // namespace db::detail
