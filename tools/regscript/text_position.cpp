#include "tools/regscript/text_position.h"

#include <algorithm>

void ExpansionMap::Add(size_t sourceOffset, size_t sourceBytes, size_t expandedOffset,
                       size_t expandedBytes)
{
    references.push_back({sourceOffset, sourceBytes, expandedOffset, expandedBytes});
}

size_t ExpansionMap::SourceOffset(size_t expandedOffset) const
{
    // The last reference that starts at or before the offset.
    const auto after = std::upper_bound(
        references.begin(), references.end(), expandedOffset,
        [](size_t offset, const Reference& reference) { return offset < reference.expandedOffset; });
    if (after == references.begin())
        return expandedOffset;
    const Reference& reference = *(after - 1);
    const size_t expandedEnd = reference.expandedOffset + reference.expandedBytes;
    if (expandedOffset < expandedEnd)
        return reference.sourceOffset;
    return reference.sourceOffset + reference.sourceBytes + (expandedOffset - expandedEnd);
}

LineIndex::LineIndex(const std::string& text) : text(text)
{
    lineStarts.push_back(0);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n')
            lineStarts.push_back(i + 1);
    }
}

TextPosition LineIndex::PositionOf(size_t offset) const
{
    offset = std::min(offset, text.size());
    const auto after = std::upper_bound(lineStarts.begin(), lineStarts.end(), offset);
    const size_t line = static_cast<size_t>(after - lineStarts.begin());
    // Faults and notes stand at tokens, never on a line's end, so the CR of a CR LF is never
    // counted before one.
    return {line, offset - *(after - 1) + 1};
}
