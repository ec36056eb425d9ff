// A plain line plot as an SVG text: axes with ticks, one line per series,
// a legend of the series' names, a title and axis labels. The output depends
// only on the data, so pictures written on two machines are the same bytes.
#pragma once

#include <string>
#include <vector>

namespace tqhost {

struct PlotSeries {
    std::string name;
    std::vector<double> values;  // one per x; a NaN or infinity breaks the line
};

struct Plot {
    std::string title;
    std::string xLabel;
    std::string yLabel;
    std::vector<double> x;  // ascending
    std::vector<PlotSeries> series;
    bool steps = false;     // each value holds until the next x (values over time)
};

std::string svgPlot(const Plot& plot);

// Text for XML or HTML: & < > and " as entities.
std::string xmlEscaped(const std::string& text);

}  // namespace tqhost
