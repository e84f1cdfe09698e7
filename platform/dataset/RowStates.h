#pragma once

#include <QVariant>
#include <cstdint>
#include <vector>

/// Some fields of some stored rows as they stood at one moment: what the store held, what the
/// change log kept of them, and whether the row was deleted. An action takes the rows it
/// touches before and after it runs; putting either back undoes or redoes it. Plain data.
struct TRowStates {
    struct TCell {
        QVariant Value;
        /// The loaded value, when the change log keeps it (the store no longer holds it).
        QVariant Original;
        bool Kept = false;
        bool Changed = false;
        bool operator==(const TCell&) const = default;
    };

    /// Field indexes, the same for every row.
    std::vector<int> Fields;
    std::vector<std::uint32_t> Rows;
    /// By row: a deletion pending.
    std::vector<bool> Deleted;
    /// Row by row, each row's fields in the order of Fields.
    std::vector<TCell> Cells;

    TCell& Cell(size_t row, size_t field) { return Cells[row * Fields.size() + field]; }
    const TCell& Cell(size_t row, size_t field) const { return Cells[row * Fields.size() + field]; }
    bool operator==(const TRowStates&) const = default;
};
