#include "host/media/svg_plot.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tqhost {

// A single pass over the input, so the '&' of an entity just written is not escaped again.
// Apostrophes stay as they are, so an attribute that holds the result must use double quotes.
std::string xmlEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

namespace {

// The space from kRight to kWidth holds the legend; the margins left of kLeft and below kBottom
// hold the tick numbers and axis labels.
constexpr double kWidth = 780, kHeight = 400;
constexpr double kLeft = 70, kRight = 540, kTop = 40, kBottom = 340;  // the plot area
constexpr const char* kColours[] = {"#1f77b4", "#d62728", "#2ca02c", "#ff7f0e",
                                    "#9467bd", "#8c564b", "#e377c2", "#17becf"};

// std::to_chars ignores the locale, so the decimal separator is a point everywhere, as SVG
// coordinates require.
std::string fixed(double value, int decimals) {
    if (value == 0.0) value = 0.0;  // no "-0"
    char text[64];
    auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    std::string shown(text, result.ptr);
    // Catches small negative values that round to zero: -0.04 with one decimal comes out as "-0.0"
    // and is returned as "0.0".
    if (shown.find_first_not_of("-0.") == std::string::npos) return decimals > 0 ? "0." + std::string(decimals, '0') : "0";
    return shown;
}

// A range and the step of its ticks: 1, 2 or 5 times a power of ten, about
// five ticks over the range, the range widened to whole steps.
struct Axis {
    double low = 0, high = 1, step = 0.2;
    int decimals = 1;

    // `margin`: keep the extremes off the frame, so no line runs along it.
    Axis(double min, double max, bool margin) {
        // Equal extremes would make the range zero and its logarithm infinite, so the range is
        // widened: 5 to 5 becomes 4.5 to 5.5, and 0 to 0 becomes -1 to 1.
        if (!(max > min)) {
            const double pad = min == 0.0 ? 1.0 : std::fabs(min) * 0.1;
            min -= pad, max += pad;
        }
        // For 0 to 780 the rough step is 156, the power 100 and the unit 1.56, which rounds up to
        // 2: a step of 200, with ticks from 0 to 800.
        const double rough = (max - min) / 5;
        const double power = std::pow(10.0, std::floor(std::log10(rough)));
        const double unit = rough / power;
        step = (unit <= 1 ? 1 : unit <= 2 ? 2 : unit <= 5 ? 5 : 10) * power;
        if (margin) {
            const double room = (max - min) * 0.04;
            min -= room, max += room;
        }
        // The 1e-9 absorbs rounding in the quotient: 0.3 / 0.1 comes out just below 3, and a bare
        // floor would put the axis one whole step too low.
        low = std::floor(min / step + 1e-9) * step;
        high = std::ceil(max / step - 1e-9) * step;
        // Just enough decimals to tell ticks apart: a step of 0.05 gives 2, a step of 200 gives 0.
        decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
    }
    // Linear from `low` at `from` to `high` at `to`; `from` may be the larger one, which is how
    // the y axis is turned upside down.
    double at(double value, double from, double to) const { return from + (value - low) / (high - low) * (to - from); }
    std::vector<double> ticks() const {
        std::vector<double> all;
        // The quotient is whole but for rounding, so it is rounded, not cut off. Each tick is
        // computed from its index, so errors do not add up along the axis.
        const int count = static_cast<int>(std::lround((high - low) / step));
        for (int i = 0; i <= count; ++i) all.push_back(low + i * step);
        return all;
    }
};

// How many earlier series have the same value as series `s` at every x: a
// line drawn over as many others, which must leave them showing.
size_t linesBelow(const std::vector<PlotSeries>& series, size_t s) {
    size_t same = 0;
    for (size_t earlier = 0; earlier < s; ++earlier) {
        const std::vector<double>& a = series[earlier].values;
        const std::vector<double>& b = series[s].values;
        const bool alike = a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](double x, double y) {
                               return x == y || (!std::isfinite(x) && !std::isfinite(y));
                           });
        same += alike;
    }
    return same;
}

}  // namespace

std::string svgPlot(const Plot& plot) {
    double xMin = INFINITY, xMax = -INFINITY, yMin = INFINITY, yMax = -INFINITY;
    for (double x : plot.x) xMin = std::min(xMin, x), xMax = std::max(xMax, x);
    for (const PlotSeries& series : plot.series)
        for (double y : series.values)
            if (std::isfinite(y)) yMin = std::min(yMin, y), yMax = std::max(yMax, y);
    if (!std::isfinite(xMin)) xMin = 0, xMax = 1;
    if (!std::isfinite(yMin)) yMin = 0, yMax = 1;
    const Axis xAxis(xMin, xMax, false), yAxis(yMin, yMax, true);
    auto px = [&](double x) { return fixed(xAxis.at(x, kLeft, kRight), 1); };
    auto py = [&](double y) { return fixed(yAxis.at(y, kBottom, kTop), 1); };

    // The picture grows downwards when the legend needs more rows than the plot is high.
    const double height = std::max(kHeight, kTop + 18.0 * plot.series.size() + 10);
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + fixed(kWidth, 0) + "\" height=\"" +
                      fixed(height, 0) + "\" viewBox=\"0 0 " + fixed(kWidth, 0) + " " + fixed(height, 0) +
                      "\" font-family=\"sans-serif\" font-size=\"12\">\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    svg += "<text x=\"" + fixed((kLeft + kRight) / 2, 1) + "\" y=\"24\" text-anchor=\"middle\" font-size=\"15\">" +
           xmlEscaped(plot.title) + "</text>\n";

    // Grid, ticks and their numbers.
    svg += "<g stroke=\"#dddddd\">\n";
    for (double x : xAxis.ticks())
        svg += "<line x1=\"" + px(x) + "\" y1=\"" + fixed(kTop, 1) + "\" x2=\"" + px(x) + "\" y2=\"" + fixed(kBottom, 1) + "\"/>\n";
    for (double y : yAxis.ticks())
        svg += "<line x1=\"" + fixed(kLeft, 1) + "\" y1=\"" + py(y) + "\" x2=\"" + fixed(kRight, 1) + "\" y2=\"" + py(y) + "\"/>\n";
    svg += "</g>\n<g text-anchor=\"middle\">\n";
    for (double x : xAxis.ticks())
        svg += "<text x=\"" + px(x) + "\" y=\"" + fixed(kBottom + 16, 1) + "\">" + fixed(x, xAxis.decimals) + "</text>\n";
    svg += "</g>\n<g text-anchor=\"end\">\n";
    for (double y : yAxis.ticks())
        svg += "<text x=\"" + fixed(kLeft - 6, 1) + "\" y=\"" + fixed(yAxis.at(y, kBottom, kTop) + 4, 1) + "\">" +
               fixed(y, yAxis.decimals) + "</text>\n";
    svg += "</g>\n";
    svg += "<rect x=\"" + fixed(kLeft, 1) + "\" y=\"" + fixed(kTop, 1) + "\" width=\"" + fixed(kRight - kLeft, 1) +
           "\" height=\"" + fixed(kBottom - kTop, 1) + "\" fill=\"none\" stroke=\"black\"/>\n";
    svg += "<text x=\"" + fixed((kLeft + kRight) / 2, 1) + "\" y=\"" + fixed(kBottom + 38, 1) +
           "\" text-anchor=\"middle\">" + xmlEscaped(plot.xLabel) + "</text>\n";
    svg += "<text transform=\"translate(18 " + fixed((kTop + kBottom) / 2, 1) +
           ") rotate(-90)\" text-anchor=\"middle\">" + xmlEscaped(plot.yLabel) + "</text>\n";

    // One path per series; a value that is not finite ends a stretch.
    for (size_t s = 0; s < plot.series.size(); ++s) {
        const PlotSeries& series = plot.series[s];
        const char* colour = kColours[s % std::size(kColours)];
        std::string path;
        bool drawing = false;
        for (size_t i = 0; i < plot.x.size() && i < series.values.size(); ++i) {
            const double y = series.values[i];
            if (!std::isfinite(y)) {
                drawing = false;
                continue;
            }
            path += (drawing ? " L" : " M") + px(plot.x[i]) + " " + py(y);
            if (plot.steps && i + 1 < plot.x.size()) path += " L" + px(plot.x[i + 1]) + " " + py(y);
            drawing = true;
        }
        // Earlier lines are wider, so a line that another one covers still shows at its edges;
        // a line the same as earlier ones all along is dashed, shorter dashes over more lines,
        // and the lines below show between its dashes. Its legend line is drawn as it is.
        const double width = std::max(1.5, 3.5 - 0.75 * static_cast<double>(s));
        const size_t below = linesBelow(plot.series, s);
        std::string stroke = std::string("stroke=\"") + colour + "\" stroke-width=\"" + fixed(width, 2) + "\"";
        if (below > 0) {
            const double dash = std::max(2.0, 6.0 / static_cast<double>(below));
            stroke += " stroke-dasharray=\"" + fixed(dash, 1) + " " + fixed(dash, 1) + "\"";
        }
        if (!path.empty()) svg += "<path d=\"" + path.substr(1) + "\" fill=\"none\" " + stroke + "/>\n";
        const std::string row = fixed(kTop + 8 + 18 * s, 1);
        svg += "<line x1=\"" + fixed(kRight + 14, 1) + "\" y1=\"" + row + "\" x2=\"" + fixed(kRight + 34, 1) +
               "\" y2=\"" + row + "\" " + stroke + "/>\n";
        svg += "<text x=\"" + fixed(kRight + 40, 1) + "\" y=\"" + fixed(kTop + 12 + 18 * s, 1) + "\">" +
               xmlEscaped(series.name) + "</text>\n";
    }
    svg += "</svg>\n";
    return svg;
}

}  // namespace tqhost
