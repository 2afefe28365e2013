// Positions in a script as written: the offset in the text as given that a byte of its expanded
// text came from, and the line and column of an offset. Both answer in logarithmic time, so that
// a tool can place any number of notes in a script of many megabytes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Built from the interpreter's report of each %NAME% and %% it replaced.
class ExpansionMap {
public:
    void Add(size_t sourceOffset, size_t sourceBytes, size_t expandedOffset,
             size_t expandedBytes);
    // A byte of a replacement maps to its reference's opening '%'; any other byte to itself.
    size_t SourceOffset(size_t expandedOffset) const;
    void Clear() { references.clear(); }

private:
    struct Reference {
        size_t sourceOffset;
        size_t sourceBytes;
        size_t expandedOffset;
        size_t expandedBytes;
    };
    std::vector<Reference> references;  // in the order of the text
};

struct TextPosition {
    size_t line;
    size_t column;
};

// Lines end at LF (a CR before it belongs to the line end); columns count bytes from 1, a tab
// as one.
class LineIndex {
public:
    explicit LineIndex(const std::string& text);
    TextPosition PositionOf(size_t offset) const;

private:
    const std::string& text;
    std::vector<size_t> lineStarts;
};
