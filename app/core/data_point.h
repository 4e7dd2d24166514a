#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace xml {
class MarkupDoc;
}

namespace app {

/// One data record of a meter reply as the result list shows it and the export writes it.
/// Every field starts empty and stays empty when the document does not carry it.
class DataPoint {
  public:
    virtual ~DataPoint() = default;

    /// Fills the point from the "DataRecord" element that is current in `doc`: `id` from its
    /// attribute "id", then `function`, the unit rule and `value` from its children named
    /// exactly (case-sensitively) "Function", "Unit" and "Value". Other children are passed over.
    /// Leaves `doc` positioned on the same element, ready for the next `seekElement`.
    void readRecord(xml::MarkupDoc& doc);

    /// The unit rule: splits a "Unit" text at "(" into `name` (the first piece, trailing blanks
    /// trimmed) and `unit` (the last piece without its trailing ")"). A text that gives a single
    /// piece becomes `name` whole and leaves `unit` as it was.
    void applyUnitRule(const std::u16string& text);

    std::u16string id;
    std::u16string name;
    std::u16string unit;
    std::u16string value;
    std::u16string function;
};

/// The points of one document in document order. A point's address stays valid for as long as
/// the list holds it, so views may keep raw pointers to the points between list rebuilds.
using PointList = std::vector<std::unique_ptr<DataPoint>>;

/// Cuts `text` at every occurrence of `delimiter`. Empty pieces before a delimiter are dropped,
/// the final rest is kept even when empty: "Time Point (date)" at "(" gives "Time Point " and
/// "date)", "" gives one empty piece. An empty delimiter gives the whole text as one piece.
std::vector<std::u16string> splitText(std::u16string_view text, std::u16string_view delimiter);

/// The piece at `index`, or an empty text when `index` is negative or not below the size.
std::u16string pieceAt(const std::vector<std::u16string>& pieces, int index);

}  // namespace app
