// The reference text of a module: what it does, what each pin means, and the
// pictures its reference page shows. Each module keeps its text in its
// descriptor (`*_descriptor.h` beside its source), row for row with its pin
// table; `tqhost doc` compiles the descriptors in and puts the text next to
// the pin table it reads from the library, so no text lives in two places.
// Plain data only, which the pack reads at compile time alone (see
// module_descriptor.h).
#pragma once

#include <cstddef>
#include <span>

struct PinDoc {
    int count;            // consecutive pins this row describes (sixteen "Float" pins are one row)
    const char* meaning;
    const char* range;    // unit and range, "" where none applies
};

// A picture of the module made by our host: a sweep of one input, or the
// control outputs of a render from silence over `seconds`.
struct PictureDoc {
    const char* file;     // SVG file name in the reference folder
    const char* caption;
    const char* pin;      // the input to sweep; null for a render over time
    double from, to;      // sweep range
    int steps;
    std::span<const char* const> settings;  // "PIN=VALUE"
    bool curve;           // shaper: the bent value beside the output
    double seconds;       // render length
    const char* xLabel = nullptr;  // axis labels in the pin table's units; null: the swept pin's name
    const char* yLabel = nullptr;  // null: the output's name, or "value" for several
};

struct ModuleDoc {
    const char* summary;  // two or three sentences
    std::span<const PinDoc> pins;
    std::span<const PictureDoc> pictures;
    // Paragraphs after the summary: what setting the module up needs beyond
    // its pins (what it writes at start-up, what it ignores, its limits).
    std::span<const char* const> notes = {};
};

// How many pins `rows` describe, each row a run of `count` of them. Each
// module's source holds its pin table to its descriptor's rows with it at
// compile time.
constexpr std::size_t describedPins(std::span<const PinDoc> rows) {
    std::size_t pins = 0;
    for (const PinDoc& row : rows) pins += static_cast<std::size_t>(row.count);
    return pins;
}
