/*
 * Gives a DSP half its inputs and a GUI half its cell values. set writes a number, a text or one
 * sample itself and passes the signal words to setSignal, while load makes a signal of a file's
 * numbers. Sine, impulse and file signals are handed to the DSP half at once and count from its
 * present sample clock. A ramp waits in m_pendingRamps instead, until a process command tells how
 * many frames it covers.
 */
#include "host/scenario/runner.h"

#include <filesystem>
#include <limits>

#include "host/base/numbers.h"
#include "host/engine/dsp_drive.h"
#include "host/engine/pin_value.h"
#include "host/scenario/signals.h"

namespace tqhost::scenario {

void Runner::set(const Args& args) {
    const PinRef ref = parsePin(args[0], currentPins());
    const PinEntry& pin = currentPins()[ref.table];
    // A signal word counts only for a whole audio input of a DSP half and only unquoted. Anywhere
    // else it is read as an ordinary value, so a text pin can be set to noise.
    if (onDsp() && !ref.sample && pin.datatype == DT_FSAMPLE && pin.direction == DR_IN && !args[1].quoted &&
        isSignalWord(args[1].text)) {
        setSignal(ref.table, args);
        return;
    }
    // The command table lets up to five arguments through for the signals, so a plain value has to
    // refuse the extra ones here.
    if (args.size() > 2)
        throw HostError(pin.datatype == DT_STRING ? "usage: set PIN VALUE (a text of several words goes in quotes)"
                                                  : "usage: set PIN VALUE");
    if (!onDsp()) {
        if (pin.datatype == DT_STRING)
            gui().setText(ref.table, args[1].text);
        else
            gui().setValue(ref.table, parseValue(args[1], pin));
        return;
    }
    if (pin.datatype == DT_STRING) {
        dsp().setText(ref.table, args[1].text);
    } else if (ref.sample) {
        float& sample = sampleAt(ref);  // the index is checked before the value
        sample = static_cast<float>(parseValue(args[1], pin));
    } else {
        if (pin.datatype == DT_FSAMPLE && pin.direction == DR_IN) dsp().setSignal(ref.table, {});
        dsp().setValue(ref.table, parseValue(args[1], pin));
    }
}

bool Runner::isSignalWord(const std::string& word) {
    return word == "sine" || word == "ramp" || word == "impulse" || word == "noise";
}

// set PIN sine FREQ [AMP [PHASE]] | ramp FROM TO | impulse | noise SEED
void Runner::setSignal(int table, const Args& args) {
    const std::string& kind = args[1].text;
    auto number = [&](size_t i, const char* what, double otherwise) {
        if (i >= args.size()) return otherwise;
        const double limit = std::numeric_limits<float>::max();
        return readFinite(args[i].text, kind + " " + what, -limit, limit);
    };
    auto arguments = [&](size_t least, size_t most, const char* usage) {
        // The pin and the signal word are the first two of args. The command table asks for at
        // least two, so the difference cannot wrap below zero.
        if (args.size() - 2 < least || args.size() - 2 > most) throw HostError(std::string("usage: ") + usage);
    };
    const uint32_t now = dsp().clock();
    // A ramp still waiting for this pin is dropped first, or the next process would put it over
    // the new signal.
    std::erase_if(m_pendingRamps,
                  [&](const PendingRamp& pending) { return pending.half == &dsp() && pending.table == table; });
    if (kind == "sine") {
        arguments(1, 3, "set PIN sine FREQ [AMP [PHASE]]");
        dsp().setSignal(table, signals::sine(dsp(), now, number(2, "frequency", 0), number(3, "amplitude", 1),
                                                     number(4, "phase", 0)));
    } else if (kind == "ramp") {
        arguments(2, 2, "set PIN ramp FROM TO");
        dsp().setSignal(table, {});
        m_pendingRamps.push_back({&dsp(), table, number(2, "start", 0), number(3, "end", 0)});
    } else if (kind == "impulse") {
        arguments(0, 0, "set PIN impulse");
        dsp().setSignal(table, signals::impulse(now));
    } else {
        // Only noise is left here, because isSignalWord knows four words. A fifth one there needs
        // a branch of its own, or it would be read as noise.
        arguments(1, 1, "set PIN noise SEED");
        const long long seed = readWhole(args[2].text, "noise seed", 0, 0xFFFFFFFFLL);
        dsp().setSignal(table, noise(static_cast<uint32_t>(seed)));
    }
}

// load PIN FILE.csv: the file's numbers, from the next sample on; a
// relative path is taken from the scenario's folder.
void Runner::load(const Args& args) {
    const PinRef ref = parsePin(args[0], dsp().pins());
    std::filesystem::path file(args[1].text);
    // A scenario name without a folder gives an empty parent path, and the file is then taken from
    // the working directory.
    if (file.is_relative()) file = std::filesystem::path(m_name).parent_path() / file;
    std::erase_if(m_pendingRamps,
                  [&](const PendingRamp& pending) { return pending.half == &dsp() && pending.table == ref.table; });
    dsp().setSignal(ref.table, signals::samples(dsp().clock(), signals::readCsv(file.string())));
}

}  // namespace tqhost::scenario
