#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class TClientDataSet;
class TRecordStore;

/// A dataset filter, compiled once against the dataset's fields and evaluated on stored rows.
/// Grammar: conditions `field op literal` (op one of = <> < > <= >=) and `field is [not] null`,
/// joined with and, or, not and parentheses; literals are integers, decimals or quoted text
/// ('' for a quote). Field names are compared without case. A comparison with a null value
/// is false, as in SQL.
class TFilterExpression {
public:
    struct TNode;

    /// Raises EDatabaseError naming the fault when the text is not such an expression.
    static std::unique_ptr<TFilterExpression> Compile(const QString& text, const TClientDataSet& dataSet);
    ~TFilterExpression();

    /// Keeps, in place and in their order, the rows for which the expression holds, one
    /// condition at a time over the rows still kept.
    void Select(const TRecordStore& store, std::vector<std::uint32_t>& rows) const;

private:
    TFilterExpression() = default;
    std::unique_ptr<TNode> FRoot;
};
