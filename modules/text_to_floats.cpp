/*
 * Turns one text into 32 held float outputs, working only when the host reports a status change.
 * The handler parses the bound text into m_values, copies that array to the pin-bound m_floats and
 * announces the outputs. Since only open() clears m_values, a field that a shorter text lacks
 * keeps its earlier number.
 */
#include "modules/text_to_floats.h"

#include <algorithm>

#include "modules/text_to_floats_descriptor.h"

namespace {

constexpr tq::NumberedPinNames kOutputNames("FLOAT");
constexpr auto kPins = tq::valueTextPinTable(kOutputNames, DT_REAL);
static_assert(describedPins(kTextToFloats.doc.pins) == std::size(kPins),
              "the descriptor's pin rows and kPins differ");

}  // namespace

bool DSP_tq_DSPTeP2Fl::pinProperties(int32_t index, SEPinProperties* props) noexcept {
    if (!describePin(kPins, index, props)) return false;
    // Pin 0 is the text, so output pin k lives at k - 1: pin 32 is m_floats[31].
    props->variableAddress = index == 0 ? static_cast<void*>(&m_text) : &m_floats[index - 1];
    return true;
}

void DSP_tq_DSPTeP2Fl::open() noexcept {
    setProcessFunction(processFunction<&DSP_tq_DSPTeP2Fl::processIdle>());
    SEModule_base::open();
    // Nothing has been parsed yet: the outputs start at 0.0, set here because
    // they are announced right below.
    std::fill_n(m_values, tq::kValueCount, 0.0f);
    std::fill_n(m_floats, tq::kValueCount, 0.0f);
    tq::announceOutputs(*this, PS_ONE_SHOT);
    requestSleep();
}

void DSP_tq_DSPTeP2Fl::onPinStatusChange(SEPin*) noexcept {
    getPin(1)->transmitStatus(SampleClock(), PS_ONE_SHOT);  // FLOAT 1 once more, still the old value
    parseFields();
    // Must stay after the transmit above, which still reports the old FLOAT 1.
    std::copy_n(m_values, tq::kValueCount, m_floats);
    tq::announceOutputs(*this, PS_ONE_SHOT);
}

void DSP_tq_DSPTeP2Fl::parseFields() noexcept {
    tq::parseValueFields(tq::textOrEmpty(m_text), 1.0, m_values);
}
