#pragma once

#include <QVariant>
#include <cstdint>
#include <vector>

/// The record being edited: the values set since the edit began, by field index. Fields not
/// set read what is stored, so that starting an edit reads nothing.
class TEditBuffer {
public:
    void Start(std::uint32_t row, int fieldCount)
    {
        Clear();
        FRow = row;
        FValues.resize(size_t(fieldCount));
        FSet.resize(size_t(fieldCount), 0);
    }
    void Clear()
    {
        for (const int f : FFields) {
            FSet[size_t(f)] = 0;
            FValues[size_t(f)] = QVariant();
        }
        FFields.clear();
    }
    std::uint32_t Row() const { return FRow; }
    void Set(int field, QVariant value)
    {
        FValues[size_t(field)] = std::move(value);
        if (!FSet[size_t(field)]) {
            FSet[size_t(field)] = 1;
            FFields.push_back(field);
        }
    }
    bool IsSet(int field) const { return FSet[size_t(field)] != 0; }
    const QVariant& Value(int field) const { return FValues[size_t(field)]; }
    /// The fields set, in the order they were first set.
    const std::vector<int>& Fields() const { return FFields; }

private:
    std::uint32_t FRow = 0;
    std::vector<QVariant> FValues;
    std::vector<char> FSet;
    std::vector<int> FFields;
};
