#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TClientDataSet;

/// Finds the records of a dataset whose fields contain a text, letters compared without regard
/// to case or accents (« benard » finds BÉNARD); integers are looked for in their decimal
/// text. It reads the records as they are shown (order and filter), never the database.
class TTextSearch {
public:
    /// A search of `text` in the fields of the given indexes (text or integer fields).
    TTextSearch(const TClientDataSet& dataSet, std::vector<int> fields, const QString& text);

    struct TResult {
        /// The record found, -1 when none matches.
        int RecIndex = -1;
        /// Its rank among the records that match (1 for the first shown), and their number.
        int Ordinal = 0;
        int Count = 0;
    };
    /// The first record after `from` (before it, backwards) that matches, going round the end;
    /// `from` itself comes last. From -1 forwards, the first record that matches.
    TResult Find(int from, bool forwards) const;
    bool Matches(int recIndex) const;
    bool IsEmpty() const { return FNeedle.empty(); }

    /// A Windows-1252 text in the form searches compare: upper case, accents dropped.
    static std::string Fold(std::string_view bytes);
    /// Whether `folded` text holds `needle` once `text` is folded.
    static bool Contains(std::string_view text, std::string_view needle);

private:
    struct TPart {
        int Field = 0;
        bool Text = false;
        /// A text column kept as codes: CodeMatches says whether each code's value matches.
        bool Coded = false;
        std::vector<char> CodeMatches;
    };
    bool RowMatches(std::uint32_t row) const;
    /// hits[i]: whether stored row rows[i] matches.
    void MarkMatches(const std::uint32_t* rows, int n, bool* hits) const;
    /// Whether the non-null value of an integer or uncoded text part matches.
    bool ValueMatches(const TPart& part, std::uint32_t row) const;

    const TClientDataSet& FDataSet;
    std::vector<TPart> FParts;
    std::string FNeedle;
};
