#pragma once

#include <string_view>

/// Order of the suite's 8-bit text in indexes: letters without regard to accents first
/// (Éric sorts with Eric, before Fabien), then accents, then case, then the bytes themselves,
/// so that the order is total and stable.
namespace TextCollation {

int Compare(std::string_view a, std::string_view b, bool caseInsensitive);
/// Whether `text` starts with `prefix`, letters compared without regard to case.
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix);
bool EqualIgnoringCase(std::string_view a, std::string_view b);

} // namespace TextCollation
